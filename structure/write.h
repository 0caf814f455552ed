// Copies of a structure file with every atom moved by a rigid motion, in
// the format of the original.
#ifndef TJ_STRUCTURE_WRITE_H
#define TJ_STRUCTURE_WRITE_H

#include <cstdio>
#include <optional>
#include <string>

namespace tj {

/// Writes the PDB text with the coordinates of every ATOM and HETATM record
/// moved by x' = r x + t (r row-major 3x3); ANISOU records, which would need
/// the rotation too, are left out. nullopt on success, else what failed.
std::optional<std::string> writeMovedPdb(const std::string& text, const double* r,
                                         const double* t, std::FILE* out);

/// The same for mmCIF: every _atom_site row moved, _atom_site_anisotrop
/// left out, the document written back by the CIF writer.
std::optional<std::string> writeMovedMmcif(const std::string& text,
                                           const std::string& name, const double* r,
                                           const double* t, std::FILE* out);

}  // namespace tj

#endif
