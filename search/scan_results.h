// What a scan output holds besides its rows' own fields: the header, the
// p-values and E-values of hits and the closing line with the number of
// windows scored, which the merge of shards adds up to give every hit the
// E-value of one unsharded run. Written by the scan, read by the merge.
#ifndef TJ_SEARCH_SCAN_RESULTS_H
#define TJ_SEARCH_SCAN_RESULTS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "argstr.h"
#include "query_null.h"
#include "result_line.h"

namespace tj {

/// The header line (without its newline).
std::string scanHeader(bool withRmsd);

/// The p-value of a hit whose score prints as printedScore, under the
/// query's null, as printed: that of the least extreme score that prints so
/// (a score printed 1.000000 may be 0.9999995), so that no hit is given
/// more significance than its printed score shows.
double hitPvalue(double printedScore, const QueryNull& null);

/// The E-value of a hit: its p-value as printed times the number of windows
/// scored in the whole run, as printed.
double evalueOf(double printedPvalue, std::uint64_t windows);

/// The model column of a row: the model number, or "-" for a coordinate
/// text file (model 0).
std::string modelText(int model);

/// True when text is what modelText prints; the model goes to model.
bool parseModelText(std::string_view text, std::int64_t& model);

/// The closing line of a scan output (without its newline).
std::string windowsLine(std::uint64_t windows);

/// True when line is a closing line; the count goes to windows.
bool parseWindowsLine(std::string_view line, std::uint64_t& windows);

/// What a shard output (-shard) records of the run that wrote it, on the
/// line after the header, so that a merge can tell the shards of one scan
/// from a mixture: the options that decide which windows are scored and
/// which hits are kept, which shard of how many it is, and the program.
struct ShardRecord {
  std::string options;  // e.g. "-top 25 -abs"
  int shard = 0, shards = 0;
  std::string program;  // "TJSearch 1.0.0"
  std::string query;    // the query's fingerprint; empty in records without one
};

/// The fingerprint of a query's points (x y z each, as read): the CRC-32 of
/// their float64 bytes, little-endian, in 8 hexadecimal digits. Two queries
/// of one name but other points have other fingerprints.
std::string queryFingerprint(const std::vector<double>& xyz);

/// The record of a shard run of these settings (the shard's own program)
/// with the query of these points.
ShardRecord shardRecordOf(const SearchSettings& s, const std::vector<double>& query);

/// The record's line (without its newline):
/// "# options\t-top 25 -abs\tshard 1/3\tTJSearch 1.0.0\tquery 1a2b3c4d".
std::string shardLine(const ShardRecord& record);

/// A shard output's last line, after the windows line: "# checksum\t" and
/// the CRC-32 of every byte of the output before it, in 8 hexadecimal
/// digits. A merge checks it, so that a shard cut short, joined or edited
/// after its run is refused.
std::string checksumLine(std::uint32_t crc);

/// True when line is meant as a checksum line (it begins as one).
bool isChecksumLine(std::string_view line);

/// True when line is a whole checksum line; its CRC goes to crc.
bool parseChecksumLine(std::string_view line, std::uint32_t& crc);

/// True when line is meant as a record line (it begins as one).
bool isShardLine(std::string_view line);

/// True when line is a whole record line; what it says goes to record.
bool parseShardLine(std::string_view line, ShardRecord& record);

}  // namespace tj

#endif
