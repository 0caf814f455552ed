// Listing the models of a structure file, from a reading of every chain of
// every model.
#include "models.h"

#include <algorithm>
#include <utility>

#include "memory_stream.h"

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
  return std::nullopt;
}

Selection modelSelection(const Selection& selection, const ModelList& models, int model) {
  Selection one = selection;
  one.model = model;
  one.modelsByOrder = models.byOrder;
  return one;
}

}  // namespace tj
