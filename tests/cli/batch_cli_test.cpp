// TJscore on many structures in one run: every row of -many, -all and
// -ensemble equals the single run's TSV row of its pair plus the status; a
// bad file among good ones gives its status rows and exit 255 with every
// other row present; the rows do not depend on the number of threads; the
// square table and the heatmap; options a batch refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string kScore = TJSCORE_BIN;

// The alpha carbons of an irregular helix of n residues, its shape picked by
// shape, mirrored (z negated) when mirror is set; in PDB format, or in mmCIF
// when cif is set; one model each of models, every model a little different.
std::string structureText(int n, int shape, bool mirror, bool cif, int models = 1) {
  std::string s =
      cif ? "data_test\nloop_\n_atom_site.group_PDB\n_atom_site.label_atom_id\n"
            "_atom_site.label_comp_id\n_atom_site.auth_asym_id\n"
            "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
            "_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n"
          : "HEADER    TEST\n";
  char line[128];
  for (int m = 1; m <= models; ++m) {
    if (!cif && models > 1) {
      std::snprintf(line, sizeof line, "MODEL     %4d\n", m);
      s += line;
    }
    for (int i = 0; i < n; ++i) {
      const double t = 1.6 + 0.05 * shape;
      const double wobble = 0.2 * (m - 1) * std::sin(3.0 * i + m);
      const double x = 2.3 * std::cos(t * i) + 0.2 * shape * std::sin(0.5 * i) + wobble;
      const double y = 2.3 * std::sin(t * i) + 0.1 * shape * i;
      const double z = (mirror ? -1.0 : 1.0) * (1.5 * i + 0.3 * std::cos(shape * i));
      if (cif) {
        std::snprintf(line, sizeof line, "ATOM CA ALA A %d %.3f %.3f %.3f %d\n", i + 1, x,
                      y, z, m);
      } else {
        std::snprintf(
            line, sizeof line,
            "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n", i + 1,
            i + 1, x, y, z);
      }
      s += line;
    }
    if (!cif) s += models > 1 ? "TER\nENDMDL\n" : "TER\n";
  }
  return cif ? s : s + "END\n";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

// The row a single run prints for the pair, with the batch's extra fields
// appended.
std::string singleRow(const std::string& cwd, std::vector<std::string> args,
                      const std::string& extra) {
  args.insert(args.end(), {"-outfmt", "tsv"});
  const RunResult r = runProgram(kScore, args, cwd);
  const std::vector<std::string> printed = lines(r.out);
  EXPECT_EQ(printed.size(), 2u) << r.err;
  return printed.size() == 2 ? printed[1] + extra : "";
}

// Files of a batch in a scratch folder: structures and a list of them.
struct Collection {
  TempDir dir;
  std::vector<std::string> names;
  void add(const std::string& name, const std::string& text) {
    writeFile(dir.path + "/" + name, text);
    names.push_back(name);
  }
  void list(const std::string& file, const std::vector<std::string>& listed) {
    std::string text = "# structures of the test\n\n";
    for (const std::string& name : listed) text += name + "\n";
    writeFile(dir.path + "/" + file, text);
  }
};

TEST(BatchCli, RowsOfManyAndAllEqualSingleRuns) {
  Collection c;
  c.add("a.pdb", structureText(24, 0, false, false));
  c.add("b.cif", structureText(24, 1, false, true));
  c.add("c.pdb", structureText(24, 2, true, false));
  c.add("d.cif", structureText(24, 3, false, true));
  c.list("list.txt", c.names);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> options;        // of the single runs too
    std::vector<std::pair<int, int>> pairs;  // of c.names, in row order
    const char* columns = "";                // what the pairing adds to the header
  } cases[] = {
      {"many", {"a.pdb", "-many", "list.txt"}, {}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {"all", {"-all", "list.txt"}, {}, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
      {"all, by residue number",
       {"-all", "list.txt", "-pair", "resnum"},
       {"-pair", "resnum"},
       {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
      // Pairs by structure, the mirror image c.pdb included, with the
      // alignment's columns.
      {"all, by structure",
       {"-all", "list.txt", "-pair", "struct"},
       {"-pair", "struct"},
       {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},
       "\taligned_to\ttmscore1\ttmscore2"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const RunResult r = runProgram(kScore, k.args, c.dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), k.pairs.size() + 1);
    EXPECT_EQ(
        rows[0],
        "structure1\tchain1\tstructure2\tchain2\tpairing\tlength1\tlength2\tpoints\t"
        "identity\ttjscore\tpvalue\ttable_pvalue\trmsd\tverdict\ttmscore\ttm_length\t"
        "gdt_ts\tgdt_ha\tlddt" +
            std::string(k.columns) + "\tversion\tstatus");
    for (std::size_t p = 0; p < k.pairs.size(); ++p) {
      std::vector<std::string> single = {c.names[k.pairs[p].first],
                                         c.names[k.pairs[p].second]};
      single.insert(single.end(), k.options.begin(), k.options.end());
      EXPECT_EQ(rows[p + 1], singleRow(c.dir.path, single, "\tok"));
    }
  }
  // JSON Lines: one object a pair, with its status.
  const RunResult json =
      runProgram(kScore, {"-all", "list.txt", "-outfmt", "json"}, c.dir.path);
  const std::vector<std::string> objects = lines(json.out);
  ASSERT_EQ(objects.size(), 6u);
  for (const std::string& object : objects) {
    const nlohmann::json j = nlohmann::json::parse(object);
    EXPECT_EQ(j["status"], "ok");
    EXPECT_EQ(j["points"], 24);
    // What wrote it, just before the status.
    EXPECT_NE(object.find(",\"version\":\"TJscore " TJ_VERSION "\",\"status\":\"ok\"}"),
              std::string::npos)
        << object;
  }
}

TEST(BatchCli, AFolderStandsForItsStructureFiles) {
  Collection c;
  c.add("b.pdb", structureText(20, 1, false, false));
  c.add("a.pdb", structureText(20, 0, false, false));
  c.add("notes.txt", "not a structure\n");
  const RunResult r = runProgram(kScore, {"-all", "."}, c.dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], singleRow(c.dir.path, {"./a.pdb", "./b.pdb"}, "\tok"));
}

TEST(BatchCli, BadFilesGiveTheirStatusRowsAndEveryOtherRow) {
  Collection c;
  c.add("a.pdb", structureText(20, 0, false, false));
  c.add("short.pdb", structureText(19, 1, false, false));
  c.add("b.pdb", structureText(20, 2, false, false));
  c.add("empty.pdb", "HEADER    NOTHING\nEND\n");
  c.list("list.txt", {"a.pdb", "short.pdb", "missing.pdb", "b.pdb", "empty.pdb"});
  const RunResult r = runProgram(kScore, {"-all", "list.txt"}, c.dir.path);
  EXPECT_EQ(r.status, 255);
  // Each file that cannot be read once, then one line for each failed pair.
  EXPECT_EQ(r.err,
            "cannot open missing.pdb\n"
            "Sorry: no alpha carbon in empty.pdb\n"
            "Sorry: a.pdb and short.pdb: incompatible file sizes (20/19)\n"
            "Sorry: a.pdb and missing.pdb: cannot open missing.pdb\n"
            "Sorry: a.pdb and empty.pdb: no alpha carbon in empty.pdb\n"
            "Sorry: short.pdb and missing.pdb: cannot open missing.pdb\n"
            "Sorry: short.pdb and b.pdb: incompatible file sizes (19/20)\n"
            "Sorry: short.pdb and empty.pdb: no alpha carbon in empty.pdb\n"
            "Sorry: missing.pdb and b.pdb: cannot open missing.pdb\n"
            "Sorry: missing.pdb and empty.pdb: cannot open missing.pdb\n"
            "Sorry: b.pdb and empty.pdb: no alpha carbon in empty.pdb\n");
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 1u + 10u);
  const struct {
    std::size_t row;
    std::string first, second, status;
  } expected[] = {
      {1, "a.pdb", "short.pdb", "incompatible file sizes (20/19)"},
      {2, "a.pdb", "missing.pdb", "cannot open missing.pdb"},
      {3, "a.pdb", "b.pdb", "ok"},
      {4, "a.pdb", "empty.pdb", "no alpha carbon in empty.pdb"},
      {5, "short.pdb", "missing.pdb", "cannot open missing.pdb"},
      {6, "short.pdb", "b.pdb", "incompatible file sizes (19/20)"},
      {8, "missing.pdb", "b.pdb", "cannot open missing.pdb"},
      {10, "b.pdb", "empty.pdb", "no alpha carbon in empty.pdb"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(rows[e.row]);
    const std::vector<std::string> f = fields(rows[e.row]);
    ASSERT_EQ(f.size(), 21u);
    EXPECT_EQ(f[0], e.first);
    EXPECT_EQ(f[2], e.second);
    EXPECT_EQ(f[19], "TJscore " TJ_VERSION);  // a failed pair names what wrote it too
    EXPECT_EQ(f[20], e.status);
    // A failed pair has no numbers; the lengths of files read stay known.
    EXPECT_EQ(f[9], e.status == "ok" ? f[9] : "-");
  }
  EXPECT_EQ(fields(rows[1])[6], "19");
  EXPECT_EQ(fields(rows[2])[3], "-");  // the chain of a file not read
  EXPECT_EQ(rows[3], singleRow(c.dir.path, {"a.pdb", "b.pdb"}, "\tok"));
  // In the square table a failed pair has no score.
  runProgram(kScore, {"-all", "list.txt", "-table", "t.tsv", "-o", "/dev/null"},
             c.dir.path);
  const std::vector<std::string> table = lines(readFile(c.dir.path + "/t.tsv"));
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(fields(table[1])[2], "nan");  // a.pdb and short.pdb
  EXPECT_NE(fields(table[1])[4], "nan");  // a.pdb and b.pdb
}

TEST(BatchCli, RowsComeInTheSameOrderOnOneAndTwoThreads) {
  // 95 structures: 4,465 pairs, more than one block of pairs on one thread
  // and one block of many chunks on two.
  Collection c;
  for (int k = 0; k < 95; ++k) {
    c.add("s" + std::to_string(k) + ".pdb",
          structureText(k == 17 ? 15 : 16, k % 9, k % 4 == 1, k % 3 == 0));
  }
  c.list("list.txt", c.names);
  std::string first;
  for (const char* threads : {"1", "2"}) {
    const RunResult r = runProgram(kScore,
                                   {"-all", "list.txt", "-threads", threads, "-o",
                                    "rows.tsv", "-table", "table.tsv"},
                                   c.dir.path);
    EXPECT_EQ(r.status, 255) << r.err;  // s17 has another length
    const std::string rows = readFile(c.dir.path + "/rows.tsv");
    EXPECT_EQ(lines(rows).size(), 1u + 95u * 94u / 2u);
    if (first.empty()) {
      first = rows + readFile(c.dir.path + "/table.tsv");
    } else {
      EXPECT_EQ(rows + readFile(c.dir.path + "/table.tsv"), first);
    }
  }
  const RunResult bad =
      runProgram(kScore, {"-all", "list.txt", "-threads", "0"}, c.dir.path);
  EXPECT_EQ(bad.status, 255);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "Sorry: option -threads needs a number of threads from 1 to 4096, not 0\n");
}

TEST(BatchCli, EnsembleRowsEqualSingleRunsOfTheirModels) {
  for (const bool cif : {false, true}) {
    SCOPED_TRACE(cif ? "mmCIF" : "PDB");
    Collection c;
    const std::string name = cif ? "nmr.cif" : "nmr.pdb";
    c.add(name, structureText(18, 1, false, cif, 4));
    const RunResult r =
        runProgram(kScore, {"-ensemble", name, "-chain1", "A"}, c.dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1u + 6u);
    EXPECT_EQ(fields(rows[0]).size(), 23u);
    std::size_t row = 1;
    for (int i = 1; i <= 4; ++i) {
      for (int j = i + 1; j <= 4; ++j, ++row) {
        const std::string extra =
            "\t" + std::to_string(i) + "\t" + std::to_string(j) + "\tok";
        EXPECT_EQ(rows[row],
                  singleRow(c.dir.path,
                            {name, name, "-chain1", "A", "-chain2", "A", "-model1",
                             std::to_string(i), "-model2", std::to_string(j)},
                            extra));
      }
    }
  }
  Collection one;
  one.add("one.pdb", structureText(18, 1, false, false));
  const RunResult r = runProgram(kScore, {"-ensemble", "one.pdb"}, one.dir.path);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Sorry: one.pdb has one model with alpha carbons: an ensemble needs two or "
            "more\n");
}

// A file of one model for each length, every model a helix of that many
// residues; the MODEL serials 1, 2, ... or those given.
std::string modelsOfLengths(const std::vector<int>& lengths,
                            const std::vector<int>& serials = {}) {
  std::string text;
  for (std::size_t m = 0; m < lengths.size(); ++m) {
    const int serial = serials.empty() ? static_cast<int>(m) + 1 : serials[m];
    text += "MODEL     " + std::to_string(serial) + "\n";
    const int shape = static_cast<int>(m);
    for (const std::string& line :
         lines(structureText(lengths[m], shape, false, false))) {
      if (line.rfind("ATOM", 0) == 0) text += line + "\n";
    }
    text += "ENDMDL\n";
  }
  return text + "END\n";
}

TEST(BatchCli, EveryFailedPairSaysSoOnStandardError) {
  Collection c;
  c.add("a.pdb", structureText(20, 0, false, false));
  c.add("b.pdb", structureText(20, 1, false, false));
  c.add("short.pdb", structureText(19, 2, false, false));
  c.add("nmr.pdb", modelsOfLengths({20, 19, 20}));
  c.list("many.txt", {"b.pdb", "missing.pdb", "short.pdb"});
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::size_t rows;
    std::string err;
  } cases[] = {
      {"-many: a listed file that cannot be read and one of another length",
       {"a.pdb", "-many", "many.txt"},
       3,
       "cannot open missing.pdb\n"
       "Sorry: a.pdb and missing.pdb: cannot open missing.pdb\n"
       "Sorry: a.pdb and short.pdb: incompatible file sizes (20/19)\n"},
      {"-ensemble: models of different lengths",
       {"-ensemble", "nmr.pdb"},
       3,
       "Sorry: nmr.pdb model 1 and nmr.pdb model 2: incompatible file sizes (20/19)\n"
       "Sorry: nmr.pdb model 2 and nmr.pdb model 3: incompatible file sizes (19/20)\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const RunResult r = runProgram(kScore, k.args, c.dir.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, k.err);
    // The rows stay: every pair has its row, failed or not.
    EXPECT_EQ(lines(r.out).size(), 1u + k.rows);
  }
}

// -many reads and scores a long list a part at a time: every listed name has
// its row in list order across the parts, the row of its file, and every
// failure its lines, whatever the number of threads.
TEST(BatchCli, ManyGivesEveryRowOfAListLongerThanItReadsAtATime) {
  Collection c;
  c.add("ref.pdb", structureText(20, 0, false, false));
  c.add("a.pdb", structureText(20, 1, false, false));
  c.add("b.pdb", structureText(20, 2, true, false));
  c.add("short.pdb", structureText(19, 3, false, false));
  // Five kinds in turn, so that a row of the wrong place in the list shows.
  const std::vector<std::string> kinds = {"a.pdb", "b.pdb", "missing.pdb", "short.pdb",
                                          "a.pdb"};
  std::vector<std::string> listed;
  for (int k = 0; k < 2600; ++k) listed.push_back(kinds[k % kinds.size()]);
  c.list("long.txt", listed);
  std::vector<std::string> want;
  for (const char* name : {"a.pdb", "b.pdb"})
    want.push_back(singleRow(c.dir.path, {"ref.pdb", name}, "\tok"));
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(threads);
    const RunResult r = runProgram(
        kScore, {"ref.pdb", "-many", "long.txt", "-threads", threads}, c.dir.path);
    EXPECT_EQ(r.status, 255);
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1u + listed.size());
    std::size_t missing = 0, shorter = 0;
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const std::string& row = rows[k + 1];
      if (listed[k] == "missing.pdb") {
        ++missing;
        EXPECT_EQ(fields(row).back(), "cannot open missing.pdb") << k;
      } else if (listed[k] == "short.pdb") {
        ++shorter;
        EXPECT_EQ(fields(row).back(), "incompatible file sizes (20/19)") << k;
      } else {
        EXPECT_EQ(row, want[listed[k] == "a.pdb" ? 0 : 1]) << k;
      }
    }
    // A file that cannot be read says so when read and in its pair's line.
    const std::vector<std::string> messages = lines(r.err);
    EXPECT_EQ(messages.size(), 2 * missing + shorter);
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Sorry: ref.pdb and short.pdb: incompatible file sizes (20/19)"),
              static_cast<std::ptrdiff_t>(shorter));
  }
}

// mmCIF models of 20 residues, one run of rows for each model number given.
std::string cifModels(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t m = 0; m < numbers.size(); ++m) {
    for (const std::string& line :
         lines(structureText(20, static_cast<int>(m), false, true))) {
      if (line.rfind("ATOM", 0) == 0) {
        text += line.substr(0, line.rfind(' ') + 1) + std::to_string(numbers[m]) + "\n";
      } else if (m == 0) {
        text += line + "\n";
      }
    }
  }
  return text;
}

TEST(BatchCli, EnsembleModelsAreNumberedByOrderWhenTheirSerialsRepeat) {
  Collection c;
  c.add("ones.pdb", modelsOfLengths({20, 20, 20}, {1, 1, 1}));
  c.add("some.pdb", modelsOfLengths({20, 20, 20}, {1, 1, 2}));
  c.add("serials.pdb", modelsOfLengths({20, 20, 20}, {5, 7, 2}));
  c.add("again.cif", cifModels({1, 2, 1}));
  c.add("serials.cif", cifModels({5, 7, 2}));
  const struct {
    const char* file;
    std::vector<std::string> models;  // model1 and model2 of each row
  } cases[] = {
      {"ones.pdb", {"1 2", "1 3", "2 3"}},    {"some.pdb", {"1 2", "1 3", "2 3"}},
      {"serials.pdb", {"5 7", "5 2", "7 2"}},  // distinct serials are kept
      {"again.cif", {"1 2", "1 3", "2 3"}},   {"serials.cif", {"5 7", "5 2", "7 2"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    const RunResult r = runProgram(kScore, {"-ensemble", k.file}, c.dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1u + k.models.size());
    for (std::size_t i = 0; i < k.models.size(); ++i) {
      const std::vector<std::string> f = fields(rows[i + 1]);
      ASSERT_EQ(f.size(), 23u);
      EXPECT_EQ(f[20] + " " + f[21], k.models[i]);
      EXPECT_EQ(f[22], "ok");
    }
  }
  // Models of one serial are told apart: the first and the second differ.
  const std::vector<std::string> ones =
      lines(runProgram(kScore, {"-ensemble", "ones.pdb"}, c.dir.path).out);
  ASSERT_EQ(ones.size(), 4u);
  EXPECT_NE(fields(ones[1])[9], "1.000000");
}

TEST(BatchCli, SquareTableIsSymmetricWithOneOnTheDiagonal) {
  Collection c;
  c.add("a.pdb", structureText(20, 0, false, false));
  c.add("b.pdb", structureText(20, 4, false, false));
  c.add("m.pdb", structureText(20, 0, true, false));
  c.list("list.txt", c.names);
  const RunResult r = runProgram(
      kScore, {"-all", "list.txt", "-table", "table.tsv", "-heatmap", "map.svg"},
      c.dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> table = lines(readFile(c.dir.path + "/table.tsv"));
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "\ta.pdb\tb.pdb\tm.pdb");
  std::vector<std::vector<std::string>> cells;
  for (std::size_t i = 1; i < table.size(); ++i) cells.push_back(fields(table[i]));
  const std::vector<std::string> rows = lines(r.out);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(cells[i].size(), 4u);
    EXPECT_EQ(cells[i][0], c.names[i]);
    EXPECT_EQ(cells[i][i + 1], "1.000000");
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(cells[i][j + 1], cells[j][i + 1]);
  }
  // The table holds the rows' scores: a with m is its mirror image.
  EXPECT_EQ(cells[0][3], "-1.000000");
  EXPECT_EQ(cells[0][2], fields(rows[1])[9]);
  EXPECT_EQ(cells[1][3], fields(rows[3])[9]);
  const std::string svg = readFile(c.dir.path + "/map.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find(">m.pdb</text>"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // -tableof fills the table with another measure: the rows' value of it.
  const struct {
    const char* measure;
    std::size_t column;  // in the rows
    const char* title;
  } measures[] = {{"tmscore", 14, "TM-score"},
                  {"gdt_ts", 16, "GDT-TS"},
                  {"gdt_ha", 17, "GDT-HA"},
                  {"lddt", 18, "lDDT"}};
  for (const auto& m : measures) {
    SCOPED_TRACE(m.measure);
    const RunResult t = runProgram(kScore,
                                   {"-all", "list.txt", "-tableof", m.measure, "-table",
                                    "measure.tsv", "-heatmap", "measure.svg"},
                                   c.dir.path);
    EXPECT_EQ(t.status, 0) << t.err;
    const std::vector<std::string> square = lines(readFile(c.dir.path + "/measure.tsv"));
    ASSERT_EQ(square.size(), 4u);
    const std::vector<std::string> measured = lines(t.out);
    EXPECT_EQ(fields(square[1])[1], "1.000000");
    EXPECT_EQ(fields(square[1])[2], fields(measured[1])[m.column]);
    EXPECT_EQ(fields(square[3])[2], fields(measured[3])[m.column]);  // b with m
    EXPECT_NE(readFile(c.dir.path + "/measure.svg").find(m.title), std::string::npos);
  }
}

TEST(BatchCli, RefusedOptionsAndOutputs) {
  Collection c;
  c.add("a.pdb", structureText(20, 0, false, false));
  c.add("b.pdb", structureText(20, 1, false, false));
  c.list("list.txt", c.names);
  const CliCase cases[] = {
      {"single-pair option",
       {"-all", "list.txt", "-matrix", "m.txt"},
       "",
       "Sorry: option -matrix applies to a single pair, not to -many, -all or "
       "-ensemble\n",
       255},
      {"profile",
       {"a.pdb", "-many", "list.txt", "-profile"},
       "",
       "Sorry: option -profile applies to a single pair, not to -many, -all or "
       "-ensemble\n",
       255},
      {"two modes",
       {"-all", "list.txt", "-ensemble", "a.pdb"},
       "",
       "Sorry: options -many, -all and -ensemble exclude each other\n",
       255},
      {"second selection with -all",
       {"-all", "list.txt", "-chain2", "A"},
       "",
       "Sorry: option -all takes -chain1 and -model1 for every structure, not -chain2 or "
       "-model2\n",
       255},
      {"unknown table measure",
       {"-all", "list.txt", "-tableof", "rmsd"},
       "",
       "Sorry: option -tableof takes tjscore, tmscore, gdt_ts, gdt_ha, lddt, tmscore1 or "
       "tmscore2, not rmsd\n",
       255},
      {"alignment TM-score without the alignment",
       {"-all", "list.txt", "-tableof", "tmscore2"},
       "",
       "Sorry: option -tableof tmscore2 is the TM-score of a structural alignment: it "
       "needs -pair struct\n",
       255},
      {"-many without its structure",
       {"-many", "list.txt"},
       "",
       "Sorry: option -many needs the structure to compare with\n",
       255},
      {"-many with a second structure",
       {"a.pdb", "b.pdb", "-many", "list.txt"},
       "",
       "Sorry: option -many compares a.pdb with the structures of its list: b.pdb has "
       "no place there\n",
       255},
      {"-all with a structure beside its list",
       {"a.pdb", "-all", "list.txt"},
       "",
       "Sorry: option -all compares the structures of its list: a.pdb has no place "
       "there\n",
       255},
      {"-ensemble with a structure beside its file",
       {"-ensemble", "ens.pdb", "b.pdb"},
       "",
       "Sorry: option -ensemble compares the models of its file: b.pdb has no place "
       "there\n",
       255},
      {"-many with an empty list name",
       {"a.pdb", "-many", ""},
       "",
       "Sorry: option -many needs the name of a list file or folder, not an empty name\n",
       255},
      {"-all with an empty list name",
       {"-all", ""},
       "",
       "Sorry: option -all needs the name of a list file or folder, not an empty name\n",
       255},
      {"-ensemble with an empty file name",
       {"-ensemble", "", "-o", "rows.tsv"},
       "",
       "Sorry: option -ensemble needs the name of a file, not an empty name\n",
       255},
      {"output naming the list",
       {"-all", "list.txt", "-o", "list.txt"},
       "",
       "Sorry: output file list.txt is an input file\n",
       255},
      {"output naming a listed file",
       {"-all", "list.txt", "-table", "b.pdb"},
       "",
       "Sorry: table file b.pdb is an input file\n",
       255},
      {"heatmap naming the ensemble",
       {"-ensemble", "a.pdb", "-heatmap", "a.pdb"},
       "",
       "Sorry: heatmap file a.pdb is an input file\n",
       255},
      {"list that names nothing",
       {"-all", "nothing.txt"},
       "",
       "Sorry: cannot open protein list nothing.txt: No such file or directory\n",
       255},
  };
  for (const CliCase& k : cases) {
    SCOPED_TRACE(k.name);
    expectRun(runProgram(kScore, k.args, c.dir.path), k);
  }
  // -chain1 selects in every structure of -all; with -many in the reference
  // only, -chain2 in the others.
  const struct {
    std::vector<std::string> args;
    std::size_t rows;
  } selections[] = {{{"-all", "list.txt", "-chain1", "B"}, 1},
                    {{"a.pdb", "-many", "list.txt", "-chain1", "B"}, 2},
                    {{"a.pdb", "-many", "list.txt", "-chain2", "B"}, 2}};
  for (const auto& k : selections) {
    const RunResult chainB = runProgram(kScore, k.args, c.dir.path);
    EXPECT_EQ(chainB.status, 255);
    const std::vector<std::string> rows = lines(chainB.out);
    ASSERT_EQ(rows.size(), 1 + k.rows);
    EXPECT_EQ(fields(rows[1])[20], "a.pdb has no alpha carbon in chain B (chains: A)");
  }
  // A table asks for a square: with -many it is ignored, and not written.
  const RunResult r =
      runProgram(kScore, {"a.pdb", "-many", "list.txt", "-table", "t.tsv"}, c.dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: -table acts only with -all or -ensemble; ignored\n");
  EXPECT_EQ(lines(r.out).size(), 3u);
  EXPECT_EQ(readFile(c.dir.path + "/t.tsv"), "");
  // The lists and structures are left as they were.
  EXPECT_EQ(readFile(c.dir.path + "/a.pdb"), structureText(20, 0, false, false));
}

}  // namespace
