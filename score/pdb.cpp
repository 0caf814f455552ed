// PDB alpha-carbon reader. Accepted: ATOM records whose atom name (columns
// 13-16) is "CA", alternate location blank or "A"; coordinates in columns
// 31-54. Reading ends at the first TER, END or ENDMDL after the first alpha
// carbon, so only the first chain of the first model is kept; such records
// before it (other chains, empty models) are passed over.
#include "pdb.h"

#include <string>
#include <string_view>

#include "numbers.h"

namespace {

constexpr std::size_t kNameColumn = 12;    // atom name, columns 13-16
constexpr std::size_t kAltLocColumn = 16;  // alternate location, column 17
constexpr std::size_t kResSeqColumn = 22;  // residue number, columns 23-26
constexpr std::size_t kXColumn = 30;       // x, y, z in columns 31-54
constexpr std::size_t kCoordWidth = 8;
constexpr std::size_t kCoordEnd = kXColumn + 3 * kCoordWidth;

bool isAlphaCarbon(std::string_view line) {
  if (line.substr(0, 4) != "ATOM" || line.size() <= kNameColumn) return false;
  if (trimBlanks(line.substr(kNameColumn, 4)) != "CA") return false;
  const char altLoc = line.size() > kAltLocColumn ? line[kAltLocColumn] : ' ';
  return altLoc == ' ' || altLoc == 'A';
}

}  // namespace

std::optional<ReadProblem> readPDB(std::FILE* file, std::vector<double>& coordinates,
                                   std::FILE* warnings) {
  LineReader reader = makeLineReader(file);
  std::string_view line;
  bool started = false;
  long lastResSeq = 0;
  for (;;) {
    const LineStatus status = nextLine(reader, line);
    if (status == LineStatus::kError) return ReadProblem{0, "", reader.readErrno};
    if (status == LineStatus::kEnd) break;
    if (started) {
      const std::string_view tag = line.substr(0, 3);
      if (tag == "TER" || tag == "END") break;
    }
    if (!isAlphaCarbon(line)) continue;
    if (line.size() < kCoordEnd) {
      return ReadProblem{reader.lineNumber,
                         "alpha-carbon record has " + std::to_string(line.size()) +
                             " characters, its coordinates need 54",
                         0};
    }
    double xyz[3];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t at = kXColumn + k * kCoordWidth;
      const std::string_view field = line.substr(at, kCoordWidth);
      if (!parseFiniteDouble(trimBlanks(field), xyz[k])) {
        return ReadProblem{reader.lineNumber,
                           "columns " + std::to_string(at + 1) + "-" +
                               std::to_string(at + kCoordWidth) + " hold no number: \"" +
                               std::string(field) + "\"",
                           0};
      }
    }
    // Residue numbers only serve the gap warning; a decrease (a new chain
    // without TER) or a repeat (insertion codes) is not a gap.
    const long resSeq = leadingInteger(line.substr(kResSeqColumn, 4));
    if (started && resSeq - lastResSeq > 1) std::fputs("there is a gap\n", warnings);
    coordinates.insert(coordinates.end(), xyz, xyz + 3);
    started = true;
    lastResSeq = resSeq;
  }
  return std::nullopt;
}
