// Writes the benchmark inputs for the given residue counts into a folder:
//   make_inputs DIR [N ...]   (default 1000 50000 500000)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "inputs.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [RESIDUES ...]\n", argv[0]);
    return -1;
  }
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 50000, 500000};
  for (const int n : sizes) std::printf("%s\n", writeInputs(argv[1], n).c_str());
  return 0;
}
