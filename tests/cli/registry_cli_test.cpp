// Output files of both programs: an output that names an input (by any
// path, standard input included) or another output is refused before
// anything is written; a run that fails after its outputs were opened
// leaves every file as it was and no temporary file behind; a run that
// succeeds replaces its outputs whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../dcd_writer.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

// The names of the files that differ between two snapshots.
std::string changes(const std::map<std::string, std::string>& a,
                    const std::map<std::string, std::string>& b) {
  std::string names;
  for (const auto& [name, text] : a) {
    const auto it = b.find(name);
    if (it == b.end() || it->second != text) names += name + " ";
  }
  for (const auto& [name, text] : b)
    if (a.find(name) == a.end()) names += name + " (new) ";
  return names;
}

// Runs program with args in dir: refused with err on standard error and
// status 255, nothing on standard output, and no file of dir changed, none
// added, no temporary file left.
void expectRefused(const std::string& dir, const char* program,
                   const std::vector<std::string>& args, const std::string& err) {
  std::string line;
  for (const auto& a : args) line += a + " ";
  SCOPED_TRACE(line);
  const auto before = snapshot(dir);
  const RunResult r = runProgram(program, args, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, err);
  EXPECT_TRUE(snapshot(dir) == before) << changes(before, snapshot(dir));
}

std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

double rmsdOf(const std::string& line) {
  const std::size_t at = line.find("rmsd=");
  return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + 5);
}

class RegistryCli : public testing::Test {
 protected:
  void SetUp() override {
    const std::string data = TEST_DATA_DIR;
    fs::copy_file(data + "/scan_model.pdb", dir + "/m.pdb");
    fs::copy_file(data + "/scan_reference.pdb", dir + "/r.pdb");
    fs::copy_file(data + "/five.xyz", dir + "/q.xyz");
    fs::copy_file(data + "/five_moved.xyz", dir + "/p.xyz");
    fs::create_directory(dir + "/sub");
    fs::copy_file(data + "/scan_model.pdb", dir + "/sub/s.pdb");
    writeFile(dir + "/list.txt", "m.pdb\n");
    writeFile(dir + "/bad.xyz", "1 2 x\n");
    writeFile(dir + "/res.tsv", "old result\n");
    writeFile(dir + "/m.txt", "old matrix\n");
    // The reference shifted far along x, with one more atom 15,000 A from
    // it, so that one of its moved coordinates no longer fits the PDB
    // columns, whatever the rotation: -sup fails half-way.
    std::istringstream in(readFile(dir + "/r.pdb"));
    std::string far;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ATOM", 0) == 0 && line.size() >= 54) {
        char x[16];
        std::snprintf(x, sizeof x, "%8.3f", std::stod(line.substr(30, 8)) + 5000.0);
        line.replace(30, 8, x);
      }
      if (line.rfind("END", 0) != 0) far += line + "\n";
    }
    far +=
        "HETATM  999  O   HOH A 101    -4000.00-4000.00-4000.00  1.00 20.00           "
        "O\nEND\n";
    writeFile(dir + "/far.pdb", far);
  }

  RunResult search(const std::vector<std::string>& args,
                   const std::string& stdinPath = "/dev/null") {
    return runProgram(TJSEARCH_BIN, args, dir, "", "", stdinPath);
  }
  RunResult score(const std::vector<std::string>& args) {
    return runProgram(TJSCORE_BIN, args, dir);
  }

  TempDir tmp;
  const std::string dir = tmp.path;
};

TEST_F(RegistryCli, RefusedOrFailedRunsChangeNoFile) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {TJSEARCH_BIN,
       {"-if", "q.xyz", "-ip", "p.xyz", "-o", "./q.xyz"},
       "Sorry: output file ./q.xyz is an input file\n"},
      {TJSEARCH_BIN,
       {"-if", "q.xyz", "-ip", "p.xyz", "-olog", "sub/../p.xyz"},
       "Sorry: log file sub/../p.xyz is an input file\n"},
      {TJSEARCH_BIN,
       {"-scan", "-if", "q.xyz", "-ipl", "list.txt", "-o", "list.txt"},
       "Sorry: output file list.txt is an input file\n"},
      {TJSEARCH_BIN,
       {"-scan", "-if", "q.xyz", "-ipl", "list.txt", "-olog", "m.pdb"},
       "Sorry: log file m.pdb is an input file\n"},
      {TJSEARCH_BIN,
       {"-scan", "-if", "q.xyz", "-ip", "sub", "-o", "sub/s.pdb"},
       "Sorry: output file sub/s.pdb is an input file\n"},
      {TJSEARCH_BIN,
       {"-merge", "res.tsv", "-o", "./res.tsv"},
       "Sorry: output file ./res.tsv is an input file\n"},
      {TJSEARCH_BIN,
       {"-if", "q.xyz", "-ip", "p.xyz", "-o", "new.txt", "-olog", "./new.txt"},
       "Sorry: log file ./new.txt and output file new.txt are the same file\n"},
      {TJSEARCH_BIN,
       {"-if", "q.xyz", "-ip", "p.xyz", "-o", "res.tsv", "-olog", "sub/../res.tsv"},
       "Sorry: log file sub/../res.tsv and output file res.tsv are the same file\n"},
      {TJSEARCH_BIN,
       {"-scan", "-if", "bad.xyz", "-ip", "m.pdb", "-o", "res.tsv", "-olog", "new.log"},
       "Sorry: bad.xyz line 1: not a number: \"x\"\n"},
      {TJSCORE_BIN,
       {"m.pdb", "r.pdb", "-matrix", "m.txt", "-profout", "./m.txt"},
       "Sorry: matrix file m.txt and profile file ./m.txt are the same file\n"},
      {TJSCORE_BIN,
       {"m.pdb", "r.pdb", "-sup", "x.pdb", "-matrix", "x.pdb"},
       "Sorry: matrix file x.pdb and superposed file x.pdb are the same file\n"},
      {TJSCORE_BIN,
       {"m.pdb", "r.pdb", "-sup", "o.pdb", "-plot", "./o.pdb"},
       "Sorry: superposed file o.pdb and plot file ./o.pdb are the same file\n"},
      {TJSCORE_BIN,
       {"m.pdb", "r.pdb", "-plot", "./r.pdb"},
       "Sorry: plot file ./r.pdb is an input file\n"},
      {TJSCORE_BIN,
       {"m.pdb", "far.pdb", "-matrix", "m.txt", "-sup", "moved.pdb", "-profout", "p.tsv"},
       "Sorry: cannot write superposed file moved.pdb: line 124: the moved coordinates "
       "do "
       "not fit the PDB columns\n"},
  };
  for (const auto& c : cases) expectRefused(dir, c.program, c.args, c.err);
}

// The alpha carbons of a PDB file's text, x y z each.
std::vector<double> alphaCarbons(const std::string& text) {
  std::vector<double> xyz;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) != 0 || line.size() < 54 || line.substr(12, 4) != " CA ")
      continue;
    for (int k = 0; k < 3; ++k) xyz.push_back(std::stod(line.substr(30 + 8 * k, 8)));
  }
  return xyz;
}

// Every file a run reads, of every reader, is an input that no output may
// name, by any spelling of its path; the run is refused before it writes
// and the file is left as it was.
TEST_F(RegistryCli, EveryFileARunReadsIsAnInputByAnySpelling) {
  const std::vector<double> ca = alphaCarbons(readFile(dir + "/r.pdb"));
  const int atoms = static_cast<int>(ca.size() / 3);
  writeFile(dir + "/run.dcd", tj::test::dcdBytes({ca, ca, ca}, atoms, {}));
  fs::create_symlink("run.dcd", dir + "/link.dcd");
  writeFile(dir + "/pdbs.txt", "m.pdb\nr.pdb\n");
  ASSERT_EQ(search({"-makedb", "d.tjdb", "-ip", "m.pdb"}).status, 0);
  fs::copy_file(std::string(TEST_DATA_DIR) + "/two_models.pdb", dir + "/models.pdb");
  fs::copy_file(dir + "/r.pdb", dir + "/frames.pdb");
  const std::string absolute = dir + "/run.dcd";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string named;  // the output as the message names it
  } cases[] = {
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "run.dcd", "-o", "run.dcd"},
       "output file run.dcd"},
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "run.dcd", "-o", "./run.dcd"},
       "output file ./run.dcd"},
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "run.dcd", "-o", absolute},
       "output file " + absolute},
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "run.dcd", "-o", "link.dcd"},
       "output file link.dcd"},
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "link.dcd", "-o", "sub/../run.dcd"},
       "output file sub/../run.dcd"},
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "run.dcd", "-plot", "run.dcd"},
       "plot file run.dcd"},
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "run.dcd", "-top", "m.pdb", "-o", "./m.pdb"},
       "output file ./m.pdb"},
      {TJSCORE_BIN,
       {"r.pdb", "-traj", "models.pdb", "-o", "models.pdb"},
       "output file models.pdb"},
      {TJSCORE_BIN,
       {"r.pdb", "-many", "pdbs.txt", "-o", "pdbs.txt"},
       "output file pdbs.txt"},
      {TJSCORE_BIN,
       {"r.pdb", "-many", "pdbs.txt", "-o", "./m.pdb"},
       "output file ./m.pdb"},
      {TJSCORE_BIN,
       {"-all", "pdbs.txt", "-table", "sub/../r.pdb"},
       "table file sub/../r.pdb"},
      {TJSCORE_BIN,
       {"-ensemble", "models.pdb", "-o", "./models.pdb"},
       "output file ./models.pdb"},
      {TJSEARCH_BIN,
       {"-scan", "-if", "q.xyz", "-db", "d.tjdb", "-o", "./d.tjdb"},
       "output file ./d.tjdb"},
      {TJSEARCH_BIN,
       {"-scan", "-if", "q.xyz", "-db", "d.tjdb", "-olog", "q.xyz"},
       "log file q.xyz"},
      {TJSEARCH_BIN, {"-makedb", "./m.pdb", "-ip", "m.pdb"}, "trace database ./m.pdb"},
      {TJSEARCH_BIN,
       {"-makedb", "pdbs.txt", "-ipl", "pdbs.txt"},
       "trace database pdbs.txt"},
  };
  for (const auto& c : cases)
    expectRefused(dir, c.program, c.args, "Sorry: " + c.named + " is an input file\n");
}

TEST_F(RegistryCli, ProteinOnStandardInputIsAnInput) {
  const std::string before = readFile(dir + "/p.xyz");
  const RunResult r = search({"-if", "q.xyz", "-ip", "-", "-o", "p.xyz"}, dir + "/p.xyz");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Sorry: output file p.xyz is an input file\n");
  EXPECT_EQ(readFile(dir + "/p.xyz"), before);
}

TEST_F(RegistryCli, SuccessfulRunsReplaceOutputsWhole) {
  // An existing result keeps its permissions; a link keeps pointing at the
  // file it names, which receives the result.
  ASSERT_EQ(::chmod((dir + "/res.tsv").c_str(), 0640), 0);
  fs::create_symlink("m.txt", dir + "/link.txt");
  RunResult r = search(
      {"-scan", "-if", "q.xyz", "-ip", "p.xyz", "-o", "res.tsv", "-olog", "link.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir + "/res.tsv").rfind("query\tprotein\t", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/res.tsv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
  EXPECT_NE(readFile(dir + "/m.txt").find("Search parameters"), std::string::npos);

  // Special files are written in place and may take several outputs.
  r = search({"-if", "q.xyz", "-ip", "p.xyz", "-o", "/dev/null", "-olog", "/dev/null"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  // "-" is standard output.
  r = score({"m.pdb", "r.pdb", "-matrix", "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("# Rigid motion"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(RegistryCli, JsonResultHoldsTheProfile) {
  const RunResult r = score({"m.pdb", "r.pdb", "-outfmt", "json", "-profile", "7"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.find('\n'), r.out.size() - 1);  // one line, one object
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["profile"].size(), 24u);  // 30 points, windows of 7
  EXPECT_EQ(j["profile"][0]["window_start"], 1);
  EXPECT_EQ(j["profile"][23]["window_end"], 30);
  EXPECT_EQ(j["profile"][0]["residue1_start"], "A:MET1");
  EXPECT_TRUE(j["profile"][5]["tjscore"].is_number());
  // A profile file keeps the profile out of the object.
  const RunResult f =
      score({"m.pdb", "r.pdb", "-outfmt", "json", "-profout", "prof.tsv"});
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_FALSE(nlohmann::json::parse(f.out).contains("profile"));
  EXPECT_EQ(readFile(dir + "/prof.tsv").rfind("window_start\t", 0), 0u);
}

TEST_F(RegistryCli, NamesWithTabsStayOneField) {
  fs::copy_file(dir + "/r.pdb", dir + "/a\tb.pdb");
  const RunResult r = score({"m.pdb", "a\tb.pdb", "-outfmt", "tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto fields = tabFields(lastLine(r.out));
  ASSERT_EQ(fields.size(), 20u);
  EXPECT_EQ(fields[2], "a\\tb.pdb");
  const RunResult s = search({"-scan", "-if", "q.xyz", "-ip", "a\tb.pdb", "-top", "1",
                              "-breaks", "-olog", "/dev/null"});
  ASSERT_EQ(s.status, 0) << s.err;
  // The header, the hit, and the closing line with the windows scored.
  std::istringstream rows(s.out);
  std::string hit;
  std::getline(rows, hit);
  std::getline(rows, hit);
  const auto hitFields = tabFields(hit);
  ASSERT_EQ(hitFields.size(), 11u);
  EXPECT_EQ(hitFields[1], "a\\tb.pdb");
  EXPECT_EQ(lastLine(s.out), "# windows scored\t26");
}

TEST_F(RegistryCli, SuperposedModelInTheFormatItsNameAsks) {
  const std::string line = score({"m.pdb", "r.pdb"}).out;
  for (const std::string name :
       {"moved.cif", "moved.pdb.gz", "moved.cif.gz", "moved.ent"}) {
    SCOPED_TRACE(name);
    RunResult r = score({"m.pdb", "r.pdb", "-sup", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line);
    const std::string text = readFile(dir + "/" + name);
    const bool gz = name.size() > 3 && name.substr(name.size() - 3) == ".gz";
    if (gz) {
      EXPECT_EQ(text.substr(0, 2), "\x1f\x8b");
    } else {
      EXPECT_EQ(text.rfind("data_", 0) == 0, name.find(".cif") != std::string::npos);
    }
    // The moved copy lies on the first structure as the printed RMSD says
    // (to the 0.001 A of its coordinates), and is the second structure
    // unchanged in shape.
    EXPECT_NEAR(rmsdOf(score({"m.pdb", name}).out), rmsdOf(line), 1e-3);
    r = score({"r.pdb", name});
    EXPECT_NE(r.out.find("TJscore=1.000000"), std::string::npos) << r.out;
  }
}

}  // namespace
