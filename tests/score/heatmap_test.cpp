// The heatmap of a square table of scores: valid XML, the colour scale
// from blue (-1) through white (0) to red (+1), one cell (or run of cells of
// one colour) per pair in table order, names on both axes, XML escaped.
#include "heatmap.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <map>
#include <string>

namespace {

TEST(Heatmap, ColourScaleRunsFromMirrorThroughUnrelatedToSame) {
  EXPECT_EQ(tj::heatmapColour(-1.0), "#2166ac");
  EXPECT_EQ(tj::heatmapColour(0.0), "#f7f7f7");
  EXPECT_EQ(tj::heatmapColour(1.0), "#b2182b");
  EXPECT_EQ(tj::heatmapColour(-0.5), "#8cafd2");  // halfway to blue
  EXPECT_EQ(tj::heatmapColour(1.5), tj::heatmapColour(1.0));
  EXPECT_EQ(tj::heatmapColour(std::nan("")), "#bdbdbd");
}

TEST(Heatmap, CellsInTableOrderAndNamesOnBothAxes) {
  tj::ScoreMatrix m;
  m.names = {"a&b", "<c>", "model 3"};
  const double nan = std::nan("");
  m.scores = {1.0, -1.0, 0.0, -1.0, 1.0, nan, 0.0, nan, 1.0};
  const std::string svg = tj::heatmapSvg(m, "every pair");
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(svg.c_str()), tinyxml2::XML_SUCCESS) << svg;
  const tinyxml2::XMLElement* root = doc.RootElement();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->Name(), "svg");
  ASSERT_NE(root->FirstChildElement("metadata"), nullptr);
  EXPECT_STREQ(root->FirstChildElement("metadata")->GetText(), "TJscore " TJ_VERSION);
  // The cells: the fill of each (row, column) by the rectangles' places.
  const tinyxml2::XMLElement* cells = root->FirstChildElement("g");
  ASSERT_NE(cells, nullptr);
  std::map<std::pair<double, double>, std::string> fill;
  double left = 1e9, top = 1e9, size = 0;
  for (const auto* r = cells->FirstChildElement("rect"); r != nullptr;
       r = r->NextSiblingElement("rect")) {
    fill[{r->DoubleAttribute("y"), r->DoubleAttribute("x")}] = r->Attribute("fill");
    left = std::min(left, r->DoubleAttribute("x"));
    top = std::min(top, r->DoubleAttribute("y"));
    size = r->DoubleAttribute("height");
  }
  ASSERT_EQ(fill.size(), 9u);  // no two neighbours of one colour here
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ((fill[{top + i * size, left + j * size}]), tj::heatmapColour(m.at(i, j)))
          << i << " " << j;
    }
  }
  // Each name twice: beside its row and above its column.
  std::map<std::string, int> names;
  for (const auto* g = cells->NextSiblingElement("g"); g != nullptr;
       g = g->NextSiblingElement("g")) {
    for (const auto* t = g->FirstChildElement("text"); t != nullptr;
         t = t->NextSiblingElement("text")) {
      ++names[t->GetText() != nullptr ? t->GetText() : ""];
    }
  }
  EXPECT_EQ(names["a&b"], 2);
  EXPECT_EQ(names["<c>"], 2);
  EXPECT_EQ(names["model 3"], 2);
  EXPECT_EQ(names["-1 mirror"], 1);
}

TEST(Heatmap, RunsOfOneColourAreOneRectangle) {
  tj::ScoreMatrix m;
  m.names = {"a", "b", "c", "d"};
  m.scores.assign(16, 0.9);
  const std::string svg = tj::heatmapSvg(m, "");
  std::size_t cells = 0;
  for (std::size_t at = svg.find("fill=\"" + tj::heatmapColour(0.9));
       at != std::string::npos;
       at = svg.find("fill=\"" + tj::heatmapColour(0.9), at + 1)) {
    ++cells;
  }
  EXPECT_EQ(cells, 4u);  // a rectangle a row
}

}  // namespace
