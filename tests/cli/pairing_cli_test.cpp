// TJscore with residues paired by number, by alignment and chain by chain:
// the score, the RMSD (against a superposition computed here), the pairs
// file and the profile all follow the pairs; the advice on pairs by
// position; modified residues read with -hetatm.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

// One alpha carbon of a generated structure.
struct Residue {
  // Holds what one ATOM record of pdbText needs; x is already rounded to 3 decimals by chain(), so
  // it equals the coordinate written to the file.
  std::string chain;
  int seq = 0;
  std::string name;
  std::array<double, 3> x{};
};

// One name per residue of a chain, so the array and kLength must change together. Tests name the
// first and fifth entries directly, as MET1 and TYR5.
const char* const kNames[] = {"MET", "LYS", "THR", "ALA", "TYR", "ILE", "ALA", "LYS",
                              "GLN", "ARG", "GLN", "ILE", "SER", "PHE", "VAL", "LYS",
                              "SER", "HIS", "PHE", "SER", "ARG", "GLN", "LEU", "GLU",
                              "GLU", "ARG", "LEU", "GLY", "LEU", "ILE", "GLU", "VAL"};
constexpr int kLength = 32;

double rounded(double v) {
  return std::round(v * 1000.0) / 1000.0;  // as the PDB columns hold it
}

// A chain of kLength residues numbered from first: an irregular helix
// (shape picks one of two), moved (rotated about z, shifted, perturbed)
// when moved is set; the numbers in leftOut are not there.
std::vector<Residue> chain(const std::string& id, int first, const std::set<int>& leftOut,
                           bool moved, int shape = 0, int nameShift = 0) {
  std::vector<Residue> r;
  for (int i = 0; i < kLength; ++i) {
    // Skipping only leaves a hole: names and coordinates depend on i, not on how many residues
    // were kept. Number 4 is the same residue with or without 3, and a chain numbered from 101 has
    // at 104 what one from 1 has at 4.
    if (leftOut.count(first + i)) continue;
    const double t = 1.7 + 0.1 * shape;
    double x = 2.3 * std::cos(t * i) + 0.3 * i,
           y = 2.3 * std::sin(t * i) + 0.1 * shape * i, z = 1.5 * i;
    if (moved) {
      const double c = std::cos(0.7), s = std::sin(0.7);
      const double rx = c * x - s * y, ry = s * x + c * y;
      // The perturbation keeps the RMSD of a moved copy above 0, so a comparison with
      // referenceRmsd tests a real value. All moved chains share one rotation and shift, which
      // lets a whole complex be superposed at once.
      x = rx + 5.0 + 0.3 * std::sin(7.0 * i), y = ry - 3.0 + 0.3 * std::cos(5.0 * i);
      z = z + 2.0 + 0.3 * std::sin(3.0 * i);
    }
    r.push_back({id,
                 first + i,
                 kNames[(i + nameShift) % kLength],
                 {rounded(x), rounded(y), rounded(z)}});
  }
  return r;
}

std::vector<Residue> joined(std::vector<Residue> a, const std::vector<Residue>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string pdbText(const std::vector<Residue>& residues) {
  std::string s = "HEADER    TEST\n";
  char line[100];
  for (std::size_t i = 0; i < residues.size(); ++i) {
    const Residue& r = residues[i];
    if (i > 0 && r.chain != residues[i - 1].chain) s += "TER\n";
    std::snprintf(
        line, sizeof line,
        "ATOM  %5zu  CA  %3s %s%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n", i + 1,
        r.name.c_str(), r.chain.c_str(), r.seq, r.x[0], r.x[1], r.x[2]);
    s += line;
  }
  return s + "TER\nEND\n";
}

// The RMSD of b optimally superposed on a, by Horn's quaternion method with
// the largest eigenvalue of the 4x4 key matrix found by Jacobi rotations.
double referenceRmsd(const std::vector<std::array<double, 3>>& a,
                     const std::vector<std::array<double, 3>>& b) {
  // Both lists must have the same length and at least one point, as n divides the centroids and
  // the final sum.
  const std::size_t n = a.size();
  std::array<double, 3> ca{}, cb{};
  for (std::size_t l = 0; l < n; ++l)
    for (int k = 0; k < 3; ++k) ca[k] += a[l][k] / n, cb[k] += b[l][k] / n;
  double s[3][3] = {}, norms = 0;
  for (std::size_t l = 0; l < n; ++l) {
    for (int i = 0; i < 3; ++i) {
      norms +=
          (a[l][i] - ca[i]) * (a[l][i] - ca[i]) + (b[l][i] - cb[i]) * (b[l][i] - cb[i]);
      for (int j = 0; j < 3; ++j) s[i][j] += (b[l][i] - cb[i]) * (a[l][j] - ca[j]);
    }
  }
  // A symmetric matrix whose eigenvectors are quaternions, that is, proper rotations: a mirror
  // image is not matched by a reflection. The diagonal adds up to 0, so the largest eigenvalue is
  // never negative.
  double m[4][4] = {{s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2],
                     s[0][1] - s[1][0]},
                    {s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0],
                     s[2][0] + s[0][2]},
                    {s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2],
                     s[1][2] + s[2][1]},
                    {s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1],
                     -s[0][0] - s[1][1] + s[2][2]}};
  // Each sweep zeroes the six elements above the diagonal in turn; later rotations disturb earlier
  // zeros, so sweeps repeat until their squares sum to less than 1e-30. The limit of 100 ends the
  // loop in any event.
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += m[p][q] * m[p][q];
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        // An element already 0 needs no rotation and would be a zero divisor in theta.
        if (m[p][q] == 0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2 * m[p][q]);
        // The smaller of the two tangents that make m[p][q] vanish, at most 1 in size, so the
        // angle stays within 45 degrees. For theta = 0 the sign is taken as positive and t is 1.
        const double t =
            (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
        // The rotation acts on the columns and then on the rows, which keeps the matrix symmetric
        // and its eigenvalues unchanged. Old values are copied first because each assignment uses
        // both.
        for (int k = 0; k < 4; ++k) {  // columns p and q
          const double kp = m[k][p], kq = m[k][q];
          m[k][p] = c * kp - sn * kq, m[k][q] = sn * kp + c * kq;
        }
        for (int k = 0; k < 4; ++k) {  // rows p and q
          const double pk = m[p][k], qk = m[q][k];
          m[p][k] = c * pk - sn * qk, m[q][k] = sn * pk + c * qk;
        }
      }
    }
  }
  const double top = std::max({m[0][0], m[1][1], m[2][2], m[3][3]});
  // For identical sets whose centred squares sum to 10, norms is 20 and top is 10, which gives 0.
  // Rounding can push the difference slightly below 0, and the clamp keeps sqrt from returning
  // NaN.
  return std::sqrt(std::max(0.0, (norms - 2 * top) / static_cast<double>(n)));
}

// The residues of both structures with the same chain position and number.
struct Common {
  // Entry i of a, b and positions describes the same pair.
  std::vector<std::array<double, 3>> a, b;
  std::vector<std::pair<std::size_t, std::size_t>> positions;  // 1-based
};

// Pairs by residue number within the k-th chain of each, chains taken in
// the order given.
Common byNumber(const std::vector<std::vector<Residue>>& first,
                const std::vector<std::vector<Residue>>& second) {
  Common c;
  // Positions count through all the chains of a structure: after a first chain of 31 residues, the
  // next one begins at 32. second needs at least as many chains as first, since k indexes both.
  std::size_t offset1 = 0, offset2 = 0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    for (std::size_t i = 0; i < first[k].size(); ++i) {
      for (std::size_t j = 0; j < second[k].size(); ++j) {
        if (first[k][i].seq != second[k][j].seq) continue;
        c.a.push_back(first[k][i].x);
        c.b.push_back(second[k][j].x);
        c.positions.emplace_back(offset1 + i + 1, offset2 + j + 1);
      }
    }
    offset1 += first[k].size(), offset2 += second[k].size();
  }
  return c;
}

std::vector<std::vector<std::string>> tsvRows(const std::string& text) {
  // The header stays as row 0. An empty field between tabs is kept, but one after the last tab is
  // dropped, as getline finds nothing left to read.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// The (position1, position2) columns of a pairs file, after its header.
std::vector<std::pair<std::size_t, std::size_t>> pairPositions(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> p;
  const auto rows = tsvRows(text);
  for (std::size_t r = 1; r < rows.size(); ++r)
    p.emplace_back(std::stoul(rows[r].at(4)), std::stoul(rows[r].at(9)));
  return p;
}

// Each test writes its own structures with write() before calling score(), which runs the program
// in the same directory, so bare file names serve as arguments and file() finds the outputs.
class PairingCli : public testing::Test {
 protected:
  RunResult score(const std::vector<std::string>& args) {
    return runProgram(TJSCORE_BIN, args, tmp.path);
  }
  void write(const std::string& name, const std::vector<Residue>& residues) {
    writeFile(tmp.path + "/" + name, pdbText(residues));
  }
  std::string file(const std::string& name) { return readFile(tmp.path + "/" + name); }
  TempDir tmp;
};

TEST_F(PairingCli, ResidueNumbersPairTheResiduesBothChainsHave) {
  // One length, different residues missing: by position every residue
  // after the first hole is paired with its neighbour.
  const auto a = chain("A", 1, {3, 17, 18}, false);
  const auto b = chain("B", 1, {9, 25, 26}, true);
  write("a.pdb", a);
  write("b.pdb", b);
  const Common common = byNumber({a}, {b});
  // 32 numbers less the six that one chain or the other lacks. No number is missing from both, and
  // each chain has 29 residues.
  ASSERT_EQ(common.a.size(), 26u);

  const RunResult r = score({"a.pdb", "b.pdb", "-chain2", "B", "-pair", "resnum",
                             "-outfmt", "json", "-pairs", "pairs.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each file has two holes, a single residue and a pair of neighbours; two neighbours missing
  // together make one gap, hence four lines rather than six.
  const std::string gaps =
      "there is a gap\nthere is a gap\nthere is a gap\nthere is a gap\n";
  EXPECT_EQ(r.err, gaps);  // the holes of both files, and nothing else
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["pairing"], "resnum");
  EXPECT_EQ(j["length1"], 29);
  EXPECT_EQ(j["length2"], 29);
  EXPECT_EQ(j["points"], 26);
  EXPECT_TRUE(j["identity"].is_null());
  EXPECT_EQ(j["verdict"], "same");
  EXPECT_NEAR(j["rmsd"].get<double>(), referenceRmsd(common.a, common.b), 1e-6);
  EXPECT_GT(j["tjscore"].get<double>(), 0.9);

  // The pairs file: both residues and their positions.
  const auto rows = tsvRows(file("pairs.tsv"));
  ASSERT_EQ(rows.size(), 27u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"chain1", "number1", "icode1", "name1",
                                               "position1", "chain2", "number2", "icode2",
                                               "name2", "position2"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"A", "1", "-", "MET", "1", "B", "1", "-",
                                               "MET", "1"}));
  // Positions drift apart at the holes: number 4 is the third residue of a.pdb but the fourth of
  // b.pdb, so the pair reads 3 and 4.
  EXPECT_EQ(pairPositions(file("pairs.tsv")), common.positions);

  // By position the same files are misregistered: one warning, and the
  // result of the wrong pairs.
  const RunResult wrong = score({"a.pdb", "b.pdb", "-chain2", "B"});
  EXPECT_EQ(wrong.status, 0);
  // Past the first hole of either file the residues face neighbours, not
  // themselves, until both holes are passed.
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += a[i].name != b[i].name;
  EXPECT_EQ(wrong.err, gaps + "Warning: residue names of a.pdb and b.pdb differ at " +
                           std::to_string(differ) +
                           " of 29 pairs by position but at 0 of 26 pairs by residue "
                           "number: try -pair resnum\n");
  EXPECT_GT(std::stod(wrong.out.substr(wrong.out.find("rmsd=") + 5)), 1.0);
}

TEST_F(PairingCli, AlignmentPairsARenumberedCopyAsNumbersPairTheOriginal) {
  const auto a = chain("A", 1, {12, 13, 30}, false);
  write("a.pdb", a);
  write("b.pdb", chain("A", 1, {1, 2, 20, 21, 22}, true));
  // The same residues as in b.pdb with 100 added to each number, holes included. A correct
  // alignment must therefore give the positions that pairing by number gives for b.pdb.
  write("renumbered.pdb", chain("A", 101, {101, 102, 120, 121, 122}, true));
  ASSERT_EQ(score({"a.pdb", "b.pdb", "-pair", "resnum", "-pairs", "number.tsv"}).status,
            0);
  const RunResult r = score({"a.pdb", "renumbered.pdb", "-pair", "align", "-pairs",
                             "align.tsv", "-outfmt", "tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pairPositions(file("align.tsv")), pairPositions(file("number.tsv")));
  const auto rows = tsvRows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][4], "pairing");
  EXPECT_EQ(rows[1][4], "align");
  EXPECT_EQ(rows[1][7], "24");        // points
  EXPECT_EQ(rows[1][8], "1.000000");  // identity
  // The default line tells the pairs and, for an alignment, their identity.
  const RunResult line = score({"a.pdb", "renumbered.pdb", "-pair", "align"});
  EXPECT_NE(line.out.find(" pairs=24 identity=1.000000\n"), std::string::npos)
      << line.out;
}

TEST_F(PairingCli, ComplexesPairTheirChainsInTheOrderGiven) {
  const auto a = chain("A", 1, {5}, false, 0);
  const auto b = chain("B", 1, {}, false, 1, 7);
  const auto c = chain("C", 1, {}, true, 0);
  const auto d = chain("D", 1, {30, 31}, true, 1, 7);
  write("ab.pdb", joined(a, b));
  write("cd.pdb", joined(c, d));
  // Chains A and C give 31 pairs, and B and D give 30. Reversing both lists keeps the same
  // partners, so one expected RMSD and point count serve both cases and both pairings.
  const Common common = byNumber({a, b}, {c, d});
  const double expected = referenceRmsd(common.a, common.b);
  struct Case {
    std::vector<std::string> chains;
    const char* chain1;
  } cases[] = {
      {{"-chain1", "A,B", "-chain2", "C,D"}, "A,B"},
      {{"-chain1", "B,A", "-chain2", "D,C"}, "B,A"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.chain1);
    for (const char* how : {"resnum", "align"}) {
      SCOPED_TRACE(how);
      std::vector<std::string> args = {"ab.pdb", "cd.pdb",  "-pair",
                                       how,      "-outfmt", "json"};
      args.insert(args.end(), k.chains.begin(), k.chains.end());
      const RunResult r = score(args);
      ASSERT_EQ(r.status, 0) << r.err;
      const auto j = nlohmann::json::parse(r.out);
      EXPECT_EQ(j["chain1"], k.chain1);
      EXPECT_EQ(j["length1"], 63);
      EXPECT_EQ(j["points"], common.a.size());
      EXPECT_NEAR(j["rmsd"].get<double>(), expected, 1e-6);
    }
  }
  // ab.pdb has a gap at residue 5, reported before the unknown chain. The hole in chain D is not
  // reported, as the run ends before it gets there.
  const RunResult missing =
      score({"ab.pdb", "cd.pdb", "-chain1", "A,Q", "-chain2", "C,D"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(
      missing.err,
      "there is a gap\nSorry: ab.pdb has no alpha carbon in chain Q (chains: A B)\n");
}

TEST_F(PairingCli, ProfileWindowsAreRunsOfPairsThatFollowEachOther) {
  const auto a = chain("A", 1, {10}, false);
  const auto b = chain("A", 1, {20}, true);
  write("a.pdb", a);
  write("b.pdb", b);
  const Common common = byNumber({a}, {b});
  const int w = 5;
  // The windows whose pairs are at consecutive positions of both traces.
  std::vector<std::string> starts;
  // Pairs exist for 30 numbers, in runs of 9, 9 and 12 separated by the holes at 10 and 20.
  // Windows of 5 start at pairs 1-5, 10-14 and 19-26, 18 in all. Writing the bound as s + w avoids
  // an unsigned subtraction that would wrap for a short list.
  for (std::size_t s = 0; s + w <= common.positions.size(); ++s) {
    bool follows = true;
    for (std::size_t k = s + 1; k < s + w; ++k) {
      // Both positions must advance by 1: at number 11 the first trace goes from 9 to 10 but the
      // second from 9 to 11, so a window across it is left out.
      follows = follows &&
                common.positions[k].first == common.positions[k - 1].first + 1 &&
                common.positions[k].second == common.positions[k - 1].second + 1;
    }
    if (follows) starts.push_back(std::to_string(s + 1));
  }
  const RunResult r = score({"a.pdb", "b.pdb", "-pair", "resnum", "-profile", "5",
                             "-profout", "profile.tsv", "-plot", "profile.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = tsvRows(file("profile.tsv"));
  std::vector<std::string> got;
  for (std::size_t k = 1; k < rows.size(); ++k) got.push_back(rows[k][0]);
  EXPECT_EQ(got, starts);
  ASSERT_EQ(rows.size(), 1 + starts.size());
  // Window rows name the residues of their first and last pairs.
  EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 6),
            (std::vector<std::string>{"1", "5", "A:MET1", "A:TYR5", "A:MET1", "A:TYR5"}));
  EXPECT_EQ(file("profile.svg").rfind("<?xml", 0), 0u);
}

TEST_F(PairingCli, ModifiedResiduesWithHetatm) {
  const std::string data = TEST_DATA_DIR;
  // Both cases use the same files. With -hetatm the traces agree; without it the PDB trace is one
  // residue short, 12 against 13, and pairing by position stops with an error and a hint.
  const CliCase cases[] = {
      {"HETATM and ATOM selenomethionine",
       {"modified.pdb", "modified.cif", "-hetatm"},
       "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000\n",
       "",
       0},
      {"without -hetatm the PDB trace has a hole",
       {"modified.pdb", "modified.cif"},
       "",
       "there is a gap\nSorry: incompatible file sizes (12/13)\nHint: residue names of "
       "modified.pdb and modified.cif differ at 0 of 12 pairs by residue number: try "
       "-pair "
       "resnum\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRun(runProgram(TJSCORE_BIN, c.args, data), c);
  }
}

TEST_F(PairingCli, BadPairingOptions) {
  write("a.pdb", chain("A", 1, {}, false));
  // Numbered 100 to 131 against 1 to 32 in a.pdb, so the two share no number and pairing by resnum
  // finds 0 pairs.
  write("far.pdb", chain("A", 100, {}, true));
  // The last entry must succeed: -chain1 may name a chain while -chain2 is left out.
  const CliCase cases[] = {
      {"unknown pairing",
       {"a.pdb", "a.pdb", "-pair", "sequence"},
       "",
       "Sorry: option -pair takes index, resnum, align or struct, not sequence\n",
       255},
      {"empty chain in a list",
       {"a.pdb", "a.pdb", "-chain1", "A,,B"},
       "",
       "Sorry: option -chain1 needs chain identifiers separated by commas, not "
       "\"A,,B\"\n",
       255},
      {"a chain listed twice",
       {"a.pdb", "a.pdb", "-chain2", "A,A"},
       "",
       "Sorry: option -chain2 names chain A twice\n",
       255},
      {"too few residues in common",
       {"a.pdb", "far.pdb", "-pair", "resnum"},
       "",
       "Sorry: a.pdb (32 residues) and far.pdb (32 residues) have 0 pairs by residue "
       "number, fewer than the 5 needed\n",
       255},
      {"a complex against one chain",
       {"a.pdb", "a.pdb", "-pair", "align", "-chain1", "A"},
       "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000 pairs=32 identity=1.000000\n",
       "",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRun(score(c.args), c);
  }
}

}  // namespace
