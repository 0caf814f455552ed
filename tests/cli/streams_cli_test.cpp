// Both programs on standard streams that are closed or full: a result that
// could not be written is a failure, and a closed standard output never
// makes another file receive the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run.h"

namespace {

TEST(StreamsCli, ClosedStandardOutputIsAFailure) {
  RunResult r = runProgram(TJSCORE_BIN, {"five.pdb", "five.pdb"}, TEST_DATA_DIR, "-");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Sorry: cannot write the result: Bad file descriptor\n");

  const TempDir tmp;
  const std::string& dir = tmp.path;
  const std::string five = readFile(std::string(TEST_DATA_DIR) + "/five.xyz");
  writeFile(dir + "/q.xyz", five);
  r = runProgram(TJSEARCH_BIN, {"-olog", "run.log", "-if", "q.xyz", "-ip", "q.xyz"}, dir,
                 "-");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Sorry: cannot write the result to stdout: Bad file descriptor\n");
  // The run failed, so its log file was never put in place.
  EXPECT_FALSE(std::filesystem::exists(dir + "/run.log"));
}

TEST(StreamsCli, FullStandardErrorFailsHelpAndSummary) {
  RunResult r = runProgram(TJSEARCH_BIN, {"-h"}, TEST_DATA_DIR, "", "/dev/full");
  EXPECT_EQ(r.status, 255);
  r = runProgram(TJSEARCH_BIN, {"-if", "five.xyz", "-ip", "five.xyz"}, TEST_DATA_DIR, "",
                 "/dev/full");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");  // the summary failed before any coordinates were read
  r = runProgram(TJSEARCH_BIN,
                 {"-olog", "/dev/full", "-if", "five.xyz", "-ip", "five.xyz"},
                 TEST_DATA_DIR);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(
      r.err,
      "Sorry: cannot write the run summary to /dev/full: No space left on device\n");
  r = runProgram(
      TJSEARCH_BIN,
      {"-olog", "/dev/null", "-o", "/dev/full", "-if", "five.xyz", "-ip", "five.xyz"},
      TEST_DATA_DIR);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "Sorry: cannot write the result to /dev/full: No space left on device\n");
}

TEST(StreamsCli, ClosedStandardInputAndErrorDoNotMatter) {
  const RunResult r =
      runProgram(TJSCORE_BIN, {"five.pdb", "five_moved.pdb"}, TEST_DATA_DIR, "", "-");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "TJscore=0.883883 pvalue=0.000001 rmsd=0.301625\n");
}

}  // namespace
