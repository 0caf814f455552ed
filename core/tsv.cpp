// TSV field escaping and splitting.
#include "tsv.h"

#include "text_escape.h"

namespace tj {

std::string tsvField(std::string_view text) {
  return escapeText(text, TextEscape::kTsv);
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// One pass from left to right; a backslash that begins no known escape is copied alone, and what
// follows it is read as ordinary text.
std::string tsvUnescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // The NUL stands for no next character and matches no escape, so a backslash at the end of the
    // field is kept.
    const char next = i + 1 < field.size() ? field[i + 1] : '\0';
    if (c != '\\') {
      out += c;
    } else if (next == 't' || next == 'n' || next == 'r' || next == '\\') {
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
      // Skipping the second character keeps it from starting another escape: two backslashes and a
      // t read as one backslash and a t.
      ++i;
    } else if (next == 'x' && i + 3 < field.size() && hexDigit(field[i + 2]) >= 0 &&
               hexDigit(field[i + 3]) >= 0) {
      out += static_cast<char>(hexDigit(field[i + 2]) * 16 + hexDigit(field[i + 3]));
      i += 3;
    } else {
      out += c;
    }
  }
  return out;
}

// The views point into the caller's line, which must outlive them. An empty line gives one empty
// field, and a trailing tab adds one.
std::vector<std::string_view> splitTsv(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace tj
