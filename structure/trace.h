// The alpha-carbon trace of one structure, with each point's residue.
#ifndef TJ_STRUCTURE_TRACE_H
#define TJ_STRUCTURE_TRACE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "coords.h"

namespace tj {

/// Highest model number a selection may name.
constexpr long kMaxModel = 999999999;

/// Which part of a structure to take: chains (none: the first chain as the
/// file gives it), their traces joined in the order listed, of a model (0:
/// the first model). HETATM alpha carbons of amino acids (modified residues
/// such as selenomethionine) are taken too when hetatm is set. With
/// allChains every chain of the model is taken, each one an entry of the
/// trace's chains; with allModels too, of every model, a chain of each
/// model its own entry.
struct Selection {
  std::vector<std::string> chains;
  int model = 0;
  bool hetatm = false;
  bool allChains = false;
  bool allModels = false;
  // Models numbered 1, 2, ... in file order rather than by their numbers
  // (which some files repeat): PDB MODEL records, mmCIF runs of rows of one
  // pdbx_PDB_model_num; model and the trace's numbers alike.
  bool modelsByOrder = false;
  // When not empty, "there is a gap" lines name this file, the chain and
  // the residues on either side: runs that read many files (batch runs,
  // scans) say where each gap is. A single run keeps the bare line.
  std::string gapFile = {};
  // The model was listed from a reading of the whole text, which found it
  // valid and each model's rows together: its reading may end where the
  // model does, without checking the rest again (mmCIF).
  bool modelRowsTogether = false;
};

/// Residue of one trace point, as the file names it.
struct ResidueId {
  std::string chain;
  long seq = 0;
  char icode = ' ';
  std::string name;
  // The alpha carbon's place (0-based) among the atom records of its
  // model, as a trajectory of the same atoms holds it; -1 when not known.
  long atom = -1;
};

/// What residues are paired by, kept for every point in little room: the
/// residue number and insertion code, the one-letter code of the residue
/// name ('X' for a name that is no known amino acid), and the chain, as its
/// place in the trace's list of chains.
struct ResidueKey {
  long seq = 0;
  char icode = ' ';
  char code = 'X';
  std::uint32_t chain = 0;
};

/// What a trace was read from: a structure file, or coordinate text (points
/// alone, without residues, chains or a unit).
enum class StructureFormat { kPdb, kMmcif, kCoordinateText };

/// Points x y z in order, one residue key per point, the chains in the
/// order their points come with the model of each, and (when keepResidues)
/// one residue identity per point; callers that need no identities save
/// their memory on big files.
struct Trace {
  std::vector<double> xyz;
  std::vector<ResidueKey> keys;
  std::vector<std::string> chains;
  std::vector<int> chainModels;  // the model number of each of chains
  std::vector<ResidueId> residues;
  bool keepResidues = true;
  StructureFormat format = StructureFormat::kPdb;
  // ATOM and HETATM records of the selected model that the reader passed
  // (all of them when every chain is read): the atoms a trajectory of the
  // same model holds.
  long modelAtoms = 0;
};

/// One alpha carbon as a reader finds it.
struct PointRecord {
  double xyz[3] = {0, 0, 0};
  std::string_view chain;
  long seq = 0;
  char icode = ' ';
  std::string_view name;  // residue name
  int model = 1;          // the model number the file gives it
  long atom = -1;         // its place among the atom records of its model
};

/// Appends the point, its key and (when kept) its residue to the trace.
void appendPoint(Trace& trace, const PointRecord& point);

/// Writes "there is a gap" to warnings when the residue number of the last
/// point appended to trace skips numbers after the previous point of its
/// chain; lastSeq holds each chain's last number. A decrease (a new chain
/// without TER) or a repeat (insertion codes) is not a gap. With the
/// selection's gapFile the line goes on: "in FILE [model N] chain A between
/// residues 42 and 45".
void warnOfGap(const Trace& trace, std::vector<long>& lastSeq, const Selection& selection,
               std::FILE* warnings);

/// The trace's points in the layout the numerical core takes.
inline CoordinateSet coordinateSet(const Trace& trace) {
  return CoordinateSet{trace.xyz.data(), static_cast<std::int32_t>(trace.xyz.size() / 3)};
}

/// What a selection could not find: the chains and models the file has.
struct SelectionMiss {
  std::vector<std::string> chains;  // in the selected (or first) model
  std::vector<int> models;
  std::string absentChain;  // the first listed chain without an alpha carbon
};

/// The position of chain in the selection's list of chains, -1 when it is
/// not listed; 0 for every chain when none is listed.
int listedChain(const Selection& selection, std::string_view chain);

/// Puts the points of a trace read in file order into the order of the
/// selection's chains (points of one chain keep their order); listed[i] is
/// the position in the list of point i's chain. Notes in miss the first
/// listed chain without points; the trace's chains become those listed.
void orderByListedChains(const Selection& selection, const std::vector<int>& listed,
                         Trace& trace, SelectionMiss* miss);

/// A residue as "chain:NAMEseq[icode]", e.g. "A:GLY12A".
std::string residueLabel(const ResidueId& r);

}  // namespace tj

#endif
