// The messages of a selection and the split of a trace into its chains.
#include "selection.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "text_escape.h"

namespace tj {

namespace {

// Most models or chains a message lists; a file of millions of models gets a
// message of one short line.
constexpr std::size_t kMaxListed = 64;

// At most kMaxListed names are written out and the rest only counted: 70 chains give 64 names and
// then " and 6 more". An empty list reads "none", so a message does not end in blank parentheses.
std::string joined(const std::vector<std::string>& items) {
  std::string s;
  const std::size_t listed = std::min(items.size(), kMaxListed);
  for (std::size_t k = 0; k < listed; ++k)
    s += (s.empty() ? "" : " ") + shownText(items[k]);
  if (items.size() > listed)
    s += " and " + std::to_string(items.size() - listed) + " more";
  return s.empty() ? "none" : s;
}

std::string joined(const std::vector<int>& items) {
  std::vector<std::string> words;
  // Only the first kMaxListed numbers become words, so the overload for strings never meets its
  // own limit here and adds no count; the remainder has to be counted from items below.
  for (std::size_t k = 0; k < items.size() && k < kMaxListed; ++k)
    words.push_back(std::to_string(items[k]));
  std::string s = joined(words);
  if (items.size() > kMaxListed)
    s += " and " + std::to_string(items.size() - kMaxListed) + " more";
  return s;
}

}  // namespace

Failure selectionProblem(const std::string& name, const Trace& trace,
                         const Selection& selection, const SelectionMiss& miss) {
  // Having points is not enough: when several chains are listed, one may have points while another
  // has none, and then absentChain is set.
  if (!trace.xyz.empty() && miss.absentChain.empty()) return std::nullopt;
  // A missing model is told before a missing chain, because a model that is not there has none of
  // the chains either. Model 0 asks for the first model, so no number is looked up.
  if (selection.model > 0 && std::find(miss.models.begin(), miss.models.end(),
                                       selection.model) == miss.models.end()) {
    return sorry(name + " has no model " + std::to_string(selection.model) +
                 " (models: " + joined(miss.models) + ")");
  }
  if (!miss.absentChain.empty()) {
    return absentChainMessage(name, miss.absentChain, selection.model, miss.chains);
  }
  return sorry("no alpha carbon in " + name);
}

Problem absentChainMessage(const std::string& name, const std::string& chain, int model,
                           const std::vector<std::string>& chains) {
  return sorry(name + " has no alpha carbon in chain " + shownText(chain) +
               (model > 0 ? " of model " + std::to_string(model) : "") +
               " (chains: " + joined(chains) + ")");
}

Failure wantedChainsProblem(const std::string& name,
                            const std::vector<std::string>& chains,
                            const std::vector<std::string>& wanted) {
  for (const std::string& chain : wanted) {
    if (std::find(chains.begin(), chains.end(), chain) == chains.end()) {
      // The list repeats a chain for each model that has it: A B A B is shown as "A B".
      std::vector<std::string> present;
      for (const std::string& c : chains) {
        if (std::find(present.begin(), present.end(), c) == present.end())
          present.push_back(c);
      }
      return absentChainMessage(name, chain, 0, present);
    }
  }
  return std::nullopt;
}

bool chainWanted(const std::vector<std::string>& only, const std::string& chain) {
  return only.empty() || std::find(only.begin(), only.end(), chain) != only.end();
}

Failure splitChains(const std::string& name, const Trace& trace,
                    const std::vector<std::string>& only, std::vector<Trace>& parts) {
  // This check must come before parts is cleared, so that a failure leaves the caller's parts
  // untouched.
  if (Failure problem = wantedChainsProblem(name, trace.chains, only)) return problem;
  // Where each chain of the trace goes: its place in parts, or none.
  constexpr std::size_t kLeftOut = static_cast<std::size_t>(-1);
  // With chains A, B, C and only C wanted, place becomes kLeftOut, kLeftOut, 0, and the loop over
  // points needs a single lookup for each.
  std::vector<std::size_t> place(trace.chains.size(), kLeftOut);
  parts.clear();
  for (std::size_t k = 0; k < trace.chains.size(); ++k) {
    if (!chainWanted(only, trace.chains[k])) continue;
    place[k] = parts.size();
    Trace& part = parts.emplace_back();
    part.chains = {trace.chains[k]};
    part.chainModels = {trace.chainModels[k]};
    part.keepResidues = trace.keepResidues;
    part.format = trace.format;
  }
  for (std::size_t i = 0; i < trace.keys.size(); ++i) {
    const std::size_t to = place[trace.keys[i].chain];
    if (to == kLeftOut) continue;
    Trace& part = parts[to];
    part.xyz.insert(part.xyz.end(), &trace.xyz[3 * i], &trace.xyz[3 * i] + 3);
    part.keys.push_back(trace.keys[i]);
    // The key's chain was a place in the whole trace's list; a part lists one chain, so it must
    // become 0.
    part.keys.back().chain = 0;
    if (!trace.residues.empty()) part.residues.push_back(trace.residues[i]);
  }
  return std::nullopt;
}

}  // namespace tj
