// Needleman-Wunsch global alignment with affine gaps in Gotoh's form: three
// scores per cell (the column ends in a substitution, in a residue of a
// against a gap, in a residue of b against a gap), filled row by row with
// two rows kept, and one byte per cell recording where each state's best
// score came from, for the traceback.
#include "alignment.h"

#include <array>
#include <climits>
#include <string>

namespace tj {

namespace {

// The BLOSUM62 matrix: S. Henikoff and J. G. Henikoff, "Amino acid
// substitution matrices from protein blocks", Proc. Natl. Acad. Sci. USA
// 89:10915-10919 (1992), in half-bit units, rows and columns in the order
// of kLetters.
constexpr char kLetters[] = "ARNDCQEGHILKMFPSTWYVBZX";
constexpr int kSize = 23;
constexpr signed char kBlosum62[kSize][kSize] = {
    // A   R   N   D   C   Q   E   G   H   I   L   K   M   F   P   S   T   W   Y   V   B
    // Z   X
    {4, -1, -2, -2, 0, -1, -1, 0, -2, -1, -1, -1, -1, -2, -1, 1, 0, -3, -2, 0, -2, -1, 0},
    {-1, 5, 0, -2, -3, 1, 0, -2, 0, -3, -2, 2, -1, -3, -2, -1, -1, -3, -2, -3, -1, 0, -1},
    {-2, 0, 6, 1, -3, 0, 0, 0, 1, -3, -3, 0, -2, -3, -2, 1, 0, -4, -2, -3, 3, 0, -1},
    {-2, -2, 1, 6, -3, 0, 2, -1, -1, -3, -4, -1, -3, -3, -1, 0, -1, -4, -3, -3, 4, 1, -1},
    {0,  -3, -3, -3, 9,  -3, -4, -3, -3, -1, -1, -3,
     -1, -2, -3, -1, -1, -2, -2, -1, -3, -3, -2},
    {-1, 1, 0, 0, -3, 5, 2, -2, 0, -3, -2, 1, 0, -3, -1, 0, -1, -2, -1, -2, 0, 3, -1},
    {-1, 0, 0, 2, -4, 2, 5, -2, 0, -3, -3, 1, -2, -3, -1, 0, -1, -3, -2, -2, 1, 4, -1},
    {0,  -2, 0,  -1, -3, -2, -2, 6,  -2, -4, -4, -2,
     -3, -3, -2, 0,  -2, -2, -3, -3, -1, -2, -1},
    {-2, 0, 1, -1, -3, 0, 0, -2, 8, -3, -3, -1, -2, -1, -2, -1, -2, -2, 2, -3, 0, 0, -1},
    {-1, -3, -3, -3, -1, -3, -3, -4, -3, 4,  2, -3,
     1,  0,  -3, -2, -1, -3, -1, 3,  -3, -3, -1},
    {-1, -2, -3, -4, -1, -2, -3, -4, -3, 2,  4, -2,
     2,  0,  -3, -2, -1, -2, -1, 1,  -4, -3, -1},
    {-1, 2, 0, -1, -3, 1, 1, -2, -1, -3, -2, 5, -1, -3, -1, 0, -1, -3, -2, -2, 0, 1, -1},
    {-1, -1, -2, -3, -1, 0,  -2, -3, -2, 1,  2, -1,
     5,  0,  -2, -1, -1, -1, -1, 1,  -3, -1, -1},
    {-2, -3, -3, -3, -2, -3, -3, -3, -1, 0,  0, -3,
     0,  6,  -4, -2, -2, 1,  3,  -1, -3, -3, -1},
    {-1, -2, -2, -1, -3, -1, -1, -2, -2, -3, -3, -1,
     -2, -4, 7,  -1, -1, -4, -3, -2, -2, -1, -2},
    {1, -1, 1, 0, -1, 0, 0, 0, -1, -2, -2, 0, -1, -2, -1, 4, 1, -3, -2, -2, 0, 0, 0},
    {0,  -1, 0,  -1, -1, -1, -1, -2, -2, -1, -1, -1,
     -1, -2, -1, 1,  5,  -2, -2, 0,  -1, -1, 0},
    {-3, -3, -4, -4, -2, -2, -3, -2, -2, -3, -2, -3,
     -1, 1,  -4, -3, -2, 11, 2,  -3, -4, -3, -2},
    {-2, -2, -2, -3, -2, -1, -2, -3, 2,  -1, -1, -2,
     -1, 3,  -3, -2, -2, 2,  7,  -1, -3, -2, -1},
    {0, -3, -3, -3, -1, -2, -2, -3, -3, 3,  1, -2,
     1, -1, -2, -2, 0,  -3, -1, 4,  -3, -2, -1},
    {-2, -1, 3, 4, -3, 0, 1, -1, 0, -3, -4, 0, -3, -3, -2, 0, -1, -4, -3, -3, 4, 1, -1},
    {-1, 0, 0, 1, -3, 3, 4, -2, 0, -3, -3, 1, -1, -3, -1, 0, -1, -3, -2, -2, 1, 4, -1},
    {0,  -1, -1, -1, -2, -1, -1, -1, -1, -1, -1, -1,
     -1, -1, -2, 0,  0,  -2, -1, -1, -1, -1, -1},
};

// Row of each byte value in the matrix; X for anything else.
constexpr std::array<unsigned char, 256> makeIndex() {
  std::array<unsigned char, 256> index{};
  for (auto& i : index) i = kSize - 1;
  for (int k = 0; k < kSize; ++k) index[static_cast<unsigned char>(kLetters[k])] = k;
  return index;
}
constexpr std::array<unsigned char, 256> kIndex = makeIndex();

// The three states of a column, and where each state's score came from.
enum State : unsigned char { kSub = 0, kGapInB = 1, kGapInA = 2 };
constexpr int kMinusInfinity = INT_MIN / 4;  // far below any score, safe to add to

// The best of three predecessors, ties in the order given; its state.
unsigned char best(int sub, int gapInB, int gapInA, int& score) {
  score = sub;
  unsigned char from = kSub;
  if (gapInB > score) score = gapInB, from = kGapInB;
  if (gapInA > score) score = gapInA, from = kGapInA;
  return from;
}

}  // namespace

int blosum62(char a, char b) {
  return kBlosum62[kIndex[static_cast<unsigned char>(a)]]
                  [kIndex[static_cast<unsigned char>(b)]];
}

std::vector<std::pair<std::size_t, std::size_t>> alignSequences(std::string_view a,
                                                                std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  const std::size_t width = m + 1;
  // Bits 0-1: the substitution state's predecessor; 2-3: the gap-in-b
  // state's; 4-5: the gap-in-a state's.
  std::vector<unsigned char> from((n + 1) * width, 0);
  std::vector<int> sub(width), gapB(width), gapA(width);  // row i - 1, then row i
  std::vector<int> subNow(width), gapBNow(width), gapANow(width);
  sub[0] = 0, gapB[0] = kMinusInfinity, gapA[0] = kMinusInfinity;
  for (std::size_t j = 1; j <= m; ++j) {
    sub[j] = kMinusInfinity, gapB[j] = kMinusInfinity;
    gapA[j] = -kGapOpen - static_cast<int>(j - 1) * kGapExtend;
    from[j] = static_cast<unsigned char>((j == 1 ? kSub : kGapInA) << 4);
  }
  for (std::size_t i = 1; i <= n; ++i) {
    subNow[0] = kMinusInfinity, gapANow[0] = kMinusInfinity;
    gapBNow[0] = -kGapOpen - static_cast<int>(i - 1) * kGapExtend;
    from[i * width] = static_cast<unsigned char>((i == 1 ? kSub : kGapInB) << 2);
    const auto& scores = kBlosum62[kIndex[static_cast<unsigned char>(a[i - 1])]];
    for (std::size_t j = 1; j <= m; ++j) {
      int s = 0, x = 0, y = 0;
      const unsigned char fs = best(sub[j - 1], gapB[j - 1], gapA[j - 1], s);
      const unsigned char fx =
          best(sub[j] - kGapOpen, gapB[j] - kGapExtend, gapA[j] - kGapOpen, x);
      const unsigned char fy = best(subNow[j - 1] - kGapOpen, gapBNow[j - 1] - kGapOpen,
                                    gapANow[j - 1] - kGapExtend, y);
      subNow[j] = s + scores[kIndex[static_cast<unsigned char>(b[j - 1])]];
      gapBNow[j] = x;
      gapANow[j] = y;
      from[i * width + j] = static_cast<unsigned char>(fs | fx << 2 | fy << 4);
    }
    sub.swap(subNow), gapB.swap(gapBNow), gapA.swap(gapANow);
  }
  // Trace back from the best state of the last cell.
  int score = 0;
  unsigned char state = best(sub[m], gapB[m], gapA[m], score);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::size_t i = n, j = m;
  while (i > 0 || j > 0) {
    const unsigned char cell = from[i * width + j];
    const unsigned char previous = (cell >> (2 * state)) & 3;
    if (state == kSub) {
      pairs.emplace_back(i - 1, j - 1);
      --i, --j;
    } else if (state == kGapInB) {
      --i;
    } else {
      --j;
    }
    state = previous;
  }
  return {pairs.rbegin(), pairs.rend()};
}

}  // namespace tj
