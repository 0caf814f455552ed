// Labels of the points of a scanned chain, from either kind of residues.
#include "chain_source.h"

#include <algorithm>

namespace tj {

std::string pointLabel(const ScanChain& chain, std::int32_t point) {
  const auto at = static_cast<std::size_t>(point);
  if (!chain.residues.empty()) return residueLabel(chain.residues[at]);
  const CompactResidues& c = chain.compact;
  if (c.names == nullptr || c.runStart.empty()) return "-";
  // The run that holds the point: the last one starting at or before it.
  const auto run =
      static_cast<std::size_t>(std::upper_bound(c.runStart.begin(), c.runStart.end(),
                                                static_cast<std::uint32_t>(at)) -
                               c.runStart.begin() - 1);
  ResidueId r;
  r.chain = chain.chain;
  r.seq =
      static_cast<long>(c.runSeq[run] + static_cast<std::int64_t>(at - c.runStart[run]));
  r.icode = at == c.runStart[run] ? c.runIcode[run] : ' ';
  r.name = (*c.names)[c.nameOf[at]];
  return residueLabel(r);
}

}  // namespace tj
