// What the modes of TJSearch share about the files of a run: the proteins
// it names, the outputs named by its options, and the end of a run that
// writes its results and puts its outputs in place. Also how many threads
// a mode takes.
#ifndef TJ_SEARCH_RUN_FILES_H
#define TJ_SEARCH_RUN_FILES_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "argstr.h"
#include "fail.h"
#include "outputs.h"
#include "problem.h"

namespace tj {

/// The threads a run of items takes: every usable core unless -threads
/// says otherwise, and never more than there are items.
unsigned runThreads(const SearchSettings& s, std::size_t items);

/// True when neither -ip nor -ipl names a protein, or an -ip is empty.
bool noProteinNamed(const SearchSettings& s);

/// The proteins of -ip and -ipl (this shard's, with -shard), each recorded
/// with the list as an input an output must not replace (standard input by
/// what descriptor 0 is). The files of folders skipped by their kind are
/// noted on err (each, with -v).
Failure listProteins(const SearchSettings& s, OutputRegistry& outputs,
                     std::vector<std::string>& proteins, std::FILE* err);

/// Where an output named by an option goes: the caller's streams for the
/// words that name them ("stdout", and "stderr" when allowStderr), else a
/// file claimed in the registry as what.
Failure openNamedOutput(OutputRegistry& outputs, const std::string& name,
                        bool allowStderr, const char* what, std::FILE* out,
                        std::FILE* err, std::FILE*& stream);

/// Writes the whole result and the run summary (either may be null) and
/// renames the output files into place; status, or the failure status after
/// a message on err.
int finish(OutputRegistry& outputs, const SearchSettings& s, std::FILE* result,
           std::FILE* log, std::FILE* err, int status);

}  // namespace tj

#endif
