// PDB reader: record filter, stop rules and the bad-record cases.
#include "pdb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "models.h"
#include "read.h"

using namespace tj;

namespace {

// One ATOM/HETATM record with the standard columns.
std::string atom(const char* name, int resSeq, double x, double y, double z,
                 char altLoc = ' ', const char* record = "ATOM  ",
                 const char* resName = "ALA", const char* tail = "           C") {
  // The format fills the fixed PDB columns: name in 13-16, altLoc in 17, resName in 18-20, chain A
  // in 22, resSeq in 23-26, and x, y and z in 31-38, 39-46 and 47-54. The tail starts at column
  // 67, so the default one puts element C in column 78. resSeq doubles as the atom serial; a value
  // above 9999 would overflow its four columns and shift the coordinates.
  char buf[128];
  std::snprintf(buf, sizeof buf,
                "%-6s%5d %-4s%c%3s A%4d    %8.3f%8.3f%8.3f  1.00 10.00%s\n", record,
                resSeq, name, altLoc, resName, resSeq, x, y, z, tail);
  return buf;
}

// badLine stays -1 when readPDB reports no problem; 0 would not do, since that is the line
// reported for a stream that cannot be read.
struct Outcome {
  std::vector<double> xyz;
  long badLine = -1;
  std::string what;
  std::string err;
};

Outcome read(const std::string& text) {
  // The stream reads the bytes of text in place, so text has to outlive it. Mode "r" does not
  // write to them, which is what permits the const_cast.
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  Outcome o;
  // This overload of readPDB writes its warnings to stderr, so the capture has to begin before the
  // call and is fetched whether or not a problem came back.
  testing::internal::CaptureStderr();
  if (const auto problem = readPDB(f, o.xyz)) {
    o.badLine = problem->line;
    o.what = problem->what;
  }
  o.err = testing::internal::GetCapturedStderr();
  std::fclose(f);
  return o;
}

TEST(readPDB, RecordFilterAndStopRules) {
  const std::string a1 = atom(" CA ", 1, 1, 2, 3);
  const std::string a2 = atom(" CA ", 2, 4, 5, 6);
  const std::string noNewline = a2.substr(0, a2.size() - 1);
  const std::vector<double> both = {1, 2, 3, 4, 5, 6};
  // Atoms that must be left out sit at (9, 9, 9), so one that slips through the filter or past a
  // stop rule shows up in the compared coordinates.
  struct Case {
    const char* name;
    std::string text;
    std::vector<double> want;
  } cases[] = {
      {"other atoms are skipped",
       atom(" N  ", 1, 9, 9, 9) + a1 + atom(" CB ", 1, 9, 9, 9) + a2, both},
      {"HETATM is never read", a1 + atom(" CA ", 2, 9, 9, 9, ' ', "HETATM") + a2, both},
      {"alternate location B skipped, A taken",
       a1 + atom(" CA ", 2, 4, 5, 6, 'A') + atom(" CA ", 2, 9, 9, 9, 'B'), both},
      {"TER before the first CA is skipped", "TER\nEND\n" + a1 + a2, both},
      {"TER after it ends the chain", a1 + a2 + "TER\n" + atom(" CA ", 3, 9, 9, 9), both},
      {"ENDMDL ends the first model",
       "MODEL 1\n" + a1 + a2 + "ENDMDL\nMODEL 2\n" + atom(" CA ", 1, 9, 9, 9), both},
      {"'>' is an ordinary character", "REMARK 200 R > 2.0\n" + a1 + a2, both},
      {"unterminated last line is read", a1 + noNewline, both},
      {"CA outside the atom name is not an alpha carbon",
       a1 + atom(" CB ", 1, 9, 9, 9, ' ', "ATOM  ", "CAL", "      CA   C") + a2, both},
      {"atom name written from column 13", a1 + atom("CA  ", 2, 4, 5, 6), both},
      {"long lines are read whole",
       a1.substr(0, a1.size() - 1) + std::string(300, ' ') + "\n" + a2, both},
      {"CRLF line ends", "REMARK x\r\n" + a1.substr(0, a1.size() - 1) + "\r\n" + a2,
       both},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = read(c.text);
    EXPECT_EQ(o.badLine, -1) << o.what;
    EXPECT_EQ(o.xyz, c.want);
  }
}

// The trace of text read with a selection, and its residue names.
std::vector<std::string> namesRead(const std::string& text, const Selection& selection) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  LineReader reader = makeLineReader(f);
  Trace trace;
  std::FILE* sink = std::fopen("/dev/null", "w");
  const auto problem = readPDB(reader, selection, trace, sink);
  std::fclose(sink);
  std::fclose(f);
  std::vector<std::string> names;
  // A problem becomes a single entry holding its text, so a comparison with the expected residue
  // names fails and shows the reason.
  if (problem) return {"problem: " + problem->what};
  for (const ResidueId& r : trace.residues) names.push_back(r.name);
  return names;
}

TEST(readPDB, ModifiedResiduesWithHetatmAndNeverCalcium) {
  const std::string ala = atom(" CA ", 1, 1, 2, 3);
  const std::string mse = atom(" CA ", 2, 4, 5, 6, ' ', "HETATM", "MSE");
  const std::string gly = atom(" CA ", 3, 7, 8, 9, ' ', "ATOM  ", "GLY");
  // Calcium ions named CA: by residue name, by element, as ATOM or HETATM.
  const std::string ionAtom =
      atom("CA  ", 4, 9, 9, 9, ' ', "ATOM  ", " CA", "          CA");
  // With residue name ION, the element in columns 77-78 has to give this ion away. The name
  // starting in column 13 is not enough, because the record filter test accepts an alpha carbon
  // written that way.
  const std::string ionElement =
      atom("CA  ", 5, 9, 9, 9, ' ', "ATOM  ", "ION", "          CA");
  const std::string ionHetatm =
      atom("CA  ", 6, 9, 9, 9, ' ', "HETATM", " CA", "          CA");
  // This atom has element C and its name in the usual columns, like the one of MSE, so asking for
  // HETATM records must not admit it just because it is called CA.
  const std::string ligand = atom(" CA ", 7, 9, 9, 9, ' ', "HETATM", "LIG");
  const std::string chain = ala + mse + gly + ionAtom + ionElement + ionHetatm + ligand;
  Selection plain, hetatm;
  hetatm.hetatm = true;
  EXPECT_EQ(namesRead(chain, plain), (std::vector<std::string>{"ALA", "GLY"}));
  EXPECT_EQ(namesRead(chain, hetatm), (std::vector<std::string>{"ALA", "MSE", "GLY"}));
  // The first alpha carbon of the chain may be a modified residue.
  EXPECT_EQ(namesRead(mse + ala + "TER\n" + gly, hetatm),
            (std::vector<std::string>{"MSE", "ALA"}));
}

TEST(readPDB, KeepsEveryAlphaCarbonOfALongChain) {
  std::string text;
  // Numbers run from 1 to 6000, within the four columns of the field. x grows by 0.001 per atom,
  // the last digit that %8.3f keeps, so the last atom (i = 5999) reads back as 5.999.
  for (int i = 0; i < 6000; ++i) text += atom(" CA ", i % 9999 + 1, i * 0.001, 1, 2);
  const Outcome o = read(text);
  ASSERT_EQ(o.xyz.size(), 3u * 6000);
  EXPECT_DOUBLE_EQ(o.xyz[3 * 5999], 5.999);
}

TEST(readPDB, GapWarningOncePerGap) {
  // The numbers run 10, 11, 13, 9, 9. Only the step from 11 to 13 skips a number upwards; the fall
  // to 9 and the repeated 9 give no warning, and all five atoms are kept.
  const Outcome o = read(atom(" CA ", 10, 0, 0, 0) + atom(" CA ", 11, 1, 0, 0) +
                         atom(" CA ", 13, 2, 0, 0) + atom(" CA ", 9, 3, 0, 0) +
                         atom(" CA ", 9, 4, 0, 0));
  EXPECT_EQ(o.xyz.size(), 15u);
  EXPECT_EQ(o.err, "there is a gap\n");
}

TEST(readPDB, BadCoordinatesNameTheLine) {
  const std::string good = atom(" CA ", 1, 1, 2, 3);
  std::string glued = atom(" CA ", 2, 1, 2, 3);
  // Offset 38 is column 39, so this overwrites exactly the eight characters of y and leaves x, z
  // and the record length as they were.
  glued.replace(38, 8, "  abc.de");
  struct Case {
    const char* name;
    std::string text;
    long line;
    const char* what;
  } cases[] = {
      {"cut short", good + good.substr(0, 50) + "\n", 2,
       "alpha-carbon record has 50 characters, its coordinates need 54"},
      {"field without a number", "HEADER\n" + good + glued, 3,
       "columns 39-46 hold no number: \"  abc.de\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = read(c.text);
    EXPECT_EQ(o.badLine, c.line);
    EXPECT_EQ(o.what, c.what);
  }
}

TEST(readPDB, EmptyAndDirectory) {
  // Text without an alpha carbon yields an empty trace.
  EXPECT_TRUE(read("HEADER only\nEND\n").xyz.empty());
  // On Linux a directory opens for reading but each read from it fails, which gives a read error
  // without a broken file.
  std::FILE* dir = std::fopen(".", "r");
  ASSERT_NE(dir, nullptr);
  std::vector<double> xyz;
  const auto problem = readPDB(dir, xyz);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->line, 0);
  EXPECT_NE(problem->readErrno, 0);
  std::fclose(dir);
}

}  // namespace

namespace {

// Each model of a file, read from where modelText starts it, is the trace
// and the warnings that reading it from the whole text gives: models out of
// order, atoms before the first MODEL record (model 1's), a model whose
// first chain ends at TER, chains asked for, and every model.
TEST(modelText, EachModelReadsAsFromTheWholeText) {
  std::string text = atom("CA", 1, 0, 0, 0) + atom("CA", 2, 3.8, 0, 0);
  for (const int serial : {3, 1, 2, 7}) {
    char model[32];
    std::snprintf(model, sizeof model, "MODEL     %4d\n", serial);
    text += model;
    for (int i = 1; i <= 6; ++i) {
      // A gap in model 2, so that its reading warns.
      const int number = serial == 2 && i > 3 ? i + 2 : i;
      // y holds the model's serial, so the coordinates of one model cannot pass for those of
      // another.
      text += atom("CA", number, 3.8 * i, serial, 0.5 * i * i);
    }
    text += "TER\n" + atom("CA", 40, 1, 2, serial) + "ENDMDL\n";
  }
  text += "END\n";
  StructureInput whole;
  openStructureText(text, whole);
  std::string kept;
  ModelList models;
  // kept and models belong together from here on: modelText takes both, with an index into
  // models.numbers, to find where a model starts.
  ASSERT_EQ(listModels(whole, "m.pdb", false, kept, models), std::nullopt);
  // The atoms before any MODEL record are model 1's, as are those of MODEL 1.
  ASSERT_EQ(models.numbers, (std::vector<int>{1, 3, 2, 7}));
  // The warnings go to stderr and are captured, so the returned pair lets one comparison cover
  // both coordinates and warnings.
  const auto readModel = [&](std::string_view from, int number, const Selection& base) {
    StructureInput input;
    openStructureText(from, input);
    Trace t;
    const Selection one = modelSelection(base, models, number);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readStructure(input, "m.pdb", ReadRequest{one}, t, stderr), std::nullopt);
    return std::pair(t.xyz, testing::internal::GetCapturedStderr());
  };
  Selection chainA, everyChain;
  chainA.chains = {"A"};
  everyChain.allChains = true;
  for (const Selection& base : {Selection{}, chainA, everyChain}) {
    for (std::size_t k = 0; k < models.numbers.size(); ++k) {
      SCOPED_TRACE("model " + std::to_string(models.numbers[k]));
      const auto want = readModel(kept, models.numbers[k], base);
      // Two empty traces would compare equal, so the reading from the whole text must first be
      // shown to find atoms.
      EXPECT_FALSE(want.first.empty());
      EXPECT_EQ(readModel(modelText(kept, models, k), models.numbers[k], base), want);
    }
  }
}

}  // namespace
