// Moved copies written in the other format: the structure is read whole into
// gemmi's model, every atom moved, and written by gemmi's writer of the
// wanted format. Anisotropic displacements are dropped, as in the copies in
// the input's own format, since they would need rotating too.
// The C library formats the numbers (gemmi would otherwise need its own
// formatter library).
#define USE_STD_SNPRINTF
#define GEMMI_WRITE_IMPLEMENTATION
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>
#include <gemmi/to_pdb.hpp>
#undef GEMMI_WRITE_IMPLEMENTATION

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>

#include "pdb.h"
#include "write.h"

namespace tj {

namespace {

constexpr std::size_t kElementColumn = 76;  // element symbol, columns 77-78
constexpr std::size_t kChargeColumn = 78;   // formal charge, columns 79-80

// A charge field as the format writes it: a digit and its sign ("2+", "1-"),
// or blank.
bool chargeField(std::string_view field) {
  if (field.find_first_not_of(' ') == std::string_view::npos) return true;
  return field.size() == 2 && std::isdigit(static_cast<unsigned char>(field[0])) &&
         (field[1] == '+' || field[1] == '-');
}

// The PDB text with the charge columns of coordinate records blanked where
// they hold anything else. Files of the older format keep the entry's name
// and a line number in columns 73-80, which the readers never look at and
// gemmi's would refuse as a charge; a real charge is kept.
std::string withReadableCharges(const std::string& text) {
  std::string copy = text;
  for (std::size_t pos = 0; pos < copy.size();) {
    std::size_t end = copy.find('\n', pos);
    if (end == std::string::npos) end = copy.size();
    const std::string_view line(copy.data() + pos, end - pos);
    const bool atom = line.substr(0, 6) == "ATOM  " || line.substr(0, 6) == "HETATM";
    if (atom && line.size() > kChargeColumn &&
        !chargeField(line.substr(kChargeColumn, 2))) {
      const std::size_t width = std::min<std::size_t>(2, line.size() - kChargeColumn);
      copy.replace(pos + kChargeColumn, width, width, ' ');
    }
    pos = end + 1;
  }
  return copy;
}

// The PDB text with element C written into the blank element columns
// (77-78) of every alpha-carbon record. Without an element gemmi tells it
// by the atom name's columns, and an alpha carbon named from column 13
// ("CA  ", as CHARMM and Amber files write it) would be written as calcium,
// which no reader takes for an alpha carbon: the moved copy would lose its
// trace.
std::string withAlphaCarbonElements(const std::string& text) {
  std::string copy;
  copy.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    if (isAlphaCarbonRecord(line, true) &&
        (line.size() <= kElementColumn ||
         line.substr(kElementColumn, 2).find_first_not_of(' ') ==
             std::string_view::npos)) {
      std::string record(line.substr(0, kElementColumn));
      record.resize(kElementColumn, ' ');
      record += " C";
      if (line.size() > kElementColumn + 2) record += line.substr(kElementColumn + 2);
      copy += record;
    } else {
      copy += line;
    }
    if (cr) copy += '\r';
    if (end < text.size()) copy += '\n';
    pos = end + 1;
  }
  return copy;
}

// The PDB format's columns: a residue name of 3 characters, an atom name of
// 4, a chain name of 2 (as the writer spreads it over columns 21-22),
// residue numbers of 4 digits (or 3 and a minus; beyond, the writer's
// base-36 numbers are not read back as numbers), coordinates of 8 and
// occupancies and B-factors of 6 with their decimals. Atom serials beyond
// 99,999 are written in base 36 in their 5 columns, which the readers pass
// over.
constexpr std::size_t kPdbResidueName = 3, kPdbAtomName = 4, kPdbChainName = 2;
constexpr int kPdbFirstNumber = -999, kPdbLastNumber = 9999;

bool fits(double v, const char* form, int width) {
  char field[64];
  return std::snprintf(field, sizeof field, form, v) == width;
}

// Why the moved structure cannot be written as PDB without shifting its
// columns (or numbering what no reader reads back), or nothing.
Failure whatPdbCannotHold(const gemmi::Structure& st) {
  const auto cannot = [](const std::string& what) {
    return Problem(what +
                   ", which the PDB format cannot hold: name a .cif file to write mmCIF");
  };
  for (const gemmi::Model& model : st.models) {
    for (const gemmi::Chain& chain : model.chains) {
      if (chain.name.size() > kPdbChainName)
        return cannot("chain " + chain.name + " has a name of " +
                      std::to_string(chain.name.size()) + " characters");
      for (const gemmi::Residue& residue : chain.residues) {
        const std::string where = "residue " + residue.name + " " + residue.seqid.str() +
                                  " of chain " + chain.name;
        if (residue.name.size() > kPdbResidueName)
          return cannot(where + " has a name of " + std::to_string(residue.name.size()) +
                        " characters");
        // (gemmi's "no number" is -999, which is written as such.)
        if (*residue.seqid.num < kPdbFirstNumber || *residue.seqid.num > kPdbLastNumber)
          return cannot(where + " has a number beyond -999 to 9999");
        for (const gemmi::Atom& atom : residue.atoms) {
          if (atom.name.size() > kPdbAtomName)
            return cannot("atom " + atom.name + " of " + where + " has a name of " +
                          std::to_string(atom.name.size()) + " characters");
          if (!fits(atom.pos.x, "%8.3f", 8) || !fits(atom.pos.y, "%8.3f", 8) ||
              !fits(atom.pos.z, "%8.3f", 8))
            return cannot("atom " + atom.name + " of " + where +
                          " has moved coordinates beyond 8 columns");
          if (!fits(atom.occ, "%6.2f", 6) || !fits(atom.b_iso, "%6.2f", 6))
            return cannot("atom " + atom.name + " of " + where +
                          " has an occupancy or B-factor beyond 6 columns");
        }
      }
    }
  }
  return std::nullopt;
}

// The _atom_site columns without which gemmi's model reader takes no atom
// of an mmCIF file (our own reader needs fewer).
constexpr const char* kModelColumns[] = {
    "id",      "type_symbol", "label_alt_id", "label_asym_id",  "Cartn_x",
    "Cartn_y", "Cartn_z",     "occupancy",    "B_iso_or_equiv", "auth_seq_id"};

// Why the model read from the mmCIF document would not hold all its atoms,
// or nothing: a conversion must not write a file with fewer atoms than its
// input as though it were whole.
Failure atomsLostFrom(gemmi::cif::Document& doc, const gemmi::Structure& st) {
  if (doc.blocks.empty()) return Problem("mmCIF file without a data block");
  gemmi::cif::Block& block = doc.blocks[0];
  std::string missing;
  for (const char* column : kModelColumns) {
    if (block.find_values(std::string("_atom_site.") + column).item() == nullptr)
      missing += std::string(missing.empty() ? "" : ", ") + column;
  }
  if (!missing.empty())
    return Problem("its _atom_site table lacks columns that a conversion to PDB needs (" +
                   missing + "): name a .cif file to write mmCIF");
  std::size_t atoms = 0;
  for (const gemmi::Model& model : st.models)
    for (const gemmi::Chain& chain : model.chains)
      for (const gemmi::Residue& residue : chain.residues) atoms += residue.atoms.size();
  const std::size_t rows =
      static_cast<std::size_t>(block.find_values("_atom_site.Cartn_x").length());
  if (atoms != rows)
    return Problem(std::to_string(atoms) + " of its " + std::to_string(rows) +
                   " atoms convert to PDB: name a .cif file to write mmCIF");
  return std::nullopt;
}

}  // namespace

Failure writeConverted(const std::string& text, const std::string& name,
                       StructureFormat from, StructureFormat to, const double* r,
                       const double* t, std::FILE* out) {
  try {
    gemmi::cif::Document doc;
    if (from == StructureFormat::kMmcif)
      doc = gemmi::cif::read_memory(text.data(), text.size(), name.c_str());
    gemmi::Structure st =
        from == StructureFormat::kPdb
            ? gemmi::read_pdb_string(withAlphaCarbonElements(withReadableCharges(text)),
                                     name)
            : gemmi::make_structure(doc);
    if (from == StructureFormat::kMmcif) {
      if (Failure problem = atomsLostFrom(doc, st)) return problem;
    }
    for (gemmi::Model& model : st.models)
      for (gemmi::Chain& chain : model.chains)
        for (gemmi::Residue& residue : chain.residues)
          for (gemmi::Atom& atom : residue.atoms) {
            const double p[3] = {atom.pos.x, atom.pos.y, atom.pos.z};
            double q[3];
            for (int i = 0; i < 3; ++i)
              q[i] = r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2] + t[i];
            atom.pos = gemmi::Position(q[0], q[1], q[2]);
            atom.aniso = {0, 0, 0, 0, 0, 0};
          }
    std::ostringstream os;
    if (to == StructureFormat::kPdb) {
      if (Failure problem = whatPdbCannotHold(st)) return problem;
      gemmi::write_pdb(st, os);
    } else {
      gemmi::cif::write_cif_to_stream(os, gemmi::make_mmcif_document(st),
                                      gemmi::cif::Style::Pdbx);
    }
    const std::string written = os.str();
    if (std::fwrite(written.data(), 1, written.size(), out) != written.size())
      return Problem("write failed");
    return std::nullopt;
  } catch (const std::exception& e) {
    return Problem("cannot convert " + name + ": " + e.what());
  }
}

}  // namespace tj
