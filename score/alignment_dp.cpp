// The dynamic programming of alignByScores. Three scores per cell: the
// alignment ends in the pair of the cell (M), in residue i of the first
// chain against a gap (X), or in residue j of the second against a gap (Y).
// M and X depend on the row above only and are computed for a whole row in
// vector registers (4, 8 or 16 cells wide as the processor allows); Y
// depends on the cell to its left and follows in one scalar sweep, which
// also keeps the best cell. One byte per cell records each state's
// predecessor for the traceback.
#include "alignment_dp.h"

#include <algorithm>
#include <cstring>  // for memcpy
#include <limits>
#include <utility>  // for index_sequence

#include "cpu.h"

namespace tj {

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();
constexpr int kMaxLanes = 16;

// Where a state's score came from. M: a new start (the free leading gap) or
// the state of the cell up and left; X and Y: a pair (opening the gap), the
// same gap going on, or the other gap (opening this one).
constexpr int kStart = 0, kFromM = 1, kFromX = 2, kFromY = 3;
constexpr int kOpenFromM = 0, kExtend = 1, kOpenFromOther = 2;

template <int W>
struct Lanes {
  typedef float V __attribute__((vector_size(W * sizeof(float))));
  typedef int I __attribute__((vector_size(W * sizeof(float))));
  typedef unsigned char B __attribute__((vector_size(W)));
};

template <typename V>
[[gnu::always_inline]] inline void load(V& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

// out: vector v moved up by S lanes, lanes 0 .. S - 1 taken from fill (by
// reference, as vectors wider than the baseline cannot pass by value).
template <int S, typename V, std::size_t... L>
[[gnu::always_inline]] inline void shiftUp(V& out, const V& v, const V& fill,
                                           std::index_sequence<L...>) {
  out = __builtin_shufflevector(v, fill, (L < S ? sizeof...(L) + L : L - S)...);
}
template <int S, int W, typename V>
[[gnu::always_inline]] inline void shiftUp(V& out, const V& v, const V& fill) {
  shiftUp<S>(out, v, fill, std::make_index_sequence<W>());
}

// out: every lane holds the last lane of v.
template <typename V, std::size_t... L>
[[gnu::always_inline]] inline void broadcastLast(V& out, const V& v,
                                                 std::index_sequence<L...>) {
  out = __builtin_shufflevector(v, v, (L * 0 + sizeof...(L) - 1)...);
}
template <int W, typename V>
[[gnu::always_inline]] inline void broadcastLast(V& out, const V& v) {
  broadcastLast(out, v, std::make_index_sequence<W>());
}

// The three states of cells 1 .. n2 of a row from the row above (mp, xp,
// yp) and the row's scores s (s[j - 1] scores cell j), with their
// predecessors. Y is a running maximum along the row of what opening a gap
// after each cell scores, taken within each vector by shifts (log2 W
// steps) and carried from vector to vector. The arrays are padded so that
// whole vectors can be read and written past n2.
template <int W>
[[gnu::always_inline]] inline void rowLanes(std::int32_t n2, float gapOpen,
                                            const float* s, const float* mp,
                                            const float* xp, const float* yp, float* mc,
                                            float* xc, float* yc, unsigned char* from,
                                            float& rowBest) {
  typedef typename Lanes<W>::V V;
  typedef typename Lanes<W>::I I;
  typedef typename Lanes<W>::B B;
  const V zero = {};
  const V go = zero + gapOpen;
  const V none = zero + kNone;
  const I ints = {};
  // The best gap opening of the cells before the vector, the Y of the cell
  // before it, and the state that gap opening comes from, in every lane.
  V runs = none, lasts = none;
  I lastOpens = ints + kOpenFromM;
  // The best pair of the row so far, lane by lane; lanes past n2 are left
  // out.
  V best = none;
  I lane;
  for (int k = 0; k < W; ++k) lane[k] = k;
  for (std::int32_t j = 1; j <= n2; j += W) {
    V dm, dx, dy, sv, um, ux, uy;
    load(dm, mp + j - 1);
    load(dx, xp + j - 1);
    load(dy, yp + j - 1);
    load(sv, s + j - 1);
    load(um, mp + j);
    load(ux, xp + j);
    load(uy, yp + j);
    V d = dm;
    I src = ints + kFromM;
    const I byX = dx > d;
    d = byX ? dx : d;
    src = byX ? ints + kFromX : src;
    const I byY = dy > d;
    d = byY ? dy : d;
    src = byY ? ints + kFromY : src;
    const I start = d <= zero;
    d = start ? zero : d;
    src = start ? ints + kStart : src;
    const V m = sv + d;
    std::memcpy(mc + j, &m, sizeof m);
    best = (m > best) & (lane + j <= n2) ? m : best;
    V x = um - go;
    I xs = ints + kOpenFromM;
    const I extend = ux >= x;
    x = extend ? ux : x;
    xs = extend ? ints + kExtend : xs;
    const V oy = uy - go;
    const I other = oy > x;
    x = other ? oy : x;
    xs = other ? ints + kOpenFromOther : xs;
    std::memcpy(xc + j, &x, sizeof x);
    // A gap in the first chain opening after each cell, from its pair or its
    // gap in the second chain; the running maximum of those before each cell
    // is its Y.
    const I byGap = x > m;
    const V t = (byGap ? x : m) - go;
    const I opensFrom = byGap ? ints + kOpenFromOther : ints + kOpenFromM;
    V p = t, q;
    shiftUp<1, W>(q, p, none);
    p = q > p ? q : p;
    shiftUp<2, W>(q, p, none);
    p = q > p ? q : p;
    if constexpr (W > 4) {
      shiftUp<4, W>(q, p, none);
      p = q > p ? q : p;
    }
    if constexpr (W > 8) {
      shiftUp<8, W>(q, p, none);
      p = q > p ? q : p;
    }
    const V upTo = runs > p ? runs : p;
    V y, before;
    shiftUp<1, W>(y, upTo, runs);
    shiftUp<1, W>(before, y, lasts);
    I shifted;
    shiftUp<1, W>(shifted, opensFrom, lastOpens);
    const I ys = y > before ? shifted : ints + kExtend;
    std::memcpy(yc + j, &y, sizeof y);
    const B flags = __builtin_convertvector(src | (xs << 2) | (ys << 4), B);
    std::memcpy(from + j, &flags, sizeof flags);
    broadcastLast<W>(runs, upTo);
    broadcastLast<W>(lasts, y);
    broadcastLast<W>(lastOpens, opensFrom);
  }
  rowBest = kNone;
  for (int k = 0; k < W; ++k) rowBest = std::max(rowBest, static_cast<float>(best[k]));
}

using RowKernel = void (*)(std::int32_t, float, const float*, const float*, const float*,
                           const float*, float*, float*, float*, unsigned char*, float&);

#if defined(__x86_64__)
#define TJ_DP_WIDE 1
[[gnu::target("avx512f,avx512bw,avx512vl")]] void row16(std::int32_t n2, float gapOpen,
                                                        const float* s, const float* mp,
                                                        const float* xp, const float* yp,
                                                        float* mc, float* xc, float* yc,
                                                        unsigned char* from,
                                                        float& rowBest) {
  rowLanes<16>(n2, gapOpen, s, mp, xp, yp, mc, xc, yc, from, rowBest);
}
[[gnu::target("avx2")]] void row8(std::int32_t n2, float gapOpen, const float* s,
                                  const float* mp, const float* xp, const float* yp,
                                  float* mc, float* xc, float* yc, unsigned char* from,
                                  float& rowBest) {
  rowLanes<8>(n2, gapOpen, s, mp, xp, yp, mc, xc, yc, from, rowBest);
}
#endif
void row4(std::int32_t n2, float gapOpen, const float* s, const float* mp,
          const float* xp, const float* yp, float* mc, float* xc, float* yc,
          unsigned char* from, float& rowBest) {
  rowLanes<4>(n2, gapOpen, s, mp, xp, yp, mc, xc, yc, from, rowBest);
}

// The row of the instruction set in use. Each cell is the same maxima of
// the same sums at every width, so the widths give the same alignment.
RowKernel rowKernel() {
#ifdef TJ_DP_WIDE
  return bySimd<RowKernel>(row16, row8, row4);
#else
  return row4;
#endif
}

}  // namespace

std::vector<std::pair<std::int32_t, std::int32_t>> alignByScores(
    std::int32_t n1, std::int32_t n2, float gapOpen, const ScoreRowFill& fill,
    AlignmentDpBuffers& buffers) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  if (n1 <= 0 || n2 <= 0) return pairs;
  const RowKernel kernel = rowKernel();
  // Cells 0 .. n2 of a row, and room for a whole vector past the last.
  const std::size_t stride = static_cast<std::size_t>(n2) + 1 + kMaxLanes;
  buffers.from.resize((static_cast<std::size_t>(n1) + 1) * stride);
  buffers.rows.assign(7 * stride, kNone);
  float* s = buffers.rows.data();
  std::fill(s, s + stride, 0.0f);
  float* prev[3] = {s + stride, s + 2 * stride, s + 3 * stride};  // M, X, Y
  float* next[3] = {s + 4 * stride, s + 5 * stride, s + 6 * stride};
  float best = 0.0f;
  std::int32_t bi = 0, bj = 0;
  for (std::int32_t i = 1; i <= n1; ++i) {
    fill(i - 1, s);
    unsigned char* from = buffers.from.data() + static_cast<std::size_t>(i) * stride;
    float rowBest = kNone;
    kernel(n2, gapOpen, s, prev[0], prev[1], prev[2], next[0], next[1], next[2], from,
           rowBest);
    const float* mc = next[0];
    // The best pair of the row, when it beats the best so far.
    if (rowBest > best) {
      best = rowBest;
      bi = i;
      bj = static_cast<std::int32_t>(std::find(mc + 1, mc + n2 + 1, rowBest) - mc);
    }
    std::swap(prev, next);
  }
  // Back from the best pair: states 0 (M), 1 (X) and 2 (Y).
  std::int32_t i = bi, j = bj;
  int state = 0;
  while (i > 0 && j > 0) {
    const int f = buffers.from[static_cast<std::size_t>(i) * stride + j];
    if (state == 0) {
      pairs.emplace_back(i - 1, j - 1);
      const int src = f & 3;
      if (src == kStart) break;
      state = src - 1;
      --i, --j;
    } else if (state == 1) {
      const int src = (f >> 2) & 3;
      state = src == kOpenFromM ? 0 : src == kExtend ? 1 : 2;
      --i;
    } else {
      const int src = (f >> 4) & 3;
      state = src == kOpenFromM ? 0 : src == kExtend ? 2 : 1;
      --j;
    }
  }
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace tj
