// The trace database reader on any bytes: either the file is refused with a
// message naming it, or every chain of it reads back within bounds, with
// finite coordinates, a label for every point and a known protein name.
// Each input is read twice: as it is (most mutations fail a checksum), and
// sealed again, with every checksum the layout lets one find recomputed,
// so that the reader's decoding behind the checksums is fuzzed too.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "trace_db_format.h"
#include "trace_db_source.h"

using namespace tj;

namespace {

void store32(unsigned char* at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

// The checksums of the header, of each chain's record the index points at,
// of the names, of the index and of the closing record, recomputed over the
// bytes as they are.
void seal(std::vector<unsigned char>& db) {
  using namespace tracedb;
  const std::uint64_t size = db.size();
  if (size < kHeaderSize) return;
  store32(db.data() + 24, checksum(db.data(), 24));
  if (size < kHeaderSize + kTrailerSize) return;
  unsigned char* trailer = db.data() + size - kTrailerSize;
  const auto namesOffset = get<std::uint64_t>(trailer);
  const auto indexOffset = get<std::uint64_t>(trailer + 8);
  const std::uint64_t indexEnd = size - kTrailerSize;
  if (namesOffset < kHeaderSize || namesOffset > indexOffset || indexOffset > indexEnd) {
    store32(trailer + 52, checksum(trailer, 52));
    return;
  }
  // A record runs from its offset to the next chain's, the last to the names.
  const std::uint64_t chains = (indexEnd - indexOffset) / kIndexEntrySize;
  for (std::uint64_t k = 0; k < chains; ++k) {
    const auto offset = get<std::uint64_t>(db.data() + indexOffset + k * kIndexEntrySize);
    const std::uint64_t end =
        k + 1 < chains
            ? get<std::uint64_t>(db.data() + indexOffset + (k + 1) * kIndexEntrySize)
            : namesOffset;
    if (offset < kHeaderSize || offset > end || end > namesOffset ||
        end - offset < kRecordHead + kChecksumSize) {
      continue;
    }
    store32(db.data() + end - kChecksumSize,
            checksum(db.data() + offset, end - offset - kChecksumSize));
  }
  store32(trailer + 44, checksum(db.data() + namesOffset, indexOffset - namesOffset));
  store32(trailer + 48, checksum(db.data() + indexOffset, indexEnd - indexOffset));
  store32(trailer + 52, checksum(trailer, 52));
}

void readDatabase(const unsigned char* data, std::size_t size) {
  MemFile file(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::unique_ptr<TraceDb>> dbs;
  dbs.push_back(std::make_unique<TraceDb>());
  if (const Failure problem = openTraceDb(file.path, *dbs.back())) {
    FUZZ_CHECK(problem->message.find(file.path) != std::string::npos);
    return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  readDatabase(data, size);
  std::vector<unsigned char> sealed(data, data + size);
  seal(sealed);
  readDatabase(sealed.data(), sealed.size());
  return 0;
}
