// TJscore's further outputs: TSV and JSON results, the verdict, the motion
// matrix and the moved model (which reproduce the printed RMSD), the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <gemmi/pdb.hpp>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "read.h"
#include "run.h"

using namespace tj;

namespace {

// An irregular 30-residue trace, optionally moved (rotation about z and a
// shift), perturbed and mirrored (x negated), with N and C atoms around.
std::vector<double> trace(bool moved, double noise, bool mirrored) {
  // Three coordinates per residue in one flat vector, so residue i starts at 3 * i. Noise,
  // mirroring and motion are applied in that order, which gives the same underlying shape whether
  // or not the copy is moved.
  std::vector<double> p;
  for (int i = 0; i < 30; ++i) {
    double x = 2.3 * std::cos(1.75 * i) + 0.2 * i, y = 2.3 * std::sin(1.75 * i),
           z = 1.5 * i;
    x += noise * std::sin(7.0 * i), y += noise * std::cos(5.0 * i),
        z += noise * std::sin(3.0 * i);
    if (mirrored) x = -x;
    if (moved) {
      const double c = std::cos(0.8), s = std::sin(0.8);
      const double rx = c * x - s * y, ry = s * x + c * y;
      x = rx + 10.0, y = ry - 4.0, z += 3.0;
    }
    p.insert(p.end(), {x, y, z});
  }
  return p;
}

// Turns a flat trace into PDB text with N, CA and C for each residue, so the atom serials of a
// 30-residue trace run from 1 to 90. Residues are numbered by position, from 1.
std::string pdbText(const std::vector<double>& ca) {
  std::string s = "HEADER    TEST\n";
  char line[100];
  int serial = 0;
  for (std::size_t l = 0; l < ca.size(); l += 3) {
    const int res = static_cast<int>(l / 3) + 1;
    for (const char* name : {" N  ", " CA ", " C  "}) {
      // The N sits 1.0 below its alpha carbon in x and the C 1.0 above. The test of name[2] tells
      // " C  " from " CA ", as both have C as second character; CA falls through to 0.
      const double dx = name[1] == 'N'                     ? -1.0
                        : name[1] == 'C' && name[2] == ' ' ? 1.0
                                                           : 0.0;
      std::snprintf(
          line, sizeof line,
          "ATOM  %5d %-4s ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00           %c\n",
          ++serial, name, res, ca[l] + dx, ca[l + 1], ca[l + 2], name[1]);
      s += line;
    }
  }
  return s + "TER\nEND\n";
}

// Writes alpha carbons only, with the nine columns listed and no others.
// MovedModelInPdbFromMmcifHoldsItsColumnsOrIsRefused relies on the absent ones, such as
// type_symbol and occupancy, to provoke a refusal, so adding them here would break that case.
std::string cifText(const std::vector<double>& ca) {
  std::string s =
      "data_test\nloop_\n_atom_site.group_PDB\n_atom_site.id\n"
      "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.auth_asym_id\n"
      "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n";
  char line[160];
  for (std::size_t l = 0; l < ca.size(); l += 3) {
    std::snprintf(line, sizeof line, "ATOM %zu CA ALA A %zu %.3f %.3f %.3f\n", l / 3 + 1,
                  l / 3 + 1, ca[l], ca[l + 1], ca[l + 2]);
    s += line;
  }
  return s;
}

// Reads a file back with the library's own reader and returns its coordinates as a flat vector. A
// failure in either step gives an empty vector, so a size check in the caller is what tells a
// failed read from a good one.
std::vector<double> readTrace(const std::string& path) {
  StructureInput input;
  Trace t;
  if (openStructure(path, input)) return {};
  std::FILE* sink = std::fopen("/dev/null", "w");
  const auto message = readStructure(input, path, ReadRequest{}, t, sink);
  std::fclose(sink);
  return message ? std::vector<double>() : t.xyz;
}

// Compares point l of a with point l of b as they stand, with no superposition, so a wrong motion
// shows up as a larger value. b must be at least as long as a, and a must not be empty or the
// division is 0 by 0.
double plainRmsd(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(a.size() / 3));
}

// Gives each test the same five inputs: h is the original, r a rigid copy, m a moved mirror image
// and n a moved, perturbed copy in both PDB and mmCIF. GoogleTest builds a new fixture for each
// test, so SetUp writes them afresh every time.
class OutputsCli : public testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path;
    writeFile(dir + "/h.pdb", pdbText(trace(false, 0.0, false)));
    writeFile(dir + "/r.pdb", pdbText(trace(true, 0.0, false)));
    writeFile(dir + "/m.pdb", pdbText(trace(true, 0.0, true)));
    writeFile(dir + "/n.pdb", pdbText(trace(true, 0.4, false)));
    writeFile(dir + "/n.cif", cifText(trace(true, 0.4, false)));
  }
  // The program runs with dir as its working directory, so arguments are bare file names and
  // appear unchanged in the messages and tables the tests compare. Outputs land in dir, where
  // readFile looks for them.
  RunResult score(const std::vector<std::string>& args) {
    return runProgram(TJSCORE_BIN, args, dir);
  }
  TempDir tmp;  // removed with its files after each test
  std::string dir;
};

TEST_F(OutputsCli, TsvRowsAndVerdicts) {
  // The rotated copy differs from the original by the rounding of its
  // coordinates to 3 decimals: an RMSD of about 0.0005.
  struct Case {
    const char* second;
    const char* row;
    const char* rest;  // the RMSD, the verdict and the fold measures
  } cases[] = {
      {"h.pdb",
       "h.pdb\tA\th.pdb\tA\tindex\t30\t30\t30\t-\t1.000000\t0.000e+00\t0.000000\t",
       "0.000000\tsame\t1.000000\t30\t1.000000\t1.000000\t1.000000"},
      {"r.pdb",
       "h.pdb\tA\tr.pdb\tA\tindex\t30\t30\t30\t-\t1.000000\t4.615e-15\t0.000000\t",
       "0.000523\tsame\t1.000000\t30\t1.000000\t1.000000\t1.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    const RunResult r = score({"-outfmt", "tsv", "h.pdb", c.second});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        std::string("structure1\tchain1\tstructure2\tchain2\tpairing\tlength1\t"
                    "length2\tpoints\tidentity\ttjscore\tpvalue\ttable_pvalue\trmsd\t"
                    "verdict\ttmscore\ttm_length\tgdt_ts\tgdt_ha\tlddt\tversion\n") +
            c.row + c.rest + "\tTJscore " TJ_VERSION "\n");
  }
}

// Mirroring keeps every distance between points but reverses handedness, and no rotation undoes
// that. The score is expected at -1 while the RMSD stays above 1, and the run still ends with
// status 0, with a note on stderr.
TEST_F(OutputsCli, JsonObjectOfAMirrorImage) {
  const RunResult r = score({"h.pdb", "m.pdb", "-outfmt", "json"});
  ASSERT_EQ(r.status, 0);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["structure1"], "h.pdb");
  EXPECT_EQ(j["chain2"], "A");
  EXPECT_EQ(j["points"], 30);
  EXPECT_DOUBLE_EQ(j["tjscore"].get<double>(), -1.0);
  EXPECT_LT(j["pvalue"].get<double>(), 1e-40);  // calibrated at 30 points
  EXPECT_DOUBLE_EQ(j["table_pvalue"].get<double>(), 0.0);
  EXPECT_GT(j["rmsd"].get<double>(), 1.0);
  EXPECT_EQ(j["verdict"], "mirror");
  // What wrote it, as the last field.
  EXPECT_NE(r.out.find(",\"version\":\"TJscore " TJ_VERSION "\"}\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("m.pdb is a mirror image of h.pdb"), std::string::npos) << r.err;
}

// Every file a single run writes names the version that wrote it.
TEST_F(OutputsCli, EachOutputKindNamesTheVersionThatWroteIt) {
  const RunResult r = score({"h.pdb", "m.pdb", "-matrix", "motion.txt", "-plot", "p.svg",
                             "-sup", "moved.pdb", "-view", "v.pml", "-view", "v.cxc",
                             "-report", "r.html", "-quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const struct {
    const char* file;
    std::string mark;
  } kinds[] = {
      {"motion.txt", "\n# written by TJscore " TJ_VERSION "\n"},
      {"p.svg", "<metadata>TJscore " TJ_VERSION "</metadata>"},
      {"v.pml", "# TJscore " TJ_VERSION ": "},
      {"v.cxc", "# TJscore " TJ_VERSION ": "},
      {"r.html", "<meta name=\"generator\" content=\"TJscore " TJ_VERSION "\">"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.file);
    EXPECT_NE(readFile(dir + "/" + k.file).find(k.mark), std::string::npos);
  }
}

// The TM-score computed again from the superposition the JSON gives, with
// each normalisation; a second structure with residues the first lacks.
TEST_F(OutputsCli, TmScoreFromItsReportedSuperposition) {
  std::vector<double> longer = trace(true, 0.6, false);
  // pdbText numbers by position, so these six become residues 31 to 36, which h.pdb does not have.
  // Pairing by number then leaves them unpaired and only the second length grows.
  for (int i = 0; i < 6; ++i) longer.insert(longer.end(), {30.0 + 3.8 * i, 5.0, 0.0});
  writeFile(dir + "/long.pdb", pdbText(longer));
  // Both traces are read back from the files rather than taken from trace(), so the sums below use
  // the 3-decimal coordinates that the program itself was given.
  const std::vector<double> a = readTrace(dir + "/h.pdb");
  const std::vector<double> b = readTrace(dir + "/long.pdb");
  ASSERT_EQ(b.size(), 3u * 36);
  // The lengths by which the score is divided: 30 for the first structure, 36 for the second, and
  // (30 + 36) / 2 = 33 for their average.
  const struct {
    const char* norm;
    double length;
  } cases[] = {{"1", 30}, {"2", 36}, {"avg", 33}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.norm);
    const RunResult r = score(
        {"h.pdb", "long.pdb", "-pair", "resnum", "-outfmt", "json", "-tmnorm", k.norm});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["tm_length"].get<double>(), k.length);
    const std::vector<double> rot = j["tm_rotation"].get<std::vector<double>>();
    const std::vector<double> t = j["tm_translation"].get<std::vector<double>>();
    ASSERT_EQ(rot.size(), 9u);
    ASSERT_EQ(t.size(), 3u);
    // The TM-score distance scale grows with the normalising length: 30 gives 1.24 * cbrt(15) -
    // 1.8, about 1.26, 33 gives about 1.45 and 36 about 1.62. The floor of 0.5 is not reached at
    // these lengths.
    const double d0 = std::max(0.5, 1.24 * std::cbrt(k.length - 15.0) - 1.8);
    double sum = 0.0;
    for (int l = 0; l < 30; ++l) {  // residues 1-30 are paired
      double d2 = 0.0;
      for (int i = 0; i < 3; ++i) {
        // The rotation is stored by rows and applied to the second structure before the
        // translation is added; the first structure stays where it is. Reading it by columns would
        // apply the inverse rotation.
        const double x = rot[3 * i] * b[3 * l] + rot[3 * i + 1] * b[3 * l + 1] +
                         rot[3 * i + 2] * b[3 * l + 2] + t[i];
        d2 += (x - a[3 * l + i]) * (x - a[3 * l + i]);
      }
      sum += 1.0 / (1.0 + d2 / (d0 * d0));
    }
    // The sum has 30 terms whatever the norm, so unpaired residues lower the score: divided by 36
    // it can be at most 30 / 36, about 0.833.
    EXPECT_NEAR(j["tmscore"].get<double>(), sum / k.length, 1e-6);
    // GDT and lDDT count the second structure's 36 residues.
    EXPECT_LE(j["gdt_ts"].get<double>(), 30.0 / 36.0 + 1e-6);
    EXPECT_LE(j["lddt"].get<double>(), 1.0);
  }
  // The default line is the same with or without the measures' options.
  EXPECT_EQ(score({"h.pdb", "r.pdb", "-tmnorm", "avg"}).out,
            score({"h.pdb", "r.pdb"}).out);
}

TEST_F(OutputsCli, MatrixAndMovedModelReproduceTheRmsd) {
  for (const char* second : {"n.pdb", "n.cif"}) {
    SCOPED_TRACE(second);
    const bool cif = std::string(second).find(".cif") != std::string::npos;
    const std::string sup = cif ? "sup.cif" : "sup.pdb";
    const RunResult r = score({"h.pdb", second, "-matrix", "motion.txt", "-sup", sup});
    ASSERT_EQ(r.status, 0) << r.err;
    const double printed = std::stod(r.out.substr(r.out.find("rmsd=") + 5));
    // The noise must leave a real residual; with an RMSD near 0 the comparisons below would say
    // little about the motion.
    EXPECT_GT(printed, 0.1);

    // The matrix applied to the second trace.
    std::istringstream matrix(readFile(dir + "/motion.txt"));
    std::string line;
    // Each data row of the file holds its index, one translation component and three rotation
    // elements, in that order, so the translation comes before the rotation.
    double R[9], t[3];
    int row = 0;
    while (std::getline(matrix, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      int i = 0;
      fields >> i >> t[row] >> R[3 * row] >> R[3 * row + 1] >> R[3 * row + 2];
      EXPECT_EQ(i, row);
      ++row;
    }
    ASSERT_EQ(row, 3);
    const std::vector<double> first = readTrace(dir + "/h.pdb");
    const std::vector<double> moving = readTrace(dir + "/" + second);
    std::vector<double> moved(moving.size());
    for (std::size_t l = 0; l < moving.size(); l += 3) {
      for (int i = 0; i < 3; ++i) {
        moved[l + i] = R[3 * i] * moving[l] + R[3 * i + 1] * moving[l + 1] +
                       R[3 * i + 2] * moving[l + 2] + t[i];
      }
    }
    // The printed value has six decimals, so rounding alone can account for 5e-7; the tolerance
    // leaves little more than that.
    EXPECT_NEAR(plainRmsd(first, moved), printed, 1e-6);

    // The written model, in the input's format, to its 3 decimals.
    const std::string written = readFile(dir + "/" + sup);
    EXPECT_EQ(written.rfind(cif ? "data_" : "HEADER", 0), 0u);
    const std::vector<double> model = readTrace(dir + "/" + sup);
    ASSERT_EQ(model.size(), first.size());
    // Rounding to 3 decimals moves each coordinate by up to 0.0005 and a point by up to 0.00087,
    // and the RMSD can change by no more than that. Hence the wider tolerance than for the matrix.
    EXPECT_NEAR(plainRmsd(first, model), printed, 1e-3);
  }
  // Every atom record is moved, not only the trace.
  const std::string sup = readFile(dir + "/sup.pdb");
  // Counts record starts in the sup.pdb of the first pass, as the second wrote sup.cif. The
  // newline in the search text keeps ATOM inside a line from counting. 30 residues of three atoms
  // make 90.
  std::size_t atoms = 0;
  for (std::size_t at = sup.find("\nATOM"); at != std::string::npos;
       at = sup.find("\nATOM", at + 1))
    ++atoms;
  EXPECT_EQ(atoms, 90u);
}

// PDB files as other programs write them, moved into mmCIF: each copy reads
// back as the superposed trace. Files of the older format keep the entry's
// name and a line number in columns 73-80, over the charge columns;
// simulation files (CHARMM, Amber) write "CA" from column 13 and leave the
// element columns blank, which must not make the alpha carbons calcium.
TEST_F(OutputsCli, MovedModelInMmcifFromPdbFilesOfOtherWriters) {
  const std::string modern = pdbText(trace(true, 0.4, false));
  const struct {
    const char* name;
    std::string (*record)(std::string text, int line);
  } cases[] = {
      {"old format, id and line number in columns 73-80",
       [](std::string text, int line) {
         text.resize(72, ' ');
         char columns[16];
         std::snprintf(columns, sizeof columns, "1ABC%4d", line);
         return text + columns;
       }},
      {"simulation naming, CRLF line ends",
       [](std::string text, int) {
         if (text.rfind("ATOM", 0) != 0) return text + "\r";
         // Index 12 is column 13. Moving CA one place left gives the form in which calcium would
         // be written, and the cut to 72 characters below removes the element in column 78 that
         // could settle it.
         if (text.compare(12, 4, " CA ") == 0) text.replace(12, 4, "CA  ");
         text.resize(72);
         return text + "PROT\r";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string other;
    int line = 0;
    for (std::size_t pos = 0, end; (end = modern.find('\n', pos)) != std::string::npos;
         pos = end + 1)
      other += c.record(modern.substr(pos, end - pos), ++line) + "\n";
    writeFile(dir + "/other.pdb", other);
    const RunResult r = score({"h.pdb", "other.pdb", "-sup", "sup.cif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double printed = std::stod(r.out.substr(r.out.find("rmsd=") + 5));
    const std::vector<double> model = readTrace(dir + "/sup.cif");
    ASSERT_EQ(model.size(), 90u);
    EXPECT_NEAR(plainRmsd(readTrace(dir + "/h.pdb"), model), printed, 1e-3);
  }
}

TEST_F(OutputsCli, ProfileTableAndPlot) {
  const RunResult r = score({"h.pdb", "r.pdb", "-profile", "10", "-plot", "p.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "TJscore=1.000000 pvalue=0.000000 rmsd=0.000523");
  std::getline(lines, line);
  EXPECT_EQ(line,
            "window_start\twindow_end\tresidue1_start\tresidue1_end\tresidue2_start\t"
            "residue2_end\ttjscore");
  std::getline(lines, line);
  EXPECT_EQ(line, "1\t10\tA:ALA1\tA:ALA10\tA:ALA1\tA:ALA10\t1.000000");
  // Starts at 1 for the first window, already read above. A window of 10 slides over 30 points in
  // 30 - 10 + 1 = 21 places.
  int rows = 1;
  while (std::getline(lines, line)) ++rows;
  EXPECT_EQ(rows, 21);
  EXPECT_EQ(readFile(dir + "/p.svg").rfind("<?xml", 0), 0u);

  const RunResult to = score({"h.pdb", "r.pdb", "-profile", "-profout", "prof.tsv"});
  EXPECT_EQ(to.out, "TJscore=1.000000 pvalue=0.000000 rmsd=0.000523\n");
  EXPECT_EQ(readFile(dir + "/prof.tsv").substr(0, 13), "window_start\t");

  // A plot alone draws the profile of the default window and leaves the
  // result its one line; the plot is that of -profile 9.
  ASSERT_EQ(score({"h.pdb", "r.pdb", "-profile", "9", "-plot", "p.svg"}).status, 0);
  // Read before the next run, which overwrites p.svg under the same name.
  const std::string withTable = readFile(dir + "/p.svg");
  const RunResult plot = score({"h.pdb", "r.pdb", "-plot", "p.svg"});
  EXPECT_EQ(plot.out, "TJscore=1.000000 pvalue=0.000000 rmsd=0.000523\n");
  EXPECT_EQ(readFile(dir + "/p.svg"), withTable);
}

// mmCIF of the trace's alpha carbons with the residue names and numbers
// given (ALA and 1, 2, ... where empty), and a water far away when farWater
// is set.
std::string cifWith(const std::vector<double>& ca, const std::vector<std::string>& names,
                    const std::vector<int>& numbers, bool farWater) {
  std::string s = "data_test\nloop_\n";
  for (const char* column :
       {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id",
        "label_comp_id", "label_asym_id", "auth_seq_id", "Cartn_x", "Cartn_y", "Cartn_z",
        "occupancy", "B_iso_or_equiv"})
    s += std::string("_atom_site.") + column + "\n";
  char line[200];
  std::size_t k = 0;
  for (; k < ca.size() / 3; ++k) {
    const std::string name = k < names.size() && !names[k].empty() ? names[k] : "ALA";
    // 0 stands for "not given", so residue number 0 itself cannot be asked for. With {0, 0, 0,
    // 10000} the first three residues keep 1 to 3, the fourth becomes 10000 and the rest go on
    // from 5.
    const int number = k < numbers.size() && numbers[k] != 0 ? numbers[k] : int(k) + 1;
    std::snprintf(line, sizeof line,
                  "ATOM %zu C CA . %s A %d %.3f %.3f %.3f 1.00 20.00\n", k + 1,
                  name.c_str(), number, ca[3 * k], ca[3 * k + 1], ca[3 * k + 2]);
    s += line;
  }
  // The water has no alpha carbon, so it stays out of the trace, yet it is moved with the rest.
  // Turned back by about 0.8 radians its x is roughly 13900, which needs 9 characters with 3
  // decimals.
  if (farWater)
    s += "HETATM " + std::to_string(k + 1) +
         " O O . HOH A 500 20000.0 1.0 1.0 1.00 20.00\n";
  return s;
}

// A moved copy in PDB of an mmCIF file holds what PDB's columns can hold or
// is refused with the reason and where: never a file with shifted columns.
// What is written reads back, through our reader and gemmi's, as the copy
// written in mmCIF.
TEST_F(OutputsCli, MovedModelInPdbFromMmcifHoldsItsColumnsOrIsRefused) {
  const std::vector<double> ca = trace(true, 0.4, false);
  const std::string reason =
      ", which the PDB format cannot hold: name a .cif file to write mmCIF";
  const struct Case {
    const char* name;
    std::string text;
    std::string err;  // empty: written
  } cases[] = {
      {"columns that the model reader needs missing", cifText(ca),
       "its _atom_site table lacks columns that a conversion to PDB needs (type_symbol, "
       "label_alt_id, label_asym_id, occupancy, B_iso_or_equiv): name a .cif file to "
       "write "
       "mmCIF"},
      {"standard names", cifWith(ca, {}, {}, false), ""},
      {"names of 1 to 3 characters",
       cifWith(ca, {"A", "DA", "", "MSE"}, {-999, 9999}, false), ""},
      {"a residue name of 5 characters", cifWith(ca, {"", "", "A1LXY"}, {}, false),
       "residue A1LXY 3 of chain A has a name of 5 characters" + reason},
      {"a residue number of 5 digits", cifWith(ca, {}, {0, 0, 0, 10000}, false),
       "residue ALA 10000 of chain A has a number beyond -999 to 9999" + reason},
      {"a residue number below -999", cifWith(ca, {}, {-1000}, false),
       "residue ALA -1000 of chain A has a number beyond -999 to 9999" + reason},
      {"a far atom", cifWith(ca, {}, {}, true),
       "atom O of residue HOH 500 of chain A has moved coordinates beyond 8 columns" +
           reason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/in.cif", c.text);
    // Removes the output of the previous case, so what is read afterwards can come only from this
    // one.
    std::remove((dir + "/sup.pdb").c_str());
    const RunResult r = score({"h.pdb", "in.cif", "-sup", "sup.pdb"});
    if (!c.err.empty()) {
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.out, "");
      // (after the notes of gaps that odd numbers make)
      EXPECT_TRUE(
          r.err.ends_with("Sorry: cannot write superposed file sup.pdb: " + c.err + "\n"))
          << r.err;
      EXPECT_EQ(readFile(dir + "/sup.pdb"), "");
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(score({"h.pdb", "in.cif", "-sup", "sup.cif"}).status, 0);
    const std::vector<double> want = readTrace(dir + "/sup.cif");
    ASSERT_EQ(want.size(), ca.size());
    EXPECT_EQ(readTrace(dir + "/sup.pdb"), want);
    // A second, independent reader, so that a column error shared by our writer and reader does
    // not go unnoticed.
    const gemmi::Structure st =
        gemmi::read_pdb_string(readFile(dir + "/sup.pdb"), "sup.pdb");
    ASSERT_EQ(st.models.size(), 1u);
    const gemmi::Chain& chain = st.models[0].chains.at(0);
    ASSERT_EQ(chain.residues.size(), ca.size() / 3);
    for (std::size_t k = 0; k < chain.residues.size(); ++k) {
      const gemmi::Atom& atom = chain.residues[k].atoms.at(0);
      EXPECT_EQ(atom.name, "CA");
      EXPECT_NEAR(atom.pos.x, want[3 * k], 1e-9) << k;
      EXPECT_NEAR(atom.pos.y, want[3 * k + 1], 1e-9) << k;
      EXPECT_NEAR(atom.pos.z, want[3 * k + 2], 1e-9) << k;
    }
  }
}

TEST_F(OutputsCli, BadOutputOptions) {
  // Kept for the check after the loop: no refused run, above all the one told to write onto its
  // input, may alter r.pdb.
  const std::string original = readFile(dir + "/r.pdb");
  struct Case {
    // In the first case ./r.pdb names the input by another spelling, so comparing the two
    // arguments as text would not catch it. The profile cases lie on either side of the permitted
    // windows, 3 below the minimum of 5 and 31 above the 30 points.
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"h.pdb", "r.pdb", "-sup", "./r.pdb"},
       "Sorry: superposed file ./r.pdb is an input file\n"},
      {{"h.pdb", "r.pdb", "-outfmt", "xml"},
       "Sorry: option -outfmt takes tsv or json, not xml\n"},
      {{"h.pdb", "r.pdb", "-tmnorm", "3"},
       "Sorry: option -tmnorm takes 1, 2 or avg, not 3\n"},
      {{"h.pdb", "r.pdb", "-profile", "3"},
       "Sorry: option -profile needs a window of at least 5 points, not 3\n"},
      {{"h.pdb", "r.pdb", "-profile", "31"},
       "Sorry: the traces have 30 points, fewer than the profile window 31\n"},
      {{"h.pdb", "r.pdb", "-matrix", "no/dir/m.txt"},
       "Sorry: cannot create matrix file no/dir/m.txt: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult r = score(c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(readFile(dir + "/r.pdb"), original);
}

}  // namespace
