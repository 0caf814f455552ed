// Block line splitter: lines across block boundaries, long lines, odd bytes.
#include "lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tj;

namespace {

std::vector<std::string> allLines(const std::string& text, std::size_t block) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  LineReader r = makeLineReader(f, block);
  std::vector<std::string> lines;
  std::string_view line;
  while (nextLine(r, line) == LineStatus::kLine) lines.emplace_back(line);
  std::fclose(f);
  return lines;
}

TEST(nextLine, SplitsAlikeWhateverTheBlockSize) {
  const std::string longLine(5000, 'x');
  const std::string text = "a\n\nbb\n" + longLine + "\n\xff>z\nlast";
  const std::vector<std::string> want = {"a", "", "bb", longLine, "\xff>z", "last"};
  for (std::size_t block : {16u, 17u, 64u, 1u << 16}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(allLines(text, block), want);
  }
}

TEST(nextLine, EmptyStreamAndFinalNewline) {
  EXPECT_TRUE(allLines("", 16).empty());
  EXPECT_EQ(allLines("one\n", 16), std::vector<std::string>{"one"});
}

TEST(nextLine, DirectoryIsAReadErrorNotEndOfFile) {
  std::FILE* f = std::fopen(".", "r");
  ASSERT_NE(f, nullptr);
  LineReader r = makeLineReader(f);
  std::string_view line;
  EXPECT_EQ(nextLine(r, line), LineStatus::kError);
  EXPECT_NE(r.readErrno, 0);
  std::fclose(f);
}

}  // namespace
