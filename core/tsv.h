// Tab-separated tables: a text field holds any name, because tab, newline
// and backslash are written as \t, \n and \\ and read back from them.
#ifndef TJ_CORE_TSV_H
#define TJ_CORE_TSV_H

#include <string>
#include <string_view>
#include <vector>

namespace tj {

/// text as one TSV field: tab, newline, carriage return and backslash escaped.
std::string tsvField(std::string_view text);

/// The text that tsvField wrote (an unknown escape is kept as it stands).
std::string tsvUnescape(std::string_view field);

/// The fields of one line, cut at every tab (still escaped).
std::vector<std::string_view> splitTsv(std::string_view line);

}  // namespace tj

#endif
