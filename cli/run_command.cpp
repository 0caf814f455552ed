// A command run with its silent ends turned into messages.
#include "run_command.h"

#include <csignal>
#include <new>
#include <string>

#include "cpu.h"
#include "problem.h"

namespace tj {

int runCommand(Command command, int argc, const char* const* argv, std::FILE* out,
               std::FILE* err) {
  std::signal(SIGXFSZ, SIG_IGN);
  // A width forced by TJ_SIMD that cannot run is refused before any work,
  // so that a comparison of widths never compares a width with itself.
  if (const std::string problem = simdSettingProblem(); !problem.empty()) {
    std::fprintf(err, "%s%s\n", kSorryPrefix, problem.c_str());
    return kExitFailure;
  }
  try {
    return command(argc, argv, out, err);
  } catch (const OutOfMemoryWhileReading& e) {
    std::fprintf(err, "%s%s\n", kSorryPrefix, e.what());
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    // No allocation here: the message is written as it stands.
    std::fputs(kSorryPrefix, err);
    std::fputs("out of memory\n", err);
    return kExitFailure;
  }
}

}  // namespace tj
