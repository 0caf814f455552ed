// The structural alignment (-pair struct) on generated traces of 150, 300
// and 400 residues: a perturbed copy (1.5 A of noise) and an unrelated
// trace, both images aligned as a run does; and its hot loop alone, one
// dynamic programming over 300 x 300 cells.
#include <benchmark/benchmark.h>

#include <vector>

#include "alignment_dp.h"
#include "inputs.h"
#include "structural_alignment.h"

using namespace tj;

namespace {

void BM_alignStructures(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const bool near = state.range(1) != 0;
  const std::vector<double> a = makeTrace(n, 31);
  const std::vector<double> b = movedCopy(near ? a : makeTrace(n, 32), 1.5, 7);
  double tm = 0.0;
  for (auto _ : state) {
    const StructuralAlignment s = alignStructures(a.data(), n, b.data(), n);
    benchmark::DoNotOptimize(s.pairs.data());
    tm = s.tm2;
  }
  state.counters["tmscore2"] = tm;
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_alignStructures)
    ->ArgsProduct({{150, 300, 400}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

void BM_alignByScores(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<float> scores(static_cast<std::size_t>(n) * n);
  for (std::size_t k = 0; k < scores.size(); ++k)
    scores[k] = static_cast<float>((k * 2654435761u) % 1000) / 1000.0f;
  AlignmentDpBuffers buffers;
  for (auto _ : state) {
    const auto pairs = alignByScores(
        n, n, 0.6f,
        [&](std::int32_t i, float* row) {
          const float* from = scores.data() + static_cast<std::size_t>(i) * n;
          std::copy(from, from + n, row);
        },
        buffers);
    benchmark::DoNotOptimize(pairs.data());
  }
  state.counters["cells"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_alignByScores)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
