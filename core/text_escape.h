// Names as the outputs write them. A name (a file, a chain, a residue) may
// hold any byte; each output takes what its format allows: TSV writes every
// byte back-readably, JSON and SVG take well-formed UTF-8 only, and a
// result line keeps the name as it is but for what would break the line.
// One escape serves all: a byte is written as \xHH (two hex digits), a
// backslash as \\ where the text must read back.
#ifndef TJ_CORE_TEXT_ESCAPE_H
#define TJ_CORE_TEXT_ESCAPE_H

#include <string>
#include <string_view>

namespace tj {

/// How escapeText writes a name. Control bytes are 0x00-0x1F and 0x7F.
enum class TextEscape {
  /// A TSV field: tab, newline, carriage return and backslash as \t, \n, \r
  /// and \\; other control bytes and every byte that is no part of
  /// well-formed UTF-8 as \xHH. Read back by tsvUnescape.
  kTsv,
  /// A JSON string's text: backslash as \\ and every byte that is no part of
  /// well-formed UTF-8 as \xHH; control bytes stay, for the JSON writer to
  /// escape as \u00XX. The decoded string reads back by tsvUnescape.
  kJson,
  /// SVG text and attribute values: control bytes and bytes that are no part
  /// of well-formed UTF-8 as \xHH, then & < > " as XML entities.
  kMarkup,
  /// A result line: tab, newline and carriage return as \t, \n and \r, other
  /// control bytes as \xHH; everything else as it is.
  kLine,
};

std::string escapeText(std::string_view text, TextEscape how);

/// Most bytes of a name or value that a message shows.
constexpr std::size_t kMaxShownBytes = 200;

/// A name or value as a message shows it: its first kMaxShownBytes bytes,
/// escaped as a result line escapes them (kLine), and "... (N bytes)" when
/// it is longer, so that a hostile input's value never makes a message long.
std::string shownText(std::string_view text);

/// shownText in double quotes ("first bytes..." (N bytes) when cut): how a
/// message quotes a value it read.
std::string quotedValue(std::string_view text);

/// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0
/// when the byte there begins none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace tj

#endif
