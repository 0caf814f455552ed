// HTML report pages: the common head and styles, the embedded data and
// viewer library, and tjView, which draws traces of alpha carbons with
// 3Dmol.js as tubes coloured point by point and names the point under the
// pointer.
#include "html_page.h"

#include <nlohmann/json.hpp>

#include "text_escape.h"
#include "viewer_library.h"

namespace tj {

namespace {

// Builds the strings that make up a self-contained HTML report. pageStart opens the head and body
// that pageEnd closes, so these two frame the rest, and viewerScripts must come before code that
// calls tjView, because the scripts run in page order. viewModelsJson produces the objects that
// tjView reads, so the key names on both sides have to change together. kStyles and kViewCode are
// raw strings and go into the page as they stand.
constexpr char kStyles[] = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.3em; }
h2 { font-size: 1.1em; margin-top: 1.5em; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: 2px 8px; text-align: left; font-size: 0.9em; }
th { background: #f0f0f0; }
td.number { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.view { width: 800px; height: 500px; position: relative; border: 1px solid #ccc; }
.hover { min-height: 1.4em; margin: 0.3em 0; font-family: monospace; }
.scale { display: inline-block; width: 240px; height: 12px; vertical-align: middle;
         background: linear-gradient(to right, #2166ac, #f7f7f7, #b2182b); }
.swatch { display: inline-block; width: 12px; height: 12px; background: #bdbdbd;
          vertical-align: middle; }
.scroll { max-height: 24em; overflow: auto; display: inline-block; }
</style>
)";

// Draws models (viewModelsJson) into the element with the id, and names
// the point under the pointer in the element hoverId.
constexpr char kViewCode[] = R"(
function tjView(id, models, hoverId) {
  var element = document.getElementById(id);
  var hover = document.getElementById(hoverId);
  var viewer = $3Dmol.createViewer(element, {backgroundColor: 'white'});
  var colour = function (atom) { return atom.tjColour; };
  models.forEach(function (m) {
    var atoms = m.atoms.map(function (a, i) {
      var bonds = [];
      if (i > 0 && m.atoms[i - 1].next) bonds.push(i - 1);
      if (a.next && i + 1 < m.atoms.length) bonds.push(i + 1);
      return {elem: 'C', atom: 'CA', hetflag: false, index: i, serial: i + 1,
              x: a.xyz[0], y: a.xyz[1], z: a.xyz[2], bonds: bonds,
              bondOrder: bonds.map(function () { return 1; }),
              tjLabel: a.label, tjColour: a.colour};
    });
    var model = viewer.addModel();
    model.addAtoms(atoms);
    model.setStyle({}, {sphere: {radius: m.radius * 1.5, colorfunc: colour},
                        stick: {radius: m.radius, colorfunc: colour}});
  });
  viewer.setHoverable({}, true,
                      function (atom) { hover.textContent = atom.tjLabel; },
                      function () { hover.textContent = '\u00a0'; });
  viewer.zoomTo();
  viewer.render();
  return viewer;
}
)";

}  // namespace

std::string htmlText(std::string_view text) {
  return escapeText(text, TextEscape::kMarkup);
}

// Only the title is escaped; program and TJ_VERSION go in as they are and so must hold no markup
// or quotes.
std::string pageStart(const std::string& title, const char* program) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"generator\" content=\"" +
         std::string(program) + " " + TJ_VERSION + "\">\n<title>" + htmlText(title) +
         "</title>\n" + kStyles + "</head>\n<body>\n";
}

std::string jsonScript(const char* id, const std::string& json) {
  std::string text;
  text.reserve(json.size());
  for (const char c : json) {
    if (c == '<') {
      text += "\\u003c";
    } else {
      text += c;
    }
  }
  return "<script type=\"application/json\" id=\"" + std::string(id) + "\">" + text +
         "</script>\n";
}

// The library comes first because tjView relies on its $3Dmol object. Both are inserted unescaped,
// since HTML entities are not decoded inside script elements.
std::string viewerScripts() {
  const std::string_view library = viewerLibrary();
  return "<script>\n" + std::string(library) + "\n</script>\n<script>" + kViewCode +
         "</script>\n";
}

// The code runs where it stands, at the end of the body, when the elements written before it exist
// and can be found by id. It is inserted as given, so it must not contain a closing script tag.
std::string pageEnd(const std::string& code) {
  return "<script>\n" + code + "</script>\n</body>\n</html>\n";
}

// The order of the points matters: next joins a point to the one after it, and tjView lists that
// bond from both ends. With next true, false, false on three points, points 0 and 1 are bonded to
// each other and point 2 stands alone; next on the last point has no effect.
std::string viewModelsJson(const std::vector<ViewModel>& models) {
  nlohmann::json all = nlohmann::json::array();
  for (const ViewModel& m : models) {
    nlohmann::json atoms = nlohmann::json::array();
    for (const ViewAtom& a : m.atoms) {
      // dump() throws on strings that are not valid UTF-8, so labels pass through escapeText
      // first; colour is stored as given.
      atoms.push_back({{"label", escapeText(a.label, TextEscape::kJson)},
                       {"xyz", {a.xyz[0], a.xyz[1], a.xyz[2]}},
                       {"colour", a.colour},
                       {"next", a.next}});
    }
    all.push_back({{"atoms", std::move(atoms)}, {"radius", m.radius}});
  }
  return all.dump();
}

}  // namespace tj
