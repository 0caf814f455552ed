// Reading a trace database: its header, names, index and trailer checked
// when it is opened, its chains' records read as they are needed.
#ifndef TJ_SEARCH_TRACE_DB_READER_H
#define TJ_SEARCH_TRACE_DB_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chain_source.h"
#include "problem.h"

namespace tj {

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
  std::uint32_t version = 0;  // of the format
  std::string writer;         // the program that wrote it; empty before version 3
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

/// Opens path (a regular file; a FIFO or other special file is refused
/// without waiting on it) and checks its header, trailer, names and index
/// and their checksums. A problem naming the file when it cannot be read,
/// is no trace database, is of another version, or is cut short or
/// damaged.
Failure openTraceDb(const std::string& path, TraceDb& db);

/// Reads chain k of db into chain (its record checked whole first);
/// buffer is scratch space. A problem naming the file when the record is
/// damaged. For the tests: scans read a whole entry's records at once.
Failure readTraceDbChain(const TraceDb& db, std::size_t k,
                         std::vector<unsigned char>& buffer, ScanChain& chain);

/// Verifies the checksum of chain k's record, at record (c.end - c.offset
/// bytes); a problem naming the file and the chain when it fails. For
/// records that are read but not decoded.
Failure checkTraceDbRecord(const TraceDb& db, std::size_t k, const unsigned char* record);

/// Decodes chain k of db from its record's bytes (c.end - c.offset of
/// them, its checksum and sizes checked first). A problem naming the file
/// when the record is damaged.
Failure decodeTraceDbChain(const TraceDb& db, std::size_t k, const unsigned char* record,
                           ScanChain& chain);

/// One line for -v: when the database was built, from how many files, and
/// what it holds.
std::string traceDbSummary(const TraceDb& db);

/// Reads size bytes of db at offset into to; a problem naming the file when
/// they cannot be read.
Failure readTraceDbBytes(const TraceDb& db, std::uint64_t offset, std::size_t size,
                         unsigned char* to);

}  // namespace tj

#endif
