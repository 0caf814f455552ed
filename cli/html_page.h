// The pieces every HTML report of both programs is built from: a page that
// carries everything it shows (styles, data, the 3D viewer library and the
// code that draws), so that it opens offline and makes no network request.
#ifndef TJ_CLI_HTML_PAGE_H
#define TJ_CLI_HTML_PAGE_H

#include <string>
#include <string_view>
#include <vector>

namespace tj {

/// Text for HTML content and attribute values: & < > " as entities, and
/// names' bytes that are no well-formed UTF-8 as \xHH.
std::string htmlText(std::string_view text);

/// The beginning of a page, up to and including <body>: its title, the
/// program and version that wrote it (a generator meta element) and the
/// common styles.
std::string pageStart(const std::string& title, const char* program);

/// A script element of type application/json with the id, holding json
/// with every "<" written as \u003c so that no text in it ends the element.
std::string jsonScript(const char* id, const std::string& json);

/// The viewer library and the drawing code (tjView), as script elements.
std::string viewerScripts();

/// The end of a page: the code, its closing tags.
std::string pageEnd(const std::string& code);

/// One point of a trace drawn in a 3D view.
struct ViewAtom {
  std::string label;  // shown when the point is hovered
  double xyz[3] = {0, 0, 0};
  std::string colour;  // "#rrggbb"
  bool next = false;   // joined to the next point by the tube
};

/// One trace of a 3D view: its points, drawn as a tube of the radius in
/// angstroms with a sphere at each point.
struct ViewModel {
  std::vector<ViewAtom> atoms;
  double radius = 0.3;
};

/// The models of a 3D view as JSON, for tjView.
std::string viewModelsJson(const std::vector<ViewModel>& models);

}  // namespace tj

#endif
