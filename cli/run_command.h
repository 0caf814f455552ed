// The start of a program's command, shared by both programs, so that every
// way a run can end is reported as a message and an exit status.
#ifndef TJ_CLI_RUN_COMMAND_H
#define TJ_CLI_RUN_COMMAND_H

#include <cstdio>

namespace tj {

/// A program's command: the words, standard output and standard error.
using Command = int (*)(int argc, const char* const* argv, std::FILE* out,
                        std::FILE* err);

/// Runs command. A write beyond the file-size limit (ulimit -f) fails with
/// EFBIG and is reported by the output it was for, since SIGXFSZ is ignored
/// (it would end the process without a word). Memory running out where no
/// file is being read prints "Sorry: out of memory", and while one is read
/// "Sorry: out of memory while reading NAME", with status 255; the run's
/// outputs have been dropped as the command unwound, so that nothing it
/// wrote can be taken for a whole result.
int runCommand(Command command, int argc, const char* const* argv, std::FILE* out,
               std::FILE* err);

}  // namespace tj

#endif
