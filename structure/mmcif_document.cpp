// mmCIF reader through a whole CIF document, the reference that the
// streaming reader (mmcif.cpp) is checked against: the CIF syntax is parsed
// by gemmi's CIF parser into a document held whole in memory; this file
// only interprets the _atom_site loop, finding its columns by name:
// Cartn_x/y/z are needed; group_PDB, label_alt_id, pdbx_PDB_model_num and
// the author identifiers are used when present. An alpha carbon is one by
// the one rule (alpha_carbon.h), a row without group_PDB counting as an ATOM
// record and a null alternate location ("." or "?") as none. Without chosen
// chains the trace is the chain (auth_asym_id) of the first alpha carbon of
// the model, up to the first row of another chain or model; chosen chains
// are joined in the order listed.
#include "mmcif_document.h"

#include <algorithm>
#include <exception>
#include <gemmi/cif.hpp>

#include "alpha_carbon.h"
#include "numbers.h"
#include "text_escape.h"

namespace tj {

namespace cif = gemmi::cif;

namespace {

// Column positions of the loop, -1 where the file has none.
struct Columns {
  int group = -1, atom = -1, alt = -1, element = -1, x = -1, y = -1, z = -1;
  int chain = -1, model = -1, seq = -1, icode = -1, resName = -1;
};

int column(cif::Table& table, const char* name, const char* fallback = nullptr) {
  cif::Table::Row tags = table.tags();
  for (const char* tag : {name, fallback}) {
    if (tag == nullptr) continue;
    // gemmi::iequal wants its second argument in lower case.
    const std::string wanted = gemmi::to_lower(std::string("_atom_site.") + tag);
    for (std::size_t i = 0; i < table.width(); ++i) {
      if (gemmi::iequal(tags[static_cast<int>(i)], wanted)) return static_cast<int>(i);
    }
  }
  return -1;
}

std::string field(const cif::Table::Row& row, int col) {
  if (col < 0) return {};
  const std::string& raw = row[col];
  return cif::is_null(raw) ? std::string() : cif::as_string(raw);
}

void addOnce(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

namespace {

// The trace from a parsed document; gemmi reports what it cannot make sense
// of (a loop that mixes categories, say) by throwing, which the caller turns
// into a message.
std::optional<ReadProblem> readDocument(cif::Document& doc, const Selection& selection,
                                        Trace& trace, std::FILE* warnings,
                                        SelectionMiss* miss) {
  if (doc.blocks.empty()) return ReadProblem{0, "mmCIF file without a data block", 0};
  cif::Table table = doc.blocks[0].find_mmcif_category("_atom_site.");
  Columns c;
  c.x = column(table, "Cartn_x");
  c.y = column(table, "Cartn_y");
  c.z = column(table, "Cartn_z");
  if (!table.ok() || table.length() == 0) {
    return ReadProblem{0, "mmCIF file without an _atom_site loop", 0};
  }
  if (c.x < 0 || c.y < 0 || c.z < 0) {
    return ReadProblem{0, "mmCIF _atom_site loop without Cartn_x, Cartn_y and Cartn_z",
                       0};
  }
  c.group = column(table, "group_PDB");
  c.atom = column(table, "auth_atom_id", "label_atom_id");
  c.alt = column(table, "label_alt_id");
  c.element = column(table, "type_symbol");
  c.chain = column(table, "auth_asym_id", "label_asym_id");
  c.model = column(table, "pdbx_PDB_model_num");
  c.seq = column(table, "auth_seq_id", "label_seq_id");
  c.icode = column(table, "pdbx_PDB_ins_code");
  c.resName = column(table, "auth_comp_id", "label_comp_id");
  if (c.atom < 0) return ReadProblem{0, "mmCIF _atom_site loop without atom names", 0};

  // A model is a run of rows of one model number; by order, the runs are
  // numbered 1, 2, ... (Selection::modelsByOrder).
  std::string lastModelText;
  int modelRuns = 0;
  const auto modelOf = [&](const cif::Table::Row& row) {
    const std::string text = c.model < 0 ? std::string() : field(row, c.model);
    if (modelRuns == 0 || text != lastModelText) {
      lastModelText = text;
      ++modelRuns;
    }
    if (selection.modelsByOrder) return modelRuns;
    return c.model < 0 ? 1 : static_cast<int>(leadingInteger(text));
  };
  const int firstModel = modelOf(table[0]);
  const int wantedModel = selection.model > 0 ? selection.model : firstModel;
  const bool listing = !selection.chains.empty();
  // Reading goes on past the first chain (or model) when more are taken.
  const bool oneChain = !listing && !selection.allChains;
  std::string chain;  // without chosen chains, the first alpha carbon's
  bool started = false;
  // The last residue number of each chain of the trace, for the gap
  // warning, and the listed chain of each point kept.
  std::vector<long> lastSeq;
  std::vector<int> listed;
  std::size_t index = 0;
  for (const auto row : table) {
    ++index;
    const int model = modelOf(row);
    if (miss != nullptr && std::find(miss->models.begin(), miss->models.end(), model) ==
                               miss->models.end()) {
      miss->models.push_back(model);
    }
    const std::string rowChain = field(row, c.chain);
    const std::string group = field(row, c.group);
    if (model == wantedModel && miss != nullptr && (c.group < 0 || group == "ATOM")) {
      addOnce(miss->chains, rowChain);
    }
    if (model != wantedModel && !selection.allModels) {
      if (started && oneChain) break;
      continue;
    }
    if (started && oneChain && rowChain != chain) break;
    const std::string atomName = field(row, c.atom);
    const std::string alt = field(row, c.alt);
    const std::string resName = field(row, c.resName);
    const std::string element = field(row, c.element);
    AtomSite atom;
    atom.record = c.group < 0 || group == "ATOM" ? AtomRecord::kAtom
                  : group == "HETATM"            ? AtomRecord::kHetatm
                                                 : AtomRecord::kOther;
    atom.atomName = atomName;
    atom.altLoc = alt;
    atom.resName = resName;
    atom.element = element;
    if (!isAlphaCarbon(atom, selection.hetatm)) continue;
    const int listedAt = listedChain(selection, rowChain);
    if (listedAt < 0) continue;
    PointRecord point;
    const int cols[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k) {
      const std::string value = field(row, cols[k]);
      if (!parseFiniteDouble(value, point.xyz[k])) {
        return ReadProblem{0,
                           "atom " + std::to_string(index) + " of _atom_site: Cartn_" +
                               static_cast<char>('x' + k) +
                               " is not a number: " + quotedValue(value),
                           0};
      }
    }
    const std::string icode = field(row, c.icode);
    point.chain = rowChain;
    point.seq = leadingInteger(field(row, c.seq));
    point.icode = icode.empty() ? ' ' : icode[0];
    point.name = resName;
    point.model = model;
    chain = rowChain;
    appendPoint(trace, point);
    warnOfGap(trace, lastSeq, selection, warnings);
    if (listing) listed.push_back(listedAt);
    started = true;
  }
  if (listing) orderByListedChains(selection, listed, trace, miss);
  return std::nullopt;
}

}  // namespace

std::optional<ReadProblem> readMmcifDocument(const std::string& text,
                                             const std::string& name,
                                             const Selection& selection, Trace& trace,
                                             std::FILE* warnings, SelectionMiss* miss) {
  trace.format = StructureFormat::kMmcif;
  try {
    cif::Document doc = cif::read_memory(text.data(), text.size(), name.c_str());
    return readDocument(doc, selection, trace, warnings, miss);
  } catch (const std::exception& e) {
    trace.xyz.clear();
    trace.keys.clear();
    trace.chains.clear();
    trace.chainModels.clear();
    trace.residues.clear();
    return ReadProblem{0, std::string("not a readable mmCIF file: ") + e.what(), 0};
  }
}

}  // namespace tj
