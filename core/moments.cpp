// One-pass moments. The sums are taken relative to each set's first point,
// which keeps them at the scale of the structure rather than of its
// distance from the origin (the classic shifted-data form of the variance),
// so that removing the mean afterwards loses almost nothing to cancellation.
#include "moments.h"

#include <limits>

namespace tj {

// Both functions read two flat xyz arrays, paired by index, and return centroids and centred sums
// from a single loop. Each takes the sets' first points as origins, accumulates sums and products
// of the offsets, then removes the means through sum(xy) - sum(x) * sum(y) / n and adds the
// origins back to the centroids. The second moments stay sums, not divided by n. pair_moments
// keeps both full auto-covariances, while cross_moments folds their traces into one number.
PairMoments pair_moments(const double* a, const double* b, std::int32_t n) {
  PairMoments m;
  m.n = n;
  // This must return before a[0] and b[0] are read, since an empty set has no first point; the
  // matrices keep the zeros of their initialisers.
  if (n <= 0) {
    for (int k = 0; k < 3; ++k)
      m.ca[k] = m.cb[k] = std::numeric_limits<double>::quiet_NaN();
    return m;
  }
  const double a0 = a[0], a1 = a[1], a2 = a[2];
  const double b0 = b[0], b1 = b[1], b2 = b[2];
  double sa0 = 0, sa1 = 0, sa2 = 0, sb0 = 0, sb1 = 0, sb2 = 0;
  double aa00 = 0, aa01 = 0, aa02 = 0, aa11 = 0, aa12 = 0, aa22 = 0;
  double bb00 = 0, bb01 = 0, bb02 = 0, bb11 = 0, bb12 = 0, bb22 = 0;
  double ba00 = 0, ba01 = 0, ba02 = 0, ba10 = 0, ba11 = 0, ba12 = 0, ba20 = 0, ba21 = 0,
         ba22 = 0;
  for (std::int32_t l = 0; l < n; ++l) {
    const double x = a[3 * l] - a0, y = a[3 * l + 1] - a1, z = a[3 * l + 2] - a2;
    const double u = b[3 * l] - b0, v = b[3 * l + 1] - b1, w = b[3 * l + 2] - b2;
    sa0 += x, sa1 += y, sa2 += z;
    sb0 += u, sb1 += v, sb2 += w;
    // Six products are enough for a symmetric matrix; the other three are mirrored when the nine
    // entries are laid out after the loop.
    aa00 += x * x, aa01 += x * y, aa02 += x * z, aa11 += y * y, aa12 += y * z,
        aa22 += z * z;
    bb00 += u * u, bb01 += u * v, bb02 += u * w, bb11 += v * v, bb12 += v * w,
        bb22 += w * w;
    // The cross products have no such symmetry, so all nine are summed, with b's coordinate as the
    // first index.
    ba00 += u * x, ba01 += u * y, ba02 += u * z;
    ba10 += v * x, ba11 += v * y, ba12 += v * z;
    ba20 += w * x, ba21 += w * y, ba22 += w * z;
  }
  const double dn = static_cast<double>(n);
  const double ma[3] = {sa0 / dn, sa1 / dn, sa2 / dn};
  const double mb[3] = {sb0 / dn, sb1 / dn, sb2 / dn};
  const double sa[3] = {sa0, sa1, sa2};
  const double sb[3] = {sb0, sb1, sb2};
  const double aa[9] = {aa00, aa01, aa02, aa01, aa11, aa12, aa02, aa12, aa22};
  const double bb[9] = {bb00, bb01, bb02, bb01, bb11, bb12, bb02, bb12, bb22};
  const double ba[9] = {ba00, ba01, ba02, ba10, ba11, ba12, ba20, ba21, ba22};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // For offsets 0, 2, 4 along one axis the sum is 6, the mean 2 and the sum of squares 20, so
      // 20 - 6 * 2 = 8, which equals 4 + 0 + 4 about the mean.
      m.saa[3 * r + c] = aa[3 * r + c] - sa[r] * ma[c];
      m.sbb[3 * r + c] = bb[3 * r + c] - sb[r] * mb[c];
      m.sba[3 * r + c] = ba[3 * r + c] - sb[r] * ma[c];
    }
  }
  // Only the centroids need the origin added back: the centred sums are the same wherever the
  // origin lies.
  m.ca[0] = a0 + ma[0], m.ca[1] = a1 + ma[1], m.ca[2] = a2 + ma[2];
  m.cb[0] = b0 + mb[0], m.cb[1] = b1 + mb[1], m.cb[2] = b2 + mb[2];
  return m;
}

CrossMoments cross_moments(const double* a, const double* b, std::int32_t n) {
  CrossMoments m;
  m.n = n;
  if (n <= 0) {
    for (int k = 0; k < 3; ++k)
      m.ca[k] = m.cb[k] = std::numeric_limits<double>::quiet_NaN();
    return m;
  }
  const double a0 = a[0], a1 = a[1], a2 = a[2];
  const double b0 = b[0], b1 = b[1], b2 = b[2];
  double sa0 = 0, sa1 = 0, sa2 = 0, sb0 = 0, sb1 = 0, sb2 = 0, ee = 0;
  double ba00 = 0, ba01 = 0, ba02 = 0, ba10 = 0, ba11 = 0, ba12 = 0, ba20 = 0, ba21 = 0,
         ba22 = 0;
  for (std::int32_t l = 0; l < n; ++l) {
    const double x = a[3 * l] - a0, y = a[3 * l + 1] - a1, z = a[3 * l + 2] - a2;
    const double u = b[3 * l] - b0, v = b[3 * l + 1] - b1, w = b[3 * l + 2] - b2;
    sa0 += x, sa1 += y, sa2 += z;
    sb0 += u, sb1 += v, sb2 += w;
    ee += x * x + y * y + z * z + u * u + v * v + w * w;
    ba00 += u * x, ba01 += u * y, ba02 += u * z;
    ba10 += v * x, ba11 += v * y, ba12 += v * z;
    ba20 += w * x, ba21 += w * y, ba22 += w * z;
  }
  const double dn = static_cast<double>(n);
  const double sa[3] = {sa0, sa1, sa2};
  const double sb[3] = {sb0, sb1, sb2};
  const double ba[9] = {ba00, ba01, ba02, ba10, ba11, ba12, ba20, ba21, ba22};
  for (int r = 0; r < 3; ++r) {
    // The product is divided here, while pair_moments multiplies by a mean already divided, so the
    // last bits of the two sba results can differ.
    for (int c = 0; c < 3; ++c) m.sba[3 * r + c] = ba[3 * r + c] - sb[r] * sa[c] / dn;
  }
  // The same mean removal, applied to all six coordinates at once.
  m.e0 =
      ee - (sa0 * sa0 + sa1 * sa1 + sa2 * sa2 + sb0 * sb0 + sb1 * sb1 + sb2 * sb2) / dn;
  m.ca[0] = a0 + sa0 / dn, m.ca[1] = a1 + sa1 / dn, m.ca[2] = a2 + sa2 / dn;
  m.cb[0] = b0 + sb0 / dn, m.cb[1] = b1 + sb1 / dn, m.cb[2] = b2 + sb2 / dn;
  return m;
}

}  // namespace tj
