// Whole scans of a collection of structure files on one and on two threads:
// reading the files and scanning them both run in parallel, so the ratio of
// the two times is the speed-up a user sees. Wall-clock time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "inputs.h"
#include "stdstreams.h"

using namespace tj;

namespace {

constexpr int kProteins = 300;
constexpr int kResidues = 400;
constexpr int kQueryPoints = 10;

// A folder of generated proteins and a query cut from the first, removed
// when the program ends.
struct Collection {
  std::string dir, query;
  Collection() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tjbench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern + "/proteins";
    std::filesystem::create_directory(dir);
    for (int i = 0; i < kProteins; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%04d.pdb", i);
      writePdb(dir + name, makeTrace(kResidues, 1000 + static_cast<unsigned>(i)));
    }
    const std::vector<double> first = makeTrace(kResidues, 1000);
    query = pattern + "/query.xyz";
    writeXyz(query,
             std::vector<double>(first.begin() + 3 * 50,
                                 first.begin() + 3 * (50 + kQueryPoints)),
             false);
  }
  ~Collection() { std::filesystem::remove_all(std::filesystem::path(dir).parent_path()); }
};

const Collection& collection() {
  static const Collection c;
  return c;
}

void BM_scanCollection(benchmark::State& state) {
  const Collection& c = collection();
  const std::string threads = std::to_string(state.range(0));
  const std::vector<std::string> words = {
      "TJSearch", "-scan", "-if",   c.query,     "-ip", c.dir,
      "-threads", threads, "-olog", "/dev/null", "-o",  "/dev/null"};
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  std::FILE* sink = std::fopen("/dev/null", "w");
  holdFreedMemory();  // as the program's main does
  for (auto _ : state) {
    if (runTJSearch(static_cast<int>(argv.size()), argv.data(), sink, sink) != 0)
      state.SkipWithError("scan failed");
  }
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * kProteins);
}
BENCHMARK(BM_scanCollection)
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
