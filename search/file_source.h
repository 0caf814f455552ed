// Protein files as a source of chains for the scan and the database build.
#ifndef TJ_SEARCH_FILE_SOURCE_H
#define TJ_SEARCH_FILE_SOURCE_H

#include <string>
#include <vector>

#include "argstr.h"
#include "chain_source.h"

namespace tj {

/// The protein files of the list, one item each: every chosen chain (-pchain;
/// each must be there) of the first or of every model (-allmodels) of a
/// structure file, or the one chain without residues of a coordinate text
/// file. A file that cannot be read is reported and skipped. The settings and
/// the list must outlive the source.
ChainSource fileSource(const SearchSettings& s, const std::vector<std::string>& proteins);

}  // namespace tj

#endif
