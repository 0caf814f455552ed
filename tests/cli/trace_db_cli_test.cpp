// TJSearch -makedb and -scan -db end to end, on a collection generated
// here: a database scans to exactly the rows of a scan of its source files
// (with -top, -min, -abs, -maxe, -rmsd, -breaks, -pchain, -allmodels,
// several chains and models, chain breaks, insertion codes, coordinate text
// and mmCIF coordinates finer than thousandths), its shards merge to the
// whole, repeated -db equals the files of both; cut, foreign, damaged (a
// changed byte in each part) and other-version databases and FIFOs are
// refused by name before any row; unreadable
// sources are reported and left out, and a build that reads nothing writes
// no database.
#include <gtest/gtest.h>
#include <sys/stat.h>  // for mkfifo
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run.h"

namespace {

// A chain of n alpha carbons 3.8 A apart on a bent helix, varied by seed;
// with a gap of missing residues (the points after breakAt moved 6 A on).
std::vector<std::array<double, 3>> chainPoints(int n, unsigned seed, int breakAt = -1) {
  std::vector<std::array<double, 3>> p;
  unsigned state = seed * 2654435761u + 1;
  const auto noise = [&state] {
    state = state * 1103515245u + 12345u;
    return (static_cast<double>((state >> 16) & 0x7fff) / 32767.0 - 0.5) * 0.3;
  };
  for (int i = 0; i < n; ++i) {
    const double t = 1.745 * i;
    double shift = i > breakAt && breakAt >= 0 ? 6.0 : 0.0;
    p.push_back({2.3 * std::cos(t) + 0.02 * i + noise() + shift,
                 2.3 * std::sin(t) + noise(), 1.5 * i + noise()});
  }
  return p;
}

std::string pdbChain(char chain, const std::vector<std::array<double, 3>>& p,
                     int firstSeq, int insertionAt = -1) {
  std::string text;
  const char* names[] = {"ALA", "GLY", "MSE", "LYS"};
  int seq = firstSeq;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char icode = ' ';
    if (static_cast<int>(i) == insertionAt) {
      --seq;
      icode = 'A';
    }
    char line[256];
    std::snprintf(
        line, sizeof line,
        "ATOM  %5zu  CA  %s %c%4d%c   %8.3f%8.3f%8.3f  1.00  0.00           C\n", i + 1,
        names[i % 4], chain, seq, icode, p[i][0], p[i][1], p[i][2]);
    text += line;
    ++seq;
  }
  return text + "TER\n";
}

std::string cifChain(char chain, const std::vector<std::array<double, 3>>& p) {
  std::string text =
      "data_FINE\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.auth_asym_id\n"
      "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n";
  for (std::size_t i = 0; i < p.size(); ++i) {
    char line[256];
    std::snprintf(line, sizeof line, "ATOM %zu C CA LEU %c %zu %.5f %.5f %.5f 1\n", i + 1,
                  chain, i + 1, p[i][0], p[i][1], p[i][2]);
    text += line;
  }
  return text;
}

std::string xyzText(const std::vector<std::array<double, 3>>& p, std::size_t first,
                    std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < first + count; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", p[i][0], p[i][1], p[i][2]);
    text += line;
  }
  return text;
}

class TraceDbCli : public testing::Test {
 protected:
  void SetUp() override {
    const auto a = chainPoints(40, 1, 17);
    write("p1.pdb", "MODEL        1\n" + pdbChain('A', a, 1) +
                        pdbChain('B', chainPoints(30, 2), 101) +
                        "ENDMDL\nMODEL        2\n" +
                        pdbChain('A', chainPoints(40, 3), 1) +
                        pdbChain('B', chainPoints(30, 4), 101) + "ENDMDL\nEND\n");
    write("p2.pdb", pdbChain('C', chainPoints(35, 5), -3, 10) + "END\n");
    write("p3.xyz", xyzText(chainPoints(25, 6), 0, 25));
    write("p4.cif", cifChain('A', chainPoints(28, 7)));
    write("query.xyz", xyzText(a, 3, 8));
    write("list.txt", "p1.pdb\np2.pdb\np3.xyz\np4.cif\n");
  }
  void write(const std::string& name, const std::string& text) {
    writeFile(tmp.path + "/" + name, text);
  }
  std::string path(const std::string& name) const { return tmp.path + "/" + name; }
  // A scan's summary goes nowhere; a build has none.
  RunResult search(std::vector<std::string> args) {
    if (args.front() != "-makedb") args.insert(args.begin(), {"-olog", "/dev/null"});
    return runProgram(TJSEARCH_BIN, args, tmp.path);
  }
  // Builds a database of the list's files (and more words); it must succeed.
  void makeDb(const std::string& name, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"-makedb", name, "-ipl", "list.txt"};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = search(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, "");
  }
  TempDir tmp;  // removed with its files after each test
};

TEST_F(TraceDbCli, DatabaseScansGiveTheRowsOfFileScans) {
  makeDb("all.tjdb", {"-allmodels", "-threads", "2"});
  // The database holds its own data: changed sources change nothing.
  const RunResult before = search({"-scan", "-if", "query.xyz", "-db", "all.tjdb"});
  const std::vector<std::vector<std::string>> options = {
      {"-top", "5", "-rmsd"},
      {"-top", "40", "-abs"},
      {"-min", "0.3"},
      {"-min", "0.5", "-abs", "-rmsd"},
      {"-maxe", "1000"},
      {"-top", "3", "-maxe", "1"},
      {"-breaks", "-top", "20"},
      {"-pchain", "A", "-top", "20"},
      {"-pchain", "B,A", "-min", "0"},
      {"-allmodels", "-top", "30", "-rmsd"},
      {"-allmodels", "-min", "0.2", "-threads", "2"},
  };
  for (const auto& more : options) {
    std::string what;
    for (const auto& w : more) what += w + " ";
    SCOPED_TRACE(what);
    std::vector<std::string> files = {"-scan", "-if", "query.xyz", "-ipl", "list.txt"};
    std::vector<std::string> db = {"-scan", "-if", "query.xyz", "-db", "all.tjdb"};
    files.insert(files.end(), more.begin(), more.end());
    db.insert(db.end(), more.begin(), more.end());
    const RunResult fromFiles = search(files);
    const RunResult fromDb = search(db);
    EXPECT_EQ(fromDb.out, fromFiles.out);
    EXPECT_EQ(fromDb.status, fromFiles.status) << fromDb.err << fromFiles.err;
    EXPECT_NE(fromDb.out.find("\n# windows scored\t"), std::string::npos);
  }
  // The fine mmCIF coordinates, the insertion code and the text file all
  // give rows.
  const RunResult wide =
      search({"-scan", "-if", "query.xyz", "-db", "all.tjdb", "-min", "-1"});
  EXPECT_NE(wide.out.find("p4.cif\tA\t1\t"), std::string::npos);
  EXPECT_NE(wide.out.find("C:MSE6A"), std::string::npos) << wide.out;
  EXPECT_NE(wide.out.find("p3.xyz\t-\t-\t"), std::string::npos);
  write("p2.pdb", "not a structure\n");
  std::filesystem::remove(path("p1.pdb"));
  const RunResult after = search({"-scan", "-if", "query.xyz", "-db", "all.tjdb"});
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(after.status, 0);
}

TEST_F(TraceDbCli, ShardsAndRepeatedDatabasesMergeToTheWhole) {
  makeDb("all.tjdb");
  write("first.txt", "p1.pdb\np2.pdb\n");
  write("second.txt", "p3.xyz\np4.cif\n");
  ASSERT_EQ(search({"-makedb", "first.tjdb", "-ipl", "first.txt"}).status, 0);
  ASSERT_EQ(search({"-makedb", "second.tjdb", "-ipl", "second.txt"}).status, 0);
  for (const std::vector<std::string>& pick :
       {std::vector<std::string>{"-top", "7"}, {"-min", "0.4"}, {"-top", "9", "-abs"}}) {
    SCOPED_TRACE(pick.front() + " " + pick[1]);
    std::vector<std::string> whole = {"-scan", "-if", "query.xyz", "-db", "all.tjdb"};
    whole.insert(whole.end(), pick.begin(), pick.end());
    const RunResult all = search(whole);
    ASSERT_EQ(all.status, 0) << all.err;
    std::vector<std::string> files = {"-scan", "-if", "query.xyz", "-ipl", "list.txt"};
    files.insert(files.end(), pick.begin(), pick.end());
    EXPECT_EQ(search(files).out, all.out);
    std::vector<std::string> both = {"-scan",      "-if", "query.xyz",  "-db",
                                     "first.tjdb", "-db", "second.tjdb"};
    both.insert(both.end(), pick.begin(), pick.end());
    EXPECT_EQ(search(both).out, all.out);
    // Four shards of six chains: some entries are cut between two shards.
    std::vector<std::string> merge = {"-merge"};
    merge.insert(merge.end(), pick.begin(), pick.end());
    for (int k = 1; k <= 4; ++k) {
      const std::string out = "shard" + std::to_string(k) + ".tsv";
      std::vector<std::string> shard = whole;
      shard.insert(shard.end(), {"-shard", std::to_string(k) + "/4", "-o", out});
      const RunResult r = search(shard);
      ASSERT_EQ(r.status, 0) << r.err;
      merge.push_back(out);
    }
    const RunResult merged = search(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, all.out);
  }
}

TEST_F(TraceDbCli, BadDatabasesAreRefusedByNameBeforeAnyRow) {
  makeDb("good.tjdb");
  const std::string good = readFile(path("good.tjdb"));
  // A newer version with its header's checksum to match.
  std::string otherVersion = good;
  otherVersion[8] = 7;
  const auto sum = static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(otherVersion.data()), 24));
  for (int k = 0; k < 4; ++k) otherVersion[24 + k] = static_cast<char>(sum >> (8 * k));
  std::string version1 = good;
  version1[8] = 1;
  write("cut.tjdb", good.substr(0, good.size() - 10));
  write("version.tjdb", otherVersion);
  write("v1.tjdb", version1);
  // A changed byte in the header (the build time), a record, the index and
  // the closing record (its flags).
  const std::size_t trailer = good.size() - 64;
  std::size_t indexOffset = 0;
  for (int k = 0; k < 8; ++k) {
    indexOffset |= std::size_t{static_cast<unsigned char>(good[trailer + 8 + k])}
                   << (8 * k);
  }
  const std::pair<const char*, std::size_t> flips[] = {{"header.tjdb", 17},
                                                       {"record.tjdb", 40},
                                                       {"index.tjdb", indexOffset + 9},
                                                       {"trailer.tjdb", trailer + 36}};
  for (const auto& [name, at] : flips) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    write(name, bad);
  }
  ASSERT_EQ(::mkfifo(path("fifo.tjdb").c_str(), 0600), 0);
  const struct {
    const char* db;
    std::string message;
  } cases[] = {
      {"header.tjdb",
       "Sorry: trace database header.tjdb is damaged: its header fails its checksum\n"},
      {"record.tjdb",
       "Sorry: trace database record.tjdb is damaged: the record of chain 1 (at byte 32) "
       "fails its checksum\n"},
      {"index.tjdb",
       "Sorry: trace database index.tjdb is damaged: its index of chains fails its "
       "checksum\n"},
      {"trailer.tjdb",
       "Sorry: trace database trailer.tjdb is damaged: its closing record fails its "
       "checksum\n"},
      {"v1.tjdb",
       "Sorry: trace database v1.tjdb is of format version 1, which carries no "
       "checksums; rebuild it with -makedb\n"},
      {"fifo.tjdb", "Sorry: cannot read trace database fifo.tjdb: not a regular file\n"},
      {"p1.pdb", "Sorry: p1.pdb is not a trace database\n"},
      {"cut.tjdb", "Sorry: trace database cut.tjdb is cut short (no closing record)\n"},
      {"version.tjdb",
       "Sorry: trace database version.tjdb is of format version 7; this TJSearch reads "
       "versions 2 and 3\n"},
      {"none.tjdb",
       "Sorry: cannot open trace database none.tjdb: No such file or directory\n"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.db);
    // A good database before the bad one prints nothing either. A FIFO
    // without a writer must not be waited on: the alarm ends a run that
    // blocks.
    const RunResult r = runProgram(TJSEARCH_BIN,
                                   {"-olog", "/dev/null", "-scan", "-if", "query.xyz",
                                    "-db", "good.tjdb", "-db", bad.db, "-o", "out.tsv"},
                                   tmp.path, RunHooks{[] { ::alarm(30); }, {}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, bad.message);
    EXPECT_FALSE(std::filesystem::exists(path("out.tsv")));
  }
  const RunResult mixed =
      search({"-scan", "-if", "query.xyz", "-db", "good.tjdb", "-ip", "p1.pdb"});
  EXPECT_EQ(mixed.status, 255);
  EXPECT_EQ(mixed.out, "");
  EXPECT_NE(mixed.err.find("either protein files (-ip, -ipl) or trace databases (-db)"),
            std::string::npos);
}

TEST_F(TraceDbCli, EveryChainAskedForMustBeThereAsInAFileScan) {
  // Chain D is only in the second model: there with -allmodels only.
  const std::string model1 = pdbChain('A', chainPoints(30, 8), 1);
  write("late.pdb", "MODEL        1\n" + model1 + "ENDMDL\nMODEL        2\n" + model1 +
                        pdbChain('D', chainPoints(20, 9), 201) + "ENDMDL\nEND\n");
  write("chains.txt", "p1.pdb\np2.pdb\np3.xyz\nlate.pdb\n");
  ASSERT_EQ(search({"-makedb", "first.tjdb", "-ipl", "chains.txt"}).status, 0);
  ASSERT_EQ(search({"-makedb", "every.tjdb", "-ipl", "chains.txt", "-allmodels"}).status,
            0);
  const struct {
    std::vector<std::string> words;
    const char* refusal;  // one of the messages both scans give
  } cases[] = {
      {{"-pchain", "D"}, "Sorry: late.pdb has no alpha carbon in chain D (chains: A)\n"},
      {{"-pchain", "D", "-allmodels"},
       "Sorry: p1.pdb has no alpha carbon in chain D (chains: A B)\n"},
      {{"-pchain", "C,A"}, "Sorry: p2.pdb has no alpha carbon in chain A (chains: C)\n"},
      {{"-pchain", "A,D", "-allmodels", "-threads", "3"},
       "Sorry: p2.pdb has no alpha carbon in chain A (chains: C)\n"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& w : c.words) what += w + " ";
    SCOPED_TRACE(what);
    const bool every =
        std::find(c.words.begin(), c.words.end(), "-allmodels") != c.words.end();
    std::vector<std::string> files = {"-scan",      "-if",  "query.xyz", "-ipl",
                                      "chains.txt", "-min", "0"};
    std::vector<std::string> db = {
        "-scan", "-if", "query.xyz", "-db", every ? "every.tjdb" : "first.tjdb",
        "-min",  "0"};
    files.insert(files.end(), c.words.begin(), c.words.end());
    db.insert(db.end(), c.words.begin(), c.words.end());
    const RunResult fromFiles = search(files);
    const RunResult fromDb = search(db);
    EXPECT_EQ(fromDb.err, fromFiles.err);
    EXPECT_NE(fromDb.err.find(c.refusal), std::string::npos) << fromDb.err;
    EXPECT_EQ(fromDb.out, fromFiles.out);
    EXPECT_EQ(fromDb.status, 255);
    EXPECT_EQ(fromFiles.status, 255);
  }
}

TEST_F(TraceDbCli, BuildsRefuseOtherModesAndWarnOfOutputsTheyDoNotWrite) {
  const struct {
    const char* name;
    std::vector<std::string> more;
    int status;
    std::string err;  // its first line
  } cases[] = {
      {"a second database",
       {"-makedb", "other.tjdb"},
       255,
       "Sorry: option -makedb is given twice: a run writes one database"},
      {"a scan", {"-scan"}, 255, "Sorry: options -makedb and -scan exclude each other"},
      {"a merge",
       {"-merge"},
       255,
       "Sorry: options -makedb and -merge exclude each other"},
      {"a result file",
       {"-o", "rows.tsv"},
       0,
       "Warning: -o has no place with -makedb, which writes only its database; ignored"},
      {"a summary file",
       {"-olog", "log.txt"},
       0,
       "Warning: -olog has no place with -makedb, which writes only its database; "
       "ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-makedb", "built.tjdb", "-ipl", "list.txt"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const RunResult r = runProgram(TJSEARCH_BIN, args, tmp.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << r.err;
    EXPECT_EQ(r.out, "");
    // A refused build writes nothing; a warned one only its database.
    EXPECT_EQ(std::filesystem::exists(path("built.tjdb")), c.status == 0);
    for (const char* never : {"other.tjdb", "rows.tsv", "log.txt"})
      EXPECT_FALSE(std::filesystem::exists(path(never))) << never;
    std::filesystem::remove(path("built.tjdb"));
  }
  // -pchain chooses the chains stored, without a warning: a scan of the
  // database of chain A gives the rows of a file scan of chain A, not those
  // of every chain.
  write("a.txt", "p1.pdb\np4.cif\n");
  const RunResult built = search({"-makedb", "a.tjdb", "-ipl", "a.txt", "-pchain", "A"});
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.err, "");
  const RunResult fromDb = search({"-scan", "-if", "query.xyz", "-db", "a.tjdb"});
  EXPECT_EQ(fromDb.status, 0) << fromDb.err;
  EXPECT_EQ(fromDb.out,
            search({"-scan", "-if", "query.xyz", "-ipl", "a.txt", "-pchain", "A"}).out);
  EXPECT_NE(fromDb.out, search({"-scan", "-if", "query.xyz", "-ipl", "a.txt"}).out);
}

TEST_F(TraceDbCli, UnreadableSourcesAreReportedAndLeftOut) {
  write("bad.pdb", "HEADER    NOTHING\nEND\n");
  write("mixed.txt", "p1.pdb\nbad.pdb\nmissing.pdb\np2.pdb\n");
  const RunResult built = search({"-makedb", "mixed.tjdb", "-ipl", "mixed.txt", "-v"});
  EXPECT_EQ(built.status, 255);
  EXPECT_NE(built.err.find("Sorry: no alpha carbon in bad.pdb\n"), std::string::npos)
      << built.err;
  EXPECT_NE(built.err.find("Sorry: cannot open protein file to scan: missing.pdb\n"),
            std::string::npos);
  EXPECT_NE(built.err.find("Wrote trace database mixed.tjdb: 2 of 4 files"),
            std::string::npos)
      << built.err;
  const RunResult fromDb =
      search({"-scan", "-if", "query.xyz", "-db", "mixed.tjdb", "-top", "20", "-v"});
  EXPECT_EQ(fromDb.status, 0) << fromDb.err;
  EXPECT_EQ(fromDb.out, search({"-scan", "-if", "query.xyz", "-ip", "p1.pdb", "-ip",
                                "p2.pdb", "-top", "20"})
                            .out);
  EXPECT_NE(fromDb.err.find("Trace database mixed.tjdb: built "), std::string::npos);
  EXPECT_NE(fromDb.err.find(" UTC from 2 files (3 chains, "), std::string::npos)
      << fromDb.err;
  // A build that reads no protein leaves no database and no temporary file.
  write("none.txt", "bad.pdb\nmissing.pdb\n");
  const RunResult none = search({"-makedb", "none.tjdb", "-ipl", "none.txt"});
  EXPECT_EQ(none.status, 255);
  EXPECT_NE(none.err.find(
                "Sorry: no protein could be read: no trace database none.tjdb written"),
            std::string::npos);
  for (const auto& file : std::filesystem::directory_iterator(tmp.path)) {
    EXPECT_EQ(file.path().filename().string().find("none.tjdb"), std::string::npos);
  }
  // The database must not replace one of its sources.
  const RunResult onItself = search({"-makedb", "p1.pdb", "-ip", "p1.pdb"});
  EXPECT_EQ(onItself.status, 255);
  EXPECT_EQ(onItself.err, "Sorry: trace database p1.pdb is an input file\n");
}

}  // namespace
