// The _atom_site interpretation of the streaming mmCIF reader: the CIF text
// passes once through the tokenizer (cif_tokenizer.h), which gives out the
// rows of the first data block's _atom_site category. Only the columns the
// trace needs are kept from each row, and a row is interpreted as soon as it
// is complete: Cartn_x/y/z are needed; group_PDB, label_alt_id,
// pdbx_PDB_model_num and the author identifiers are used when present. An
// alpha carbon is one by the one rule (alpha_carbon.h), a row without
// group_PDB counting as an ATOM record and a null alternate location ("."
// or "?") as none. Without chosen chains the trace is the chain
// (auth_asym_id) of the first alpha carbon of the model, up to the first
// row of another chain or model; chosen chains are joined in the order
// listed. The rest of the file is still tokenized, so that a fault after the
// trace is found as well.
#include "mmcif.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alpha_carbon.h"
#include "cif_tokenizer.h"
#include "memory_stream.h"
#include "numbers.h"
#include "text_escape.h"

namespace tj {

namespace {

constexpr std::string_view kCategory = "_atom_site.";

// a == b, for the short identifiers of a row (a model number, a chain)
// compared on every row, without a call to compare them.
bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

void addOnce(std::vector<std::string>& list, std::string_view item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.emplace_back(item);
}

// Column positions in the _atom_site table, -1 where the file has none.
struct Columns {
  int group = -1, atom = -1, alt = -1, element = -1, x = -1, y = -1, z = -1;
  int chain = -1, model = -1, seq = -1, icode = -1, resName = -1;
};

// The column named name (or else fallback) among the category's tags,
// given in lower case.
int column(const std::vector<std::string>& tags, std::string_view name,
           std::string_view fallback = {}) {
  for (const std::string_view wanted : {name, fallback}) {
    if (wanted.empty()) continue;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      const std::string_view tag = tags[i];
      if (tag.size() == kCategory.size() + wanted.size() &&
          tag.substr(kCategory.size()) == wanted) {
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

Columns findColumns(const std::vector<std::string>& tags) {
  Columns c;
  c.x = column(tags, "cartn_x");
  c.y = column(tags, "cartn_y");
  c.z = column(tags, "cartn_z");
  c.group = column(tags, "group_pdb");
  c.atom = column(tags, "auth_atom_id", "label_atom_id");
  c.alt = column(tags, "label_alt_id");
  c.element = column(tags, "type_symbol");
  c.chain = column(tags, "auth_asym_id", "label_asym_id");
  c.model = column(tags, "pdbx_pdb_model_num");
  c.seq = column(tags, "auth_seq_id", "label_seq_id");
  c.icode = column(tags, "pdbx_pdb_ins_code");
  c.resName = column(tags, "auth_comp_id", "label_comp_id");
  return c;
}

// Picks the trace out of the rows of the _atom_site table, one row at a
// time, by the selection's rules; a row's values are its fields with null
// values empty.
struct TraceRows final : CifRows {
  const Selection& selection;
  Trace& trace;
  std::FILE* warnings;
  SelectionMiss* miss;
  Columns c;
  bool finished = false;               // the trace is complete, or a row was bad
  std::optional<ReadProblem> problem;  // of the columns, or of a row
  std::size_t index = 0;               // rows seen
  long modelRows = 0;                  // rows seen of the current model
  int wantedModel = 0;
  bool listing = false;
  bool oneChain = false;  // reading ends with the first chain (or model)
  std::string chain;      // without chosen chains, the first alpha carbon's
  bool started = false;
  std::string lastModelText;  // of the row before, and its model number
  int model = 1;
  int modelRuns = 0;                          // runs of rows of one model number so far
  int highestModel = 0;                       // of the models noted in miss
  std::optional<std::string> lastNotedChain;  // the chain last noted in miss
  std::vector<long> lastSeq;                  // the last residue number of each chain
  std::vector<int> listed;                    // the listed chain of each point kept

  TraceRows(const Selection& s, Trace& t, std::FILE* w, SelectionMiss* m)
      : selection(s), trace(t), warnings(w), miss(m) {
    listing = !selection.chains.empty();
    oneChain = !listing && !selection.allChains;
  }

  void columns(const std::vector<std::string>& tags, std::vector<char>& wanted) override;
  bool done() const override { return finished; }
  bool checkRest() const override { return !selection.modelRowsTogether; }
  void row(const CifRow& values) override;
};

void TraceRows::columns(const std::vector<std::string>& tags, std::vector<char>& wanted) {
  c = findColumns(tags);
  if (c.x < 0 || c.y < 0 || c.z < 0) {
    problem =
        ReadProblem{0, "mmCIF _atom_site loop without Cartn_x, Cartn_y and Cartn_z", 0};
  } else if (c.atom < 0) {
    problem = ReadProblem{0, "mmCIF _atom_site loop without atom names", 0};
  }
  if (problem) finished = true;
  for (const int col : {c.group, c.atom, c.alt, c.element, c.x, c.y, c.z, c.chain,
                        c.model, c.seq, c.icode, c.resName}) {
    if (col >= 0) wanted[static_cast<std::size_t>(col)] = 1;
  }
}

void TraceRows::row(const CifRow& values) {
  if (finished) return;
  // Only the columns this row needs are looked up: most rows are no alpha
  // carbon, told by their atom name.
  const auto field = [&](int col) {
    return col < 0 ? std::string_view() : values[static_cast<std::size_t>(col)];
  };
  ++index;
  // Rows come in runs of one model and one chain: the lists of models and
  // chains are looked up only where the text of either changes.
  const std::string_view modelText = field(c.model);
  if (index == 1 || !same(modelText, lastModelText)) {
    lastModelText.assign(modelText);
    const int before = model;
    ++modelRuns;
    model = selection.modelsByOrder ? modelRuns
            : c.model < 0           ? 1
                                    : static_cast<int>(leadingInteger(modelText));
    if (model != before) modelRows = 0;
    // Models mostly come in rising order: only a number not above the
    // highest so far is looked for, so that millions of models cost no
    // search of the list each.
    if (miss != nullptr && (miss->models.empty() || model > highestModel ||
                            std::find(miss->models.begin(), miss->models.end(), model) ==
                                miss->models.end())) {
      miss->models.push_back(model);
      highestModel = std::max(highestModel, model);
    }
    lastNotedChain.reset();
  }
  if (index == 1) wantedModel = selection.model > 0 ? selection.model : model;
  // The row's place among the model's atoms, as a trajectory holds them.
  const long place = modelRows++;
  if (model == wantedModel) trace.modelAtoms = std::max(trace.modelAtoms, modelRows);
  const std::string_view rowChain = field(c.chain);
  if (model == wantedModel && miss != nullptr &&
      (!lastNotedChain || !same(*lastNotedChain, rowChain)) &&
      (c.group < 0 || field(c.group) == "ATOM")) {
    addOnce(miss->chains, rowChain);
    lastNotedChain = std::string(rowChain);
  }
  if (model != wantedModel && !selection.allModels) {
    // Past the chosen model's rows: when a model's rows come together, none
    // of it follows.
    if (started && (oneChain || selection.modelRowsTogether)) finished = true;
    return;
  }
  if (started && oneChain && !same(rowChain, chain)) {
    finished = true;
    return;
  }
  AtomSite atom;
  atom.atomName = field(c.atom);
  if (atom.atomName != "CA") return;  // no alpha carbon (alpha_carbon.h)
  const std::string_view group = field(c.group);
  atom.record = c.group < 0 || group == "ATOM" ? AtomRecord::kAtom
                : group == "HETATM"            ? AtomRecord::kHetatm
                                               : AtomRecord::kOther;
  atom.altLoc = field(c.alt);
  atom.resName = field(c.resName);
  atom.element = field(c.element);
  if (!isAlphaCarbon(atom, selection.hetatm)) return;
  const std::string_view resName = atom.resName;
  const int listedAt = listedChain(selection, rowChain);
  if (listedAt < 0) return;
  PointRecord point;
  const int cols[3] = {c.x, c.y, c.z};
  for (int k = 0; k < 3; ++k) {
    const std::string_view value = field(cols[k]);
    if (!parseFiniteDouble(value, point.xyz[k])) {
      problem = ReadProblem{0,
                            "atom " + std::to_string(index) + " of _atom_site: Cartn_" +
                                static_cast<char>('x' + k) +
                                " is not a number: " + quotedValue(value),
                            0};
      finished = true;
      return;
    }
  }
  const std::string_view icode = field(c.icode);
  point.chain = rowChain;
  point.seq = leadingInteger(field(c.seq));
  point.icode = icode.empty() ? ' ' : icode[0];
  point.name = resName;
  point.model = model;
  point.atom = place;
  chain = rowChain;
  appendPoint(trace, point);
  warnOfGap(trace, lastSeq, selection, warnings);
  if (listing) listed.push_back(listedAt);
  started = true;
}

}  // namespace

std::optional<ReadProblem> readMmcif(LineReader& reader, const Selection& selection,
                                     Trace& trace, std::FILE* warnings,
                                     SelectionMiss* miss) {
  trace.format = StructureFormat::kMmcif;
  // A file that turns out not to be CIF gives no warnings.
  MemoryStream held;
  if (held.stream == nullptr) return ReadProblem{0, "", ENOMEM};
  TraceRows rows(selection, trace, held.stream, miss);
  CifPass pass;
  if (auto problem = readCif(reader, kCategory, rows, pass)) {
    trace.xyz.clear();
    trace.keys.clear();
    trace.chains.clear();
    trace.chainModels.clear();
    trace.residues.clear();
    if (miss != nullptr) *miss = SelectionMiss{};
    return problem;
  }
  held.giveTo(warnings);
  if (pass.blocks == 0) return ReadProblem{0, "mmCIF file without a data block", 0};
  if (!pass.categoryFound || pass.categoryEmpty)
    return ReadProblem{0, "mmCIF file without an _atom_site loop", 0};
  if (rows.problem) return rows.problem;
  if (rows.listing) orderByListedChains(selection, rows.listed, trace, miss);
  return std::nullopt;
}

std::optional<ReadProblem> readMmcif(const std::string& text, const std::string& /*name*/,
                                     const Selection& selection, Trace& trace,
                                     std::FILE* warnings, SelectionMiss* miss) {
  LineReader reader = makeLineReader(std::string_view(text));
  return readMmcif(reader, selection, trace, warnings, miss);
}

}  // namespace tj
