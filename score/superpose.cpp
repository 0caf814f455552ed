// Superposition from the same eigenproblem as the RMSD: the unit quaternion
// of the key matrix's largest eigenvalue is the rotation of the centred
// second set onto the centred first; the translation then joins centroids.
#include "superpose.h"

#include "moments.h"
#include "power.h"
#include "rmsd.h"

namespace tj {

Motion superpose(const double* a, const double* b, std::int32_t n) {
  Motion m;
  if (n <= 0) return m;
  const CrossMoments c = cross_moments(a, b, n);
  double k[16];
  key_matrix(c.sba, k);
  double quat[4];
  largest_eigenvector(k, 4, quat);
  quaternion_rotation(quat, m.r);
  for (int i = 0; i < 3; ++i) {
    m.t[i] = c.ca[i] -
             (m.r[3 * i] * c.cb[0] + m.r[3 * i + 1] * c.cb[1] + m.r[3 * i + 2] * c.cb[2]);
  }
  return m;
}

}  // namespace tj
