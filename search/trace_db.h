// Trace databases: every chain of a collection of structures read once and
// written to one file, which a scan then reads instead of the structures.
//
// The file, all fields little-endian and of fixed width:
//   header   magic "TJTRACES", u32 version, u32 header size (32), i64 build
//            time (seconds since 1970 UTC), 8 bytes zero;
//   records  one per chain, in the order of the entries and of their chains:
//            u8 flags (1: coordinates in angstroms, so chain breaks are looked
//            for; 2: residues held; 4: coordinates as float64), u32 points,
//            u32 runs of residue numbers, each u32 first point, i64 number,
//            u8 insertion code; with residues a u16 residue name per point
//            (its place in the table of names); then x y z per point, as
//            int32 thousandths of an angstrom (INT32_MIN for -0.0) or float64;
//   names    u32 count and u32 length + bytes of each entry (the protein
//            name a file scan prints); u32 count and u16 length + bytes of
//            each chain identifier and of each residue name;
//   index    per chain: u64 offset of its record, u32 entry, i32 model, u32
//            chain identifier, u32 points, u32 kind (1: coordinate text);
//   trailer  u64 offset of the names, u64 offset of the index, u64 chains,
//            u64 points, u32 source files, u32 flags (1: every model read),
//            u32 version, 4 bytes zero, magic "TJTRCEND".
// Every size and offset is checked against the file before it is used.
#ifndef TJ_SEARCH_TRACE_DB_H
#define TJ_SEARCH_TRACE_DB_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "chain_source.h"
#include "problem.h"

namespace tj {

/// The version of the format this program writes and reads.
constexpr std::uint32_t kTraceDbVersion = 1;

/// A database being written, entry by entry, to a stream.
struct TraceDbWriter {
  std::FILE* out = nullptr;
  std::uint64_t written = 0;  // bytes so far
  std::vector<std::string> entries;
  std::vector<std::string> chainIds;
  std::unordered_map<std::string, std::uint32_t> chainIdPlace;
  std::vector<std::string> residueNames;
  std::unordered_map<std::string, std::uint16_t> residueNamePlace;
  std::unordered_map<std::uint64_t, std::uint16_t>
      shortNamePlace;   // names of up to 7 bytes
  std::string index;    // the index entries so far
  std::string records;  // one entry's records, reused
  std::uint64_t chains = 0;
  std::uint64_t points = 0;
};

/// Writes the header of a database built at builtAt (seconds since 1970).
void beginTraceDb(TraceDbWriter& db, std::FILE* out, std::int64_t builtAt);

/// Writes the chains of one entry, named as a file scan prints it. A
/// problem when the database cannot hold them (a chain of 2^31 points or
/// more, more than 65536 residue names); nothing is then written.
Failure addTraceDbEntry(TraceDbWriter& db, const std::string& name,
                        const std::vector<ScanChain>& chains);

/// Writes the names, the index and the trailer; allModels tells that every
/// model of the structures was read.
void finishTraceDb(TraceDbWriter& db, bool allModels);

/// One chain of an open database, from its index.
struct TraceDbChain {
  std::uint64_t offset = 0;  // of its record
  std::uint64_t end = 0;     // where its record ends
  std::uint32_t entry = 0;
  std::int32_t model = 0;
  std::uint32_t chainId = 0;
  std::uint32_t points = 0;
  bool text = false;  // coordinate text: no chains, no unit
};

/// An open database: what its header, names, index and trailer hold, and
/// the open file that its records are read from as they are needed.
struct TraceDb {
  std::string path;
  int fd = -1;
  std::int64_t builtAt = 0;
  std::uint32_t files = 0;
  bool allModels = false;
  std::uint64_t points = 0;
  std::vector<std::string> entries;
  std::vector<std::string> chainIds;
  std::vector<std::string> residueNames;
  std::vector<TraceDbChain> chains;
  std::vector<std::size_t> entryFirstChain;  // per entry: its first chain
  TraceDb() = default;
  TraceDb(const TraceDb&) = delete;
  TraceDb& operator=(const TraceDb&) = delete;
  ~TraceDb();
};

/// Opens path and checks its header, trailer, names and index. A problem
/// naming the file when it cannot be read, is no trace database, is of
/// another version, or is cut short or damaged.
Failure openTraceDb(const std::string& path, TraceDb& db);

/// Reads chain k of db into chain (its record checked whole first);
/// buffer is scratch space. A problem naming the file when the record is
/// damaged. For the tests: scans read a whole entry's records at once.
Failure readTraceDbChain(const TraceDb& db, std::size_t k,
                         std::vector<unsigned char>& buffer, ScanChain& chain);

/// Decodes chain k of db from its record's bytes (c.end - c.offset of
/// them, checked whole first). A problem naming the file when the record is
/// damaged.
Failure decodeTraceDbChain(const TraceDb& db, std::size_t k, const unsigned char* record,
                           ScanChain& chain);

/// One line for -v: when the database was built, from how many files, and
/// what it holds.
std::string traceDbSummary(const TraceDb& db);

/// What a scan of databases takes: -shard K/N of all their chains (0/0: all),
/// only the chains of -pchain (each must be there, as in a file scan), and
/// only the first model of each entry unless allModels.
struct TraceDbSelection {
  int shard = 0, shards = 0;
  std::vector<std::string> chains;
  bool allModels = false;
};

/// The chains of the databases, in order, as a source for the scan: one item
/// per entry (its chains within the shard).
ChainSource traceDbSource(const std::vector<std::unique_ptr<TraceDb>>& dbs,
                          const TraceDbSelection& selection);

}  // namespace tj

#endif
