// TJscore end to end on small PDB files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run.h"

namespace {

// Runs TJscore as a separate process and checks its standard output, standard error and exit
// status. Inputs come from the test data folder or are built here as text: caRecord makes one
// alpha-carbon line, helix joins such lines into a spiral, and a test writes the result into a
// temporary directory and runs the program there. score is the short way to start it; runProgram
// is called directly where the streams or the binary differ. Messages quote file names as given on
// the command line, so arguments, working directory and expected text have to change together.
std::string caRecord(int resSeq, double x, double y, double z,
                     const char* name = " CA ") {
  char buf[100];
  // PDB is a fixed-column format: serial in columns 7-11, atom name in 13-16, chain in 22, residue
  // number in 23-26, coordinates in 31-54. Widening one field shifts those behind it. The blank in
  // front of CA matters too, since a name starting in column 13 would read as calcium. While the
  // numbers fit their fields a record is 78 characters and a newline, which buf holds.
  std::snprintf(buf, sizeof buf,
                "ATOM  %5d %-4s GLY A%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n",
                resSeq, name, resSeq, x, y, z);
  return buf;
}

// A helical trace of n residues; mirrored negates every x.
std::string helix(int n, bool mirrored = false, int firstRes = 1) {
  std::string s = "HEADER    TEST\n";
  for (int i = 0; i < n; ++i) {
    // Radius 2.3, 1.75 radians and a rise of 1.5 per residue put neighbouring alpha carbons about
    // 3.8 apart, the usual spacing in a protein chain.
    const double x = 2.3 * std::cos(1.75 * i);
    // Negating one coordinate keeps the distances between points but reverses the handedness, so
    // no rotation can lay the mirrored trace on the plain one. Serial and residue number are the
    // same value, firstRes + i.
    s += caRecord(firstRes + i, mirrored ? -x : x, 2.3 * std::sin(1.75 * i), 1.5 * i);
  }
  return s + "TER\nEND\n";
}

// With the data folder as working directory, tests can give bare file names, and these are what
// the expected messages repeat. Tests that write their own inputs pass their temporary directory
// instead.
RunResult score(const std::vector<std::string>& args,
                const std::string& cwd = TEST_DATA_DIR) {
  return runProgram(TJSCORE_BIN, args, cwd);
}

// Expected on standard error with status 255 when names are lacking, and on standard output with
// status 0 for -h and --help. TJSCORE_BIN is joined in between adjacent literals, so it must be
// defined as a string literal.
const std::string kUsage =
    "TJscore calaculate the TJscore of two aligned protein structures of same size\n"
    "usage: " TJSCORE_BIN
    " pdbfile1 pdbfile2\n"
    "       " TJSCORE_BIN
    " [options] pdbfile -many <list|dir>\n"
    "       " TJSCORE_BIN
    " [options] -all <list|dir>\n"
    "       " TJSCORE_BIN
    " [options] -ensemble <file>\n"
    "       " TJSCORE_BIN
    " [options] pdbfile -traj <file> [-top <file>]\n"
    " Structures are PDB or mmCIF files, plain or gzip-compressed; - reads standard "
    "input. Options may come before or after the names.\n"
    "\n"
    "options:\n"
    "         -chain1 <ID,...>   : chains of the first structure, joined in this order "
    "(its first chain)\n"
    "         -chain2 <ID,...>   : chains of the second structure, joined in this order "
    "(its first chain)\n"
    "         -model1 <N>        : model of the first structure (its first model)\n"
    "         -model2 <N>        : model of the second structure (its first model)\n"
    "         -hetatm            : also HETATM alpha carbons of amino acids (modified "
    "residues such as MSE)\n"
    "         -pair <how>        : pair residues by index (position; the default), "
    "resnum (residue number), align (sequence alignment) or struct (structural "
    "alignment, the mirror image too)\n"
    "         -tmnorm 1|2|avg    : normalise the TM-score by the first structure's "
    "length, "
    "the second's (the default) or their mean\n"
    "         -pairs <file>      : write the pairs of residues compared\n"
    "         -outfmt tsv|json   : the result as a table with a header, or as JSON\n"
    "         -matrix <file>     : write the rotation and translation moving the second "
    "structure onto the first\n"
    "         -sup  <file>       : write the second structure moved onto the first "
    "(.pdb, .cif, .gz by the name)\n"
    "         -profile [W]       : scores of every window of W paired residues (9, at "
    "least 5)\n"
    "         -profout <file>    : write the profile there (after the result)\n"
    "         -plot <file.svg>   : draw the profile (with -traj: every frame's score, "
    "RMSD "
    "and TM-score) as an SVG plot\n"
    "         -view <script>     : write a PyMOL (.pml) or ChimeraX (.cxc) script "
    "showing "
    "the first structure and the -sup file, coloured by the profile\n"
    "         -report <file.html>: write a page that shows the result, both structures "
    "superposed in 3D coloured by the profile, the profile plot and the pairs (-all, "
    "-ensemble: the heatmap)\n"
    "         -quiet             : write no gap lines and no notes on standard error "
    "(errors and warnings stay)\n"
    "         -h                 : this text\n"
    "         --help             : this text\n"
    "         --version          : the version\n"
    "\n"
    "many structures in one run:\n"
    "         -many <list|dir>   : compare the one structure named with every structure "
    "of a list file or folder\n"
    "         -all  <list|dir>   : compare every pair of the structures of a list file "
    "or "
    "folder\n"
    "         -ensemble <file>   : compare every pair of models of one file\n"
    "         -traj <file>       : compare every frame of a trajectory (DCD, or the "
    "models of a structure file) with the structure named\n"
    "         -top  <file>       : the structure of a DCD file's atoms, whose alpha "
    "carbons are compared (the structure named)\n"
    "         -threads <N>       : score the pairs on N threads (every usable core)\n"
    "         -o    <file>       : write the rows there instead of on standard output\n"
    "         -table <file>      : write the square table of scores\n"
    "         -heatmap <file.svg>: draw the square table of scores as an SVG picture\n"
    "         -tableof <name>    : the measure of the table and the heatmap: tjscore "
    "(the default), tmscore, gdt_ts, gdt_ha, lddt, or with -pair struct the "
    "alignment's tmscore1 or tmscore2\n"
    "         -v                 : name each structure file of a folder skipped for its "
    "kind\n";

TEST(TJscoreCli, MessagesAndResults) {
  // A row gives the arguments, then the expected standard output, standard error and status. The
  // gap lines show how far a run got: chain A of the two_models files yields one per reading,
  // chain B none. Two A chains thus give two lines, an unknown chain in the second file comes
  // after one, and an unknown model in the first file comes before any. A third plain word, as in
  // "ignored", draws no warning.
  const CliCase cases[] = {
      {"five-point worked example",
       {"five.pdb", "five_moved.pdb"},
       "TJscore=0.883883 pvalue=0.000001 rmsd=0.301625\n",
       "",
       0},
      {"structure against itself",
       {"five.pdb", "five.pdb", "ignored"},
       "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000\n",
       "",
       0},
      {"no arguments", {}, "", kUsage, 255},
      {"help", {"five.pdb", "-h"}, kUsage, "", 0},
      {"--help", {"--help"}, kUsage, "", 0},
      {"--version", {"--version"}, "TJscore 1.0.0\n", "", 0},
      {"mmCIF against PDB of the same structure",
       {"two_models.cif", "two_models.pdb"},
       "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000\n",
       "there is a gap\nthere is a gap\n",
       0},
      {"chains and models before or after the names",
       {"-chain1", "B", "two_models.pdb", "-model1", "1", "two_models.cif", "-chain2",
        "B", "-model2", "2"},
       "TJscore=1.000000 pvalue=0.000000 rmsd=0.000000\n",
       "",
       0},
      {"chain A against chain B",
       {"two_models.pdb", "two_models.cif", "-chain2", "B"},
       "",
       "there is a gap\nSorry: incompatible file sizes (6/5)\nHint: residues are paired "
       "by "
       "position only between traces of one length: try -pair struct (by structural "
       "alignment) or -pair align (by sequence alignment)\n",
       255},
      {"no such chain",
       {"two_models.pdb", "two_models.cif", "-chain2", "Q"},
       "",
       "there is a gap\nSorry: two_models.cif has no alpha carbon in chain Q (chains: A "
       "B)\n",
       255},
      {"no such model",
       {"-model1", "3", "two_models.pdb", "two_models.cif"},
       "",
       "Sorry: two_models.pdb has no model 3 (models: 1 2)\n",
       255},
      {"model that is no number",
       {"-model1", "x", "two_models.pdb", "two_models.cif"},
       "",
       "Sorry: option -model1 needs a model number from 1 up, not x\n",
       255},
      {"selection option without value",
       {"two_models.pdb", "two_models.cif", "-chain1"},
       "",
       "Sorry: option -chain1 needs a value\n",
       255},
      {"one argument", {"five.pdb"}, "", kUsage, 255},
      {"first cannot be opened",
       {"nope.pdb", "five.pdb"},
       "",
       "cannot open nope.pdb\n",
       255},
      {"second cannot be opened",
       {"five.pdb", "nope.pdb"},
       "",
       "cannot open nope.pdb\n",
       255},
      {"directory", {".", "five.pdb"}, "", "Sorry: cannot read .: Is a directory\n", 255},
      {"coordinate text is not a structure",
       {"five.xyz", "five.pdb"},
       "",
       "Sorry: no alpha carbon in five.xyz\n",
       255},
  };
  for (const auto& c : cases) {
    // Failures reported inside expectRun carry the case name this way; its own source position
    // would be the same for the whole table.
    SCOPED_TRACE(c.name);
    expectRun(score(c.args), c);
  }
}

TEST(TJscoreCli, GeneratedStructures) {
  const TempDir tmp;
  const std::string& dir = tmp.path;
  writeFile(dir + "/h.pdb", helix(12));
  // Same twelve residues as h.pdb with x negated, so only the handedness differs between the two.
  writeFile(dir + "/m.pdb", helix(12, true));
  writeFile(dir + "/h10.pdb", helix(10));
  writeFile(dir + "/h8.pdb", helix(8));
  std::string gap = helix(12);
  // The search stops at the first match, the number field of residue 6. Replacing 5 characters by
  // 5 keeps the columns in place, and the coordinates stay as they were, so the gap.pdb case shows
  // that a jump in numbering alone brings the gap line.
  gap.replace(gap.find("A   6"), 5, "A   9");  // residue 5 is followed by 9
  writeFile(dir + "/gap.pdb", gap);
  std::string cut = helix(12);
  const auto third = cut.find("\nATOM      3") + 50;  // third alpha carbon cut short
  // Erases up to the newline but not the newline itself; otherwise the next record would be joined
  // on and the line would no longer be short.
  cut.erase(third, cut.find('\n', third) - third);
  writeFile(dir + "/cut.pdb", cut);

  writeFile(dir + "/empty.pdb", "");
  // The length is given because the bytes include zeros: built from the bare literal, the string
  // would end after six bytes. The literal is split after \x7f because E is a hex digit and would
  // be taken into the escape.
  writeFile(dir + "/binary.pdb", std::string("\x7f"
                                             "ELF\x02\x01\x00\x00\xff\xfe ATOM\n\x00CA",
                                             18));

  // For rows with status 0 the output column is left blank and is not compared; the loop below
  // only asks for some output. In the row of different sizes, residues 1 to 8 exist in both files
  // and are all GLY, so 0 of 8 pairs differ and the hint proposes pairing by residue number.
  const CliCase cases[] = {
      {"mirror image",
       {"h.pdb", "m.pdb"},
       "",
       "Note: m.pdb is a mirror image of h.pdb (TJscore=-1.000000, pvalue=7.439e-85): "
       "the "
       "two "
       "have opposite handedness\n",
       0},
      {"empty file",
       {"h.pdb", "empty.pdb"},
       "",
       "Sorry: no alpha carbon in empty.pdb\n",
       255},
      {"binary junk",
       {"binary.pdb", "h.pdb"},
       "",
       "Sorry: no alpha carbon in binary.pdb\n",
       255},
      {"different sizes, with the pairing that fits",
       {"h10.pdb", "h8.pdb"},
       "",
       "Sorry: incompatible file sizes (10/8)\nHint: residue names of h10.pdb and h8.pdb "
       "differ at 0 of 8 pairs by residue number: try -pair resnum\n",
       255},
      {"gap warning", {"gap.pdb", "h.pdb"}, "", "there is a gap\n", 0},
      {"record cut short",
       {"h.pdb", "cut.pdb"},
       "",
       "Sorry: cut.pdb line 4: alpha-carbon record has 49 characters, its coordinates "
       "need 54\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = score(c.args, dir);
    // A run that succeeds must print a result, while a run that fails must leave standard output
    // empty, so that a caller never takes half a result for a whole one.
    if (c.status == 0) {
      EXPECT_NE(r.out, "");
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  const RunResult m = score({"h.pdb", "m.pdb"}, dir);
  // The 32 characters end after the fifth decimal of the p-value, leaving its last printed digit
  // open.
  EXPECT_EQ(m.out.substr(0, 32), "TJscore=-1.000000 pvalue=0.00000");
  // The 5 skips "rmsd=" itself. A large value shows that the superposition stays a proper
  // rotation: if reflections were allowed, the mirrored helix would fit with an RMSD near 0.
  EXPECT_GT(std::stod(m.out.substr(m.out.find("rmsd=") + 5)), 1.0);  // not superposable
}

TEST(TJscoreCli, CompressedFilesAndStandardInput) {
  const std::string data = TEST_DATA_DIR;
  const std::string kResult = "TJscore=0.883883 pvalue=0.000001 rmsd=0.301625\n";
  RunResult r = score({"five.pdb", "five_moved.pdb.gz"});
  EXPECT_EQ(r.out, kResult);
  EXPECT_EQ(r.status, 0);
  // The last argument is the file fed to standard input. "-" has no suffix to go by, so the
  // compressed data has to be recognised from its bytes.
  r = runProgram(TJSCORE_BIN, {"five.pdb", "-"}, data, "", "",
                 data + "/five_moved.pdb.gz");
  EXPECT_EQ(r.out, kResult);
  EXPECT_EQ(r.status, 0);
  // Both named "-": standard input can be read once only.
  r = runProgram(TJSCORE_BIN, {"-", "-"}, data, "", "", data + "/five_moved.pdb.gz");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Sorry: both structures name standard input, which can be read only once: "
            "give one of them as a file\n");
  EXPECT_EQ(r.status, 255);

  // The compressed file cut short, and with its deflate data damaged.
  const TempDir tmp;
  const std::string& dir = tmp.path;
  const std::string gz = readFile(data + "/five_moved.pdb.gz");
  // Half of the file keeps the gzip signature but loses the end of the deflate stream and the
  // checksum and length behind it, so a reader must notice that the data stops early.
  writeFile(dir + "/cut.pdb.gz", gz.substr(0, gz.size() / 2));
  std::string damaged = gz;
  // Inverting the bits changes each of the 20 bytes for certain, whatever its value. The first
  // bytes are left alone so that the file is still taken for gzip and the failure comes from its
  // contents.
  for (std::size_t i = 20; i < 40; ++i) damaged[i] = static_cast<char>(~damaged[i]);
  writeFile(dir + "/damaged.pdb.gz", damaged);
  for (const char* name : {"cut.pdb.gz", "damaged.pdb.gz"}) {
    SCOPED_TRACE(name);
    r = score({data + "/five.pdb", name}, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("Sorry: cannot read ") + name +
                         ": gzip data cut short or corrupt\n");
    EXPECT_EQ(r.status, 255);
  }

  // Other compressions are not read: each is named, by both programs,
  // instead of a message about atoms or numbers from its bytes.
  const struct {
    const char* file;
    std::string bytes;
    const char* packing;
  } packed[] = {
      {"a.pdb.bz2", "BZh91AY&SY\x01\x02", "bzip2"},
      {"a.pdb.xz",
       std::string("\xFD"
                   "7zXZ\0\0\x04",
                   8),
       "xz"},
      {"a.pdb.zst", "\x28\xB5\x2F\xFD\x24\x10", "zstd"},
      {"a.zip", "PK\x03\x04\x14\0", "zip"},
  };
  for (const auto& p : packed) {
    SCOPED_TRACE(p.file);
    // Real gzip data follows the foreign signature, so the file is not merely too short to read,
    // and neither program may take it for gzip because of what comes later.
    writeFile(dir + "/" + p.file, p.bytes + gz);
    const std::string message = std::string("Sorry: ") + p.file + " is compressed with " +
                                p.packing +
                                ", which is not read (gzip is): decompress it first\n";
    r = score({data + "/five.pdb", p.file}, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.status, 255);
    r = runProgram(TJSEARCH_BIN, {"-if", p.file, "-ip", p.file}, dir);
    // Searched for rather than compared whole, because TJSearch writes its run summary to standard
    // error unless -olog sends it elsewhere.
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_NE(r.status, 0);
  }
}

TEST(TJscoreCli, FullDiskIsAFailure) {
  // On Linux every write to /dev/full fails with "no space left". Buffered output may meet that
  // error only when it is flushed, so a program that checks nothing after printing would still end
  // with status 0.
  const RunResult r =
      runProgram(TJSCORE_BIN, {"five.pdb", "five.pdb"}, TEST_DATA_DIR, "/dev/full");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Sorry: cannot write the result: No space left on device\n");
}

}  // namespace

namespace {

// An option given with two dashes, as GNU programs spell theirs, is the
// option of one dash: it acts, in both programs, as that option does; a word
// that names no option is warned of and passed over.
TEST(TJscoreCli, OptionsWithTwoDashesAreTheirOneDashNames) {
  TempDir dir;
  const std::string data = TEST_DATA_DIR;
  const struct Case {
    const char* program;
    std::vector<std::string> one, two;  // the same run, spelt both ways
    const char* file;                   // what the option writes
  } cases[] = {
      {TJSCORE_BIN,
       {data + "/five.pdb", data + "/five_moved.pdb", "-matrix", "out"},
       {data + "/five.pdb", data + "/five_moved.pdb", "--matrix", "out"},
       "out"},
      {TJSEARCH_BIN,
       {"-if", data + "/five.xyz", "-ip", data + "/five_moved.xyz", "-olog", "out"},
       {"--if", data + "/five.xyz", "--ip", data + "/five_moved.xyz", "--olog", "out"},
       "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Runs in the temporary directory, where the relative name "out" is created; that is why the
    // inputs are given with the data folder in front.
    const RunResult one = runProgram(c.program, c.one, dir.path);
    const std::string written = readFile(dir.path + "/" + c.file);
    // The first run's file must go before the second run. Left in place, it would satisfy the last
    // comparison even if the two-dash spelling wrote nothing.
    std::remove((dir.path + "/" + c.file).c_str());
    const RunResult two = runProgram(c.program, c.two, dir.path);
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(two.err, one.err);
    // Guards the comparison below: two empty results would be equal and prove nothing.
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(readFile(dir.path + "/" + c.file), written);
  }
  const RunResult unknown =
      runProgram(TJSCORE_BIN, {data + "/five.pdb", data + "/five.pdb", "--nonsense"});
  // An unknown option is no error: the comparison still runs and the status stays 0, with the
  // warning as the only trace.
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.err, "Warning: unknown option --nonsense ignored\n");
}

}  // namespace
