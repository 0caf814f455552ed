// The streaming mmCIF reader against the whole-document reader (gemmi's CIF
// parser): every mmCIF fixture of the tests, and generated files that try
// the corners of the CIF syntax, must read alike; and on those the
// streaming reader gives what the syntax says.
#include "mmcif_differential.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tj;

namespace {

void expectAgreement(const std::string& text, const std::string& what) {
  int k = 0;
  for (const Selection& selection : differentialSelections()) {
    EXPECT_EQ(mmcifDifference(text, selection), "") << what << ", selection " << k;
    ++k;
  }
}

TEST(mmcifDifferential, EveryFixtureReadsAlike) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR)) {
    if (entry.path().extension() != ".cif") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    expectAgreement(text.str(), entry.path().filename().string());
    ++files;
  }
  EXPECT_GE(files, 2);
}

// An _atom_site loop over the columns the trace uses, and its rows.
const std::string kHead =
    "data_t\nloop_\n_atom_site.group_PDB\n_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.auth_asym_id\n"
    "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n";
const std::string kRows =
    "ATOM CA . GLY A 1 1.0 2.0 3.0 1\n"
    "ATOM CA . ALA A 2 4.0 5.0 6.0 1\n"
    "ATOM CA . SER A 4 7.0 8.0 9.5 1\n"
    "HETATM CA . MSE A 5 1.5 2.5 3.5 1\n"
    "ATOM CA . GLY B 1 1.0 1.0 1.0 1\n"
    "ATOM CA . GLY A 1 2.0 2.0 2.0 2\n";

struct Case {
  const char* name;
  std::string text;
  int points;  // of the first chain; -1: the file is no readable CIF
};

// Reads c.text alike with both readers, and as c says.
void expectCase(const Case& c) {
  SCOPED_TRACE(c.name);
  expectAgreement(c.text, c.name);
  Trace trace;
  const auto problem = readMmcif(c.text, "t.cif", Selection{}, trace, nullptr);
  if (c.points < 0) {
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->what.rfind("not a readable mmCIF file", 0), 0u) << problem->what;
  } else if (c.points == 0) {
    EXPECT_TRUE(problem.has_value() || trace.xyz.empty());
  } else {
    EXPECT_FALSE(problem.has_value()) << problem->what;
    EXPECT_EQ(trace.xyz.size(), 3u * static_cast<std::size_t>(c.points));
  }
}

TEST(mmcifDifferential, SyntaxCornersReadAlikeAndAsTheSyntaxSays) {
  const std::vector<Case> cases = {
      {"plain loop", kHead + kRows, 3},
      {"comments and a # inside values",
       "# top\n" + kHead + "# inside\n" + kRows + "#end\n_x.y a#b # comment\n", 3},
      {"quotes close only before whitespace",
       kHead + "ATOM 'CA' . \"GLY\" 'A' 1 '1.0' 2.0 3.0 1\n"
               "ATOM CA . 'it's' A 2 4.0 5.0 6.0 1\n_x.y 'a'b'\n_x.z \"q\"#c\n",
       2},
      {"text field values and rows over several lines",
       kHead + "ATOM\nCA\n.\n;GLY\n;\nA 1 1.0 2.0\n3.0 1 ATOM CA . ALA A 2 4 5 6 1\n"
               "_x.t\n;line one\nline two\n;\n",
       2},
      {"nulls and quoted nulls",
       kHead + "ATOM CA ? GLY A 1 1 2 3 ?\nATOM CA '.' GLY A 2 4 5 6 1\n", 1},
      {"keywords and tags in any letter case",
       "DATA_t\nLOOP_\n_ATOM_SITE.label_atom_id\n_Atom_Site.CARTN_X\n_atom_site.cartn_y\n"
       "_atom_site.Cartn_Z\nCA 1 2 3\nCA 4 5 6\nSTOP_\n",
       2},
      {"line ends with carriage returns",
       "data_t\r\nloop_\r\n_atom_site.label_atom_id\r\n"
       "_atom_site.Cartn_x\r\n_atom_site.Cartn_y\r\n"
       "_atom_site.Cartn_z\r\nCA 1 2 3\r\n;CA\r\n;\r\n4 5 6\r\n",
       2},
      {"single values as one row",
       "data_t\n_atom_site.label_atom_id CA\n_atom_site.Cartn_x 1\n"
       "_other.v 2\n_atom_site.Cartn_y 2\n_atom_site.Cartn_z 3\n",
       1},
      {"a loop wins over single values",
       "data_t\n_atom_site.id 1\n" + kHead.substr(7) + kRows, 3},
      {"only the first block counts",
       kHead + kRows + "data_u\n" + kHead.substr(7) + kRows, 3},
      {"the category in a later block only",
       "data_a\n_x.y 1\n" + kHead.substr(0, 0) + "data_b\n" + kHead.substr(7) + kRows, 0},
      {"a frame's loop is not the category's",
       "data_t\nsave_f\nloop_\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n"
       "_atom_site.Cartn_y\n_atom_site.Cartn_z\nCA 1 2 3\nsave_\n" +
           kHead.substr(7) + kRows,
       3},
      {"empty loops",
       "data_t\nloop_\n_a.b\nloop_\n_c.d\n" + kHead.substr(7) + kRows + "loop_\n_e.f\n",
       3},
      {"global block", "global_\n_g.h 1\n" + kHead.substr(7) + kRows, 3},
      {"empty input", "", 0},
      {"block without the category", "data_t\n_a.b 1\n", 0},
      {"unterminated quote", kHead + "ATOM CA . 'GLY A 1 1 2 3 1\n", -1},
      {"unterminated text field", kHead + kRows + "_x.t\n;text\n", -1},
      {"duplicate tag", kHead + kRows + "_ATOM_SITE.cartn_x 1\n", -1},
      {"duplicate block name", kHead + kRows + "data_T\n", -1},
      {"wrong number of values", kHead + kRows + "ATOM CA\n", -1},
      {"item without a value", kHead + kRows + "_x.y\n_x.z 1\n", -1},
      {"value without a tag", "data_t\nvalue\n" + kHead.substr(7) + kRows, -1},
      {"a byte that is not text after the trace", kHead + kRows + "_x.y a\x01\n", -1},
      {"a fault far after the first chain", kHead + kRows + "loop_\n_q.r\n1\nstop_x\n",
       -1},
      {"a tag of another category in the loop",
       "data_t\nloop_\n_atom_site.label_atom_id\n_other.x\nCA 1\n", -1},
      {"a reserved word as a value", kHead + kRows + "_x.y loop_z\n", -1},
      {"a frame reference", kHead + kRows + "_x.y $frame\n", -1},
      {"text field closed by ';' and more", kHead + kRows + "_x.t\n;a\n;b\n", -1},
      {"nested frame", "data_t\nsave_a\nsave_b\nsave_\nsave_\n", -1},
      {"loop tag at the very end", "data_t\nloop_\n_a.b", -1},
      {"loop tag then a newline at the end", "data_t\nloop_\n_a.b\n", 0},
      {"no block header", "_a.b 1\n", -1},
  };
  for (const Case& c : cases) expectCase(c);
}

TEST(mmcifDifferential, LongRowsReadAlikeWhereverTheirBytesFall) {
  // A row of bare values is checked and cut 32 bytes at a time, and any
  // other row goes to the tokenizer: a value of every width from 2 to 140
  // before the coordinates moves each byte of the row over those steps and
  // the 64-byte words of its blanks, and each kind puts what the quick
  // path must hand on (or refuse) at the middle of that value.
  const std::string head =
      "data_t\nloop_\n_atom_site.group_PDB\n_atom_site.label_atom_id\n"
      "_atom_site.details\n_atom_site.auth_asym_id\n_atom_site.auth_seq_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
  struct Kind {
    const char* name;
    char middle;                // put at the value's middle; 0: none
    std::string before, after;  // around the value
    std::string end;            // after the row's last value
    int points;
  };
  const std::vector<Kind> kinds = {
      {"bare", 0, "", "", "", 2},
      {"a quote inside a bare value", '\'', "", "", "", 2},
      {"a quote inside a bare value", '"', "", "", "", 2},
      {"'_', '#' and '$' inside a bare value", '_', "", "", "", 2},
      {"'_', '#' and '$' inside a bare value", '#', "", "", "", 2},
      {"'_', '#' and '$' inside a bare value", '$', "", "", "", 2},
      {"quoted with a blank inside", ' ', "'", "'", "", 2},
      {"quoted, with a quote inside", '\'', "\"", "\"", "", 2},
      {"tabs around it, a carriage return at the end", '?', "\t", " \t", "\r", 2},
      {"a text field", 0, "\n;", "\n;\n", "", 2},
      {"a comment after the row", 0, "", "", " # note", 2},
      {"a row over two lines", 0, "", "\n", "", 2},
      {"a control byte", '\x01', "", "", "", -1},
      {"a byte past ASCII", '\xe9', "", "", "", -1},
      {"a control byte at the row's end", 0, "", "", "\x01", -1},
      {"an unterminated quote", 0, "'", "", "", -1},
      {"a value too many", 0, "", " extra", "", -1},
      {"a tag for a value", 0, "_", "", "", -1},
      {"a frame reference for a value", 0, "$", "", "", -1},
      {"a comment that leaves the row short", 0, "#", "", "", -1},
  };
  for (const Kind& kind : kinds) {
    for (std::size_t width = 2; width <= 140; ++width) {
      std::string value(width, 'v');
      if (kind.middle != 0) value[width / 2] = kind.middle;
      // The loop's first row is read by the tokenizer, as it begins the rows.
      const std::string text = head + "ATOM CA v A 1 4.0 5.0 6.0\nATOM CA " +
                               kind.before + value + kind.after + " A 2 1.0 2.0 3.0" +
                               kind.end + "\n";
      expectCase({kind.name, text, kind.points});
    }
  }
}

TEST(mmcifDifferential, RowFaultsAfterTheSyntaxIsChecked) {
  // A coordinate that is no number is reported as the document reader
  // reports it, but a syntax fault later in the file comes first.
  const std::string bad = kHead + "ATOM CA . GLY A 1 1.0 x 3.0 1\n";
  expectAgreement(bad, "bad coordinate");
  Trace trace;
  auto problem = readMmcif(bad, "t.cif", Selection{}, trace, nullptr);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->what, "atom 1 of _atom_site: Cartn_y is not a number: \"x\"");
  problem = readMmcif(bad + "_x.y 'open\n", "t.cif", Selection{}, trace, nullptr);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->what.rfind("not a readable mmCIF file", 0), 0u);
}

}  // namespace
