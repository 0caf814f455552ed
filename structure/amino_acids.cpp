// One-letter codes of amino-acid residue names. The names are looked up as
// three bytes packed into an integer, in one hash table built when compiled:
// every alpha carbon read is looked up.
#include "amino_acids.h"

#include <array>
#include <cstdint>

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

// The codes in a table of 256 places, each name at the place its hash gives
// or the first free one after it: a lookup is one multiplication and mostly
// one comparison. No name's key is 0, the key of a free place.
constexpr std::size_t kPlaces = 256;

constexpr std::size_t place(std::uint32_t key) {
  return static_cast<std::size_t>((key * 2654435761u) >> 24);
}

constexpr auto kCodes = [] {
  std::array<Code, kPlaces> codes{};
  const auto add = [&codes](const Name& n) {
    const std::uint32_t key = packed(n.name);
    std::size_t at = place(key);
    while (codes[at].key != 0 && codes[at].key != key) at = (at + 1) % kPlaces;
    if (codes[at].key == 0) codes[at] = {key, n.letter};  // the first of a name counts
  };
  for (const Name& n : kStandard) add(n);
  for (const Name& n : kModified) add(n);
  return codes;
}();

const Code* find(std::string_view name) {
  if (name.size() != 3) return nullptr;
  const std::uint32_t key = packed(name);
  for (std::size_t at = place(key); kCodes[at].key != 0; at = (at + 1) % kPlaces) {
    if (kCodes[at].key == key) return &kCodes[at];
  }
  return nullptr;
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
