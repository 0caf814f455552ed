// HTML reports and viewer scripts of TJscore: pages that hold everything
// they show and the run's own numbers, scripts that load both structures and
// colour them by the profile, and the refusals of what cannot be shown.
#include <gtest/gtest.h>
#include <unistd.h>  // for access
#include <zlib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string kExamples = std::string(TJ_SOURCE_DIR) + "/examples/";
const std::string kFirst = kExamples + "1hpv_ca.pdb";
const std::string kFlapMirror = kExamples + "1hpv_flap_mirror.pdb";

// The pixels of an 8-bit RGB or RGBA PNG without interlacing (what the
// browser's screenshot writes), as RGB triples row by row; empty for any
// other kind of image or a damaged one.
struct Pixels {
  std::size_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

Pixels decodePng(const std::string& png) {
  const auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  const std::size_t width = be32(16), height = be32(20);
  const int depth = png[24], colour = png[25], interlace = png[28];
  if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) return {};
  const std::size_t channels = colour == 2 ? 3 : 4, stride = width * channels;
  std::string packed;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t length = be32(at);
    if (at + 12 + length > png.size()) return {};
    if (png.compare(at + 4, 4, "IDAT") == 0) packed += png.substr(at + 8, length);
    at += 12 + length;
  }
  std::vector<std::uint8_t> raw(height * (stride + 1));
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK ||
      rawSize != raw.size())
    return {};
  // Undo each row's filter against the row above (zeros above the first).
  std::vector<std::uint8_t> rows(height * stride), zeros(stride);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &rows[y * stride];
    const std::uint8_t* up = y == 0 ? zeros.data() : out - stride;
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= channels ? out[x - channels] : 0, b = up[x],
                c = x >= channels ? up[x - channels] : 0;
      int add = 0;
      switch (raw[y * (stride + 1)]) {
        case 0:
          break;
        case 1:
          add = a;
          break;
        case 2:
          add = b;
          break;
        case 3:
          add = (a + b) / 2;
          break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                    pc = std::abs(p - c);
          add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          return {};
      }
      out[x] = static_cast<std::uint8_t>(in[x] + add);
    }
  }
  Pixels image{width, height, {}};
  for (std::size_t i = 0; i < width * height; ++i)
    for (std::size_t k = 0; k < 3; ++k) image.rgb.push_back(rows[i * channels + k]);
  return image;
}

RunResult score(const std::vector<std::string>& args, const std::string& dir) {
  return runProgram(TJSCORE_BIN, args, dir);
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = text.find(at, pos);
    out.push_back(text.substr(pos, end - pos));
    if (end == std::string::npos) return out;
    pos = end + 1;
  }
}

// The text of the element <script ... id="ID">...</script>.
std::string scriptById(const std::string& page, const std::string& id) {
  const std::string open = "id=\"" + id + "\">";
  const std::size_t at = page.find(open);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + open.size();
  return page.substr(begin, page.find("</script>", begin) - begin);
}

// Problems of the page's markup: elements closed out of order or left open
// (the text of script and style elements skipped, meta and self-closed
// elements aside), and any reference to another resource (a src or href
// attribute, a url() or an import in the styles) that would make the
// browser fetch it.
std::string markupProblems(const std::string& page) {
  constexpr auto npos = std::string::npos;
  if (page.rfind("<!DOCTYPE html>\n", 0) != 0) return "no doctype";
  std::vector<std::string> open;
  const std::regex reference(R"((^|\s)(src|href)\s*=)");
  std::size_t pos = page.find('>') + 1;  // past the doctype
  while ((pos = page.find('<', pos)) != npos) {
    const std::size_t end = page.find('>', pos);
    if (end == npos) return "a tag that never ends";
    std::string tag = page.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.erase(0, 1);
    const std::size_t nameEnd = tag.find_first_of(" \n/");
    const std::string name = tag.substr(0, nameEnd);
    const std::string attributes = nameEnd == npos ? "" : tag.substr(nameEnd);
    if (std::regex_search(attributes, reference)) return "a reference in <" + tag + ">";
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> out of order";
      open.pop_back();
      continue;
    }
    if (name == "meta" || tag.back() == '/') continue;
    open.push_back(name);
    if (name == "script" || name == "style") {
      const std::size_t close = page.find("</" + name + ">", pos);
      if (close == npos) return "<" + name + "> never closed";
      const std::string text = page.substr(pos, close - pos);
      if (name == "style" && (text.find("url(") != npos || text.find("@import") != npos))
        return "a style that fetches";
      pos = close;  // its text is no markup
    }
  }
  if (!open.empty()) return "<" + open.back() + "> left open";
  return "";
}

}  // namespace

TEST(ReportCli, ComparisonPageHoldsTheRunsNumbersAndColours) {
  TempDir dir;
  const RunResult r = score({kFirst, kFlapMirror, "-report", "r.html"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  // The result line stays as it is without the report.
  EXPECT_EQ(r.out, score({kFirst, kFlapMirror}, dir.path).out);
  const std::string page = readFile(dir.path + "/r.html");
  EXPECT_EQ(markupProblems(page), "");
  EXPECT_NE(page.find("<meta name=\"generator\" content=\"TJscore " TJ_VERSION "\">"),
            std::string::npos);

  // Every field of the TSV result, in a cell named by its column.
  const RunResult tsv = score({kFirst, kFlapMirror, "-outfmt", "tsv"}, dir.path);
  const std::vector<std::string> rows = split(tsv.out, '\n');
  ASSERT_GE(rows.size(), 2u);
  const std::vector<std::string> names = split(rows[0], '\t'),
                                 values = split(rows[1], '\t');
  ASSERT_EQ(names.size(), values.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string cell = "data-field=\"" + names[i] + "\">" + values[i] + "</td>";
    EXPECT_NE(page.find(cell), std::string::npos);
  }
  // The embedded result is the JSON result.
  const RunResult json = score({kFirst, kFlapMirror, "-outfmt", "json"}, dir.path);
  EXPECT_EQ(nlohmann::json::parse(scriptById(page, "tj-result")),
            nlohmann::json::parse(json.out));

  // Both traces whole; the flap, mirrored in the second file, in the blue of
  // -1, the rest of the chain in the red of +1, the ends without a window
  // of 9 centred on them grey.
  const nlohmann::json models = nlohmann::json::parse(scriptById(page, "tj-models"));
  ASSERT_EQ(models.size(), 2u);
  for (const auto& model : models) {
    ASSERT_EQ(model["atoms"].size(), 99u);
    const auto colour = [&](int residue) {
      return model["atoms"][residue - 1]["colour"].get<std::string>();
    };
    EXPECT_EQ(colour(1), "#bdbdbd");
    EXPECT_EQ(colour(4), "#bdbdbd");
    EXPECT_EQ(colour(20), "#b2182b");
    EXPECT_EQ(colour(50), "#2166ac");
    EXPECT_EQ(colour(96), "#bdbdbd");
    EXPECT_EQ(model["atoms"][49]["label"].get<std::string>().find("A:ILE50  window score "
                                                                  "-1.000000"),
              12u);
  }
  // The second is drawn moved onto the first: residue 20, far from the
  // flap, lies where the first's does.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(models[0]["atoms"][19]["xyz"][c].get<double>(),
                models[1]["atoms"][19]["xyz"][c].get<double>(), 1.0);
  }
}

// A trace shorter than the default window is coloured by a window of its
// length; one of fewer points than any window has no page.
TEST(ReportCli, ShortTracesTakeAShorterWindow) {
  TempDir dir;
  const std::string five = std::string(TEST_DATA_DIR) + "/five.pdb";
  const RunResult r = score({five, five, "-report", "r.html"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(dir.path + "/r.html").find("the window of 5 pairs"),
            std::string::npos);
  EXPECT_EQ(score({five, five, "-report", "r.html", "-profile", "7"}, dir.path).err,
            "Sorry: the traces have 5 points, fewer than the profile window 7\n");
}

TEST(ReportCli, SquarePageHoldsEveryPairsRow) {
  TempDir dir;
  writeFile(dir.path + "/list.txt", kFirst + "\n" + kExamples + "1hpv_moved.pdb\n" +
                                        kExamples + "1hpv_mirror.pdb\n");
  const RunResult r = score(
      {"-all", "list.txt", "-report", "all.html", "-o", "rows.tsv", "-table", "t.tsv"},
      dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = readFile(dir.path + "/all.html");
  EXPECT_EQ(markupProblems(page), "");
  const nlohmann::json data = nlohmann::json::parse(scriptById(page, "tj-square"));
  // The header and each row as the TSV has them.
  std::vector<std::string> rows = split(readFile(dir.path + "/rows.tsv"), '\n');
  rows.pop_back();  // after the last newline
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(data["header"], nlohmann::json(split(rows[0], '\t')));
  ASSERT_EQ(data["rows"].size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(data["rows"][k], nlohmann::json(split(rows[k + 1], '\t')));
  // Cell (i, j) shows the row of the pair, either way round; the diagonal none.
  const std::vector<int> rowOf = {-1, 0, 1, 0, -1, 2, 1, 2, -1};
  EXPECT_EQ(data["rowOf"], nlohmann::json(rowOf));
  // The scores are the square table's.
  const std::vector<std::string> table = split(readFile(dir.path + "/t.tsv"), '\n');
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<std::string> f = split(table[i + 1], '\t');
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_NEAR(data["scores"][i * 3 + j].get<double>(), std::stod(f[j + 1]), 1e-6);
  }
  EXPECT_EQ(data["colours"][2], "#2166ac");  // 1HPV against its mirror image
}

TEST(ReportCli, ViewScriptsLoadBothAndColourByTheProfile) {
  TempDir dir;
  const RunResult r = score(
      {kFirst, kFlapMirror, "-sup", "moved.pdb", "-view", "v.pml", "-view", "v.cxc"},
      dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "TJscore=0.958513 pvalue=0.000000 rmsd=1.615754\n");
  // Residues 47-55 have windows of -1 centred on them (the flap), 5-39 and
  // 62-95 of +1.
  std::string same1, same2;
  for (int k = 5; k <= 95; ++k) {
    if (k > 39 && k < 62) continue;
    same1 += (k > 5 ? "+" : "") + std::to_string(k);
    same2 += (k > 5 ? "," : "") + std::to_string(k);
  }
  const struct {
    const char* script;
    std::vector<std::string> lines;  // each found whole, in this order
  } cases[] = {
      {"v.pml",
       {"load " + kFirst + ", structure1", "load moved.pdb, structure2",
        // Both files hold alpha carbons alone: their cartoons run through them.
        "set cartoon_trace_atoms, 1, structure1",
        "set cartoon_trace_atoms, 1, structure2",
        "show cartoon, structure1 or structure2",
        "set_color tj_m10, [0.129, 0.400, 0.675]",
        "set_color tj_p10, [0.698, 0.094, 0.169]",
        "set_color tj_none, [0.741, 0.741, 0.741]",
        "color tj_none, structure1 or structure2",
        "color tj_m10, structure1 and chain A and resi 47+48+49+50+51+52+53+54+55",
        "color tj_p10, structure1 and chain A and resi " + same1,
        "color tj_m10, structure2 and chain A and resi 47+48+49+50+51+52+53+54+55",
        "orient structure1"}},
      {"v.cxc",
       {"open " + kFirst, "open moved.pdb", "hide #1,2 atoms", "cartoon #1,2",
        "color #1,2 rgb(189,189,189)",
        "color #1/A:47,48,49,50,51,52,53,54,55 rgb(33,102,172)",
        "color #1/A:" + same2 + " rgb(178,24,43)",
        "color #2/A:47,48,49,50,51,52,53,54,55 rgb(33,102,172)", "view #1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string text = readFile(dir.path + "/" + c.script);
    EXPECT_EQ(
        text.rfind("# TJscore " TJ_VERSION ": " + kFlapMirror + " moved onto " + kFirst,
                   0),
        0u);
    const std::vector<std::string> lines = split(text, '\n');
    auto at = lines.begin();
    for (const std::string& line : c.lines) {
      at = std::find(at, lines.end(), line);
      EXPECT_NE(at, lines.end()) << line;
      if (at == lines.end()) break;
    }
  }
}

TEST(ReportCli, RefusesWhatCannotBeShown) {
  TempDir dir;
  const CliCase cases[] = {
      {"a script of no known viewer",
       {kFirst, kFlapMirror, "-sup", "m.pdb", "-view", "v.txt"},
       "",
       "Sorry: option -view takes a name ending in .pml (PyMOL) or .cxc (ChimeraX), not "
       "v.txt\n",
       255},
      {"a script without the moved structure's file",
       {kFirst, kFlapMirror, "-view", "v.pml"},
       "",
       "Sorry: option -view needs -sup with a file: the script loads the moved second "
       "structure from it\n",
       255},
      {"a first structure the script cannot load",
       {"-", kFlapMirror, "-sup", "m.pdb", "-view", "v.pml"},
       "",
       "Sorry: option -view needs the first structure in a file, not standard input\n",
       255},
      // A ChimeraX command ends at a line break and has no escape for a quote
      // mark: such a name would break the script, its rest run as commands.
      {"a moved file ChimeraX cannot name: a line break",
       {kFirst, kFlapMirror, "-sup", "m\nclose.pdb", "-view", "v.cxc"},
       "",
       "Sorry: option -view cannot name m\nclose.pdb in the ChimeraX script v.cxc: a "
       "ChimeraX command cannot hold a file name with a line break or with both quote "
       "marks; rename the file, or write a PyMOL script (.pml)\n",
       255},
      {"a moved file ChimeraX cannot name: both quote marks",
       {kFirst, kFlapMirror, "-sup", "m'\".pdb", "-view", "v.pml", "-view", "v.cxc"},
       "",
       "Sorry: option -view cannot name m'\".pdb in the ChimeraX script v.cxc: a "
       "ChimeraX command cannot hold a file name with a line break or with both quote "
       "marks; rename the file, or write a PyMOL script (.pml)\n",
       255},
      {"a report of -many",
       {kFirst, "-many", kExamples + "structures.txt", "-report", "r.html"},
       "",
       "Sorry: option -report shows a single pair, or the square table of -all or "
       "-ensemble; not -many\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRun(score(c.args, dir.path), c);
  }
  EXPECT_EQ(readFile(dir.path + "/m.pdb"), "");  // nothing written
  EXPECT_EQ(readFile(dir.path + "/v.pml"), "");
}

// The page in a real browser, where one is installed: its scripts run
// without an error and the 3D view draws into its canvas; the square page
// builds its cells.
TEST(ReportCli, PagesRunInABrowser) {
  const std::string browser = "/usr/bin/chromium";
  if (::access(browser.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << browser;
  TempDir dir;
  ASSERT_EQ(score({kFirst, kFlapMirror, "-report", "r.html"}, dir.path).status, 0);
  writeFile(dir.path + "/list.txt", kFirst + "\n" + kExamples + "1hpv_mirror.pdb\n");
  ASSERT_EQ(
      score({"-all", "list.txt", "-report", "all.html", "-o", "/dev/null"}, dir.path)
          .status,
      0);
  const struct {
    const char* page;
    const char* drawn;  // what the page's scripts add to it
  } cases[] = {{"r.html", "<canvas"}, {"all.html", "id=\"cell-0-1\""}};
  // Name lookups fail, so that no request could leave the machine.
  const auto open = [&](const std::string& page, const std::string& what) {
    return runProgram(
        browser,
        {"--headless", "--no-sandbox", "--disable-gpu", "--enable-unsafe-swiftshader",
         "--host-resolver-rules=MAP * ~NOTFOUND", "--enable-logging=stderr", "--v=0",
         "--user-data-dir=" + dir.path + "/profile", "--virtual-time-budget=3000",
         "--window-size=1000,900", what, "file://" + dir.path + "/" + page},
        dir.path);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const RunResult r = open(c.page, "--dump-dom");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.drawn), std::string::npos);
    EXPECT_EQ(r.err.find("Uncaught"), std::string::npos) << r.err;
  }
  // What the screen shows: the pair's page, whose first screen holds the
  // result table and the top of the 3D view. Only the view paints in the
  // profile's deep red (windows of the same hand, shaded by the light), so a
  // view that drew nothing leaves none of it.
  ASSERT_EQ(open("r.html", "--screenshot=" + dir.path + "/r.png").status, 0);
  const Pixels shot = decodePng(readFile(dir.path + "/r.png"));
  ASSERT_EQ(shot.width, 1000u);
  ASSERT_EQ(shot.height, 900u);
  std::size_t red = 0;
  for (std::size_t i = 0; i < shot.rgb.size(); i += 3) {
    const int r = shot.rgb[i], g = shot.rgb[i + 1], b = shot.rgb[i + 2];
    red += r >= 90 && r - g >= 60 && r - b >= 50;
  }
  EXPECT_GT(red, 2000u);
}

TEST(ReportCli, ScanPageShowsTheHitsAndTheirWindows) {
  TempDir dir;
  const std::vector<std::string> scan = {"-scan",
                                         "-if",
                                         kExamples + "fragment_b.xyz",
                                         "-ip",
                                         kExamples + "1a28_ca.pdb",
                                         "-top",
                                         "3",
                                         "-olog",
                                         "/dev/null"};
  std::vector<std::string> withReport = scan;
  withReport.insert(withReport.end(), {"-report", "s.html"});
  const RunResult r = runProgram(TJSEARCH_BIN, withReport, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, runProgram(TJSEARCH_BIN, scan, dir.path).out);
  const std::string page = readFile(dir.path + "/s.html");
  EXPECT_EQ(markupProblems(page), "");
  // Every printed field in its cell; a number's never broken (an E-value as
  // 3.818e-18 would break at its minus sign).
  for (const std::string& line : split(r.out, '\n')) {
    for (const std::string& field : split(line, '\t')) {
      if (field.empty()) continue;
      EXPECT_NE(page.find(">" + field + "</t"), std::string::npos) << field;
      if (field.find("e-") != std::string::npos && line.rfind("query", 0) != 0) {
        EXPECT_NE(page.find("<td class=\"number\">" + field + "</td>"), std::string::npos)
            << field;
      }
    }
  }
  EXPECT_NE(
      page.find("td.number { text-align: right; font-variant-numeric: tabular-nums; "
                "white-space: nowrap; }"),
      std::string::npos);
  // The best hit, residues 724-733 of chain B (window points 42-51, 1-based),
  // on its chain: the window red (score 1), the rest grey.
  const nlohmann::json models = nlohmann::json::parse(scriptById(page, "hit1-model"));
  ASSERT_EQ(models.size(), 1u);
  const auto& atoms = models[0]["atoms"];
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(atoms[i]["colour"], i >= 41 && i < 51 ? "#b2182b" : "#bdbdbd");
  }
  EXPECT_EQ(atoms[41]["label"], "B:ARG724  in the window");
  EXPECT_NE(scriptById(page, "hit3-model"), "");
  EXPECT_EQ(scriptById(page, "hit4-model"), "");  // three hits only
}
