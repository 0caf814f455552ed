// Window scan throughput: windows scored per second on one core, for 8- and
// 20-point queries over a 10-million-point trace (proteins concatenated), at
// each width of vector group; and the cost of a query's own null (scoring the
// shipped background and fitting the tail), which every scan pays once.
#include <benchmark/benchmark.h>

#include <vector>

#include "hits.h"
#include "inputs.h"
#include "query_null.h"
#include "scan_kernel.h"

using namespace tj;

namespace {

constexpr int kTracePoints = 10000000;

const std::vector<double>& longTrace() {
  static const std::vector<double> trace = makeTrace(kTracePoints, 77);
  return trace;
}

void BM_scan(benchmark::State& state) {
  const std::vector<double>& p = longTrace();
  const int m = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const std::vector<double> fragment(p.begin() + 3 * 5000, p.begin() + 3 * (5000 + m));
  ScanQuery query = makeScanQuery(fragment.data(), m, width);
  if (query.width != width) {
    state.SkipWithError("this processor cannot run that width");
    return;
  }
  std::vector<double> scores(kScanBlock);
  const std::int32_t windows = kTracePoints - m + 1;
  double best = -2.0;
  for (auto _ : state) {
    for (std::int32_t first = 0; first < windows; first += kScanBlock) {
      const std::int32_t count = std::min<std::int32_t>(kScanBlock, windows - first);
      scoreWindows(query, p.data(), first, count, scores.data());
      for (std::int32_t b = 0; b < count; ++b) best = scores[b] > best ? scores[b] : best;
    }
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * windows);
  state.counters["windows_per_second"] = benchmark::Counter(
      static_cast<double>(windows), benchmark::Counter::kIsIterationInvariantRate);
}
// Arguments: query points, windows per vector group (2: baseline, 4: AVX2,
// 8: AVX-512).
BENCHMARK(BM_scan)
    ->ArgsProduct({{8, 20}, {2, 4, 8}})
    ->ArgNames({"points", "width"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_queryNull(benchmark::State& state) {
  const std::vector<double>& p = longTrace();
  const int m = static_cast<int>(state.range(0));
  const std::vector<double> fragment(p.begin() + 3 * 5000, p.begin() + 3 * (5000 + m));
  shippedBackground();  // unpacked once per run, outside the timing
  for (auto _ : state) {
    const QueryNull null = fitQueryNull(fragment);
    benchmark::DoNotOptimize(null.row.upper.share);
  }
}
BENCHMARK(BM_queryNull)
    ->Arg(8)
    ->Arg(20)
    ->Arg(100)
    ->ArgName("points")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
