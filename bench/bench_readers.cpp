// Reader throughput in bytes per second on generated files: the PDB
// alpha-carbon reader, the whole input path for PDB (plain and gzip) and
// mmCIF, the streaming mmCIF reader against the whole-document reader it is
// checked against, and the coordinate text reader in both formats.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "coordinate_text.h"
#include "inputs.h"
#include "mmcif.h"
#include "mmcif_document.h"
#include "pdb.h"
#include "read.h"

using namespace tj;

namespace {

std::string gDir;

std::string inputBase(int n) {
  const std::string base = gDir + "/res" + std::to_string(n);
  if (!std::filesystem::exists(base + ".pdb")) writeInputs(gDir, n);
  return base;
}

void readerSizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 50000, 500000}) b->Arg(n);
}

void BM_readPDB(benchmark::State& state) {
  const std::string path = inputBase(static_cast<int>(state.range(0))) + ".pdb";
  const auto bytes = std::filesystem::file_size(path);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    std::vector<double> xyz;
    if (readPDB(f, xyz) || xyz.size() != 3u * static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("bad read");
    std::fclose(f);
    benchmark::DoNotOptimize(xyz.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_readPDB)->Apply(readerSizes)->Unit(benchmark::kMillisecond);

enum class Kind { kPdb, kPdbGzip, kMmcif };

// The path both programs take: open (plain files with read(2), gzip through
// zlib), tell the format, read the trace with residue identities.
template <Kind kKind>
void BM_readStructure(benchmark::State& state) {
  const std::string base = inputBase(static_cast<int>(state.range(0)));
  std::string path = base + (kKind == Kind::kMmcif ? ".cif" : ".pdb");
  if (kKind == Kind::kPdbGzip) {
    const std::string gz = path + ".gz";
    if (!std::filesystem::exists(gz)) {
      const std::string command = "gzip -c '" + path + "' > '" + gz + "'";
      if (std::system(command.c_str()) != 0) state.SkipWithError("gzip failed");
    }
    path = gz;
  }
  const auto bytes =
      std::filesystem::file_size(kKind == Kind::kPdbGzip ? base + ".pdb" : path);
  for (auto _ : state) {
    StructureInput input;
    Trace trace;
    if (openStructure(path, input) ||
        readStructure(input, path, ReadRequest{}, trace, stderr) ||
        trace.xyz.size() != 3u * static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("bad read");
    }
    benchmark::DoNotOptimize(trace.xyz.data());
  }
  // Bytes of the uncompressed file, so that the figures compare.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK_TEMPLATE(BM_readStructure, Kind::kPdb)
    ->Apply(readerSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_readStructure, Kind::kPdbGzip)
    ->Apply(readerSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_readStructure, Kind::kMmcif)
    ->Apply(readerSizes)
    ->Unit(benchmark::kMillisecond);

// The mmCIF text in memory through the streaming reader and through the
// whole CIF document (up to 50,000 residues: past that the document takes
// gigabytes).
template <bool kDocument>
void BM_readMmcifText(benchmark::State& state) {
  const std::string path = inputBase(static_cast<int>(state.range(0))) + ".cif";
  std::string text;
  StructureInput input;
  if (openStructure(path, input) || !readRest(input.reader, text))
    state.SkipWithError("cannot read");
  for (auto _ : state) {
    Trace trace;
    const auto problem = kDocument
                             ? readMmcifDocument(text, path, Selection{}, trace, stderr)
                             : readMmcif(text, path, Selection{}, trace, stderr);
    if (problem || trace.xyz.size() != 3u * static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("bad read");
    benchmark::DoNotOptimize(trace.xyz.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK_TEMPLATE(BM_readMmcifText, false)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_readMmcifText, true)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);

template <bool kFixed>
void BM_readDoubleVector(benchmark::State& state) {
  const std::string path =
      inputBase(static_cast<int>(state.range(0))) + (kFixed ? "_fixed.xyz" : ".xyz");
  const auto bytes = std::filesystem::file_size(path);
  for (auto _ : state) {
    StructureInput input;
    DoubleVector v;
    if (openStructure(path, input) ||
        readDoubleVector(input.reader, v, nullptr, kFixed) ||
        v.data.size() != 3u * static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("bad read");
    }
    benchmark::DoNotOptimize(v.data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK_TEMPLATE(BM_readDoubleVector, false)
    ->Apply(readerSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_readDoubleVector, true)
    ->Apply(readerSizes)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tjbench.XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  gDir = tmpl;
  const int status = runBenchmarks(argc, argv);
  std::filesystem::remove_all(gDir);
  return status;
}
