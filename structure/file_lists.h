// Lists of structure files as users give them: folders, which stand for the
// structure and coordinate files they hold, and list files of paths. Both
// programs take their many inputs so.
#ifndef TJ_STRUCTURE_FILE_LISTS_H
#define TJ_STRUCTURE_FILE_LISTS_H

#include <cstdio>
#include <string>
#include <vector>

#include "problem.h"

namespace tj {

/// What a folder stands for: TJSearch scans coordinate text files (.xyz)
/// beside structure files; TJscore compares residues, which they do not have.
enum class FolderFiles { kStructuresAndCoordinates, kStructures };

/// The proteins named by -ip (a folder stands for its files of the kinds
/// given, in sorted order) followed by the paths of the -ipl list (one per
/// line; blank lines and lines starting with # skipped); the files of the
/// folders named as structure files of a kind not read (.pdb.bz2,
/// .cif.zst, ..., and .xyz when only structures are read) in skipped. A
/// problem when a folder or the list cannot be read, and when a folder holds
/// no such file or the list names no path.
Failure expandProteins(const std::vector<std::string>& names, const std::string& listFile,
                       FolderFiles kinds, std::vector<std::string>& proteins,
                       std::vector<std::string>& skipped);

/// One note on err for the files of folders that were skipped, or with list
/// one note for each; nothing when none was.
void reportSkipped(const std::vector<std::string>& skipped, bool list, std::FILE* err);

}  // namespace tj

#endif
