// Copies of a structure file with every atom moved by a rigid motion, in
// the format of the original.
#ifndef TJ_STRUCTURE_WRITE_H
#define TJ_STRUCTURE_WRITE_H

#include <cstdio>
#include <optional>
#include <string>

#include "problem.h"
#include "trace.h"

namespace tj {

/// Writes the PDB text with the coordinates of every ATOM and HETATM record
/// moved by x' = r x + t (r row-major 3x3); ANISOU records, which would need
/// the rotation too, are left out. Nothing on success, else a problem whose
/// message is the reason alone (writeMovedStructure says what failed).
Failure writeMovedPdb(const std::string& text, const double* r, const double* t,
                      std::FILE* out);

/// The same for mmCIF: every _atom_site row moved, _atom_site_anisotrop
/// left out, the document written back by the CIF writer.
Failure writeMovedMmcif(const std::string& text, const std::string& name, const double* r,
                        const double* t, std::FILE* out);

/// The format a moved copy is written in.
struct SupFormat {
  StructureFormat format = StructureFormat::kPdb;
  bool gzip = false;
};

/// The format a file name asks for: .pdb or .ent PDB, .cif or .mmcif mmCIF,
/// either with .gz added compressed; any other name the input's format.
SupFormat supFormatFor(const std::string& name, StructureFormat input);

/// The structure text (in format from) with every atom moved, written in
/// format want: line by line in the input's own format, through gemmi's model
/// into the other, to the file outName. Nothing on success, else the
/// problem "cannot write superposed file OUTNAME: reason".
Failure writeMovedStructure(const std::string& text, const std::string& name,
                            StructureFormat from, SupFormat want, const double* r,
                            const double* t, const std::string& outName, std::FILE* out);

/// The moved copy of text in the other format to (convert.cpp).
Failure writeConverted(const std::string& text, const std::string& name,
                       StructureFormat from, StructureFormat to, const double* r,
                       const double* t, std::FILE* out);

}  // namespace tj

#endif
