// Protein collections and the merge of shard outputs: what a merge refuses
// (naming the file and line, and writing nothing), what a good merge writes,
// and folders and lists that name no protein.
#include "collection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>  // for mkdtemp
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tj;

namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    "query\tprotein\tchain\twindow_start\twindow_end\tresidue_start\tresidue_"
    "end\ttjscore\n";
const std::string kRmsdHeader =
    "query\tprotein\tchain\twindow_start\twindow_end\tresidue_start\tresidue_"
    "end\ttjscore\trmsd\n";

// One line of a table: its fields joined by tabs.
std::string line(const std::vector<std::string>& fields) {
  std::string text;
  for (const auto& f : fields) text += (text.empty() ? "" : "\t") + f;
  return text + "\n";
}

// A result row of query q1.xyz for an 8-point window.
std::string hit(const std::string& protein, int start, const std::string& score) {
  const std::string first = std::to_string(start), last = std::to_string(start + 7);
  return line(
      {"q1.xyz", protein, "A", first, last, "A:GLY" + first, "A:GLY" + last, score});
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
  // Shards of proteins a.pdb and b.pdb, an empty one and one with only its
  // header. Ties on the score go by protein, then by window start as a
  // number (9 before 10).
  const std::string a10 = hit("p/a.pdb", 10, "0.500000"),
                    a3 = hit("p/a.pdb", 3, "0.900000"),
                    a9 = hit("p/a.pdb", 9, "0.500000"),
                    a20 = hit("p/a.pdb", 20, "-0.950000");
  const std::string b2 = hit("p/b.pdb", 2, "0.900000"),
                    b7 = hit("p/b.pdb", 7, "-0.300000");
  write("a.tsv", kHeader + a10 + a3 + a9 + a20);
  write("b.tsv", kHeader + b2 + b7);
  write("none.tsv", "");
  write("none2.tsv", "");
  write("headed.tsv", kHeader);
  // The names "x\tb" and "x!b": raw, the tab sorts first; escaped ("x\\tb")
  // it would not.
  write("tab.tsv", kHeader + hit("x\\tb.pdb", 4, "0.800000"));
  write("bang.tsv", kHeader + hit("x!b.pdb", 4, "0.800000"));
  // Columns in another order, with one the merge does not know.
  const std::string moved = "protein\tnote\ttjscore\tquery\twindow_end\twindow_start\n";
  write("moved1.tsv", moved + line({"m.pdb", "n 1", "0.400000", "q.xyz", "12", "5"}) +
                          line({"m.pdb", "n 2", "0.700000", "q.xyz", "13", "6"}));
  write("moved2.tsv", moved + line({"k.pdb", "n 3", "-0.800000", "q.xyz", "8", "1"}));
  struct Case {
    const char* what;
    std::vector<std::string> files;
    MergeSettings settings;
    std::string out;
  } cases[] = {
      {"top 4 whatever the file order",
       {"none.tsv", "b.tsv", "headed.tsv", "a.tsv"},
       {4, false, 0.0, false},
       kHeader + a3 + b2 + a9 + a10},
      {"all rows by default",
       {"a.tsv", "b.tsv"},
       {},
       kHeader + a3 + b2 + a9 + a10 + b7 + a20},
      {"top by magnitude",
       {"b.tsv", "a.tsv"},
       {3, false, 0.0, true},
       kHeader + a20 + a3 + b2},
      {"min in file order, the bar included",
       {"a.tsv", "b.tsv"},
       {10, true, 0.5, false},
       kHeader + a10 + a3 + a9 + b2},
      {"min by magnitude",
       {"a.tsv", "b.tsv"},
       {10, true, 0.9, true},
       kHeader + a3 + a20 + b2},
      {"raw names rank",
       {"bang.tsv", "tab.tsv"},
       {},
       kHeader + hit("x\\tb.pdb", 4, "0.800000") + hit("x!b.pdb", 4, "0.800000")},
      {"columns by name",
       {"moved2.tsv", "moved1.tsv"},
       {2, false, 0.0, true},
       moved + line({"k.pdb", "n 3", "-0.800000", "q.xyz", "8", "1"}) +
           line({"m.pdb", "n 2", "0.700000", "q.xyz", "13", "6"})},
      {"nothing found", {"none.tsv", "none2.tsv"}, {}, ""},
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
  write("s1.tsv", kHeader + hit("a.pdb", 3, "0.900000"));
  const std::string withRmsd = kRmsdHeader + line({"q1.xyz", "a.pdb", "A", "3", "10",
                                                   "A:GLY3", "A:GLY10", "0.9", "0.5"});
  write("r1.tsv", withRmsd);
  const std::string good = hit("b.pdb", 1, "0.100000");
  const auto rmsdRow = [](const std::string& rmsd) {
    return line({"q1.xyz", "b.pdb", "A", "1", "8", "A:GLY1", "A:GLY8", "0.1", rmsd});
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
      {"",
       {"s1.tsv", "s2.tsv", "./s1.tsv"},
       "Sorry: shard output s1.tsv is given twice (also as ./s1.tsv)"},
      {"",
       {"s1.tsv", "link.tsv"},
       "Sorry: shard output s1.tsv is given twice (also as link.tsv)"},
      {"",
       {"s2.tsv", "missing.tsv"},
       "Sorry: cannot open shard output missing.tsv: No such file or directory"},
      {withRmsd, {"s2.tsv", "s1.tsv"}, "Sorry: s1.tsv: header differs from s2.tsv's"},
      {kHeader,
       {"none.tsv", "r1.tsv", "s2.tsv"},
       "Sorry: s2.tsv: header differs from r1.tsv's"},
      {"query\tprotein\twindow_start\twindow_end\tscore\n",
       {"s2.tsv", "s1.tsv"},
       "Sorry: s2.tsv line 1: not a scan output header (no tjscore column)"},
      {kHeader + good + line({"q2.xyz", "b.pdb", "A", "2", "9", "-", "-", "0.1"}), pair,
       "Sorry: s2.tsv line 3: query q2.xyz differs from q1.xyz of s1.tsv"},
      {kHeader + good + "q1.xyz\tb.pdb\tA\t2\t9\t-\t0.1\n", pair,
       "Sorry: s2.tsv line 3: 7 fields where the header has 8"},
      {kHeader + good + hit("b.pdb", 2, "5.000000"), pair,
       "Sorry: s2.tsv line 3: tjscore 5.000000 is outside [-1, 1]"},
      {kHeader + good + hit("b.pdb", 2, "-1.000001"), pair,
       "Sorry: s2.tsv line 3: tjscore -1.000001 is outside [-1, 1]"},
      {kHeader + good + hit("b.pdb", 2, "nan"), pair,
       "Sorry: s2.tsv line 3: tjscore is not a finite number: \"nan\""},
      {kHeader + good + hit("b.pdb", 2, "0.5x"), pair,
       "Sorry: s2.tsv line 3: tjscore is not a finite number: \"0.5x\""},
      {kHeader + good + hit("b.pdb", 0, "0.5"), pair,
       "Sorry: s2.tsv line 3: window_start is not a whole number from 1 up: \"0\""},
      {kHeader + good + line({"q1.xyz", "b.pdb", "A", "2.5", "9", "-", "-", "0.1"}), pair,
       "Sorry: s2.tsv line 3: window_start is not a whole number from 1 up: \"2.5\""},
      {kHeader + good + line({"q1.xyz", "b.pdb", "A", "2", "", "-", "-", "0.1"}), pair,
       "Sorry: s2.tsv line 3: window_end is not a whole number from 1 up: \"\""},
      {kHeader + good + line({"q1.xyz", "b.pdb", "A", "9", "2", "-", "-", "0.1"}), pair,
       "Sorry: s2.tsv line 3: window_end 2 is before window_start 9"},
      {kRmsdHeader + rmsdRow("-0.500000"),
       {"r1.tsv", "s2.tsv"},
       "Sorry: s2.tsv line 2: rmsd -0.500000 is negative"},
      {kRmsdHeader + rmsdRow("inf"),
       {"r1.tsv", "s2.tsv"},
       "Sorry: s2.tsv line 2: rmsd is not a finite number: \"inf\""},
  };
  write("none.tsv", "");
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
    std::vector<std::string> proteins;
    const Failure failed = expandProteins(
        {path("set")}, c.list != nullptr ? path("list.txt") : "", proteins);
    EXPECT_EQ(failed ? relative(failed->message) : "", c.message);
    if (failed) continue;
    for (auto& p : proteins) p = relative(p);
    EXPECT_EQ(proteins, c.proteins);
  }
}

}  // namespace
