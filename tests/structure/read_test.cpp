// Structure input: formats by content, gzip, standard input, the same
// trace from PDB and mmCIF, chain and model selection and their errors,
// coordinate text where it is read and where it is not, and the content kept
// whole and read again.
#include "read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "memory_stream.h"

using namespace tj;

namespace {

std::string dataPath(const char* name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

// A failed open or read is told by message alone, so tests check that it is empty before they rely
// on the trace.
struct Outcome {
  Trace trace;
  std::string message;  // empty: read fine
};

// The path is also handed to readStructure as the name to use in its messages, which is why
// expected messages are built from the same path. Warnings are thrown away here; request keeps
// them.
Outcome read(const std::string& path, const Selection& selection = {}) {
  Outcome o;
  StructureInput input;
  if (openStructure(path, input)) {
    o.message = "cannot open";
    return o;
  }
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (auto m = readStructure(input, path, ReadRequest{selection}, o.trace, sink))
    o.message = m->message;
  std::fclose(sink);
  return o;
}

// The outcome of a request on name, with the warnings written.
struct Requested {
  Trace trace;
  std::string message;   // empty: read fine
  std::string warnings;  // what the read wrote there
};

// Unlike read, this takes the whole ReadRequest, so a test can also allow coordinate text or ask
// for the content to be kept. When the open fails, trace and warnings stay empty.
Requested request(const std::string& name, const ReadRequest& what) {
  Requested r;
  StructureInput input;
  if (const Failure open = openStructure(name, input)) {
    r.message = open->message;
    return r;
  }
  MemoryStream warnings;
  if (const Failure m = readStructure(input, name, what, r.trace, warnings.stream))
    r.message = m->message;
  // Warnings are collected after a failed read too, so a case that expects an error also checks
  // that nothing else was written.
  r.warnings = warnings.text();
  return r;
}

// A folder of this test program's own, removed with its files when the
// program ends, so that the tests leave nothing behind.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string pattern = std::string(testing::TempDir()) + "/tjinput.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real folder name only after the call. Without the folder no temporary path would be
    // usable, hence the abort.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
};

std::string tempPath(const char* name) {
  // The static is built on the first call and destroyed at program exit, so all tests share one
  // folder. A name used twice means the same file, and opening it with "w" replaces the earlier
  // content.
  static const ScratchDir scratch;
  return scratch.path + "/" + name;
}

TEST(readStructure, PdbAndMmcifOfOneStructureGiveTheSameTrace) {
  const Outcome pdb = read(dataPath("two_models.pdb"));
  const Outcome cif = read(dataPath("two_models.cif"));
  ASSERT_EQ(pdb.message, "");
  ASSERT_EQ(cif.message, "");
  EXPECT_EQ(pdb.trace.format, StructureFormat::kPdb);
  EXPECT_EQ(cif.trace.format, StructureFormat::kMmcif);
  // The coordinates are compared exactly, with no tolerance: both readers must turn the same
  // decimal text into the same doubles.
  EXPECT_EQ(pdb.trace.xyz, cif.trace.xyz);
  ASSERT_EQ(pdb.trace.residues.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pdb.trace.residues[i].chain, cif.trace.residues[i].chain);
    EXPECT_EQ(pdb.trace.residues[i].seq, cif.trace.residues[i].seq);
    EXPECT_EQ(pdb.trace.residues[i].icode, cif.trace.residues[i].icode);
    EXPECT_EQ(pdb.trace.residues[i].name, cif.trace.residues[i].name);
  }
  // The third residue carries an insertion code, so the comparison of icode above is not merely
  // one of blanks.
  EXPECT_EQ(pdb.trace.residues[2].icode, 'A');
}

// A PDB record of an alpha carbon at (x, 0, 0).
std::string caRecord(int serial, const char* chain, int seq, double x) {
  // The chain has to be a single character: it fills column 22, and a longer one would shift the
  // residue number and the coordinates out of their columns.
  char line[96];
  std::snprintf(line, sizeof line,
                "ATOM  %5d  CA  ALA %s%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", serial,
                chain, seq, x, 0.0, 0.0);
  return line;
}

TEST(readStructure, MessagesOfManyModelsStayShort) {
  // 70 one-atom models: the message for a model not there lists 64 of them.
  std::string text;
  // Each model holds one atom whose x is the model number, and the numbers run from 1 to 70, so 99
  // is sure to be missing.
  for (int m = 1; m <= 70; ++m)
    text += "MODEL     " + std::to_string(m) + "\n" + caRecord(1, "A", 1, m) + "ENDMDL\n";
  StructureInput input;
  openStructureText(text, input);
  Selection selection;
  selection.model = 99;
  Trace trace;
  MemoryStream warnings;
  const Failure problem =
      readStructure(input, "many.pdb", ReadRequest{selection}, trace, warnings.stream);
  ASSERT_TRUE(problem);
  std::string listed;
  // The numbers are joined by single spaces, with none before the first. The 70 - 64 = 6 models
  // left over are only counted in the message.
  for (int m = 1; m <= 64; ++m) listed += (m > 1 ? " " : "") + std::to_string(m);
  EXPECT_EQ(problem->message,
            "Sorry: many.pdb has no model 99 (models: " + listed + " and 6 more)");
}

TEST(readStructure, SelectionInBothFormats) {
  // A Selection is written as its chains and then its model, where 0 asks for no particular model
  // and gives the first one. In the data, the first points of model 2 are those of model 1 with 10
  // added: chain A starts at (1, 2, 3) and (11, 12, 13), chain B at (7, 8, 9) and (17, 18, 19).
  struct Case {
    const char* name;
    Selection selection;
    std::vector<double> firstPoint;  // empty: an error is expected
    std::size_t points;
    const char* message;  // or, on success, the trace's chains
  } cases[] = {
      {"first chain of first model", {}, {1, 2, 3}, 6, "A"},
      {"chain B", {{"B"}, 0}, {7, 8, 9}, 5, "B"},
      {"model 2", {{}, 2}, {11, 12, 13}, 6, "A"},
      {"chain B of model 2", {{"B"}, 2}, {17, 18, 19}, 5, "B"},
      {"chains B and A, in that order", {{"B", "A"}, 0}, {7, 8, 9}, 11, "B A"},
      {"no such chain",
       {{"Z"}, 0},
       {},
       0,
       " has no alpha carbon in chain Z (chains: A B)"},
      {"one listed chain not there",
       {{"A", "Z", "B"}, 0},
       {},
       0,
       " has no alpha carbon in chain Z (chains: A B)"},
      {"no such model", {{}, 7}, {}, 0, " has no model 7 (models: 1 2)"},
  };
  // One table serves both files, so the two formats must agree on the points, the chain order and
  // the wording of the errors.
  for (const char* file : {"two_models.pdb", "two_models.cif"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.name);
      const Outcome o = read(dataPath(file), c.selection);
      if (c.firstPoint.empty()) {
        EXPECT_EQ(o.message, "Sorry: " + dataPath(file) + c.message);
        continue;
      }
      ASSERT_EQ(o.message, "");
      ASSERT_EQ(o.trace.xyz.size(), 3 * c.points);
      // With chains B and A asked for, the trace must start at B's first point: points follow the
      // order of the request, not that of the file. The 11 points are the 5 of B and the 6 of A.
      EXPECT_EQ(std::vector<double>(o.trace.xyz.begin(), o.trace.xyz.begin() + 3),
                c.firstPoint);
      std::string chains;
      for (const std::string& id : o.trace.chains)
        chains += (chains.empty() ? "" : " ") + id;
      EXPECT_EQ(chains, c.message);
      // Each point's key and residue name its chain and number alike.
      ASSERT_EQ(o.trace.keys.size(), c.points);
      ASSERT_EQ(o.trace.residues.size(), c.points);
      for (std::size_t i = 0; i < c.points; ++i) {
        // A key stores its chain as an index into trace.chains, while a residue stores the
        // identifier itself, so the index is resolved before comparing.
        EXPECT_EQ(o.trace.chains[o.trace.keys[i].chain], o.trace.residues[i].chain);
        EXPECT_EQ(o.trace.keys[i].seq, o.trace.residues[i].seq);
      }
    }
  }
}

TEST(readStructure, ModifiedResiduesAsHetatmInPdbAndAtomInMmcif) {
  // Selenomethionine 185 is HETATM in the PDB file and ATOM in the mmCIF
  // file; both hold a calcium ion filed as ATOM and a ligand atom named CA.
  Selection hetatm;
  hetatm.hetatm = true;
  const Outcome pdb = read(dataPath("modified.pdb"));
  const Outcome cif = read(dataPath("modified.cif"));
  const Outcome pdbHet = read(dataPath("modified.pdb"), hetatm);
  const Outcome cifHet = read(dataPath("modified.cif"), hetatm);
  for (const Outcome* o : {&pdb, &cif, &pdbHet, &cifHet}) ASSERT_EQ(o->message, "");
  // The mmCIF trace is complete without asking for HETATM, since MSE is an ATOM there. It
  // therefore serves as the reference for the other three reads.
  ASSERT_EQ(cif.trace.residues.size(), 13u);
  EXPECT_EQ(cif.trace.residues[5].name, "MSE");
  EXPECT_EQ(cif.trace.residues.back().name, "GLN");  // no ion, no ligand
  // The modified residue gets the one-letter code of methionine, the residue it derives from.
  EXPECT_EQ(cif.trace.keys[5].code, 'M');
  // Without HETATM records the PDB trace has a hole where MSE is.
  ASSERT_EQ(pdb.trace.residues.size(), 12u);
  std::vector<double> holed = cif.trace.xyz;
  // MSE is residue 5 counting from 0, so its x, y and z are values 15, 16 and 17; erasing them
  // leaves the 12 points the plain PDB read must give.
  holed.erase(holed.begin() + 15, holed.begin() + 18);
  EXPECT_EQ(pdb.trace.xyz, holed);
  // With them both formats give the same trace.
  EXPECT_EQ(pdbHet.trace.xyz, cif.trace.xyz);
  // Asking for HETATM records adds nothing to the mmCIF trace, so the ligand atom named CA stays
  // out even then.
  EXPECT_EQ(cifHet.trace.xyz, cif.trace.xyz);
  ASSERT_EQ(pdbHet.trace.residues.size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(pdbHet.trace.residues[i].name, cif.trace.residues[i].name);
    EXPECT_EQ(pdbHet.trace.residues[i].seq, cif.trace.residues[i].seq);
  }
}

TEST(readStructure, GzipIsSeenThroughAndCutGzipIsReported) {
  const std::string plain = dataPath("two_models.cif");
  std::FILE* in = std::fopen(plain.c_str(), "rb");
  // A single fread fills this 64 KiB buffer, so the data file has to fit in it; the resize then
  // trims the string to the bytes read.
  std::string text(1 << 16, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), in));
  std::fclose(in);
  const std::string gzPath = tempPath("two_models.cif.gz");
  gzFile gz = gzopen(gzPath.c_str(), "wb");
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  const Outcome zipped = read(gzPath);
  ASSERT_EQ(zipped.message, "");
  EXPECT_EQ(zipped.trace.xyz, read(plain).trace.xyz);

  // The same gzip file cut in half.
  std::FILE* g = std::fopen(gzPath.c_str(), "rb");
  std::string bytes(1 << 16, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), g));
  std::fclose(g);
  const std::string cutPath = tempPath("cut.cif.gz");
  std::FILE* cut = std::fopen(cutPath.c_str(), "wb");
  // Half of the compressed bytes leaves the gzip stream without its end. The read must then fail
  // with a message instead of passing off what could be unpacked as the whole structure.
  std::fwrite(bytes.data(), 1, bytes.size() / 2, cut);
  std::fclose(cut);
  EXPECT_EQ(read(cutPath).message,
            "Sorry: cannot read " + cutPath + ": gzip data cut short or corrupt");
}

TEST(readStructure, MmcifWithoutCoordinates) {
  // Each message is the part after "Sorry: " and the path. Atoms are counted from 1, so the bad
  // Cartn_y in the only row is reported for atom 1.
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"no atom_site", "data_x\n_cell.length_a 10\n",
       "mmCIF file without an _atom_site loop"},
      {"no coordinates", "data_x\nloop_\n_atom_site.id\n_atom_site.label_atom_id\n1 CA\n",
       "mmCIF _atom_site loop without Cartn_x, Cartn_y and Cartn_z"},
      {"not a number",
       "data_x\nloop_\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
       "_atom_site.Cartn_z\nCA 1.0 abc 3.0\n",
       "atom 1 of _atom_site: Cartn_y is not a number: \"abc\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("bad.cif");
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(c.text.c_str(), f);
    std::fclose(f);
    EXPECT_EQ(read(path).message, "Sorry: " + path + ": " + c.message);
  }
  // Text the CIF parser rejects, and a loop that mixes two categories (which
  // the parser takes but its category lookup refuses).
  for (const char* text : {"data_x\nloop_\n_atom_site.id\n'unterminated\n",
                           "data_x\nloop_\n_atom_site.id\n_atom_situ.x\n1 2\n"}) {
    SCOPED_TRACE(text);
    const std::string path = tempPath("broken.cif");
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
    // Only this fragment is looked for, which leaves the rest of the message free to differ
    // between the two kinds of failure.
    EXPECT_NE(read(path).message.find("not a readable mmCIF file"), std::string::npos);
  }
}

TEST(readStructure, CoordinateTextOnlyWhereTheCallerReadsIt) {
  const std::string xyz = dataPath("five.xyz");
  const std::string fixed = dataPath("five_fixed.xyz");
  // Five points as x, y, z triples: the origin, one unit along each axis, and (1, 1, 1). Both the
  // blank-separated and the fixed-column file must give them.
  const std::vector<double> five = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  const std::string partial = tempPath("partial.xyz");
  const std::string four = tempPath("four_values.xyz");
  const std::string empty = tempPath("empty.xyz");
  const std::string more = tempPath("more.xyz");
  // The small inputs are written before the table below is used: two whole points, four values
  // that do not divide into triples, an empty file, and points that go on after a blank line.
  for (const auto& [path, text] :
       {std::pair{partial, std::string("1 2 3\n4 5 6\n")},
        std::pair{four, std::string("1 2 3 4\n")}, std::pair{empty, std::string()},
        std::pair{more, std::string("1 2 3\n4 5 6\n\n7 8 9\n10 11 12\n")}}) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  struct Case {
    const char* name;
    std::string path;
    CoordinateText text;
    std::vector<double> points;  // what is read, when it is
    std::string message;         // else the message
    std::string warnings = "";
  } cases[] = {
      {"refused: read as PDB",
       xyz,
       CoordinateText::kRefused,
       {},
       "Sorry: no alpha carbon in " + xyz},
      {"blank-separated", xyz, CoordinateText::kBlankSeparated, five, ""},
      {"fixed columns", fixed, CoordinateText::kFixedColumns, five, ""},
      {"fixed columns refused",
       fixed,
       CoordinateText::kRefused,
       {},
       "Sorry: no alpha carbon in " + fixed},
      {"whole points", partial, CoordinateText::kBlankSeparated, {1, 2, 3, 4, 5, 6}, ""},
      {"not whole points",
       four,
       CoordinateText::kBlankSeparated,
       {},
       "Sorry: " + four + " holds 4 values, not whole x y z points"},
      {"no values",
       empty,
       CoordinateText::kBlankSeparated,
       {},
       "Sorry: no coordinates in " + empty},
      {"lines after the data",
       more,
       CoordinateText::kBlankSeparated,
       {1, 2, 3, 4, 5, 6},
       "",
       "Warning: " + more +
           ": the coordinates end at line 2; 2 more lines are not read\n"},
      // A structure stays a structure where text is read too.
      {"PDB with text allowed", dataPath("five_moved.pdb"),
       CoordinateText::kBlankSeparated, read(dataPath("five_moved.pdb")).trace.xyz, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadRequest what;
    what.text = c.text;
    const Requested r = request(c.path, what);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.warnings, c.warnings);
    // A case that expects an error ends here, as its trace has no points to compare.
    if (!c.message.empty()) continue;
    EXPECT_EQ(r.trace.xyz, c.points);
    // The expected format is told from the file name, so a text case added to the table needs .xyz
    // in its path and a structure case must not have it.
    const bool text = c.path.find(".xyz") != std::string::npos;
    EXPECT_EQ(r.trace.format,
              text ? StructureFormat::kCoordinateText : StructureFormat::kPdb);
    // Coordinate text names no chains or residues, so its trace has points but no keys; a
    // structure has both.
    EXPECT_EQ(r.trace.keys.empty(), text);
  }
}

TEST(readStructure, GzipPdbAndGzipTextAndStandardInput) {
  const Outcome plain = read(dataPath("five_moved.pdb"));
  ASSERT_EQ(plain.message, "");
  ASSERT_EQ(plain.trace.xyz.size(), 15u);
  EXPECT_EQ(read(dataPath("five_moved.pdb.gz")).trace.xyz, plain.trace.xyz);

  // Coordinate text compressed is still told from a structure.
  const std::string gzText = tempPath("five.xyz.gz");
  gzFile gz = gzopen(gzText.c_str(), "wb");
  gzputs(gz, "1 2 3\n4 5 6\n");
  gzclose(gz);
  ReadRequest text;
  text.text = CoordinateText::kBlankSeparated;
  const Requested unzipped = request(gzText, text);
  EXPECT_EQ(unzipped.message, "");
  EXPECT_EQ(unzipped.trace.xyz, (std::vector<double>{1, 2, 3, 4, 5, 6}));

  // "-" reads standard input, here the gzip file in place of descriptor 0;
  // the input closes its own copy, so descriptor 0 stays open.
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  for (const char* file : {"five_moved.pdb.gz", "two_models.cif"}) {
    SCOPED_TRACE(file);
    const int fd = open(dataPath(file).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // After this, descriptor 0 refers to the opened file and fd is a spare that can be closed. A
    // pipe-like source is not needed, as "-" only means descriptor 0.
    ASSERT_EQ(dup2(fd, 0), 0);
    close(fd);
    const Outcome fromStdin = read("-");
    EXPECT_EQ(fromStdin.message, "");
    EXPECT_EQ(fromStdin.trace.xyz, read(dataPath(file)).trace.xyz);
    // F_GETFD fails with -1 on a closed descriptor, so this shows that the input, gone by now, did
    // not close descriptor 0 itself.
    EXPECT_NE(fcntl(0, F_GETFD), -1);
  }
  dup2(saved, 0);
  close(saved);
}

TEST(readStructure, KeptWholeAndReadAgainFromMemory) {
  for (const char* file : {"two_models.pdb", "two_models.cif", "five_moved.pdb.gz"}) {
    SCOPED_TRACE(file);
    const std::string path = dataPath(file);
    std::string whole;
    ReadRequest keep;
    // The request only points at the string, so whole has to live through the read that fills it.
    keep.whole = &whole;
    const Requested first = request(path, keep);
    ASSERT_EQ(first.message, "");
    // Keeping the content must not change the trace of the read that does it.
    EXPECT_EQ(first.trace.xyz, read(path).trace.xyz);
    EXPECT_FALSE(whole.empty());
    // The kept content read again for another selection gives what the file
    // gives for it.
    Selection second;
    // The first read asked for no model, so finding model 2 afterwards shows that the kept content
    // reaches beyond the part that read needed.
    second.model = 2;
    StructureInput again;
    openStructureText(whole, again);
    Trace trace;
    MemoryStream warnings;
    const Failure problem =
        readStructure(again, path, ReadRequest{second}, trace, warnings.stream);
    const Outcome direct = read(path, second);
    // The messages are compared as well, so a file for which model 2 cannot be read passes if both
    // ways fail alike. For that, the read from memory is given the same path as its name.
    EXPECT_EQ(problem ? problem->message : "", direct.message);
    EXPECT_EQ(trace.xyz, direct.trace.xyz);
    EXPECT_EQ(trace.format, direct.trace.format);
  }
}

TEST(openStructure, SaysWhyAndKeepsTheErrno) {
  // No test writes a file of this name in the shared folder, so the open fails with ENOENT.
  const std::string missing = tempPath("missing.pdb");
  StructureInput input;
  const Failure problem = openStructure(missing, input);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->message,
            "Sorry: cannot open " + missing + ": " + std::strerror(ENOENT));
  // The number is kept next to the message, so a caller can test the cause without parsing text.
  EXPECT_EQ(input.openErrno, ENOENT);
}

TEST(detectFormat, ByContentNotByName) {
  // An mmCIF file is known by data_ in either case, also after comments, blank lines and
  // indentation, and a PDB file by its record names. What matches neither, the empty file
  // included, counts as text.
  struct Case {
    const char* text;
    InputFormat format;
  } cases[] = {
      {"data_1ABC\n", InputFormat::kMmcif},
      {"# comment\n\n  DATA_x\n", InputFormat::kMmcif},
      {"HEADER    PROTEIN\n", InputFormat::kPdb},
      {"ATOM      1  N   ALA A   1\n", InputFormat::kPdb},
      {"REMARK   1\n", InputFormat::kPdb},
      {">query\n1 2 3\n", InputFormat::kText},
      {"   1.000   2.000   3.000\n", InputFormat::kText},
      {"", InputFormat::kText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // fmemopen may refuse a buffer of size zero, so the empty case reads /dev/null, which ends at
    // once. For the others, text is a writable copy that has to outlive f.
    std::FILE* f = text.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(text.data(), text.size(), "r");
    LineReader reader = makeLineReader(f);
    EXPECT_EQ(detectFormat(reader), c.format);
    std::fclose(f);
  }
}

}  // namespace
