// TJscore end to end on small PDB files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run.h"

namespace {

std::string caRecord(int resSeq, double x, double y, double z,
                     const char* name = " CA ") {
  char buf[100];
  std::snprintf(buf, sizeof buf,
                "ATOM  %5d %-4s GLY A%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n",
                resSeq, name, resSeq, x, y, z);
  return buf;
}

// A helical trace of n residues; mirrored negates every x.
std::string helix(int n, bool mirrored = false, int firstRes = 1) {
  std::string s = "HEADER    TEST\n";
  for (int i = 0; i < n; ++i) {
    const double x = 2.3 * std::cos(1.75 * i);
    s += caRecord(firstRes + i, mirrored ? -x : x, 2.3 * std::sin(1.75 * i), 1.5 * i);
  }
  return s + "TER\nEND\n";
}

RunResult score(const std::vector<std::string>& args,
                const std::string& cwd = TEST_DATA_DIR) {
  return runProgram(TJSCORE_BIN, args, cwd);
}

const std::string kUsage =
    "TJscore calaculate the TJscore of two aligned protein structures of same size\n"
    "usage: " TJSCORE_BIN " pdbfile1 pdbfile2\n";

TEST(TJscoreCli, MessagesAndResults) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {"five-point worked example",
       {"five.pdb", "five_moved.pdb"},
       "TJscore=0.883883 pvalue=0.000001 rmsd=0.301625\n",
       "",
       0},
      {"structure against itself",
       {"five.pdb", "five.pdb", "ignored"},
       "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000\n",
       "",
       0},
      {"no arguments", {}, "", kUsage, 255},
      {"one argument", {"five.pdb"}, "", kUsage, 255},
      {"first cannot be opened",
       {"nope.pdb", "five.pdb"},
       "",
       "cannot open nope.pdb\n",
       255},
      {"second cannot be opened",
       {"five.pdb", "nope.pdb"},
       "",
       "cannot open nope.pdb\n",
       255},
      {"directory", {".", "five.pdb"}, "", "Sorry: cannot read .: Is a directory\n", 255},
      {"coordinate text is not a structure",
       {"five.xyz", "five.pdb"},
       "",
       "Sorry: no alpha carbon in five.xyz\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = score(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(TJscoreCli, GeneratedStructures) {
  const std::string dir = makeTempDir();
  writeFile(dir + "/h.pdb", helix(12));
  writeFile(dir + "/m.pdb", helix(12, true));
  writeFile(dir + "/h10.pdb", helix(10));
  writeFile(dir + "/h8.pdb", helix(8));
  std::string gap = helix(12);
  gap.replace(gap.find("A   6"), 5, "A   9");  // residue 5 is followed by 9
  writeFile(dir + "/gap.pdb", gap);
  std::string cut = helix(12);
  const auto third = cut.find("\nATOM      3") + 50;  // third alpha carbon cut short
  cut.erase(third, cut.find('\n', third) - third);
  writeFile(dir + "/cut.pdb", cut);

  writeFile(dir + "/empty.pdb", "");
  writeFile(dir + "/binary.pdb", std::string("\x7f" "ELF\x02\x01\x00\x00\xff\xfe ATOM\n\x00CA", 18));

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {"mirror image", {"h.pdb", "m.pdb"}, "", "", 0},
      {"empty file", {"h.pdb", "empty.pdb"}, "", "Sorry: no alpha carbon in empty.pdb\n", 255},
      {"binary junk", {"binary.pdb", "h.pdb"}, "", "Sorry: no alpha carbon in binary.pdb\n", 255},
      {"different sizes",
       {"h10.pdb", "h8.pdb"},
       "",
       "Sorry: incompatible file sizes (10/8)\n",
       255},
      {"gap warning", {"gap.pdb", "h.pdb"}, "", "there is a gap\n", 0},
      {"record cut short",
       {"h.pdb", "cut.pdb"},
       "",
       "Sorry: cut.pdb line 4: alpha-carbon record has 49 characters, its coordinates "
       "need 54\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = score(c.args, dir);
    if (c.status == 0) {
      EXPECT_NE(r.out, "");
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  const RunResult m = score({"h.pdb", "m.pdb"}, dir);
  EXPECT_EQ(m.out.substr(0, 32), "TJscore=-1.000000 pvalue=0.00000");
  EXPECT_GT(std::stod(m.out.substr(m.out.find("rmsd=") + 5)), 1.0);  // not superposable
}

TEST(TJscoreCli, FullDiskIsAFailure) {
  const RunResult r =
      runProgram(TJSCORE_BIN, {"five.pdb", "five.pdb"}, TEST_DATA_DIR, "/dev/full");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Sorry: cannot write the result: No space left on device\n");
}

}  // namespace
