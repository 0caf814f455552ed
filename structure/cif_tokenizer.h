// CIF syntax, read as a stream: a tokenizer over the lines of the input and
// the grammar over its tokens, which give out the rows of one category of
// the first data block as they go by and keep nothing else.
#ifndef TJ_STRUCTURE_CIF_TOKENIZER_H
#define TJ_STRUCTURE_CIF_TOKENIZER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lines.h"

namespace tj {

/// One row of the category, its values looked up as they are asked for: a
/// row of one line of bare values (the common row of a large table) is cut
/// only at the values read.
struct CifRow {
  /// The value of column k, empty for a null ("?" or "."); only the
  /// columns set wanted (CifRows::columns) may be asked for.
  std::string_view operator[](std::size_t k) const {
    return values != nullptr ? values[k] : cut(k);
  }
  std::string_view cut(std::size_t k) const;

  // Set by the tokenizer: either every column's value, or a line, the bits
  // of its blanks (bit i % 64 of word i / 64 for byte i) and where each of
  // its values begins.
  const std::string_view* values = nullptr;
  const char* line = nullptr;
  const std::uint64_t* blanks = nullptr;
  const std::uint32_t* starts = nullptr;
};

/// Takes the rows of the category a CIF pass gives out.
class CifRows {
 public:
  virtual ~CifRows() = default;
  /// The category's tags (lower case), once, before its first row; sets
  /// wanted[k] (one per tag, all 0 on entry) for each column row reads.
  virtual void columns(const std::vector<std::string>& tags,
                       std::vector<char>& wanted) = 0;
  /// True once no more rows are wanted: the rest is then only checked.
  virtual bool done() const = 0;
  /// False when the rest need not be checked once done (the input was read
  /// and checked before): the pass then ends there.
  virtual bool checkRest() const { return true; }
  /// One row; valid only during the call.
  virtual void row(const CifRow& values) = 0;
};

/// What a pass over a CIF input found of the category.
struct CifPass {
  int blocks = 0;              // data blocks begun
  bool categoryFound = false;  // the first block has the category
  bool categoryEmpty = false;  // ... as a loop without values
};

/// Reads the whole input as CIF: data blocks (data_NAME, global_), items
/// with one value, loop_ with its tags and values (stop_ may close it),
/// save_ frames, comments from '#' to the end of the line, values bare,
/// quoted ('...' or "...", where a quote closes only before whitespace, '#'
/// or the end of the line) or in text fields (from a ';' at the start of a
/// line to the next one). The input is checked as the CIF grammar has it:
/// a value where none may stand, an item without a value, a loop whose
/// values do not fill its rows, a tag, block or frame name given twice in a
/// block (letter case aside), an unterminated string or text field, or a
/// byte that is neither printable nor whitespace outside strings and
/// comments, makes it unreadable (the problem's line tells where).
///
/// Of the first data block the rows of category (its prefix in lower case,
/// with the final '.', such as "_atom_site.") go to rows, each as soon as
/// it is complete: the first loop whose first tag is of the category
/// (every tag of that loop must be), else its single-value items as one
/// row. nullopt when the input is valid CIF.
std::optional<ReadProblem> readCif(LineReader& reader, std::string_view category,
                                   CifRows& rows, CifPass& pass);

}  // namespace tj

#endif
