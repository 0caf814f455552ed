// Reading TJSearch's inputs into points.
#include "read_points.h"

#include "fail.h"

namespace tj {

// Turns an opened input, or a protein given by name, into points. readProtein opens the file,
// passes it through readPoints and turns a failure of either step into a message and an empty
// result, so its caller can go on to other proteins.
Failure readPoints(StructureInput& input, const std::string& name, bool pdbxyz,
                   const Selection& selection, bool withResidues, ReadTrace& read,
                   std::FILE* warnings) {
  // Set before the read, since readStructure fills this same trace.
  read.trace.keepResidues = withResidues;
  const ReadRequest request{selection, pdbxyz ? CoordinateText::kFixedColumns
                                              : CoordinateText::kBlankSeparated};
  const Failure problem = readStructure(input, name, request, read.trace, warnings);
  // The format is known only after the read, which tells structure files from coordinate text.
  read.inAngstroms = read.trace.format != StructureFormat::kCoordinateText;
  return problem;
}

std::optional<ReadTrace> readProtein(const std::string& name, const SearchSettings& s,
                                     const Selection& selection, bool withResidues,
                                     std::FILE* err) {
  StructureInput protein;
  // A Failure holds a value when something went wrong, so true here means not opened.
  if (openStructure(name, protein)) {
    printProblem(err, sorryf("cannot open protein file to scan: %s", name.c_str()));
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "Reading %s\n", name.c_str());
  ReadTrace p;
  if (const Failure problem =
          readPoints(protein, name, s.gPDBxyz, selection, withResidues, p, err)) {
    printProblem(err, *problem);
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "  Read %zu coordinates\n", p.trace.xyz.size() / 3);
  return p;
}

}  // namespace tj
