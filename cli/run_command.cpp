// A command run with its silent ends turned into messages.
#include "run_command.h"

#include <csignal>
#include <new>

#include "problem.h"

namespace tj {

int runCommand(Command command, int argc, const char* const* argv, std::FILE* out,
               std::FILE* err) {
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return command(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    // No allocation here: the message is written as it stands.
    std::fputs(kSorryPrefix, err);
    std::fputs("out of memory\n", err);
    return kExitFailure;
  }
}

}  // namespace tj
