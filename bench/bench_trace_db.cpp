// Trace databases against structure files, on one thread, wall-clock time:
// - a collection of generated PDB files (backbone atoms, 400 residues each)
//   scanned from the files, built into a database, and scanned from it;
// - a database of 10 million residues (25,000 chains of 400) scanned for an
//   8-point query, against the scan kernel's own time for the same windows
//   of the same chains held in memory.
// The database's size per residue is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "inputs.h"
#include "scan_kernel.h"
#include "stdstreams.h"
#include "trace_db_reader.h"
#include "trace_db_source.h"
#include "trace_db_writer.h"

using namespace tj;

namespace {

constexpr int kFiles = 1250;
constexpr int kResidues = 400;
constexpr int kBigChains = 25000;  // of kResidues: 10 million residues
constexpr int kQueryPoints = 8;

// Coordinates as a PDB file holds them: rounded to thousandths.
std::vector<double> pdbRounded(std::vector<double> xyz) {
  for (double& v : xyz) v = std::round(v * 1000.0) / 1000.0;
  return xyz;
}

std::string tempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tjbenchdb.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

double fileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

int run(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return runTJSearch(static_cast<int>(argv.size()), argv.data(), sink, sink);
}

// The generated files, a query cut from the first, and the database of the
// files; removed when the program ends.
struct Collection {
  std::string root, dir, query, db, bigDb;
  std::vector<std::vector<double>> bigChains;  // the big database's chains
  Collection() {
    root = tempFolder();
    dir = root + "/proteins";
    std::filesystem::create_directory(dir);
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%05d.pdb", i);
      writePdb(dir + name, makeTrace(kResidues, 1000 + static_cast<unsigned>(i)));
    }
    const std::vector<double> first = pdbRounded(makeTrace(kResidues, 1000));
    query = root + "/query.xyz";
    writeXyz(query,
             std::vector<double>(first.begin() + 3 * 50,
                                 first.begin() + 3 * (50 + kQueryPoints)),
             false);
    db = root + "/files.tjdb";
    if (run({"TJSearch", "-makedb", db, "-ip", dir, "-threads", "2"}) != 0) std::abort();
    // The big database, written directly: chains of the same kind.
    bigDb = root + "/big.tjdb";
    std::FILE* out = std::fopen(bigDb.c_str(), "wb");
    TraceDbWriter writer;
    beginTraceDb(writer, out, 0);
    for (int i = 0; i < kBigChains; ++i) {
      ScanChain chain;
      chain.chain = "A";
      chain.model = 1;
      chain.inAngstroms = true;
      chain.xyz = pdbRounded(makeTrace(kResidues, 5000 + static_cast<unsigned>(i)));
      for (int r = 0; r < kResidues; ++r)
        chain.residues.push_back(ResidueId{"A", r + 1, ' ', "ALA", -1});
      char name[32];
      std::snprintf(name, sizeof name, "big/p%05d.pdb", i);
      if (addTraceDbEntry(writer, name, {chain})) std::abort();
      bigChains.push_back(std::move(chain.xyz));
    }
    finishTraceDb(writer, false);
    if (std::fclose(out) != 0) std::abort();
  }
  ~Collection() { std::filesystem::remove_all(root); }
};

const Collection& collection() {
  static const Collection c;
  return c;
}

void BM_scanFiles(benchmark::State& state) {
  const Collection& c = collection();
  holdFreedMemory();
  for (auto _ : state) {
    if (run({"TJSearch", "-scan", "-if", c.query, "-ip", c.dir, "-threads", "1", "-olog",
             "/dev/null", "-o", "/dev/null"}) != 0)
      state.SkipWithError("scan failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_scanFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_buildDb(benchmark::State& state) {
  const Collection& c = collection();
  holdFreedMemory();
  const std::string db = c.root + "/built.tjdb";
  for (auto _ : state) {
    if (run({"TJSearch", "-makedb", db, "-ip", c.dir, "-threads", "1"}) != 0)
      state.SkipWithError("build failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.counters["bytes_per_residue"] = fileBytes(db) / (kFiles * kResidues);
}
BENCHMARK(BM_buildDb)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_scanDbOfFiles(benchmark::State& state) {
  const Collection& c = collection();
  holdFreedMemory();
  for (auto _ : state) {
    if (run({"TJSearch", "-scan", "-if", c.query, "-db", c.db, "-threads", "1", "-olog",
             "/dev/null", "-o", "/dev/null"}) != 0)
      state.SkipWithError("scan failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_scanDbOfFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_scanBigDb(benchmark::State& state) {
  const Collection& c = collection();
  holdFreedMemory();
  for (auto _ : state) {
    if (run({"TJSearch", "-scan", "-if", c.query, "-db", c.bigDb, "-threads", "1",
             "-olog", "/dev/null", "-o", "/dev/null"}) != 0)
      state.SkipWithError("scan failed");
  }
  const double windows = static_cast<double>(kBigChains) * (kResidues - kQueryPoints + 1);
  state.counters["windows_per_second"] =
      benchmark::Counter(windows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes_per_residue"] =
      fileBytes(c.bigDb) / (static_cast<double>(kBigChains) * kResidues);
}
BENCHMARK(BM_scanBigDb)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reading alone: every chain of the big database loaded as the scan loads
// it (read in blocks, checked, converted to coordinates), nothing scored.
void BM_readBigDb(benchmark::State& state) {
  const Collection& c = collection();
  holdFreedMemory();
  std::size_t points = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<TraceDb>> dbs;
    dbs.push_back(std::make_unique<TraceDb>());
    if (openTraceDb(c.bigDb, *dbs.back())) state.SkipWithError("open failed");
    const ChainSource source = traceDbSource(dbs, TraceDbSelection{});
    for (std::size_t item = 0; item < source.items; ++item) {
      ItemChains chains;
      const Result<LoadOutcome> load = source.load(item, chains, stderr);
      if (!load.ok() || load.value != LoadOutcome::kRead)
        state.SkipWithError("load failed");
      for (const ScanChain& chain : chains.chains) points += chain.xyz.size() / 3;
    }
  }
  benchmark::DoNotOptimize(points);
}
BENCHMARK(BM_readBigDb)->UseRealTime()->Unit(benchmark::kMillisecond);

// The kernel alone over the same windows, the chains already in memory.
void BM_kernelBigDb(benchmark::State& state) {
  const Collection& c = collection();
  std::vector<double> fragment(c.bigChains[0].begin() + 3 * 50,
                               c.bigChains[0].begin() + 3 * (50 + kQueryPoints));
  ScanQuery query = makeScanQuery(fragment.data(), kQueryPoints);
  std::vector<double> scores(kScanBlock);
  const std::int32_t windows = kResidues - kQueryPoints + 1;
  double best = -2.0;
  for (auto _ : state) {
    for (const std::vector<double>& chain : c.bigChains) {
      for (std::int32_t first = 0; first < windows; first += kScanBlock) {
        const std::int32_t count = std::min<std::int32_t>(kScanBlock, windows - first);
        scoreWindows(query, chain.data(), first, count, scores.data());
        for (std::int32_t b = 0; b < count; ++b)
          best = scores[b] > best ? scores[b] : best;
      }
    }
    benchmark::DoNotOptimize(best);
  }
  state.counters["windows_per_second"] =
      benchmark::Counter(static_cast<double>(kBigChains) * windows,
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_kernelBigDb)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
