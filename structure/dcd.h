// Reading DCD trajectories (the CHARMM format, which NAMD, OpenMM and the
// X-PLOR variant write): Fortran unformatted records, each with a leading
// and a trailing length marker of 4 or 8 bytes, in either byte order. A
// header (CORD, the counts), a title and the atom count, then per frame an
// optional unit cell and the x, y and z records of every atom (float32).
#ifndef TJ_STRUCTURE_DCD_H
#define TJ_STRUCTURE_DCD_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problem.h"

namespace tj {

/// What the header says of the frames that follow it.
struct DcdLayout {
  bool swapped = false;          // the file's byte order is not this machine's
  int markerBytes = 4;           // 4 or 8
  std::int32_t atoms = 0;        // atoms of each frame
  std::int32_t frames = 0;       // frames the header counts (writers may leave 0)
  bool unitCell = false;         // a record of 6 doubles before each frame
  bool fourthDimension = false;  // a fourth coordinate record after z
};

/// True when the file begins as a DCD file does (a CORD record in any of
/// the four encodings); the file is read from its start and left there.
bool startsAsDcd(std::FILE* file);

/// What a structure reader says of an input whose first bytes (12 at least)
/// are those of a DCD file: that it is a trajectory (read with -traj, from a
/// regular file), or a damaged one (its first marker and the one due); or
/// nothing for other bytes. The message follows the input's name.
std::optional<std::string> dcdLookalike(std::string_view first);

/// Reads and checks the header at the start of file; the problem names the
/// file by name.
Failure readDcdHeader(std::FILE* file, const std::string& name, DcdLayout& layout);

/// Reads the next frame, keeping the coordinates of the atoms listed
/// (0-based, below layout.atoms) as x y z in xyz, in the file's unit
/// (angstroms); number names the frame (from 1) in problems. false at the
/// end of the file; a problem for a frame cut short or a record whose
/// markers are not the frame's.
Result<bool> readDcdFrame(std::FILE* file, const std::string& name,
                          const DcdLayout& layout, long number,
                          const std::vector<std::int32_t>& atoms,
                          std::vector<double>& xyz);

}  // namespace tj

#endif
