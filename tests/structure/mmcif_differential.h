// The streaming mmCIF reader against the whole-document reader on one text:
// where the document reader reads the file, the two must give the same
// trace, residues, chains, warnings, chain and model lists and message;
// where the CIF parser rejects the file, the streaming reader must reject it
// too. Shared by the differential test, the folder comparison tool and the
// differential fuzz target.
#ifndef TJ_TESTS_STRUCTURE_MMCIF_DIFFERENTIAL_H
#define TJ_TESTS_STRUCTURE_MMCIF_DIFFERENTIAL_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mmcif.h"
#include "mmcif_document.h"

namespace tj {

/// The selections every comparison runs: the first chain, chosen chains
/// (with HETATM), a model, every chain of every model.
inline std::vector<Selection> differentialSelections() {
  std::vector<Selection> all(5);
  all[1].chains = {"A"};
  all[2].chains = {"B", "A"};
  all[2].hetatm = true;
  all[3].model = 2;
  all[4].allChains = true;
  all[4].allModels = true;
  return all;
}

/// One reader's result on a text.
struct MmcifReading {
  std::optional<ReadProblem> problem;
  Trace trace;
  SelectionMiss miss;
  std::string warnings;
};

template <typename Read>
MmcifReading readWith(Read read) {
  MmcifReading r;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* warnings = open_memstream(&buffer, &size);
  if (warnings == nullptr) std::abort();
  r.problem = read(r.trace, warnings, r.miss);
  std::fclose(warnings);
  r.warnings.assign(buffer, size);
  std::free(buffer);
  return r;
}

inline bool sameResidues(const std::vector<ResidueId>& a,
                         const std::vector<ResidueId>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].chain != b[i].chain || a[i].seq != b[i].seq || a[i].icode != b[i].icode ||
        a[i].name != b[i].name) {
      return false;
    }
  }
  return true;
}

inline bool sameKeys(const std::vector<ResidueKey>& a, const std::vector<ResidueKey>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].seq != b[i].seq || a[i].icode != b[i].icode || a[i].code != b[i].code ||
        a[i].chain != b[i].chain) {
      return false;
    }
  }
  return true;
}

/// Empty when the two readers agree on text under selection, else what
/// differs.
inline std::string mmcifDifference(const std::string& text, const Selection& selection) {
  const MmcifReading doc = readWith([&](Trace& t, std::FILE* w, SelectionMiss& m) {
    return readMmcifDocument(text, "input.cif", selection, t, w, &m);
  });
  const MmcifReading stream = readWith([&](Trace& t, std::FILE* w, SelectionMiss& m) {
    return readMmcif(text, "input.cif", selection, t, w, &m);
  });
  const auto said = [](const MmcifReading& r) {
    return r.problem ? "\"" + r.problem->what + "\"" : std::string("success");
  };
  const bool rejected =
      doc.problem && doc.problem->what.rfind("not a readable mmCIF file", 0) == 0;
  if (rejected) {
    if (stream.problem) return {};
    return "the CIF parser rejects the file (" + doc.problem->what +
           ") but the streaming reader reads " +
           std::to_string(stream.trace.xyz.size() / 3) + " points";
  }
  if (doc.problem.has_value() != stream.problem.has_value() ||
      (doc.problem && doc.problem->what != stream.problem->what)) {
    return "document reader: " + said(doc) + ", streaming reader: " + said(stream);
  }
  if (doc.trace.xyz.size() != stream.trace.xyz.size()) {
    return "points: " + std::to_string(doc.trace.xyz.size() / 3) + " against " +
           std::to_string(stream.trace.xyz.size() / 3);
  }
  if (!doc.trace.xyz.empty() && std::memcmp(doc.trace.xyz.data(), stream.trace.xyz.data(),
                                            doc.trace.xyz.size() * sizeof(double)) != 0) {
    return "coordinates differ";
  }
  if (!sameKeys(doc.trace.keys, stream.trace.keys)) return "residue keys differ";
  if (!sameResidues(doc.trace.residues, stream.trace.residues)) return "residues differ";
  if (doc.trace.chains != stream.trace.chains ||
      doc.trace.chainModels != stream.trace.chainModels) {
    return "chains differ";
  }
  if (doc.warnings != stream.warnings) return "warnings differ";
  if (doc.miss.chains != stream.miss.chains || doc.miss.models != stream.miss.models ||
      doc.miss.absentChain != stream.miss.absentChain) {
    return "chain or model lists differ";
  }
  return {};
}

}  // namespace tj

#endif
