// Point-set layout shared by both programs: n points stored contiguously,
// three doubles each in the order x, y, z (coordinate k of point l is 3*l + k).
#ifndef TJ_CORE_COORDS_H
#define TJ_CORE_COORDS_H

#include <cstdint>

namespace tj {

/// A read-only run of n points; the functions that take one never own it.
struct CoordinateSet {
  const double* xyz = nullptr;
  std::int32_t n = 0;
};

}  // namespace tj

#endif
