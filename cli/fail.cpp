// Problems reported by the commands.
#include "fail.h"

namespace tj {

void printProblem(std::FILE* err, const Problem& problem) {
  std::fprintf(err, "%s\n", problem.message.c_str());
}

int fail(std::FILE* err, const Problem& problem) {
  printProblem(err, problem);
  return kExitFailure;
}

}  // namespace tj
