// DCD reading. The byte order and the marker width are told by the first
// record, which holds 84 bytes ("CORD" and 20 integers), so its marker is 84
// in one of four encodings. Every record is checked: its leading marker
// against the length the header implies, its trailing marker against its
// leading one, so that a file written with other counts, or cut short, is
// refused rather than read as other numbers.
#include "dcd.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>  // for memcpy

namespace tj {

namespace {

constexpr std::int64_t kHeaderBytes = 84;    // "CORD" and 20 integers
constexpr std::int64_t kUnitCellBytes = 48;  // 6 doubles
// Positions of the header's integers (after "CORD") that are read.
constexpr int kFramesField = 0;
constexpr int kFixedAtomsField = 8;
constexpr int kUnitCellField = 10;
constexpr int kFourthDimensionField = 11;
constexpr int kCharmmVersionField = 19;

template <typename T>
T fromBytes(const unsigned char* bytes, bool swapped) {
  unsigned char b[sizeof(T)];
  for (std::size_t k = 0; k < sizeof(T); ++k)
    b[k] = bytes[swapped ? sizeof(T) - 1 - k : k];
  T value;
  std::memcpy(&value, b, sizeof(T));
  return value;
}

// Reads a record marker: its length, or -1 when the file ends first.
std::int64_t readMarker(std::FILE* file, const DcdLayout& layout, bool& partial) {
  unsigned char bytes[8];
  const std::size_t got = std::fread(bytes, 1, layout.markerBytes, file);
  partial = got > 0 && got < static_cast<std::size_t>(layout.markerBytes);
  if (got < static_cast<std::size_t>(layout.markerBytes)) return -1;
  return layout.markerBytes == 8 ? fromBytes<std::int64_t>(bytes, layout.swapped)
                                 : fromBytes<std::int32_t>(bytes, layout.swapped);
}

// How reading one record went.
enum class Record { kRead, kEnd, kShort, kBadMarker };

// Reads a record of want bytes (any length when want is negative) into
// data (skipped when data is null); found is the length its marker gives.
// kEnd when the file ends before the record's first byte.
Record readRecord(std::FILE* file, const DcdLayout& layout, std::int64_t want, void* data,
                  std::int64_t& found) {
  bool partial = false;
  found = readMarker(file, layout, partial);
  if (found < 0) return partial ? Record::kShort : Record::kEnd;
  if (want >= 0 ? found != want : found < 0) return Record::kBadMarker;
  if (data != nullptr) {
    if (std::fread(data, 1, static_cast<std::size_t>(found), file) !=
        static_cast<std::size_t>(found))
      return Record::kShort;
  } else if (std::fseek(file, found, SEEK_CUR) != 0) {
    return Record::kShort;
  }
  std::int64_t trailing = readMarker(file, layout, partial);
  if (trailing < 0) return Record::kShort;
  if (trailing != found) {
    found = trailing;
    return Record::kBadMarker;
  }
  return Record::kRead;
}

// The byte order and marker width of the first bytes of a DCD file.
bool layoutOfStart(const unsigned char* start, DcdLayout& layout) {
  for (const int bytes : {4, 8}) {
    if (std::memcmp(start + bytes, "CORD", 4) != 0) continue;
    for (const bool swapped : {false, true}) {
      const std::int64_t marker = bytes == 8 ? fromBytes<std::int64_t>(start, swapped)
                                             : fromBytes<std::int32_t>(start, swapped);
      if (marker == kHeaderBytes) {
        layout.markerBytes = bytes;
        layout.swapped = swapped;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

namespace {

// The problem of a record of the header that did not read: which record,
// and its marker against the length due, or that the file ends inside it.
Problem headerRecordProblem(const std::string& name, const char* record, Record r,
                            std::int64_t want, std::int64_t found) {
  if (r == Record::kBadMarker && want >= 0) {
    return sorryf("%s: the DCD %s record has a marker of %lld bytes where %lld are due",
                  name.c_str(), record, static_cast<long long>(found),
                  static_cast<long long>(want));
  }
  if (r == Record::kBadMarker) {
    return sorryf("%s: the DCD %s record's markers disagree (%lld bytes at its end)",
                  name.c_str(), record, static_cast<long long>(found));
  }
  return sorryf("%s: the DCD %s record is cut short: the file ends inside it",
                name.c_str(), record);
}

}  // namespace

std::optional<std::string> dcdLookalike(std::string_view first) {
  if (first.size() < 12) return std::nullopt;
  const auto* start = reinterpret_cast<const unsigned char*>(first.data());
  if (std::memcmp(start + 4, "CORD", 4) != 0 && std::memcmp(start + 8, "CORD", 4) != 0)
    return std::nullopt;
  DcdLayout layout;
  if (layoutOfStart(start, layout)) {
    return std::string(
        "is a DCD trajectory: it is read with -traj, and from a regular file (not a pipe "
        "or standard input)");
  }
  // The marker as read in the byte order that makes it the smaller.
  const bool wide = std::memcmp(start + 8, "CORD", 4) == 0;
  long long marker = 0;
  for (const bool swapped : {false, true}) {
    const long long m = wide ? fromBytes<std::int64_t>(start, swapped)
                             : fromBytes<std::int32_t>(start, swapped);
    if (!swapped || std::llabs(m) < std::llabs(marker)) marker = m;
  }
  return "is a damaged DCD file: its header record has a marker of " +
         std::to_string(marker) + " bytes where " + std::to_string(kHeaderBytes) +
         " are due";
}

bool startsAsDcd(std::FILE* file) {
  unsigned char start[12];
  DcdLayout layout;
  const bool dcd = std::fseek(file, 0, SEEK_SET) == 0 &&
                   std::fread(start, 1, sizeof start, file) == sizeof start &&
                   layoutOfStart(start, layout);
  std::fseek(file, 0, SEEK_SET);
  return dcd;
}

Failure readDcdHeader(std::FILE* file, const std::string& name, DcdLayout& layout) {
  unsigned char start[12];
  if (std::fread(start, 1, sizeof start, file) != sizeof start ||
      !layoutOfStart(start, layout))
    return sorry(name + " is not a DCD file: it does not begin with a CORD record");
  // The header record again, whole, from its start.
  if (std::fseek(file, 0, SEEK_SET) != 0)
    return sorry("cannot read " + name + ": not a file");
  unsigned char header[kHeaderBytes];
  std::int64_t found = 0;
  if (const Record r = readRecord(file, layout, kHeaderBytes, header, found);
      r != Record::kRead)
    return headerRecordProblem(name, "header", r, kHeaderBytes, found);
  std::array<std::int32_t, 20> fields{};
  for (int k = 0; k < 20; ++k)
    fields[k] = fromBytes<std::int32_t>(header + 4 + 4 * k, layout.swapped);
  layout.frames = fields[kFramesField];
  // X-PLOR files (CHARMM version 0) have neither unit cells nor a fourth
  // dimension; their time step is a double over the fields 9 and 10.
  const bool charmm = fields[kCharmmVersionField] != 0;
  layout.unitCell = charmm && fields[kUnitCellField] != 0;
  layout.fourthDimension = charmm && fields[kFourthDimensionField] != 0;
  if (fields[kFixedAtomsField] != 0) {
    return sorryf(
        "%s: a DCD file with %d fixed atoms, which is not read (each frame "
        "holds the free atoms only)",
        name.c_str(), fields[kFixedAtomsField]);
  }
  // The title (a count of 80-character lines and the lines), then the
  // atom count.
  if (const Record r = readRecord(file, layout, -1, nullptr, found); r != Record::kRead)
    return headerRecordProblem(name, "title", r, -1, found);
  unsigned char atoms[4];
  if (const Record r = readRecord(file, layout, 4, atoms, found); r != Record::kRead)
    return headerRecordProblem(name, "atom count", r, 4, found);
  layout.atoms = fromBytes<std::int32_t>(atoms, layout.swapped);
  if (layout.atoms <= 0)
    return sorryf("%s: a DCD file of %d atoms", name.c_str(), layout.atoms);
  return std::nullopt;
}

Result<bool> readDcdFrame(std::FILE* file, const std::string& name,
                          const DcdLayout& layout, long number,
                          const std::vector<std::int32_t>& atoms,
                          std::vector<double>& xyz) {
  const auto wrong = [&](Record r, const char* record, std::int64_t want,
                         std::int64_t found) -> Problem {
    if (r == Record::kBadMarker) {
      return sorryf(
          "%s: frame %ld: the %s record has a marker of %lld bytes where %lld "
          "are due",
          name.c_str(), number, record, static_cast<long long>(found),
          static_cast<long long>(want));
    }
    return sorryf("%s: frame %ld is cut short: the file ends inside it", name.c_str(),
                  number);
  };
  std::int64_t found = 0;
  bool first = true;  // no byte of the frame read yet
  if (layout.unitCell) {
    const Record r = readRecord(file, layout, kUnitCellBytes, nullptr, found);
    if (r == Record::kEnd) return false;
    if (r != Record::kRead) return wrong(r, "unit cell", kUnitCellBytes, found);
    first = false;
  }
  const std::int64_t bytes = 4 * static_cast<std::int64_t>(layout.atoms);
  std::vector<unsigned char> values(static_cast<std::size_t>(bytes));
  xyz.assign(3 * atoms.size(), 0.0);
  const char* const names[] = {"x", "y", "z"};
  for (int c = 0; c < 3; ++c) {
    const Record r = readRecord(file, layout, bytes, values.data(), found);
    if (r == Record::kEnd && first) return false;
    if (r != Record::kRead)
      return wrong(r == Record::kEnd ? Record::kShort : r, names[c], bytes, found);
    first = false;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
      const double v = fromBytes<float>(values.data() + 4 * atoms[k], layout.swapped);
      // A coordinate that is not a number fails the frame, as a number the
      // structure readers cannot read fails a structure.
      if (!std::isfinite(v)) {
        return sorryf("%s: frame %ld: atom %d has %s coordinate %s", name.c_str(), number,
                      atoms[k] + 1,
                      c == 0   ? "an x"
                      : c == 1 ? "a y"
                               : "a z",
                      std::isnan(v) ? "nan"
                      : v > 0       ? "inf"
                                    : "-inf");
      }
      xyz[3 * k + c] = v;
    }
  }
  if (layout.fourthDimension) {
    const Record r = readRecord(file, layout, bytes, nullptr, found);
    if (r != Record::kRead)
      return wrong(r == Record::kEnd ? Record::kShort : r, "fourth coordinate", bytes,
                   found);
  }
  return true;
}

}  // namespace tj
