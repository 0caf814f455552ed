// TJSearch -scan on structures as they come: every chain (and with
// -allmodels every model) its own trace, no window across a chain break
// unless -breaks, -pchain and -qchain, the warning for a query file that
// says more than its data, and threads that give the bytes of one thread.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run.h"

namespace {

using Point = std::array<double, 3>;

// A chain-like walk of n points 3.8 A apart, turning by a varied angle at
// every point (from a small linear congruential sequence), so that no two
// windows have the same shape; with a break after point gapAfter (1-based),
// the next point is 7 A away.
std::vector<Point> walk(int n, unsigned seed, int gapAfter = 0) {
  std::vector<Point> p;
  double x = 0, y = 0, z = 0, theta = 0.3, phi = 0.1;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    theta += 0.9 + 0.6 * static_cast<double>((seed >> 16) % 1000) / 1000.0;
    seed = seed * 1103515245u + 12345u;
    phi += 0.4 + 0.8 * static_cast<double>((seed >> 16) % 1000) / 1000.0;
    const double step = i == gapAfter ? 7.0 : 3.8;
    if (i > 0) {
      x += step * std::sin(theta) * std::cos(phi);
      y += step * std::sin(theta) * std::sin(phi);
      z += step * std::cos(theta);
    }
    p.push_back({x, y, z});
  }
  return p;
}

// Alpha-carbon records of one chain, residues numbered from 1 (alanines).
std::string chainRecords(char chain, const std::vector<Point>& points) {
  std::string text;
  for (std::size_t i = 0; i < points.size(); ++i) {
    char line[1100];
    std::snprintf(
        line, sizeof line,
        "ATOM  %5zu  CA  ALA %c%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n", i + 1,
        chain, i + 1, points[i][0], points[i][1], points[i][2]);
    text += line;
  }
  return text + "TER\n";
}

// Points first .. last (1-based) as a coordinate file, as printed in the
// PDB records (so that the fragment is exactly the file's).
std::string fragment(const std::vector<Point>& points, int first, int last) {
  std::string text;
  for (int i = first - 1; i < last; ++i) {
    char line[1100];
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", points[i][0], points[i][1],
                  points[i][2]);
    text += line;
  }
  return text;
}

class ChainsCli : public testing::Test {
 protected:
  void SetUp() override {
    const auto a = walk(20, 1), b = walk(20, 2), gapped = walk(20, 3, 10);
    write("two.pdb", chainRecords('A', a) + chainRecords('B', b) + "END\n");
    write("models.pdb", "MODEL        1\n" + chainRecords('A', a) +
                            "ENDMDL\nMODEL        2\n" + chainRecords('A', b) +
                            "ENDMDL\nEND\n");
    write("gap.pdb", chainRecords('A', gapped) + "END\n");
    write("b6.xyz", fragment(b, 6, 13));
    write("gap1.xyz", fragment(gapped, 1, 8));
  }
  void write(const std::string& name, const std::string& text) {
    writeFile(tmp.path + "/" + name, text);
  }
  RunResult search(std::vector<std::string> args) {
    args.insert(args.begin(), {"-olog", "/dev/null"});
    return runProgram(TJSEARCH_BIN, args, tmp.path);
  }
  TempDir tmp;  // removed with its files after each test
};

// The rows of a scan output without its header and closing line, each cut
// before the p-value (the fields that tell where a hit is and its score).
std::vector<std::string> hitsOf(const std::string& out) {
  std::vector<std::string> rows;
  std::size_t pos = out.find('\n') + 1;
  while (pos < out.size() && out.compare(pos, 2, "# ") != 0) {
    const std::size_t end = out.find('\n', pos);
    std::string row = out.substr(pos, end - pos);
    std::size_t cut = row.size();
    for (int k = 0; k < 2; ++k) cut = row.rfind('\t', cut - 1);
    rows.push_back(row.substr(0, cut));
    pos = end + 1;
  }
  return rows;
}

std::string windowsOf(const std::string& out) {
  const std::size_t at = out.rfind("# windows scored\t");
  return at == std::string::npos ? "" : out.substr(at + 17, out.size() - at - 18);
}

TEST_F(ChainsCli, ChainsModelsAndBreaks) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> hits;  // the rows, up to the score
    const char* windows;
  } cases[] = {
      {"a fragment of the second chain is found there",
       {"-if", "b6.xyz", "-ip", "two.pdb", "-top", "1"},
       {"b6.xyz\ttwo.pdb\tB\t1\t6\t13\tB:ALA6\tB:ALA13\t1.000000"},
       "26"},
      {"-pchain leaves the other chains out",
       {"-if", "b6.xyz", "-ip", "two.pdb", "-top", "1", "-pchain", "B"},
       {"b6.xyz\ttwo.pdb\tB\t1\t6\t13\tB:ALA6\tB:ALA13\t1.000000"},
       "13"},
      {"-pchain A has no window of B",
       {"-if", "b6.xyz", "-ip", "two.pdb", "-min", "0.9999995", "-pchain", "A"},
       {},
       "13"},
      {"-qchain B: the query is chain B, found whole",
       {"-if", "two.pdb", "-qchain", "B", "-ip", "two.pdb", "-top", "1"},
       {"two.pdb\ttwo.pdb\tB\t1\t1\t20\tB:ALA1\tB:ALA20\t1.000000"},
       "2"},
      {"without -qchain the query is the first chain",
       {"-if", "two.pdb", "-ip", "two.pdb", "-top", "1"},
       {"two.pdb\ttwo.pdb\tA\t1\t1\t20\tA:ALA1\tA:ALA20\t1.000000"},
       "2"},
      {"the first model only, by default",
       {"-if", "b6.xyz", "-ip", "models.pdb", "-min", "0.9999995"},
       {},
       "13"},
      {"-allmodels: the fragment is in model 2",
       {"-if", "b6.xyz", "-ip", "models.pdb", "-min", "0.9999995", "-allmodels"},
       {"b6.xyz\tmodels.pdb\tA\t2\t6\t13\tA:ALA6\tA:ALA13\t1.000000"},
       "26"},
      // Windows 1-3 and 11-13 lie on either side of the break after point 10.
      {"no window across a chain break",
       {"-if", "gap1.xyz", "-ip", "gap.pdb", "-min", "-1"},
       {},
       "6"},
      {"-breaks scores them",
       {"-if", "gap1.xyz", "-ip", "gap.pdb", "-top", "1", "-breaks"},
       {"gap1.xyz\tgap.pdb\tA\t1\t1\t8\tA:ALA1\tA:ALA8\t1.000000"},
       "13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-scan");
    const RunResult r = search(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(windowsOf(r.out), c.windows);
    const std::vector<std::string> hits = hitsOf(r.out);
    if (c.hits.empty() && std::string(c.what).find("break") != std::string::npos) {
      // Every window scored is listed: their starts skip 4 to 10.
      std::vector<std::string> starts;
      for (const auto& h : hits) {
        std::size_t pos = 0;
        for (int k = 0; k < 4; ++k) pos = h.find('\t', pos) + 1;
        starts.push_back(h.substr(pos, h.find('\t', pos) - pos));
      }
      std::sort(starts.begin(), starts.end());
      EXPECT_EQ(starts, (std::vector<std::string>{"1", "11", "12", "13", "2", "3"}));
    } else {
      EXPECT_EQ(hits, c.hits);
    }
  }
}

TEST_F(ChainsCli, PdbAndMmcifGiveTheSameChainsAndModels) {
  // One structure of two models of chains A (six residues) and B (five) in
  // both formats; its synthetic points are not 3.8 A apart, hence -breaks.
  const std::string data = TEST_DATA_DIR;
  write("two_models.pdb", readFile(data + "/two_models.pdb"));
  write("two_models.cif", readFile(data + "/two_models.cif"));
  // The same PDB file with its model serials right after the record name.
  std::string shortSerials = readFile(data + "/two_models.pdb");
  for (const char* n : {"1", "2"}) {
    const std::string full = std::string("MODEL        ") + n + "\n";
    shortSerials.replace(shortSerials.find(full), full.size(),
                         std::string("MODEL ") + n + "\n");
  }
  write("short_serials.pdb", shortSerials);
  write("q5.xyz", "1 2 3\n4 5 9\n7 1 2\n0 3 1\n2 8 5\n");
  std::string rows[3];
  const char* names[] = {"two_models.pdb", "two_models.cif", "short_serials.pdb"};
  for (int k = 0; k < 3; ++k) {
    const std::string name = names[k];
    SCOPED_TRACE(name);
    const RunResult r = search(
        {"-scan", "-breaks", "-allmodels", "-if", "q5.xyz", "-ip", name, "-min", "-1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(windowsOf(r.out), "6");
    std::vector<std::string> where;
    for (const std::string& hit : hitsOf(r.out)) {
      const std::size_t chain = hit.find('\t', hit.find('\t') + 1) + 1;
      where.push_back(hit.substr(chain, hit.rfind('\t') - chain));
      rows[k] += hit.substr(chain) + "\n";
    }
    EXPECT_EQ(where, (std::vector<std::string>{
                         "A\t1\t1\t5\tA:MET1\tA:SER4", "A\t1\t2\t6\tA:LYS2\tA:VAL6",
                         "B\t1\t1\t5\tB:SER1\tB:ILE5", "A\t2\t1\t5\tA:MET1\tA:SER4",
                         "A\t2\t2\t6\tA:LYS2\tA:VAL6", "B\t2\t1\t5\tB:SER1\tB:ILE5"}));
  }
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_EQ(rows[0], rows[2]);
}

TEST_F(ChainsCli, ChainsThatAreNotThere) {
  const RunResult r =
      search({"-scan", "-if", "b6.xyz", "-ip", "two.pdb", "-pchain", "A,C"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Sorry: two.pdb has no alpha carbon in chain C (chains: A B)\n");
  const RunResult q =
      search({"-scan", "-if", "two.pdb", "-qchain", "C", "-ip", "two.pdb"});
  EXPECT_EQ(q.status, 255);
  EXPECT_EQ(q.err, "Sorry: two.pdb has no alpha carbon in chain C (chains: A B)\n");
  for (const char* bad : {"A,,B", "A,A", ","}) {
    SCOPED_TRACE(bad);
    const RunResult p =
        search({"-scan", "-if", "b6.xyz", "-ip", "two.pdb", "-pchain", bad});
    EXPECT_EQ(p.status, 255);
    EXPECT_NE(p.err.find("Sorry: option -pchain "), std::string::npos) << p.err;
  }
}

TEST_F(ChainsCli, QueryThatSaysMoreThanItsDataIsWarnedAbout) {
  const std::string p = "1 2 3\n4 5 9\n7 1 2\n0 3 1\n2 8 5\n";  // five points
  struct Case {
    const char* what;
    std::string query;
    std::string warning;
  } cases[] = {
      {"a blank line after the third point", p + "\n2 2 2\n3 3 4\n",
       "Warning: q.xyz: the coordinates end at line 5; 2 more lines are not read\n"},
      {"a line with two values", p + "1 2\n2 2 2\n",
       "Warning: q.xyz: the coordinates end at line 5; 2 more lines are not read\n"},
      {"after a header, one line", ">q\n" + p + "\n\n5 5 5\n\n",
       "Warning: q.xyz: the coordinates end at line 6; 1 more line is not read\n"},
      {"ends normally", p, ""},
      {"ends with blank lines", p + "\n \n", ""},
      {"ends with END", p + "END\n", ""},
  };
  write("p.xyz", p);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("q.xyz", c.query);
    // The whole-input comparison tells it, and its result is that of the
    // points read (the same as p.xyz's).
    const RunResult r = search({"-if", "q.xyz", "-ip", "p.xyz"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.warning);
    const std::string whole = search({"-if", "p.xyz", "-ip", "p.xyz"}).out;
    ASSERT_GT(whole.size(), 13u);
    EXPECT_EQ(r.out, "        q.xyz" + whole.substr(13));
  }
  // A scan query cut to three points by a blank line is refused, after the
  // warning.
  write("q.xyz", "1 2 3\n4 5 9\n7 1 2\n\n2 2 2\n3 3 4\n");
  const RunResult s = search({"-scan", "-if", "q.xyz", "-ip", "two.pdb"});
  EXPECT_EQ(s.status, 255);
  EXPECT_EQ(s.err,
            "Warning: q.xyz: the coordinates end at line 3; 2 more lines are not read\n"
            "Sorry: the query q.xyz has 3 points; a scan needs at least 5\n");
}

TEST_F(ChainsCli, ThreadsGiveTheBytesOfOneThread) {
  // A collection of structures of one to three chains and coordinate files,
  // with two files that cannot be read among them: the output and the
  // messages come in list order whatever the threads.
  std::string list;
  for (unsigned k = 0; k < 24; ++k) {
    const std::string name = "p" + std::to_string(10 + k);
    if (k == 5) {
      list += "missing.pdb\n";
    } else if (k == 17) {
      write(name + ".xyz", "1 2 x\n");
      list += name + ".xyz\n";
    } else if (k % 4 == 3) {
      write(name + ".xyz", fragment(walk(30 + static_cast<int>(k), k), 1, 30));
      list += name + ".xyz\n";
    } else {
      std::string text;
      for (unsigned c = 0; c <= k % 3; ++c) {
        text += chainRecords(
            static_cast<char>('A' + c),
            walk(15 + static_cast<int>(3 * k + c), 100 * k + c, static_cast<int>(k % 7)));
      }
      write(name + ".pdb", text);
      list += name + ".pdb\n";
    }
  }
  write("list.txt", list);
  for (const std::vector<std::string>& selection :
       {std::vector<std::string>{"-top", "7", "-rmsd"},
        {"-min", "0.4"},
        {"-maxe", "50"},
        {"-top", "5", "-abs"}}) {
    SCOPED_TRACE(testing::PrintToString(selection));
    std::vector<std::string> args = {"-scan", "-if", "b6.xyz", "-ipl", "list.txt"};
    args.insert(args.end(), selection.begin(), selection.end());
    std::vector<std::string> one = args, many = args;
    one.insert(one.end(), {"-threads", "1"});
    many.insert(many.end(), {"-threads", "3"});
    const RunResult a = search(one), b = search(many);
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    EXPECT_GT(hitsOf(a.out).size(), 2u);
    EXPECT_NE(a.err.find("missing.pdb"), std::string::npos);
    EXPECT_LT(a.err.find("missing.pdb"), a.err.find("p27.xyz"));
  }
}

}  // namespace
