// Which atoms of a structure file make its alpha-carbon trace: the one rule
// of the PDB reader, the mmCIF reader and the reference mmCIF reader, and so
// of everything that reads structures through them (both programs, the
// Python module, the trace database and the null model's calibration).
#ifndef TJ_STRUCTURE_ALPHA_CARBON_H
#define TJ_STRUCTURE_ALPHA_CARBON_H

#include <string_view>

#include "amino_acids.h"

namespace tj {

/// The record an atom is filed under: ATOM, HETATM or another one.
enum class AtomRecord { kAtom, kHetatm, kOther };

/// The fields of one atom that tell whether it is an alpha carbon, as the
/// format gives them: blanks trimmed, a field the file leaves out or marks
/// as null ("." or "?") empty.
struct AtomSite {
  AtomRecord record = AtomRecord::kOther;
  std::string_view atomName;
  std::string_view altLoc;  // alternate location
  std::string_view resName;
  std::string_view element;
};

namespace detail {

inline bool isCalcium(std::string_view symbol) {
  return symbol.size() == 2 && (symbol[0] == 'C' || symbol[0] == 'c') &&
         (symbol[1] == 'A' || symbol[1] == 'a');
}

}  // namespace detail

/// An alpha carbon: an ATOM record (or, with hetatm, a HETATM record of an
/// amino acid, such as selenomethionine) whose atom is named "CA", of no
/// alternate location or of the first ("A"), and no calcium ion (residue
/// name or element "CA", letter case aside), which is named "CA" too and
/// is filed under either record.
inline bool isAlphaCarbon(const AtomSite& atom, bool hetatm) {
  if (atom.record == AtomRecord::kOther ||
      (atom.record == AtomRecord::kHetatm && !hetatm))
    return false;
  if (atom.atomName != "CA") return false;
  if (!atom.altLoc.empty() && atom.altLoc != "A") return false;
  if (detail::isCalcium(atom.resName) || detail::isCalcium(atom.element)) return false;
  return atom.record == AtomRecord::kAtom || isAminoAcid(atom.resName);
}

}  // namespace tj

#endif
