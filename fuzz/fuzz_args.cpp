// TJSearch option parser on words cut from the input at NUL and newline
// bytes: it never crashes, and each value-taking option ends up holding the
// word after its last use, as an independent scan of the words finds.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "argstr.h"
#include "fuzz_util.h"

using namespace tj;

namespace {

// What the words ask for, or kFail when they are refused.
enum class Outcome { kRun, kHelp, kHelpOnStdout, kVersion, kFail };

// The value of a run of decimal digits, saturating at 1e15; -1 when the text
// is empty or holds anything else.
long long digitsValue(const std::string& text) {
  if (text.empty()) return -1;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = std::min(value * 10 + (c - '0'), 1000000000000000LL);
  }
  return value;
}

// What a value of -top, -min or -shard must look like, written out again.
bool validValue(const std::string& option, const std::string& v, SearchSettings& want) {
  char* end = nullptr;
  if (option == "-top") {
    const long long n = digitsValue(v);
    if (n < 1 || n > 100000000) return false;
    want.gTop = static_cast<std::size_t>(n);
    return true;
  }
  if (option == "-min" || option == "-maxe") {
    errno = 0;
    const double d = std::strtod(v.c_str(), &end);
    const bool plain = v.find_first_of("xXnNiIpP") == std::string::npos;
    if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(d) || !plain ||
        v[0] == ' ' || v[0] == '\t' || v[0] == '\n' || v[0] == '\v' || v[0] == '\f' ||
        v[0] == '\r') {
      return false;
    }
    if (option == "-maxe") {
      if (d < 0.0) return false;
      want.gUseMaxE = true;
      want.gMaxE = d;
      return true;
    }
    want.gUseMin = true;
    want.gMin = d;
    return true;
  }
  const auto slash = v.find('/');
  if (slash == std::string::npos) return false;
  const long long k = digitsValue(v.substr(0, slash)),
                  n = digitsValue(v.substr(slash + 1));
  if (k < 1 || n < k || n > 1000000) return false;
  want.gShard = static_cast<int>(k);
  want.gShards = static_cast<int>(n);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::vector<std::string> words = {"TJSearch"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 || data[i] == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());

  std::FILE* sink = std::fopen("/dev/null", "w");
  SearchSettings s;
  const Result<Request> parsed =
      parseArgstr(static_cast<int>(argv.size()), argv.data(), s, sink);
  std::fclose(sink);
  const Outcome outcome = !parsed.ok()                     ? Outcome::kFail
                          : parsed.value == Request::kHelp ? Outcome::kHelp
                          : parsed.value == Request::kHelpOnStdout
                              ? Outcome::kHelpOnStdout
                          : parsed.value == Request::kVersion ? Outcome::kVersion
                                                              : Outcome::kRun;

  // The same words scanned once more, the obvious way.
  SearchSettings want;
  Outcome expected = words.size() == 1 ? Outcome::kHelp : Outcome::kRun;
  for (std::size_t i = 1; i < words.size() && expected == Outcome::kRun; ++i) {
    const std::string& w = words[i];
    std::string* value = w == "-if"     ? &want.IFragFichName
                         : w == "-ip"   ? &want.IProtFichName
                         : w == "-o"    ? &want.OFichName
                         : w == "-olog" ? &want.OLogFichName
                         : w == "-ipl"  ? &want.IProtListFichName
                                        : nullptr;
    const bool checked = w == "-top" || w == "-min" || w == "-maxe" || w == "-shard";
    if (w == "-h") expected = Outcome::kHelp;
    if (w == "--help") expected = Outcome::kHelpOnStdout;
    if (w == "--version") expected = Outcome::kVersion;
    if (w == "-v") want.gVerbose = true;
    if (w == "-pdbxyz") want.gPDBxyz = true;
    if (w == "-scan") want.gScan = true;
    if (w == "-rmsd") want.gRmsd = true;
    if (w == "-abs") want.gAbs = true;
    if (value != nullptr || checked) {
      if (i + 1 == words.size()) {
        expected = Outcome::kFail;
      } else if (checked) {
        if (!validValue(w, words[++i], want)) expected = Outcome::kFail;
      } else {
        if (w == "-ip") want.IProtFichNames.push_back(words[i + 1]);
        *value = words[++i];
      }
    }
  }
  FUZZ_CHECK(outcome == expected);
  if (outcome == Outcome::kRun) {
    FUZZ_CHECK(s.IFragFichName == want.IFragFichName);
    FUZZ_CHECK(s.IProtFichName == want.IProtFichName);
    FUZZ_CHECK(s.OFichName == want.OFichName);
    FUZZ_CHECK(s.OLogFichName == want.OLogFichName);
    FUZZ_CHECK(s.gVerbose == want.gVerbose && s.gPDBxyz == want.gPDBxyz);
  }
  return 0;
}
