// Process runner for the command-line tests: fork, redirect, exec, wait.
#include "run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpu.h"

namespace {

// Under a TJ_SIMD that names an instruction set this processor does not
// run, the programs refuse every run: the suite's runs under that set are
// skipped, not failed.
class SimdSetting : public testing::Environment {
 public:
  void SetUp() override {
    if (const std::string problem = tj::simdSettingProblem(); !problem.empty())
      GTEST_SKIP() << problem;
  }
};

// googletest takes ownership of the registered environment, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const kSimdSetting =
    testing::AddGlobalTestEnvironment(new SimdSetting);

}  // namespace

std::string makeTempDir() {
  // mkdtemp needs the six trailing X's and overwrites them in place, so tmpl holds the real name
  // when it is returned.
  std::string tmpl = "/tmp/tjcli.XXXXXX";
  if (const char* t = std::getenv("TMPDIR")) tmpl = std::string(t) + "/tjcli.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

TempDir::TempDir() : path(makeTempDir()) {}

TempDir::~TempDir() {
  std::error_code ignored;  // a destructor cannot fail; a leftover is no test result
  std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // An empty or unopened file inserts nothing and only sets a fail bit on s, so the result is "".
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

namespace {

// Points descriptor fd at path, or closes it for "-".
void redirect(int fd, const std::string& path) {
  if (path == "-") {
    close(fd);
    return;
  }
  const int got = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (got < 0) _exit(127);
  // With fd 1 closed by "-", the open for fd 2 gets 1, the lowest free number; dup2 copies it to 2
  // and the close leaves 1 closed again.
  dup2(got, fd);
  close(got);
}

}  // namespace

namespace {

RunResult runWith(const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd, const std::string& stdoutPath,
                  const std::string& stderrPath, const std::string& stdinPath,
                  const RunHooks& hooks) {
  // Must outlive the readFile calls below. The child never runs this destructor, since it ends in
  // execv or _exit; otherwise it would delete the directory the parent still reads.
  const TempDir capture;
  const std::string outPath = stdoutPath.empty() ? capture.path + "/stdout" : stdoutPath;
  const std::string errPath = stderrPath.empty() ? capture.path + "/stderr" : stderrPath;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(stdinPath.c_str(), O_RDONLY);
    if (in < 0) _exit(127);
    dup2(in, 0);
    close(in);
    redirect(1, outPath);
    redirect(2, errPath);
    // Changing directory after the opens keeps relative redirection paths relative to the test's
    // own directory, while a relative program path is looked up from cwd.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (hooks.inChild) hooks.inChild();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The child is not yet reaped, so pid still names it even if it has already exited.
  if (hooks.whileRunning) hooks.whileRunning(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  // An exit code keeps its low 8 bits, so exit(-1) gives 255; death by signal 9 gives 128 + 9 =
  // 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Output sent to a caller's path is not read back: out stays empty.
  if (stdoutPath.empty()) r.out = readFile(outPath);
  if (stderrPath.empty()) r.err = readFile(errPath);
  return r;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& stdoutPath,
                     const std::string& stderrPath, const std::string& stdinPath) {
  return runWith(program, args, cwd, stdoutPath, stderrPath, stdinPath, RunHooks{});
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const RunHooks& hooks,
                     const std::string& stdinPath) {
  return runWith(program, args, cwd, "", "", stdinPath, hooks);
}

void expectRun(const RunResult& r, const CliCase& c) {
  // EXPECT rather than ASSERT, so one failing run shows all its differences.
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().string().substr(dir.size());
    // Links are tested first because is_regular_file and is_directory follow them and would record
    // the target's kind.
    if (e.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      const std::string text = readFile(e.path().string());
      // std::hash need only agree within one execution, so compare snapshots taken by the same
      // process.
      entries[name] = std::to_string(text.size()) + " bytes, hash " +
                      std::to_string(std::hash<std::string>()(text));
    } else {
      entries[name] = e.is_directory() ? "folder" : "special";
    }
  }
  return entries;
}

std::string firstLine(const std::string& text) {
  // Without a newline find gives npos, and substr then returns the whole text.
  return text.substr(0, text.find('\n'));
}
