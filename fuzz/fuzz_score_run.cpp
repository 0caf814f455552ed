// The whole TJscore run on two in-memory files (the input cut at its first
// NUL byte): either one well-formed result line and status 0, or nothing on
// standard output, a message and a non-zero status; never both, never
// neither.
#include <cmath>
#include <cstring>
#include <string>

#include "command.h"
#include "fuzz_util.h"

using namespace tj;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\0');
  MemFile first(input.substr(0, cut));
  MemFile second(cut == std::string_view::npos ? input : input.substr(cut + 1));
  Capture out;
  Capture err;
  const char* argv[] = {"TJscore", first.path.c_str(), second.path.c_str()};
  const int status = runTJscore(3, argv, out.stream, err.stream);
  const std::string o = out.text();
  const std::string e = err.text();
  if (status == 0) {
    double score = 0, p = 0, dev = 0;
    int used = 0;
    FUZZ_CHECK(std::sscanf(o.c_str(), "TJscore=%lf pvalue=%lf rmsd=%lf\n%n", &score, &p,
                           &dev, &used) == 3);
    FUZZ_CHECK(static_cast<std::size_t>(used) == o.size());
    FUZZ_CHECK(std::isnan(score) || (score >= -1.0 && score <= 1.0));
    FUZZ_CHECK(std::isnan(p) || (p >= 0.0 && p <= 1.0));
    FUZZ_CHECK(std::isnan(dev) || dev >= 0.0);
  } else {
    FUZZ_CHECK(o.empty());
    FUZZ_CHECK(!e.empty());
  }
  return 0;
}
