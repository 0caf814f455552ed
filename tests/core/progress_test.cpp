// The text of a progress line.
#include "progress.h"

#include <gtest/gtest.h>

namespace {

TEST(progressText, DoneTotalRateAndTimeLeft) {
  struct Case {
    std::size_t done, total;
    double seconds;
    const char* text;
  } cases[] = {
      {50, 200, 10.0, "pairs: 50/200 (25%), 5.0/s, 30s left"},
      {1, 7201, 1.0, "pairs: 1/7201 (0%), 1.0/s, 2h00m left"},
      {10, 100, 7.0, "pairs: 10/100 (10%), 1.4/s, 1m03s left"},
      {100, 100, 4.0, "pairs: 100/100 (100%), 25.0/s"},  // nothing left
      {0, 100, 0.0, "pairs: 0/100 (0%), 0.0/s"},         // no rate yet
      {0, 0, 0.0, "pairs: 0/0 (100%), 0.0/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tj::progressText(c.done, c.total, "pairs", c.seconds), c.text);
  }
}

// Only a terminal gets a line: a file or a pipe nothing.
TEST(startProgress, NothingWhereStandardErrorIsNoTerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  tj::Progress p = tj::startProgress(file, "pairs", 10);
  tj::advanceProgress(p, 5);
  tj::clearProgress(p);
  EXPECT_EQ(p.done, 5u);
  EXPECT_EQ(std::ftell(file), 0L);
  std::fclose(file);
}

}  // namespace
