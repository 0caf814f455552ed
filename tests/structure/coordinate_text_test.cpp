// Coordinate text reader: stop rules of both formats and the bad-input cases.
#include "coordinate_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tj;

namespace {

struct Outcome {
  std::vector<double> values;
  std::string header;
  long badLine = -1;  // -1: read fine
  std::string what;
};

// Runs the reader over text held in memory. fmemopen wants a non-const pointer, but mode "r" never
// writes through it, so the cast leaves the caller's string unchanged; the stream uses that
// string's own buffer, which must outlive the fclose below.
Outcome read(const std::string& text, bool pdbxyz) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  Outcome o;
  DoubleVector v;
  if (const auto problem = readDoubleVector(f, v, &o.header, pdbxyz)) {
    o.badLine = problem->line;
    o.what = problem->what;
  }
  // Copied whether or not a problem came back, so a case can check both the values and the absence
  // of an error.
  o.values = v.data;
  std::fclose(f);
  return o;
}

const std::vector<double> kNine = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// In these cases lines of 3, 6 and 300 numbers are data, while a line of four numbers, an empty
// line or END stops the reading without a problem. What was read before the stop is kept.
TEST(readDoubleVector, FreeFormatStopRules) {
  // 805 characters with only three values, so the blanks alone make the line long.
  const std::string longLine = std::string(400, ' ') + "1 2 3" + std::string(400, ' ');
  struct Case {
    const char* name;
    std::string text;
    std::vector<double> want;
  } cases[] = {
      {"three lines", "1.0 2.0 3.0\n4 5 6\n7 8 9\n", kNine},
      {"header line", ">query fragment\n1 2 3\n4 5 6\n7 8 9\n", kNine},
      {"line with four values ends the data", "1 2 3\n4 5 6 7\n8 9 10\n", {1, 2, 3}},
      {"empty line ends the data", "1 2 3\n\n4 5 6\n", {1, 2, 3}},
      {"first line empty", "\n1 2 3\n", {}},
      {"tabs, CR and doubled blanks separate",
       " 1\t 2  3 \r\n4\t5\t6\r\n",
       {1, 2, 3, 4, 5, 6}},
      {"two points per line",
       "1 2 3 4 5 6\n7 8 9 10 11 12\n",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"trailing END line ends the data", "1 2 3\n4 5 6\nEND\n", {1, 2, 3, 4, 5, 6}},
      {"unterminated last line", "1 2 3\n4 5 6", {1, 2, 3, 4, 5, 6}},
      {"long line is data", longLine + "\n" + longLine + "\n", {1, 2, 3, 1, 2, 3}},
      {"more than 128 values on a line",
       [] {
         std::string s;
         // 300 values make 100 whole points; the blank after the last number must not count as a
         // further value.
         for (int i = 0; i < 300; ++i) s += std::to_string(i) + " ";
         return s + "\n";
       }(),
       [] {
         std::vector<double> v;
         for (int i = 0; i < 300; ++i) v.push_back(i);
         return v;
       }()},
      {"'>' ends the data, text before it is a line",
       "1 2 3\n4 5 6>7 8 9\n1 1 1\n",
       {1, 2, 3, 4, 5, 6}},
      {"signs and exponents", "+1.5 -2e1 .5\n", {1.5, -20, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = read(c.text, false);
    EXPECT_EQ(o.badLine, -1) << o.what;
    // Compares doubles exactly, with no tolerance, so parsing must round as the compiler does for
    // the literals.
    EXPECT_EQ(o.values, c.want);
  }
  // The header comes back without its '>' and line end.
  EXPECT_EQ(read(">query fragment\n1 2 3\n", false).header, "query fragment");
}

// Each coordinate fills eight columns: 1-8, 9-16 and 17-24. The first case therefore splits by
// position into "  12.345", "-123.456" and "  34.567", though no blank parts the first two.
TEST(readDoubleVector, FixedColumnRules) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<double> want;
  } cases[] = {
      {"fields without separating blanks",
       "  12.345-123.456  34.567\n",
       {12.345, -123.456, 34.567}},
      {"text after column 24 is ignored", "   1.000   2.000   3.000 CA ALA\n", {1, 2, 3}},
      {"blank line ends the data",
       "   1.000   2.000   3.000\n" + std::string(24, ' ') +
           "\n   4.000   5.000   6.000\n",
       {1, 2, 3}},
      {"header, CRLF",
       ">frag\r\n   1.000   2.000   3.000\r\n   4.000   5.000   6.000\r\n",
       {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = read(c.text, true);
    EXPECT_EQ(o.badLine, -1) << o.what;
    EXPECT_EQ(o.values, c.want);
  }
}

TEST(readDoubleVector, BadTokensNameTheLine) {
  struct Case {
    const char* name;
    std::string text;
    bool pdbxyz;
    long line;
    const char* what;
  } cases[] = {
      {"label on every line", "CA 1 2 3\nCA 4 5 6\n", false, 1, "not a number: \"CA\""},
      {"comma-glued values", "1 2 3\n1.0,2.0 3 4\n", false, 2,
       "not a number: \"1.0,2.0\""},
      {"number with trailing text", ">h\n1 2 3\n4 12abc 6\n", false, 3,
       "not a number: \"12abc\""},
      {"not-a-number", "nan 1 2\n", false, 1, "not a number: \"nan\""},
      {"infinity", "1 inf 2\n", false, 1, "not a number: \"inf\""},
      {"short fixed line", "   1.000   2.000   3.000\n   4.000   5.000\n", true, 2,
       "fixed-column line has 16 characters, 24 are needed"},
      {"fixed field without a number", "   1.000   x.000   3.000\n", true, 1,
       "columns 9-16 hold no number: \"   x.000\""},
      {"fixed field with two numbers", "   1.000  2  3     3.000\n", true, 1,
       "columns 9-16 hold no number: \"  2  3  \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = read(c.text, c.pdbxyz);
    EXPECT_EQ(o.badLine, c.line);
    EXPECT_EQ(o.what, c.what);
  }
}

// Where char is signed, byte 255 stored in a char equals -1, the usual value of EOF, so the two
// are easily confused.
TEST(readDoubleVector, ByteOf255IsDataNotEndOfFile) {
  // In free format the byte makes its field a non-number, which is reported,
  // rather than silently ending the file.
  const Outcome o = read("1 2 3\n4 5 \xff\n", false);
  EXPECT_EQ(o.badLine, 2);
  const Outcome fixed =
      read("   1.000   2.000   3.000\xff\n   4.000   5.000   6.000\n", true);
  // Here the byte stands in column 25, past the three fields, so it is ignored and the second line
  // must still be read.
  EXPECT_EQ(fixed.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
