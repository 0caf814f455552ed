// PDB reader: arbitrary bytes never crash it, every coordinate it keeps is
// finite, and alpha-carbon records written from random coordinates read back
// to the precision of their columns.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_util.h"
#include "pdb.h"

using namespace tj;

namespace {

// The checks on xyz hold whether or not the reader reports a problem, so even a failed read must
// leave whole, finite points.
void checkArbitrary(const unsigned char* data, std::size_t size) {
  std::FILE* f = readStream(data, size);
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::vector<double> xyz;
  const auto problem = readPDB(f, xyz, sink);
  std::fclose(sink);
  std::fclose(f);
  FUZZ_CHECK(xyz.size() % 3 == 0);
  for (const double v : xyz) FUZZ_CHECK(std::isfinite(v));
  // A reported problem has to say where it arose: a line number, or the errno of a failed read.
  if (problem) FUZZ_CHECK(problem->line > 0 || problem->readErrno != 0);
}

// Writes each point as a fixed-column record, reads the text back and compares the coordinates in
// order.
void checkRoundTrip(const unsigned char* data, std::size_t size) {
  const std::vector<double> want = coordinatesFrom(data, size);
  if (want.empty()) return;
  std::string text = "HEADER    ROUND TRIP\n";
  char line[100];
  for (std::size_t l = 0; l < want.size(); l += 3) {
    // The remainder keeps the residue number within its four columns: the 9999th point gets 9999
    // and the next starts again at 1.
    std::snprintf(
        line, sizeof line,
        "ATOM  %5zu  CA  GLY A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
        l / 3 + 1, l / 3 % 9999 + 1, want[l], want[l + 1], want[l + 2]);
    text += line;
  }
  // The stream reads from text's own buffer, so text must stay alive and unchanged until fclose.
  std::FILE* f = fmemopen(text.data(), text.size(), "r");
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::vector<double> got;
  const auto problem = readPDB(f, got, sink);
  std::fclose(sink);
  std::fclose(f);
  FUZZ_CHECK(!problem);
  FUZZ_CHECK(got.size() == want.size());
  // Three decimals round by at most half of 0.001: 1.23456 is written as 1.235, off by 0.00044.
  for (std::size_t i = 0; i < want.size(); ++i)
    FUZZ_CHECK(std::fabs(got[i] - want[i]) <= 5e-4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  checkArbitrary(data, size);
  checkRoundTrip(data, size);
  return 0;
}
