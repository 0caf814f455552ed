// The trace database reader on any bytes: either the file is refused with a
// message naming it, or every chain of it reads back within bounds, with
// finite coordinates, a label for every point and a known protein name.
#include <cmath>
#include <memory>
#include <string>

#include "fuzz_util.h"
#include "trace_db_source.h"

using namespace tj;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  MemFile file(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::unique_ptr<TraceDb>> dbs;
  dbs.push_back(std::make_unique<TraceDb>());
  if (const Failure problem = openTraceDb(file.path, *dbs.back())) {
    FUZZ_CHECK(problem->message.find(file.path) != std::string::npos);
    return 0;
  }
  const ChainSource source = traceDbSource(dbs, TraceDbSelection{});
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (std::size_t item = 0; item < source.items; ++item) {
    ItemChains chains;
    const Result<LoadOutcome> outcome = source.load(item, chains, sink);
    if (!outcome.ok()) {
      FUZZ_CHECK(outcome.problem->message.find(file.path) != std::string::npos);
      break;
    }
    FUZZ_CHECK(outcome.value == LoadOutcome::kRead);
    for (const ScanChain& chain : chains.chains) {
      FUZZ_CHECK(chain.name < source.names.size());
      FUZZ_CHECK(!chain.xyz.empty() && chain.xyz.size() % 3 == 0);
      for (const double v : chain.xyz) FUZZ_CHECK(std::isfinite(v));
      for (std::size_t i = 0; i < chain.xyz.size() / 3; ++i) {
        FUZZ_CHECK(!pointLabel(chain, static_cast<std::int32_t>(i)).empty());
      }
    }
  }
  std::fclose(sink);
  return 0;
}
