// What a selection finds in a structure: the messages for a model or chain
// a file does not have, and the split of a trace into its chains.
#ifndef TJ_STRUCTURE_SELECTION_H
#define TJ_STRUCTURE_SELECTION_H

#include <string>
#include <vector>

#include "problem.h"
#include "trace.h"

namespace tj {

/// Nothing for a trace read with selection that has every chain asked for,
/// else the message: a model or a chain that name does not have (miss tells
/// what it has), or a file without alpha carbons.
Failure selectionProblem(const std::string& name, const Trace& trace,
                         const Selection& selection, const SelectionMiss& miss);

/// The message for a chain that name does not have (of model, when above
/// 0), with the chains it has.
Problem absentChainMessage(const std::string& name, const std::string& chain, int model,
                           const std::vector<std::string>& chains);

/// Nothing when every chain of wanted is among chains, those that name has
/// (of each model taken: a chain may come once per model); else the message
/// for the first one that is not, with the chains it has. The rule of every
/// chain asked for of a protein to scan (-pchain), in a file or a database.
Failure wantedChainsProblem(const std::string& name,
                            const std::vector<std::string>& chains,
                            const std::vector<std::string>& wanted);

/// True when chain is one of only, or only is empty (every chain is taken).
bool chainWanted(const std::vector<std::string>& only, const std::string& chain);

/// Splits a trace read with every chain (and model) taken into one trace
/// per chain of each model, in the order their points come; with only not
/// empty, just the chains it names, each of which must be there
/// (wantedChainsProblem; else the problem, and parts is left as it was).
Failure splitChains(const std::string& name, const Trace& trace,
                    const std::vector<std::string>& only, std::vector<Trace>& parts);

}  // namespace tj

#endif
