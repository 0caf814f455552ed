// Superposition from the same eigenproblem as the RMSD: the unit quaternion
// of the key matrix's largest eigenvalue is the rotation of the centred
// second set onto the centred first; the translation then joins centroids.
#include "superpose.h"

#include "moments.h"
#include "power.h"
#include "rmsd.h"

namespace tj {

Motion superpose(const double* a, const double* b, std::int32_t n) {
  if (n <= 0) return Motion{};
  const CrossMoments c = cross_moments(a, b, n);
  return motionFromMoments(c.ca, c.cb, c.sba);
}

Motion motionFromMoments(const double* ca, const double* cb, const double* sba) {
  Motion m;
  double k[16];
  key_matrix(sba, k);
  double quat[4];
  largest_eigenvector4(k, quat);
  quaternion_rotation(quat, m.r);
  for (int i = 0; i < 3; ++i) {
    m.t[i] =
        ca[i] - (m.r[3 * i] * cb[0] + m.r[3 * i + 1] * cb[1] + m.r[3 * i + 2] * cb[2]);
  }
  return m;
}

}  // namespace tj
