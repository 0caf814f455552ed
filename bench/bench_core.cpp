// Micro-benchmarks of the numerical core: the determinant score, the 4x4
// eigenvalue solvers and the superposition RMSD.
#include <benchmark/benchmark.h>

#include <vector>

#include "inputs.h"
#include "moments.h"
#include "power.h"
#include "rmsd.h"
#include "similarity.h"

using namespace tj;

namespace {

// Points lie flat as x, y, z, so n points fill 3n doubles in each vector, and point k of a is
// paired with point k of b.
struct Pair {
  std::vector<double> a, b;
};

// Builds the pair for n on the first request and finds it by size afterwards. The reference holds
// only until a call with a new n, because push_back may move the cached elements; each benchmark
// calls this once, before its timed loop.
const Pair& pairOf(int n) {
  static std::vector<std::pair<int, Pair>> cache;
  for (const auto& [size, pair] : cache) {
    if (size == n) return pair;
  }
  auto a = makeTrace(n, 11);
  auto b = movedCopy(a, 1.0, 3);
  cache.push_back({n, Pair{std::move(a), std::move(b)}});
  return cache.back().second;
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {5, 100, 5000, 100000}) b->Arg(n);
}

void BM_det3x3(benchmark::State& state) {
  double m[9] = {2, -1, 0.5, 1, 3, 2, 0.25, 1, 4};
  for (auto _ : state) {
    // Makes the compiler assume m may have changed, so the determinant (23.625 here) is not worked
    // out once and reused.
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(det3x3(m));
  }
}
BENCHMARK(BM_det3x3);

// The scoring function is a template argument, so each one gets its own instantiation and must
// match this signature.
template <double (*Score)(const double*, const double*, std::int32_t)>
void BM_score(benchmark::State& state) {
  const Pair& p = pairOf(static_cast<int>(state.range(0)));
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Score(p.a.data(), p.b.data(), n));
  // Counts points rather than calls: 10 iterations at n = 100 give 1,000 items, which lets rates
  // be compared across sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_score, TJ)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_score, NTJ)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_score, globdet)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_score, rmsd)->Apply(sizes);

// The floor for rmsd: one pass that builds the 3x3 cross-covariance.
void BM_cross_covariance_pass(benchmark::State& state) {
  const Pair& p = pairOf(static_cast<int>(state.range(0)));
  const std::size_t size = p.a.size();
  for (auto _ : state) {
    // Zeroed in each iteration, or the sums would carry over from one pass to the next.
    double r[9] = {};
    for (std::size_t l = 0; l < size; l += 3) {
      // Rows follow b's axes and columns a's: r[5] sums b's y times a's z. The coordinates are
      // used as they stand, with no centring.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[3 * i + j] += p.b[l + i] * p.a[l + j];
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_cross_covariance_pass)->Apply(sizes);

void BM_pair_moments(benchmark::State& state) {
  const Pair& p = pairOf(static_cast<int>(state.range(0)));
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(pair_moments(p.a.data(), p.b.data(), n));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_pair_moments)->Apply(sizes);

// Key matrices of real-looking pairs: close, distant and mirrored.
std::vector<std::vector<double>> keyMatrices() {
  std::vector<std::vector<double>> ks;
  for (double noise : {0.2, 2.0, 8.0}) {
    for (bool mirrored : {false, true}) {
      auto a = makeTrace(300, 21);
      auto b = movedCopy(a, noise, 9);
      if (mirrored) {
        // Flipping x alone is a reflection, which no rotation can undo.
        for (std::size_t l = 0; l < b.size(); l += 3) b[l] = -b[l];
      }
      const PairMoments m = pair_moments(a.data(), b.data(), 300);
      std::vector<double> k(16);
      key_matrix(m.sba, k.data());
      ks.push_back(k);
    }
  }
  return ks;
}

template <int kSolver>
void BM_solver(benchmark::State& state) {
  const auto ks = keyMatrices();
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the six matrices (call 7 takes index 1), so the time is an average over easy
    // and hard cases.
    const double* k = ks[i++ % ks.size()].data();
    if constexpr (kSolver == 0) benchmark::DoNotOptimize(largest_eigenvalue4(k));
    if constexpr (kSolver == 1)
      benchmark::DoNotOptimize(shift_power(k, 4, kSolverTolerance));
    if constexpr (kSolver == 2) benchmark::DoNotOptimize(jacobi_largest(k, 4));
  }
}
BENCHMARK_TEMPLATE(BM_solver, 0)->Name("BM_solver_newton4");
BENCHMARK_TEMPLATE(BM_solver, 1)->Name("BM_solver_shift_power");
BENCHMARK_TEMPLATE(BM_solver, 2)->Name("BM_solver_jacobi");

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
