// One-letter codes of amino-acid residue names. The names are looked up as
// three bytes packed into an integer, in one table sorted when compiled:
// every alpha carbon read is looked up, so the lookup is a binary search
// over integers.
#include "amino_acids.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace tj {

namespace {

struct Name {
  std::string_view name;  // three characters
  char letter;
};

constexpr Name kStandard[] = {
    {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'},
    {"GLN", 'Q'}, {"GLU", 'E'}, {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'},
    {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'}, {"PRO", 'P'},
    {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'},
};

// Modified residues, with the code of the residue they derive from, and
// the names simulation files give to protonation states.
constexpr Name kModified[] = {
    {"MSE", 'M'},  // selenomethionine
    {"FME", 'M'},  // N-formylmethionine
    {"SME", 'M'},  // methionine sulfoxide
    {"SEP", 'S'},  // phosphoserine
    {"TPO", 'T'},  // phosphothreonine
    {"PTR", 'Y'},  // O-phosphotyrosine
    {"HYP", 'P'},  // 4-hydroxyproline
    {"MLY", 'K'},  // N6,N6-dimethyllysine
    {"M3L", 'K'},  // N6,N6,N6-trimethyllysine
    {"ALY", 'K'},  // N6-acetyllysine
    {"KCX", 'K'},  // lysine NZ-carboxylic acid
    {"CSO", 'C'},  // S-hydroxycysteine
    {"CSD", 'C'},  // 3-sulfinoalanine
    {"CSX", 'C'},  // S-oxy cysteine
    {"CME", 'C'},  // S,S-(2-hydroxyethyl)thiocysteine
    {"OCS", 'C'},  // cysteinesulfonic acid
    {"SEC", 'C'},  // selenocysteine
    {"AIB", 'A'},  // alpha-aminoisobutyric acid
    {"CYX", 'C'},  // disulfide-bonded cysteine (simulation files)
    {"HID", 'H'},  // histidine protonated at ND1 (simulation files)
    {"HIE", 'H'},  // histidine protonated at NE2 (simulation files)
    {"HIP", 'H'},  // doubly protonated histidine (simulation files)
    {"HSD", 'H'},  // histidine protonated at ND1 (CHARMM simulation files)
    {"HSE", 'H'},  // histidine protonated at NE2 (CHARMM simulation files)
    {"HSP", 'H'},  // doubly protonated histidine (CHARMM simulation files)
    {"ASH", 'D'},  // neutral aspartate (simulation files)
    {"GLH", 'E'},  // neutral glutamate (simulation files)
    {"LYN", 'K'},  // neutral lysine (simulation files)
};

constexpr std::uint32_t packed(std::string_view name) {
  std::uint32_t key = 0;
  for (const char c : name) key = key << 8 | static_cast<unsigned char>(c);
  return key;
}

struct Code {
  std::uint32_t key;
  char letter;
};

constexpr auto kCodes = [] {
  std::array<Code, std::size(kStandard) + std::size(kModified)> codes{};
  std::size_t k = 0;
  for (const Name& n : kStandard) codes[k++] = {packed(n.name), n.letter};
  for (const Name& n : kModified) codes[k++] = {packed(n.name), n.letter};
  // Insertion sort, which a constant expression may use in any standard.
  for (std::size_t i = 1; i < codes.size(); ++i) {
    for (std::size_t j = i; j > 0 && codes[j].key < codes[j - 1].key; --j) {
      const Code moved = codes[j];
      codes[j] = codes[j - 1];
      codes[j - 1] = moved;
    }
  }
  return codes;
}();

const Code* find(std::string_view name) {
  if (name.size() != 3) return nullptr;
  const std::uint32_t key = packed(name);
  const auto at =
      std::lower_bound(kCodes.begin(), kCodes.end(), key,
                       [](const Code& c, std::uint32_t k) { return c.key < k; });
  return at != kCodes.end() && at->key == key ? &*at : nullptr;
}

}  // namespace

char oneLetterCode(std::string_view residueName) {
  const Code* code = find(residueName);
  return code != nullptr ? code->letter : 'X';
}

bool isAminoAcid(std::string_view residueName) {
  return find(residueName) != nullptr;
}

}  // namespace tj
