// The programs' input paths: TJscore's two inputs read at the same time with
// messages in the order of one read after the other, lines of any length
// read in bounded memory, and input without newlines refused.
#include <gtest/gtest.h>

#include <string>

#include "run.h"

namespace {

std::string data(const char* name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

// Five alpha carbons of chain A; with gaps, residue numbers that skip twice.
std::string fivePoints(bool gaps) {
  std::string text;
  const int numbers[5] = {1, 2, gaps ? 4 : 3, gaps ? 6 : 4, gaps ? 7 : 5};
  const char* const coords[5] = {"   0.000   0.000   0.000", "   3.800   0.000   0.000",
                                 "   3.800   3.800   0.000", "   0.000   3.800   1.000",
                                 "   0.000   0.000   3.800"};
  for (int i = 0; i < 5; ++i) {
    char line[100];
    std::snprintf(line, sizeof line,
                  "ATOM  %5d  CA  ALA A%4d    %s  1.00 20.00           C\n", i + 1,
                  numbers[i], coords[i]);
    text += line;
  }
  return text + "END\n";
}

TEST(ReadersCli, TwoInputsGiveTheirMessagesInOrder) {
  TempDir dir;
  const std::string gaps = dir.path + "/gaps.pdb", bad = dir.path + "/bad.pdb";
  writeFile(gaps, fivePoints(true));
  writeFile(bad, "ATOM      1  CA  ALA A   1       x.000   0.000   0.000\n");
  const std::string badMessage =
      "Sorry: " + bad + " line 1: columns 31-38 hold no number: \"   x.000\"\n";
  // The first input's warnings, then the second's failure; a failure of
  // the first is all that is said, whatever the second held.
  RunResult r = runProgram(TJSCORE_BIN, {gaps, bad});
  EXPECT_EQ(r.err, "there is a gap\nthere is a gap\n" + badMessage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 255);
  r = runProgram(TJSCORE_BIN, {bad, gaps});
  EXPECT_EQ(r.err, badMessage);
  EXPECT_EQ(r.status, 255);
  r = runProgram(TJSCORE_BIN, {gaps, gaps});
  EXPECT_EQ(r.err, "there is a gap\nthere is a gap\nthere is a gap\nthere is a gap\n");
  EXPECT_EQ(r.out.rfind("TJscore=1.000000 ", 0), 0u) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(ReadersCli, LongLinesAreReadAndEndlessOnesRefused) {
  TempDir dir;
  // A record followed by 200,000 blanks is read by its first columns.
  std::string longLines = fivePoints(false);
  const std::size_t cut = longLines.find('\n');
  longLines.insert(cut, std::string(200000, ' '));
  const std::string padded = dir.path + "/padded.pdb", plain = dir.path + "/plain.pdb";
  writeFile(padded, longLines);
  writeFile(plain, fivePoints(false));
  const RunResult same = runProgram(TJSCORE_BIN, {plain, plain});
  const RunResult r = runProgram(TJSCORE_BIN, {plain, padded});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, same.out);
  EXPECT_EQ(r.status, 0);

  const CliCase endless[] = {
      {"structure without a newline",
       {plain, "/dev/zero"},
       "",
       "Sorry: /dev/zero line 1 is longer than 256 MiB without a newline: no file of "
       "structures or coordinates has such a line\n",
       255},
      {"coordinates without a newline",
       {"-if", "/dev/zero", "-ip", data("five.xyz")},
       "",
       "Sorry: /dev/zero line 1 is longer than 16 MiB without a newline: no file of "
       "structures or coordinates has such a line\n",
       255},
  };
  expectRun(runProgram(TJSCORE_BIN, endless[0].args), endless[0]);
  const RunResult search = runProgram(TJSEARCH_BIN, endless[1].args);
  EXPECT_NE(search.err.find(endless[1].err), std::string::npos) << search.err;
  EXPECT_EQ(search.status, 255);
}

}  // namespace
