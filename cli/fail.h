// How a command reports a problem: its message on one line of the error
// stream. The layers below return problems (core/problem.h); the commands
// alone print them.
#ifndef TJ_CLI_FAIL_H
#define TJ_CLI_FAIL_H

#include <cstdio>

#include "problem.h"

namespace tj {

/// Writes the problem's message and a newline to err.
void printProblem(std::FILE* err, const Problem& problem);

/// Writes the problem to err; returns the exit status of a failed run.
int fail(std::FILE* err, const Problem& problem);

}  // namespace tj

#endif
