// Streaming mmCIF reader. A CIF tokenizer runs over the lines of the input:
// data blocks (data_NAME, global_), items with one value, loop_ with its
// tags and values (stop_ may close it), save_ frames, comments from '#' to
// the end of the line, values bare, quoted ('...' or "...", where a quote
// closes only before whitespace, '#' or the end of the line) or in text
// fields (from a ';' at the start of a line to the next one). The input is
// checked as the CIF grammar has it: a value where none may stand, an item
// without a value, a loop whose values do not fill its rows, a tag, block
// or frame name given twice in a block (letter case aside), an unterminated
// string or text field, or a byte that is neither printable nor whitespace
// outside strings and comments, makes the file unreadable.
//
// Of the first data block the _atom_site category is read: its first loop
// whose first tag is of it (every tag of that loop must be), else its
// single-value items as one row. Only the columns the trace needs are kept
// from each row, and a row is interpreted as soon as it is complete:
// Cartn_x/y/z are needed; group_PDB, label_alt_id, pdbx_PDB_model_num and
// the author identifiers are used when present. An alpha carbon is an ATOM
// row (any row without group_PDB; with HETATM asked for, also a HETATM row
// of an amino acid) whose atom name is "CA" with alternate location ".",
// "?", blank or "A", and which is no calcium ion (element or residue name
// "CA"). Without chosen chains the trace is the chain (auth_asym_id) of the
// first alpha carbon of the model, up to the first row of another chain or
// model; chosen chains are joined in the order listed. The rest of the file
// is still tokenized, so that a fault after the trace is found as well.
#include "mmcif.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "amino_acids.h"
#include "memory_stream.h"
#include "numbers.h"

namespace tj {

namespace {

constexpr std::string_view kCategory = "_atom_site.";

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

bool equalNoCase(std::string_view text, std::string_view low) {
  return text.size() == low.size() && startsNoCase(text, low);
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

void addOnce(std::vector<std::string>& list, std::string_view item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.emplace_back(item);
}

// Sets bit i % 64 of blanks[i / 64] for each blank byte i of line, and every
// bit past its end; false when the line holds a byte that is neither
// printable nor a blank, or one that may begin a quoted value, a tag, a
// comment or a frame reference, or be part of a reserved word (' " _ # $):
// such a line is left to the tokenizer. Sixteen bytes are looked at a time
// where the processor has the vector instructions every x86-64 processor
// has.
bool blankBits(std::string_view line, std::vector<std::uint64_t>& blanks) {
  const std::size_t n = line.size();
  const char* const p = line.data();
  blanks.resize(n / 64 + 1);
  std::size_t w = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i del = _mm_set1_epi8(0x7f);
  const __m128i quote = _mm_set1_epi8('\'');
  const __m128i dquote = _mm_set1_epi8('"');
  const __m128i under = _mm_set1_epi8('_');
  const __m128i hash = _mm_set1_epi8('#');
  const __m128i dollar = _mm_set1_epi8('$');
  for (; 64 * (w + 1) <= n; ++w) {
    std::uint64_t blank = 0;
    std::uint64_t other = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64 * w + 16 * part));
      const __m128i b =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                       _mm_cmpeq_epi8(v, cr));
      // Signed bytes: those above 0x7f are negative, so not printable.
      const __m128i special = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, dquote)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, under), _mm_cmpeq_epi8(v, hash))),
          _mm_cmpeq_epi8(v, dollar));
      const __m128i printable = _mm_andnot_si128(
          special, _mm_and_si128(_mm_cmpgt_epi8(v, space), _mm_cmplt_epi8(v, del)));
      const auto shift = static_cast<unsigned>(16 * part);
      blank |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(b))} << shift;
      other |= std::uint64_t{static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_or_si128(b, printable)) ^ 0xffff)}
               << shift;
    }
    if (other != 0) return false;
    blanks[w] = blank;
  }
#endif
  for (; 64 * w < n || w < blanks.size(); ++w) {
    std::uint64_t blank = ~std::uint64_t{0};
    for (std::size_t i = 64 * w; i < n && i < 64 * (w + 1); ++i) {
      const char c = p[i];
      if (isBlank(c)) continue;
      if (!isPrintable(c) || c == '\'' || c == '"' || c == '_' || c == '#' || c == '$')
        return false;
      blank &= ~(std::uint64_t{1} << (i % 64));
    }
    blanks[w] = blank;
  }
  return true;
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

// Column positions in the _atom_site table, -1 where the file has none.
struct Columns {
  int group = -1, atom = -1, alt = -1, element = -1, x = -1, y = -1, z = -1;
  int chain = -1, model = -1, seq = -1, icode = -1, resName = -1;
};

// The column named name (or else fallback) among the category's tags,
// given in lower case.
int column(const std::vector<std::string>& tags, std::string_view name,
           std::string_view fallback = {}) {
  for (const std::string_view wanted : {name, fallback}) {
    if (wanted.empty()) continue;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      const std::string_view tag = tags[i];
      if (tag.size() == kCategory.size() + wanted.size() &&
          tag.substr(kCategory.size()) == wanted) {
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

Columns findColumns(const std::vector<std::string>& tags) {
  Columns c;
  c.x = column(tags, "cartn_x");
  c.y = column(tags, "cartn_y");
  c.z = column(tags, "cartn_z");
  c.group = column(tags, "group_pdb");
  c.atom = column(tags, "auth_atom_id", "label_atom_id");
  c.alt = column(tags, "label_alt_id");
  c.element = column(tags, "type_symbol");
  c.chain = column(tags, "auth_asym_id", "label_asym_id");
  c.model = column(tags, "pdbx_pdb_model_num");
  c.seq = column(tags, "auth_seq_id", "label_seq_id");
  c.icode = column(tags, "pdbx_pdb_ins_code");
  c.resName = column(tags, "auth_comp_id", "label_comp_id");
  return c;
}

// Picks the trace out of the rows of the _atom_site table, one row at a
// time, by the selection's rules; a row's values are its fields with null
// values empty.
struct TraceRows {
  const Selection& selection;
  Trace& trace;
  std::FILE* warnings;
  SelectionMiss* miss;
  Columns c;
  bool done = false;  // the trace is complete, or a row was bad
  std::optional<ReadProblem> problem;
  std::size_t index = 0;  // rows seen
  int wantedModel = 0;
  bool listing = false;
  bool oneChain = false;  // reading ends with the first chain (or model)
  std::string chain;      // without chosen chains, the first alpha carbon's
  bool started = false;
  std::vector<long> lastSeq;  // the last residue number of each chain
  std::vector<int> listed;    // the listed chain of each point kept

  TraceRows(const Selection& s, Trace& t, std::FILE* w, SelectionMiss* m)
      : selection(s), trace(t), warnings(w), miss(m) {
    listing = !selection.chains.empty();
    oneChain = !listing && !selection.allChains;
  }

  // values[k] is the field of column k; unread columns are never asked for.
  void row(const std::vector<std::string_view>& values);
};

void TraceRows::row(const std::vector<std::string_view>& values) {
  if (done) return;
  const auto field = [&](int col) { return col < 0 ? std::string_view() : values[col]; };
  ++index;
  const int model = c.model < 0 ? 1 : static_cast<int>(leadingInteger(field(c.model)));
  if (index == 1) wantedModel = selection.model > 0 ? selection.model : model;
  if (miss != nullptr &&
      std::find(miss->models.begin(), miss->models.end(), model) == miss->models.end()) {
    miss->models.push_back(model);
  }
  const std::string_view rowChain = field(c.chain);
  const std::string_view group = field(c.group);
  if (model == wantedModel && miss != nullptr && (c.group < 0 || group == "ATOM")) {
    addOnce(miss->chains, rowChain);
  }
  if (model != wantedModel && !selection.allModels) {
    if (started && oneChain) done = true;
    return;
  }
  if (started && oneChain && rowChain != chain) {
    done = true;
    return;
  }
  const bool hetatm = selection.hetatm && group == "HETATM";
  if (c.group >= 0 && group != "ATOM" && !hetatm) return;
  if (field(c.atom) != "CA") return;
  const std::string_view alt = field(c.alt);
  if (!alt.empty() && alt != "A") return;
  const std::string_view resName = field(c.resName);
  if (equalNoCase(field(c.element), "ca") || equalNoCase(resName, "ca"))
    return;  // a calcium ion
  if (hetatm && !isAminoAcid(resName)) return;
  const int listedAt = listedChain(selection, rowChain);
  if (listedAt < 0) return;
  PointRecord point;
  const int cols[3] = {c.x, c.y, c.z};
  for (int k = 0; k < 3; ++k) {
    const std::string_view value = field(cols[k]);
    if (!parseFiniteDouble(value, point.xyz[k])) {
      problem = ReadProblem{0,
                            "atom " + std::to_string(index) + " of _atom_site: Cartn_" +
                                static_cast<char>('x' + k) + " is not a number: \"" +
                                std::string(value) + "\"",
                            0};
      done = true;
      return;
    }
  }
  const std::string_view icode = field(c.icode);
  point.chain = rowChain;
  point.seq = leadingInteger(field(c.seq));
  point.icode = icode.empty() ? ' ' : icode[0];
  point.name = resName;
  point.model = model;
  chain = rowChain;
  appendPoint(trace, point);
  warnOfGap(trace, lastSeq, warnings);
  if (listing) listed.push_back(listedAt);
  started = true;
}

// The tokenizer and the grammar over the tokens, with the _atom_site table
// of the first block fed to TraceRows as it goes by.
class MmcifStream {
 public:
  MmcifStream(LineReader& reader, TraceRows& rows) : reader_(reader), rows_(rows) {}

  // Reads the whole input; nullopt when it is valid CIF, else the fault.
  std::optional<ReadProblem> run();

  int blocks() const { return block_; }
  bool tableFound() const { return tableFound_; }
  bool tableEmpty() const { return tableEmpty_; }
  // The columns' problem of a table found, before any row is read.
  const std::optional<ReadProblem>& tableProblem() const { return tableProblem_; }

 private:
  enum class State { kStart, kBlock, kItemValue, kLoopStart, kLoopTags, kLoopValues };

  std::optional<ReadProblem> fault(const std::string& what) const {
    return ReadProblem{reader_.lineNumber, "not a readable mmCIF file: " + what, 0};
  }
  bool nextToken(Token& token, std::optional<ReadProblem>& problem);
  bool valuesLine();
  bool textField(Token& token, std::optional<ReadProblem>& problem);
  std::optional<ReadProblem> take(const Token& token);
  std::optional<ReadProblem> startBlock(const Token& token);
  std::optional<ReadProblem> noteTag(std::string_view tag);
  std::optional<ReadProblem> endLoop();
  void startValues();
  void value(const Token& token);
  void endBlock();
  bool inTable() const { return block_ == 1 && !inFrame_; }

  LineReader& reader_;
  TraceRows& rows_;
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
  // _atom_site table, with the fields of the row being read.
  std::size_t loopWidth_ = 0;
  std::size_t loopValues_ = 0;
  bool loopIsTable_ = false;
  std::vector<std::string> loopTags_;  // of the table's loop, lower case
  std::vector<char> wanted_;           // the table's columns read
  std::vector<std::string> fields_;
  std::vector<std::string_view> views_;
  std::vector<std::uint64_t> blanks_;  // the blanks of the line, as bits

  bool tableFound_ = false;  // the first block has an _atom_site loop
  bool tableEmpty_ = false;  // ... without values
  std::optional<ReadProblem> tableProblem_;
  std::vector<std::string> pairTags_, pairValues_;  // _atom_site single values
};

bool MmcifStream::textField(Token& token, std::optional<ReadProblem>& problem) {
  const long opened = reader_.lineNumber;
  text_.assign(line_.substr(1));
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
bool MmcifStream::nextToken(Token& token, std::optional<ReadProblem>& problem) {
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
          problem = fault("\"" + std::string(word) + "\" begins with a reserved word");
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
// row of the _atom_site table that is one such line goes to the trace
// without its fields being copied; false (nothing taken) for any other
// line, which the tokenizer then reads.
bool MmcifStream::valuesLine() {
  const bool row = loopIsTable_ && !rows_.done && loopValues_ % loopWidth_ == 0;
  if (!row && loopIsTable_ && !rows_.done) return false;  // a row over several lines
  if (!blankBits(line_, blanks_)) return false;
  // Values begin where a blank is followed by a byte that is none; with no
  // quote, '_', '#' or '$' in the line each is a bare value and none is a
  // reserved word.
  const std::size_t words = blanks_.size();
  std::size_t count = 0;
  std::uint64_t before = 1;  // the line's start counts as a blank
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t blank = blanks_[w];
    std::uint64_t starts = ~blank & ((blank << 1) | before);
    before = blank >> 63;
    if (!row) {
      count += static_cast<std::size_t>(__builtin_popcountll(starts));
      continue;
    }
    for (; starts != 0; starts &= starts - 1) {
      if (count == loopWidth_) return false;
      if (wanted_[count]) {
        const std::size_t start =
            64 * w + static_cast<std::size_t>(__builtin_ctzll(starts));
        std::size_t e = w;
        std::uint64_t ends = blanks_[e] & (~std::uint64_t{0} << (start % 64));
        while (ends == 0) ends = blanks_[++e];
        const std::size_t stop = 64 * e + static_cast<std::size_t>(__builtin_ctzll(ends));
        const char first = line_[start];
        views_[count] = stop - start == 1 && (first == '?' || first == '.')
                            ? std::string_view()
                            : line_.substr(start, stop - start);
      }
      ++count;
    }
  }
  if (row) {
    if (count != loopWidth_) return false;
    rows_.row(views_);
  }
  loopValues_ += count;
  return true;
}

std::optional<ReadProblem> MmcifStream::noteTag(std::string_view tag) {
  if (inFrame_) return std::nullopt;
  if (!tags_.insert(lowered(tag)).second)
    return fault("duplicate tag " + std::string(tag));
  return std::nullopt;
}

void MmcifStream::endBlock() {
  // The single values of the category are its table when it has no loop.
  if (block_ != 1 || tableFound_ || pairTags_.empty()) return;
  tableFound_ = true;
  const Columns c = findColumns(pairTags_);
  rows_.c = c;
  if (c.x < 0 || c.y < 0 || c.z < 0 || c.atom < 0) {
    startValues();  // notes the problem
    return;
  }
  views_.assign(pairValues_.begin(), pairValues_.end());
  rows_.row(views_);
}

std::optional<ReadProblem> MmcifStream::startBlock(const Token& token) {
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

// The first value of the table's loop: the columns must be there.
void MmcifStream::startValues() {
  const Columns& c = rows_.c;
  if (c.x < 0 || c.y < 0 || c.z < 0) {
    tableProblem_ =
        ReadProblem{0, "mmCIF _atom_site loop without Cartn_x, Cartn_y and Cartn_z", 0};
  } else if (c.atom < 0) {
    tableProblem_ = ReadProblem{0, "mmCIF _atom_site loop without atom names", 0};
  }
  if (tableProblem_) rows_.done = true;
}

void MmcifStream::value(const Token& token) {
  const std::size_t k = loopValues_ % loopWidth_;
  ++loopValues_;
  if (!loopIsTable_ || rows_.done) return;
  if (wanted_[k]) {
    if (token.null) {
      fields_[k].clear();
    } else {
      fields_[k].assign(token.text);
    }
  }
  if (k + 1 == loopWidth_) {
    for (std::size_t i = 0; i < loopWidth_; ++i) views_[i] = fields_[i];
    rows_.row(views_);
  }
}

std::optional<ReadProblem> MmcifStream::endLoop() {
  if (loopWidth_ > 0 && loopValues_ % loopWidth_ != 0)
    return fault("wrong number of values in the loop");
  if (loopIsTable_ && loopValues_ == 0) tableEmpty_ = true;
  loopIsTable_ = false;
  state_ = State::kBlock;
  return std::nullopt;
}

std::optional<ReadProblem> MmcifStream::take(const Token& token) {
  switch (state_) {
    case State::kStart:
      if (token.kind == TokenKind::kData || token.kind == TokenKind::kGlobal)
        return startBlock(token);
      return fault("expected block header (data_)");
    case State::kItemValue:
      if (token.kind != TokenKind::kValue) return fault(itemTag_ + " has no value");
      if (inTable() && startsNoCase(itemTag_, kCategory)) {
        pairTags_.push_back(itemTag_);
        pairValues_.emplace_back(token.null ? std::string_view() : token.text);
      }
      state_ = State::kBlock;
      return std::nullopt;
    case State::kLoopStart:
      if (token.kind != TokenKind::kTag) return fault("loop_ without tags");
      loopIsTable_ = inTable() && !tableFound_ && startsNoCase(token.text, kCategory);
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
          if (!startsNoCase(token.text, kCategory)) {
            return fault("tag " + std::string(token.text) + " in a loop of _atom_site");
          }
          loopTags_.push_back(lowered(token.text));
        }
        return std::nullopt;
      }
      if (token.kind == TokenKind::kValue) {
        state_ = State::kLoopValues;
        if (loopIsTable_) {
          rows_.c = findColumns(loopTags_);
          const Columns& c = rows_.c;
          wanted_.assign(loopWidth_, 0);
          for (const int col : {c.group, c.atom, c.alt, c.element, c.x, c.y, c.z, c.chain,
                                c.model, c.seq, c.icode, c.resName}) {
            if (col >= 0) wanted_[static_cast<std::size_t>(col)] = 1;
          }
          fields_.assign(loopWidth_, std::string());
          views_.assign(loopWidth_, std::string_view());
          startValues();
        }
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

std::optional<ReadProblem> MmcifStream::run() {
  Token token;
  std::optional<ReadProblem> problem;
  while (nextToken(token, problem)) {
    lastAtEof_ = token.atEof;
    if (auto fault = take(token)) return fault;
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

std::optional<ReadProblem> readMmcif(LineReader& reader, const Selection& selection,
                                     Trace& trace, std::FILE* warnings,
                                     SelectionMiss* miss) {
  trace.format = StructureFormat::kMmcif;
  // A file that turns out not to be CIF gives no warnings.
  MemoryStream held;
  if (held.stream == nullptr) return ReadProblem{0, "", ENOMEM};
  TraceRows rows(selection, trace, held.stream, miss);
  MmcifStream stream(reader, rows);
  if (auto problem = stream.run()) {
    trace.xyz.clear();
    trace.keys.clear();
    trace.chains.clear();
    trace.chainModels.clear();
    trace.residues.clear();
    if (miss != nullptr) *miss = SelectionMiss{};
    return problem;
  }
  held.giveTo(warnings);
  if (stream.blocks() == 0) return ReadProblem{0, "mmCIF file without a data block", 0};
  if (!stream.tableFound() || stream.tableEmpty())
    return ReadProblem{0, "mmCIF file without an _atom_site loop", 0};
  if (stream.tableProblem()) return stream.tableProblem();
  if (rows.problem) return rows.problem;
  if (rows.listing) orderByListedChains(selection, rows.listed, trace, miss);
  return std::nullopt;
}

std::optional<ReadProblem> readMmcif(const std::string& text, const std::string& /*name*/,
                                     const Selection& selection, Trace& trace,
                                     std::FILE* warnings, SelectionMiss* miss) {
  LineReader reader = makeLineReader(std::string_view(text));
  return readMmcif(reader, selection, trace, warnings, miss);
}

}  // namespace tj
