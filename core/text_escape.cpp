// The escapes of names in the outputs.
#include "text_escape.h"

namespace tj {

// Checks the lead byte first, then the second byte against a range that depends on it, then the
// rest; any failure gives 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    // Past the end this reads 0, which lies below every continuation range, so a sequence cut off
    // by the end of text gives 0 without reading outside it.
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead (no overlong forms, no
  // surrogates, nothing beyond U+10FFFF); the others are 80-BF.
  unsigned low = 0x80, high = 0xBF;
  std::size_t length = 0;
  // C0 and C1 could only begin overlong forms of ASCII, so they end in the last branch with F5-FF
  // and stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 A0 80 is U+0800, the first code point that needs three bytes; ED 9F BF is U+D7FF, the
    // last before the surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

std::string escapeText(std::string_view text, TextEscape how) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool utf8Only = how != TextEscape::kLine;
  // Doubling the backslash lets tsvUnescape tell a name's own backslash from an escape; the other
  // two modes leave it single, so their text cannot be read back unambiguously.
  const bool backslash = how == TextEscape::kTsv || how == TextEscape::kJson;
  std::string out;
  out.reserve(text.size());
  const auto hex = [&](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const std::size_t length = utf8SequenceLength(text, i);
      // Only the one byte is escaped and the next is examined afresh: E2 82 41 becomes \xE2\x82A,
      // keeping the A.
      if (length == 0 && utf8Only) {
        hex(b);
        ++i;
      } else {
        const std::size_t take = length == 0 ? 1 : length;
        out.append(text.substr(i, take));
        i += take;
      }
      continue;
    }
    ++i;
    const bool control = b < 0x20 || b == 0x7F;
    // This test comes before the other control branches, which would otherwise escape the byte
    // here and leave the JSON writer nothing to do.
    if (control && how == TextEscape::kJson) {
      out += static_cast<char>(b);
    } else if (control && how != TextEscape::kMarkup &&
               (b == '\t' || b == '\n' || b == '\r')) {
      out += b == '\t' ? "\\t" : b == '\n' ? "\\n" : "\\r";
    } else if (control) {
      hex(b);
    } else if (b == '\\' && backslash) {
      out += "\\\\";
    } else if (how == TextEscape::kMarkup &&
               (b == '&' || b == '<' || b == '>' || b == '"')) {
      out += b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : "&quot;";
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

namespace {

// The shown part of text and what follows it when text is cut.
std::string shown(std::string_view text, const char* close) {
  // The limit counts bytes before escaping, so 200 control bytes can still show as 800 characters.
  if (text.size() <= kMaxShownBytes) return escapeText(text, TextEscape::kLine) + close;
  return escapeText(text.substr(0, kMaxShownBytes), TextEscape::kLine) + "..." + close +
         " (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string shownText(std::string_view text) {
  return shown(text, "");
}

std::string quotedValue(std::string_view text) {
  return "\"" + shown(text, "\"");
}

}  // namespace tj
