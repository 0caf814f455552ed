// The trace database writer: each entry's records checked whole before any
// is written, the tables of names and the index kept until the end.
#include "trace_db_writer.h"

#include <climits>

#include "trace_db_format.h"

namespace tj {

using namespace tracedb;

namespace {

// The place of name in a table, added when new.
template <typename Index>
bool placeOf(const std::string& name, std::vector<std::string>& table,
             std::unordered_map<std::string, Index>& places, std::size_t limit,
             Index& place) {
  // The limit is tested only for a new name, so a full table still finds every name it holds. On
  // false, place is left as it was.
  const auto found = places.find(name);
  if (found != places.end()) {
    place = found->second;
    return true;
  }
  if (table.size() >= limit) return false;
  // The place is the table's size before the push, so table[place] is the name. With a limit of
  // 65536 the last place is 65535, which still fits 16 bits.
  place = static_cast<Index>(table.size());
  places.emplace(name, place);
  table.push_back(name);
  return true;
}

// A name of at most 7 bytes packed with its length into a nonzero key; 0
// for a longer name.
std::uint64_t shortKey(const std::string& name) {
  if (name.size() > 7) return 0;
  // The low byte holds the length plus one, so even an empty name has a nonzero key (1), and the
  // bytes follow upwards. "ALA" gives 4, then 0x41, 0x4c and 0x41 above it: 0x414c4104. Seven
  // bytes fill the 64 bits exactly.
  std::uint64_t key = name.size() + 1;
  for (std::size_t k = 0; k < name.size(); ++k) {
    key |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * (k + 1));
  }
  return key;
}

}  // namespace

// Only out and written are set here; tables, index and counts are used as they stand, so db should
// be a fresh one. This comes before any entry, since record offsets count from the header's first
// byte.
void beginTraceDb(TraceDbWriter& db, std::FILE* out, std::int64_t builtAt) {
  db.out = out;
  std::string header(kMagic, sizeof kMagic);
  put(header, kTraceDbVersion);
  put(header, static_cast<std::uint32_t>(kHeaderSize));
  put(header, builtAt);
  // Covers the fields put so far; the zero word after it lies outside the checksum.
  put(header, checksum(header.data(), header.size()));
  put(header, std::uint32_t{0});
  std::fwrite(header.data(), 1, header.size(), out);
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
  // Where the next record will start in the file; it runs ahead of db.written, which moves only
  // once the whole entry is written.
  std::uint64_t offset = db.written;
  std::vector<std::string> addedNames;
  constexpr std::size_t kNameCache = 64;
  // Key 0 marks a free slot, which no short name can have. The cache lives for one call, so it
  // cannot keep a place that a refused entry gave back.
  std::uint64_t cacheKey[kNameCache] = {};
  std::uint16_t cachePlace[kNameCache] = {};
  for (const ScanChain& chain : chains) {
    const std::size_t n = chain.xyz.size() / 3;
    if (n == 0) continue;
    if (n > static_cast<std::size_t>(INT32_MAX)) {
      return sorryf("%s: a chain of %zu points is too long for a trace database",
                    name.c_str(), n);
    }
    const bool withResidues = !chain.residues.empty();
    bool exact = true;
    std::vector<std::int32_t> thousandths(3 * n);
    // One coordinate that is not exact in thousandths ends the loop and sends the whole chain to
    // 64-bit floats; the integers are then not used.
    for (std::size_t k = 0; exact && k < 3 * n; ++k) {
      exact = inThousandths(chain.xyz[k], thousandths[k]);
    }
    // The record is appended to the entry's records in place.
    std::string& r = db.records;
    const std::size_t start = r.size();
    // 26 bytes a point is the larger case: three 8-byte coordinates and a 2-byte residue name
    // place. Runs are not counted, so the string may still grow.
    r.reserve(start + kRecordHead + 26 * n + kChecksumSize);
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
      // Residues 5, 6, 7, 9, 9A start runs at points 0 (5), 3 (9) and 4 (9 with code A).
      if (i == 0 || res.icode != ' ' || res.seq != chain.residues[i - 1].seq + 1) {
        put(runs, static_cast<std::uint32_t>(i));
        put(runs, static_cast<std::int64_t>(res.seq));
        put(runs, static_cast<std::uint8_t>(res.icode));
        ++runCount;
      }
    }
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
      // The length is tested first because names are later written with a 16-bit length.
      if (chain.residues[i].name.size() > UINT16_MAX ||
          !placeOf(chain.residues[i].name, db.residueNames, db.residueNamePlace,
                   std::size_t{UINT16_MAX} + 1, place)) {
        // New names are appended, so those of this entry are the last ones in the table: erasing
        // them from both maps and shortening the table brings back the names as they were before
        // the call.
        for (const std::string& added : addedNames) {
          db.residueNamePlace.erase(added);
          db.shortNamePlace.erase(shortKey(added));
        }
        db.residueNames.resize(db.residueNames.size() - addedNames.size());
        return sorryf(
            "%s: a trace database holds at most 65536 residue names of at "
            "most 65535 bytes",
            name.c_str());
      }
      if (db.residueNames.size() > before) addedNames.push_back(chain.residues[i].name);
      if (key != 0) db.shortNamePlace.emplace(key, place);
      put(r, place);
    }
    // In memory the integers already have the file's byte order here, so the array is appended
    // whole.
    if (exact && kLittleEndian) {
      r.append(reinterpret_cast<const char*>(thousandths.data()),
               thousandths.size() * sizeof(std::int32_t));
    } else if (exact) {
      for (const std::int32_t v : thousandths) put(r, v);
    } else {
      for (const double v : chain.xyz) putDouble(r, v);
    }
    // Runs from this record's own start, not from that of the buffer, which may hold earlier
    // chains of the entry.
    put(r, checksum(r.data() + start, r.size() - start));
    std::uint32_t chainId = 0;
    placeOf(chain.chain, db.chainIds, db.chainIdPlace, UINT32_MAX, chainId);
    put(index, offset);
    put(index, entry);
    put(index, static_cast<std::int32_t>(chain.model));
    put(index, chainId);
    put(index, static_cast<std::uint32_t>(n));
    put(index, chain.inAngstroms ? std::uint32_t{0} : kCoordinateText);
    offset += r.size() - start;
    ++db.chains;
    db.points += n;
  }
  std::fwrite(db.records.data(), 1, db.records.size(), db.out);
  db.written += db.records.size();
  db.index += index;
  db.entries.push_back(name);
  return std::nullopt;
}

void finishTraceDb(TraceDbWriter& db, bool allModels) {
  // The names start right after the last record, so no entry can be added after this call.
  const std::uint64_t namesOffset = db.written;
  std::string names;
  put(names, static_cast<std::uint32_t>(db.entries.size()));
  for (const std::string& e : db.entries) putText<std::uint32_t>(names, e);
  put(names, static_cast<std::uint32_t>(db.chainIds.size()));
  for (const std::string& c : db.chainIds) putText<std::uint16_t>(names, c);
  put(names, static_cast<std::uint32_t>(db.residueNames.size()));
  for (const std::string& r : db.residueNames) putText<std::uint16_t>(names, r);
  putText<std::uint16_t>(names, kTraceDbWriter);
  const std::uint64_t indexOffset = namesOffset + names.size();
  std::string trailer;
  put(trailer, namesOffset);
  put(trailer, indexOffset);
  put(trailer, db.chains);
  put(trailer, db.points);
  put(trailer, static_cast<std::uint32_t>(db.entries.size()));
  put(trailer, allModels ? kAllModels : std::uint32_t{0});
  put(trailer, kTraceDbVersion);
  put(trailer, checksum(names.data(), names.size()));
  put(trailer, checksum(db.index.data(), db.index.size()));
  // Covers the trailer up to here, with the checksums of names and index; the end magic follows it
  // uncovered.
  put(trailer, checksum(trailer.data(), trailer.size()));
  trailer.append(kEndMagic, sizeof kEndMagic);
  std::fwrite(names.data(), 1, names.size(), db.out);
  std::fwrite(db.index.data(), 1, db.index.size(), db.out);
  std::fwrite(trailer.data(), 1, trailer.size(), db.out);
  db.written = indexOffset + db.index.size() + trailer.size();
}

}  // namespace tj
