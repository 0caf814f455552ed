// Synthetic alpha-carbon traces for the tests of the fold measures.
#ifndef TJ_TESTS_SCORE_TEST_TRACES_H
#define TJ_TESTS_SCORE_TEST_TRACES_H

#include <cmath>
#include <random>
#include <vector>

namespace tj_test {

// A compact chain of 3.8 A steps that turns like a protein's about a slowly
// wandering axis, jittered by noise; reproducible for a seed.
inline std::vector<double> proteinLikeTrace(int n, unsigned seed, double noise) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g(0.0, noise);
  std::vector<double> xyz(3 * static_cast<std::size_t>(n));
  double dir[3] = {1, 0, 0};
  for (int l = 1; l < n; ++l) {
    const double ax[3] = {std::sin(0.1 * l) + g(rng), std::cos(0.13 * l) + g(rng),
                          0.5 + g(rng)};
    double d[3] = {dir[1] * ax[2] - dir[2] * ax[1] + dir[0],
                   dir[2] * ax[0] - dir[0] * ax[2] + dir[1],
                   dir[0] * ax[1] - dir[1] * ax[0] + dir[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) {
      dir[k] = d[k] / len;
      xyz[3 * l + k] = xyz[3 * (l - 1) + k] + 3.8 * dir[k];
    }
  }
  return xyz;
}

}  // namespace tj_test

#endif
