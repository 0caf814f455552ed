// One-letter codes of residue names: every standard residue, modified
// residues as their parents, anything else X.
#include "amino_acids.h"

#include <gtest/gtest.h>

#include <string>

using namespace tj;

namespace {

TEST(oneLetterCode, StandardModifiedAndUnknownNames) {
  const std::string standard[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU",
                                  "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE",
                                  "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
  const std::string letters = "ARNDCQEGHILKMFPSTWYV";
  for (std::size_t k = 0; k < letters.size(); ++k) {
    EXPECT_EQ(oneLetterCode(standard[k]), letters[k]) << standard[k];
    EXPECT_TRUE(isAminoAcid(standard[k])) << standard[k];
  }
  const struct {
    const char* name;
    char code;
    bool aminoAcid;
  } cases[] = {
      {"MSE", 'M', true}, {"SEP", 'S', true},  {"M3L", 'K', true},  {"HID", 'H', true},
      {"HSD", 'H', true}, {"HSE", 'H', true},  {"HSP", 'H', true},  {"UNK", 'X', false},
      {"CA", 'X', false}, {"HOH", 'X', false}, {"LIG", 'X', false}, {"ALAA", 'X', false},
      {"AL", 'X', false}, {"", 'X', false},    {"ala", 'X', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(oneLetterCode(c.name), c.code);
    EXPECT_EQ(isAminoAcid(c.name), c.aminoAcid);
  }
  // Three zero bytes pack to the key of a free place of the lookup table.
  EXPECT_EQ(oneLetterCode(std::string(3, '\0')), 'X');
  EXPECT_FALSE(isAminoAcid(std::string(3, '\0')));
  // Residues of one kind: the same code other than X.
  EXPECT_TRUE(sameResidueType(ResidueKey{1, ' ', 'M', 0}, ResidueKey{7, 'A', 'M', 2}));
  EXPECT_FALSE(sameResidueType(ResidueKey{1, ' ', 'X', 0}, ResidueKey{1, ' ', 'X', 0}));
}

}  // namespace
