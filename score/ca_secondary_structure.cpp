// Secondary structure from alpha-carbon distances. The six distances of a
// window of five residues (i-2 .. i+2) other than between neighbours are
// compared with those of an ideal helix and an ideal strand; a residue is
// assigned a state when every distance is within that state's tolerance.
#include "ca_secondary_structure.h"

#include <cmath>

namespace tj {

namespace {

// Distances (in angstroms) of residues j and k of the window, in the order
// (i-2, i), (i-2, i+1), (i-2, i+2), (i-1, i+1), (i-1, i+2), (i, i+2), in an
// ideal alpha helix and beta strand, and how far each may stray.
constexpr double kHelix[6] = {5.45, 5.18, 6.37, 5.45, 5.18, 5.45};
constexpr double kStrand[6] = {6.1, 10.4, 13.0, 6.1, 10.4, 6.1};
constexpr double kHelixTolerance = 2.1;
constexpr double kStrandTolerance = 1.42;
// A window whose ends are closer than this turns back on itself.
constexpr double kTurnSpan = 8.0;
// Consecutive alpha carbons further apart than this are on two sides of a
// chain break (they are 3.8 A apart in a chain).
constexpr double kBondLimit = 4.5;

double distance(const double* xyz, std::int32_t j, std::int32_t k) {
  const double dx = xyz[3 * j] - xyz[3 * k], dy = xyz[3 * j + 1] - xyz[3 * k + 1],
               dz = xyz[3 * j + 2] - xyz[3 * k + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool near(const double* d, const double* ideal, double tolerance) {
  for (int k = 0; k < 6; ++k)
    if (std::fabs(d[k] - ideal[k]) >= tolerance) return false;
  return true;
}

}  // namespace

std::vector<CaState> caSecondaryStructure(const double* xyz, std::int32_t n) {
  std::vector<CaState> states(n > 0 ? static_cast<std::size_t>(n) : 0, CaState::kCoil);
  for (std::int32_t i = 2; i + 2 < n; ++i) {
    bool joined = true;
    for (std::int32_t j = i - 2; j < i + 2; ++j)
      joined = joined && distance(xyz, j, j + 1) < kBondLimit;
    if (!joined) continue;
    const double d[6] = {distance(xyz, i - 2, i),     distance(xyz, i - 2, i + 1),
                         distance(xyz, i - 2, i + 2), distance(xyz, i - 1, i + 1),
                         distance(xyz, i - 1, i + 2), distance(xyz, i, i + 2)};
    if (near(d, kHelix, kHelixTolerance)) {
      states[i] = CaState::kHelix;
    } else if (near(d, kStrand, kStrandTolerance)) {
      states[i] = CaState::kStrand;
    } else if (d[2] < kTurnSpan) {
      states[i] = CaState::kTurn;
    }
  }
  return states;
}

}  // namespace tj
