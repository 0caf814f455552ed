// The CIF tokenizer and grammar of cif_tokenizer.h. Most lines of a large
// file are rows of a loop of bare values; such a line is checked and its
// blanks found 32 bytes at a time (with AVX2 where the processor has it,
// else with SSE2), without the tokenizer, and of a row of the category only
// the values read are cut.
#include "cif_tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>  // for memcpy, memset
#include <unordered_set>

#include "cpu.h"
#include "text_escape.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tj {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// True when text begins with prefix (given in lower case), letter case aside.
bool startsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

std::string lowered(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = lower(c);
  return s;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Characters of a bare token: the printable ones, '!' to '~'.
bool isPrintable(char c) {
  return c >= '!' && c <= '~';
}

// The blanks and the bytes a row line may not hold, as bits, of 32 bytes.
struct ChunkBits {
  std::uint32_t blank = 0;
  std::uint32_t bad = 0;  // neither printable nor a blank, or one of ' " _ # $
};

#if defined(__SSE2__)
// The bits of the 32 bytes at p by byte compares, with the instructions
// every x86-64 processor has.
inline ChunkBits chunkBitsSse2(const char* p) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(0x7f);
  ChunkBits bits;
  for (int half = 0; half < 2; ++half) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * half));
    const __m128i b = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    // Signed bytes: those above 0x7f are negative, so not printable.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('#')))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    const __m128i printable = _mm_andnot_si128(
        special, _mm_and_si128(_mm_cmpgt_epi8(v, space), _mm_cmplt_epi8(v, del)));
    const auto shift = static_cast<unsigned>(16 * half);
    bits.blank |= static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << shift;
    bits.bad |=
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(b, printable)) ^ 0xffff)
        << shift;
  }
  return bits;
}

// The same by two table look-ups a byte, one by its high and one by its low
// four bits, whose common bits name its class: 0x0f bad, 0x30 blank.
[[gnu::target("avx2")]] inline ChunkBits chunkBitsAvx2(const char* p) {
  // Bit 0: 0x00-0x0f but tab and carriage return; bit 1: 0x10-0x1f and
  // 0x80-0xff; bit 2: " # $ '; bit 3: _ and DEL; bit 4: space; bit 5: tab
  // and carriage return.
  const __m256i high =
      _mm256_setr_epi8(0x21, 2, 0x14, 0, 0, 8, 0, 8, 2, 2, 2, 2, 2, 2, 2, 2, 0x21, 2,
                       0x14, 0, 0, 8, 0, 8, 2, 2, 2, 2, 2, 2, 2, 2);
  const __m256i low =
      _mm256_setr_epi8(0x13, 3, 7, 7, 7, 3, 3, 7, 3, 0x22, 3, 3, 3, 0x22, 3, 0x0b, 0x13,
                       3, 7, 7, 7, 3, 3, 7, 3, 0x22, 3, 3, 3, 0x22, 3, 0x0b);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
  const __m256i lo = _mm256_and_si256(v, nibble);
  const __m256i kind =
      _mm256_and_si256(_mm256_shuffle_epi8(high, hi), _mm256_shuffle_epi8(low, lo));
  const __m256i zero = _mm256_setzero_si256();
  ChunkBits bits;
  bits.blank = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_and_si256(kind, _mm256_set1_epi8(0x30)), zero)));
  bits.bad = ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(kind, nibble), zero)));
  return bits;
}
#endif

// Sets bit i % 64 of blanks[i / 64] for each blank byte i of the n bytes at
// p, and every bit past them up to the end of word n / 64; notes in at the
// place of each byte that begins a value (no blank, after a blank or at the
// start), count of them (at has room for n / 2 + 9). False when one byte is neither
// printable nor a blank, or one that may begin a quoted value, a tag, a comment or a
// frame reference, or be part of a reserved word (' " _ # $): such a line is left to the
// tokenizer. The line is looked at 32 bytes at a time, its last ones in the 32 that end
// it (so no byte past it is read); a line shorter than that is copied, padded with
// blanks.
template <ChunkBits (*Chunk)(const char*)>
[[gnu::always_inline]] inline bool lineBitsWith(const char* p, std::size_t n,
                                                std::uint64_t* blanks, std::uint32_t* at,
                                                std::size_t& count) {
  const std::size_t words = n / 64 + 1;
  std::memset(blanks, 0, words * sizeof *blanks);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const ChunkBits bits = Chunk(p + i);
    if (bits.bad != 0) return false;
    blanks[i / 64] |= std::uint64_t{bits.blank} << (i % 64);
  }
  if (i < n) {
    const std::size_t rest = n - i;
    ChunkBits bits;
    if (n >= 32) {
      bits = Chunk(p + n - 32);
      bits.blank >>= 32 - rest;
      bits.bad >>= 32 - rest;
    } else {
      char padded[32];
      std::memset(padded, ' ', sizeof padded);
      std::memcpy(padded, p, n);
      bits = Chunk(padded);
    }
    if (bits.bad != 0) return false;
    blanks[i / 64] |= std::uint64_t{bits.blank} << (i % 64);
  }
  blanks[n / 64] |= ~std::uint64_t{0} << (n % 64);
  std::uint64_t blankBefore = 1;  // the line's start counts as a blank
  std::size_t values = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t blank = blanks[w];
    std::uint64_t starts = ~blank & ((blank << 1) | blankBefore);
    blankBefore = blank >> 63;
    const auto base = static_cast<std::uint32_t>(64 * w);
    const auto found = static_cast<std::size_t>(std::popcount(starts));
    // Eight places at a time, written whether they are starts or not (at
    // has room for eight past the last), so that the loop turns once for
    // up to eight values and its end is seldom mispredicted.
    std::uint32_t* const out = at + values;
    for (std::size_t k = 0; k < found; k += 8) {
#pragma GCC unroll 8
      for (std::size_t j = 0; j < 8; ++j) {
        out[k + j] = base + static_cast<std::uint32_t>(std::countr_zero(starts));
        starts &= starts - 1;
      }
    }
    values += found;
  }
  count = values;
  return true;
}

#if defined(__SSE2__)
bool lineBitsSse2(const char* p, std::size_t n, std::uint64_t* blanks, std::uint32_t* at,
                  std::size_t& count) {
  return lineBitsWith<chunkBitsSse2>(p, n, blanks, at, count);
}

[[gnu::target("avx2,bmi,popcnt")]] bool lineBitsAvx2(const char* p, std::size_t n,
                                                     std::uint64_t* blanks,
                                                     std::uint32_t* at,
                                                     std::size_t& count) {
  return lineBitsWith<chunkBitsAvx2>(p, n, blanks, at, count);
}
#else
ChunkBits chunkBitsScalar(const char* p) {
  ChunkBits bits;
  for (int i = 0; i < 32; ++i) {
    const char c = p[i];
    if (isBlank(c)) {
      bits.blank |= std::uint32_t{1} << i;
    } else if (!isPrintable(c) || c == '\'' || c == '"' || c == '_' || c == '#' ||
               c == '$') {
      bits.bad |= std::uint32_t{1} << i;
    }
  }
  return bits;
}

bool lineBitsScalar(const char* p, std::size_t n, std::uint64_t* blanks,
                    std::uint32_t* at, std::size_t& count) {
  return lineBitsWith<chunkBitsScalar>(p, n, blanks, at, count);
}
#endif

using LineBits = bool (*)(const char*, std::size_t, std::uint64_t*, std::uint32_t*,
                          std::size_t&);

// The way of lineBitsWith of the instruction set in use (the bits of a
// line are the same at every width).
LineBits lineBits() {
#if defined(__SSE2__)
  return simdInUse() == Simd::kSse2 ? lineBitsSse2 : lineBitsAvx2;
#else
  return lineBitsScalar;
#endif
}

// True when word is loop_, stop_ or global_ (or, in a frame, save_) with
// a comment right after it.
bool reservedWithComment(std::string_view word, bool inFrame) {
  for (const std::string_view keyword : {"loop_", "stop_", "global_", "save_"}) {
    if (keyword == "save_" && !inFrame) continue;
    if (word.size() > keyword.size() && word[keyword.size()] == '#' &&
        startsNoCase(word, keyword)) {
      return true;
    }
  }
  return false;
}

enum class TokenKind { kValue, kTag, kData, kGlobal, kLoop, kFrame, kFrameEnd, kStop };

struct Token {
  TokenKind kind = TokenKind::kValue;
  std::string_view text;  // a value as its content, a tag or a name as written
  bool null = false;      // a bare "?" or "."
  bool atEof = false;     // the token ends the input, no whitespace after it
};

// The tokenizer and the grammar over the tokens, with the category's table
// of the first block given to the rows as it goes by.
class CifStream {
 public:
  CifStream(LineReader& reader, std::string_view category, CifRows& rows)
      : reader_(reader), category_(category), rows_(rows) {}

  // Reads the whole input; nullopt when it is valid CIF, else the fault.
  std::optional<ReadProblem> run();

  int blocks() const { return block_; }
  bool tableFound() const { return tableFound_; }
  bool tableEmpty() const { return tableEmpty_; }

 private:
  enum class State { kStart, kBlock, kItemValue, kLoopStart, kLoopTags, kLoopValues };

  std::optional<ReadProblem> fault(const std::string& what) const {
    return ReadProblem{reader_.lineNumber, "not a readable mmCIF file: " + what, 0};
  }
  bool nextToken(Token& token, std::optional<ReadProblem>& problem);
  bool valuesLine();
  bool valueKept();
  void beginValues();
  bool textField(Token& token, std::optional<ReadProblem>& problem);
  std::optional<ReadProblem> take(const Token& token);
  std::optional<ReadProblem> startBlock(const Token& token);
  std::optional<ReadProblem> noteTag(std::string_view tag);
  std::optional<ReadProblem> endLoop();
  void startValues(const std::vector<std::string>& tags);
  void value(const Token& token);
  void endBlock();
  bool inTable() const { return block_ == 1 && !inFrame_; }

  LineReader& reader_;
  std::string_view category_;  // lower case, with its final '.'
  CifRows& rows_;
  std::string_view line_;
  std::size_t pos_ = 0;
  bool haveLine_ = false;
  std::string text_;  // the content of the last text field

  State state_ = State::kStart;
  int block_ = 0;  // data blocks begun
  bool inFrame_ = false;
  bool lastAtEof_ = false;
  std::unordered_set<std::string> blockNames_, tags_, frameNames_;
  std::string itemTag_;  // the tag waiting for its value, lower case

  // The loop being read: its tags, values so far, and whether it is the
  // category's table, with the fields of the row being read.
  std::size_t loopWidth_ = 0;
  std::size_t loopValues_ = 0;
  bool loopIsTable_ = false;
  std::vector<std::string> loopTags_;  // of the table's loop, lower case
  std::vector<char> wanted_;           // the table's columns read
  std::vector<std::string> fields_;
  std::vector<std::string_view> views_;
  // The blanks of a row line as bits, and where its values begin (CifRow).
  std::vector<std::uint64_t> blanks_;
  std::vector<std::uint32_t> starts_;

  bool tableFound_ = false;                         // the first block has the category
  bool tableEmpty_ = false;                         // ... as a loop without values
  std::vector<std::string> pairTags_, pairValues_;  // the category's single values
};

// True when the value about to be read is one the rows take: a single value
// of the category, or a column read of the category's table. A value that
// begins the table's rows begins them here, so that its column is known.
bool CifStream::valueKept() {
  if (state_ == State::kItemValue) return inTable() && startsNoCase(itemTag_, category_);
  if (state_ == State::kLoopTags && loopIsTable_) beginValues();
  if (state_ != State::kLoopValues || !loopIsTable_ || rows_.done()) return false;
  return wanted_[loopValues_ % loopWidth_] != 0;
}

// A text field, from the ';' that begins line_ to the next line that begins
// with one. Only a field the rows take is held; the lines of any other go
// by one at a time, so that a text field of any size costs a line's memory.
bool CifStream::textField(Token& token, std::optional<ReadProblem>& problem) {
  const long opened = reader_.lineNumber;
  const bool kept = valueKept();
  text_.clear();
  if (kept) text_.assign(line_.substr(1));
  for (;;) {
    const LineStatus status = nextLine(reader_, line_);
    if (status == LineStatus::kError) {
      problem = ReadProblem{0, "", reader_.readErrno};
      return false;
    }
    if (status == LineStatus::kEnd) {
      problem =
          ReadProblem{opened, "not a readable mmCIF file: unterminated text field", 0};
      return false;
    }
    if (!line_.empty() && line_[0] == ';') break;
    if (!kept) continue;
    text_ += '\n';
    text_.append(line_);
  }
  if (!text_.empty() && text_.back() == '\r') text_.pop_back();
  pos_ = 1;
  if (pos_ < line_.size() && !isBlank(line_[pos_]) && line_[pos_] != '#') {
    problem = fault("text field closed by a ';' that is not followed by whitespace");
    return false;
  }
  token.kind = TokenKind::kValue;
  token.text = text_;
  token.null = false;
  token.atEof = reader_.unterminated && pos_ == line_.size();
  return true;
}

// The next token, false at the end of the input or on a fault (problem).
bool CifStream::nextToken(Token& token, std::optional<ReadProblem>& problem) {
  for (;;) {
    if (!haveLine_) {
      const LineStatus status = nextLine(reader_, line_);
      if (status == LineStatus::kError) {
        problem = ReadProblem{0, "", reader_.readErrno};
        return false;
      }
      if (status == LineStatus::kEnd) return false;
      haveLine_ = true;
      pos_ = 0;
      if (!line_.empty() && line_[0] == ';') return textField(token, problem);
      if (state_ == State::kLoopValues && valuesLine()) {
        haveLine_ = false;
        continue;
      }
    }
    const std::size_t size = line_.size();
    while (pos_ < size && isBlank(line_[pos_])) ++pos_;
    if (pos_ == size || line_[pos_] == '#') {
      haveLine_ = false;
      continue;
    }
    const char first = line_[pos_];
    if (first == '\'' || first == '"') {
      // A quote closes the string only before whitespace, '#' or the end of
      // the line.
      std::size_t close = pos_ + 1;
      for (;; ++close) {
        close = line_.find(first, close);
        if (close == std::string_view::npos) {
          problem = fault(std::string("unterminated ") + first + "string" + first);
          return false;
        }
        if (close + 1 == size || isBlank(line_[close + 1]) || line_[close + 1] == '#')
          break;
      }
      token.kind = TokenKind::kValue;
      token.text = line_.substr(pos_ + 1, close - pos_ - 1);
      token.null = false;
      pos_ = close + 1;
      token.atEof = reader_.unterminated && pos_ == size;
      return true;
    }
    std::size_t stop = pos_;
    while (stop < size && isPrintable(line_[stop])) ++stop;
    const std::string_view word = line_.substr(pos_, stop - pos_);
    // After a reserved word with a comment right after it any byte may
    // follow; elsewhere a word ends at whitespace.
    if (word.empty() ||
        (stop < size && !isBlank(line_[stop]) && !reservedWithComment(word, inFrame_))) {
      problem = fault("a byte that is neither printable nor whitespace");
      return false;
    }
    pos_ = stop;
    token.text = word;
    token.null = false;
    token.atEof = reader_.unterminated && stop == size;
    if (first == '_') {
      if (word.size() == 1) {
        problem = fault("a tag without a name");
        return false;
      }
      token.kind = TokenKind::kTag;
      return true;
    }
    if (first == '$') {
      problem = fault("a frame reference (" + std::string(word) + ") is no value");
      return false;
    }
    token.kind = TokenKind::kValue;
    // Reserved words, letter case aside; a word that begins with one and
    // is not one is no value either.
    const char l = lower(first);
    if (word.size() >= 5 && (l == 'd' || l == 'l' || l == 's' || l == 'g')) {
      if (startsNoCase(word, "data_")) {
        token.kind = TokenKind::kData;
        token.text = word.substr(5);
        return true;
      }
      // A reserved word may have a comment right after it.
      const auto commentAfter = [&](std::size_t at) {
        if (at == word.size() || word[at] != '#') return false;
        pos_ = size;
        token.atEof = reader_.unterminated;
        return true;
      };
      const auto reserved = [&](std::string_view keyword, TokenKind kind) {
        if (!startsNoCase(word, keyword)) return false;
        if (word.size() != keyword.size() && !commentAfter(keyword.size())) {
          problem = fault(quotedValue(word) + " begins with a reserved word");
        }
        token.kind = kind;
        return true;
      };
      if (reserved("global_", TokenKind::kGlobal) ||
          reserved("loop_", TokenKind::kLoop) || reserved("stop_", TokenKind::kStop)) {
        return !problem;
      }
      if (startsNoCase(word, "save_")) {
        // In a frame, "save_" ends it, a comment after it or not; elsewhere
        // it begins a frame of the name after it ('#' included).
        const bool end = word.size() == 5 || (inFrame_ && commentAfter(5));
        token.kind = end ? TokenKind::kFrameEnd : TokenKind::kFrame;
        token.text = word.substr(5);
        return true;
      }
    }
    token.null = word.size() == 1 && (first == '?' || first == '.');
    return true;
  }
}

// The common line of a loop: bare values only, none of them a reserved
// word, each ended by whitespace. Such a line is taken whole here, and a
// row of the category's table that is one such line goes to the rows
// without its fields being copied; false (nothing taken) for any other
// line, which the tokenizer then reads.
bool CifStream::valuesLine() {
  const bool row = loopIsTable_ && !rows_.done() && loopValues_ % loopWidth_ == 0;
  if (!row && loopIsTable_ && !rows_.done()) return false;  // a row over several lines
  const std::size_t n = line_.size();
  const std::size_t words = n / 64 + 1;
  if (blanks_.size() < words) blanks_.resize(words);
  // A value takes two bytes at least, its own and a blank; lineBits writes
  // eight places past the last.
  if (starts_.size() < n / 2 + 9) starts_.resize(n / 2 + 9);
  // With no quote, '_', '#' or '$' in the line each value is a bare one
  // and none is a reserved word.
  std::size_t count = 0;
  if (!lineBits()(line_.data(), n, blanks_.data(), starts_.data(), count)) return false;
  if (!row) {
    loopValues_ += count;
    return true;
  }
  if (count != loopWidth_) return false;
  CifRow values;
  values.line = line_.data();
  values.blanks = blanks_.data();
  values.starts = starts_.data();
  rows_.row(values);
  loopValues_ += count;
  return true;
}

std::optional<ReadProblem> CifStream::noteTag(std::string_view tag) {
  if (inFrame_) return std::nullopt;
  if (!tags_.insert(lowered(tag)).second)
    return fault("duplicate tag " + std::string(tag));
  return std::nullopt;
}

void CifStream::endBlock() {
  // The single values of the category are its table when it has no loop.
  if (block_ != 1 || tableFound_ || pairTags_.empty()) return;
  tableFound_ = true;
  startValues(pairTags_);
  if (rows_.done()) return;
  views_.assign(pairValues_.begin(), pairValues_.end());
  CifRow values;
  values.values = views_.data();
  rows_.row(values);
}

std::optional<ReadProblem> CifStream::startBlock(const Token& token) {
  endBlock();
  std::string name =
      token.kind == TokenKind::kGlobal ? std::string() : lowered(token.text);
  if (token.kind == TokenKind::kData && name.empty()) name = "#";
  if (!blockNames_.insert(name).second && !name.empty())
    return fault("duplicate block name " + std::string(token.text));
  ++block_;
  tags_.clear();
  frameNames_.clear();
  state_ = State::kBlock;
  return std::nullopt;
}

// The table's columns, before its first row.
void CifStream::startValues(const std::vector<std::string>& tags) {
  wanted_.assign(tags.size(), 0);
  rows_.columns(tags, wanted_);
}

// The first value of a loop: its rows begin, the table's columns are known.
void CifStream::beginValues() {
  state_ = State::kLoopValues;
  if (!loopIsTable_) return;
  fields_.assign(loopWidth_, std::string());
  views_.assign(loopWidth_, std::string_view());
  startValues(loopTags_);
}

void CifStream::value(const Token& token) {
  const std::size_t k = loopValues_ % loopWidth_;
  ++loopValues_;
  if (!loopIsTable_ || rows_.done()) return;
  if (wanted_[k]) {
    if (token.null) {
      fields_[k].clear();
    } else {
      fields_[k].assign(token.text);
    }
  }
  if (k + 1 == loopWidth_) {
    for (std::size_t i = 0; i < loopWidth_; ++i) views_[i] = fields_[i];
    CifRow values;
    values.values = views_.data();
    rows_.row(values);
  }
}

std::optional<ReadProblem> CifStream::endLoop() {
  if (loopWidth_ > 0 && loopValues_ % loopWidth_ != 0)
    return fault("wrong number of values in the loop");
  if (loopIsTable_ && loopValues_ == 0) tableEmpty_ = true;
  loopIsTable_ = false;
  state_ = State::kBlock;
  return std::nullopt;
}

std::optional<ReadProblem> CifStream::take(const Token& token) {
  switch (state_) {
    case State::kStart:
      if (token.kind == TokenKind::kData || token.kind == TokenKind::kGlobal)
        return startBlock(token);
      return fault("expected block header (data_)");
    case State::kItemValue:
      if (token.kind != TokenKind::kValue) return fault(itemTag_ + " has no value");
      if (inTable() && startsNoCase(itemTag_, category_)) {
        pairTags_.push_back(itemTag_);
        pairValues_.emplace_back(token.null ? std::string_view() : token.text);
      }
      state_ = State::kBlock;
      return std::nullopt;
    case State::kLoopStart:
      if (token.kind != TokenKind::kTag) return fault("loop_ without tags");
      loopIsTable_ = inTable() && !tableFound_ && startsNoCase(token.text, category_);
      if (loopIsTable_) {
        tableFound_ = true;
        loopTags_.clear();
      }
      state_ = State::kLoopTags;
      [[fallthrough]];
    case State::kLoopTags:
      if (token.kind == TokenKind::kTag) {
        if (auto problem = noteTag(token.text)) return problem;
        ++loopWidth_;
        if (loopIsTable_) {
          if (!startsNoCase(token.text, category_)) {
            return fault("tag " + std::string(token.text) + " in a loop of " +
                         std::string(category_.substr(0, category_.size() - 1)));
          }
          loopTags_.push_back(lowered(token.text));
        }
        return std::nullopt;
      }
      if (token.kind == TokenKind::kValue) {
        beginValues();
        value(token);
        return std::nullopt;
      }
      if (auto problem = endLoop()) return problem;
      if (token.kind == TokenKind::kStop) return std::nullopt;
      return take(token);
    case State::kLoopValues:
      if (token.kind == TokenKind::kValue) {
        value(token);
        return std::nullopt;
      }
      if (auto problem = endLoop()) return problem;
      if (token.kind == TokenKind::kStop) return std::nullopt;
      return take(token);
    case State::kBlock:
      break;
  }
  switch (token.kind) {
    case TokenKind::kTag:
      if (auto problem = noteTag(token.text)) return problem;
      itemTag_ = lowered(token.text);
      state_ = State::kItemValue;
      return std::nullopt;
    case TokenKind::kLoop:
      loopWidth_ = 0;
      loopValues_ = 0;
      loopIsTable_ = false;
      state_ = State::kLoopStart;
      return std::nullopt;
    case TokenKind::kFrame:
      if (inFrame_) return fault("save_" + std::string(token.text) + " inside a frame");
      if (!frameNames_.insert(lowered(token.text)).second)
        return fault("duplicate save_" + std::string(token.text));
      if (token.atEof) return fault("save_ frame without its end");
      inFrame_ = true;
      return std::nullopt;
    case TokenKind::kFrameEnd:
      if (!inFrame_) return fault("unnamed save_ frame");
      inFrame_ = false;
      return std::nullopt;
    case TokenKind::kData:
    case TokenKind::kGlobal:
      if (inFrame_) return fault("data block begun inside a save_ frame");
      return startBlock(token);
    case TokenKind::kStop:
      return fault("stop_ outside a loop");
    case TokenKind::kValue:
      break;
  }
  return fault("a value without a tag");
}

std::optional<ReadProblem> CifStream::run() {
  Token token;
  std::optional<ReadProblem> problem;
  while (nextToken(token, problem)) {
    lastAtEof_ = token.atEof;
    if (auto fault = take(token)) return fault;
    if (rows_.done() && !rows_.checkRest()) return std::nullopt;
  }
  if (problem) return problem;
  switch (state_) {
    case State::kStart:
    case State::kBlock:
      break;
    case State::kItemValue:
      return fault(itemTag_ + " has no value");
    case State::kLoopStart:
      return fault("loop_ without tags");
    case State::kLoopTags:
      // An empty loop at the end needs whitespace after its last tag.
      if (lastAtEof_) return fault("loop_ tag at the end of the file");
      [[fallthrough]];
    case State::kLoopValues:
      if (auto fault = endLoop()) return fault;
      break;
  }
  if (inFrame_) return fault("save_ frame without its end");
  endBlock();
  return std::nullopt;
}

}  // namespace

// Value k of a row line: from its start to the next blank (the bits past
// the line are blanks).
std::string_view CifRow::cut(std::size_t k) const {
  const std::size_t start = starts[k];
  std::size_t w = start / 64;
  std::uint64_t ends = blanks[w] & (~std::uint64_t{0} << (start % 64));
  while (ends == 0) ends = blanks[++w];
  const std::size_t length =
      64 * w + static_cast<std::size_t>(__builtin_ctzll(ends)) - start;
  if (length == 1 && (line[start] == '?' || line[start] == '.')) return {};
  return std::string_view(line + start, length);
}

std::optional<ReadProblem> readCif(LineReader& reader, std::string_view category,
                                   CifRows& rows, CifPass& pass) {
  CifStream stream(reader, category, rows);
  std::optional<ReadProblem> problem = stream.run();
  pass.blocks = stream.blocks();
  pass.categoryFound = stream.tableFound();
  pass.categoryEmpty = stream.tableEmpty();
  return problem;
}

}  // namespace tj
