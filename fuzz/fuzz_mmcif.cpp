// mmCIF reader: arbitrary text never crashes it (parser errors become
// messages), every coordinate it keeps is finite, and each kept point has
// its residue and its key.
#include <cmath>
#include <string>

#include "fuzz_util.h"
#include "mmcif.h"

using namespace tj;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (const Selection& selection : {Selection{}, Selection{{"A"}, 0}, Selection{{}, 2},
                                     Selection{{"B", "A"}, 0, true}}) {
    Trace trace;
    SelectionMiss miss;
    const auto problem = readMmcif(text, "fuzz.cif", selection, trace, sink, &miss);
    FUZZ_CHECK(trace.xyz.size() % 3 == 0);
    FUZZ_CHECK(trace.residues.size() * 3 == trace.xyz.size());
    FUZZ_CHECK(trace.keys.size() == trace.residues.size());
    for (const double v : trace.xyz) FUZZ_CHECK(std::isfinite(v));
    if (problem) FUZZ_CHECK(!problem->what.empty());
  }
  std::fclose(sink);
  return 0;
}
