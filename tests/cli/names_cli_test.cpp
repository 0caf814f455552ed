// File names with control and non-UTF-8 bytes in every output: TSV reads
// them back, JSON and SVG stay well formed, a result line stays one line.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"
#include "text_escape.h"
#include "tsv.h"

using namespace tj;
namespace fs = std::filesystem;

namespace {

// A tab, a newline, a control byte, a stray byte, a cut UTF-8 sequence and
// a backslash.
const std::string kOdd = "a\tb\nc\x01\xFF\xC3\\d";

// True when text is UTF-8 throughout and holds no control byte but tab,
// newline and carriage return (what XML 1.0 and a JSON text allow raw).
bool wellFormedText(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The fields of every line of a TSV text but comments, read back.
std::vector<std::string> tsvValues(const std::string& text) {
  std::vector<std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    for (const auto field : splitTsv(line)) values.push_back(tsvUnescape(field));
  }
  return values;
}

class NamesCli : public testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path;
    fs::create_directory(dir + "/set");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/scan_reference.pdb",
                  dir + "/set/" + kOdd + ".pdb");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/scan_model.pdb", dir + "/set/b.pdb");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/fragment.xyz", dir + "/q.xyz");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/fragment.xyz",
                  dir + "/" + kOdd + ".xyz");
  }
  RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return runProgram(program, args, dir);
  }
  TempDir tmp;
  std::string dir;
  const std::string odd = "set/" + kOdd + ".pdb";
};

TEST_F(NamesCli, TsvReadsEveryNameBack) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string file;  // the output read, else standard output
    std::string name;  // the name it shows
  } cases[] = {
      {"the TSV result", {odd, "set/b.pdb", "-outfmt", "tsv"}, "", odd},
      {"batch rows", {"-all", "set", "-o", "rows.tsv"}, "rows.tsv", odd},
      {"the square table", {"-all", "set", "-table", "t.tsv"}, "t.tsv", odd},
      {"the matrix header", {odd, "set/b.pdb", "-matrix", "m.txt"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = run(TJSCORE_BIN, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = c.file.empty() ? r.out : readFile(dir + "/" + c.file);
    EXPECT_TRUE(wellFormedText(text)) << text;
    if (c.name.empty()) continue;
    const auto values = tsvValues(text);
    EXPECT_NE(std::find(values.begin(), values.end(), c.name), values.end()) << text;
  }
  // The matrix header stays comment lines.
  const std::string matrix = readFile(dir + "/m.txt");
  std::istringstream lines(matrix);
  std::string line;
  for (int i = 0; i < 4 && std::getline(lines, line); ++i)
    EXPECT_EQ(line[0], '#') << line;

  const RunResult scan = run(TJSEARCH_BIN, {"-scan", "-if", "q.xyz", "-ip", odd, "-top",
                                            "1", "-olog", "/dev/null"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_TRUE(wellFormedText(scan.out));
  const auto values = tsvValues(scan.out);
  EXPECT_NE(std::find(values.begin(), values.end(), odd), values.end()) << scan.out;
}

TEST_F(NamesCli, JsonAndSvgAreWellFormed) {
  const RunResult json =
      run(TJSCORE_BIN, {odd, "set/b.pdb", "-outfmt", "json", "-plot", "p.svg"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto object = nlohmann::json::parse(json.out);  // throws on bytes of no UTF-8
  EXPECT_EQ(tsvUnescape(object["structure1"].get<std::string>()), odd);
  const RunResult rows =
      run(TJSCORE_BIN, {"-all", "set", "-outfmt", "json", "-heatmap", "h.svg"});
  ASSERT_EQ(rows.status, 0) << rows.err;
  const auto row = nlohmann::json::parse(rows.out.substr(0, rows.out.find('\n')));
  EXPECT_EQ(tsvUnescape(row["structure1"].get<std::string>()) + " " +
                tsvUnescape(row["structure2"].get<std::string>()),
            odd + " set/b.pdb");
  for (const char* svg : {"p.svg", "h.svg"}) {
    SCOPED_TRACE(svg);
    const std::string text = readFile(dir + "/" + svg);
    EXPECT_TRUE(wellFormedText(text));
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_NE(text.find("a\\x09b\\x0Ac\\x01\\xFF\\xC3\\d.pdb"), std::string::npos);
  }
}

TEST_F(NamesCli, ResultLineKeepsNamesButBreaksNoLine) {
  const RunResult r = run(TJSEARCH_BIN, {"-if", "q.xyz", "-ip", kOdd + ".xyz"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "        q.xyz a\\tb\\nc\\x01\xFF\xC3\\d.xyz 1.000000\n");
}

}  // namespace
