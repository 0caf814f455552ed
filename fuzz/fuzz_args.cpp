// TJSearch option parser on words cut from the input at NUL and newline
// bytes: it never crashes, and each value-taking option ends up holding the
// word after its last use, as an independent scan of the words finds.
#include <cstring>
#include <string>
#include <vector>

#include "argstr.h"
#include "fuzz_util.h"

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
  const ParseOutcome outcome =
      parseArgstr(static_cast<int>(argv.size()), argv.data(), s, sink);
  std::fclose(sink);

  // The same words scanned once more, the obvious way.
  SearchSettings want;
  ParseOutcome expected = words.size() == 1 ? ParseOutcome::kHelp : ParseOutcome::kRun;
  for (std::size_t i = 1; i < words.size() && expected == ParseOutcome::kRun; ++i) {
    const std::string& w = words[i];
    std::string* value = w == "-if"     ? &want.IFragFichName
                         : w == "-ip"   ? &want.IProtFichName
                         : w == "-o"    ? &want.OFichName
                         : w == "-olog" ? &want.OLogFichName
                                        : nullptr;
    if (w == "-h") expected = ParseOutcome::kHelp;
    if (w == "-v") want.gVerbose = true;
    if (w == "-pdbxyz") want.gPDBxyz = true;
    if (w == "-dbg") want.DEBUG = true;
    if (value != nullptr) {
      if (i + 1 == words.size()) {
        expected = ParseOutcome::kFail;
      } else {
        *value = words[++i];
      }
    }
  }
  FUZZ_CHECK(outcome == expected);
  if (outcome == ParseOutcome::kRun) {
    FUZZ_CHECK(s.IFragFichName == want.IFragFichName);
    FUZZ_CHECK(s.IProtFichName == want.IProtFichName);
    FUZZ_CHECK(s.OFichName == want.OFichName);
    FUZZ_CHECK(s.OLogFichName == want.OLogFichName);
    FUZZ_CHECK(s.gVerbose == want.gVerbose && s.gPDBxyz == want.gPDBxyz &&
               s.DEBUG == want.DEBUG);
  }
  return 0;
}
