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

#include <exception>
#include <sstream>

#include "write.h"

namespace tj {

Failure writeConverted(const std::string& text, const std::string& name,
                       StructureFormat from, StructureFormat to, const double* r,
                       const double* t, std::FILE* out) {
  try {
    gemmi::Structure st = from == StructureFormat::kPdb
                              ? gemmi::read_pdb_string(text, name)
                              : gemmi::make_structure(gemmi::cif::read_memory(
                                    text.data(), text.size(), name.c_str()));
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
