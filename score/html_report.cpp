// TJscore's HTML report pages. The numbers a page shows are the fields of
// the run's TSV result, taken from the same formatting, and the result is
// embedded as the run's JSON object too, so that the page and the tables
// never disagree.
#include "html_report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "chain_break.h"
#include "heatmap.h"
#include "html_page.h"
#include "text_escape.h"

namespace tj {

namespace {

// Builds two HTML pages as strings: one comparing two structures, one showing a square table of
// scores. The comparison page splits the report's TSV text into a result table, turns both traces
// into coloured 3D models, inlines the profile plot and lists the pairs. The square page puts
// names, scores, colours and TSV rows into one JSON block, from which a script at the end of the
// page builds the clickable grid. Element ids tie markup, JSON blocks and scripts together, so an
// id must change in all of them at once.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', pos);
    fields.push_back(line.substr(pos, tab - pos));
    if (tab == std::string::npos) return fields;
    pos = tab + 1;
  }
}

// Removes one trailing newline at most. Without this the last TSV field would carry the newline
// into its table cell.
std::string withoutNewline(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The result as a table of the TSV's columns, one row a field; each value
// cell carries its column's name.
std::string resultTable(const ScoreReport& r) {
  // Header and row are split separately and matched by position alone, so both must list the same
  // columns in the same order. An empty field keeps its place: "a", tab, tab, "b" splits into
  // three fields, the middle one empty. The loop below stops at the shorter list.
  const std::vector<std::string> names =
      splitTabs(withoutNewline(reportTsvHeader(nullptr, r.pairing)));
  const std::vector<std::string> values = splitTabs(withoutNewline(reportTsvRow(r)));
  std::string html = "<table id=\"result\">\n";
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    html += "<tr><th>" + htmlText(names[i]) + "</th><td class=\"number\" data-field=\"" +
            htmlText(names[i]) + "\">" + htmlText(values[i]) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

// Six decimals for a real score, so 0.5 reads "0.500000"; not-a-number becomes words, because a
// pair can exist without a score.
std::string scoreText(double score) {
  if (std::isnan(score)) return "no window";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", score);
  return text;
}

// The points of a trace as a 3D view draws them, moved by motion when given;
// each paired point coloured by the score its pair shows, the rest grey.
ViewModel traceModel(const ComparisonView& v, int k, const Motion* motion) {
  const Trace& trace = *v.traces[k];
  const std::size_t n = trace.xyz.size() / 3;
  // Two arrays are needed because not-a-number in shown has two meanings: the point has no pair,
  // or its pair has no score. The colour treats both alike, while the label tells them apart
  // through paired.
  std::vector<double> shown(n, std::nan(""));
  std::vector<bool> paired(n, false);
  for (std::size_t i = 0; i < v.pairs->size(); ++i) {
    // Trace 0 is indexed by the first member of each pair and trace 1 by the second; pairScores
    // runs parallel to pairs, so it needs an entry for each pair.
    const std::uint32_t at = k == 0 ? (*v.pairs)[i].first : (*v.pairs)[i].second;
    shown[at] = v.pairScores[i];
    paired[at] = true;
  }
  ViewModel model;
  // The legend calls structure 1 the thick tube and structure 2 the thin one, so these radii must
  // keep that order.
  model.radius = k == 0 ? 0.35 : 0.2;
  model.atoms.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    ViewAtom& a = model.atoms[i];
    const double* p = &trace.xyz[3 * i];
    for (int c = 0; c < 3; ++c) {
      // The rotation is stored row by row: coordinate c is row c of r times the point, plus t[c].
      // The input is read from p, not from a.xyz, so coordinates already written do not disturb
      // the later ones.
      a.xyz[c] = motion == nullptr
                     ? p[c]
                     : motion->r[3 * c] * p[0] + motion->r[3 * c + 1] * p[1] +
                           motion->r[3 * c + 2] * p[2] + motion->t[c];
      // Rounds to thousandths: 12.34567 becomes 12346 / 1000 = 12.346.
      a.xyz[c] = std::round(a.xyz[c] * 1000) / 1000;
    }
    a.colour = heatmapColour(shown[i]);
    a.label = std::string(k == 0 ? "structure 1 " : "structure 2 ") +
              residueLabel(trace.residues[i]) + "  window score " +
              (paired[i] ? scoreText(shown[i]) : "none (not paired)");
    // Joins a point to its successor only within one chain and without a break. The bounds test
    // must come first, since keys[i + 1] and p + 3 exist only when another point follows. The
    // break is tested on the unmoved coordinates.
    a.next = i + 1 < n && trace.keys[i].chain == trace.keys[i + 1].chain &&
             !isChainBreak(p, p + 3);
  }
  return model;
}

// Lists the pairs in their given order, numbered from 1. The distance is measured after structure
// 2 has been moved by v.motion, so it matches what the 3D view shows, apart from the rounding
// there.
std::string pairsTable(const ComparisonView& v) {
  std::string html =
      "<div class=\"scroll\"><table id=\"pairs\">\n<tr><th>pair</th><th>structure 1</th>"
      "<th>structure 2</th><th>window score</th><th>distance (A)</th></tr>\n";
  for (std::size_t i = 0; i < v.pairs->size(); ++i) {
    const ResiduePair& pair = (*v.pairs)[i];
    const double* p = &v.traces[0]->xyz[3 * pair.first];
    const double* q = &v.traces[1]->xyz[3 * pair.second];
    double d2 = 0;
    for (int c = 0; c < 3; ++c) {
      const double moved = v.motion.r[3 * c] * q[0] + v.motion.r[3 * c + 1] * q[1] +
                           v.motion.r[3 * c + 2] * q[2] + v.motion.t[c];
      d2 += (moved - p[c]) * (moved - p[c]);
    }
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.3f", std::sqrt(d2));
    html +=
        "<tr><td class=\"number\">" + std::to_string(i + 1) + "</td><td>" +
        htmlText(residueLabel(v.traces[0]->residues[pair.first])) + "</td><td>" +
        htmlText(residueLabel(v.traces[1]->residues[pair.second])) +
        "</td><td class=\"number\" style=\"background:" + heatmapColour(v.pairScores[i]) +
        "\">" + (std::isnan(v.pairScores[i]) ? "-" : scoreText(v.pairScores[i])) +
        "</td><td class=\"number\">" + distance + "</td></tr>\n";
  }
  return html + "</table></div>\n";
}

// This is a printf format as well as HTML: its one %d takes the window size, and a literal percent
// sign added here would have to be doubled.
constexpr char kLegend[] =
    "<p>Colour: the score of the window of %d pairs centred on each residue: "
    "<span class=\"scale\"></span> from -1 (mirror image, blue) through 0 (white) to +1 "
    "(same hand, red); <span class=\"swatch\"></span> no window. Structure 1 is the "
    "thick "
    "tube, structure 2 (moved onto it) the thin one; point at a residue to name "
    "it.</p>\n";

}  // namespace

// The report, both traces and the pairs are dereferenced unchecked, so the caller must set these
// pointers, which are null by default.
std::string comparisonPage(const ComparisonView& v) {
  const ScoreReport& r = *v.report;
  const std::string title = "TJscore: " + r.second.file + " against " + r.first.file;
  std::string page = pageStart(title, "TJscore");
  page += "<h1>" + htmlText(title) + "</h1>\n<h2>Result</h2>\n" + resultTable(r);
  page +=
      "<h2>Both structures superposed</h2>\n"
      "<div id=\"view\" class=\"view\"></div>\n"
      "<div id=\"hover\" class=\"hover\">&nbsp;</div>\n";
  // The array's size already counts the terminating null. An int takes at most 11 characters in
  // place of the two of %d, so 16 spare bytes are enough.
  char legend[sizeof kLegend + 16];
  std::snprintf(legend, sizeof legend, kLegend, v.w);
  page += legend;
  page += "<h2>Local handedness profile</h2>\n<figure id=\"profile\">\n";
  // The plot's own document, without its XML declaration, inline.
  const std::string_view svg = v.profileSvg;
  // An XML declaration is not allowed in the middle of an HTML body, so the text is taken from the
  // opening svg tag on. If no such tag is found, the whole text goes in unchanged.
  const std::size_t start = svg.find("<svg");
  page += std::string(start == std::string_view::npos ? svg : svg.substr(start));
  page += "</figure>\n<h2>Pairs</h2>\n" + pairsTable(v);
  page += jsonScript("tj-result", withoutNewline(reportJsonLine(r, nullptr, nullptr)));
  // Structure 1 stays where it is and structure 2 is moved onto it. The order matters, as index 0
  // selects the first members of the pairs.
  const std::vector<ViewModel> models{traceModel(v, 0, nullptr),
                                      traceModel(v, 1, &v.motion)};
  page += jsonScript("tj-models", viewModelsJson(models));
  page += viewerScripts();
  // The start call goes last, after the view element, the model data and the viewer scripts that
  // it relies on.
  return page + pageEnd(
                    "tjView('view', JSON.parse(document.getElementById('tj-models')."
                    "textContent), 'hover');\n");
}

std::string squarePage(const std::string& title, const ScoreMatrix& matrix,
                       const std::string& header, const std::vector<std::string>& rows,
                       const std::vector<int>& rowOf) {
  nlohmann::json data;
  data["names"] = nlohmann::json::array();
  for (const auto& name : matrix.names)
    data["names"].push_back(escapeText(name, TextEscape::kJson));
  data["scores"] = nlohmann::json::array();
  data["colours"] = nlohmann::json::array();
  // Scores and colours are filled in step, row by row, so the script finds cell (i, j) of both at
  // i * n + j; with n = 3, cell (1, 2) is entry 5.
  for (const double s : matrix.scores) {
    // JSON has no not-a-number, so a missing score is stored as null, which the script shows as
    // "no score".
    data["scores"].push_back(std::isnan(s) ? nlohmann::json(nullptr) : nlohmann::json(s));
    data["colours"].push_back(heatmapColour(s));
  }
  data["header"] = nlohmann::json::array();
  for (const auto& f : splitTabs(header)) data["header"].push_back(f);
  data["rows"] = nlohmann::json::array();
  for (const auto& row : rows) {
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& f : splitTabs(row)) fields.push_back(f);
    data["rows"].push_back(std::move(fields));
  }
  // Must hold n * n entries in the same row-by-row order. A negative entry makes the script print
  // the row's name "with itself" instead of looking up a row.
  data["rowOf"] = rowOf;
  std::string page = pageStart(title, "TJscore");
  page += "<h1>" + htmlText(title) +
          "</h1>\n"
          "<p>Each cell is the score of a pair: <span class=\"scale\"></span> from -1 "
          "(mirror image, blue) through 0 to +1 (the same, red); <span "
          "class=\"swatch\"></span> no score. Click a cell for its pair's numbers.</p>\n"
          "<div class=\"scroll\"><table id=\"heatmap\"></table></div>\n"
          "<h2>Pair</h2>\n<table id=\"pair\"><tr><td>Click a cell.</td></tr></table>\n";
  page += jsonScript("tj-square", data.dump());
  // The click handler is made by a function called at once with i and j, which fixes their values
  // for that cell. The variable j is shared by the whole loop, so a plain handler would see j
  // equal to n on every click.
  return page + pageEnd(R"(
(function () {
  var data = JSON.parse(document.getElementById('tj-square').textContent);
  var n = data.names.length;
  var grid = document.getElementById('heatmap');
  var pair = document.getElementById('pair');
  var head = grid.insertRow();
  head.insertCell().textContent = '';
  data.names.forEach(function (name, j) {
    var th = document.createElement('th');
    th.textContent = String(j + 1);
    th.title = name;
    head.appendChild(th);
  });
  var show = function (i, j) {
    pair.innerHTML = '';
    var k = data.rowOf[i * n + j];
    if (k < 0) {
      pair.insertRow().insertCell().textContent = data.names[i] + ' with itself';
      return;
    }
    data.header.forEach(function (field, f) {
      var tr = pair.insertRow();
      var th = document.createElement('th');
      th.textContent = field;
      tr.appendChild(th);
      var td = tr.insertCell();
      td.textContent = data.rows[k][f];
      td.className = 'number';
      td.setAttribute('data-field', field);
    });
  };
  data.names.forEach(function (name, i) {
    var tr = grid.insertRow();
    var th = document.createElement('th');
    th.textContent = (i + 1) + ' ' + name;
    tr.appendChild(th);
    for (var j = 0; j < n; ++j) {
      var td = tr.insertCell();
      var s = data.scores[i * n + j];
      td.style.background = data.colours[i * n + j];
      td.style.width = '18px';
      td.title = name + ' / ' + data.names[j] + ': ' + (s === null ? 'no score' : s.toFixed(6));
      td.id = 'cell-' + i + '-' + j;
      td.onclick = (function (a, b) { return function () { show(a, b); }; })(i, j);
    }
  });
})();
)");
}

}  // namespace tj
