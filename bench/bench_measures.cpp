// The field's measures on generated pairs of 300, 2,000 and 20,000 pairs:
// the superposition search for the TM-score alone, for the TM-score and
// both GDT scores together (what a result row computes), and lDDT with and
// without its reference's neighbour pairs built beforehand (a batch builds
// them once per structure). Near pairs are a perturbed copy (1.5 A of
// noise); far pairs two unrelated traces.
#include <benchmark/benchmark.h>

#include <vector>

#include "inputs.h"
#include "lddt.h"
#include "superposition_search.h"
#include "tm_score.h"

using namespace tj;

namespace {

struct Pair {
  std::vector<double> a, b;
  std::vector<std::int32_t> partner;
};

const Pair& pairOf(int n, bool near) {
  static std::vector<std::pair<std::pair<int, bool>, Pair>> cache;
  for (const auto& [key, pair] : cache) {
    if (key == std::make_pair(n, near)) return pair;
  }
  auto a = makeTrace(n, 21);
  auto b = movedCopy(near ? a : makeTrace(n, 22), 1.5, 5);
  std::vector<std::int32_t> partner(static_cast<std::size_t>(n));
  for (int l = 0; l < n; ++l) partner[l] = l;
  cache.push_back({{n, near}, Pair{std::move(a), std::move(b), std::move(partner)}});
  return cache.back().second;
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {300, 2000, 20000})
    for (int near : {1, 0}) b->Args({n, near});
  b->Unit(benchmark::kMicrosecond);
}

void search(benchmark::State& state, const SearchGoals& goals) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const Pair& p = pairOf(n, state.range(1) != 0);
  SearchGoals g = goals;
  g.d0 = tmD0(n);
  double tm = 0.0;
  for (auto _ : state) {
    const SearchBest best = searchSuperposition(p.a.data(), p.b.data(), n, g);
    tm = best.tmSum / n;
    benchmark::DoNotOptimize(tm);
  }
  state.counters["tmscore"] = tm;
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_tmSearch(benchmark::State& state) {
  search(state, SearchGoals{0, true, false});
}
BENCHMARK(BM_tmSearch)->Apply(sizes);

void BM_tmAndGdtSearch(benchmark::State& state) {
  search(state, SearchGoals{0, true, true});
}
BENCHMARK(BM_tmAndGdtSearch)->Apply(sizes);

void BM_lddt(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const Pair& p = pairOf(n, state.range(1) != 0);
  const LddtReference ref = lddtReference(p.b.data(), n);
  for (auto _ : state) benchmark::DoNotOptimize(lddt(ref, p.a.data(), p.partner.data()));
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_lddt)->Apply(sizes);

void BM_lddtWithReference(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const Pair& p = pairOf(n, state.range(1) != 0);
  for (auto _ : state) {
    const LddtReference ref = lddtReference(p.b.data(), n);
    benchmark::DoNotOptimize(lddt(ref, p.a.data(), p.partner.data()));
  }
}
BENCHMARK(BM_lddtWithReference)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
