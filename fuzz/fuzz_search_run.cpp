// The whole TJSearch run on two in-memory coordinate files (the input cut at
// its first NUL byte; its first byte picks the format): status 0 with one
// result line or, for inputs of different sizes, the size message; or
// nothing on standard output, a message and a non-zero status.
#include <cmath>
#include <cstring>
#include <string>

#include "command.h"
#include "fuzz_util.h"

using namespace tj;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool pdbxyz = size > 0 && (data[0] & 1);
  const auto cut = input.find('\0');
  MemFile query(input.substr(0, cut));
  MemFile protein(cut == std::string_view::npos ? input : input.substr(cut + 1));
  Capture out;
  Capture err;
  const char* argv[] = {"TJSearch",
                        "-v",
                        "-olog",
                        "/dev/null",
                        "-if",
                        query.path.c_str(),
                        "-ip",
                        protein.path.c_str(),
                        pdbxyz ? "-pdbxyz" : "-dbg"};
  const int status = runTJSearch(9, argv, out.stream, err.stream);
  const std::string o = out.text();
  const std::string e = err.text();
  if (status == 0) {
    if (o.empty()) {
      FUZZ_CHECK(e.find("Input data of different size") != std::string::npos);
    } else {
      const std::string prefix = query.path + " " + protein.path + " ";
      FUZZ_CHECK(o.compare(0, prefix.size(), prefix) == 0);
      FUZZ_CHECK(o.back() == '\n' && o.find('\n') == o.size() - 1);
      const double score = std::strtod(o.c_str() + prefix.size(), nullptr);
      FUZZ_CHECK(std::isnan(score) || (score >= -1.0 && score <= 1.0));
    }
  } else {
    FUZZ_CHECK(o.empty());
    FUZZ_CHECK(e.find("Sorry:") != std::string::npos);
  }
  return 0;
}
