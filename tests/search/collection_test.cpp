// Protein collections and the merge of shard outputs: what a merge refuses
// (naming the file and line, and writing nothing), what a good merge writes
// (the E-values of one run over all the shards' windows, and -maxe applied
// to them), and folders and lists that name no protein.
#include "collection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>  // for mkdtemp, strtod
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tj;

namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    "query\tprotein\tchain\tmodel\twindow_start\twindow_end\tresidue_start\tresidue_"
    "end\ttjscore\tpvalue\tevalue\n";
const std::string kRmsdHeader =
    "query\tprotein\tchain\tmodel\twindow_start\twindow_end\tresidue_start\tresidue_"
    "end\ttjscore\trmsd\tpvalue\tevalue\n";

// One line of a table: its fields joined by tabs.
std::string line(const std::vector<std::string>& fields) {
  std::string text;
  for (const auto& f : fields) text += (text.empty() ? "" : "\t") + f;
  return text + "\n";
}

// The closing line of a scan output that scored n windows.
std::string closing(std::uint64_t n) {
  return "# windows scored\t" + std::to_string(n) + "\n";
}

// A hit of query q1.xyz in an 8-point window, with its p-value.
struct ShardHit {
  std::string protein;
  int start;
  std::string score, pvalue;
  std::string chain = "A", model = "1";
};

// The hit's row in a run that scored that many windows: its E-value is its
// p-value times their number, printed as the scan prints it.
std::string row(const ShardHit& h, std::uint64_t windows) {
  char evalue[32];
  std::snprintf(evalue, sizeof evalue, "%.3e",
                std::strtod(h.pvalue.c_str(), nullptr) * static_cast<double>(windows));
  const std::string first = std::to_string(h.start), last = std::to_string(h.start + 7);
  return line({"q1.xyz", h.protein, h.chain, h.model, first, last,
               h.chain + ":GLY" + first, h.chain + ":GLY" + last, h.score, h.pvalue,
               evalue});
}

// A fresh folder for one test's files, removed with them afterwards.
class Collection : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tjcollection.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // text with the folder's path taken out, so that it names files as the
  // tables do.
  std::string relative(std::string text) const {
    const std::string prefix = dir + "/";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) {
      text.erase(at, prefix.size());
    }
    return text;
  }
  struct Merged {
    std::string out;
    std::string message;  // empty when the merge went through
  };
  Merged merge(const std::vector<std::string>& names, const MergeSettings& settings) {
    std::vector<std::string> files;
    for (const auto& n : names) files.push_back(path(n));
    std::FILE* out = std::fopen(path("merged.tsv").c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return {};
    const Failure failed = mergeShards(files, settings, out);
    std::fclose(out);
    std::ifstream in(path("merged.tsv"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return {text.str(), failed ? relative(failed->message) : ""};
  }
  std::string dir;
};

TEST_F(Collection, MergeRanksAsTheScanAndKeepsFileOrderForMin) {
  // Shards of proteins a.pdb (40 windows) and b.pdb (10), and one that
  // scored 50 windows without a hit. Ties on the score go by
  // protein, then by window start as a number (9 before 10). Each shard's
  // E-values are its own; the merge gives every row that of one run over
  // the windows of all the shards it reads.
  const ShardHit a10{"p/a.pdb", 10, "0.500000", "2.000e-01"},
      a3{"p/a.pdb", 3, "0.900000", "1.000e-03"},
      a9{"p/a.pdb", 9, "0.500000", "2.000e-01"},
      a20{"p/a.pdb", 20, "-0.950000", "0.000e+00"};
  const ShardHit b2{"p/b.pdb", 2, "0.900000", "1.000e-03"},
      b7{"p/b.pdb", 7, "-0.300000", "1.000e+00"};
  write("a.tsv",
        kHeader + row(a10, 40) + row(a3, 40) + row(a9, 40) + row(a20, 40) + closing(40));
  write("b.tsv", kHeader + row(b2, 10) + row(b7, 10) + closing(10));
  // Ties within one protein go by chain, then model, then window start.
  const ShardHit cA1{"c.pdb", 9, "0.700000", "1.000e-02", "A", "1"},
      cA2{"c.pdb", 5, "0.700000", "1.000e-02", "A", "2"},
      cB1{"c.pdb", 1, "0.700000", "1.000e-02", "B", "1"};
  write("c.tsv", kHeader + row(cB1, 12) + row(cA2, 12) + row(cA1, 12) + closing(12));
  write("headed.tsv", kHeader + closing(50));
  // The names "x\tb" and "x!b": raw, the tab sorts first; escaped ("x\\tb")
  // it would not.
  const ShardHit tab{"x\\tb.pdb", 4, "0.800000", "1.000e-02"},
      bang{"x!b.pdb", 4, "0.800000", "1.000e-02"};
  write("tab.tsv", kHeader + row(tab, 5) + closing(5));
  write("bang.tsv", kHeader + row(bang, 5) + closing(5));
  // Columns in another order, with one the merge does not know; the
  // evalue column is rewritten where it stands.
  const std::string moved =
      "protein\tnote\ttjscore\tevalue\tquery\twindow_end\tpvalue\twindow_start\tmodel\t"
      "chain\n";
  write("moved1.tsv", moved +
                          line({"m.pdb", "n 1", "0.400000", "1.200e+00", "q.xyz", "12",
                                "3.000e-01", "5", "-", "-"}) +
                          line({"m.pdb", "n 2", "0.700000", "8.000e-02", "q.xyz", "13",
                                "2.000e-02", "6", "-", "-"}) +
                          closing(4));
  write("moved2.tsv", moved +
                          line({"k.pdb", "n 3", "-0.800000", "6.000e-02", "q.xyz", "8",
                                "1.000e-02", "1", "-", "-"}) +
                          closing(6));
  // MergeSettings: top, useMin, min, byMagnitude, topGiven, useMaxE, maxE.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    MergeSettings settings;
    std::string out;
  } cases[] = {
      {"top 4 whatever the file order",
       {"b.tsv", "headed.tsv", "a.tsv"},
       {4, false, 0.0, false},
       kHeader + row(a3, 100) + row(b2, 100) + row(a9, 100) + row(a10, 100) +
           closing(100)},
      {"all rows by default",
       {"a.tsv", "b.tsv"},
       {},
       kHeader + row(a3, 50) + row(b2, 50) + row(a9, 50) + row(a10, 50) + row(b7, 50) +
           row(a20, 50) + closing(50)},
      {"top by magnitude",
       {"b.tsv", "a.tsv"},
       {3, false, 0.0, true},
       kHeader + row(a20, 50) + row(a3, 50) + row(b2, 50) + closing(50)},
      {"min in file order, the bar included",
       {"a.tsv", "b.tsv"},
       {10, true, 0.5, false},
       kHeader + row(a10, 50) + row(a3, 50) + row(a9, 50) + row(b2, 50) + closing(50)},
      {"min by magnitude",
       {"a.tsv", "b.tsv"},
       {10, true, 0.9, true},
       kHeader + row(a3, 50) + row(a20, 50) + row(b2, 50) + closing(50)},
      // E-values over 50 windows: a3 and b2 0.05, a9 and a10 10, b7 50, a20 0.
      {"maxe alone: every hit at or below the bar, ranked, whatever the top",
       {"a.tsv", "b.tsv"},
       {2, false, 0.0, false, false, true, 10.0},
       kHeader + row(a3, 50) + row(b2, 50) + row(a9, 50) + row(a10, 50) + row(a20, 50) +
           closing(50)},
      {"maxe with top: the best top, then the bar",
       {"a.tsv", "b.tsv"},
       {4, false, 0.0, false, true, true, 9.0},
       kHeader + row(a3, 50) + row(b2, 50) + closing(50)},
      {"maxe with min: the rows at or above min in file order, then the bar",
       {"a.tsv", "b.tsv"},
       {10, true, -0.96, false, false, true, 1.0},
       kHeader + row(a3, 50) + row(a20, 50) + row(b2, 50) + closing(50)},
      {"raw names rank",
       {"bang.tsv", "tab.tsv"},
       {},
       kHeader + row(tab, 10) + row(bang, 10) + closing(10)},
      {"columns by name",
       {"moved2.tsv", "moved1.tsv"},
       {2, false, 0.0, true},
       moved +
           line({"k.pdb", "n 3", "-0.800000", "1.000e-01", "q.xyz", "8", "1.000e-02", "1",
                 "-", "-"}) +
           line({"m.pdb", "n 2", "0.700000", "2.000e-01", "q.xyz", "13", "2.000e-02", "6",
                 "-", "-"}) +
           closing(10)},
      {"ties by chain and model",
       {"c.tsv"},
       {},
       kHeader + row(cA1, 12) + row(cA2, 12) + row(cB1, 12) + closing(12)},
      {"windows scored without a hit", {"headed.tsv"}, {}, kHeader + closing(50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Merged m = merge(c.files, c.settings);
    EXPECT_EQ(m.message, "");
    EXPECT_EQ(m.out, c.out);
  }
}

TEST_F(Collection, MergeRefusesShardsItCannotTrust) {
  // s1.tsv and r1.tsv are good shards (without and with RMSD); each case
  // writes s2.tsv. A bad shard after a good one shows that nothing is
  // written before every shard was checked.
  write("s1.tsv", kHeader + row({"a.pdb", 3, "0.900000", "1.000e-03"}, 20) + closing(20));
  const std::string withRmsd = kRmsdHeader +
                               line({"q1.xyz", "a.pdb", "A", "1", "3", "10", "A:GLY3",
                                     "A:GLY10", "0.9", "0.5", "1e-3", "0.02"}) +
                               closing(20);
  write("r1.tsv", withRmsd);
  const std::string good = row({"b.pdb", 1, "0.100000", "5.000e-01"}, 8);
  // A row of b.pdb's window 2 to 9 with these score, p-value and ends.
  const auto bad = [](const std::string& score, const std::string& pvalue = "5.000e-01",
                      const std::string& first = "2", const std::string& last = "9") {
    return line(
        {"q1.xyz", "b.pdb", "A", "1", first, last, "-", "-", score, pvalue, "4.000e+00"});
  };
  const auto rmsdRow = [](const std::string& rmsd) {
    return line({"q1.xyz", "b.pdb", "A", "1", "1", "8", "A:GLY1", "A:GLY8", "0.1", rmsd,
                 "0.5", "4"});
  };
  const std::vector<std::string> pair = {"s1.tsv", "s2.tsv"};
  struct Case {
    std::string s2;
    std::vector<std::string> files;
    std::string message;
  } cases[] = {
      {kHeader + good + good.substr(0, 20), pair,
       "Sorry: s2.tsv line 3: cut short (no newline at the end)"},
      {"query\tprotein", pair, "Sorry: s2.tsv line 1: cut short (no newline at the end)"},
      {"",
       {"s1.tsv", "s1.tsv"},
       "Sorry: shard output s1.tsv is given twice (also as s1.tsv)"},
      {kHeader + closing(3),
       {"s1.tsv", "s2.tsv", "./s1.tsv"},
       "Sorry: shard output s1.tsv is given twice (also as ./s1.tsv)"},
      {"",
       {"s1.tsv", "link.tsv"},
       "Sorry: shard output s1.tsv is given twice (also as link.tsv)"},
      // A record of its run that does not read as one.
      {kHeader + "# options\t-top 10\tshard 3/2\tTJSearch 1.0.0\n" + closing(3), pair,
       "Sorry: s2.tsv line 2: not a whole options line: \"# options\\t-top 10\\tshard "
       "3/2\\tTJSearch 1.0.0\""},
      {kHeader + good + std::string(70000, 'x') + "\n" + closing(8), pair,
       "Sorry: s2.tsv line 3: longer than 64 KiB: no scan output has such a line"},
      {kHeader + closing(3),
       {"s2.tsv", "missing.tsv"},
       "Sorry: cannot open shard output missing.tsv: No such file or directory"},
      {withRmsd, {"s2.tsv", "s1.tsv"}, "Sorry: s1.tsv: header differs from s2.tsv's"},
      {kHeader + closing(3),
       {"r1.tsv", "s2.tsv"},
       "Sorry: s2.tsv: header differs from r1.tsv's"},
      // An empty file is no scan's output (a scan that finds nothing still
      // writes its header and windows line), nor is no file at all.
      {"", pair,
       "Sorry: shard output s2.tsv is empty: no scan output (which has a header and a "
       "windows line)"},
      {"", {}, "Sorry: -merge names no shard output to combine"},
      {"query\tprotein\tchain\tmodel\twindow_start\twindow_end\tscore\tpvalue\tevalue\n",
       {"s2.tsv", "s1.tsv"},
       "Sorry: s2.tsv line 1: not a scan output header (no tjscore column)"},
      // A shard of the scan before its rows carried p-values and E-values.
      {"query\tprotein\tchain\tmodel\twindow_start\twindow_end\tresidue_start\tresidue_"
       "end\ttjscore\n",
       {"s2.tsv", "s1.tsv"},
       "Sorry: s2.tsv line 1: not a scan output header (no pvalue column)"},
      {"query\tprotein\tchain\tmodel\twindow_start\twindow_end\ttjscore\tpvalue\n",
       {"s2.tsv", "s1.tsv"},
       "Sorry: s2.tsv line 1: not a scan output header (no evalue column)"},
      // A shard of the scan before its rows named the model.
      {"query\tprotein\tchain\twindow_start\twindow_end\tresidue_start\tresidue_"
       "end\ttjscore\tpvalue\tevalue\n",
       {"s2.tsv", "s1.tsv"},
       "Sorry: s2.tsv line 1: not a scan output header (no model column)"},
      {"query\tprotein\tmodel\twindow_start\twindow_end\ttjscore\tpvalue\tevalue\n",
       {"s2.tsv", "s1.tsv"},
       "Sorry: s2.tsv line 1: not a scan output header (no chain column)"},
      // Without the closing line the windows of a shard, and so every
      // E-value, are unknown: the shard may have been cut short at a line end.
      {kHeader + good, pair,
       "Sorry: s2.tsv: no closing line with the windows scored (cut short?)"},
      {kHeader, pair,
       "Sorry: s2.tsv: no closing line with the windows scored (cut short?)"},
      {kHeader + closing(8) + good, pair,
       "Sorry: s2.tsv line 2: the windows line is not the last"},
      {kHeader + good + closing(8) + closing(8), pair,
       "Sorry: s2.tsv line 3: the windows line is not the last"},
      {kHeader + good + closing(8) + "\n", pair,
       "Sorry: s2.tsv line 3: the windows line is not the last"},
      // A count that is no whole number is no closing line.
      {kHeader + good + "# windows scored\t-8\n", pair,
       "Sorry: s2.tsv line 3: 2 fields where the header has 11"},
      {kHeader + good + bad("0.1", "1.5") + closing(8), pair,
       "Sorry: s2.tsv line 3: pvalue is not a probability: \"1.5\""},
      {kHeader + good + bad("0.1", "-1.000e-03") + closing(8), pair,
       "Sorry: s2.tsv line 3: pvalue is not a probability: \"-1.000e-03\""},
      {kHeader + good + bad("0.1", "nan") + closing(8), pair,
       "Sorry: s2.tsv line 3: pvalue is not a probability: \"nan\""},
      {kHeader + good + bad("0.1", "small") + closing(8), pair,
       "Sorry: s2.tsv line 3: pvalue is not a probability: \"small\""},
      {kHeader + good + bad("0.1", "") + closing(8), pair,
       "Sorry: s2.tsv line 3: pvalue is not a probability: \"\""},
      {kHeader + good +
           line({"q2.xyz", "b.pdb", "A", "1", "2", "9", "-", "-", "0.1", "0.5", "4"}) +
           closing(8),
       pair, "Sorry: s2.tsv line 3: query q2.xyz differs from q1.xyz of s1.tsv"},
      {kHeader + good + "q1.xyz\tb.pdb\tA\t2\t9\t-\t0.1\t0.5\t4\n" + closing(8), pair,
       "Sorry: s2.tsv line 3: 9 fields where the header has 11"},
      {kHeader + good +
           line({"q1.xyz", "b.pdb", "A", "x", "2", "9", "-", "-", "0.1", "0.5", "4"}) +
           closing(8),
       pair, "Sorry: s2.tsv line 3: model is neither a model number nor -: \"x\""},
      {kHeader + good + bad("5.000000") + closing(8), pair,
       "Sorry: s2.tsv line 3: tjscore 5.000000 is outside [-1, 1]"},
      {kHeader + good + bad("-1.000001") + closing(8), pair,
       "Sorry: s2.tsv line 3: tjscore -1.000001 is outside [-1, 1]"},
      {kHeader + good + bad("nan") + closing(8), pair,
       "Sorry: s2.tsv line 3: tjscore is not a finite number: \"nan\""},
      {kHeader + good + bad("0.5x") + closing(8), pair,
       "Sorry: s2.tsv line 3: tjscore is not a finite number: \"0.5x\""},
      {kHeader + good + bad("0.5", "0.5", "0", "7") + closing(8), pair,
       "Sorry: s2.tsv line 3: window_start is not a whole number from 1 up: \"0\""},
      {kHeader + good + bad("0.1", "0.5", "2.5") + closing(8), pair,
       "Sorry: s2.tsv line 3: window_start is not a whole number from 1 up: \"2.5\""},
      {kHeader + good + bad("0.1", "0.5", "2", "") + closing(8), pair,
       "Sorry: s2.tsv line 3: window_end is not a whole number from 1 up: \"\""},
      {kHeader + good + bad("0.1", "0.5", "9", "2") + closing(8), pair,
       "Sorry: s2.tsv line 3: window_end 2 is before window_start 9"},
      {kRmsdHeader + rmsdRow("-0.500000") + closing(8),
       {"r1.tsv", "s2.tsv"},
       "Sorry: s2.tsv line 2: rmsd -0.500000 is negative"},
      {kRmsdHeader + rmsdRow("inf") + closing(8),
       {"r1.tsv", "s2.tsv"},
       "Sorry: s2.tsv line 2: rmsd is not a finite number: \"inf\""},
  };
  fs::create_hard_link(path("s1.tsv"), path("link.tsv"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    write("s2.tsv", c.s2);
    const Merged m = merge(c.files, MergeSettings{});
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.out, "");
  }
}

TEST_F(Collection, FoldersAndListsMustNameAProtein) {
  struct Case {
    const char* what;
    std::vector<std::string> inFolder;  // files made in set/, a name ending in / a folder
    const char* list;                   // content of list.txt; none when null
    std::string message;
    std::vector<std::string> proteins;  // when there is no message
    std::vector<std::string> skipped = {};
    FolderFiles kinds = FolderFiles::kStructuresAndCoordinates;
  } cases[] = {
      {"empty folder", {}, nullptr, "Sorry: no protein files in set", {}},
      {"folder without structures",
       {"notes.txt", "old.pdb/"},
       nullptr,
       "Sorry: no protein files in set",
       {}},
      {"empty list", {"a.pdb"}, "", "Sorry: no protein files in list.txt", {}},
      {"list of comments and blanks",
       {"a.pdb"},
       "# proteins\n\n  \t \n#b.pdb\n",
       "Sorry: no protein files in list.txt",
       {}},
      {"folder and list that do name proteins",
       {"notes.txt", "A.PDB.GZ", "b.xyz"},
       "# proteins\n  c.cif \n",
       "",
       {"set/A.PDB.GZ", "set/b.xyz", "c.cif"}},
      // The archive's kinds: assemblies (.pdbN), compressed entries; a number
      // alone, or after another extension, is no assembly. Structure files
      // compressed otherwise are skipped by name; other files pass unremarked.
      {"archive kinds",
       {"1abc.pdb1.gz", "1abc.pdb12", "pdb1abc.ent.gz", "1abc.cif.gz", "1abc.mmcif.gz",
        "2def.pdb", "1abc.txt1", "pdb1", "readme.md", "sub/", "3ghi.pdb.bz2",
        "4jkl.cif.zst", "x.pdb.txt"},
       nullptr,
       "",
       {"set/1abc.cif.gz", "set/1abc.mmcif.gz", "set/1abc.pdb1.gz", "set/1abc.pdb12",
        "set/2def.pdb", "set/pdb1abc.ent.gz"},
       {"set/3ghi.pdb.bz2", "set/4jkl.cif.zst", "set/x.pdb.txt"}},
      // TJscore's folders: coordinate files hold no residues to compare.
      {"structures only",
       {"a.pdb", "b.xyz", "C.XYZ.GZ", "d.xyz.bz2", "notes.txt"},
       nullptr,
       "",
       {"set/a.pdb"},
       {"set/C.XYZ.GZ", "set/b.xyz", "set/d.xyz.bz2"},
       FolderFiles::kStructures},
      {"coordinates alone are no structures",
       {"b.xyz"},
       nullptr,
       "Sorry: no protein files in set",
       {},
       {},
       FolderFiles::kStructures},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("set"));
    fs::remove(path("list.txt"));
    fs::create_directory(path("set"));
    for (const auto& name : c.inFolder) {
      if (name.back() == '/') {
        fs::create_directory(path("set/" + name));
      } else {
        write("set/" + name, "");
      }
    }
    if (c.list != nullptr) write("list.txt", c.list);
    std::vector<std::string> proteins, skipped;
    const Failure failed =
        expandProteins({path("set")}, c.list != nullptr ? path("list.txt") : "", c.kinds,
                       proteins, skipped);
    EXPECT_EQ(failed ? relative(failed->message) : "", c.message);
    if (failed) continue;
    for (auto& p : proteins) p = relative(p);
    for (auto& p : skipped) p = relative(p);
    EXPECT_EQ(proteins, c.proteins);
    EXPECT_EQ(skipped, c.skipped);
  }
}

}  // namespace
