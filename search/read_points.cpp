// Reading TJSearch's inputs into points.
#include "read_points.h"

#include <utility>

#include "coordinate_text.h"

namespace tj {

Failure readPoints(InputFile& input, const std::string& name, bool pdbxyz,
                   const Selection& selection, bool withResidues, ReadTrace& read,
                   std::FILE* warnings) {
  const InputFormat format = detectFormat(input.reader);
  if (format != InputFormat::kText) {
    read.inAngstroms = true;
    read.trace.keepResidues = withResidues;
    return readStructure(input, name, format, selection, read.trace, warnings);
  }
  DoubleVector v;
  std::string header;
  if (const auto problem = readDoubleVector(input.reader, v, &header, pdbxyz)) {
    return readProblemMessage(name, *problem, input.reader);
  }
  if (v.data.empty()) return sorryf("no coordinates in %s", name.c_str());
  if (v.data.size() % 3 != 0) {
    return sorryf("%s holds %zu values, not whole x y z points", name.c_str(),
                  v.data.size());
  }
  if (v.unreadLines > 0) {
    std::fprintf(warnings, "Warning: %s: the coordinates end at line %ld; %ld more %s\n",
                 name.c_str(), v.lastLine, v.unreadLines,
                 v.unreadLines == 1 ? "line is not read" : "lines are not read");
  }
  read.trace.xyz = std::move(v.data);
  return std::nullopt;
}

std::optional<ReadTrace> readProtein(const std::string& name, const SearchSettings& s,
                                     const Selection& selection, bool withResidues,
                                     std::FILE* err) {
  InputFile protein;
  if (!openInput(name, protein)) {
    std::fprintf(
        err, "%s\n",
        sorryf("cannot open protein file to scan: %s", name.c_str()).message.c_str());
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "Reading %s\n", name.c_str());
  ReadTrace p;
  if (const Failure problem =
          readPoints(protein, name, s.gPDBxyz, selection, withResidues, p, err)) {
    std::fprintf(err, "%s\n", problem->message.c_str());
    return std::nullopt;
  }
  if (s.gVerbose) std::fprintf(err, "  Read %zu coordinates\n", p.trace.xyz.size() / 3);
  return p;
}

}  // namespace tj
