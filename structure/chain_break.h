// Where a chain of alpha carbons is broken: the one distance that the scan,
// the trace database's chains and the null model's calibration cut at.
#ifndef TJ_STRUCTURE_CHAIN_BREAK_H
#define TJ_STRUCTURE_CHAIN_BREAK_H

#include <cstdint>
#include <utility>
#include <vector>

namespace tj {

/// Longest distance, in angstroms, between consecutive alpha carbons of an
/// unbroken chain: a trans peptide spans 3.8 A and a cis one 2.9 A, so only
/// missing residues put two of them further apart.
constexpr double kChainBreak = 4.2;

/// True when consecutive alpha carbons a and b (x y z each) are further
/// apart than an unbroken chain allows.
inline bool isChainBreak(const double* a, const double* b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return dx * dx + dy * dy + dz * dz > kChainBreak * kChainBreak;
}

/// The stretches [begin, end) of a trace's points (x y z each) without a
/// chain break between consecutive points; the whole trace when breaks are
/// not looked for.
std::vector<std::pair<std::int32_t, std::int32_t>> unbrokenStretches(
    const std::vector<double>& xyz, bool lookForBreaks);

}  // namespace tj

#endif
