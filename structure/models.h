// The models of a structure file: which models have alpha carbons, each
// read from the file's text as a run with -model1 N reads it. Ensembles
// of the batch runs, trajectories given as structure files and the Python
// module's model calls list them here.
#ifndef TJ_STRUCTURE_MODELS_H
#define TJ_STRUCTURE_MODELS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "problem.h"
#include "read.h"
#include "trace.h"

namespace tj {

/// The models of a file with alpha carbons, in file order, by the numbers a
/// selection names them with; byOrder: numbered 1, 2, ... in file order,
/// since the file repeats some MODEL serials (Selection::modelsByOrder).
struct ModelList {
  std::vector<int> numbers;
  bool byOrder = false;
  // Where in the text each model's reading may start (0: at the beginning),
  // so that the models of a long file are read in time linear in it.
  std::vector<std::size_t> starts;
  // The rows (records) of each model come together in the file: no model
  // goes on after another began.
  bool together = false;
};

/// Reads the open input whole into text (kept for reading each model) and
/// lists its models; hetatm counts HETATM alpha carbons of amino acids.
/// Gaps are not warned of here: each model's own reading warns of its own.
Failure listModels(StructureInput& input, const std::string& name, bool hetatm,
                   std::string& text, ModelList& models);

/// The selection of one model of the list (selection's chains and hetatm).
Selection modelSelection(const Selection& selection, const ModelList& models, int model);

/// The part of the text that model number models.numbers[index] is read
/// from with its modelSelection: the same trace and warnings as from the
/// whole text. A PDB model numbered above 1 starts at its MODEL record;
/// the rest, and mmCIF, read the whole text.
std::string_view modelText(std::string_view text, const ModelList& models,
                           std::size_t index);

}  // namespace tj

#endif
