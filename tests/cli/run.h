// Runs a built program with arguments and captures what it wrote and its
// exit status.
#ifndef TJ_TESTS_CLI_RUN_H
#define TJ_TESTS_CLI_RUN_H

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// AddressSanitizer maps its shadow memory when the program starts, which an
// address-space limit refuses before the program runs at all: runs under such
// a limit are made only in builds without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

/// Runs program with args in the directory cwd (the test's own when empty).
/// stdout and stderr go to the given paths when not empty (for /dev/full and
/// the like), and are closed when the path is "-"; stdin reads stdinPath
/// (default /dev/null).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd = "", const std::string& stdoutPath = "",
                     const std::string& stderrPath = "",
                     const std::string& stdinPath = "/dev/null");

/// What a run does besides its words: inChild runs in the child just before
/// the program starts (limits, another user); whileRunning runs in the test
/// with the child's process id before the test waits for it (feeding a
/// pipe, sending a signal).
struct RunHooks {
  std::function<void()> inChild;
  std::function<void(pid_t)> whileRunning;
};

/// runProgram with hooks; stdout and stderr are captured.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const RunHooks& hooks,
                     const std::string& stdinPath = "/dev/null");

/// One row of a command-line table: arguments and the whole expected run.
struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

/// Checks a run against its row: standard output, standard error, status.
void expectRun(const RunResult& r, const CliCase& c);

/// A fresh empty directory for one test's files, which the caller removes;
/// TempDir does that itself.
std::string makeTempDir();

/// A fresh empty directory (see makeTempDir) that is removed with everything
/// in it when the object goes out of scope, so that no test leaves files behind.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

/// Whole content of a file ("" when missing).
std::string readFile(const std::string& path);

/// Every entry below dir, by its path below dir: a file's size and hash, a
/// link's target, or its kind (a pipe is not read): equal snapshots before
/// and after a run say that it changed nothing there.
std::map<std::string, std::string> snapshot(const std::string& dir);

/// The text up to its first newline.
std::string firstLine(const std::string& text);

/// Writes text to path, replacing it.
void writeFile(const std::string& path, const std::string& text);

#endif
