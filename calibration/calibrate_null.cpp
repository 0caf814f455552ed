// Calibrates the null model of the score on real structures and writes it as
// source (core/null_model_table.inc), with a held-out check of the p-values,
// the held-out traces for the tests and a plot of the null against n.
//
//   calibrate_null [-pairs K] [-table FILE] [-holdout FILE] [-plot FILE]
//                  [-struct K -struct-table FILE] DIR...
//
// Every structure file in the folders is read as the programs read it (the
// structure input of structure/read.h, every chain of the first model, the
// alpha carbons of the one rule of structure/alpha_carbon.h), and each chain
// is cut into unbroken segments at its chain breaks (structure/chain_break.h),
// as the scan cuts it; of a homo-oligomer only the first copy of each chain
// is kept. Entries of one protein (the same file in two formats, the same
// protein in two states or two entries) form one group; the groups are
// ordered by size (alpha carbons) and the second of every three is held out
// of the fit, so that both parts span small peptides and large complexes. A pair is two
// windows of n consecutive alpha carbons from entries of two different groups: an entry
// is drawn uniformly among those with a window of n points, then a window
// uniformly among its windows, so big complexes weigh as much as small
// chains and chains of one entry are never paired.
//
// With -struct, K pairs of stretches of unrelated entries are aligned by
// structure as -pair struct aligns them (calibration/struct_null_sample.h),
// and the null of their scores is fitted by the number of pairs the
// alignment found: a row at each n of kStructGrid from the samples within a
// factor of kStructSpread of n. Pairs of held-out entries check it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "background.h"
#include "chain_break.h"
#include "memory_stream.h"
#include "null_fit.h"
#include "null_model.h"
#include "null_sample.h"
#include "query_check.h"
#include "read.h"
#include "selection.h"
#include "similarity.h"
#include "struct_null.h"
#include "struct_null_sample.h"

using namespace tj;
namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kMinSegment = 5;  // fewest points with a p-value
constexpr std::size_t kMinEntries = 10;  // fewest fit entries with windows of n
constexpr int kHeldOutEvery = 3;         // one group in this many is held out:
constexpr int kHeldOutOffset = 1;        // the second of each three, by size
constexpr std::uint64_t kSeed = 20261216;
// Points of one scanned protein in the second half of the held-out check of
// the scans' null, so that one large all-helical complex does not make a
// quarter of the windows.
constexpr std::size_t kCheckCap = 400;

// The numbers of aligned pairs of the rows of the null under structural
// pairing, the band of samples that each row is fitted on, and the fewest
// samples in a band that make a row.
constexpr std::int32_t kStructGrid[] = {10, 12, 15, 20,  25,  30,  35,  40,  50,
                                        60, 70, 80, 100, 120, 150, 200, 250, 300};
constexpr double kStructSpread = 1.15;
constexpr std::size_t kStructFewest = 300;

// Fits the null under structural pairing on `count` aligned pairs of the
// fitted entries, reports it on count / 2 pairs of the held-out ones, and
// gives the rows.
std::vector<NullModelRow> fitStructNull(const std::vector<Entry>& fit,
                                        const std::vector<Entry>& held, std::size_t count,
                                        std::mt19937_64& rng) {
  const std::vector<AlignedScore> samples = sampleAlignedPairs(fit, count, rng);
  std::vector<NullModelRow> rows;
  for (const std::int32_t n : kStructGrid) {
    const std::vector<double> near = scoresNear(samples, n, kStructSpread);
    if (near.size() >= kStructFewest) rows.push_back(fitNullRow(n, near));
  }
  if (rows.empty()) return rows;
  // Each held-out pair by its own number of pairs, reported by band.
  const std::vector<AlignedScore> check = sampleAlignedPairs(held, count / 2, rng);
  std::printf("\npairs\tfit_samples\theld_samples\theld_p001\theld_p01\theld_p05\n");
  std::size_t all = 0, all001 = 0, all01 = 0, all05 = 0;
  for (const auto& row : rows) {
    std::size_t counted = 0, p001 = 0, p01 = 0, p05 = 0;
    for (const auto& s : check) {
      if (std::isnan(s.score) || s.pairs < row.n / kStructSpread ||
          s.pairs > row.n * kStructSpread)
        continue;
      const double p =
          row_pvalue(null_row_at(rows.data(), rows.size(), s.pairs), s.score);
      p001 += p <= 0.001, p01 += p <= 0.01, p05 += p <= 0.05, ++counted;
    }
    const auto share = [&](std::size_t k) {
      return counted ? static_cast<double>(k) / static_cast<double>(counted) : NAN;
    };
    std::printf("%d\t%zu\t%zu\t%.4f\t%.4f\t%.4f\n", row.n,
                scoresNear(samples, row.n, kStructSpread).size(), counted, share(p001),
                share(p01), share(p05));
  }
  for (const auto& s : check) {
    if (std::isnan(s.score) || s.pairs < 5) continue;
    const double p = row_pvalue(null_row_at(rows.data(), rows.size(), s.pairs), s.score);
    all001 += p <= 0.001, all01 += p <= 0.01, all05 += p <= 0.05, ++all;
  }
  std::printf(
      "all\t%zu\t%zu\t%.4f\t%.4f\t%.4f\n", samples.size(), all,
      static_cast<double>(all001) / static_cast<double>(std::max<std::size_t>(all, 1)),
      static_cast<double>(all01) / static_cast<double>(std::max<std::size_t>(all, 1)),
      static_cast<double>(all05) / static_cast<double>(std::max<std::size_t>(all, 1)));
  return rows;
}

// Files made by tools rather than taken from real structures (a normal mode
// of an elastic network model among them).
const std::set<std::string> kNotReal = {"helix_amber", "a_structure", "unordered_res",
                                        "1grm_elnemo_mode7"};

// Entries of one protein, by the stem of their file names (lower case).
const std::vector<std::set<std::string>> kSameProtein = {
    {"adk_open", "adk_closed"},
    {"1hpv", "4e43"},  // HIV protease
    {"nmr_neopetrosiamide", "win_nmr_neopetrosiamide"},
    {"1lzh", "1aki"},  // lysozymes
    {"1igy", "1ncb"},  // antibody chains
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string stemOf(const fs::path& p) {
  std::string name = lower(p.filename().string());
  for (const char* ext : {".gz", ".pdb", ".ent", ".cif", ".mmcif"}) {
    const std::string e = ext;
    if (name.size() > e.size() && name.substr(name.size() - e.size()) == e)
      name.resize(name.size() - e.size());
  }
  return name;
}

std::string groupOf(const std::string& stem) {
  for (const auto& same : kSameProtein)
    if (same.count(stem)) return *same.begin();
  return stem;
}

// The unbroken segments of at least kMinSegment points of every chain of
// the first model of a structure file, or why it cannot be read.
Failure segmentsOf(const fs::path& file, std::vector<Segment>& out) {
  const std::string name = file.string();
  StructureInput input;
  if (Failure problem = openStructure(name, input)) return problem;
  ReadRequest request;
  request.selection.allChains = true;
  Trace trace;
  trace.keepResidues = false;
  MemoryStream gaps;  // the gap warnings, not wanted here
  if (gaps.stream == nullptr) return sorry("cannot read " + name + ": no memory");
  if (Failure problem = readStructure(input, name, request, trace, gaps.stream))
    return problem;
  std::vector<Trace> chains;
  if (Failure problem = splitChains(name, trace, {}, chains)) return problem;
  for (const Trace& chain : chains) {
    for (const auto& [begin, end] : unbrokenStretches(chain.xyz, true)) {
      if (end - begin < kMinSegment) continue;
      out.push_back(Segment{chain.chains.front(),
                            std::vector<double>(chain.xyz.begin() + 3 * begin,
                                                chain.xyz.begin() + 3 * end)});
    }
  }
  return std::nullopt;
}

// Leaves out the chains whose segments have the lengths of an earlier
// chain's: the copies of a homo-oligomer, which add no other shapes.
std::vector<Segment> distinctChains(const std::vector<Segment>& segments) {
  std::vector<std::vector<std::int32_t>> seen;
  std::vector<Segment> out;
  for (std::size_t i = 0; i < segments.size();) {
    std::size_t j = i;
    std::vector<std::int32_t> lengths;
    while (j < segments.size() && segments[j].chain == segments[i].chain)
      lengths.push_back(segments[j++].n());
    if (std::find(seen.begin(), seen.end(), lengths) == seen.end()) {
      seen.push_back(lengths);
      out.insert(out.end(), segments.begin() + static_cast<std::ptrdiff_t>(i),
                 segments.begin() + static_cast<std::ptrdiff_t>(j));
    }
    i = j;
  }
  return out;
}

// The score at which the p-value of a row falls to p, on one side.
double scoreAt(const NullModelRow& row, double p, bool upper) {
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (row_pvalue(row, upper ? mid : -mid) > p ? lo : hi) = mid;
  }
  return upper ? hi : -hi;
}

std::string plotSvg(const std::vector<NullModelRow>& rows) {
  const double w = 760, h = 412, left = 60, right = 20, top = 40, bottom = 62;
  const double pw = w - left - right, ph = h - top - bottom;
  const double lx0 = std::log(5.0), lx1 = std::log(static_cast<double>(rows.back().n));
  const auto X = [&](double n) { return left + (std::log(n) - lx0) / (lx1 - lx0) * pw; };
  const auto Y = [&](double s) { return top + (1.0 - s) / 2.0 * ph; };
  char buf[256];
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "
      "xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"760\" height=\"412\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      "<text x=\"380\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">Scores of "
      "unrelated "
      "windows: where the calibrated p-value reaches 0.05 and 0.01</text>\n";
  std::snprintf(
      buf, sizeof buf,
      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
      "stroke=\"black\"/>\n",
      left, top, pw, ph);
  svg += buf;
  for (const double s : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    std::snprintf(
        buf, sizeof buf,
        "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.1f</text>\n"
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n",
        left - 6, Y(s) + 4, s, left, Y(s), left + pw, Y(s));
    svg += buf;
  }
  for (const double n : {5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
    if (n > rows.back().n) break;
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%g</text>\n", X(n),
                  top + ph + 16, n);
    svg += buf;
  }
  // The fixed table's bar (p = 0.01 at a magnitude of 0.555) for comparison.
  for (const double s : {0.555, -0.555}) {
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"gray\" "
                  "stroke-dasharray=\"4 3\"/>\n",
                  left, Y(s), left + pw, Y(s));
    svg += buf;
  }
  const struct {
    double p;
    bool upper;
    const char* colour;
  } curves[] = {{0.01, true, "#b2182b"},
                {0.05, true, "#ef8a62"},
                {0.01, false, "#2166ac"},
                {0.05, false, "#67a9cf"}};
  for (const auto& c : curves) {
    std::string points;
    for (const auto& row : rows) {
      std::snprintf(buf, sizeof buf, "%s%.1f,%.1f", points.empty() ? "" : " ", X(row.n),
                    Y(scoreAt(row, c.p, c.upper)));
      points += buf;
    }
    svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" +
           std::string(c.colour) + "\" points=\"" + points + "\"/>\n";
  }
  svg +=
      "<text x=\"380\" y=\"386\" text-anchor=\"middle\">points in the window (log "
      "scale); red: positive scores, blue: negative (mirror)</text>\n"
      "<text x=\"380\" y=\"402\" text-anchor=\"middle\">dark: p = 0.01, light: p = 0.05; "
      "dashed: 0.555, where the fixed table gives p = 0.01 at every length</text>\n"
      "<text transform=\"translate(16 195) rotate(-90)\" "
      "text-anchor=\"middle\">score</text>\n</svg>\n";
  return svg;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t pairs = 100000, queries = 0, structPairs = 0;
  std::string tableFile, holdoutFile, plotFile, backgroundFile, structTableFile;
  std::vector<std::string> dirs, familyDirs;
  for (int i = 1; i < argc; ++i) {
    const std::string w = argv[i];
    if (w == "-pairs" && i + 1 < argc) {
      pairs = std::stoul(argv[++i]);
    } else if (w == "-struct" && i + 1 < argc) {
      structPairs = std::stoul(argv[++i]);
    } else if (w == "-struct-table" && i + 1 < argc) {
      structTableFile = argv[++i];
    } else if (w == "-queries" && i + 1 < argc) {
      queries = std::stoul(argv[++i]);
    } else if (w == "-families" && i + 1 < argc) {
      familyDirs.push_back(argv[++i]);
    } else if (w == "-background" && i + 1 < argc) {
      backgroundFile = argv[++i];
    } else if (w == "-table" && i + 1 < argc) {
      tableFile = argv[++i];
    } else if (w == "-holdout" && i + 1 < argc) {
      holdoutFile = argv[++i];
    } else if (w == "-plot" && i + 1 < argc) {
      plotFile = argv[++i];
    } else {
      dirs.push_back(w);
    }
  }
  if (dirs.empty()) {
    std::fprintf(
        stderr,
        "usage: calibrate_null [-pairs K] [-queries K] [-families DIR] [-table FILE] "
        "[-background FILE] [-holdout FILE] [-plot FILE] [-struct K -struct-table FILE] "
        "DIR...\n");
    return 2;
  }
  std::vector<fs::path> files;
  for (const auto& d : dirs)
    for (const auto& entry : fs::directory_iterator(d))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::map<std::string, Entry> byStem;
  for (const auto& file : files) {
    const std::string stem = stemOf(file);
    if (kNotReal.count(stem) || byStem.count(stem)) continue;
    std::vector<Segment> segments;
    if (const Failure problem = segmentsOf(file, segments)) {
      std::fprintf(stderr, "%s; skipped\n", problem->message.c_str());
      continue;
    }
    Entry e{stem, groupOf(stem), distinctChains(segments)};
    if (!e.segments.empty()) byStem[stem] = std::move(e);
  }
  // A family of homologues is one protein: its first member by name that
  // reads stands for it.
  for (const auto& d : familyDirs) {
    std::vector<fs::path> families;
    for (const auto& entry : fs::directory_iterator(d))
      if (entry.is_directory()) families.push_back(entry.path());
    std::sort(families.begin(), families.end());
    for (const auto& family : families) {
      std::vector<fs::path> members;
      for (const auto& entry : fs::directory_iterator(family))
        if (entry.is_regular_file()) members.push_back(entry.path());
      std::sort(members.begin(), members.end());
      for (const auto& file : members) {
        std::vector<Segment> segments;
        if (const Failure problem = segmentsOf(file, segments)) {
          std::fprintf(stderr, "%s; skipped\n", problem->message.c_str());
          continue;
        }
        Entry e{stemOf(file), family.filename().string(), distinctChains(segments)};
        if (e.segments.empty()) continue;
        byStem[e.name] = std::move(e);
        break;
      }
    }
  }
  // Groups by size (alpha carbons in segments, then name); one in three in
  // that order is held out, so that both parts span small and large proteins.
  std::map<std::string, std::size_t> sizes;
  for (const auto& [stem, e] : byStem)
    for (const auto& seg : e.segments) sizes[e.group] += seg.xyz.size() / 3;
  std::vector<std::pair<std::size_t, std::string>> order;
  for (const auto& [g, size] : sizes) order.emplace_back(size, g);
  std::sort(order.begin(), order.end());
  std::set<std::string> heldGroups;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (static_cast<int>(i % kHeldOutEvery) == kHeldOutOffset)
      heldGroups.insert(order[i].second);
  std::vector<Entry> fit, held;
  for (auto& [stem, e] : byStem) (heldGroups.count(e.group) ? held : fit).push_back(e);
  std::fprintf(stderr, "%zu entries in %zu groups: %zu fitted, %zu held out\n",
               byStem.size(), sizes.size(), fit.size(), held.size());
  std::string heldNames;
  for (const auto& e : held) heldNames += e.name + " ";
  std::fprintf(stderr, "held out: %s\n", heldNames.c_str());

  std::vector<std::int32_t> grid;
  for (const std::int32_t n :
       {5,   6,   7,   8,   9,   10,  11,  12,  14,  16,  18,   20,   23,   26,
        30,  35,  40,  45,  50,  60,  70,  80,  90,  100, 120,  140,  160,  180,
        200, 250, 300, 350, 400, 450, 500, 600, 700, 800, 1000, 1200, 1500, 2000}) {
    if (eligibleEntries(fit, n) >= kMinEntries) grid.push_back(n);
  }
  std::mt19937_64 rng(kSeed);
  std::vector<NullModelRow> rows;
  // The report: per n, the share of p <= 0.01 among the fitted pairs and
  // the shares of p <= 0.01 and p <= 0.05 among held-out pairs.
  std::printf("n\tfit_entries\theld_entries\tfit_p01\theld_p001\theld_p01\theld_p05\n");
  for (const std::int32_t n : grid) {
    const std::vector<double> sample = samplePairs(fit, n, pairs, rng);
    rows.push_back(fitNullRow(n, sample));
    std::size_t in01 = 0, inCount = 0;
    for (const double s : sample) {
      if (std::isnan(s)) continue;
      in01 += row_pvalue(rows.back(), s) <= 0.01, ++inCount;
    }
    const std::vector<double> check = samplePairs(held, n, pairs / 2, rng);
    std::size_t p001 = 0, p01 = 0, p05 = 0, counted = 0;
    for (const double s : check) {
      if (std::isnan(s)) continue;
      const double p = row_pvalue(rows.back(), s);
      p001 += p <= 0.001, p01 += p <= 0.01, p05 += p <= 0.05, ++counted;
    }
    std::printf("%d\t%zu\t%zu\t%.4f\t%.4f\t%.4f\t%.4f\n", n, eligibleEntries(fit, n),
                eligibleEntries(held, n),
                static_cast<double>(in01) /
                    static_cast<double>(std::max<std::size_t>(inCount, 1)),
                counted ? static_cast<double>(p001) / static_cast<double>(counted) : NAN,
                counted ? static_cast<double>(p01) / static_cast<double>(counted) : NAN,
                counted ? static_cast<double>(p05) / static_cast<double>(counted) : NAN);
  }
  // The scans' background: one entry of every fitted protein, whole (the
  // rarer shapes that make a short query's far tail come from every part
  // of them); and, on request, the held-out check of the per-query null it
  // gives.
  const ScanBackground background =
      backgroundOf(fit, std::numeric_limits<std::size_t>::max());
  std::size_t backgroundPoints = 0;
  for (const auto& s : background.segments) backgroundPoints += s.xyz.size() / 3;
  std::fprintf(stderr, "background: %zu proteins, %zu points\n",
               background.proteins.size(), backgroundPoints);
  if (const std::size_t flat = flatWindows(background)) {
    std::fprintf(stderr, "the background has %zu flat or collinear windows\n", flat);
    return 2;
  }
  if (queries > 0) {
    std::printf(
        "\nn\tqueries\tkind\tcap\twindows\tE<=1\tE<=0.1\tE<=10\tlength_E<=1\t"
        "length_E<=0.1\n");
    for (const std::size_t cap : {std::size_t{0}, kCheckCap}) {
      for (const std::int32_t n : {8, 12, 20}) {
        for (const bool helical : {false, true}) {
          const QueryCheck q =
              checkQueryNull(held, background, n, helical, cap, queries, rng);
          std::printf("%d\t%zu\t%s\t%zu\t%.0f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n", n,
                      q.queries, helical ? "helical" : "all", cap, q.windows, q.own1,
                      q.own01, q.own10, q.length1, q.length01);
        }
      }
    }
  }
  if (!backgroundFile.empty()) {
    std::ofstream(backgroundFile) << backgroundSource(
        background,
        {"Background of the scans' per-query null; written by calibration/calibrate_null",
         "(do not edit). One entry of each protein fitted in core/null_model_table.inc",
         "(a family of homologues is one protein), all its unbroken segments in order:",
         std::to_string(background.proteins.size()) + " proteins, " +
             std::to_string(backgroundPoints) + " points."});
  }
  if (!tableFile.empty()) {
    std::string fitted;
    for (const auto& e : fit) fitted += e.name + " ";
    std::ofstream(tableFile) << nullTableSource(
        rows,
        {"Calibrated null model of the score; written by calibration/calibrate_null",
         "(do not edit). " + std::to_string(pairs) +
             " pairs of unrelated windows per row, fitted on the entries:",
         fitted});
  }
  if (structPairs > 0) {
    // Its own stream of draws, so that the table above does not change
    // with it.
    std::mt19937_64 structRng(kSeed + 1);
    const std::vector<NullModelRow> structRows =
        fitStructNull(fit, held, structPairs, structRng);
    if (structRows.empty()) {
      std::fprintf(stderr,
                   "too few aligned pairs for the null under structural pairing\n");
      return 2;
    }
    if (!structTableFile.empty()) {
      std::string fitted;
      for (const auto& e : fit) fitted += e.name + " ";
      char spread[16];
      std::snprintf(spread, sizeof spread, "%g", kStructSpread);
      std::ofstream(structTableFile) << nullTableSource(
          structRows,
          {"Null of the score under pairing by structure; written by",
           "calibration/calibrate_null -struct (do not edit). " +
               std::to_string(structPairs) + " pairs of stretches of",
           "unrelated entries aligned by structure; a row at n aligned pairs is fitted",
           std::string("on the pairs aligned with n / ") + spread + " to n * " + spread +
               " pairs. Fitted on the entries:",
           fitted},
          "kStructNull");
    }
  }
  if (!holdoutFile.empty()) {
    std::ofstream(holdoutFile) << segmentsText(held);
  }
  if (!plotFile.empty()) std::ofstream(plotFile) << plotSvg(rows);
  return 0;
}
