// TJSearch -scan end to end: a fragment found at its place, selection by
// -top and -min, collections from several -ip, a folder and a list, a bad
// file among good ones, and shards merged back into the unsharded result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string kHeader =
    "query\tprotein\tchain\twindow_start\twindow_end\tresidue_start\tresidue_"
    "end\ttjscore\n";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ScanCli : public testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path;
    const std::string data = TEST_DATA_DIR;
    for (const char* f : {"fragment.xyz", "fragment_mirror.xyz"}) {
      writeFile(dir + "/" + f, readFile(data + "/" + f));
    }
    mkdir((dir + "/set").c_str(), 0755);
    writeFile(dir + "/set/a_model.pdb", readFile(data + "/scan_model.pdb"));
    writeFile(dir + "/set/b_reference.pdb", readFile(data + "/scan_reference.pdb"));
    writeFile(dir + "/set/c_mirror.pdb", readFile(data + "/scan_mirror.pdb"));
    writeFile(dir + "/set/notes.txt", "not a structure: skipped in a folder\n");
    writeFile(dir + "/list.txt",
              "# proteins\nset/a_model.pdb\n\nset/b_reference.pdb\nset/c_mirror.pdb\n");
  }
  RunResult search(std::vector<std::string> args) {
    args.insert(args.begin(), {"-olog", "/dev/null", "-scan"});
    return runProgram(TJSEARCH_BIN, args, dir);
  }
  TempDir tmp;  // removed with its files after each test
  std::string dir;
};

TEST_F(ScanCli, FragmentAndItsMirrorFoundAtTheirPlace) {
  RunResult r = search({"-if", "fragment.xyz", "-ip", "set/a_model.pdb", "-top", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.out,
      kHeader + "fragment.xyz\tset/a_model.pdb\tA\t11\t18\tA:GLN11\tA:HIS18\t1.000000\n");
  r = search({"-if", "fragment_mirror.xyz", "-ip", "set/a_model.pdb", "-top", "1", "-abs",
              "-rmsd"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(lines(r.out).size(), 2u);
  const std::string want =
      "fragment_mirror.xyz\tset/a_model.pdb\tA\t11\t18\tA:GLN11\tA:HIS18\t-1.000000\t";
  EXPECT_EQ(lines(r.out)[1].substr(0, want.size()), want);
}

TEST_F(ScanCli, TopAndMinSelectTheRightWindows) {
  // Every scored window of the 30-residue model, best first: the table the
  // selections are checked against. (Its strand is flat, so windows wholly
  // inside it have no score and are never hits.)
  const RunResult all =
      search({"-if", "fragment.xyz", "-ip", "set/a_model.pdb", "-top", "100"});
  const std::vector<std::string> table = lines(all.out);
  ASSERT_FALSE(table.empty());
  const std::vector<std::string> ranked(table.begin() + 1, table.end());
  ASSERT_EQ(ranked.size(), 15u);
  const auto field = [](const std::string& row, int k) {
    std::size_t pos = 0;
    for (int i = 0; i < k; ++i) pos = row.find('\t', pos) + 1;
    return row.substr(pos, row.find('\t', pos) - pos);
  };
  const auto scoreOf = [&](const std::string& row) { return std::stod(field(row, 7)); };
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    EXPECT_GE(scoreOf(ranked[i - 1]), scoreOf(ranked[i]));
  }
  struct Case {
    std::vector<std::string> args;
    double min;  // for -min: the bar; else NaN
    std::size_t rows;
  } cases[] = {
      {{"-top", "3"}, NAN, 3},    // the three best
      {{}, NAN, 10},              // ten by default
      {{"-min", "0.5"}, 0.5, 0},  // counted from the table below
      {{"-min", "-1"}, -1.0, 0},
      {{"-min", "1"}, 1.0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    c.args.insert(c.args.begin(), {"-if", "fragment.xyz", "-ip", "set/a_model.pdb"});
    const std::vector<std::string> got = lines(search(c.args).out);
    ASSERT_FALSE(got.empty());
    const std::vector<std::string> rows(got.begin() + 1, got.end());
    if (std::isnan(c.min)) {
      ASSERT_EQ(rows.size(), c.rows);
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ranked[i]);
      continue;
    }
    // Every window at or above the bar, in window order.
    std::size_t expected = 0;
    for (const auto& row : ranked) expected += scoreOf(row) >= c.min;
    EXPECT_EQ(rows.size(), expected);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_GE(scoreOf(rows[i]), c.min);
      if (i > 0) {
        EXPECT_LT(std::stoi(field(rows[i - 1], 3)), std::stoi(field(rows[i], 3)));
      }
    }
  }
}

TEST_F(ScanCli, SeveralProteinsAFolderAndAListGiveTheSameHits) {
  const RunResult named =
      search({"-if", "fragment.xyz", "-ip", "set/a_model.pdb", "-ip",
              "set/b_reference.pdb", "-ip", "set/c_mirror.pdb", "-top", "5"});
  const RunResult folder = search({"-if", "fragment.xyz", "-ip", "set", "-top", "5"});
  const RunResult listed =
      search({"-if", "fragment.xyz", "-ipl", "list.txt", "-top", "5"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(lines(named.out).size(), 6u);
  // The folder's paths are set/NAME, as are those of the list.
  EXPECT_EQ(folder.out, named.out);
  EXPECT_EQ(listed.out, named.out);
}

TEST_F(ScanCli, BadFileAmongGoodOnesIsReportedAndTheScanGoesOn) {
  writeFile(dir + "/bad.xyz", "CA 1 2 3\n");
  const RunResult r =
      search({"-if", "fragment.xyz", "-ip", "set/a_model.pdb", "-ip", "bad.xyz", "-ip",
              "missing.pdb", "-ip", "set/b_reference.pdb", "-top", "2"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "Sorry: bad.xyz line 1: not a number: \"CA\"\n"
            "Sorry: cannot open protein file to scan: missing.pdb\n");
  const std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NE(got[1].find("set/a_model.pdb"), std::string::npos);
  EXPECT_NE(got[2].find("set/b_reference.pdb"), std::string::npos);
}

TEST_F(ScanCli, ShardsMergeToTheUnshardedResult) {
  for (const std::vector<std::string>& pick :
       {std::vector<std::string>{"-top", "7"}, std::vector<std::string>{"-min", "0.2"},
        std::vector<std::string>{"-top", "4", "-abs"}}) {
    SCOPED_TRACE(testing::PrintToString(pick));
    std::vector<std::string> base = {"-if", "fragment.xyz", "-ip", "set"};
    base.insert(base.end(), pick.begin(), pick.end());
    const RunResult whole = search(base);
    std::vector<std::string> merge = {"-merge"};
    merge.insert(merge.end(), pick.begin(), pick.end());
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
      std::vector<std::string> args = base;
      args.insert(args.end(),
                  {"-shard", shard, "-o", std::string("shard") + shard[0] + ".tsv"});
      EXPECT_EQ(search(args).status, 0);
      merge.push_back(std::string("shard") + shard[0] + ".tsv");
    }
    const RunResult merged = runProgram(TJSEARCH_BIN, merge, dir);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
  }
}

TEST_F(ScanCli, SameProteinListedTwiceMergesToTheUnshardedResult) {
  // Two proteins of one name: their hits tie in everything the ranking
  // looks at. Two shards put the copies apart.
  writeFile(dir + "/twice.txt",
            "set/a_model.pdb\nset/b_reference.pdb\nset/a_model.pdb\n");
  const std::vector<std::string> base = {"-if",       "fragment.xyz", "-ipl",
                                         "twice.txt", "-top",         "3"};
  const RunResult whole = search(base);
  EXPECT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> rows = lines(whole.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], rows[2]);  // the best window, once from each copy
  std::vector<std::string> merge = {"-merge", "-top", "3"};
  for (const char* shard : {"1/2", "2/2"}) {
    std::vector<std::string> args = base;
    const std::string name = std::string("twice") + shard[0] + ".tsv";
    args.insert(args.end(), {"-shard", shard, "-o", name});
    const RunResult part = search(args);
    EXPECT_EQ(part.status, 0) << part.err;
    EXPECT_NE(readFile(dir + "/" + name).find("set/a_model.pdb"), std::string::npos);
    merge.push_back(name);
  }
  const RunResult merged = runProgram(TJSEARCH_BIN, merge, dir);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  EXPECT_EQ(merged.out, whole.out);
}

TEST_F(ScanCli, BadSearchOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"-top", "0"}, "Sorry: option -top needs a number of hits from 1 up, not 0\n"},
      {{"-min", "high"}, "Sorry: option -min needs a score, not high\n"},
      {{"-shard", "4/3"}, "Sorry: option -shard needs K/N with 1 <= K <= N, not 4/3\n"},
      {{"-ipl", "nolist.txt"},
       "Sorry: cannot open protein list nolist.txt: No such file or directory\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.err);
    c.args.insert(c.args.begin(), {"-if", "fragment.xyz", "-ip", "set"});
    const RunResult r = search(c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
