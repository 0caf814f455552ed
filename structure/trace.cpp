// Residue labels for messages and tables, and the order of listed chains.
#include "trace.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "amino_acids.h"
#include "quiet.h"
#include "text_escape.h"

namespace tj {

std::string residueLabel(const ResidueId& r) {
  std::string label = r.chain + ":" + r.name + std::to_string(r.seq);
  if (r.icode != ' ') label += r.icode;
  return label;
}

void appendPoint(Trace& trace, const PointRecord& point) {
  trace.xyz.insert(trace.xyz.end(), point.xyz, point.xyz + 3);
  ResidueKey key;
  key.seq = point.seq;
  key.icode = point.icode;
  key.code = oneLetterCode(point.name);
  // Points of one chain mostly follow each other: the previous point's
  // chain is tried first. A chain of another model is another entry.
  const auto same = [&](std::size_t k) {
    return trace.chains[k] == point.chain && trace.chainModels[k] == point.model;
  };
  if (!trace.keys.empty() && same(trace.keys.back().chain)) {
    key.chain = trace.keys.back().chain;
  } else {
    // The whole list is searched before an entry is added, so a chain that comes back later
    // rejoins its entry: points of A, B, A of one model give the keys chains 0, 1, 0.
    std::size_t k = 0;
    while (k < trace.chains.size() && !same(k)) ++k;
    if (k == trace.chains.size()) {
      trace.chains.emplace_back(point.chain);
      trace.chainModels.push_back(point.model);
    }
    key.chain = static_cast<std::uint32_t>(k);
  }
  trace.keys.push_back(key);
  if (trace.keepResidues) {
    trace.residues.push_back(ResidueId{std::string(point.chain), point.seq, point.icode,
                                       std::string(point.name), point.atom});
  }
}

int listedChain(const Selection& selection, std::string_view chain) {
  if (selection.chains.empty()) return 0;
  for (std::size_t k = 0; k < selection.chains.size(); ++k) {
    if (selection.chains[k] == chain) return static_cast<int>(k);
  }
  return -1;
}

void orderByListedChains(const Selection& selection, const std::vector<int>& listed,
                         Trace& trace, SelectionMiss* miss) {
  const std::size_t chains = selection.chains.size();
  std::vector<std::size_t> count(chains, 0);
  // The entries of listed are used as indices without a check: each must be a position in
  // selection.chains, not the -1 that listedChain gives for a chain not listed.
  for (const int k : listed) ++count[static_cast<std::size_t>(k)];
  if (miss != nullptr) {
    for (std::size_t k = 0; k < chains; ++k) {
      if (count[k] == 0) {
        miss->absentChain = selection.chains[k];
        break;
      }
    }
  }
  // With one listed chain, file order already is the listed order.
  if (chains < 2) return;
  // The chains present, in the order listed, and where each one's points
  // begin in the new order.
  std::vector<std::uint32_t> place(chains, 0);
  std::vector<std::string> present;
  for (std::size_t k = 0; k < chains; ++k) {
    // A chain without points gets the place of the next one present, which does no harm as no key
    // refers to it. For B, C, A with 2, 0 and 3 points, place is 0, 1, 1 and present is B, A.
    place[k] = static_cast<std::uint32_t>(present.size());
    if (count[k] > 0) present.push_back(selection.chains[k]);
  }
  std::vector<std::size_t> next(chains, 0);
  // Each chain's points start where those listed before it end: counts 2, 0, 3 give the starts 0,
  // 2, 2.
  std::exclusive_scan(count.begin(), count.end(), next.begin(), std::size_t{0});
  std::vector<double> xyz(trace.xyz.size());
  std::vector<ResidueKey> keys(trace.keys.size());
  std::vector<ResidueId> residues(trace.residues.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const auto k = static_cast<std::size_t>(listed[i]);
    // Taking the chain's next free slot in file order keeps its points in sequence: with those
    // starts, listed 2, 0, 2, 0, 2 goes to slots 2, 0, 3, 1, 4.
    const std::size_t to = next[k]++;
    for (int c = 0; c < 3; ++c) xyz[3 * to + c] = trace.xyz[3 * i + c];
    keys[to] = trace.keys[i];
    keys[to].chain = place[k];
    if (!residues.empty()) residues[to] = std::move(trace.residues[i]);
  }
  trace.xyz = std::move(xyz);
  trace.keys = std::move(keys);
  // Listed chains are of one model.
  trace.chainModels.assign(present.size(),
                           trace.chainModels.empty() ? 1 : trace.chainModels.front());
  // present is given away only now, since its size sets the length of chainModels just before.
  trace.chains = std::move(present);
  trace.residues = std::move(residues);
}

void warnOfGap(const Trace& trace, std::vector<long>& lastSeq, const Selection& selection,
               std::FILE* warnings) {
  // The point must have been appended already: back() needs a trace that is not empty.
  const std::size_t at = trace.keys.back().chain;
  const long seq = trace.keys.back().seq;
  // A chain's first point has no entry in lastSeq yet and so cannot open a gap. After 42, residue
  // 43 differs by 1 and passes, while 45 differs by 3 and is reported.
  if (at < lastSeq.size() && seq - lastSeq[at] > 1 && !quiet()) {
    if (selection.gapFile.empty()) {
      std::fputs("there is a gap\n", warnings);
    } else {
      const std::string model = selection.allModels || selection.model > 0
                                    ? " model " + std::to_string(trace.chainModels[at])
                                    : "";
      std::fprintf(warnings,
                   "there is a gap in %s%s chain %s between residues %ld and %ld\n",
                   selection.gapFile.c_str(), model.c_str(),
                   shownText(trace.chains[at]).c_str(), lastSeq[at], seq);
    }
  }
  lastSeq.resize(std::max(lastSeq.size(), at + 1), seq);
  // The number is stored after a decrease too, so counting goes on from there: 50, 1, 2 gives no
  // warning, and neither does a quiet run lose its place.
  lastSeq[at] = seq;
}

}  // namespace tj
