// Structural alignment by TM-score. Each image of the second trace (as
// read, and mirrored) gets the starts: the best gapless threading (one
// trace slid along the other, each offset superposed in a few quick
// steps), the alignment of the two strings of secondary structure, that
// alignment mixed with the scores under the threading's superposition, and
// the superpositions of the fragment pairs that score best along their
// diagonal. Each start takes one step of dynamic programming on the scores
// under its superposition; the best of both images are iterated to the
// end, and the best of all is iterated once more without the cost of
// opening a gap, as the published method alternates the two.
#include "structural_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstring>  // for memcpy

#include "alignment_dp.h"
#include "ca_secondary_structure.h"
#include "cpu.h"
#include "moments.h"
#include "superpose.h"
#include "superposition_search.h"
#include "tm_score.h"

namespace tj {

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The cost of opening a gap in the iterations and in the alignment of the
// secondary structures (whose pairs score 1 when their states agree).
constexpr float kGapOpen = 0.6f;
constexpr float kSecondaryGapOpen = 1.0f;
// Weight of agreeing states beside the distance scores in the mixed start.
constexpr float kSecondaryWeight = 0.5f;
// Most iterations of one start, and the gain in TM-score that counts as a
// rise.
constexpr int kMaxIterations = 20;
constexpr double kRise = 1e-6;
// Starts iterated to the end, over both images (besides each image's
// best), and fragment superpositions that are starts: as many as the cells
// of the dynamic programming allow (the traces' lengths multiplied) within
// a budget, so that small chains, where a start costs little and a
// misplaced one much, get many.
constexpr double kRefineCells = 2e5;
constexpr int kMinRefined = 3, kMaxRefined = 12;
// An image whose best start after its first step scores less than this
// share of the other image's best is not iterated.
constexpr double kBehindShare = 0.6;
constexpr double kFragmentCells = 5e5;
constexpr int kMinFragmentStarts = 2, kMaxFragmentStarts = 40;
// Most point distances the fragment pairs' diagonals may take: the
// fragments' starting points are as close as that allows.
constexpr double kFragmentWork = 3e5;
// Gapless threading: offsets that overlap at least this share of the
// shorter trace, each superposed this many times (all pairs, then the
// pairs within the search's cutoff).
constexpr double kThreadingOverlap = 0.5;
constexpr int kQuickSteps = 3;
// Fragment superpositions: fragments of kLongFragment residues, and of
// kShortFragment for traces up to kShortFragmentUpTo residues; the best by
// their diagonal are starts.
constexpr std::int32_t kLongFragment = 20, kShortFragment = 8;
constexpr std::int32_t kShortFragmentUpTo = 100;
// Fewest pairs a superposition is taken from.
constexpr std::int32_t kMinSuperposed = 3;

// A set of pairs with its TM-score (normalised by the second trace) and the
// superposition that reaches it.
struct Evaluated {
  double tm = -1.0;
  Motion motion;
  Pairs pairs;
};

// One image of the second trace against the first, with what its
// alignments share.
struct Image {
  const double* x = nullptr;
  std::int32_t n1 = 0;
  std::vector<double> y;
  std::int32_t n2 = 0;
  double length = 0.0, d0 = 0.5, cut = 4.5;  // the TM-score's L and d0, the quick cutoff
  std::vector<CaState> sx, sy;
  std::vector<float> moved;  // y under the current motion, one array per coordinate
  std::vector<double> a, b;  // the paired points of an evaluation
  AlignmentDpBuffers dp;
};

Image makeImage(const double* x, std::int32_t n1, const double* y, std::int32_t n2,
                bool mirror, const std::vector<CaState>& sx) {
  Image im;
  im.x = x;
  im.n1 = n1;
  im.y.assign(y, y + 3 * static_cast<std::size_t>(n2));
  if (mirror)
    for (std::int32_t j = 0; j < n2; ++j) im.y[3 * j] = -im.y[3 * j];
  im.n2 = n2;
  im.length = n2;
  im.d0 = tmD0(im.length);
  im.cut = std::clamp(im.d0, 4.5, 8.0);
  im.sx = sx;
  im.sy = caSecondaryStructure(im.y.data(), n2);
  return im;
}

// The paired points of both traces into im.a and im.b.
void gather(Image& im, const Pairs& pairs) {
  im.a.resize(3 * pairs.size());
  im.b.resize(3 * pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    for (int c = 0; c < 3; ++c) {
      im.a[3 * k + c] = im.x[3 * pairs[k].first + c];
      im.b[3 * k + c] = im.y[3 * pairs[k].second + c];
    }
  }
}

Evaluated evaluate(Image& im, Pairs pairs) {
  Evaluated e;
  const auto n = static_cast<std::int32_t>(pairs.size());
  gather(im, pairs);
  const SearchBest best =
      searchSuperposition(im.a.data(), im.b.data(), n, SearchGoals{im.d0, true, false});
  e.tm = best.tmSum / im.length;
  e.motion = best.tm;
  e.pairs = std::move(pairs);
  return e;
}

// Row of the scores 1 / (1 + d^2 inv) of point p against the n points m
// (one array per coordinate), in vector registers W floats wide.
template <int W>
[[gnu::always_inline]] inline void scoreRowLanes(const float* p, const float* mx,
                                                 const float* my, const float* mz,
                                                 std::size_t n, float inv, float* row) {
  typedef float V __attribute__((vector_size(W * sizeof(float))));
  const V zero = {};
  const V one = zero + 1.0f;
  std::size_t j = 0;
  for (; j + W <= n; j += W) {
    V x, y, z;
    std::memcpy(&x, mx + j, sizeof x);
    std::memcpy(&y, my + j, sizeof y);
    std::memcpy(&z, mz + j, sizeof z);
    const V dx = p[0] - x, dy = p[1] - y, dz = p[2] - z;
    const V r = one / (one + (dx * dx + dy * dy + dz * dz) * inv);
    std::memcpy(row + j, &r, sizeof r);
  }
  for (; j < n; ++j) {
    const float dx = p[0] - mx[j], dy = p[1] - my[j], dz = p[2] - mz[j];
    row[j] = 1.0f / (1.0f + (dx * dx + dy * dy + dz * dz) * inv);
  }
}

using ScoreRowKernel = void (*)(const float*, const float*, const float*, const float*,
                                std::size_t, float, float*);

#if defined(__x86_64__)
#define TJ_SCORE_ROW_WIDE 1
[[gnu::target("avx512f")]] void scoreRow16(const float* p, const float* mx,
                                           const float* my, const float* mz,
                                           std::size_t n, float inv, float* row) {
  scoreRowLanes<16>(p, mx, my, mz, n, inv, row);
}
[[gnu::target("avx2")]] void scoreRow8(const float* p, const float* mx, const float* my,
                                       const float* mz, std::size_t n, float inv,
                                       float* row) {
  scoreRowLanes<8>(p, mx, my, mz, n, inv, row);
}
#endif
void scoreRow4(const float* p, const float* mx, const float* my, const float* mz,
               std::size_t n, float inv, float* row) {
  scoreRowLanes<4>(p, mx, my, mz, n, inv, row);
}

// The row of the instruction set in use; each score is computed alone, the
// same at every width.
ScoreRowKernel scoreRowKernel() {
#ifdef TJ_SCORE_ROW_WIDE
  return bySimd<ScoreRowKernel>(scoreRow16, scoreRow8, scoreRow4);
#else
  return scoreRow4;
#endif
}

// The alignment that dynamic programming finds on the scores of every pair
// under the motion m of the second trace, plus weight where the two
// residues' secondary structures agree.
Pairs alignByMotion(Image& im, const Motion& m, float gapOpen, float weight = 0.0f) {
  const std::size_t n2 = static_cast<std::size_t>(im.n2);
  im.moved.resize(3 * n2);
  for (std::size_t j = 0; j < n2; ++j) {
    const double* p = &im.y[3 * j];
    for (int c = 0; c < 3; ++c) {
      im.moved[c * n2 + j] = static_cast<float>(
          m.r[3 * c] * p[0] + m.r[3 * c + 1] * p[1] + m.r[3 * c + 2] * p[2] + m.t[c]);
    }
  }
  const float inv = static_cast<float>(1.0 / (im.d0 * im.d0));
  const float* mx = im.moved.data();
  const float* my = mx + n2;
  const float* mz = my + n2;
  const ScoreRowKernel kernel = scoreRowKernel();
  return alignByScores(
      im.n1, im.n2, gapOpen,
      [&](std::int32_t i, float* row) {
        const float p[3] = {static_cast<float>(im.x[3 * i]),
                            static_cast<float>(im.x[3 * i + 1]),
                            static_cast<float>(im.x[3 * i + 2])};
        kernel(p, mx, my, mz, n2, inv, row);
        if (weight != 0.0f) {
          const CaState s = im.sx[i];
          for (std::size_t j = 0; j < n2; ++j) row[j] += im.sy[j] == s ? weight : 0.0f;
        }
      },
      im.dp);
}

Pairs alignBySecondary(Image& im) {
  return alignByScores(
      im.n1, im.n2, kSecondaryGapOpen,
      [&](std::int32_t i, float* row) {
        const CaState s = im.sx[i];
        for (std::int32_t j = 0; j < im.n2; ++j) row[j] = im.sy[j] == s ? 1.0f : 0.0f;
      },
      im.dp);
}

// The TM-score sum of the best of a few superpositions of the m pairs of a
// and b: of all pairs, then of the pairs within the cutoff of the last.
double quickTm(Image& im, const double* a, const double* b, std::int32_t m,
               Motion& motion) {
  Motion current = superpose(a, b, m);
  double best = -1.0;
  const double inv = 1.0 / (im.d0 * im.d0), cutSq = im.cut * im.cut;
  for (int step = 0; step < kQuickSteps; ++step) {
    double sum = 0.0;
    im.a.clear();
    im.b.clear();
    for (std::int32_t l = 0; l < m; ++l) {
      const double* p = a + 3 * l;
      const double* q = b + 3 * l;
      const double d2 = distanceSq(a, b, l, current);
      sum += 1.0 / (1.0 + d2 * inv);
      if (d2 < cutSq) {
        im.a.insert(im.a.end(), p, p + 3);
        im.b.insert(im.b.end(), q, q + 3);
      }
    }
    if (sum > best) best = sum, motion = current;
    const auto selected = static_cast<std::int32_t>(im.a.size() / 3);
    if (selected < kMinSuperposed || selected == m) break;
    current = superpose(im.a.data(), im.b.data(), selected);
  }
  return best;
}

// The pairs of the gapless threading at offset k: residue i with i + k.
Pairs diagonal(std::int32_t n1, std::int32_t n2, std::int32_t k) {
  Pairs pairs;
  for (std::int32_t i = std::max(0, -k); i < n1 && i + k < n2; ++i)
    pairs.emplace_back(i, i + k);
  return pairs;
}

// The best offset of gapless threading, with its quick superposition.
std::int32_t bestThreading(Image& im, Motion& motion) {
  const std::int32_t shorter = std::min(im.n1, im.n2);
  const auto overlap = std::max<std::int32_t>(
      kMinSuperposed, static_cast<std::int32_t>(kThreadingOverlap * shorter));
  double best = -1.0;
  std::int32_t bestK = 0;
  for (std::int32_t k = overlap - im.n1; k <= im.n2 - overlap; ++k) {
    const std::int32_t i0 = std::max(0, -k);
    const std::int32_t m = std::min(im.n1, im.n2 - k) - i0;
    if (m < overlap) continue;
    Motion found;
    const double sum = quickTm(im, im.x + 3 * i0, im.y.data() + 3 * (i0 + k), m, found);
    if (sum > best) best = sum, bestK = k, motion = found;
  }
  return bestK;
}

// The motions of the keep fragment pairs of length len whose superposition
// scores best over their whole diagonal.
std::vector<Motion> fragmentMotions(const Image& im, std::int32_t len, int keep) {
  struct Found {
    double sum;
    Motion motion;
  };
  std::vector<Found> best;
  // Steps as fine as the budget allows (every point when it does), the
  // first trace's twice the second's, at most len and len / 2.
  const double overlap = std::min(im.n1, im.n2);
  std::int32_t stepY = 1;
  while (stepY < std::max(1, len / 2) && (static_cast<double>(im.n1) / (2 * stepY)) *
                                                 (static_cast<double>(im.n2) / stepY) *
                                                 overlap >
                                             kFragmentWork)
    ++stepY;
  const std::int32_t stepX = std::min(len, 2 * stepY);
  for (std::int32_t i0 = 0; i0 + len <= im.n1; i0 += stepX) {
    for (std::int32_t j0 = 0; j0 + len <= im.n2; j0 += stepY) {
      const Motion m = superpose(im.x + 3 * i0, im.y.data() + 3 * j0, len);
      const std::int32_t k = j0 - i0;
      const std::int32_t from = std::max(0, -k);
      const std::int32_t count = std::min(im.n1, im.n2 - k) - from;
      const double sum =
          tmSumOf(im.x + 3 * from, im.y.data() + 3 * (from + k), count, m, im.d0);
      if (best.size() < static_cast<std::size_t>(keep) || sum > best.back().sum) {
        if (best.size() == static_cast<std::size_t>(keep)) best.pop_back();
        best.push_back({sum, m});
        std::sort(best.begin(), best.end(),
                  [](const Found& p, const Found& q) { return p.sum > q.sum; });
      }
    }
  }
  std::vector<Motion> motions;
  for (const Found& f : best) motions.push_back(f.motion);
  return motions;
}

// Iterations from e: the pairs under e's motion, their own superposition,
// and again, until the pairs repeat or the TM-score stops rising; the best
// visited.
Evaluated iterate(Image& im, const Evaluated& start, float gapOpen) {
  Evaluated best = start, current = start;
  for (int step = 0; step < kMaxIterations; ++step) {
    Pairs pairs = alignByMotion(im, current.motion, gapOpen);
    if (pairs == current.pairs || pairs.size() < static_cast<std::size_t>(kMinSuperposed))
      break;
    Evaluated next = evaluate(im, std::move(pairs));
    const bool rose = next.tm > current.tm + kRise;
    if (next.tm > best.tm) best = next;
    if (!rose) break;
    current = std::move(next);
  }
  return best;
}

// One step from a start given by its motion: the pairs under it, and their
// TM-score.
Evaluated stepFrom(Image& im, const Motion& m, float gapOpen, float weight = 0.0f) {
  return evaluate(im, alignByMotion(im, m, gapOpen, weight));
}

// How many of something costing a dynamic programming each the budget of
// cells allows, from least to most.
int budgeted(const Image& im, double cells, int least, int most) {
  const double each = static_cast<double>(im.n1) * static_cast<double>(im.n2);
  return static_cast<int>(
      std::clamp(cells / each, static_cast<double>(least), static_cast<double>(most)));
}

// The starts of an image, each after its first step.
std::vector<Evaluated> starts(Image& im) {
  std::vector<Evaluated> out;
  Motion threaded;
  const std::int32_t k = bestThreading(im, threaded);
  out.push_back(evaluate(im, diagonal(im.n1, im.n2, k)));
  out.push_back(stepFrom(im, threaded, kGapOpen));
  const Evaluated secondary = evaluate(im, alignBySecondary(im));
  out.push_back(stepFrom(im, secondary.motion, kGapOpen));
  out.push_back(secondary);
  out.push_back(stepFrom(im, threaded, kGapOpen, kSecondaryWeight));
  const std::int32_t shorter = std::min(im.n1, im.n2);
  std::vector<std::int32_t> lengths{
      std::min(kLongFragment, std::max<std::int32_t>(kMinSuperposed, shorter / 2))};
  if (shorter <= kShortFragmentUpTo && kShortFragment < lengths[0])
    lengths.push_back(kShortFragment);
  const int keep = budgeted(im, kFragmentCells, kMinFragmentStarts, kMaxFragmentStarts);
  for (const std::int32_t len : lengths)
    for (const Motion& m : fragmentMotions(im, len, keep))
      out.push_back(stepFrom(im, m, kGapOpen));
  return out;
}

}  // namespace

StructuralAlignment alignStructures(const double* x, std::int32_t n1, const double* y,
                                    std::int32_t n2) {
  StructuralAlignment result;
  if (n1 < kMinSuperposed || n2 < kMinSuperposed) return result;
  const std::vector<CaState> sx = caSecondaryStructure(x, n1);
  Image images[2] = {makeImage(x, n1, y, n2, false, sx),
                     makeImage(x, n1, y, n2, true, sx)};
  // Every start of both images after its first step; the best few, and the
  // best of each image, are iterated to the end.
  struct Start {
    Evaluated e;
    int image;
  };
  std::vector<Start> pool;
  for (int k = 0; k < 2; ++k)
    for (Evaluated& e : starts(images[k])) pool.push_back({std::move(e), k});
  std::stable_sort(pool.begin(), pool.end(),
                   [](const Start& p, const Start& q) { return p.e.tm > q.e.tm; });
  // An image whose best start falls far below the other's is left as its
  // starts found it: iterations raise a TM-score by some tenths at most.
  double top[2] = {-1.0, -1.0};
  for (const Start& s : pool) top[s.image] = std::max(top[s.image], s.e.tm);
  const bool behind[2] = {top[0] < kBehindShare * top[1], top[1] < kBehindShare * top[0]};
  Evaluated best[2];
  bool refinedImage[2] = {behind[0], behind[1]};
  int refined = 0;
  const int refinedStarts = budgeted(images[0], kRefineCells, kMinRefined, kMaxRefined);
  for (const Start& s : pool) {
    if (behind[s.image]) {
      if (s.e.tm > best[s.image].tm) best[s.image] = s.e;
      continue;
    }
    if (refined >= refinedStarts && refinedImage[s.image]) continue;
    Evaluated e = iterate(images[s.image], s.e, kGapOpen);
    refinedImage[s.image] = true;
    ++refined;
    if (e.tm > best[s.image].tm) best[s.image] = std::move(e);
    if (refined >= refinedStarts && refinedImage[0] && refinedImage[1]) break;
  }
  for (int k = 0; k < 2; ++k) {
    if (behind[k]) continue;
    Evaluated e = iterate(images[k], best[k], 0.0f);
    if (e.tm > best[k].tm) best[k] = std::move(e);
  }
  const int winner = best[1].tm > best[0].tm ? 1 : 0;
  Image& im = images[winner];
  result.mirror = winner == 1;
  result.pairs = std::move(best[winner].pairs);
  gather(im, result.pairs);
  const auto n = static_cast<std::int32_t>(result.pairs.size());
  // The full search, the GDT cutoffs' starts included, as the fold measures
  // take it: the TM-scores of an alignment to the original agree with theirs.
  const auto tmOf = [&](std::int32_t length) {
    return searchSuperposition(im.a.data(), im.b.data(), n,
                               SearchGoals{tmD0(length), true, true})
               .tmSum /
           length;
  };
  result.tm1 = tmOf(n1);
  result.tm2 = tmOf(n2);
  return result;
}

}  // namespace tj
