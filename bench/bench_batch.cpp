// Batch runs of TJscore on generated structures of 300 residues: one pair's
// score, p-values and RMSD (what each row computes), the reading of a list
// of files, and whole all-against-all runs (rows written to /dev/null) on
// one and two threads. Counters: pairs (or files) per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "inputs.h"
#include "pair_score.h"
#include "read.h"
#include "similarity.h"
#include "stdstreams.h"

using namespace tj;

namespace {

constexpr int kResidues = 300;

std::string gDir;

// A list file naming count generated structures (written once).
std::string structureList(int count) {
  const std::string list = gDir + "/list" + std::to_string(count) + ".txt";
  if (std::filesystem::exists(list)) return list;
  std::string text;
  for (int k = 0; k < count; ++k) {
    const std::string path = gDir + "/s" + std::to_string(k) + ".pdb";
    if (!std::filesystem::exists(path))
      writePdb(path, movedCopy(makeTrace(kResidues, 1 + k % 50), 1.0, 100 + k));
    text += path + "\n";
  }
  std::FILE* f = std::fopen(list.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return list;
}

// What one row computes from the points of two structures paired by
// position, the structures' own shape known beforehand.
void BM_scorePair(benchmark::State& state) {
  const std::vector<double> a = makeTrace(kResidues, 1);
  const std::vector<double> b = movedCopy(makeTrace(kResidues, 2), 1.0, 3);
  const bool degenerate =
      degenerate_set(a.data(), kResidues) || degenerate_set(b.data(), kResidues);
  for (auto _ : state) {
    ScoreReport report;
    scorePoints(a.data(), b.data(), kResidues, degenerate, report);
    benchmark::DoNotOptimize(report.rmsd);
  }
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_scorePair);

// Reading one file as a single run does: the per-file figure that a batch's
// reading is compared with.
void BM_readOneFile(benchmark::State& state) {
  const std::string path = gDir + "/s0.pdb";
  structureList(1);
  for (auto _ : state) {
    StructureInput input;
    Trace trace;
    if (openStructure(path, input) ||
        readStructure(input, path, ReadRequest{}, trace, stderr))
      state.SkipWithError("bad read");
    benchmark::DoNotOptimize(trace.xyz.data());
  }
  state.counters["files"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_readOneFile);

// A whole run: -all LIST -threads T, rows to /dev/null.
void runAll(benchmark::State& state, int count, const char* threads, double pairs) {
  const std::string list = structureList(count);
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::FILE* err = std::fopen("/dev/null", "w");
  const char* argv[] = {"TJscore", "-all", list.c_str(), "-threads", threads};
  for (auto _ : state) {
    if (runTJscore(5, argv, sink, err) != 0) state.SkipWithError("run failed");
  }
  std::fclose(sink);
  std::fclose(err);
  state.counters["pairs"] = benchmark::Counter(
      pairs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_allAgainstAll(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::string threads = std::to_string(state.range(1));
  runAll(state, count, threads.c_str(), count * (count - 1) / 2.0);
}
BENCHMARK(BM_allAgainstAll)
    ->ArgsProduct({{2, 100, 1000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tjbench.XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  gDir = tmpl;
  holdFreedMemory();  // as the programs do: reading many files reuses the buffers
  const int status = runBenchmarks(argc, argv);
  std::filesystem::remove_all(gDir);
  return status;
}
