// TJscore's verdicts from the calibrated p-value: short unrelated windows are
// undetermined however high their score, a mirror image is still a mirror,
// and sets without a shape (too few points, flat, collinear) have no score.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

// A PDB file holding one alpha carbon at each point.
std::string pdbOf(const std::vector<std::vector<double>>& points) {
  std::string s;
  char line[100];
  int serial = 0;
  for (const auto& p : points) {
    ++serial;
    std::snprintf(line, sizeof line,
                  "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n",
                  serial, serial, p[0], p[1], p[2]);
    s += line;
  }
  return s + "END\n";
}

std::vector<std::string> fields(const std::string& tsv) {
  std::istringstream in(tsv);
  std::string header, row;
  std::getline(in, header);
  std::getline(in, row);
  std::vector<std::string> out;
  std::istringstream cut(row);
  for (std::string f; std::getline(cut, f, '\t');) out.push_back(f);
  return out;
}

TEST(SignificanceCli, VerdictsAndSetsWithoutAShape) {
  const TempDir tmp;
  using P = std::vector<std::vector<double>>;
  // Two 5-point pieces of different shapes that still score 0.88: a score
  // the fixed table calls significant, which unrelated 5-residue windows
  // reach all the time.
  const P five = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  const P fiveMoved = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
  P helix, mirrored, flat, line, four;
  for (int i = 0; i < 20; ++i) {
    const double x = 2.3 * std::cos(1.75 * i), y = 2.3 * std::sin(1.75 * i), z = 1.5 * i;
    helix.push_back({x, y, z});
    mirrored.push_back({-x, y, z});
    flat.push_back({x, y, 0.0});
    line.push_back({0.5 * i, 1.0 * i, 1.5 * i});
  }
  four = {helix.begin(), helix.begin() + 4};
  const struct {
    const char* name;
    P a, b;
    std::string line;    // the default line
    std::string pvalue;  // TSV pvalue (calibrated)
    std::string verdict;
  } cases[] = {
      {"unrelated short pieces", five, fiveMoved,
       "TJscore=0.883883 pvalue=0.000001 rmsd=0.301625\n", "", "undetermined"},
      {"mirror image", helix, mirrored, "", "", "mirror"},
      {"flat", flat, helix, "TJscore=-nan pvalue=-nan rmsd=", "nan", "undetermined"},
      {"collinear", line, helix, "TJscore=-nan pvalue=-nan rmsd=", "nan", "undetermined"},
      {"four points", four, four, "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000\n",
       "1.000e+00", "undetermined"},
      {"three points", P(helix.begin(), helix.begin() + 3),
       P(helix.begin(), helix.begin() + 3), "TJscore=-nan pvalue=-nan rmsd=0.000000\n",
       "nan", "undetermined"},
      {"two points", P(helix.begin(), helix.begin() + 2),
       P(helix.begin(), helix.begin() + 2), "TJscore=-nan pvalue=-nan rmsd=0.000000\n",
       "nan", "undetermined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(tmp.path + "/a.pdb", pdbOf(c.a));
    writeFile(tmp.path + "/b.pdb", pdbOf(c.b));
    const RunResult plain = runProgram(TJSCORE_BIN, {"a.pdb", "b.pdb"}, tmp.path);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.substr(0, c.line.size()), c.line);
    const RunResult tsv =
        runProgram(TJSCORE_BIN, {"a.pdb", "b.pdb", "-outfmt", "tsv"}, tmp.path);
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    const auto f = fields(tsv.out);
    ASSERT_EQ(f.size(), 20u);
    EXPECT_EQ(f[13], c.verdict);
    if (!c.pvalue.empty()) {
      EXPECT_EQ(f[10], c.pvalue);
    }
  }
}

}  // namespace
