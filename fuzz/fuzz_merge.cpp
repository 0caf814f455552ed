// The merge of shard outputs on any bytes: the first byte chooses how hits
// are kept (-top, -min, -abs, -maxe), the rest is cut at form feeds into up
// to four shard files. Either the merge is refused with one message and
// writes nothing, or it writes the first shard's header, rows with as many
// fields and no shard's record, no more rows than -top keeps, and the closing
// windows line last.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collection.h"
#include "fuzz_util.h"
#include "scan_results.h"
#include "tsv.h"

using namespace tj;

namespace {

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    FUZZ_CHECK(nl != std::string_view::npos);  // every line written whole
    out.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  MergeSettings settings;
  settings.top = 1 + (choice >> 5);
  settings.useMin = (choice & 1) != 0;
  settings.min = 0.5;
  settings.byMagnitude = (choice & 2) != 0;
  settings.topGiven = (choice & 4) != 0;
  settings.useMaxE = (choice & 8) != 0;
  settings.maxE = (choice & 16) != 0 ? 1.0 : 1e6;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::unique_ptr<MemFile>> shards;
  std::vector<std::string> paths;
  while (shards.size() < 4) {
    const std::size_t cut = rest.find('\f');
    shards.push_back(std::make_unique<MemFile>(rest.substr(0, cut)));
    paths.push_back(shards.back()->path);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  Capture out;
  const Failure problem = mergeShards(paths, settings, out.stream);
  const std::string text = out.text();
  if (problem) {
    FUZZ_CHECK(problem->message.rfind("Sorry: ", 0) == 0);
    FUZZ_CHECK(problem->message.find('\n') == std::string::npos);
    FUZZ_CHECK(text.empty());
    return 0;
  }
  const std::vector<std::string_view> written = lines(text);
  FUZZ_CHECK(written.size() >= 2);
  const std::size_t fields = splitTsv(written.front()).size();
  std::uint64_t windows = 0;
  FUZZ_CHECK(parseWindowsLine(written.back(), windows));
  const std::size_t rows = written.size() - 2;
  if (bestTop(settings)) FUZZ_CHECK(rows <= settings.top);
  for (std::size_t k = 1; k + 1 < written.size(); ++k) {
    // No shard's record comes through (a row may begin as one: a query named
    // "# options" is a name like any other).
    ShardRecord record;
    FUZZ_CHECK(!parseShardLine(written[k], record));
    FUZZ_CHECK(splitTsv(written[k]).size() == fields);
  }
  return 0;
}
