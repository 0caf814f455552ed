// TJSearch end to end: whole stdout and stderr lines and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

// Runs TJSearch as a separate process and compares its result lines, messages and exit status with
// expected text. Tables of cases go through search, which starts the program in the test data
// folder or in a temporary directory holding files the test wrote; runProgram is used directly to
// feed standard input or redirect standard output. The run summary goes to standard error by
// default, so tests interested in other messages send it to /dev/null with -olog. Beyond single
// messages, the cases fix an order of work: what is opened, refused or reported first when several
// things could go wrong.
const std::string kSummary =
    "----------------------------------------------------\n"
    "TJSearch: determinant similarity of a query fragment and a protein\n"
    "----------------------------------------------------\n"
    "\nSearch parameters\n"
    "  input fragment file   : five.xyz\n"
    "  input protein file    : five_moved.xyz\n"
    "----------------------------------------------------\n";

// Unlike TJscore, this program ends with status 0 when started without arguments. It then writes
// this text to standard error, as it does for -h, while --help puts it on standard output.
const std::string kUsage =
    "TJSearch: a program to score the similarity between two protein fragments (of "
    "identical size).\n"
    "Determinant similarity of aligned point sets; sign gives handedness.\n"
    "\n"
    " Data input is in the form of xy files (3 coordinates per line)\n"
    " The -pdbxyz option corresponds to strict PDB format, allowing coordinate numbers "
    "without blanks as separators\n"
    "\n"
    "  usage: TJSearch <args>\n"
    "\n"
    "Generic parameters:\n"
    "         -if   <xyzFich>    : input query fragment to search (xyz format - three "
    "numbers blank separated) (stdin)\n"
    "         -ip   <xyzFich>    : input protein to scan for similar fragments (xyz "
    "format - three numbers blank separated) (stdin)\n"
    "         -pdbxyz            : switch for reading using the xyz 8.3 format (as in "
    "PDB files) (stdin)\n"
    "\n"
    "misc. parameters:\n"
    "         -h                 : To get this information\n"
    "         --help             : this information on standard output\n"
    "         -o    <file>       : write the result to this file, or - for stdout "
    "(stdout)\n"
    "         -olog <file>       : write the run summary to this file, or to stdout or "
    "stderr (stderr)\n"
    "         -v                 : report progress on standard error\n"
    "         -quiet             : write no gap lines and no notes on standard error "
    "(errors and warnings stay)\n"
    "         -dbg               : accepted; changes nothing\n"
    "         --version          : print the version\n"
    "\n"
    "search parameters:\n"
    "         -scan              : score the query against every window of each protein\n"
    "         -top  <N>          : report the N best windows (10)\n"
    "         -min  <S>          : report every window scoring at least S instead\n"
    "         -maxe <E>          : keep only hits of E-value at most E (alone: every "
    "such hit, best first)\n"
    "         -abs               : rank by the score's magnitude, so that mirror images "
    "(near -1) count too\n"
    "         -rmsd              : add the RMSD of each reported window after "
    "superposition\n"
    "         -report <file.html>: write a page with the hits and the best hits' windows "
    "on their chains in 3D\n"
    "         -ipl  <list>       : a file of protein paths, one per line\n"
    "         -shard <K/N>       : scan only the K-th of N equal parts of the protein "
    "list\n"
    "         -pchain <ID,...>   : scan only these chains of every protein structure "
    "(all chains)\n"
    "         -qchain <ID>       : the chain of a query structure (its first chain)\n"
    "         -allmodels         : scan every model of a protein structure (the first)\n"
    "         -breaks            : also score windows over chain breaks (alpha carbons "
    "over 4.2 A apart)\n"
    "         -threads <N>       : scan the proteins on N threads (every usable core)\n"
    "         -merge             : combine shard outputs (the other words) into one "
    "result\n"
    "         -makedb <db>       : read the proteins (-ip, -ipl) once and write their "
    "chains to a trace database\n"
    "         -db   <db>         : scan this trace database instead of files (may be "
    "repeated)\n"
    " -ip may be repeated and may name a folder of structures. Inputs may also be PDB or "
    "mmCIF files (alpha carbons: of the first chain, or with -scan of every chain of a "
    "protein, each chain on its own), plain or gzip-compressed; - reads standard "
    "input.\n";

// The default folder lets cases name data files without a path, which matters because the result
// line and the summary repeat the names as given.
RunResult search(const std::vector<std::string>& args,
                 const std::string& cwd = TEST_DATA_DIR) {
  return runProgram(TJSEARCH_BIN, args, cwd);
}

TEST(TJSearchCli, MessagesAndResults) {
  // Names are right-aligned in 13 columns: five.xyz has 8 characters and gets 5 blanks, while
  // five_moved.xyz has 14 and simply runs over. Renaming an input therefore changes the blanks
  // expected here.
  const std::string kResult = "     five.xyz five_moved.xyz 0.883883\n";
  // Inputs of different size print nothing and still end with status 0; only -v explains why. An
  // option takes the next word as its value even if it starts with a dash, so "-if -v" looks for a
  // file called -v. Help wins over other mistakes: in "help anywhere" the final -ip has no value,
  // yet no complaint appears. The "same file twice" row reuses kSummary up to its protein line and
  // supplies the rest itself.
  const CliCase cases[] = {
      {"score of two five-point files",
       {"-if", "five.xyz", "-ip", "five_moved.xyz"},
       kResult,
       kSummary,
       0},
      {"summary on stdout ahead of the result",
       {"-olog", "stdout", "-if", "five.xyz", "-ip", "five_moved.xyz"},
       kSummary + kResult,
       "",
       0},
      {"verbose progress",
       {"-v", "-olog", "stdout", "-if", "five.xyz", "-ip", "five_moved.xyz"},
       kSummary + kResult,
       "Reading five.xyz\n  Read 5 coordinates\nReading five_moved.xyz\n  Read 5 "
       "coordinates\n",
       0},
      {"same file twice",
       {"-olog", "stdout", "-if", "five.xyz", "-ip", "five.xyz"},
       kSummary.substr(0, kSummary.find("  input protein")) +
           "  input protein file    : five.xyz\n"
           "----------------------------------------------------\n"
           "     five.xyz      five.xyz 1.000000\n",
       "",
       0},
      {"fixed columns",
       {"-pdbxyz", "-olog", "/dev/null", "-if", "five_fixed.xyz", "-ip",
        "five_fixed.xyz"},
       "five_fixed.xyz five_fixed.xyz 1.000000\n",
       "",
       0},
      {"different sizes: nothing printed",
       {"-olog", "/dev/null", "-if", "five.xyz", "-ip", "six.xyz"},
       "",
       "",
       0},
      {"different sizes, verbose",
       {"-v", "-olog", "/dev/null", "-if", "five.xyz", "-ip", "six.xyz"},
       "",
       "Reading five.xyz\n  Read 5 coordinates\nReading six.xyz\n  Read 6 coordinates\n"
       "Input data of different size 5 6 \n",
       0},
      {"no arguments", {}, "", kUsage, 0},
      {"--help", {"--help"}, kUsage, "", 0},
      {"--version", {"--version"}, "TJSearch 1.0.0\n", "", 0},
      {"structure files as inputs",
       {"-olog", "/dev/null", "-if", "five.pdb", "-ip", "five_moved.pdb"},
       "     five.pdb five_moved.pdb 0.883883\n",
       "",
       0},
      {"help anywhere", {"-if", "five.xyz", "-h", "-ip"}, "", kUsage, 0},
      {"protein missing",
       {"-if", "five.xyz"},
       "",
       "Sorry: must specify input data\n",
       255},
      {"query missing", {"-ip", "five.xyz"}, "", "Sorry: must specify input data\n", 255},
      {"query cannot be opened",
       {"-if", "nope.xyz", "-ip", "five.xyz"},
       "",
       "Sorry: cannot open xyz file for query: nope.xyz\n",
       255},
      {"protein cannot be opened",
       {"-olog", "/dev/null", "-if", "five.xyz", "-ip", "nope.xyz"},
       "",
       "Sorry: cannot open protein file to scan: nope.xyz\n",
       255},
      {"value that looks like an option",
       {"-if", "-v", "-ip", "five.xyz"},
       "",
       "Sorry: cannot open xyz file for query: -v\n",
       255},
      {"option without value",
       {"-if", "five.xyz", "-ip", "five.xyz", "-olog"},
       "",
       "Sorry: option -olog needs a value\n",
       255},
      {"unknown word warned about",
       {"-olog", "/dev/null", "-x", "-if", "five.xyz", "-ip", "five.xyz"},
       "     five.xyz      five.xyz 1.000000\n",
       "Warning: unknown option -x ignored\n",
       0},
      {"directory as input",
       {"-olog", "/dev/null", "-if", ".", "-ip", "five.xyz"},
       "",
       "Sorry: cannot read .: Is a directory\n",
       255},
  };
  for (const auto& c : cases) {
    // Names the row in failure messages, which would otherwise point to the same line for the
    // whole table.
    SCOPED_TRACE(c.name);
    expectRun(search(c.args), c);
  }
}

TEST(TJSearchCli, BadInputIsRejectedWithNothingOnStdout) {
  const TempDir tmp;
  const std::string& dir = tmp.path;
  struct Case {
    const char* name;
    std::string text;
    std::string err;
  } cases[] = {
      {"label column", "CA 1 2 3\nCA 4 5 6\n",
       "Sorry: q.xyz line 1: not a number: \"CA\"\n"},
      {"glued number", ">h\n1 2 3\n4 5 12abc\n",
       "Sorry: q.xyz line 3: not a number: \"12abc\"\n"},
      {"values that are not whole points", "1 2 3 4\n5 6 7 8\n",
       "Sorry: q.xyz holds 8 values, not whole x y z points\n"},
      {"empty file", "", "Sorry: no coordinates in q.xyz\n"},
      {"header only", ">nothing here\n", "Sorry: no coordinates in q.xyz\n"},
      {"byte 255 in a value", "1 2 3\n4 5 6\xff\n",
       "Sorry: q.xyz line 2: not a number: \"6\xff\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/q.xyz", c.text);
    // The protein is sound and has five points, so a failure can only come from the query. Both
    // files are written anew for each case, q.xyz with that case's text.
    writeFile(dir + "/p.xyz", "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n");
    // With the summary sent to /dev/null, standard error holds the one message and can be compared
    // whole.
    const RunResult r =
        search({"-olog", "/dev/null", "-if", "q.xyz", "-ip", "p.xyz"}, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 255);
  }
}

TEST(TJSearchCli, QueryAndFirstProteinSayWhatTheySayInTurn) {
  // The query and the first protein are read at the same time; standard
  // error gives what each says as reading them in turn does, and nothing of
  // the protein's when the query cannot be read.
  const TempDir tmp;
  const std::string& dir = tmp.path;
  const std::string points = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n";
  // One extra line here and two in p.xyz make the warnings differ in count and wording ("1 more
  // line is", "2 more lines are"), so a swap of the two files' messages would show.
  writeFile(dir + "/q.xyz", points + "x\n");
  writeFile(dir + "/p.xyz", points + "y\nz\n");
  // Here the stray word stands in a line that began with numbers, which is an error; a stray line
  // after whole points, as in q.xyz, only brings a warning.
  writeFile(dir + "/bad.xyz", "1 2 3\n4 5 six\n");
  const std::string qSays =
      "Reading q.xyz\nWarning: q.xyz: the coordinates end at line 5; 1 more line is "
      "not read\n  Read 5 coordinates\n";
  const std::string pSays =
      "Reading p.xyz\nWarning: p.xyz: the coordinates end at line 5; 2 more lines are "
      "not read\n  Read 5 coordinates\n";
  // The last two cases differ in what a failure stops. A bad query ends the run, and nothing about
  // p.xyz may appear although it is read at the same time. A bad first protein is reported and the
  // next one is still read, but the run ends with status 255. In the case with two proteins q.xyz
  // serves as query and as protein, so its warning appears twice.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {"both warn", {"-if", "q.xyz", "-ip", "p.xyz"}, qSays + pSays, 0},
      {"both warn, two proteins",
       {"-if", "q.xyz", "-ip", "p.xyz", "-ip", "q.xyz"},
       qSays + pSays +
           "Reading q.xyz\nWarning: q.xyz: the coordinates end at line 5; 1 "
           "more line is not read\n  Read 5 coordinates\n",
       0},
      {"query cannot be read",
       {"-if", "bad.xyz", "-ip", "p.xyz"},
       "Reading bad.xyz\nSorry: bad.xyz line 2: not a number: \"six\"\n",
       255},
      {"first protein cannot be read",
       {"-if", "q.xyz", "-ip", "bad.xyz", "-ip", "p.xyz"},
       qSays + "Reading bad.xyz\nSorry: bad.xyz line 2: not a number: \"six\"\n" + pSays,
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // -v brings the "Reading" and "Read 5 coordinates" lines that reveal the order; the summary is
    // sent away so that it does not mix with them.
    std::vector<std::string> args = {"-v", "-olog", "/dev/null"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = search(args, dir);
    // Compared as one string, so the order of the messages is tested along with their text.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(TJSearchCli, OutputFiles) {
  const TempDir tmp;
  const std::string& dir = tmp.path;
  // The inputs are copies in the temporary directory because this test names them as outputs too;
  // the shared data files must not be put at risk.
  const std::string five = readFile(std::string(TEST_DATA_DIR) + "/five.xyz");
  writeFile(dir + "/q.xyz", five);
  writeFile(dir + "/p.xyz", five);

  // -o and -olog with file names: the result and the summary go there.
  RunResult r =
      search({"-if", "q.xyz", "-ip", "p.xyz", "-o", "res.txt", "-olog", "run.log"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir + "/res.txt"), "        q.xyz         p.xyz 1.000000\n");
  // Looks for a single line of the summary, enough to show that it reached the log file; the
  // checks above show that neither stream received anything.
  EXPECT_NE(readFile(dir + "/run.log").find("  input protein file    : p.xyz\n"),
            std::string::npos);

  // An output naming an input, by another path, is refused before truncation.
  for (const char* option : {"-o", "-olog"}) {
    SCOPED_TRACE(option);
    // "./p.xyz" and "p.xyz" are different strings for the same file, so comparing names would not
    // catch the clash.
    r = search({"-if", "q.xyz", "-ip", "p.xyz", option, "./p.xyz"}, dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is an input file\n"), std::string::npos) << r.err;
    // Opening a file for writing empties it, so unchanged contents prove that the refusal came
    // before the output was opened.
    EXPECT_EQ(readFile(dir + "/p.xyz"), five);
    // Leaves the directory and comes back by its last component: for /tmp/abc the path is
    // ../abc/q.xyz. This time the output clashes with the query rather than the protein.
    r = search({"-if", "q.xyz", "-ip", "p.xyz", option,
                "../" + dir.substr(dir.rfind('/') + 1) + "/q.xyz"},
               dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(readFile(dir + "/q.xyz"), five);
  }

  // Outputs that cannot be created fail before any coordinates are read.
  r = search({"-if", "q.xyz", "-ip", "p.xyz", "-olog", "no/such/dir/run.log"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(
      r.err,
      "Sorry: cannot create log file no/such/dir/run.log: No such file or directory\n");
  // -olog is not given, so the summary would go to standard error. The exact comparison below thus
  // also shows that the output file is created before any summary is written.
  r = search({"-if", "q.xyz", "-ip", "p.xyz", "-o", "no/such/dir/res.txt"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "Sorry: cannot create output file no/such/dir/res.txt: No such file or "
            "directory\n");

  // A query that cannot be opened creates no log file.
  r = search({"-if", "nope.xyz", "-ip", "p.xyz", "-olog", "never.log"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(readFile(dir + "/never.log"), "");
  // readFile gives an empty string for a file that does not exist as well as for an empty one, so
  // only access with F_OK can tell that no log was created.
  EXPECT_NE(access((dir + "/never.log").c_str(), F_OK), 0);
}

TEST(TJSearchCli, StandardInputAndCompressedInputs) {
  const std::string data = TEST_DATA_DIR;
  // Query and protein are of different kinds here, a compressed PDB file and plain coordinates on
  // standard input. The result line shows "-" as the protein's name, padded to the same 13
  // columns.
  const RunResult r = runProgram(
      TJSEARCH_BIN, {"-olog", "/dev/null", "-if", "five_moved.pdb.gz", "-ip", "-"}, data,
      "", "", data + "/five.xyz");
  EXPECT_EQ(r.out, "five_moved.pdb.gz             - 0.883883\n");
  EXPECT_EQ(r.status, 0);
  // Standard input is read once: the query and a protein (named, listed, or
  // the list itself) cannot both be read from it.
  const TempDir tmp;
  // A list whose only entry is "-" names standard input indirectly, so the clash can be found only
  // after the list has been read.
  writeFile(tmp.path + "/dash.txt", "-\n");
  // The clash must be found wherever it sits: in a first or a later -ip, in -ipl as the list
  // itself, inside a list, and with -scan.
  const std::vector<std::vector<std::string>> twice = {
      {"-if", "-", "-ip", "-"},          {"-if", "-", "-ip", "five.xyz", "-ip", "-"},
      {"-if", "-", "-ipl", "-"},         {"-if", "-", "-ipl", tmp.path + "/dash.txt"},
      {"-scan", "-if", "-", "-ip", "-"},
  };
  // args is a copy because the loop adds words to it. The trace is taken before that, so a failure
  // shows just the words that set the case apart.
  for (std::vector<std::string> args : twice) {
    SCOPED_TRACE(testing::PrintToString(args));
    args.insert(args.begin(), {"-olog", "/dev/null"});
    const RunResult both =
        runProgram(TJSEARCH_BIN, args, data, "", "", data + "/five.xyz");
    // Even with five.xyz named ahead of the second "-", no result may be printed: the clash is
    // refused before the first protein is scored.
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(
        both.err,
        "Sorry: the query and a protein both name standard input, which can be read "
        "only once: give one of them as a file\n");
    EXPECT_EQ(both.status, 255);
  }
}

TEST(TJSearchCli, FullDiskIsAFailure) {
  // Only standard output is the full device; the summary goes to /dev/null, so the write error
  // stands alone on standard error.
  const RunResult r = runProgram(
      TJSEARCH_BIN, {"-olog", "/dev/null", "-if", "five.xyz", "-ip", "five.xyz"},
      TEST_DATA_DIR, "/dev/full");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Sorry: cannot write the result to stdout: No space left on device\n");
}

}  // namespace
