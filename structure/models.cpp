// Listing the models of a structure file, from a reading of every chain of
// every model.
#include "models.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "memory_stream.h"
#include "pdb.h"

namespace tj {

namespace {

// The model numbers of a trace's chains, each once, in file order.
std::vector<int> modelNumbers(const Trace& trace) {
  std::vector<int> numbers;
  for (const int m : trace.chainModels) {
    if (std::find(numbers.begin(), numbers.end(), m) == numbers.end())
      numbers.push_back(m);
  }
  return numbers;
}

}  // namespace

Failure listModels(StructureInput& input, const std::string& name, bool hetatm,
                   std::string& text, ModelList& models) {
  Selection every;
  every.hetatm = hetatm;
  every.allChains = every.allModels = true;
  Trace all;
  all.keepResidues = false;
  {
    MemoryStream ignored;
    if (ignored.stream == nullptr) return sorry("cannot read " + name + ": no memory");
    if (const Failure problem = readStructure(
            input, name, ReadRequest{every, CoordinateText::kRefused, &text}, all,
            ignored.stream)) {
      return problem;
    }
  }
  models.numbers = modelNumbers(all);
  models.byOrder = false;
  // Models whose serials repeat are told apart by their order in the file:
  // read again numbered so, they are more.
  Selection ordered = every;
  ordered.modelsByOrder = true;
  Trace byOrder;
  byOrder.keepResidues = false;
  MemoryStream ignored;
  if (ignored.stream == nullptr) return sorry("cannot read " + name + ": no memory");
  StructureInput again;
  openStructureText(text, again);
  if (const Failure problem =
          readStructure(again, name, ReadRequest{ordered}, byOrder, ignored.stream)) {
    return problem;
  }
  std::vector<int> inOrder = modelNumbers(byOrder);
  if (inOrder.size() > models.numbers.size()) {
    models.numbers = std::move(inOrder);
    models.byOrder = true;
  }
  // Each model's chains in one run: no model number comes back after
  // another's.
  models.together = true;
  std::unordered_set<int> ended;
  for (std::size_t k = 1; k < all.chainModels.size(); ++k) {
    if (all.chainModels[k] == all.chainModels[k - 1]) continue;
    ended.insert(all.chainModels[k - 1]);
    if (ended.count(all.chainModels[k]) != 0) models.together = false;
  }
  models.starts.assign(models.numbers.size(), 0);
  if (all.format == StructureFormat::kPdb && !models.byOrder) {
    // The serials are each other's: a model's reading skips every record
    // before its own MODEL record (but for model 1, which takes atoms
    // before any MODEL record too).
    std::unordered_map<long, std::size_t> first;
    for (const auto& [serial, at] : modelRecordStarts(text)) first.emplace(serial, at);
    for (std::size_t k = 0; k < models.numbers.size(); ++k) {
      const auto found = first.find(models.numbers[k]);
      if (models.numbers[k] > 1 && found != first.end()) models.starts[k] = found->second;
    }
  }
  return std::nullopt;
}

std::string_view modelText(std::string_view text, const ModelList& models,
                           std::size_t index) {
  const std::size_t at = index < models.starts.size() ? models.starts[index] : 0;
  return at < text.size() ? text.substr(at) : text;
}

Selection modelSelection(const Selection& selection, const ModelList& models, int model) {
  Selection one = selection;
  one.model = model;
  one.modelsByOrder = models.byOrder;
  one.modelRowsTogether = models.together;
  return one;
}

}  // namespace tj
