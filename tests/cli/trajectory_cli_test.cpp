// TJscore -traj: each row of a DCD trajectory (either byte order, with a
// unit cell, alpha carbons alone or picked by a topology) or of a structure
// file's models equals the single run of that frame against the reference,
// plus the frame and the status; a file cut inside a frame gives the rows
// before it, then the error; what -traj refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../dcd_writer.h"
#include "run.h"

namespace {

const std::string kScore = TJSCORE_BIN;
constexpr int kResidues = 12;

// Alpha carbons of a helix-like chain in frame f; f == 2 is a mirror image.
// Coordinates are multiples of 1/8, exact in float32 and in "%8.3f".
std::vector<double> frameAt(int f) {
  std::vector<double> xyz;
  for (int i = 0; i < kResidues; ++i) {
    const double t = 1.7 * i + 0.1 * f;
    const double p[3] = {2.3 * std::cos(t) + 0.3 * f, 2.3 * std::sin(t) + 0.05 * i * f,
                         (f == 2 ? -1.5 : 1.5) * i + 0.2 * std::cos(3.0 * i + f)};
    for (const double v : p) xyz.push_back(std::round(v * 8.0) / 8.0);
  }
  return xyz;
}

// A PDB file of the points as alpha carbons; with atoms, an N and a C
// beside each alpha carbon (offset by 1 A), as a topology holds them.
std::string pdbText(const std::vector<double>& xyz, bool atoms, int models = 1) {
  std::string s;
  char line[128];
  int serial = 1;
  for (int m = 0; m < models; ++m) {
    if (models > 1) {
      std::snprintf(line, sizeof line, "MODEL     %4d\n", m + 1);
      s += line;
    }
    const std::vector<double> points = models > 1 ? frameAt(m) : xyz;
    for (int i = 0; i < kResidues; ++i) {
      for (const char* name : {" N  ", " CA ", " C  "}) {
        const bool ca = std::string(name) == " CA ";
        if (!atoms && !ca) continue;
        const double shift = ca ? 0.0 : 1.0;
        std::snprintf(
            line, sizeof line,
            "ATOM  %5d %s ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n",
            serial++, name, i + 1, points[3 * i] + shift, points[3 * i + 1],
            points[3 * i + 2]);
        s += line;
      }
    }
    s += models > 1 ? "TER\nENDMDL\n" : "TER\n";
  }
  return s + "END\n";
}

// The frames with an N and a C beside each alpha carbon, as pdbText places them.
std::vector<double> withAtoms(const std::vector<double>& ca) {
  std::vector<double> xyz;
  for (int i = 0; i < kResidues; ++i) {
    for (const double shift : {1.0, 0.0, 1.0})
      xyz.insert(xyz.end(), {ca[3 * i] + shift, ca[3 * i + 1], ca[3 * i + 2]});
  }
  return xyz;
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string piece; std::getline(in, piece, at);) out.push_back(piece);
  return out;
}

constexpr int kFrames = 4;

struct Fixture {
  TempDir dir;
  std::string path(const std::string& name) const { return dir.path + "/" + name; }
  Fixture() {
    writeFile(path("ref.pdb"), pdbText(frameAt(0), false));
    writeFile(path("topology.pdb"), pdbText(frameAt(0), true));
    writeFile(path("models.pdb"), pdbText({}, false, kFrames));
    for (int f = 0; f < kFrames; ++f)
      writeFile(path("frame" + std::to_string(f) + ".pdb"), pdbText(frameAt(f), false));
  }
  std::vector<std::vector<double>> frames(bool atoms) const {
    std::vector<std::vector<double>> all;
    for (int f = 0; f < kFrames; ++f)
      all.push_back(atoms ? withAtoms(frameAt(f)) : frameAt(f));
    return all;
  }
  // The single run's row of frame f against the reference, from chain1 on.
  std::string singleRow(int f) const {
    const RunResult r = runProgram(kScore, {path("frame" + std::to_string(f) + ".pdb"),
                                            path("ref.pdb"), "-outfmt", "tsv"});
    const std::vector<std::string> rows = split(r.out, '\n');
    return rows.at(1).substr(rows.at(1).find('\t'));
  }
};

// Checks the rows of a -traj run: every frame's row is the single run's,
// with the trajectory's name, its frame and "ok".
void expectFrameRows(const Fixture& fx, const RunResult& r, const std::string& name,
                     int frames) {
  const std::vector<std::string> rows = split(r.out, '\n');
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames) + 1) << r.err;
  EXPECT_EQ(rows[0].substr(rows[0].size() - 13), "\tframe\tstatus");
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    const std::string want =
        fx.path(name) + fx.singleRow(f) + "\t" + std::to_string(f + 1) + "\tok";
    EXPECT_EQ(rows[f + 1], want);
  }
  EXPECT_NE(rows[3].find("\tmirror\t"),
            std::string::npos);  // frame 3 is frame 2's mirror
}

TEST(TJscoreTrajectory, RowsAreTheSingleRunsOfEachFrame) {
  const Fixture fx;
  using tj::test::DcdStyle;
  const struct Case {
    const char* name;
    DcdStyle style;
    bool atoms;       // the DCD holds N, CA and C of each residue
    const char* top;  // -top, or none
  } cases[] = {
      {"alpha carbons alone, little-endian", {}, false, nullptr},
      {"big-endian with a unit cell", {true, 4, true}, false, nullptr},
      {"64-bit markers", {false, 8, false}, false, nullptr},
      {"every atom, -top", {}, true, "topology.pdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(fx.path("t.dcd"),
              tj::test::dcdBytes(fx.frames(c.atoms), c.atoms ? 3 * kResidues : kResidues,
                                 c.style));
    std::vector<std::string> args = {fx.path("ref.pdb"), "-traj", fx.path("t.dcd")};
    if (c.top != nullptr) args.insert(args.end(), {"-top", fx.path(c.top)});
    const RunResult r = runProgram(kScore, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expectFrameRows(fx, r, "t.dcd", kFrames);
  }
  const RunResult models =
      runProgram(kScore, {fx.path("ref.pdb"), "-traj", fx.path("models.pdb")});
  EXPECT_EQ(models.status, 0);
  expectFrameRows(fx, models, "models.pdb", kFrames);
}

TEST(TJscoreTrajectory, FileCutInsideAFrameEndsAfterTheRowsBeforeIt) {
  const Fixture fx;
  const std::string whole = tj::test::dcdBytes(fx.frames(false), kResidues, {});
  writeFile(fx.path("t.dcd"), whole.substr(0, whole.size() - 7));
  const RunResult r = runProgram(kScore, {fx.path("ref.pdb"), "-traj", fx.path("t.dcd")});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Sorry: " + fx.path("t.dcd") +
                       ": frame 4 is cut short: the file ends inside it\n");
  expectFrameRows(fx, r, "t.dcd", kFrames - 1);
}

// A coordinate that is not a number fails its frame as a cut does: the rows
// before it, then the frame and atom named.
TEST(TJscoreTrajectory, FrameWithACoordinateThatIsNotANumberEndsTheRun) {
  const Fixture fx;
  const struct Case {
    int coordinate;
    double value;
    const char* said;
  } cases[] = {{1, NAN, "a y coordinate nan"},
               {2, INFINITY, "a z coordinate inf"},
               {0, -INFINITY, "an x coordinate -inf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::vector<double>> frames = fx.frames(false);
    frames[3][3 * 4 + c.coordinate] = c.value;
    writeFile(fx.path("t.dcd"), tj::test::dcdBytes(frames, kResidues, {}));
    const RunResult r =
        runProgram(kScore, {fx.path("ref.pdb"), "-traj", fx.path("t.dcd")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "Sorry: " + fx.path("t.dcd") + ": frame 4: atom 5 has " + c.said + "\n");
    expectFrameRows(fx, r, "t.dcd", kFrames - 1);
  }
}

// A DCD file where a structure is read (as a structure, from a pipe or
// standard input), or one whose first marker is damaged, is named as such
// instead of being read as a structure without alpha carbons.
TEST(TJscoreTrajectory, DcdFilesOutOfPlaceOrDamagedAreNamed) {
  const Fixture fx;
  const std::string dcd = tj::test::dcdBytes(fx.frames(false), kResidues, {});
  writeFile(fx.path("t.dcd"), dcd);
  std::string damaged = dcd;
  damaged[0] = 85;
  writeFile(fx.path("bad.dcd"), damaged);
  const std::string trajectory =
      " is a DCD trajectory: it is read with -traj, and from a regular file (not a pipe "
      "or standard input)\n";
  const struct Case {
    std::vector<std::string> args;
    std::string stdinPath;
    std::string err;
  } cases[] = {
      {{fx.path("t.dcd"), fx.path("ref.pdb")},
       "/dev/null",
       "Sorry: " + fx.path("t.dcd") + trajectory},
      {{fx.path("ref.pdb"), "-traj", "-"}, fx.path("t.dcd"), "Sorry: -" + trajectory},
      {{fx.path("ref.pdb"), "-traj", fx.path("bad.dcd")},
       "/dev/null",
       "Sorry: " + fx.path("bad.dcd") +
           " is a damaged DCD file: its header record has a marker of 85 bytes where 84 "
           "are due\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = runProgram(kScore, c.args, "", "", "", c.stdinPath);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// A header whose frame count is not the frames the file holds is warned of
// after the rows, a negative count too; 0 (a file still being written) is
// no count.
TEST(TJscoreTrajectory, HeaderFrameCountsThatDifferAreWarnedOf) {
  const Fixture fx;
  for (const int count : {7, -3, 0}) {
    SCOPED_TRACE(count);
    tj::test::DcdStyle style;
    style.headerFrames = count;
    writeFile(fx.path("t.dcd"), tj::test::dcdBytes(fx.frames(false), kResidues, style));
    const RunResult r =
        runProgram(kScore, {fx.path("ref.pdb"), "-traj", fx.path("t.dcd")});
    EXPECT_EQ(r.status, 0);
    expectFrameRows(fx, r, "t.dcd", kFrames);
    EXPECT_EQ(r.err, count == 0
                         ? ""
                         : "Warning: " + fx.path("t.dcd") + ": its header counts " +
                               std::to_string(count) + " frames, and it holds 4\n");
  }
}

TEST(TJscoreTrajectory, PlotAndJsonLines) {
  const Fixture fx;
  writeFile(fx.path("t.dcd"), tj::test::dcdBytes(fx.frames(false), kResidues, {}));
  const RunResult r = runProgram(kScore, {fx.path("ref.pdb"), "-traj", fx.path("t.dcd"),
                                          "-plot", fx.path("t.svg"), "-outfmt", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = split(r.out, '\n');
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kFrames));
  EXPECT_NE(rows[2].find("\"frame\":3"), std::string::npos) << rows[2];
  const std::string svg = readFile(fx.path("t.svg"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(split(svg, '\n').size() > 10, true);
  EXPECT_NE(svg.find("#f4b6b6"), std::string::npos);  // the mirror frame shaded
}

TEST(TJscoreTrajectory, Refusals) {
  const Fixture fx;
  writeFile(fx.path("atoms.dcd"), tj::test::dcdBytes(fx.frames(true), 3 * kResidues, {}));
  writeFile(fx.path("alpha.dcd"), tj::test::dcdBytes(fx.frames(false), kResidues, {}));
  const std::string ref = fx.path("ref.pdb"), dcd = fx.path("atoms.dcd");
  const CliCase cases[] = {
      {"atoms without their topology",
       {ref, "-traj", dcd},
       "",
       "Sorry: " + dcd + " holds 36 atoms in each frame and the reference " + ref +
           " 12: name the structure of the simulated atoms with -top\n",
       255},
      {"a topology of other atoms",
       {ref, "-traj", dcd, "-top", ref},
       "",
       "Sorry: " + dcd + " holds 36 atoms in each frame and its topology " + ref +
           " 12\n",
       255},
      {"a chain of the frames without -top",
       {ref, "-traj", fx.path("alpha.dcd"), "-chain2", "B"},
       "",
       "Sorry: options -chain2 and -model2 choose in the structure of -top, and " +
           fx.path("alpha.dcd") +
           " is a DCD file read without one: its atoms are those of " + ref +
           ", chosen with -chain1 and -model1\n",
       255},
      {"a model of the frames without -top",
       {ref, "-traj", dcd, "-model2", "2"},
       "",
       "Sorry: options -chain2 and -model2 choose in the structure of -top, and " + dcd +
           " is a DCD file read without one: its atoms are those of " + ref +
           ", chosen with -chain1 and -model1\n",
       255},
      {"a batch mode too",
       {ref, "-traj", dcd, "-all", ref},
       "",
       "Sorry: option -traj compares the frames of one trajectory: -all has no place "
       "there\n",
       255},
      {"pairs by residue number",
       {ref, "-traj", dcd, "-pair", "resnum"},
       "",
       "Sorry: option -traj pairs each frame with the reference by position: -pair "
       "resnum "
       "has no place there\n",
       255},
      {"a single pair's option",
       {ref, "-traj", dcd, "-profile"},
       "",
       "Sorry: option -profile applies to a single pair, not to -traj\n",
       255},
  };
  for (const CliCase& c : cases) expectRun(runProgram(kScore, c.args), c);
  // The reference whose atoms the frames hold is its own topology.
  const RunResult own = runProgram(kScore, {fx.path("topology.pdb"), "-traj", dcd});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(split(own.out, '\n').size(), static_cast<std::size_t>(kFrames) + 1);
}

}  // namespace
