// Tab-separated tables: a text field holds any name, because tab, newline,
// carriage return and backslash are written as \t, \n, \r and \\, and other
// control bytes and bytes that are no part of well-formed UTF-8 as \xHH
// (core/text_escape.h), and read back from them.
#ifndef TJ_CORE_TSV_H
#define TJ_CORE_TSV_H

#include <string>
#include <string_view>
#include <vector>

namespace tj {

/// text as one TSV field (TextEscape::kTsv).
std::string tsvField(std::string_view text);

/// The text that tsvField wrote (an unknown escape is kept as it stands);
/// also the name in a JSON string written with TextEscape::kJson.
std::string tsvUnescape(std::string_view field);

/// The fields of one line, cut at every tab (still escaped).
std::vector<std::string_view> splitTsv(std::string_view line);

}  // namespace tj

#endif
