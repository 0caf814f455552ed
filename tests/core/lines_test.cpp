// Block line splitter: lines across block boundaries, long lines, odd bytes.
#include "lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tj;

namespace {

// Runs the line reader over stdio streams, a raw descriptor and text in memory, and compares the
// lines it yields with a fixed list. Block sizes vary between rounds, so the same text is divided
// at different places and must still give the same lines. The lines are gathered by two helpers
// that copy each view into a string: this one stops at whatever is not a line, so a read error
// looks like the end, while readAll records the error as a last entry. Line limits are set on the
// reader before its first read.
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
  // The 0xff byte must come back as data, though as a signed char it equals the usual EOF. With
  // 16-byte blocks the first ends ten bytes into the run of x; 1 << 16 holds the whole text.
  const std::string text = "a\n\nbb\n" + longLine + "\n\xff>z\nlast";
  const std::vector<std::string> want = {"a", "", "bb", longLine, "\xff>z", "last"};
  for (std::size_t block : {16u, 17u, 64u, 1u << 16}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(allLines(text, block), want);
  }
}

TEST(nextLine, EmptyStreamAndFinalNewline) {
  EXPECT_TRUE(allLines("", 16).empty());
  // A newline ends a line and does not begin another, so no empty line follows "one".
  EXPECT_EQ(allLines("one\n", 16), std::vector<std::string>{"one"});
}

TEST(nextLine, DirectoryIsAReadErrorNotEndOfFile) {
  std::FILE* f = std::fopen(".", "r");
  ASSERT_NE(f, nullptr);
  LineReader r = makeLineReader(f);
  std::string_view line;
  // Linux lets a directory be opened for reading and fails the read itself, so the error first
  // shows here.
  EXPECT_EQ(nextLine(r, line), LineStatus::kError);
  EXPECT_NE(r.readErrno, 0);
  std::fclose(f);
}

}  // namespace

namespace {

// Every line of a reader, or "<error>" where it failed.
std::vector<std::string> readAll(LineReader& r) {
  std::vector<std::string> lines;
  std::string_view line;
  for (;;) {
    const LineStatus status = nextLine(r, line);
    if (status == LineStatus::kEnd) break;
    if (status == LineStatus::kError) {
      lines.emplace_back("<error>");
      break;
    }
    lines.emplace_back(line);
  }
  return lines;
}

TEST(nextLine, DescriptorAndMemoryReadersSplitAlike) {
  const std::string text = "a\n\nbb\n" + std::string(300000, 'x') + "\n\xff>z\nlast";
  const std::vector<std::string> want = {"a",      "",    "bb", std::string(300000, 'x'),
                                         "\xff>z", "last"};
  LineReader memory = makeLineReader(std::string_view(text));
  EXPECT_EQ(readAll(memory), want);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  // The descriptor reader bypasses stdio's buffer, so the bytes must reach the file first.
  std::fflush(f);
  std::rewind(f);
  for (std::size_t block : {16u, 1000u, 1u << 20}) {
    SCOPED_TRACE(block);
    // Reading moves the descriptor's offset, so each block size has to start from 0 again.
    ASSERT_EQ(lseek(fileno(f), 0, SEEK_SET), 0);
    LineReader r = makeFdLineReader(fileno(f), block);
    EXPECT_EQ(readAll(r), want);
    EXPECT_TRUE(r.unterminated);
  }
  std::fclose(f);
}

TEST(nextLine, LinesBeyondTheLimitAreCutOrRefused) {
  // 100 bytes is exactly the limit and passes; 101 is one over. "after" shows that a cut line's
  // remainder is dropped up to its newline, and the last line is cut without having one.
  const std::string text = "short\n" + std::string(100, 'a') + "\n" +
                           std::string(101, 'b') + "\nafter\n" + std::string(500, 'c');
  for (std::size_t block : {16u, 64u, 4096u}) {
    SCOPED_TRACE(block);
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    LineReader cut = makeLineReader(f, block);
    cut.maxLine = 100;
    cut.cutLongLines = true;
    EXPECT_EQ(readAll(cut), (std::vector<std::string>{"short", std::string(100, 'a'),
                                                      std::string(100, 'b'), "after",
                                                      std::string(100, 'c')}));
    std::fclose(f);
    f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    LineReader strict = makeLineReader(f, block);
    strict.maxLine = 100;
    EXPECT_EQ(readAll(strict),
              (std::vector<std::string>{"short", std::string(100, 'a'), "<error>"}));
    EXPECT_TRUE(strict.lineTooLong);
    // The two lines handed out are counted, the refused third is not.
    EXPECT_EQ(strict.lineNumber, 2);
    std::fclose(f);
  }
}

TEST(nextLine, EndlessLineEndsWithAnError) {
  // Cut or not, a line that never ends is given up on in bounded memory.
  const int fd = open("/dev/zero", O_RDONLY);
  ASSERT_GE(fd, 0);
  LineReader r = makeFdLineReader(fd);
  r.cutLongLines = true;
  r.maxLine = 1 << 16;
  EXPECT_EQ(readAll(r), std::vector<std::string>{"<error>"});
  EXPECT_TRUE(r.lineTooLong);
  // The buffer may reach the limit plus 1 MiB, 65536 + 1048576 = 1114112 bytes, however much of
  // the line is read.
  EXPECT_LE(r.capacity, (1u << 16) + (1u << 20));
  EXPECT_NE(lineTooLongMessage(r).find("line 1 is longer than 256 MiB"),
            std::string::npos);
  close(fd);
}

}  // namespace
