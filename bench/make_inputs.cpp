// Writes the benchmark inputs for the given residue counts into a folder:
//   make_inputs [--xyz] DIR [N ...]   (default 1000 50000 500000)
// With --xyz only the coordinate text files are written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inputs.h"

int main(int argc, char** argv) {
  const bool xyzOnly = argc > 1 && std::string(argv[1]) == "--xyz";
  const int first = xyzOnly ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--xyz] DIR [RESIDUES ...]\n", argv[0]);
    return -1;
  }
  std::vector<int> sizes;
  for (int i = first + 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 50000, 500000};
  for (const int n : sizes) {
    std::printf("%s\n", writeInputs(argv[first], n, !xyzOnly).c_str());
  }
  return 0;
}
