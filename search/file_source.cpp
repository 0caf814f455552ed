// Chains of protein files, read as a scan takes them.
#include "file_source.h"

#include <utility>

#include "fail.h"
#include "read_points.h"
#include "selection.h"

namespace tj {

namespace {

// The chains of every chosen chain (of every model) of each protein file:
// a coordinate text file is one chain without residues.
LoadOutcome loadProteinFile(const SearchSettings& s, const std::string& name,
                            ItemChains& out, std::FILE* err) {
  Selection every;
  every.allChains = true;
  every.allModels = s.gAllModels;
  every.gapFile = name;  // of the many files of a scan, each gap line says where
  auto protein = readProtein(name, s, every, true, err);
  if (!protein) return LoadOutcome::kSkipped;
  std::vector<Trace> chains;
  if (!protein->inAngstroms) {
    chains.push_back(std::move(protein->trace));
  } else if (const Failure problem =
                 splitChains(name, protein->trace, s.gProteinChains, chains)) {
    printProblem(err, *problem);
    return LoadOutcome::kSkipped;
  }
  for (Trace& trace : chains) {
    ScanChain& chain = out.chains.emplace_back();
    chain.xyz = std::move(trace.xyz);
    chain.inAngstroms = protein->inAngstroms;
    chain.residues = std::move(trace.residues);
    if (!trace.chains.empty()) {
      chain.chain = trace.chains.front();
      chain.model = trace.chainModels.front();
    }
  }
  return LoadOutcome::kRead;
}

}  // namespace

ChainSource fileSource(const SearchSettings& s,
                       const std::vector<std::string>& proteins) {
  ChainSource source;
  source.names = proteins;
  source.items = proteins.size();
  source.load = [&s, &proteins](std::size_t item, ItemChains& out,
                                std::FILE* err) -> Result<LoadOutcome> {
    const LoadOutcome outcome = loadProteinFile(s, proteins[item], out, err);
    for (ScanChain& chain : out.chains) chain.name = item;
    return outcome;
  };
  return source;
}

}  // namespace tj
