// The TJSearch command, callable with any output streams.
#ifndef TJ_SEARCH_COMMAND_H
#define TJ_SEARCH_COMMAND_H

#include <cstdio>

namespace tj {

/// Runs TJSearch on the words of argv; "stdout" and "stderr" in its options
/// mean out and err. Returns the exit status (0, or -1 on failure).
int runTJSearch(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
