// lDDT. The reference's pairs within the radius are found cube by cube:
// the points are sorted by the cube of the radius's side that holds them,
// and each is compared with the later points of its own and the
// neighbouring cubes. A model is first laid out in the reference's residue order
// (not-a-number for residues without a partner, which then preserve no
// pair), so that each pair's model distance is a direct look-up.
#include "lddt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tj {

namespace {

constexpr std::int64_t kMaxCube = (std::int64_t{1} << 20) - 1;

// The model's points in reference order.
std::vector<double> modelInReferenceOrder(const LddtReference& ref, const double* model,
                                          const std::int32_t* partner) {
  std::vector<double> p(3 * static_cast<std::size_t>(ref.n),
                        std::numeric_limits<double>::quiet_NaN());
  for (std::int32_t r = 0; r < ref.n; ++r) {
    if (partner[r] < 0) continue;
    for (int k = 0; k < 3; ++k) p[3 * r + k] = model[3 * partner[r] + k];
  }
  return p;
}

// Thresholds (0 to 4) that pair k of the reference meets in the model p.
[[gnu::always_inline]] inline int preserved(const LddtReference& ref, const double* p,
                                            std::size_t k) {
  const double* x = p + 3 * static_cast<std::size_t>(ref.i[k]);
  const double* y = p + 3 * static_cast<std::size_t>(ref.j[k]);
  const double dx = x[0] - y[0], dy = x[1] - y[1], dz = x[2] - y[2];
  const double diff = std::fabs(std::sqrt(dx * dx + dy * dy + dz * dz) - ref.distance[k]);
  int met = 0;
  for (double t : kLddtThresholds) met += diff < t;
  return met;
}

}  // namespace

LddtReference lddtReference(const double* xyz, std::int32_t n) {
  LddtReference ref;
  ref.n = std::max<std::int32_t>(n, 0);
  if (ref.n == 0) return ref;
  // Cubes of the radius's side: a point's neighbours lie in its own cube
  // or the 26 around it.
  double low[3] = {xyz[0], xyz[1], xyz[2]};
  for (std::int32_t l = 1; l < ref.n; ++l)
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], xyz[3 * l + k]);
  // (Clamped, so that no coordinate, not even an infinite one, overflows.)
  const auto cube = [&](std::int32_t l, int k) {
    const double c = std::floor((xyz[3 * l + k] - low[k]) / kLddtRadius);
    return c < kMaxCube ? static_cast<std::int64_t>(c) : std::int64_t{kMaxCube};
  };
  // A cube's key orders cubes by x, then y, then z (21 bits each).
  const auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
    return (x << 42) | (y << 21) | z;
  };
  std::vector<std::pair<std::int64_t, std::int32_t>> points(
      static_cast<std::size_t>(ref.n));
  for (std::int32_t l = 0; l < ref.n; ++l)
    points[l] = {key(cube(l, 0), cube(l, 1), cube(l, 2)), l};
  std::sort(points.begin(), points.end());
  // Each occupied cube with the range of its points.
  struct Cube {
    std::int64_t x, y, z;
    std::size_t begin, end;
  };
  std::vector<Cube> cubes;
  for (std::size_t s = 0; s < points.size(); ++s) {
    if (cubes.empty() || points[cubes.back().begin].first != points[s].first) {
      const std::int32_t l = points[s].second;
      cubes.push_back({cube(l, 0), cube(l, 1), cube(l, 2), s, s});
    }
    cubes.back().end = s + 1;
  }
  // The points in cube order, one array per coordinate, so that the pairs
  // of two cubes are compared from contiguous memory.
  std::vector<double> sorted(3 * points.size());
  for (std::size_t s = 0; s < points.size(); ++s)
    for (int k = 0; k < 3; ++k)
      sorted[k * points.size() + s] = xyz[3 * points[s].second + k];
  const double* sx = sorted.data();
  const double* sy = sx + points.size();
  const double* sz = sy + points.size();
  const double r2 = kLddtRadius * kLddtRadius;
  // The points of range [begin, end) against point s.
  const auto compare = [&](std::size_t s, std::size_t begin, std::size_t end) {
    const double x = sx[s], y = sy[s], z = sz[s];
    const std::int32_t u = points[s].second;
    for (std::size_t t = begin; t < end; ++t) {
      const double ex = sx[t] - x, ey = sy[t] - y, ez = sz[t] - z;
      const double d2 = ex * ex + ey * ey + ez * ez;
      if (!(d2 < r2)) continue;
      const std::int32_t v = points[t].second;
      ref.i.push_back(std::min(u, v));
      ref.j.push_back(std::max(u, v));
      ref.distance.push_back(std::sqrt(d2));
    }
  };
  // Each cube with itself and with the neighbours of higher key: every
  // pair of neighbouring cubes once.
  for (const Cube& c : cubes) {
    for (std::size_t s = c.begin; s < c.end; ++s) compare(s, s + 1, c.end);
    for (std::int64_t dx = 0; dx <= 1; ++dx) {
      for (std::int64_t dy = dx == 0 ? 0 : -1; dy <= 1; ++dy) {
        for (std::int64_t dz = dx == 0 && dy == 0 ? 1 : -1; dz <= 1; ++dz) {
          if (c.y + dy < 0 || c.z + dz < 0) continue;
          const std::int64_t k = key(c.x + dx, c.y + dy, c.z + dz);
          const auto it = std::lower_bound(
              cubes.begin(), cubes.end(), k,
              [&](const Cube& q, std::int64_t v) { return key(q.x, q.y, q.z) < v; });
          if (it == cubes.end() || key(it->x, it->y, it->z) != k) continue;
          for (std::size_t s = c.begin; s < c.end; ++s) compare(s, it->begin, it->end);
        }
      }
    }
  }
  return ref;
}

double lddt(const LddtReference& ref, const double* model, const std::int32_t* partner) {
  if (ref.i.empty()) return std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> p = modelInReferenceOrder(ref, model, partner);
  long long met = 0;
  for (std::size_t k = 0; k < ref.i.size(); ++k) met += preserved(ref, p.data(), k);
  return static_cast<double>(met) / (4.0 * static_cast<double>(ref.i.size()));
}

std::vector<double> residueLddt(const LddtReference& ref, const double* model,
                                const std::int32_t* partner) {
  const std::vector<double> p = modelInReferenceOrder(ref, model, partner);
  std::vector<long long> met(static_cast<std::size_t>(ref.n), 0), pairs(met);
  for (std::size_t k = 0; k < ref.i.size(); ++k) {
    const int m = preserved(ref, p.data(), k);
    met[ref.i[k]] += m;
    met[ref.j[k]] += m;
    ++pairs[ref.i[k]];
    ++pairs[ref.j[k]];
  }
  std::vector<double> out(static_cast<std::size_t>(ref.n),
                          std::numeric_limits<double>::quiet_NaN());
  for (std::size_t r = 0; r < out.size(); ++r) {
    if (pairs[r] > 0) out[r] = static_cast<double>(met[r]) / (4.0 * pairs[r]);
  }
  return out;
}

}  // namespace tj
