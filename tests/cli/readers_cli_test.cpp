// The programs' input paths: TJscore's two inputs read at the same time with
// messages in the order of one read after the other, lines of any length
// read in bounded memory, and input without newlines refused; text fields of
// mmCIF files cost a line's memory, whatever their size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "run.h"

namespace {

std::string data(const char* name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

// Five alpha carbons of chain A; with gaps, residue numbers that skip twice.
std::string fivePoints(bool gaps) {
  std::string text;
  const int numbers[5] = {1, 2, gaps ? 4 : 3, gaps ? 6 : 4, gaps ? 7 : 5};
  const char* const coords[5] = {"   0.000   0.000   0.000", "   3.800   0.000   0.000",
                                 "   3.800   3.800   0.000", "   0.000   3.800   1.000",
                                 "   0.000   0.000   3.800"};
  for (int i = 0; i < 5; ++i) {
    char line[100];
    std::snprintf(line, sizeof line,
                  "ATOM  %5d  CA  ALA A%4d    %s  1.00 20.00           C\n", i + 1,
                  numbers[i], coords[i]);
    text += line;
  }
  return text + "END\n";
}

TEST(ReadersCli, TwoInputsGiveTheirMessagesInOrder) {
  TempDir dir;
  const std::string gaps = dir.path + "/gaps.pdb", bad = dir.path + "/bad.pdb";
  writeFile(gaps, fivePoints(true));
  writeFile(bad, "ATOM      1  CA  ALA A   1       x.000   0.000   0.000\n");
  const std::string badMessage =
      "Sorry: " + bad + " line 1: columns 31-38 hold no number: \"   x.000\"\n";
  // The first input's warnings, then the second's failure; a failure of
  // the first is all that is said, whatever the second held.
  RunResult r = runProgram(TJSCORE_BIN, {gaps, bad});
  EXPECT_EQ(r.err, "there is a gap\nthere is a gap\n" + badMessage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 255);
  r = runProgram(TJSCORE_BIN, {bad, gaps});
  EXPECT_EQ(r.err, badMessage);
  EXPECT_EQ(r.status, 255);
  r = runProgram(TJSCORE_BIN, {gaps, gaps});
  EXPECT_EQ(r.err, "there is a gap\nthere is a gap\nthere is a gap\nthere is a gap\n");
  EXPECT_EQ(r.out.rfind("TJscore=1.000000 ", 0), 0u) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(ReadersCli, GapLinesOfManyFilesSayWhereTheGapIs) {
  // A single run keeps the bare line; a batch run or a scan, which read
  // many files, names the file, the chain and the residues on either side.
  TempDir dir;
  writeFile(dir.path + "/gaps.pdb", fivePoints(true));
  writeFile(dir.path + "/five.pdb", fivePoints(false));
  writeFile(dir.path + "/list.txt", "gaps.pdb\nfive.pdb\n");
  const std::string named =
      "there is a gap in gaps.pdb chain A between residues 2 and 4\n"
      "there is a gap in gaps.pdb chain A between residues 4 and 6\n";
  const struct {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"a single run",
       TJSCORE_BIN,
       {"gaps.pdb", "five.pdb"},
       "there is a gap\nthere is a gap\n"},
      {"-many", TJSCORE_BIN, {"five.pdb", "-many", "list.txt"}, named},
      {"-all", TJSCORE_BIN, {"-all", "list.txt"}, named},
      {"the models of a trajectory",
       TJSCORE_BIN,
       {"gaps.pdb", "-traj", "gaps.pdb", "-o", "/dev/null"},
       "there is a gap\nthere is a gap\n"  // the reference, read as a single run
       "there is a gap in gaps.pdb model 1 chain A between residues 2 and 4\n"
       "there is a gap in gaps.pdb model 1 chain A between residues 4 and 6\n"},
      {"a scan",
       TJSEARCH_BIN,
       {"-scan", "-if", "five.pdb", "-ip", "gaps.pdb", "-olog", "/dev/null"},
       named},
      {"a scan of every model",
       TJSEARCH_BIN,
       {"-scan", "-if", "five.pdb", "-ip", "gaps.pdb", "-allmodels", "-olog",
        "/dev/null"},
       "there is a gap in gaps.pdb model 1 chain A between residues 2 and 4\n"
       "there is a gap in gaps.pdb model 1 chain A between residues 4 and 6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = runProgram(c.program, c.args, dir.path);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ReadersCli, LongLinesAreReadAndEndlessOnesRefused) {
  TempDir dir;
  // A record followed by 200,000 blanks is read by its first columns.
  std::string longLines = fivePoints(false);
  const std::size_t cut = longLines.find('\n');
  longLines.insert(cut, std::string(200000, ' '));
  const std::string padded = dir.path + "/padded.pdb", plain = dir.path + "/plain.pdb";
  writeFile(padded, longLines);
  writeFile(plain, fivePoints(false));
  const RunResult same = runProgram(TJSCORE_BIN, {plain, plain});
  const RunResult r = runProgram(TJSCORE_BIN, {plain, padded});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, same.out);
  EXPECT_EQ(r.status, 0);

  const CliCase endless[] = {
      {"structure without a newline",
       {plain, "/dev/zero"},
       "",
       "Sorry: /dev/zero line 1 is longer than 256 MiB without a newline: no file of "
       "structures or coordinates has such a line\n",
       255},
      {"coordinates without a newline",
       {"-if", "/dev/zero", "-ip", data("five.xyz")},
       "",
       "Sorry: /dev/zero line 1 is longer than 16 MiB without a newline: no file of "
       "structures or coordinates has such a line\n",
       255},
  };
  expectRun(runProgram(TJSCORE_BIN, endless[0].args), endless[0]);
  const RunResult search = runProgram(TJSEARCH_BIN, endless[1].args);
  EXPECT_NE(search.err.find(endless[1].err), std::string::npos) << search.err;
  EXPECT_EQ(search.status, 255);
}

// The five points of fivePoints(false) as the rows of an _atom_site loop.
const char kFiveRows[] =
    "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
    "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n"
    "ATOM 1 C CA ALA A 1 0.000 0.000 0.000\nATOM 2 C CA ALA A 2 3.800 0.000 0.000\n"
    "ATOM 3 C CA ALA A 3 3.800 3.800 0.000\nATOM 4 C CA ALA A 4 0.000 3.800 1.000\n"
    "ATOM 5 C CA ALA A 5 0.000 0.000 3.800\n";

TEST(ReadersCli, TextFieldsAreReadInBoundedMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  std::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const std::string five = dir.path + "/five.pdb", small = dir.path + "/five.cif",
                    fifo = dir.path + "/feed";
  writeFile(five, fivePoints(false));
  const std::string head = "data_big\n_struct.title\n;A text field\n";
  writeFile(small, head + ";\n" + kFiveRows);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const RunResult same = runProgram(TJSCORE_BIN, {small, five});
  ASSERT_EQ(same.status, 0) << same.err;

  // Standard input: a text field of 400 MB, closed and followed by the
  // atoms, or left open to the end of the input. Either is read within an
  // address space of 64 MB.
  const auto feed = [&](bool closed) {
    return [&, closed](pid_t) {
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::string lines = [] {
        std::string text;
        for (int i = 0; i < 8192; ++i) text += std::string(79, 'x') + "\n";
        return text;
      }();
      bool writing = write(fd, head.data(), head.size()) > 0;
      for (std::size_t sent = 0; writing && sent < (std::size_t{400} << 20);
           sent += lines.size()) {
        writing = write(fd, lines.data(), lines.size()) > 0;
      }
      if (closed && writing) {
        const std::string tail = std::string(";\n") + kFiveRows;
        writing = write(fd, tail.data(), tail.size()) > 0;
      }
      close(fd);
    };
  };
  const auto addressSpace = [] {
    const struct rlimit r { rlim_t{64} << 20, rlim_t{64} << 20 };
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(126);
  };
  const CliCase cases[] = {
      {"a text field of 400 MB", {"-", five}, same.out, "", 0},
      {"a text field open to the end",
       {"-", five},
       "",
       "Sorry: - line 3: not a readable mmCIF file: unterminated text field\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunHooks hooks{addressSpace, feed(c.status == 0)};
    expectRun(runProgram(TJSCORE_BIN, c.args, "", hooks, fifo), c);
  }
}

TEST(ReadersCli, QuietRunsSayNoGapsAndNoNotesButKeepErrorsAndWarnings) {
  TempDir dir;
  const std::string gaps = dir.path + "/gaps.pdb", bad = dir.path + "/bad.pdb",
                    five = dir.path + "/five.xyz", cut = dir.path + "/cut.xyz",
                    folder = dir.path + "/folder";
  writeFile(gaps, fivePoints(true));
  writeFile(bad, "ATOM      1  CA  ALA A   1       x.000   0.000   0.000\n");
  writeFile(five, "1 2 3\n4 5 9\n7 1 2\n0 3 1\n2 8 5\n");
  writeFile(cut, "1 2 3\n4 5 9\n7 1 2\n0 3 1\n2 8 5\n\n3 3 4\n");
  ::mkdir(folder.c_str(), 0755);
  writeFile(folder + "/a.pdb", fivePoints(true));
  writeFile(folder + "/b.pdb", fivePoints(false));
  writeFile(folder + "/c.pdb.bz2", "not read");
  // Coordinates without residues: TJSearch scans them, TJscore's folders skip them.
  writeFile(folder + "/d.xyz", "1 2 3\n4 5 6\n7 8 10\n1 0 0\n2 2 2\n");
  const std::string hpv = data("../../examples/1hpv_ca.pdb"),
                    mirror = data("../../examples/1hpv_mirror.pdb");
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;  // -quiet is added to them
    std::string quietErr;
    int status;
    bool loudSaysMore;  // without -quiet there are gap lines or a note
  } cases[] = {
      {"gap lines of a single run", TJSCORE_BIN, {gaps, gaps}, "", 0, true},
      {"the mirror note", TJSCORE_BIN, {hpv, mirror}, "", 0, true},
      {"an error after gap lines",
       TJSCORE_BIN,
       {gaps, bad},
       "Sorry: " + bad + " line 1: columns 31-38 hold no number: \"   x.000\"\n",
       255,
       true},
      {"a folder's gaps and its file of unknown kind",
       TJSCORE_BIN,
       {"-all", folder},
       "",
       0,
       true},
      {"gap lines of a scan",
       TJSEARCH_BIN,
       {"-scan", "-if", five, "-ip", gaps, "-olog", "/dev/null"},
       "",
       0,
       true},
      {"a warning about the query",
       TJSEARCH_BIN,
       {"-if", cut, "-ip", five, "-olog", "/dev/null"},
       "Warning: " + cut + ": the coordinates end at line 5; 1 more line is not read\n",
       0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    const RunResult loud = runProgram(c.program, args);
    args.push_back("-quiet");
    const RunResult quiet = runProgram(c.program, args);
    EXPECT_EQ(quiet.err, c.quietErr);
    EXPECT_EQ(quiet.status, c.status);
    // Only standard error changes, and only by the lines -quiet drops.
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(loud.status, c.status);
    if (c.loudSaysMore) {
      EXPECT_NE(loud.err, quiet.err);
    } else {
      EXPECT_EQ(loud.err, quiet.err);
    }
  }
}

}  // namespace
