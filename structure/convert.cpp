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

}  // namespace

Failure writeConverted(const std::string& text, const std::string& name,
                       StructureFormat from, StructureFormat to, const double* r,
                       const double* t, std::FILE* out) {
  try {
    gemmi::Structure st =
        from == StructureFormat::kPdb
            ? gemmi::read_pdb_string(withAlphaCarbonElements(withReadableCharges(text)),
                                     name)
            : gemmi::make_structure(
                  gemmi::cif::read_memory(text.data(), text.size(), name.c_str()));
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
