// Output files written through temporary files and renamed into place.
// Special files (a terminal, /dev/null, a pipe) cannot be replaced by a
// rename and are written in place; they are never compared with each other,
// so that several outputs may go to /dev/null.
#include "outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tj {

namespace fs = std::filesystem;

namespace {

// Temporary files of every registry of the process, for the signal handler
// that removes them when the process is ended early. Changed only with the
// handled signals blocked, so the handler never sees it half-updated.
std::vector<std::string>& pendingTemps() {
  static std::vector<std::string> temps;
  return temps;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void removeTempsAndDie(int sig) {
  for (const std::string& path : pendingTemps()) ::unlink(path.c_str());
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Runs change with the handled signals blocked; installs the handler once.
template <typename Change>
void changePending(Change change) {
  static bool installed = false;
  sigset_t block, old;
  sigemptyset(&block);
  for (const int sig : kHandledSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old);
  if (!installed) {
    for (const int sig : kHandledSignals) {
      struct sigaction action {};
      struct sigaction previous {};
      sigaction(sig, nullptr, &previous);
      if (previous.sa_handler == SIG_IGN) continue;  // keep an ignored signal ignored
      action.sa_handler = removeTempsAndDie;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
    installed = true;
  }
  change(pendingTemps());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void forget(const std::string& temp) {
  changePending([&](std::vector<std::string>& temps) {
    const auto it = std::find(temps.begin(), temps.end(), temp);
    if (it != temps.end()) temps.erase(it);
  });
}

bool same(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino};
}

mode_t creationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The absolute path with "." and ".." resolved as far as the path exists.
std::string resolvedPath(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

Problem cannotCreate(const ClaimedOutput& out, int error) {
  return sorryf("cannot create %s %s: %s", out.what.c_str(), out.name.c_str(),
                std::strerror(error));
}

}  // namespace

OutputRegistry::~OutputRegistry() {
  discardOutputs(*this);
}

void addInput(OutputRegistry& registry, int fd) {
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0) registry.inputs.push_back(identityOf(st));
}

void addInput(OutputRegistry& registry, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) registry.inputs.push_back(identityOf(st));
}

Failure claimOutput(OutputRegistry& registry, const std::string& name, const char* what,
                    std::FILE* standard, std::FILE*& stream) {
  if (name == "-") {
    stream = standard;
    return std::nullopt;
  }
  auto out = std::make_unique<ClaimedOutput>();
  out->name = name;
  out->what = what;
  out->target = name;
  // A symbolic link is followed, so that the file it points to is replaced
  // and the link stays.
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path real = fs::canonical(name, ec);
    if (!ec) out->target = real.string();
  }
  out->resolved = resolvedPath(out->target);
  bool special = false;
  if (::stat(out->target.c_str(), &st) == 0) {
    out->existed = true;
    out->identity = identityOf(st);
    if (S_ISDIR(st.st_mode)) return cannotCreate(*out, EISDIR);
    for (const FileIdentity& input : registry.inputs) {
      if (same(input, out->identity))
        return sorryf("%s %s is an input file", what, name.c_str());
    }
    special = !S_ISREG(st.st_mode);
    if (!special && ::access(out->target.c_str(), W_OK) != 0)
      return cannotCreate(*out, errno);
  }
  if (!special) {
    for (const auto& other : registry.outputs) {
      const bool clash = out->existed && other->existed
                             ? same(out->identity, other->identity)
                             : out->resolved == other->resolved;
      if (clash && !other->temp.empty()) {
        return sorryf("%s %s and %s %s are the same file", other->what.c_str(),
                      other->name.c_str(), what, name.c_str());
      }
    }
  }
  if (special) {
    out->file = std::fopen(out->target.c_str(), "w");
    if (out->file == nullptr) return cannotCreate(*out, errno);
  } else {
    const fs::path target(out->target);
    const fs::path folder =
        target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about
    // "." + name.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    int fd = -1;
    changePending([&](std::vector<std::string>& temps) {
      fd = ::mkstemp(pattern.data());
      if (fd >= 0) temps.push_back(pattern);
    });
    if (fd < 0) return cannotCreate(*out, errno);
    out->temp = pattern;
    ::fchmod(fd, out->existed ? (st.st_mode & 07777) : creationMode());
    out->file = ::fdopen(fd, "w");
    if (out->file == nullptr) {
      const int error = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      forget(pattern);
      return cannotCreate(*out, error);
    }
  }
  stream = out->file;
  registry.outputs.push_back(std::move(out));
  return std::nullopt;
}

Failure commitOutputs(OutputRegistry& registry) {
  Failure problem;
  for (const auto& out : registry.outputs) {
    if (out->file == nullptr) continue;
    errno = 0;
    const bool flushed = std::fflush(out->file) == 0 && std::ferror(out->file) == 0;
    const int error = errno != 0 ? errno : EIO;
    const bool closed = std::fclose(out->file) == 0;
    out->file = nullptr;
    if ((!flushed || !closed) && !problem) {
      problem = sorryf("cannot write %s %s: %s", out->what.c_str(), out->name.c_str(),
                       std::strerror(flushed ? errno : error));
    }
  }
  if (problem) {
    discardOutputs(registry);
    return problem;
  }
  for (const auto& out : registry.outputs) {
    if (out->temp.empty()) continue;
    if (std::rename(out->temp.c_str(), out->target.c_str()) != 0 && !problem) {
      problem = sorryf("cannot write %s %s: %s", out->what.c_str(), out->name.c_str(),
                       std::strerror(errno));
      ::unlink(out->temp.c_str());
    }
    forget(out->temp);
    out->temp.clear();
  }
  registry.committed = true;
  return problem;
}

void discardOutputs(OutputRegistry& registry) {
  for (const auto& out : registry.outputs) {
    if (out->file != nullptr) std::fclose(out->file);
    out->file = nullptr;
    if (!out->temp.empty()) {
      ::unlink(out->temp.c_str());
      forget(out->temp);
      out->temp.clear();
    }
  }
}

}  // namespace tj
