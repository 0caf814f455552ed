// TSV field escaping.
#include "tsv.h"

namespace tj {

std::string tsvField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string tsvUnescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\' || i + 1 == field.size()) {
      out += c;
      continue;
    }
    const char next = field[i + 1];
    const char plain = next == 't'   ? '\t'
                       : next == 'n' ? '\n'
                       : next == 'r' ? '\r'
                                     : next;
    if (next == 't' || next == 'n' || next == 'r' || next == '\\') {
      out += plain;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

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
