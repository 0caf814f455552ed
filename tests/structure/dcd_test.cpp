// DCD reading: every encoding (byte order, marker width, unit cell) gives the
// frames written, the alpha carbons picked by atom; files cut short or with
// other counts are refused, naming the frame.
#include "dcd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../dcd_writer.h"

using namespace tj;
using tj::test::dcdBytes;
using tj::test::DcdStyle;

namespace {

constexpr int kAtoms = 5;

std::vector<std::vector<double>> someFrames(int count) {
  std::vector<std::vector<double>> frames;
  for (int f = 0; f < count; ++f) {
    std::vector<double> xyz;
    for (int a = 0; a < kAtoms; ++a)
      for (int c = 0; c < 3; ++c) xyz.push_back(0.25 * (f + 1) * (a + 1) - c);
    frames.push_back(xyz);
  }
  return frames;
}

// What reading bytes as a DCD file gives: the header's problem, or the
// frames read and the problem that ended them (empty: the end of the file).
struct Read {
  DcdLayout layout;
  std::string headerProblem;
  std::vector<std::vector<double>> frames;
  std::string frameProblem;
};

Read readBytes(std::string bytes, const std::vector<std::int32_t>& atoms) {
  Read r;
  std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!startsAsDcd(f)) r.headerProblem = "not DCD";
  if (const Failure p = readDcdHeader(f, "t.dcd", r.layout)) {
    r.headerProblem = p->message;
  } else {
    for (long number = 1;; ++number) {
      std::vector<double> xyz;
      const Result<bool> got = readDcdFrame(f, "t.dcd", r.layout, number, atoms, xyz);
      if (!got.ok()) {
        r.frameProblem = got.problem->message;
        break;
      }
      if (!got.value) break;
      r.frames.push_back(xyz);
    }
  }
  std::fclose(f);
  return r;
}

TEST(readDcdFrame, EveryEncodingGivesTheFramesWritten) {
  const struct Case {
    const char* name;
    DcdStyle style;
  } cases[] = {
      {"little-endian, 32-bit markers", {}},
      {"big-endian", {true, 4, false}},
      {"64-bit markers", {false, 8, false}},
      {"big-endian, 64-bit markers, unit cell", {true, 8, true}},
      {"unit cell", {false, 4, true}},
  };
  const auto frames = someFrames(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = readBytes(dcdBytes(frames, kAtoms, c.style), {0, 1, 2, 3, 4});
    ASSERT_EQ(r.headerProblem, "");
    EXPECT_EQ(r.frameProblem, "");
    EXPECT_EQ(r.layout.atoms, kAtoms);
    EXPECT_EQ(r.layout.frames, 3);
    EXPECT_EQ(r.layout.unitCell, c.style.unitCell);
    EXPECT_EQ(r.frames, frames);  // the values are exact in float32
  }
}

TEST(readDcdFrame, KeepsTheAtomsListedInTheirOrder) {
  const auto frames = someFrames(2);
  const Read r = readBytes(dcdBytes(frames, kAtoms, {}), {4, 1});
  ASSERT_EQ(r.frames.size(), 2u);
  const std::vector<double> want = {frames[1][12], frames[1][13], frames[1][14],
                                    frames[1][3],  frames[1][4],  frames[1][5]};
  EXPECT_EQ(r.frames[1], want);
}

TEST(readDcdFrame, RefusesFilesCutShortOrOfOtherCounts) {
  const std::string whole = dcdBytes(someFrames(3), kAtoms, {false, 4, true});
  // The header, title and atom count take 4 records of 84, 84 and 4 bytes,
  // with their markers; a frame 48 + 8 and 3 (20 + 8) bytes.
  const std::size_t header = 92 + 92 + 12, frame = 56 + 3 * 28;
  std::string badMarker = whole;
  badMarker[header + frame + 56] = 24;  // frame 2's x record says 24 bytes
  const struct Case {
    const char* name;
    std::string bytes;
    std::size_t frames;
    std::string problem;
  } cases[] = {
      {"cut in frame 3", whole.substr(0, whole.size() - 10), 2,
       "Sorry: t.dcd: frame 3 is cut short: the file ends inside it"},
      {"cut in a marker of frame 2", whole.substr(0, header + frame + 2), 1,
       "Sorry: t.dcd: frame 2 is cut short: the file ends inside it"},
      {"a marker of another length", badMarker, 1,
       "Sorry: t.dcd: frame 2: the x record has a marker of 24 bytes where 20 are due"},
      {"ends with a whole frame", whole.substr(0, header + frame), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = readBytes(c.bytes, {0});
    EXPECT_EQ(r.headerProblem, "");
    EXPECT_EQ(r.frames.size(), c.frames);
    EXPECT_EQ(r.frameProblem, c.problem);
  }
}

TEST(readDcdHeader, RefusesWhatIsNoDcdFile) {
  const std::string whole = dcdBytes(someFrames(1), kAtoms, {});
  std::string fixed = whole;
  fixed[4 + 4 + 4 * 8] = 2;  // two fixed atoms
  std::string trailing = whole;
  trailing[4 + 84] = 80;  // the header's trailing marker
  const struct Case {
    const char* name;
    std::string bytes;
    std::string problem;
  } cases[] = {
      {"a PDB file", "ATOM      1  CA  ALA A   1       0.000   0.000   0.000\n",
       "Sorry: t.dcd is not a DCD file: it does not begin with a CORD record"},
      {"cut in the header", whole.substr(0, 50),
       "Sorry: t.dcd: the DCD header record is cut short: the file ends inside it"},
      {"the header's trailing marker", trailing,
       "Sorry: t.dcd: the DCD header record has a marker of 80 bytes where 84 are due"},
      {"cut in the title", whole.substr(0, 120),
       "Sorry: t.dcd: the DCD title record is cut short: the file ends inside it"},
      {"fixed atoms", fixed,
       "Sorry: t.dcd: a DCD file with 2 fixed atoms, which is not read (each frame holds "
       "the free atoms only)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readBytes(c.bytes, {0}).headerProblem, c.problem);
  }
}

}  // namespace
