// The checked trace database reader. It trusts no byte of the file: each
// section's checksum is verified before the section is used, and each size
// and offset is checked against the file's length and against the sections
// around it, so that a cut, foreign or damaged file is refused with a
// message naming it and the part that is damaged.
#include "trace_db_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "numbers.h"
#include "trace_db_format.h"

namespace tj {

using namespace tracedb;

namespace {

// Reads size bytes at offset in full.
bool readAt(int fd, std::uint64_t offset, std::size_t size, unsigned char* to) {
  // A single pread may return fewer bytes than asked, so the loop goes on from where it stopped.
  // The offset is passed explicitly, so reads on one descriptor share no file position. A size of
  // zero succeeds without a call.
  while (size > 0) {
    const ssize_t got = ::pread(fd, to, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the end of the file came before size bytes did, which counts as a failure just as
    // an error does.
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

TraceDb::~TraceDb() {
  // The descriptor is -1 until an open succeeds. A database refused after that still holds its
  // descriptor, and it is closed here.
  if (fd >= 0) ::close(fd);
}

// Works from the outside in: header, trailer, then the names and index that the trailer places.
// Fields are stored in db as they are read, so after a problem it is only partly filled. It must
// be newly made, since fd is overwritten and the tables are appended to.
Failure openTraceDb(const std::string& path, TraceDb& db) {
  db.path = path;
  // Without blocking: a FIFO without a writer would hold the open forever.
  // It and every other special file are refused below.
  db.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (db.fd < 0) {
    return sorryf("cannot open trace database %s: %s", path.c_str(),
                  std::strerror(errno));
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the answer is for the very file that will be
  // read.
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
  // A file shorter than a header is still read as far as it goes, so that the checks below can
  // tell a foreign file from a cut one: 20 bytes starting with the magic are "cut short", 3 bytes
  // are "not a trace database".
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
  // Judged before the checksum, because a version 1 header has none to compare and would otherwise
  // be reported as damaged.
  if (version == 1) {
    return sorryf(
        "trace database %s is of format version 1, which carries no checksums; "
        "rebuild it with -makedb",
        path.c_str());
  }
  // The checksum at byte 24 covers the magic, version, header size and build time. The range of
  // versions is tested only afterwards, so that a version field damaged to, say, 7 is reported as
  // damage and not as another format.
  if (get<std::uint32_t>(header + 24) != checksum(header, 24))
    return damaged(path, "its header fails its checksum");
  if (version < kOldestTraceDbVersion || version > kTraceDbVersion) {
    return sorryf(
        "trace database %s is of format version %u; this TJSearch reads versions %u "
        "and %u",
        path.c_str(), version, kOldestTraceDbVersion, kTraceDbVersion);
  }
  db.version = version;
  if (get<std::uint32_t>(header + 12) != kHeaderSize ||
      get<std::uint32_t>(header + 28) != 0) {
    return damaged(path, "its header is malformed");
  }
  db.builtAt = get<std::int64_t>(header + 16);
  unsigned char trailer[kTrailerSize];
  // The size test comes first: below 96 bytes the trailer would overlap the header, and below 64
  // the unsigned subtraction in the read would wrap.
  if (size < kHeaderSize + kTrailerSize ||
      !readAt(db.fd, size - kTrailerSize, kTrailerSize, trailer) ||
      std::memcmp(trailer + kTrailerSize - sizeof kEndMagic, kEndMagic,
                  sizeof kEndMagic) != 0) {
    return sorryf("trace database %s is cut short (no closing record)", path.c_str());
  }
  if (get<std::uint32_t>(trailer + 52) != checksum(trailer, 52))
    return damaged(path, "its closing record fails its checksum");
  const auto namesOffset = get<std::uint64_t>(trailer);
  const auto indexOffset = get<std::uint64_t>(trailer + 8);
  const auto chains = get<std::uint64_t>(trailer + 16);
  db.points = get<std::uint64_t>(trailer + 24);
  db.files = get<std::uint32_t>(trailer + 32);
  const auto flags = get<std::uint32_t>(trailer + 36);
  db.allModels = (flags & kAllModels) != 0;
  const std::uint64_t indexEnd = size - kTrailerSize;
  // The trailer repeats the version, so a header and trailer of different formats are refused, as
  // are flag bits this reader does not know.
  if (get<std::uint32_t>(trailer + 40) != version || (flags & ~kAllModels) != 0) {
    return damaged(path, "the closing record does not match the header");
  }
  // The order matters: the first line makes both subtractions non-negative, and the division
  // bounds chains before it is multiplied, so the product cannot overflow. The index must then end
  // exactly at the trailer: 84 bytes of index take 3 chains of 28 bytes, and a count of 2 is
  // refused.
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
  const auto namesSize = static_cast<std::size_t>(indexOffset - namesOffset);
  if (get<std::uint32_t>(trailer + 44) != checksum(tables.data(), namesSize))
    return damaged(path, "its table of names fails its checksum");
  if (get<std::uint32_t>(trailer + 48) !=
      checksum(tables.data() + namesSize, tables.size() - namesSize)) {
    return damaged(path, "its index of chains fails its checksum");
  }
  // The cursor ends where the index begins, so a wrong length among the names cannot run into the
  // index. Once a read fails, ok stays false and later reads give zero, so one test after all the
  // tables is enough.
  Cursor names{tables.data(), namesSize};
  const auto readTable = [&names](std::vector<std::string>& table, bool longText) {
    const std::uint32_t count = names.take<std::uint32_t>();
    // Each name takes at least its length field: a count beyond that is
    // damage, found before anything is allocated for it.
    if (!names.ok || count > names.left / (longText ? 4 : 2)) {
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
  if (version >= 3) db.writer = names.text<std::uint16_t>();
  // Bytes left over are damage too: the tables must use up their section exactly.
  if (!names.ok || names.left != 0)
    return damaged(path, "its table of names is malformed");
  if (db.files != db.entries.size()) {
    return damaged(path, "the number of source files differs from its entries");
  }
  // Records refer to a name by a u16, which reaches places 0 to 65535, so 65536 names are the most
  // that can be used.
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
    // Entries start at 0 and grow by at most one: 0, 0, 1, 2 passes, while 0, 2 is refused because
    // entry 1 would have no chain.
    const bool entryInOrder = k == 0 ? c.entry == 0
                                     : c.entry == db.chains[k - 1].entry ||
                                           c.entry == db.chains[k - 1].entry + 1;
    if (!index.ok || !placed || c.offset >= namesOffset || !entryInOrder ||
        c.entry >= db.entries.size() || c.chainId >= db.chainIds.size() ||
        c.points == 0 || c.points > static_cast<std::uint32_t>(INT32_MAX) ||
        (kind & ~kCoordinateText) != 0) {
      return damaged(path, "its index of chains is malformed");
    }
    // An index entry holds no length, so a record's end is known only from the start of the next
    // one. Offsets rise strictly, so no record is empty.
    if (k > 0) db.chains[k - 1].end = c.offset;
    if (k == 0 || c.entry != db.chains[k - 1].entry) db.entryFirstChain.push_back(k);
    points += c.points;
  }
  // Without chains there are no records, so the names must follow the header directly, at byte 32.
  if (db.chains.empty() ? namesOffset != kHeaderSize : false) {
    return damaged(path, "its records do not fill their section");
  }
  if (!db.chains.empty()) db.chains.back().end = namesOffset;
  // Entries after the last one with a chain escape the check of order above; comparing the counts
  // finds them. From here on entryFirstChain can be indexed by any entry of the index.
  if (db.entryFirstChain.size() != db.entries.size() || points != db.points) {
    return damaged(path, "its index does not account for every entry and point");
  }
  return std::nullopt;
}

Failure readTraceDbChain(const TraceDb& db, std::size_t k,
                         std::vector<unsigned char>& buffer, ScanChain& chain) {
  const TraceDbChain& c = db.chains[k];
  // The length comes from the index alone; decoding then holds the record's own counts against it.
  // k must be below the number of chains.
  buffer.resize(static_cast<std::size_t>(c.end - c.offset));
  if (Failure problem = readTraceDbBytes(db, c.offset, buffer.size(), buffer.data())) {
    return problem;
  }
  return decodeTraceDbChain(db, k, buffer.data(), chain);
}

Failure checkTraceDbRecord(const TraceDb& db, std::size_t k,
                           const unsigned char* record) {
  const TraceDbChain& c = db.chains[k];
  const auto span = static_cast<std::size_t>(c.end - c.offset);
  // Nine bytes of head and four of checksum are the least a record can have. Without this test the
  // subtraction below could wrap.
  if (span < kRecordHead + kChecksumSize)
    return damaged(db.path, "a chain's record has the wrong size");
  const std::size_t covered = span - kChecksumSize;
  if (get<std::uint32_t>(record + covered) != checksum(record, covered)) {
    return sorryf(
        "trace database %s is damaged: the record of chain %zu (at byte %llu) fails "
        "its checksum",
        db.path.c_str(), k + 1, static_cast<unsigned long long>(c.offset));
  }
  return std::nullopt;
}

Failure decodeTraceDbChain(const TraceDb& db, std::size_t k, const unsigned char* record,
                           ScanChain& chain) {
  // This comes before any field is read; it also proves the span holds at least 13 bytes, which
  // the three fields of the head need.
  if (Failure problem = checkTraceDbRecord(db, k, record)) return problem;
  const TraceDbChain& c = db.chains[k];
  const std::uint64_t span = c.end - c.offset;
  const std::uint64_t n = c.points;
  const unsigned char* p = record;
  const std::uint8_t flags = p[0];
  const auto points = get<std::uint32_t>(p + 1);
  const auto runs = get<std::uint32_t>(p + 5);
  const bool withResidues = (flags & kWithResidues) != 0;
  const bool float64 = (flags & kFloat64) != 0;
  // Computed in 64 bits from the record's own counts. With 100 points, one run, residues and
  // thousandths it is 9 + 13 + 200 + 1200 + 4 = 1426 bytes. As it must equal the span, the loops
  // below stay within the record.
  const std::uint64_t expected = kRecordHead + std::uint64_t{runs} * kRunSize +
                                 (withResidues ? 2 * n : 0) + (float64 ? 24 : 12) * n +
                                 kChecksumSize;
  // Residues need at least one run, and runs without residues are refused. Coordinate text and the
  // angstrom flag exclude each other, so exactly one of them must be set.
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
    // Points into db rather than copying the table, so the database must outlive the chain.
    res.names = &db.residueNames;
    res.runStart.resize(runs);
    res.runSeq.resize(runs);
    res.runIcode.resize(runs);
    for (std::uint32_t r = 0; r < runs; ++r, p += kRunSize) {
      res.runStart[r] = get<std::uint32_t>(p);
      res.runSeq[r] = get<std::int64_t>(p + 4);
      res.runIcode[r] = static_cast<char>(p[12]);
      const bool ordered =
          r == 0 ? res.runStart[r] == 0 : res.runStart[r] > res.runStart[r - 1];
      // Starting at 0 and rising strictly below n, the runs give each point exactly one run:
      // starts 0 and 40 among 100 points cover 0 to 39 and 40 to 99.
      if (!ordered || res.runStart[r] >= n) {
        return damaged(db.path, "a chain's residue numbers are out of order");
      }
      // The readers give no residue number this large, and each point of a
      // run adds one to its first.
      if (res.runSeq[r] <= -kIntegerBound || res.runSeq[r] >= kIntegerBound) {
        return damaged(db.path, "a chain's residue numbers are out of range");
      }
    }
    res.nameOf.resize(static_cast<std::size_t>(n));
    std::uint16_t highest = 0;
    for (std::size_t i = 0; i < n; ++i, p += 2) {
      res.nameOf[i] = get<std::uint16_t>(p);
      highest = std::max(highest, res.nameOf[i]);
    }
    // One comparison of the highest place covers all the points, so the loop above needs no exit
    // of its own.
    if (highest >= db.residueNames.size()) {
      return damaged(db.path, "a residue name is not in its table");
    }
  }
  chain.xyz.resize(static_cast<std::size_t>(3 * n));
  if (float64) {
    for (std::size_t i = 0; i < chain.xyz.size(); ++i, p += 8) {
      chain.xyz[i] = bitsOf<double>(get<std::uint64_t>(p));
      // Only float64 can hold an infinity or NaN. Thousandths are integers divided by 1000 and so
      // are finite whatever their bits.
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
  char when[64] = "an unknown time";
  const auto t = static_cast<std::time_t>(db.builtAt);
  std::tm utc{};
  // A time whose year does not fit makes gmtime_r return null, and the text set above then stands.
  if (::gmtime_r(&t, &utc) != nullptr) {
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  }
  char text[512];
  std::snprintf(
      text, sizeof text, "built %s from %u file%s (%zu chains, %llu residues%s)", when,
      db.files, db.files == 1 ? "" : "s", db.chains.size(),
      static_cast<unsigned long long>(db.points), db.allModels ? ", every model" : "");
  // The path and the writer's name have no fixed bound, so they are joined as strings instead of
  // going through the 512-byte buffer.
  const std::string by = db.writer.empty() ? "" : " by " + db.writer;
  return "Trace database " + db.path + ": " + text + by;
}

Failure readTraceDbBytes(const TraceDb& db, std::uint64_t offset, std::size_t size,
                         unsigned char* to) {
  // The range is not compared with the sections here: callers take it from the offsets checked at
  // opening.
  if (!readAt(db.fd, offset, size, to)) {
    return sorryf("cannot read trace database %s: %s", db.path.c_str(),
                  errno != 0 ? std::strerror(errno) : "cut short");
  }
  return std::nullopt;
}

}  // namespace tj
