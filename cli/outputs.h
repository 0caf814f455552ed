// Every file a run writes goes through one registry. An output is checked
// when it is claimed (it can be created in its folder and put in place
// there, it is no input, no other output names the same file), written to
// an unnamed file in the target's folder, and linked into place only when
// the run succeeds; a run that fails, or a process that ends by any signal,
// leaves every earlier file as it was and no temporary file behind. The
// result on standard output may be held in the registry too, so that it
// appears only once every file is in place.
#ifndef TJ_CLI_OUTPUTS_H
#define TJ_CLI_OUTPUTS_H

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "memory_stream.h"
#include "problem.h"

namespace tj {

/// A file by device and inode, so that any path to it is recognised.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

/// One claimed output.
struct ClaimedOutput {
  std::string name;      // as the user gave it
  std::string what;      // "output file", "log file", ...
  std::string target;    // the path that is replaced on success (links followed)
  std::string resolved;  // the target's absolute, normalised path
  std::string temp;      // a named temporary file, where the folder takes no unnamed one
  int fd = -1;           // the file written
  bool unnamed = false;  // fd is an unnamed file of the target's folder
  bool inPlace =
      false;           // a special file (a terminal, /dev/null, a pipe) written as it is
  int writeError = 0;  // errno of the first write that failed
  std::FILE* file = nullptr;
  bool existed = false;
  FileIdentity identity;  // of the existing target
};

/// The inputs of a run and the outputs it claimed.
struct OutputRegistry {
  std::vector<FileIdentity> inputs;
  std::vector<std::unique_ptr<ClaimedOutput>> outputs;
  std::FILE* standard = nullptr;       // standard output, when its text is held
  std::unique_ptr<MemoryStream> held;  // what the run wrote for standard output
  bool committed = false;
  OutputRegistry() = default;
  OutputRegistry(const OutputRegistry&) = delete;
  OutputRegistry& operator=(const OutputRegistry&) = delete;
  /// Removes the files of a run that did not commit.
  ~OutputRegistry();
};

/// Records the open descriptor fd (a file, or standard input) as an input.
void addInput(OutputRegistry& registry, int fd);

/// Records the file at path as an input; nothing when there is none.
void addInput(OutputRegistry& registry, const std::string& path);

/// A stream that holds what is written for standard output until the
/// outputs are committed, when it is written to standard (after every file
/// is in place); a run that fails writes nothing there. Outputs named "-"
/// claimed afterwards write to it too.
std::FILE* holdStandardOutput(OutputRegistry& registry, std::FILE* standard);

/// Claims name as an output described as what ("output file", "matrix
/// file"); "-" is standard output (held, when the registry holds it; else
/// standard as it is). On success stream writes to the output. A problem
/// when the name is an input, names the same file as an output claimed
/// before, cannot be created, or could not be put in place at the end (a
/// folder that cannot be written, or a sticky folder and a file of another
/// user). A symbolic link, dangling or not, is written through: the file it
/// points to is replaced or created and the link stays.
Failure claimOutput(OutputRegistry& registry, const std::string& name, const char* what,
                    std::FILE* standard, std::FILE*& stream);

/// Why the last write to stream failed: the errno of the first failed write
/// when stream is a claimed output's (stdio keeps only that one failed), else
/// errno as it stands.
int writeErrno(const OutputRegistry& registry, std::FILE* stream);

/// Flushes every claimed output and links each into place, then writes the
/// held standard output; a problem when one could not be written in full
/// (then no file is put in place and nothing is written to standard
/// output), naming the reason (a full disk, the file-size limit, ...).
Failure commitOutputs(OutputRegistry& registry);

/// Drops every file not put in place and the held standard output.
void discardOutputs(OutputRegistry& registry);

}  // namespace tj

#endif
