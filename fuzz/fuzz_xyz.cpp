// Coordinate text reader, both formats: arbitrary bytes never crash it,
// every value it keeps is finite, and files written from random coordinates
// read back to the precision they were written with.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "coordinate_text.h"
#include "fuzz_util.h"

using namespace tj;

namespace {

void checkArbitrary(const unsigned char* data, std::size_t size, bool pdbxyz) {
  std::FILE* f = readStream(data, size);
  DoubleVector v;
  std::string header;
  const auto problem = readDoubleVector(f, v, &header, pdbxyz);
  std::fclose(f);
  for (const double x : v.data) FUZZ_CHECK(std::isfinite(x));
  if (problem) FUZZ_CHECK(problem->line > 0 || problem->readErrno != 0);
}

void checkRoundTrip(const unsigned char* data, std::size_t size, bool pdbxyz) {
  const std::vector<double> want = coordinatesFrom(data, size);
  if (want.empty()) return;
  std::string text = size % 2 ? ">round trip\n" : "";
  char line[100];
  for (std::size_t l = 0; l < want.size(); l += 3) {
    std::snprintf(line, sizeof line, pdbxyz ? "%8.3f%8.3f%8.3f\n" : "%.3f\t%.3f  %.3f\n",
                  want[l], want[l + 1], want[l + 2]);
    text += line;
  }
  std::FILE* f = fmemopen(text.data(), text.size(), "r");
  DoubleVector v;
  const auto problem = readDoubleVector(f, v, nullptr, pdbxyz);
  std::fclose(f);
  FUZZ_CHECK(!problem);
  FUZZ_CHECK(v.data.size() == want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    FUZZ_CHECK(std::fabs(v.data[i] - want[i]) <= 5e-4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  for (const bool pdbxyz : {false, true}) {
    checkArbitrary(data, size, pdbxyz);
    checkRoundTrip(data, size, pdbxyz);
  }
  return 0;
}
