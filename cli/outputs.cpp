// Output files written as unnamed files (O_TMPFILE) of the target's folder
// and linked into place at the end: until then the file has no name, so a
// process ended by any means (SIGKILL, the out-of-memory killer) leaves
// nothing behind. A folder whose file system takes no unnamed file gets a
// named temporary file instead, removed on failure and on the signals that
// can be caught. Special files (a terminal, /dev/null, a pipe) cannot be
// replaced by a rename and are written in place; they are never compared
// with each other, so that several outputs may go to /dev/null.
#include "outputs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "stdstreams.h"

namespace tj {

namespace fs = std::filesystem;

namespace {

// Named files of every registry of the process that are not in place (the
// temporary files of folders without unnamed files, and the name an
// unnamed file has for the instant between its link and the rename over
// the target), for the signal handler that removes them when the process
// is ended early. Changed only with the handled signals blocked, so the
// handler never sees it half-updated.
std::vector<std::string>& pendingTemps() {
  static std::vector<std::string> temps;
  return temps;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

extern "C" void removeTempsAndDie(int sig) {
  for (const std::string& path : pendingTemps()) ::unlink(path.c_str());
  // SIGQUIT ends the process as SIGTERM does, without a core file.
  if (sig == SIGQUIT) {
    const struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
  }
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

void remember(const std::string& temp) {
  changePending([&](std::vector<std::string>& temps) { temps.push_back(temp); });
}

void forget(const std::string& temp) {
  changePending([&](std::vector<std::string>& temps) {
    const auto it = std::find(temps.begin(), temps.end(), temp);
    if (it != temps.end()) temps.erase(it);
  });
}

// Removes a named file that is not in place and forgets it.
void removeTemp(std::string& temp) {
  if (temp.empty()) return;
  ::unlink(temp.c_str());
  forget(temp);
  temp.clear();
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

// The path that name's symbolic links lead to, followed one by one so that a
// dangling link gives the path it names; 0, or the errno.
int followLinks(const std::string& name, std::string& target) {
  fs::path p = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p.string();
      return 0;
    }
    std::error_code ec;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return ec.value();
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return ELOOP;
}

std::string folderOf(const std::string& target) {
  const fs::path p(target);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// A hidden name beside the target: ".NAME." and the suffix.
std::string besideTarget(const std::string& target, const std::string& suffix) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // "." + name.
  std::string hidden = ".";
  hidden += fs::path(target).filename().string();
  hidden += ".";
  hidden += suffix;
  return (fs::path(folderOf(target)) / hidden).string();
}

// Gives the unnamed file open on fd the name path (which must name nothing).
int linkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return 0;
  // Without /proc, by the descriptor itself (which needs more privilege).
  if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
    return 0;
  return errno;
}

// Puts the unnamed file in place: linked as the target when that names
// nothing, else linked under a fresh name and renamed over the target.
int placeUnnamed(const ClaimedOutput& out) {
  if (!out.existed) {
    const int error = linkUnnamed(out.fd, out.target);
    if (error != EEXIST) return error;
  }
  const std::string pid = std::to_string(::getpid());
  for (unsigned counter = 0;; ++counter) {
    const std::string fresh =
        besideTarget(out.target, pid + "-" + std::to_string(counter));
    remember(fresh);
    const int error = linkUnnamed(out.fd, fresh);
    if (error == EEXIST) {
      forget(fresh);
      continue;
    }
    int result = error;
    if (error == 0 && std::rename(fresh.c_str(), out.target.c_str()) != 0) {
      result = errno;
      ::unlink(fresh.c_str());
    }
    forget(fresh);
    return result;
  }
}

// The stream of an output: every write goes to its descriptor, and the
// errno of the first that fails is kept for the message (stdio keeps only
// that some write failed).
ssize_t writeOutput(void* cookie, const char* data, std::size_t size) {
  auto* out = static_cast<ClaimedOutput*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(out->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (out->writeError == 0) out->writeError = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);  // short on failure, which stdio records
}

int closeOutput(void* cookie) {
  auto* out = static_cast<ClaimedOutput*>(cookie);
  const int closed = ::close(out->fd);
  if (closed != 0 && out->writeError == 0) out->writeError = errno;
  out->fd = -1;
  return closed;
}

// Opens the stream over out.fd; the stream closes the descriptor.
int openStream(ClaimedOutput& out) {
  cookie_io_functions_t io{};
  io.write = writeOutput;
  io.close = closeOutput;
  out.file = ::fopencookie(&out, "w", io);
  return out.file != nullptr ? 0 : errno;
}

Problem cannotCreate(const ClaimedOutput& out, int error) {
  return sorryf("cannot create %s %s: %s", out.what.c_str(), out.name.c_str(),
                std::strerror(error));
}

// A problem when the target, which exists, could not be replaced at the end:
// it cannot be written, or it lies in a sticky folder (such as /tmp) and
// belongs to another user, whose file only its owner may replace.
Failure replaceable(const ClaimedOutput& out, const struct stat& target,
                    const struct stat& folder) {
  if (::access(out.target.c_str(), W_OK) != 0) return cannotCreate(out, errno);
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && target.st_uid != me &&
      folder.st_uid != me) {
    return sorryf("cannot replace %s %s: it belongs to another user, in a sticky folder",
                  out.what.c_str(), out.name.c_str());
  }
  return std::nullopt;
}

// Creates the file out is written to: an unnamed file of the folder, or a
// named temporary one where the file system takes none; 0, or the errno.
int createFile(ClaimedOutput& out, const std::string& folder, mode_t mode) {
  out.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (out.fd >= 0) {
    out.unnamed = true;
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  std::string pattern = besideTarget(out.target, "XXXXXX");
  int error = 0;
  changePending([&](std::vector<std::string>& temps) {
    out.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (out.fd >= 0) temps.push_back(pattern);
    error = errno;
  });
  if (out.fd < 0) return error;
  out.temp = pattern;
  return 0;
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

std::FILE* holdStandardOutput(OutputRegistry& registry, std::FILE* standard) {
  registry.standard = standard;
  registry.held = std::make_unique<MemoryStream>();
  if (registry.held->stream == nullptr) throw std::bad_alloc();
  return registry.held->stream;
}

Failure claimOutput(OutputRegistry& registry, const std::string& name, const char* what,
                    std::FILE* standard, std::FILE*& stream) {
  if (name == "-") {
    stream = registry.held ? registry.held->stream : standard;
    return std::nullopt;
  }
  auto out = std::make_unique<ClaimedOutput>();
  out->name = name;
  out->what = what;
  if (const int error = followLinks(name, out->target)) return cannotCreate(*out, error);
  out->resolved = resolvedPath(out->target);
  const std::string folder = folderOf(out->target);
  struct stat st {};
  struct stat folderStat {};
  if (::stat(out->target.c_str(), &st) == 0) {
    out->existed = true;
    out->identity = identityOf(st);
    if (S_ISDIR(st.st_mode)) return cannotCreate(*out, EISDIR);
    for (const FileIdentity& input : registry.inputs) {
      if (same(input, out->identity))
        return sorryf("%s %s is an input file", what, name.c_str());
    }
    out->inPlace = !S_ISREG(st.st_mode);
  }
  if (!out->inPlace) {
    if (::stat(folder.c_str(), &folderStat) != 0) return cannotCreate(*out, errno);
    if (out->existed) {
      if (Failure problem = replaceable(*out, st, folderStat)) return problem;
    }
    for (const auto& other : registry.outputs) {
      const bool clash = out->existed && other->existed
                             ? same(out->identity, other->identity)
                             : out->resolved == other->resolved;
      if (clash && !other->inPlace) {
        return sorryf("%s %s and %s %s are the same file", other->what.c_str(),
                      other->name.c_str(), what, name.c_str());
      }
    }
  }
  if (out->inPlace) {
    out->fd = ::open(out->target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out->fd < 0) return cannotCreate(*out, errno);
  } else {
    if (const int error = createFile(*out, folder, 0666))
      return cannotCreate(*out, error);
    // The file gets the mode of the one it replaces, or the usual mode of a
    // new file.
    if (out->existed || !out->unnamed)
      ::fchmod(out->fd, out->existed ? (st.st_mode & 07777) : creationMode());
  }
  if (const int error = openStream(*out)) {
    ::close(out->fd);
    removeTemp(out->temp);
    return cannotCreate(*out, error);
  }
  stream = out->file;
  registry.outputs.push_back(std::move(out));
  return std::nullopt;
}

int writeErrno(const OutputRegistry& registry, std::FILE* stream) {
  const int error = errno;
  for (const auto& out : registry.outputs) {
    if (out->file == stream && out->writeError != 0) return out->writeError;
  }
  return error;
}

Failure commitOutputs(OutputRegistry& registry) {
  Failure problem;
  for (const auto& out : registry.outputs) {
    if (out->file == nullptr || problem) continue;
    errno = 0;
    const bool flushed = std::fflush(out->file) == 0 && std::ferror(out->file) == 0;
    if (!flushed) {
      const int error = out->writeError != 0 ? out->writeError : errno != 0 ? errno : EIO;
      problem = sorryf("cannot write %s %s: %s", out->what.c_str(), out->name.c_str(),
                       std::strerror(error));
    }
  }
  if (problem) {
    discardOutputs(registry);
    return problem;
  }
  for (const auto& out : registry.outputs) {
    if (out->file == nullptr) continue;
    int error = 0;
    if (out->unnamed) {
      error = placeUnnamed(*out);
    } else if (!out->temp.empty() &&
               std::rename(out->temp.c_str(), out->target.c_str()) == 0) {
      forget(out->temp);
      out->temp.clear();
    } else if (!out->temp.empty()) {
      error = errno;
    }
    std::fclose(out->file);  // an unnamed file not linked is gone with it
    out->file = nullptr;
    removeTemp(out->temp);
    if (error != 0 && !problem) {
      problem = sorryf("cannot write %s %s: %s", out->what.c_str(), out->name.c_str(),
                       std::strerror(error));
    }
  }
  registry.committed = true;
  if (registry.held && !problem) {
    registry.held->giveTo(registry.standard);
    if (!flushedCleanly(registry.standard))
      problem = sorryf("cannot write the result: %s", std::strerror(errno));
  }
  registry.held.reset();
  return problem;
}

void discardOutputs(OutputRegistry& registry) {
  for (const auto& out : registry.outputs) {
    if (out->file != nullptr) std::fclose(out->file);
    out->file = nullptr;
    removeTemp(out->temp);
  }
  registry.held.reset();
}

}  // namespace tj
