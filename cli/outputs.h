// Every file a run writes goes through one registry. An output is checked
// when it is claimed (it can be created, it is no input, no other output
// names the same file), written to a temporary file in the target's folder,
// and renamed into place only when the run succeeds; a run that fails
// leaves every earlier file as it was and no temporary file behind.
#ifndef TJ_CLI_OUTPUTS_H
#define TJ_CLI_OUTPUTS_H

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
  std::string target;    // the path that is replaced on success
  std::string resolved;  // the target's absolute, normalised path
  std::string temp;      // the temporary file; empty when written in place
  std::FILE* file = nullptr;
  bool existed = false;
  FileIdentity identity;  // of the existing target
};

/// The inputs of a run and the outputs it claimed.
struct OutputRegistry {
  std::vector<FileIdentity> inputs;
  std::vector<std::unique_ptr<ClaimedOutput>> outputs;
  bool committed = false;
  OutputRegistry() = default;
  OutputRegistry(const OutputRegistry&) = delete;
  OutputRegistry& operator=(const OutputRegistry&) = delete;
  /// Removes the temporary files of a run that did not commit.
  ~OutputRegistry();
};

/// Records the open descriptor fd (a file, or standard input) as an input.
void addInput(OutputRegistry& registry, int fd);

/// Records the file at path as an input; nothing when there is none.
void addInput(OutputRegistry& registry, const std::string& path);

/// Claims name as an output described as what ("output file", "matrix
/// file"); "-" is standard (returned as it is). On success stream writes to
/// the output. A problem when the name is an input, names the same file as
/// an output claimed before, or cannot be created.
Failure claimOutput(OutputRegistry& registry, const std::string& name, const char* what,
                    std::FILE* standard, std::FILE*& stream);

/// Flushes and closes every claimed output and renames each into place; a
/// problem when one could not be written in full (then none is renamed).
Failure commitOutputs(OutputRegistry& registry);

/// Removes the temporary files now (also on a signal that ends the process).
void discardOutputs(OutputRegistry& registry);

}  // namespace tj

#endif
