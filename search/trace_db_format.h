// The trace database's format and its byte codec, shared by the writer and
// the reader. The file, all fields little-endian and of fixed width:
//   header   magic "TJTRACES", u32 version, u32 header size (32), i64 build
//            time (seconds since 1970 UTC), u32 checksum of the 24 bytes
//            before it, 4 bytes zero;
//   records  one per chain, in the order of the entries and of their chains:
//            u8 flags (1: coordinates in angstroms, so chain breaks are looked
//            for; 2: residues held; 4: coordinates as float64), u32 points,
//            u32 runs of residue numbers, each u32 first point, i64 number,
//            u8 insertion code; with residues a u16 residue name per point
//            (its place in the table of names); then x y z per point, as
//            int32 thousandths of an angstrom (INT32_MIN for -0.0) or float64;
//            last the u32 checksum of the record's bytes before it;
//   names    u32 count and u32 length + bytes of each entry (the protein
//            name a file scan prints); u32 count and u16 length + bytes of
//            each chain identifier and of each residue name; from version 3
//            on, u16 length + bytes of the program that wrote it, with its
//            version ("TJSearch 1.0.0");
//   index    per chain: u64 offset of its record, u32 entry, i32 model, u32
//            chain identifier, u32 points, u32 kind (1: coordinate text);
//   trailer  u64 offset of the names, u64 offset of the index, u64 chains,
//            u64 points, u32 source files, u32 flags (1: every model read),
//            u32 version, u32 checksum of the names, u32 checksum of the
//            index, u32 checksum of the trailer's 52 bytes before it, magic
//            "TJTRCEND".
// A checksum is the CRC-32 of zlib (the polynomial of gzip). Every checksum
// is verified, and every size and offset checked against the file, before
// what it covers is used.
#ifndef TJ_SEARCH_TRACE_DB_FORMAT_H
#define TJ_SEARCH_TRACE_DB_FORMAT_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace tj {

/// The version of the format this program writes; it reads this one and
/// the one before it, which has no record of the program that wrote it.
constexpr std::uint32_t kTraceDbVersion = 3;
constexpr std::uint32_t kOldestTraceDbVersion = 2;

/// What a database records as the program that wrote it.
constexpr const char* kTraceDbWriter = "TJSearch " TJ_VERSION;

namespace tracedb {

constexpr char kMagic[8] = {'T', 'J', 'T', 'R', 'A', 'C', 'E', 'S'};
constexpr char kEndMagic[8] = {'T', 'J', 'T', 'R', 'C', 'E', 'N', 'D'};
constexpr std::uint64_t kHeaderSize = 32;
constexpr std::uint64_t kTrailerSize = 64;
constexpr std::uint64_t kIndexEntrySize = 28;
constexpr std::uint64_t kRecordHead = 9;  // flags, points, runs
constexpr std::uint64_t kRunSize = 13;
constexpr std::uint64_t kChecksumSize = 4;  // u32, after what it covers

constexpr std::uint8_t kInAngstroms = 1;
constexpr std::uint8_t kWithResidues = 2;
constexpr std::uint8_t kFloat64 = 4;
constexpr std::uint32_t kAllModels = 1;
constexpr std::uint32_t kCoordinateText = 1;  // of an index entry

// -0.0 as thousandths, so that the sign of a zero survives.
constexpr std::int32_t kNegativeZero = INT32_MIN;

// The fuzz targets build as C++17, so no <bit>.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

template <typename To, typename From>
To bitsOf(From from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// Little-endian fields appended to a byte string.
template <typename T>
void put(std::string& out, T value) {
  using U = std::make_unsigned_t<T>;
  const auto bits = static_cast<U>(value);
  if constexpr (kLittleEndian) {
    out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  } else {
    for (std::size_t k = 0; k < sizeof(T); ++k) {
      out.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
    }
  }
}

inline void putDouble(std::string& out, double value) {
  put(out, bitsOf<std::uint64_t>(value));
}

template <typename Length>
void putText(std::string& out, const std::string& text) {
  put(out, static_cast<Length>(text.size()));
  out += text;
}

// A little-endian field of the bytes at p.
template <typename T>
T get(const unsigned char* p) {
  using U = std::make_unsigned_t<T>;
  U bits = 0;
  if constexpr (kLittleEndian) {
    std::memcpy(&bits, p, sizeof bits);
  } else {
    for (std::size_t k = 0; k < sizeof(T); ++k)
      bits |= static_cast<U>(U{p[k]} << (8 * k));
  }
  return static_cast<T>(bits);
}

// Reads fields from a span of bytes, never past its end: a read beyond it
// sets ok to false and gives zero.
struct Cursor {
  const unsigned char* p = nullptr;
  std::size_t left = 0;
  bool ok = true;
  template <typename T>
  T take() {
    if (!ok || left < sizeof(T)) {
      ok = false;
      return T{};
    }
    const T value = get<T>(p);
    p += sizeof(T);
    left -= sizeof(T);
    return value;
  }
  template <typename Length>
  std::string text() {
    const auto n = static_cast<std::size_t>(take<Length>());
    if (!ok || left < n) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
};

// The checksum of size bytes at p.
std::uint32_t checksum(const void* p, std::size_t size);

// The coordinate as whole thousandths of an angstrom, when that holds it
// exactly.
bool inThousandths(double x, std::int32_t& v);

// count coordinates from thousandths at p (little-endian int32) to out.
void fromThousandths(const unsigned char* __restrict p, std::size_t count,
                     double* __restrict out);

}  // namespace tracedb

}  // namespace tj

#endif
