// Writing a trace database: every chain of a collection of structures read
// once and written to one file, which a scan then reads instead of the
// structures (the format is in trace_db_format.h).
#ifndef TJ_SEARCH_TRACE_DB_WRITER_H
#define TJ_SEARCH_TRACE_DB_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "chain_source.h"
#include "problem.h"

namespace tj {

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

}  // namespace tj

#endif
