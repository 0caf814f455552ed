// Runs the differential comparison of the two mmCIF readers over files and
// folders of mmCIF files (plain or gzip-compressed), for every selection of
// the comparison; prints each difference and how many files agree.
//   mmcif_compare FILE_OR_FOLDER ...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mmcif_differential.h"
#include "read.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER ...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (!std::filesystem::is_directory(path)) {
      files.push_back(path.string());
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".cif") != std::string::npos) files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  int agree = 0, differ = 0;
  for (const std::string& file : files) {
    tj::StructureInput input;
    std::string text;
    if (tj::openStructure(file, input) || !tj::readRest(input.reader, text)) {
      std::printf("%s: cannot read\n", file.c_str());
      ++differ;
      continue;
    }
    bool same = true;
    int k = 0;
    for (const tj::Selection& selection : tj::differentialSelections()) {
      const std::string difference = tj::mmcifDifference(text, selection);
      if (!difference.empty()) {
        std::printf("%s, selection %d: %s\n", file.c_str(), k, difference.c_str());
        same = false;
      }
      ++k;
    }
    same ? ++agree : ++differ;
  }
  std::printf("%d files agree, %d differ\n", agree, differ);
  return differ == 0 ? 0 : 1;
}
