// However a run ends (a full disk, the file-size limit, memory running out,
// a signal, SIGKILL), the folder of its outputs is left as it was, or with
// every output in place, and never with a temporary file; standard output
// shows the result only once every output is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

namespace fs = std::filesystem;

namespace {

// Runs inside the child through a RunHooks callback, so the cap never touches the test process.
// Soft and hard limit are set alike, so an unprivileged run cannot raise its own cap again.
// Failure leaves by _exit with 126, a status no case expects, so a run without its limit cannot
// pass as a good one.
void limit(int resource, rlim_t bytes) {
  const struct rlimit r { bytes, bytes };
  if (setrlimit(resource, &r) != 0) _exit(126);
}

// Runs the child as an unprivileged user when the tests run as root, so
// that folder permissions apply.
void asOtherUser() {
  // The group goes first: once setuid has given up root, setgid would be refused. When the tests
  // are not run as root, nothing changes and the child keeps its user.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
}

// True once process pid holds an unnamed file of folder dir open.
bool holdsUnnamedFile(pid_t pid, const std::string& dir) {
  // The error code keeps a process that has already gone, or a descriptor closed between the
  // listing and read_symlink, from throwing; such entries just count as no match.
  std::error_code ec;
  for (const auto& fd :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string to = fs::read_symlink(fd.path(), ec).string();
    // Linux shows a file opened with O_TMPFILE as its folder, then "/#", the inode number and "
    // (deleted)", so a prefix test finds it. The link holds the resolved path, hence dir must not
    // itself run through a symbolic link.
    if (!ec && to.rfind(dir + "/#", 0) == 0) return true;
  }
  return false;
}

// mmCIF text of a straight trace of as many alpha carbons as are asked for,
// written to fd until the reader goes away (then write fails: SIGPIPE is
// ignored by the tests).
void writeTrace(int fd, long points) {
  std::string text =
      "data_t\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.label_atom_id\n"
      "_atom_site.label_comp_id\n_atom_site.auth_asym_id\n_atom_site.auth_seq_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
  // A negative count means no end: the loop then stops only through a failed write. Point i lies
  // at x = 3.8 * i, so the first three are at 3.8, 7.6 and 11.4.
  for (long i = 1; points < 0 || i <= points; ++i) {
    text += "ATOM " + std::to_string(i) + " CA ALA A " + std::to_string(i) + " " +
            std::to_string(3.8 * static_cast<double>(i)) + " 0 0\n";
    // Text goes out in blocks of at least 65536 bytes. A trace of 100 points stays far below that
    // and is sent whole by the write after the loop.
    if (text.size() < (1 << 16)) continue;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
    text.clear();
  }
  if (!text.empty() && write(fd, text.data(), text.size()) < 0) return;
}

// Gives each test a fresh folder with three structure inputs, one older output and a FIFO. The
// tests compare snapshots of this folder, so whatever they add themselves must be there before the
// first snapshot.
class OutputEnds : public testing::Test {
 protected:
  void SetUp() override {
    // Without this, writing to the FIFO after a run has died would kill the test process instead
    // of returning an error to writeTrace.
    std::signal(SIGPIPE, SIG_IGN);
    dir = tmp.path;
    // A child switched by asOtherUser must be able to enter this folder and read its inputs,
    // though not write to it.
    fs::permissions(dir, fs::perms(0755));
    fs::copy_file(std::string(TEST_DATA_DIR) + "/scan_reference.pdb", dir + "/a.pdb");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/scan_model.pdb", dir + "/b.pdb");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/fragment.xyz", dir + "/q.xyz");
    // Several cases name m.txt as their -matrix output, so a failed run that truncated or replaced
    // it would show up in the snapshot.
    writeFile(dir + "/m.txt", "the matrix of an earlier run\n");
    fifo = dir + "/feed";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  }
  TempDir tmp;
  std::string dir;
  std::string fifo;  // a run's standard input, fed by the test
};

TEST_F(OutputEnds, FailedRunsLeaveTheFolderAsItWas) {
  const std::string tjscore = TJSCORE_BIN, tjsearch = TJSEARCH_BIN;
  // The limit holds for each file, not for their sum. Passing it also raises SIGXFSZ, whose
  // default action ends a process, so the expected status 255 and message need a run that survives
  // the signal.
  const auto fileSizeLimit = [] { limit(RLIMIT_FSIZE, 600); };
  // 64 << 20 is 67108864 bytes (64 MiB) of address space, which the endless trace from
  // feedWithoutEnd is bound to exhaust.
  const auto memoryLimit = [] { limit(RLIMIT_AS, rlim_t{64} << 20); };
  // Feeds the first part of a trace, then signals the run once it holds
  // its outputs.
  const auto endBy = [this](int sig) {
    return [this, sig](pid_t pid) {
      // Opening a FIFO for writing blocks until the other side opens it for reading, so feeding
      // starts only once the run's standard input is connected.
      const int fd = open(fifo.c_str(), O_WRONLY);
      writeTrace(fd, 100);
      // Waits at most 1000 * 10 ms, about 10 seconds, then signals anyway, so a run that never
      // opens its outputs cannot hang the test.
      for (int i = 0; i < 1000 && !holdsUnnamedFile(pid, dir); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The signal is sent before close: while the FIFO stays open the run sees no end of input
      // and cannot finish normally first.
      kill(pid, sig);
      close(fd);
    };
  };
  // Needs no signal: when the run gives up and its reading end closes, the next write fails and
  // writeTrace returns.
  const auto feedWithoutEnd = [this](pid_t) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    writeTrace(fd, -1);
    close(fd);
  };
  const std::vector<std::string> scoreOutputs = {"-matrix", "m.txt",    "-sup",
                                                 "s.pdb",   "-profout", "p.tsv"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), scoreOutputs.begin(), scoreOutputs.end());
    return args;
  };
  // The first hook acts in the child before the program starts, the second in the test while it
  // runs. A death by signal is expected as 128 plus its number, so SIGKILL (9) gives 137 and
  // SIGTERM (15) gives 143.
  struct Case {
    const char* name;
    const std::string& program;
    std::vector<std::string> args;
    RunHooks hooks;
    int status;
    std::string err;  // the first line
  } cases[] = {
      {"a full device",
       tjscore,
       {"a.pdb", "b.pdb", "-matrix", "/dev/full"},
       {},
       255,
       "Sorry: cannot write matrix file /dev/full: No space left on device"},
      {"a full device after a file",
       tjscore,
       with({"a.pdb", "b.pdb", "-pairs", "/dev/full"}),
       {},
       255,
       "Sorry: cannot write pairs file /dev/full: No space left on device"},
      {"the file-size limit",
       tjscore,
       with({"a.pdb", "b.pdb"}),
       {fileSizeLimit, {}},
       255,
       "Sorry: cannot write superposed file s.pdb: File too large"},
      {"the file-size limit in a scan",
       tjsearch,
       {"-scan", "-if", "q.xyz", "-ip", "a.pdb", "-min", "-1", "-o", "out.tsv", "-olog",
        "log.txt"},
       {fileSizeLimit, {}},
       255,
       "Sorry: cannot write the result to out.tsv: File too large"},
      {"memory running out",
       tjscore,
       with({"-", "a.pdb"}),
       {memoryLimit, feedWithoutEnd},
       255,
       "Sorry: out of memory while reading -"},
      {"SIGKILL", tjscore, with({"a.pdb", "-"}), {{}, endBy(SIGKILL)}, 128 + SIGKILL, ""},
      {"SIGTERM", tjscore, with({"a.pdb", "-"}), {{}, endBy(SIGTERM)}, 128 + SIGTERM, ""},
      {"SIGQUIT", tjscore, with({"a.pdb", "-"}), {{}, endBy(SIGQUIT)}, 128 + SIGQUIT, ""},
  };
  // Taken once for all cases, which share the folder without a reset; a file left by one case
  // therefore fails the later ones too.
  const auto before = snapshot(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // AddressSanitizer reserves a huge range of addresses for its shadow memory, so a program
    // built with it could not start under the 64 MiB limit.
    if (kAddressSanitizer && std::string(c.name) == "memory running out") continue;
    // Only cases with a whileRunning hook read from the FIFO; without a writer, opening it for
    // reading would block.
    const RunResult r = runProgram(c.program, c.args, dir, c.hooks,
                                   c.hooks.whileRunning ? fifo : "/dev/null");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(firstLine(r.err), c.err) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST_F(OutputEnds, EmptyOutputNamesAreRefused) {
  const std::string tjscore = TJSCORE_BIN, tjsearch = TJSEARCH_BIN;
  const std::vector<std::string> pair = {"a.pdb", "b.pdb"},
                                 ensemble = {"-ensemble", "a.pdb"},
                                 search = {"-if", "q.xyz", "-ip", "a.pdb"};
  struct Case {
    const std::string& program;
    const std::vector<std::string>& words;
    const char* option;
  } cases[] = {
      {tjscore, pair, "-matrix"},    {tjscore, pair, "-sup"},
      {tjscore, pair, "-pairs"},     {tjscore, pair, "-profout"},
      {tjscore, pair, "-plot"},      {tjscore, ensemble, "-o"},
      {tjscore, ensemble, "-table"}, {tjscore, ensemble, "-heatmap"},
      {tjsearch, search, "-o"},      {tjsearch, search, "-olog"},
      {tjsearch, search, "-makedb"},
  };
  const auto before = snapshot(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // A copy, because the word lists are shared by reference between cases and must not gather the
    // options of earlier ones.
    std::vector<std::string> args = c.words;
    args.insert(args.end(), {c.option, ""});
    const RunResult r = runProgram(c.program, args, dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Sorry: option " + std::string(c.option) +
                         " needs a file name, not an empty word\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(snapshot(dir), before);
}

TEST_F(OutputEnds, FoldersThatCannotTakeTheOutputAreRefusedBeforeTheWork) {
  fs::create_directory(dir + "/closed");
  writeFile(dir + "/closed/m.txt", "kept\n");
  // Without write permission on the folder no entry can be added or replaced, so even the existing
  // closed/m.txt is expected to be refused.
  fs::permissions(dir + "/closed", fs::perms(0555));
  fs::create_directory(dir + "/shared");
  writeFile(dir + "/shared/m.txt", "another user's\n");
  // The file itself is writable by everyone, but in a sticky folder only the owner of the file or
  // folder, or root, may rename over it or remove it. That isolates the case of a file that can be
  // written but not replaced.
  fs::permissions(dir + "/shared/m.txt", fs::perms(0666));
  fs::permissions(dir + "/shared", fs::perms(01777));
  const bool root = geteuid() == 0;  // then the runs are another user's
  struct Case {
    const char* output;
    const char* err;
  } cases[] = {
      {"closed/new.txt",
       "Sorry: cannot create matrix file closed/new.txt: Permission denied"},
      {"closed/m.txt",
       "Sorry: cannot create matrix file closed/m.txt: Permission denied"},
      {"shared/m.txt",
       "Sorry: cannot replace matrix file shared/m.txt: it belongs to another user, in a "
       "sticky folder"},
  };
  const auto before = snapshot(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // Without root asOtherUser changes nothing, so the run would own shared/m.txt and could
    // rightly replace it.
    if (!root && std::string(c.output).rfind("shared", 0) == 0)
      continue;  // owns the file
    const RunResult r = runProgram(TJSCORE_BIN, {"a.pdb", "b.pdb", "-matrix", c.output},
                                   dir, RunHooks{asOtherUser, {}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, std::string(c.err) + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(snapshot(dir), before);
  // Removing closed/m.txt needs write permission on its folder, so an unprivileged cleanup would
  // fail without this.
  fs::permissions(dir + "/closed", fs::perms(0755));
}

TEST_F(OutputEnds, LinksAreWrittenThroughAndTheResultFollowsTheFiles) {
  fs::create_directory(dir + "/out");
  // Link targets are relative to the folder holding the link. The matrix thus goes from chain to
  // dangling to out/matrix.txt, a file the run has to create, while -sup through link replaces the
  // text of m.txt.
  fs::create_symlink("out/matrix.txt", dir + "/dangling");  // names no file yet
  fs::create_symlink("m.txt", dir + "/link");               // names a file
  fs::create_symlink("dangling", dir + "/chain");           // a link to a link
  const RunResult r =
      runProgram(TJSCORE_BIN,
                 {"a.pdb", "b.pdb", "-matrix", "chain", "-sup", "link", "-profout", "-"},
                 dir, "", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("window_start\t", 0), 0u);  // the profile, then the line
  EXPECT_NE(r.out.find("\nTJscore="), std::string::npos);
  const auto after = snapshot(dir);
  // The links must still be links with their old targets: an output renamed over the name given
  // would have turned them into plain files.
  EXPECT_EQ(after.at("/chain"), "-> dangling");
  EXPECT_EQ(after.at("/dangling"), "-> out/matrix.txt");
  EXPECT_EQ(after.at("/link"), "-> m.txt");
  EXPECT_EQ(readFile(dir + "/out/matrix.txt").rfind("# Rigid motion", 0), 0u);
  EXPECT_EQ(readFile(dir + "/m.txt").rfind("HEADER", 0), 0u);
  // The ten entries are a.pdb, b.pdb, q.xyz, m.txt, feed, dangling, link, chain, out and
  // out/matrix.txt; a leftover temporary file would make eleven.
  EXPECT_EQ(after.size(), 10u)
      << "no other file";  // 5 inputs, feed, 3 links, out/, 1 file
}

}  // namespace
