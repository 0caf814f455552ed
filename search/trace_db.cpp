// Trace databases: the writer, the checked reader and the scan's source of
// chains from them. The reader trusts no size or offset of the file: each
// is checked against the file's length and against the sections around it
// before it is used, so that a cut, foreign or damaged file is refused
// with a message naming it.
#include "trace_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <tuple>

#include "collection.h"
#include "fail.h"
#include "selection.h"

namespace tj {

namespace {

constexpr char kMagic[8] = {'T', 'J', 'T', 'R', 'A', 'C', 'E', 'S'};
constexpr char kEndMagic[8] = {'T', 'J', 'T', 'R', 'C', 'E', 'N', 'D'};
// 8 bytes of magic, two u32 (version and this size), the i64 build time and 8 zero bytes make 32.
// It is also the offset at which openTraceDb expects the first record.
constexpr std::uint64_t kHeaderSize = 32;
// Four u64, four u32 and the 8-byte closing magic: 32 + 16 + 8.
constexpr std::uint64_t kTrailerSize = 56;
// One u64 and five u32-sized fields. The index size must be a whole multiple of this, so a new
// field changes the format.
constexpr std::uint64_t kIndexEntrySize = 28;
constexpr std::uint64_t kRecordHead = 9;  // flags, points, runs
// u32 first point, i64 number, u8 insertion code: 4 + 8 + 1.
constexpr std::uint64_t kRunSize = 13;

// Bits of a record's first byte, which may be combined. decodeTraceDbChain refuses a record with
// any bit besides these three.
constexpr std::uint8_t kInAngstroms = 1;
constexpr std::uint8_t kWithResidues = 2;
constexpr std::uint8_t kFloat64 = 4;
constexpr std::uint32_t kAllModels = 1;
constexpr std::uint32_t kCoordinateText = 1;  // of an index entry

// -0.0 as thousandths, so that the sign of a zero survives.
constexpr std::int32_t kNegativeZero = INT32_MIN;

// The fuzz targets build this file as C++17, so no <bit>.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Copying the bytes reinterprets the value without breaking the aliasing rules, which a pointer
// cast would. Both types must have the same size.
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
  // Unsigned, so that the right shifts on a big-endian machine bring in zeros for negative values
  // too.
  const auto bits = static_cast<U>(value);
  if constexpr (kLittleEndian) {
    out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  } else {
    for (std::size_t k = 0; k < sizeof(T); ++k) {
      out.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
    }
  }
}

void putDouble(std::string& out, double value) {
  put(out, bitsOf<std::uint64_t>(value));
}

// Length is the width of the size field in front of the text. The reader must take the same width
// back: u32 for entries, u16 for chain identifiers and residue names.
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
    // A copy, not a cast of the pointer: fields follow the 9-byte record head and 13-byte runs
    // without padding, so p is often unaligned.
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
  // Once false it stays false and later reads give zeros without moving, so a caller may take
  // several fields in a row and test this once at the end.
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
    // A length field that could not be read gives n = 0, so ok has to be tested besides the
    // length. The test comes before the string is allocated, so a wild length costs no memory.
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

// The coordinate as whole thousandths of an angstrom, when that holds it
// exactly.
bool inThousandths(double x, std::int32_t& v) {
  // True for both zeros, which compare equal; the sign bit tells them apart.
  if (x == 0.0) {
    v = std::signbit(x) ? kNegativeZero : 0;
    return true;
  }
  const double scaled = std::nearbyint(x * 1000.0);
  // Written as a negated comparison so that a NaN fails it too. The bound is INT32_MAX on both
  // sides, which keeps INT32_MIN free as the mark of -0.0.
  if (!(std::fabs(scaled) <= 2147483647.0)) return false;
  v = static_cast<std::int32_t>(scaled);
  // The reader's division is done here as the test: 12.345 gives 12345 and comes back as the same
  // double, while 0.0005 rounds to 0 thousandths, comes back as 0 and is refused.
  return static_cast<double>(v) / 1000.0 == x;
}

// count coordinates from thousandths at p (little-endian int32) to out:
// one exact division each, vectorised (AVX2 where the processor has it),
// so without branches: -0.0 is +0.0 given its sign bit.
__attribute__((target_clones("avx2", "default"))) void fromThousandths(
    const unsigned char* __restrict p, std::size_t count, double* __restrict out) {
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t v = 0;
    if constexpr (kLittleEndian) {
      std::memcpy(&v, p + 4 * i, sizeof v);
    } else {
      v = get<std::int32_t>(p + 4 * i);
    }
    const auto negativeZero = static_cast<std::uint64_t>(v == kNegativeZero);
    // For the mark of -0.0 the mask is 1 - 1 = 0, so w is 0; for any other value it is 0 - 1, all
    // ones, and w is v unchanged.
    const std::int32_t w = v & static_cast<std::int32_t>(negativeZero - 1);
    const double x = static_cast<double>(w) / 1000.0;
    // The flag moves to bit 63, the sign of a double, which turns +0.0 into -0.0 and leaves other
    // results as they are.
    out[i] = bitsOf<double>(bitsOf<std::uint64_t>(x) | (negativeZero << 63));
  }
}

// The place of name in a table, added when new.
template <typename Index>
bool placeOf(const std::string& name, std::vector<std::string>& table,
             std::unordered_map<std::string, Index>& places, std::size_t limit,
             Index& place) {
  const auto found = places.find(name);
  if (found != places.end()) {
    place = found->second;
    return true;
  }
  // The limit holds for new names alone: one already in the table was found above, even when the
  // table is full. On false, place is left untouched.
  if (table.size() >= limit) return false;
  // The size before the push is the new name's position, so table[place] is the name. The table
  // and the map must grow together.
  place = static_cast<Index>(table.size());
  places.emplace(name, place);
  table.push_back(name);
  return true;
}

// A name of at most 7 bytes packed with its length into a nonzero key; 0
// for a longer name.
std::uint64_t shortKey(const std::string& name) {
  if (name.size() > 7) return 0;
  // The length plus one fills the lowest byte, so even an empty name has a nonzero key and
  // trailing zero bytes still count. "ALA" gives 4 and then 0x41, 0x4C, 0x41 upwards: 0x414C4104.
  std::uint64_t key = name.size() + 1;
  for (std::size_t k = 0; k < name.size(); ++k) {
    // Through unsigned char, since a negative char would be sign-extended and overwrite the higher
    // bytes of the key.
    key |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * (k + 1));
  }
  return key;
}

// Reads size bytes at offset in full.
bool readAt(int fd, std::uint64_t offset, std::size_t size, unsigned char* to) {
  while (size > 0) {
    // pread leaves the file position alone, so threads can read from one descriptor together. It
    // may return fewer bytes than asked for, hence the loop.
    const ssize_t got = ::pread(fd, to, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file: the bytes asked for are not there, which counts as failure just
    // as an error does.
    if (got <= 0) return false;
    to += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

Problem damaged(const std::string& path, const char* what) {
  return sorryf("trace database %s is damaged: %s", path.c_str(), what);
}

}  // namespace

void beginTraceDb(TraceDbWriter& db, std::FILE* out, std::int64_t builtAt) {
  db.out = out;
  std::string header(kMagic, sizeof kMagic);
  put(header, kTraceDbVersion);
  put(header, static_cast<std::uint32_t>(kHeaderSize));
  put(header, builtAt);
  // openTraceDb demands zero in these 8 bytes.
  put(header, std::uint64_t{0});
  std::fwrite(header.data(), 1, header.size(), out);
  // Record offsets are reckoned from this count and not from the stream's position, so the header
  // has to be the first thing in the file.
  db.written = header.size();
}

Failure addTraceDbEntry(TraceDbWriter& db, const std::string& name,
                        const std::vector<ScanChain>& chains) {
  if (db.entries.size() >= UINT32_MAX)
    return sorry("a trace database holds at most 2^32-1 entries");
  // Every chain is checked before any is written, so that a refused entry
  // leaves nothing behind.
  db.records.clear();
  std::string index;
  const auto entry = static_cast<std::uint32_t>(db.entries.size());
  // Runs ahead of db.written while the records are still in memory; db.written itself moves once
  // they have been handed to the stream.
  std::uint64_t offset = db.written;
  std::vector<std::string> addedNames;
  constexpr std::size_t kNameCache = 64;
  // A zero key marks an empty slot, as shortKey gives no packed name the key 0. The cached places
  // stay valid for the whole call because the table of names grows only at its end.
  std::uint64_t cacheKey[kNameCache] = {};
  std::uint16_t cachePlace[kNameCache] = {};
  for (const ScanChain& chain : chains) {
    const std::size_t n = chain.xyz.size() / 3;
    // A chain without points gets no record, since openTraceDb refuses an index entry of zero
    // points.
    if (n == 0) continue;
    if (n > static_cast<std::size_t>(INT32_MAX)) {
      return sorryf("%s: a chain of %zu points is too long for a trace database",
                    name.c_str(), n);
    }
    const bool withResidues = !chain.residues.empty();
    bool exact = true;
    std::vector<std::int32_t> thousandths(3 * n);
    // Stops at the first coordinate that thousandths cannot hold. The whole chain is then written
    // as float64, and the partly filled vector is not used.
    for (std::size_t k = 0; exact && k < 3 * n; ++k) {
      exact = inThousandths(chain.xyz[k], thousandths[k]);
    }
    // The record is appended to the entry's records in place.
    std::string& r = db.records;
    const std::size_t start = r.size();
    // 26 bytes a point are 24 of float64 coordinates and 2 of residue name. Runs are not counted;
    // the string grows by itself if they need more.
    r.reserve(start + kRecordHead + 26 * n);
    put(r, static_cast<std::uint8_t>((chain.inAngstroms ? kInAngstroms : 0) |
                                     (withResidues ? kWithResidues : 0) |
                                     (exact ? 0 : kFloat64)));
    put(r, static_cast<std::uint32_t>(n));
    // A run of residue numbers starts where a number does not follow the
    // one before, and at every insertion code.
    std::string runs;
    std::uint32_t runCount = 0;
    for (std::size_t i = 0; withResidues && i < n; ++i) {
      const ResidueId& res = chain.residues[i];
      // Numbers 10, 11, 12, 15, 16 give runs at points 0 and 3. With 52, 52A, 53 runs start at 52
      // and 52A, and 53 joins the second because it follows 52: a run's insertion code belongs to
      // its first point alone.
      if (i == 0 || res.icode != ' ' || res.seq != chain.residues[i - 1].seq + 1) {
        put(runs, static_cast<std::uint32_t>(i));
        put(runs, static_cast<std::int64_t>(res.seq));
        put(runs, static_cast<std::uint8_t>(res.icode));
        ++runCount;
      }
    }
    // The count precedes the runs but is known only after them, which is why they were gathered in
    // a string of their own. It is 0 without residues, as the decoder requires.
    put(r, runCount);
    r += runs;
    for (std::size_t i = 0; withResidues && i < n; ++i) {
      std::uint16_t place = 0;
      const std::size_t before = db.residueNames.size();
      // Short names (every standard one) are found by a packed key.
      const std::string& resName = chain.residues[i].name;
      const std::uint64_t key = shortKey(resName);
      if (key != 0) {
        // A small direct-mapped cache before the table: the same few names
        // come again and again.
        const std::size_t slot = (key ^ (key >> 29)) % kNameCache;
        // The whole key is compared, so two names that share a slot just displace each other and
        // neither can get the other's place.
        if (cacheKey[slot] == key) {
          put(r, cachePlace[slot]);
          continue;
        }
        const auto found = db.shortNamePlace.find(key);
        if (found != db.shortNamePlace.end()) {
          cacheKey[slot] = key;
          cachePlace[slot] = found->second;
          put(r, found->second);
          continue;
        }
      }
      // A name's length must fit the u16 in front of it, and with at most 65536 names the highest
      // place, 65535, fits the u16 written for each point.
      if (chain.residues[i].name.size() > UINT16_MAX ||
          !placeOf(chain.residues[i].name, db.residueNames, db.residueNamePlace,
                   std::size_t{UINT16_MAX} + 1, place)) {
        // Takes back the residue names this entry added. The key of a long name is 0, which
        // shortNamePlace does not hold, so erasing it does nothing.
        for (const std::string& added : addedNames) {
          db.residueNamePlace.erase(added);
          db.shortNamePlace.erase(shortKey(added));
        }
        // New names were pushed at the end, so dropping that many from the end restores the table;
        // places given to earlier entries do not move.
        db.residueNames.resize(db.residueNames.size() - addedNames.size());
        return sorryf(
            "%s: a trace database holds at most 65536 residue names of at "
            "most 65535 bytes",
            name.c_str());
      }
      // A longer table shows that placeOf added the name, so it must be undone if a later residue
      // of this entry is refused.
      if (db.residueNames.size() > before) addedNames.push_back(chain.residues[i].name);
      // The next residue of this name is then found by its key and copied into the cache.
      if (key != 0) db.shortNamePlace.emplace(key, place);
      put(r, place);
    }
    if (exact && kLittleEndian) {
      r.append(reinterpret_cast<const char*>(thousandths.data()),
               thousandths.size() * sizeof(std::int32_t));
    } else if (exact) {
      for (const std::int32_t v : thousandths) put(r, v);
    } else {
      for (const double v : chain.xyz) putDouble(r, v);
    }
    std::uint32_t chainId = 0;
    placeOf(chain.chain, db.chainIds, db.chainIdPlace, UINT32_MAX, chainId);
    // The order and widths of these fields must match the takes in openTraceDb and add up to
    // kIndexEntrySize.
    put(index, offset);
    put(index, entry);
    put(index, static_cast<std::int32_t>(chain.model));
    put(index, chainId);
    put(index, static_cast<std::uint32_t>(n));
    // Says the opposite of the record's kInAngstroms bit; the decoder refuses a chain where the
    // two do not agree.
    put(index, chain.inAngstroms ? std::uint32_t{0} : kCoordinateText);
    offset += r.size() - start;
    ++db.chains;
    db.points += n;
  }
  std::fwrite(db.records.data(), 1, db.records.size(), db.out);
  db.written += db.records.size();
  db.index += index;
  // Pushed last, so that the size read at the start was this entry's number, the one already put
  // into its index fields.
  db.entries.push_back(name);
  return std::nullopt;
}

void finishTraceDb(TraceDbWriter& db, bool allModels) {
  const std::uint64_t namesOffset = db.written;
  std::string names;
  // The three tables carry no labels: openTraceDb reads them back by this order, entries, chain
  // identifiers, residue names.
  put(names, static_cast<std::uint32_t>(db.entries.size()));
  for (const std::string& e : db.entries) putText<std::uint32_t>(names, e);
  put(names, static_cast<std::uint32_t>(db.chainIds.size()));
  for (const std::string& c : db.chainIds) putText<std::uint16_t>(names, c);
  put(names, static_cast<std::uint32_t>(db.residueNames.size()));
  for (const std::string& r : db.residueNames) putText<std::uint16_t>(names, r);
  const std::uint64_t indexOffset = namesOffset + names.size();
  std::string trailer;
  put(trailer, namesOffset);
  put(trailer, indexOffset);
  put(trailer, db.chains);
  put(trailer, db.points);
  put(trailer, static_cast<std::uint32_t>(db.entries.size()));
  put(trailer, allModels ? kAllModels : std::uint32_t{0});
  put(trailer, kTraceDbVersion);
  put(trailer, std::uint32_t{0});
  trailer.append(kEndMagic, sizeof kEndMagic);
  // The trailer goes last, so a file whose writing broke off earlier lacks the closing magic and
  // is refused as cut short.
  std::fwrite(names.data(), 1, names.size(), db.out);
  std::fwrite(db.index.data(), 1, db.index.size(), db.out);
  std::fwrite(trailer.data(), 1, trailer.size(), db.out);
  db.written = indexOffset + db.index.size() + trailer.size();
}

TraceDb::~TraceDb() {
  // fd is still -1 if nothing was opened. Copying is deleted, so two objects cannot close the same
  // descriptor; an openTraceDb that fails after opening also relies on this.
  if (fd >= 0) ::close(fd);
}

Failure openTraceDb(const std::string& path, TraceDb& db) {
  db.path = path;
  db.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (db.fd < 0) {
    return sorryf("cannot open trace database %s: %s", path.c_str(),
                  std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(db.fd, &st) != 0) {
    return sorryf("cannot read trace database %s: %s", path.c_str(),
                  std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return sorryf("cannot read trace database %s: %s", path.c_str(),
                  S_ISDIR(st.st_mode) ? "Is a directory" : "not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  unsigned char header[kHeaderSize];
  // A file shorter than a header is read as far as it goes, so that a small foreign file is
  // reported as no trace database and a cut one as cut short.
  const std::size_t headBytes = static_cast<std::size_t>(std::min(size, kHeaderSize));
  if (!readAt(db.fd, 0, headBytes, header)) {
    return sorryf("cannot read trace database %s: %s", path.c_str(),
                  errno != 0 ? std::strerror(errno) : "cut short");
  }
  if (headBytes < sizeof kMagic || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    return sorryf("%s is not a trace database", path.c_str());
  }
  if (headBytes < kHeaderSize)
    return sorryf("trace database %s is cut short", path.c_str());
  const auto version = get<std::uint32_t>(header + 8);
  // Tested before the other header fields, so that a file of another version gets this message and
  // is not called damaged for a layout of its own.
  if (version != kTraceDbVersion) {
    return sorryf(
        "trace database %s is of format version %u; this TJSearch reads version %u",
        path.c_str(), version, kTraceDbVersion);
  }
  if (get<std::uint32_t>(header + 12) != kHeaderSize ||
      get<std::uint64_t>(header + 24) != 0) {
    return damaged(path, "its header is malformed");
  }
  db.builtAt = get<std::int64_t>(header + 16);
  unsigned char trailer[kTrailerSize];
  // The size is tested first because size - kTrailerSize would wrap around for a smaller file. The
  // least possible file is 32 + 56 = 88 bytes, before its names.
  if (size < kHeaderSize + kTrailerSize ||
      !readAt(db.fd, size - kTrailerSize, kTrailerSize, trailer) ||
      std::memcmp(trailer + kTrailerSize - sizeof kEndMagic, kEndMagic,
                  sizeof kEndMagic) != 0) {
    return sorryf("trace database %s is cut short (no closing record)", path.c_str());
  }
  const auto namesOffset = get<std::uint64_t>(trailer);
  const auto indexOffset = get<std::uint64_t>(trailer + 8);
  const auto chains = get<std::uint64_t>(trailer + 16);
  db.points = get<std::uint64_t>(trailer + 24);
  db.files = get<std::uint32_t>(trailer + 32);
  const auto flags = get<std::uint32_t>(trailer + 36);
  db.allModels = (flags & kAllModels) != 0;
  const std::uint64_t indexEnd = size - kTrailerSize;
  if (get<std::uint32_t>(trailer + 40) != version || (flags & ~kAllModels) != 0 ||
      get<std::uint32_t>(trailer + 44) != 0) {
    return damaged(path, "the closing record does not match the header");
  }
  // The order of the tests matters: the offsets are put in order before they are subtracted, and
  // chains is bounded by a division before it is multiplied, so nothing wraps. Three chains need
  // exactly 84 bytes between indexOffset and indexEnd.
  if (namesOffset < kHeaderSize || namesOffset > indexOffset || indexOffset > indexEnd ||
      chains > (indexEnd - indexOffset) / kIndexEntrySize ||
      indexOffset + chains * kIndexEntrySize != indexEnd) {
    return damaged(path, "the offsets of its sections are out of place");
  }
  // Names and index, read whole: their size is bounded by the file's.
  std::vector<unsigned char> tables(static_cast<std::size_t>(indexEnd - namesOffset));
  if (!readAt(db.fd, namesOffset, tables.size(), tables.data())) {
    return sorryf("cannot read trace database %s: %s", path.c_str(),
                  errno != 0 ? std::strerror(errno) : "cut short");
  }
  Cursor names{tables.data(), static_cast<std::size_t>(indexOffset - namesOffset)};
  const auto readTable = [&names](std::vector<std::string>& table, bool longText) {
    const std::uint32_t count = names.take<std::uint32_t>();
    // Each name takes at least its length field: a count beyond that is
    // damage, found before anything is allocated for it.
    if (!names.ok || count > names.left / (longText ? 4 : 2)) {
      // Makes the tables after this one fail at once too; the single test after the three calls
      // reports it.
      names.ok = false;
      return;
    }
    table.reserve(count);
    for (std::uint32_t k = 0; k < count && names.ok; ++k) {
      table.push_back(longText ? names.text<std::uint32_t>()
                               : names.text<std::uint16_t>());
    }
  };
  readTable(db.entries, true);
  readTable(db.chainIds, false);
  readTable(db.residueNames, false);
  // Bytes left over are refused as well: the names must end exactly where the index begins.
  if (!names.ok || names.left != 0)
    return damaged(path, "its table of names is malformed");
  if (db.files != db.entries.size()) {
    return damaged(path, "the number of source files differs from its entries");
  }
  if (db.residueNames.size() > std::size_t{UINT16_MAX} + 1) {
    return damaged(path, "it has more residue names than a record can refer to");
  }
  Cursor index{tables.data() + (indexOffset - namesOffset),
               static_cast<std::size_t>(chains * kIndexEntrySize)};
  db.chains.resize(static_cast<std::size_t>(chains));
  std::uint64_t points = 0;
  for (std::size_t k = 0; k < db.chains.size(); ++k) {
    TraceDbChain& c = db.chains[k];
    c.offset = index.take<std::uint64_t>();
    c.entry = index.take<std::uint32_t>();
    c.model = index.take<std::int32_t>();
    c.chainId = index.take<std::uint32_t>();
    c.points = index.take<std::uint32_t>();
    const std::uint32_t kind = index.take<std::uint32_t>();
    c.text = kind == kCoordinateText;
    // Records follow each other from the header to the names; an entry's
    // chains follow each other, and every entry has some.
    const bool placed =
        k == 0 ? c.offset == kHeaderSize : c.offset > db.chains[k - 1].offset;
    // An entry number repeats or rises by one, starting from 0, so no entry can be passed over and
    // the chains of one entry stand together.
    const bool entryInOrder = k == 0 ? c.entry == 0
                                     : c.entry == db.chains[k - 1].entry ||
                                           c.entry == db.chains[k - 1].entry + 1;
    // Later code uses entry and chainId as subscripts without testing them again, so they must be
    // checked here.
    if (!index.ok || !placed || c.offset >= namesOffset || !entryInOrder ||
        c.entry >= db.entries.size() || c.chainId >= db.chainIds.size() ||
        c.points == 0 || c.points > static_cast<std::uint32_t>(INT32_MAX) ||
        (kind & ~kCoordinateText) != 0) {
      return damaged(path, "its index of chains is malformed");
    }
    // The end is not stored in the file: each record ends where the next begins, and the last one,
    // set after the loop, ends at the names.
    if (k > 0) db.chains[k - 1].end = c.offset;
    if (k == 0 || c.entry != db.chains[k - 1].entry) db.entryFirstChain.push_back(k);
    points += c.points;
  }
  // Without chains the loop checked no offset, so the names must come straight after the header.
  if (db.chains.empty() ? namesOffset != kHeaderSize : false) {
    return damaged(path, "its records do not fill their section");
  }
  if (!db.chains.empty()) db.chains.back().end = namesOffset;
  // The loop cannot notice entries left without chains at the end of the table; comparing the
  // counts does.
  if (db.entryFirstChain.size() != db.entries.size() || points != db.points) {
    return damaged(path, "its index does not account for every entry and point");
  }
  return std::nullopt;
}

Failure readTraceDbChain(const TraceDb& db, std::size_t k,
                         std::vector<unsigned char>& buffer, ScanChain& chain) {
  const TraceDbChain& c = db.chains[k];
  // openTraceDb made the offsets rise strictly and stay below the names, so this difference is
  // positive and within the file.
  buffer.resize(static_cast<std::size_t>(c.end - c.offset));
  if (!readAt(db.fd, c.offset, buffer.size(), buffer.data())) {
    return sorryf("cannot read trace database %s: %s", db.path.c_str(),
                  errno != 0 ? std::strerror(errno) : "cut short");
  }
  return decodeTraceDbChain(db, k, buffer.data(), chain);
}

Failure decodeTraceDbChain(const TraceDb& db, std::size_t k, const unsigned char* record,
                           ScanChain& chain) {
  const TraceDbChain& c = db.chains[k];
  const std::uint64_t span = c.end - c.offset;
  const std::uint64_t n = c.points;
  // The head must be there before its flags and counts are read.
  if (span < kRecordHead) return damaged(db.path, "a chain's record has the wrong size");
  const unsigned char* p = record;
  const std::uint8_t flags = p[0];
  const auto points = get<std::uint32_t>(p + 1);
  const auto runs = get<std::uint32_t>(p + 5);
  const bool withResidues = (flags & kWithResidues) != 0;
  const bool float64 = (flags & kFloat64) != 0;
  // 100 points with residues in 2 runs and int32 coordinates give 9 + 26 + 200 + 1200 = 1435
  // bytes. The counts are below 2^32 and the sum is 64-bit, so it cannot overflow.
  const std::uint64_t expected = kRecordHead + std::uint64_t{runs} * kRunSize +
                                 (withResidues ? 2 * n : 0) + (float64 ? 24 : 12) * n;
  // Once the size matches, the loops below can step p through the record without testing for its
  // end. It is settled before any vector is sized from the record's counts.
  if ((flags & ~(kInAngstroms | kWithResidues | kFloat64)) != 0 || points != n ||
      runs > n || (withResidues ? runs == 0 : runs != 0) || expected != span ||
      c.text == ((flags & kInAngstroms) != 0)) {
    return damaged(db.path, "a chain's record does not match its index");
  }
  chain.chain = db.chainIds[c.chainId];
  chain.model = c.model;
  chain.inAngstroms = (flags & kInAngstroms) != 0;
  p += kRecordHead;
  CompactResidues& res = chain.compact;
  if (withResidues) {
    // A pointer into the database and not a copy, so db must outlive the chain.
    res.names = &db.residueNames;
    res.runStart.resize(runs);
    res.runSeq.resize(runs);
    res.runIcode.resize(runs);
    for (std::uint32_t r = 0; r < runs; ++r, p += kRunSize) {
      res.runStart[r] = get<std::uint32_t>(p);
      res.runSeq[r] = get<std::int64_t>(p + 4);
      res.runIcode[r] = static_cast<char>(p[12]);
      // The first run must start at point 0 and each later one further on, so that every point
      // belongs to exactly one run.
      const bool ordered =
          r == 0 ? res.runStart[r] == 0 : res.runStart[r] > res.runStart[r - 1];
      if (!ordered || res.runStart[r] >= n) {
        return damaged(db.path, "a chain's residue numbers are out of order");
      }
    }
    res.nameOf.resize(static_cast<std::size_t>(n));
    std::uint16_t highest = 0;
    for (std::size_t i = 0; i < n; ++i, p += 2) {
      res.nameOf[i] = get<std::uint16_t>(p);
      highest = std::max(highest, res.nameOf[i]);
    }
    // One test of the highest place covers all points. A table without names fails it too, since
    // highest is at least 0.
    if (highest >= db.residueNames.size()) {
      return damaged(db.path, "a residue name is not in its table");
    }
  }
  chain.xyz.resize(static_cast<std::size_t>(3 * n));
  if (float64) {
    for (std::size_t i = 0; i < chain.xyz.size(); ++i, p += 8) {
      chain.xyz[i] = bitsOf<double>(get<std::uint64_t>(p));
      // Only float64 needs this test: an int32 divided by 1000 is finite whatever its bytes.
      if (!std::isfinite(chain.xyz[i])) {
        return damaged(db.path, "a coordinate is not a finite number");
      }
    }
  } else {
    fromThousandths(p, chain.xyz.size(), chain.xyz.data());
  }
  return std::nullopt;
}

std::string traceDbSummary(const TraceDb& db) {
  // Stays as it is when gmtime_r cannot express the stored time, such as one whose year does not
  // fit.
  char when[64] = "an unknown time";
  const auto t = static_cast<std::time_t>(db.builtAt);
  std::tm utc{};
  if (::gmtime_r(&t, &utc) != nullptr) {
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  }
  char text[512];
  std::snprintf(
      text, sizeof text, "built %s from %u file%s (%zu chains, %llu residues%s)", when,
      db.files, db.files == 1 ? "" : "s", db.chains.size(),
      static_cast<unsigned long long>(db.points), db.allModels ? ", every model" : "");
  // The path is joined outside the fixed buffer, so a long one is not cut.
  return "Trace database " + db.path + ": " + text;
}

ChainSource traceDbSource(const std::vector<std::unique_ptr<TraceDb>>& dbs,
                          const TraceDbSelection& selection) {
  // An item is a block of whole entries (their chains within the shard) of
  // about kBlockPoints points, read at once into a buffer that stays in the
  // processor's cache: few reads, little memory. (Reading beats mapping the
  // file: on virtual machines the page faults of a mapping cost more than
  // the copy.)
  constexpr std::uint64_t kBlockPoints = 1 << 14;
  struct Item {
    std::size_t db = 0;
    std::size_t first = 0, end = 0;  // its chains
    std::size_t nameBase = 0;        // of its database's entries in the names
  };
  ChainSource source;
  std::size_t total = 0;
  for (const auto& db : dbs) {
    total += db->chains.size();
    // The entries of all databases form one list of names; an item's nameBase plus the entry's
    // number finds a name in it.
    source.names.insert(source.names.end(), db->entries.begin(), db->entries.end());
  }
  // The shard is a range of chains counted through all the databases in turn, so its borders may
  // fall inside a database or an entry.
  std::size_t begin = 0, end = total;
  if (selection.shards > 0) {
    std::tie(begin, end) = shardRange(total, selection.shard, selection.shards);
  }
  auto items = std::make_shared<std::vector<Item>>();
  std::size_t chainBase = 0, nameBase = 0;
  for (std::size_t d = 0; d < dbs.size(); ++d) {
    const TraceDb& db = *dbs[d];
    const std::size_t from = std::max(begin, chainBase) - chainBase;
    const std::size_t to = std::min(end, chainBase + db.chains.size()) - chainBase;
    // Starts out full, so the first chain taken from each database opens a new item. An item
    // therefore stays within one file, and back() below has an item to extend.
    std::uint64_t points = kBlockPoints;
    for (std::size_t k = from; k < to && from < to; ++k) {
      const bool newEntry = k == from || db.chains[k].entry != db.chains[k - 1].entry;
      // A block closes only where an entry begins. Entries of 10000, 8000 and 300 points give one
      // item of the first two, 18000 points, and the third opens the next; a single huge entry
      // stays whole.
      if (newEntry && points >= kBlockPoints) {
        items->push_back(Item{d, k, k, nameBase});
        points = 0;
      }
      items->back().end = k + 1;
      points += db.chains[k].points;
    }
    chainBase += db.chains.size();
    nameBase += db.entries.size();
  }
  source.items = items->size();
  // The source shares ownership of the items and copies the selection but refers to dbs, so the
  // vector of databases must live as long as the source is used.
  source.load = [&dbs, selection, items](std::size_t item, ItemChains& out,
                                         std::FILE* err) -> Result<LoadOutcome> {
    // One buffer per thread, so loads may run side by side, and its memory is kept from item to
    // item.
    thread_local std::vector<unsigned char> buffer;
    const Item& it = (*items)[item];
    const TraceDb& db = *dbs[it.db];
    const std::uint64_t from = db.chains[it.first].offset;
    // Records lie end to end, so the span from the first chain's offset to the last one's end
    // holds exactly this item's records.
    buffer.resize(static_cast<std::size_t>(db.chains[it.end - 1].end - from));
    if (!readAt(db.fd, from, buffer.size(), buffer.data())) {
      return sorryf("cannot read trace database %s: %s", db.path.c_str(),
                    errno != 0 ? std::strerror(errno) : "cut short");
    }
    const unsigned char* records = buffer.data();
    bool anyRead = false;
    for (std::size_t k = it.first; k < it.end;) {
      const std::uint32_t entry = db.chains[k].entry;
      std::size_t entryEnd = k;
      while (entryEnd < it.end && db.chains[entryEnd].entry == entry) ++entryEnd;
      // The model of the entry's first chain is its first model.
      const std::size_t entryBegin = db.entryFirstChain[entry];
      const std::size_t entryLast = entry + 1 < db.entryFirstChain.size()
                                        ? db.entryFirstChain[entry + 1]
                                        : db.chains.size();
      const int firstModel = db.chains[entryBegin].model;
      const auto modelKept = [&](std::size_t j) {
        return selection.allModels || db.chains[j].model == firstModel;
      };
      const auto listed = [&](std::size_t j) {
        const std::string& id = db.chainIds[db.chains[j].chainId];
        return selection.chains.empty() ||
               std::find(selection.chains.begin(), selection.chains.end(), id) !=
                   selection.chains.end();
      };
      // Each chain asked for must be in the entry, as in a scan of its
      // file; coordinate text has no chains to choose.
      const bool text = db.chains[entryBegin].text;
      bool absent = false;
      // For coordinate text the list is empty, so the entry cannot be skipped for an absent chain.
      for (const std::string& wanted :
           text ? std::vector<std::string>{} : selection.chains) {
        std::vector<std::string> present;
        bool found = false;
        for (std::size_t j = entryBegin; j < entryLast; ++j) {
          if (!modelKept(j)) continue;
          const std::string& id = db.chainIds[db.chains[j].chainId];
          found = found || id == wanted;
          if (std::find(present.begin(), present.end(), id) == present.end())
            present.push_back(id);
        }
        // The first chain not found skips the entire entry, with one message even if more are
        // absent.
        if (!found) {
          printProblem(err, absentChainMessage(db.entries[entry], wanted, 0, present));
          absent = true;
          break;
        }
      }
      if (absent) {
        out.someSkipped = true;
      } else {
        // The entry counts as read even if none of its chains in this shard was asked for.
        anyRead = true;
        for (std::size_t j = k; j < entryEnd; ++j) {
          if (!modelKept(j) || (!text && !listed(j))) continue;
          // A new chain each time: the decoder fills compact only for a record with residues and
          // otherwise leaves it as it came.
          ScanChain& chain = out.chains.emplace_back();
          chain.name = it.nameBase + entry;
          // A damaged record ends the load with its problem, unlike an absent chain, which costs
          // just its entry.
          if (Failure problem = decodeTraceDbChain(
                  db, j, records + (db.chains[j].offset - from), chain)) {
            return std::move(*problem);
          }
        }
      }
      k = entryEnd;
    }
    // A block with both read and skipped entries counts as read; someSkipped in out tells of the
    // others.
    return anyRead ? LoadOutcome::kRead : LoadOutcome::kSkipped;
  };
  return source;
}

}  // namespace tj
