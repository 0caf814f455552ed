// The TJscore command, callable with any output streams.
#ifndef TJ_SCORE_COMMAND_H
#define TJ_SCORE_COMMAND_H

#include <cstdio>

namespace tj {

/// Runs TJscore on the words of argv, writing the result line to out and
/// messages to err; returns the exit status (0, or -1 on failure).
int runTJscore(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace tj

#endif
