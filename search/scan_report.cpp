// The page of a scan. The table's cells are the printed fields; each hit
// drawn is its protein's chain loaded again as the scan loaded it, so that
// the window's first point is the hit's start in that chain.
#include "scan_report.h"

#include <cmath>

#include "chain_break.h"
#include "html_page.h"
#include "memory_stream.h"
#include "numbers.h"
#include "score_colour.h"

namespace tj {

namespace {

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(at, pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string hitTable(const std::string& table) {
  std::string html = "<div class=\"scroll\"><table id=\"hits\">\n";
  bool header = true;
  for (const std::string& line : split(table, '\n')) {
    html += "<tr>";
    for (const std::string& field : split(line, '\t')) {
      // A number (an E-value as 3.818e-18) is one word: never broken.
      double value = 0.0;
      const bool number = !header && parseFiniteDouble(field, value);
      html += (header   ? "<th>"
               : number ? "<td class=\"number\">"
                        : "<td>") +
              htmlText(field) + (header ? "</th>" : "</td>");
    }
    html += "</tr>\n";
    header = false;
  }
  return html + "</table></div>\n";
}

// The chain of the hit as a 3D view draws it; no atoms when it is not found.
ViewModel hitModel(const Hit& hit, const ChainSource& loads, int m) {
  ViewModel model;
  model.radius = 0.3;
  ItemChains item;
  MemoryStream quiet;  // what loading says was said by the scan already
  const Result<LoadOutcome> loaded = loads.load(hit.protein, item, quiet.stream);
  if (!loaded.ok() || loaded.value != LoadOutcome::kRead) return model;
  for (const ScanChain& chain : item.chains) {
    if (chain.chain != hit.chain || chain.model != hit.model) continue;
    const std::size_t n = chain.xyz.size() / 3;
    model.atoms.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      ViewAtom& a = model.atoms[i];
      const double* p = &chain.xyz[3 * i];
      for (int c = 0; c < 3; ++c) a.xyz[c] = p[c];
      const bool inWindow = static_cast<std::int32_t>(i) >= hit.start &&
                            static_cast<std::int32_t>(i) < hit.start + m;
      a.colour = heatmapColour(inWindow ? hit.score : std::nan(""));
      a.label = pointLabel(chain, static_cast<std::int32_t>(i)) +
                (inWindow ? "  in the window" : "");
      a.next = i + 1 < n && !isChainBreak(p, p + 3);
    }
    break;
  }
  return model;
}

}  // namespace

std::string scanPage(const std::string& query, const std::string& table,
                     const std::vector<Hit>& hits, const ChainSource* loads, int m) {
  const std::string title = "TJSearch: windows like " + query;
  std::string page = pageStart(title, "TJSearch");
  page += "<h1>" + htmlText(title) + "</h1>\n<h2>Hits</h2>\n" + hitTable(table);
  std::string code;
  std::string views;
  const std::size_t shown =
      loads == nullptr ? 0 : std::min(hits.size(), kReportedHitViews);
  for (std::size_t k = 0; k < shown; ++k) {
    const ViewModel model = hitModel(hits[k], *loads, m);
    if (model.atoms.empty()) continue;
    const std::string id = "hit" + std::to_string(k + 1);
    char score[32];
    std::snprintf(score, sizeof score, "%.6f", hits[k].score);
    views += "<h3>Hit " + std::to_string(k + 1) + ": " +
             htmlText(loads->names[hits[k].protein]) + " chain " +
             htmlText(hits[k].chain) + ", " + htmlText(hits[k].first) + " to " +
             htmlText(hits[k].last) + ", score " + score + "</h3>\n<div id=\"" + id +
             "\" class=\"view\"></div>\n<div id=\"" + id +
             "-hover\" class=\"hover\">&nbsp;</div>\n";
    page += jsonScript((id + "-model").c_str(), viewModelsJson({model}));
    code += "tjView('" + id + "', JSON.parse(document.getElementById('" + id +
            "-model').textContent), '" + id + "-hover');\n";
  }
  if (!views.empty()) {
    page +=
        "<h2>The best hits on their chains</h2>\n<p>Each window in the colour of its "
        "score (<span class=\"scale\"></span> blue -1, mirror image; red +1, the same), "
        "the rest of its chain grey; point at a residue to name it.</p>\n" +
        views + viewerScripts();
  }
  return page + pageEnd(code);
}

}  // namespace tj
