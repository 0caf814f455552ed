// Names in the outputs: each escape on the bytes that need one, and TSV's
// read back whatever the bytes.
#include "text_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "tsv.h"

using namespace tj;

namespace {

TEST(TextEscape, EachOutputEscapesWhatItCannotHold) {
  struct Case {
    std::string name, tsv, json, markup, line;
  } cases[] = {
      {"plain.pdb", "plain.pdb", "plain.pdb", "plain.pdb", "plain.pdb"},
      {"a\tb\nc\r\\d", "a\\tb\\nc\\r\\\\d", "a\tb\nc\r\\\\d", "a\\x09b\\x0Ac\\x0D\\d",
       "a\\tb\\nc\\r\\d"},
      {std::string("\0\x01\x7F", 3), "\\x00\\x01\\x7F", std::string("\0\x01\x7F", 3),
       "\\x00\\x01\\x7F", "\\x00\\x01\\x7F"},
      {"caf\xC3\xA9 \xF0\x9F\x99\x82", "caf\xC3\xA9 \xF0\x9F\x99\x82",
       "caf\xC3\xA9 \xF0\x9F\x99\x82", "caf\xC3\xA9 \xF0\x9F\x99\x82",
       "caf\xC3\xA9 \xF0\x9F\x99\x82"},
      // A stray byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF.
      {"\xFF.\xC3", "\\xFF.\\xC3", "\\xFF.\\xC3", "\\xFF.\\xC3", "\xFF.\xC3"},
      {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
       "\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80",
       "\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80",
       "\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80",
       "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80"},
      {"<a&\"b\">", "<a&\"b\">", "<a&\"b\">", "&lt;a&amp;&quot;b&quot;&gt;", "<a&\"b\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tsv);
    EXPECT_EQ(escapeText(c.name, TextEscape::kTsv), c.tsv);
    EXPECT_EQ(escapeText(c.name, TextEscape::kJson), c.json);
    EXPECT_EQ(escapeText(c.name, TextEscape::kMarkup), c.markup);
    EXPECT_EQ(escapeText(c.name, TextEscape::kLine), c.line);
    EXPECT_EQ(tsvUnescape(c.tsv), c.name);
    EXPECT_EQ(tsvUnescape(c.json), c.name);  // the JSON string, once decoded
  }
}

// Every pair of bytes, and each after a backslash (which a name may hold as
// text next to an escape), reads back, as one field of printable text.
TEST(TextEscape, TsvFieldsReadBackWhateverTheBytes) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (const std::string& name :
           {std::string{static_cast<char>(a), static_cast<char>(b)},
            std::string{'\\', 'x', static_cast<char>(a), static_cast<char>(b)}}) {
        const std::string field = tsvField(name);
        ASSERT_EQ(tsvUnescape(field), name) << a << " " << b;
        for (std::size_t i = 0; i < field.size();) {
          const auto c = static_cast<unsigned char>(field[i]);
          ASSERT_TRUE(c >= 0x20 && c != 0x7F) << a << " " << b;
          const std::size_t length = utf8SequenceLength(field, i);
          ASSERT_GT(length, 0u) << a << " " << b;
          i += length;
        }
      }
    }
  }
}

// A value in a message: whole when short, its first 200 bytes when long;
// a newline in it is escaped so the message stays one line.
TEST(TextEscape, MessagesQuoteAtMostTheFirstBytes) {
  const std::string longValue = std::string(200, 'a') + std::string(300, 'b');
  EXPECT_EQ(quotedValue("1.5\n"), "\"1.5\\n\"");
  EXPECT_EQ(quotedValue(std::string(200, 'a')), "\"" + std::string(200, 'a') + "\"");
  EXPECT_EQ(quotedValue(longValue), "\"" + std::string(200, 'a') + "...\" (500 bytes)");
  EXPECT_EQ(shownText(longValue), std::string(200, 'a') + "... (500 bytes)");
}

}  // namespace
