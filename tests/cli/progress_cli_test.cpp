// Progress lines of long runs: on standard error when it is a terminal (a
// pseudo-terminal here), and nothing of them when it is a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>  // for openpty
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string kExamples = std::string(TJ_SOURCE_DIR) + "/examples/";

// Runs program with args, standard error on a pseudo-terminal (standard
// output to /dev/null): what the terminal got, and the exit status.
RunResult runOnTerminal(const std::string& program,
                        const std::vector<std::string>& args) {
  RunResult r;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(slave, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
    r.err.append(buffer, got);
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ProgressCli, OnATerminalOnly) {
  TempDir dir;
  writeFile(dir.path + "/list.txt", kExamples + "1hpv_ca.pdb\n" + kExamples +
                                        "1hpv_moved.pdb\n" + kExamples +
                                        "1hpv_mirror.pdb\n");
  const std::vector<std::string> args = {"-all", dir.path + "/list.txt"};
  const RunResult terminal = runOnTerminal(TJSCORE_BIN, args);
  EXPECT_EQ(terminal.status, 0);
  // The line is drawn over itself and taken off at the end.
  EXPECT_EQ(terminal.err.find("\rpairs: 3/3 (100%), "), 0u) << terminal.err;
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K");
  const RunResult pipe = runProgram(TJSCORE_BIN, args);
  EXPECT_EQ(pipe.status, 0);
  EXPECT_EQ(pipe.err, "");
}

}  // namespace
