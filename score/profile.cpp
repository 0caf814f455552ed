// Sliding-window determinant scores. Each window's first and second moments
// come from running sums, one point added and one removed per step, so the
// whole profile costs O(n). Every kRefresh windows the sums restart from
// scratch about the window's first point: that keeps them at the scale of a
// window rather than of the whole chain, and stops rounding from building up.
#include "profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "similarity.h"

namespace {

constexpr std::int32_t kRefresh = 256;

// Raw sums over a window of points (already shifted).
struct Sums {
  double sa[3] = {}, sb[3] = {};
  double aa[9] = {}, bb[9] = {}, ba[9] = {};
};

void add(Sums& s, const double* pa, const double* qb, const double* origin, double sign) {
  const double p[3] = {pa[0] - origin[0], pa[1] - origin[1], pa[2] - origin[2]};
  const double q[3] = {qb[0] - origin[3], qb[1] - origin[4], qb[2] - origin[5]};
  for (int i = 0; i < 3; ++i) {
    s.sa[i] += sign * p[i];
    s.sb[i] += sign * q[i];
    for (int j = 0; j < 3; ++j) {
      s.aa[3 * i + j] += sign * p[i] * p[j];
      s.bb[3 * i + j] += sign * q[i] * q[j];
      s.ba[3 * i + j] += sign * q[i] * p[j];
    }
  }
}

double score_of(const Sums& s, int w) {
  double caa[9], cbb[9], cba[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      caa[3 * i + j] = s.aa[3 * i + j] - s.sa[i] * s.sa[j] / w;
      cbb[3 * i + j] = s.bb[3 * i + j] - s.sb[i] * s.sb[j] / w;
      cba[3 * i + j] = s.ba[3 * i + j] - s.sb[i] * s.sa[j] / w;
    }
  }
  // The score tool's normalisation, as NTJ computes it for a whole set.
  return score_in_range(det3x3(cba) / (std::sqrt(det3x3(caa)) * std::sqrt(det3x3(cbb))));
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else if (static_cast<unsigned char>(c) >= 0x20)
      out += c;
  }
  return out;
}

}  // namespace

std::vector<double> window_scores(const double* a, const double* b, std::int32_t n,
                                  int w) {
  std::vector<double> scores;
  if (w < 1 || n < w) return scores;
  scores.reserve(static_cast<std::size_t>(n - w + 1));
  Sums s;
  double origin[6];  // the shift of a's points, then of b's
  for (std::int32_t start = 0; start + w <= n; ++start) {
    if (start % kRefresh == 0) {
      s = Sums{};
      for (int k = 0; k < 3; ++k)
        origin[k] = a[3 * start + k], origin[3 + k] = b[3 * start + k];
      for (std::int32_t l = start; l < start + w; ++l)
        add(s, &a[3 * l], &b[3 * l], origin, 1.0);
    } else {
      add(s, &a[3 * (start - 1)], &b[3 * (start - 1)], origin, -1.0);
      add(s, &a[3 * (start + w - 1)], &b[3 * (start + w - 1)], origin, 1.0);
    }
    scores.push_back(score_of(s, w));
  }
  return scores;
}

std::string profile_svg(const std::vector<double>& scores, int w,
                        const std::string& title, const std::string& firstLabel,
                        const std::string& lastLabel) {
  constexpr double kWidth = 800, kHeight = 320, kLeft = 60, kRight = 20, kTop = 40,
                   kBottom = 50;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  const std::size_t count = scores.size();
  const auto xOf = [&](double i) {
    return kLeft + (count > 1 ? i / static_cast<double>(count - 1) : 0.5) * plotW;
  };
  const auto yOf = [&](double v) { return kTop + (1.0 - v) / 2.0 * plotH; };
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) +
         "\" height=\"" + number(kHeight) + "\" viewBox=\"0 0 " + number(kWidth) + " " +
         number(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + number(kWidth / 2) +
         "\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">" + escaped(title) +
         "</text>\n";
  // Mirror regions: each run of windows of negative score, as one band.
  const double step = count > 1 ? plotW / static_cast<double>(count - 1) : plotW;
  for (std::size_t i = 0; i < count;) {
    if (!(scores[i] < 0.0)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < count && scores[j + 1] < 0.0) ++j;
    const double x0 = std::max(kLeft, xOf(static_cast<double>(i)) - step / 2);
    const double x1 = std::min(kLeft + plotW, xOf(static_cast<double>(j)) + step / 2);
    svg += "<rect x=\"" + number(x0) + "\" y=\"" + number(kTop) + "\" width=\"" +
           number(x1 - x0) + "\" height=\"" + number(plotH) + "\" fill=\"#f4b6b6\"/>\n";
    i = j + 1;
  }
  svg += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(kTop) + "\" width=\"" +
         number(plotW) + "\" height=\"" + number(plotH) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  for (const double v : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    svg += "<text x=\"" + number(kLeft - 8) + "\" y=\"" + number(yOf(v) + 4) +
           "\" text-anchor=\"end\">" + number(v) + "</text>\n";
  }
  svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(yOf(0)) + "\" x2=\"" +
         number(kLeft + plotW) + "\" y2=\"" + number(yOf(0)) +
         "\" stroke=\"gray\" stroke-dasharray=\"4 3\"/>\n";
  // The line, broken where a window has no score.
  std::string points;
  const auto flush = [&]() {
    if (!points.empty()) {
      svg += "<polyline fill=\"none\" stroke=\"#1f4e9c\" stroke-width=\"1.5\" points=\"" +
             points + "\"/>\n";
    }
    points.clear();
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (std::isnan(scores[i])) {
      flush();
      continue;
    }
    if (!points.empty()) points += ' ';
    points += number(xOf(static_cast<double>(i)));
    points += ',';
    points += number(yOf(scores[i]));
  }
  flush();
  svg += "<text x=\"" + number(kLeft) + "\" y=\"" + number(kHeight - kBottom + 18) +
         "\">" + escaped(firstLabel) + "</text>\n";
  svg += "<text x=\"" + number(kLeft + plotW) + "\" y=\"" +
         number(kHeight - kBottom + 18) + "\" text-anchor=\"end\">" + escaped(lastLabel) +
         "</text>\n";
  svg += "<text x=\"" + number(kLeft + plotW / 2) + "\" y=\"" + number(kHeight - 12) +
         "\" text-anchor=\"middle\">window start (" + std::to_string(w) +
         " aligned residues per window); shaded: negative score (mirror)</text>\n";
  svg += "<text transform=\"translate(16 " + number(kTop + plotH / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">TJscore</text>\n";
  svg += "</svg>\n";
  return svg;
}
