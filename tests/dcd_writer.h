// DCD files made by the tests, in any of the encodings the reader takes,
// and cut or spoiled where a test asks.
#ifndef TJ_TESTS_DCD_WRITER_H
#define TJ_TESTS_DCD_WRITER_H

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tj::test {

/// How a test DCD file is written.
struct DcdStyle {
  bool bigEndian = false;
  int markerBytes = 4;
  bool unitCell = false;
  std::optional<int> headerFrames =
      {};  // the frame count in the header; none: the true one
};

/// The bytes of a DCD file holding frames (each x y z per atom, in order).
inline std::string dcdBytes(const std::vector<std::vector<double>>& frames, int atoms,
                            const DcdStyle& style) {
  std::string out;
  const auto put = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const bool swap = style.bigEndian;  // the tests run on little-endian machines
    for (std::size_t k = 0; k < size; ++k)
      out += static_cast<char>(bytes[swap ? size - 1 - k : k]);
  };
  const auto marker = [&](std::int64_t n) {
    if (style.markerBytes == 8) {
      put(&n, 8);
    } else {
      const auto m = static_cast<std::int32_t>(n);
      put(&m, 4);
    }
  };
  const auto i32 = [&](std::int32_t v) { put(&v, 4); };
  marker(84);
  out += "CORD";
  const std::int32_t frameCount = style.headerFrames.has_value()
                                      ? *style.headerFrames
                                      : static_cast<std::int32_t>(frames.size());
  std::int32_t fields[20] = {frameCount, 0, 1, frameCount};
  fields[10] = style.unitCell ? 1 : 0;
  fields[19] = 24;  // CHARMM version
  for (int k = 0; k < 20; ++k) {
    if (k == 9) {
      const float delta = 0.002f;
      put(&delta, 4);
    } else {
      i32(fields[k]);
    }
  }
  marker(84);
  marker(4 + 80);
  i32(1);
  std::string title = "REMARKS made by the tests";
  title.resize(80, ' ');
  out += title;
  marker(4 + 80);
  marker(4);
  i32(atoms);
  marker(4);
  for (const std::vector<double>& xyz : frames) {
    if (style.unitCell) {
      marker(48);
      const double cell[6] = {50, 90, 50, 90, 90, 50};
      for (const double c : cell) put(&c, 8);
      marker(48);
    }
    for (int c = 0; c < 3; ++c) {
      marker(4 * atoms);
      for (int a = 0; a < atoms; ++a) {
        const auto v = static_cast<float>(xyz[3 * a + c]);
        put(&v, 4);
      }
      marker(4 * atoms);
    }
  }
  return out;
}

}  // namespace tj::test

#endif
