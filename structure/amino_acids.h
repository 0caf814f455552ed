// Amino-acid residue names: the one-letter code of each standard residue and
// of the common modified residues (which count as the residue they derive
// from: selenomethionine MSE as methionine, phosphoserine SEP as serine, and
// the protonation-state names of simulation files, HID as histidine).
#ifndef TJ_STRUCTURE_AMINO_ACIDS_H
#define TJ_STRUCTURE_AMINO_ACIDS_H

#include <string_view>

#include "trace.h"

namespace tj {

/// The one-letter code of a residue name ("ALA" 'A', "MSE" 'M'); 'X' for
/// a name that is no amino acid this table knows (UNK among them).
char oneLetterCode(std::string_view residueName);

/// True when the name is a standard or modified amino acid of the table:
/// the residues whose HETATM alpha carbons belong to the chain.
bool isAminoAcid(std::string_view residueName);

/// True when two residues are of one kind: the same one-letter code other
/// than 'X' (MET and MSE are; two residues of unknown names are not).
inline bool sameResidueType(const ResidueKey& a, const ResidueKey& b) {
  return a.code == b.code && a.code != 'X';
}

}  // namespace tj

#endif
