// The merge mode of TJSearch.
#include "merge_mode.h"

#include "collection.h"
#include "hit_selection.h"
#include "run_files.h"

namespace tj {

// Combines the shard files named by -merge into one result, which is put in place only once the
// merge has succeeded.
int mergeRun(const SearchSettings& s, std::FILE* out, std::FILE* err) {
  OutputRegistry outputs;
  // Shards are registered before the output is opened, so that -o cannot replace one of them.
  for (const auto& file : s.IMergeFichNames) addInput(outputs, file);
  std::FILE* result = nullptr;
  if (const Failure problem =
          openNamedOutput(outputs, s.OFichName, false, "output file", out, err, result)) {
    return fail(err, *problem);
  }
  if (const Failure problem =
          mergeShards(s.IMergeFichNames, hitChoiceOf(s), result, err)) {
    return fail(err, *problem);
  }
  return finish(outputs, s, result, nullptr, err, kExitSuccess);
}

}  // namespace tj
