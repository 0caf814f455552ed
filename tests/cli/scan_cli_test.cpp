// TJSearch -scan end to end: a fragment found at its place, selection by
// -top, -min and -maxe, p-values and E-values over the windows of the whole
// run, collections from several -ip, a folder and a list, a bad file among
// good ones, queries and windows without a shape, and shards merged back
// into the unsharded result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "null_model.h"
#include "query_null.h"
#include "run.h"

namespace {

const std::string kHeader =
    "query\tprotein\tchain\tmodel\twindow_start\twindow_end\tresidue_start\tresidue_"
    "end\ttjscore\tpvalue\tevalue\n";

const std::string kWindowsPrefix = "# windows scored\t";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The k-th (0-based) tab-separated field of a row.
std::string field(const std::string& row, std::size_t k) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < k; ++i) pos = row.find('\t', pos) + 1;
  return row.substr(pos, row.find('\t', pos) - pos);
}

// The place of a column in a header line (its newline, if any, ignored).
std::size_t column(const std::string& header, const std::string& name) {
  std::vector<std::string> names;
  std::istringstream in(header.substr(0, header.find('\n')));
  for (std::string f; std::getline(in, f, '\t');) names.push_back(f);
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) ADD_FAILURE() << "no column " << name << " in " << header;
  return static_cast<std::size_t>(at - names.begin());
}

// The rows of a scan output: the lines between its header and its closing
// line, which must both be there.
std::vector<std::string> rowsOf(const std::string& out) {
  const std::vector<std::string> all = lines(out);
  if (all.size() < 2 || all.back().rfind(kWindowsPrefix, 0) != 0) {
    ADD_FAILURE() << "not a whole scan output:\n" << out;
    return {};
  }
  return {all.begin() + 1, all.end() - 1};
}

// The count of a scan output's closing line.
std::uint64_t windowsOf(const std::string& out) {
  const std::vector<std::string> all = lines(out);
  if (all.empty() || all.back().rfind(kWindowsPrefix, 0) != 0) {
    ADD_FAILURE() << "no closing line in:\n" << out;
    return 0;
  }
  return std::stoull(all.back().substr(kWindowsPrefix.size()));
}

std::string printed(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", p);
  return text;
}

class ScanCli : public testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path;
    const std::string data = TEST_DATA_DIR;
    for (const char* f : {"fragment.xyz", "fragment_mirror.xyz", "five.xyz"}) {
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
  // The synthetic traces' alpha carbons are not 3.8 A apart as in a real
  // chain: their windows are scored across what would be chain breaks.
  RunResult search(std::vector<std::string> args) {
    args.insert(args.begin(), {"-olog", "/dev/null", "-scan", "-breaks"});
    return runProgram(TJSEARCH_BIN, args, dir);
  }
  TempDir tmp;  // removed with its files after each test
  std::string dir;
};

TEST_F(ScanCli, FragmentAndItsMirrorFoundAtTheirPlace) {
  RunResult r = search({"-if", "fragment.xyz", "-ip", "set/a_model.pdb", "-top", "1"});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0] + "\n", kHeader);
  const std::string found =
      "fragment.xyz\tset/a_model.pdb\tA\t1\t11\t18\tA:GLN11\tA:HIS18\t1.000000\t";
  EXPECT_EQ(got[1].substr(0, found.size()), found);
  EXPECT_EQ(got[2], "# windows scored\t23");  // 30 residues, windows of 8
  r = search({"-if", "fragment_mirror.xyz", "-ip", "set/a_model.pdb", "-top", "1", "-abs",
              "-rmsd"});
  EXPECT_EQ(r.status, 0);
  got = lines(r.out);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0],
            "query\tprotein\tchain\tmodel\twindow_start\twindow_end\tresidue_start\t"
            "residue_end\ttjscore\trmsd\tpvalue\tevalue");
  const std::string mirror =
      "fragment_mirror.xyz\tset/a_model.pdb\tA\t1\t11\t18\tA:GLN11\tA:HIS18\t-1.000000\t";
  EXPECT_EQ(got[1].substr(0, mirror.size()), mirror);
  EXPECT_EQ(std::count(got[1].begin(), got[1].end(), '\t'), 11);
  EXPECT_EQ(got[2], "# windows scored\t23");
}

TEST_F(ScanCli, TopAndMinSelectTheRightWindows) {
  // Every scored window of the 30-residue model, best first: the table the
  // selections are checked against. Its strand is flat, so the nine windows
  // wholly inside it have no score and are never hits.
  const RunResult all =
      search({"-if", "fragment.xyz", "-ip", "set/a_model.pdb", "-top", "100"});
  const std::vector<std::string> ranked = rowsOf(all.out);
  ASSERT_EQ(ranked.size(), 14u);
  const auto scoreOf = [](const std::string& row) {
    return std::stod(field(row, column(kHeader, "tjscore")));
  };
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
    const RunResult r = search(c.args);
    const std::vector<std::string> rows = rowsOf(r.out);
    EXPECT_EQ(windowsOf(r.out), 23u);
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
        EXPECT_LT(std::stoi(field(rows[i - 1], column(kHeader, "window_start"))),
                  std::stoi(field(rows[i], column(kHeader, "window_start"))));
      }
    }
  }
}

// The points of a coordinate text fixture (a ">" line, then x y z lines).
std::vector<double> fixturePoints(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name);
  std::string line;
  std::vector<double> xyz;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '>') continue;
    std::istringstream words(line);
    for (double v = 0; words >> v;) xyz.push_back(v);
  }
  return xyz;
}

TEST_F(ScanCli, EvalueIsThePvalueTimesTheWindowsOfTheRun) {
  // The p-value is that of the query's own null (fitted on the shipped
  // background), of the least extreme score that prints as the row's (so
  // 1.000000 is taken as 0.9999995); the E-value is that p-value as printed
  // times every window of the run, of all its proteins, as the closing line
  // counts them.
  struct Case {
    std::vector<std::string> args;
    std::string query;
    std::uint64_t windows;  // of the run
  } cases[] = {
      {{"-if", "fragment.xyz", "-ip", "set", "-top", "100", "-abs", "-rmsd"},
       "fragment.xyz",
       3 * 23},
      // A protein shorter than the query has no window.
      {{"-if", "fragment.xyz", "-ip", "set/b_reference.pdb", "-ip", "five.xyz", "-min",
        "-1"},
       "fragment.xyz",
       23},
      {{"-if", "five.xyz", "-ip", "set/b_reference.pdb", "-top", "5"}, "five.xyz", 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const tj::QueryNull null = tj::fitQueryNull(fixturePoints(c.query));
    ASSERT_TRUE(null.own);
    const RunResult r = search(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string header = r.out.substr(0, r.out.find('\n'));
    const std::size_t score = column(header, "tjscore"), p = column(header, "pvalue"),
                      e = column(header, "evalue");
    EXPECT_EQ(windowsOf(r.out), c.windows);
    const std::vector<std::string> rows = rowsOf(r.out);
    EXPECT_FALSE(rows.empty());
    for (const auto& row : rows) {
      SCOPED_TRACE(row);
      const double s = std::stod(field(row, score));
      const double least = std::copysign(std::max(0.0, std::fabs(s) - 5e-7), s);
      EXPECT_EQ(field(row, p), printed(tj::queryPvalue(null, least)));
      EXPECT_EQ(field(row, e),
                printed(std::stod(field(row, p)) * static_cast<double>(c.windows)));
    }
  }
}

TEST_F(ScanCli, VerboseSaysHowTheQueryNullWasMade) {
  const RunResult r = search({"-v", "-if", "fragment.xyz", "-ip", "set"});
  EXPECT_EQ(r.status, 0) << r.err;
  const tj::QueryNull null = tj::fitQueryNull(fixturePoints("fragment.xyz"));
  const std::string expected = "Query null: " + std::to_string(null.windows) +
                               " background windows of 8 points from " +
                               std::to_string(null.proteins) +
                               " proteins scored and fitted in ";
  const std::size_t at = r.err.find(expected);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n', at), r.err.find(" ms\n", at) + 3);
}

TEST_F(ScanCli, MaxeKeepsOnlyHitsOfSmallEvalue) {
  // Each selection with -maxe is the same selection without it, less the
  // rows of E-value above the bar: alone, every hit at or below it, ranked
  // (not only ten); with -top the best N first; with -min the rows at or
  // above the score in file order.
  struct Case {
    std::vector<std::string> withMaxe, without;
    double bar;
    std::size_t fewestKept;
  } cases[] = {
      {{"-maxe", "40"}, {"-top", "1000"}, 40.0, 11},
      {{"-abs", "-maxe", "6"}, {"-abs", "-top", "1000"}, 6.0, 1},
      {{"-top", "14", "-maxe", "6"}, {"-top", "14"}, 6.0, 1},
      {{"-min", "-0.6", "-maxe", "6"}, {"-min", "-0.6"}, 6.0, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.withMaxe));
    for (auto* args : {&c.withMaxe, &c.without}) {
      args->insert(args->begin(), {"-if", "fragment.xyz", "-ip", "set"});
    }
    const RunResult base = search(c.without);
    const std::vector<std::string> all = rowsOf(base.out);
    std::string expected = kHeader;
    std::size_t kept = 0;
    for (const auto& row : all) {
      if (std::stod(field(row, column(kHeader, "evalue"))) > c.bar) continue;
      expected += row + "\n";
      ++kept;
    }
    expected += lines(base.out).back() + "\n";  // the same windows scored
    // The bar drops some rows and keeps some.
    EXPECT_GE(kept, c.fewestKept);
    EXPECT_LT(kept, all.size());
    const RunResult r = search(c.withMaxe);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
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
  EXPECT_EQ(rowsOf(named.out).size(), 5u);
  // The folder's paths are set/NAME, as are those of the list.
  EXPECT_EQ(folder.out, named.out);
  EXPECT_EQ(listed.out, named.out);
}

TEST_F(ScanCli, BadFileAmongGoodOnesIsReportedAndTheScanGoesOn) {
  writeFile(dir + "/bad.xyz", "CA 1 2 3\n");
  RunResult r = search({"-if", "fragment.xyz", "-ip", "set/a_model.pdb", "-ip", "bad.xyz",
                        "-ip", "missing.pdb", "-ip", "set/b_reference.pdb", "-top", "2"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "Sorry: bad.xyz line 1: not a number: \"CA\"\n"
            "Sorry: cannot open protein file to scan: missing.pdb\n");
  const std::vector<std::string> got = rowsOf(r.out);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find("set/a_model.pdb"), std::string::npos);
  EXPECT_NE(got[1].find("set/b_reference.pdb"), std::string::npos);
  EXPECT_EQ(windowsOf(r.out), 2 * 23u);  // the windows of the proteins read
  // A scan that reads no protein at all writes nothing.
  r = search({"-if", "fragment.xyz", "-ip", "bad.xyz", "-ip", "missing.pdb"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
}

TEST_F(ScanCli, QueriesWithoutAShapeAreRefused) {
  // Four points in general position always score +-1, and a flat or
  // collinear query has no handedness to compare.
  struct Case {
    const char* file;
    const char* points;
    const char* err;
  } cases[] = {
      {"four.xyz", "0 0 0\n1 0 0\n0 1 0\n0 0 1\n",
       "Sorry: the query four.xyz has 4 points; a scan needs at least 5\n"},
      {"three.xyz", "0 0 0\n1 0 0\n0 1 0\n",
       "Sorry: the query three.xyz has 3 points; a scan needs at least 5\n"},
      {"plane.xyz", "0 0 0\n1 0 0\n0 1 0\n1 1 0\n2 1 0\n3 2 0\n",
       "Sorry: the query plane.xyz is flat or collinear: no window can be compared with "
       "it\n"},
      {"line.xyz", "0 0 0\n1 1 1\n2 2 2\n3 3 3\n4.5 4.5 4.5\n",
       "Sorry: the query line.xyz is flat or collinear: no window can be compared with "
       "it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(dir + "/" + c.file, c.points);
    const RunResult r = search({"-if", c.file, "-ip", "set", "-o", "res.tsv"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::ifstream(dir + "/res.tsv").good());
  }
  // Five points with a shape are enough.
  const RunResult r = search({"-if", "five.xyz", "-ip", "set", "-top", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rowsOf(r.out).size(), 1u);
}

TEST_F(ScanCli, FlatStretchHoldsNoHit) {
  // Ten points of helix, then sixteen on the plane z = x + y, which their
  // decimal coordinates lie on exactly, so that the windows wholly inside
  // the plane (11 to 19) are flat but for the rounding of binary fractions:
  // some of them may compute to a tiny score, which means nothing. With every
  // score let through (-min -1 -abs), the hits are the ten windows that
  // reach into the helix.
  std::string protein =
      "2.300 0.000 0.000\n-0.399 2.265 1.500\n-2.161 -0.787 3.000\n1.150 -1.992 4.500\n"
      "1.762 1.478 6.000\n-1.762 1.478 7.500\n-1.150 -1.992 9.000\n2.161 -0.787 10.500\n"
      "0.399 2.265 12.000\n-2.300 0.000 13.500\n";
  const double xs[] = {8.1, 6.7, 9.3, 7.2};
  for (int k = 0; k < 16; ++k) {
    char point[64];
    const double x = xs[k % 4], y = 0.1 + 1.3 * k;
    std::snprintf(point, sizeof point, "%.1f %.1f %.1f\n", x, y, x + y);
    protein += point;
  }
  writeFile(dir + "/flat.xyz", protein);
  const RunResult r =
      search({"-if", "fragment.xyz", "-ip", "flat.xyz", "-min", "-1", "-abs"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<int> starts;
  for (const auto& row : rowsOf(r.out))
    starts.push_back(std::stoi(field(row, column(kHeader, "window_start"))));
  EXPECT_EQ(starts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(windowsOf(r.out), 19u);
}

TEST_F(ScanCli, ShardsMergeToTheUnshardedResult) {
  // The same scan in one run, and in two, three and five shards merged: the
  // same bytes, E-values and the closing line's count included, for every
  // way of choosing hits. Of five shards of the three proteins two hold
  // none: their outputs are whole scan outputs without rows.
  const std::vector<std::vector<std::string>> picks = {
      {"-top", "7"},
      {"-min", "0.2"},
      {"-top", "4", "-abs"},
      {"-maxe", "40"},
      {"-maxe", "6", "-abs"},
      {"-min", "-0.6", "-maxe", "6"},
      {"-top", "5", "-maxe", "10", "-rmsd"},
      // A shard drops the rows of its best 14 that are above the bar, so the
      // merge's best 14 reach past the 14th place of the whole run, to rows
      // that pass it.
      {"-top", "14", "-maxe", "6"},
  };
  for (const auto& pick : picks) {
    std::vector<std::string> base = {"-if", "fragment.xyz", "-ip", "set"};
    base.insert(base.end(), pick.begin(), pick.end());
    const RunResult whole = search(base);
    EXPECT_EQ(whole.status, 0) << whole.err;
    for (const int shards : {2, 3, 5}) {
      SCOPED_TRACE(testing::PrintToString(pick) + " in " + std::to_string(shards));
      std::vector<std::string> merge = {"-merge"};
      for (const auto& word : pick) {
        if (word != "-rmsd") merge.push_back(word);
      }
      for (int k = 1; k <= shards; ++k) {
        const std::string shard = std::to_string(k) + "/" + std::to_string(shards);
        const std::string name = "shard" + std::to_string(k) + ".tsv";
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-shard", shard, "-o", name});
        EXPECT_EQ(search(args).status, 0);
        merge.push_back(name);
      }
      const RunResult merged = runProgram(TJSEARCH_BIN, merge, dir);
      EXPECT_EQ(merged.status, 0) << merged.err;
      EXPECT_EQ(merged.out, whole.out);
    }
  }
}

TEST_F(ScanCli, ShardCutShortIsNotMerged) {
  // A shard whose job was stopped before its closing lines: its windows, and
  // so every E-value, are unknown; without its checksum line it may be
  // anything.
  EXPECT_EQ(search({"-if", "fragment.xyz", "-ip", "set", "-shard", "1/2", "-o", "s1.tsv"})
                .status,
            0);
  const std::string whole = readFile(dir + "/s1.tsv");
  ASSERT_GT(whole.size(), 2u);
  const std::size_t checksumAt = whole.rfind('\n', whole.size() - 2) + 1;
  const std::size_t windowsAt = whole.rfind('\n', checksumAt - 2) + 1;
  const struct Case {
    std::string text;
    std::string err;
  } cases[] = {
      {whole.substr(0, checksumAt),
       "s1.tsv: no checksum line after the windows line: the shard was cut short or made "
       "by an earlier TJSearch; make it again"},
      {whole.substr(0, windowsAt),
       "s1.tsv: no closing line with the windows scored (cut short?)"},
  };
  for (const Case& c : cases) {
    writeFile(dir + "/s1.tsv", c.text);
    const RunResult r =
        runProgram(TJSEARCH_BIN, {"-merge", "s1.tsv", "-o", "merged.tsv"}, dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Sorry: " + c.err + "\n");
    EXPECT_FALSE(std::ifstream(dir + "/merged.tsv").good());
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
  const std::vector<std::string> rows = rowsOf(whole.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], rows[1]);  // the best window, once from each copy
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
      {{"-maxe", "-1"}, "Sorry: option -maxe needs an E-value of 0 or more, not -1\n"},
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
