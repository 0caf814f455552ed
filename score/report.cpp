// TJscore reports. Numbers carry six decimals, as the result line does.
#include "report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "null_model.h"
#include "pvalue.h"
#include "result_line.h"
#include "rmsd.h"
#include "similarity.h"
#include "tsv.h"

namespace tj {

namespace {

std::string sixDecimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// JSON has no not-a-number: such a value is null.
nlohmann::json jsonNumber(double v) {
  if (!std::isfinite(v)) return nullptr;
  return nlohmann::json::parse(sixDecimals(v));
}

nlohmann::json jsonProbability(double p) {
  if (!std::isfinite(p)) return nullptr;
  return nlohmann::json::parse(probabilityText(p));
}

// The last pair of window i, and the residues at the window's ends: first
// and last in the first trace, then in the second.
struct WindowEnds {
  std::size_t last = 0;
  std::string labels[4];
};

WindowEnds windowEnds(const ProfileTable& profile, std::size_t i) {
  WindowEnds ends;
  ends.last = i + static_cast<std::size_t>(profile.w) - 1;
  const ResiduePair& a = (*profile.pairs)[i];
  const ResiduePair& b = (*profile.pairs)[ends.last];
  ends.labels[0] = residueLabel(profile.first->residues[a.first]);
  ends.labels[1] = residueLabel(profile.first->residues[b.first]);
  ends.labels[2] = residueLabel(profile.second->residues[a.second]);
  ends.labels[3] = residueLabel(profile.second->residues[b.second]);
  return ends;
}

}  // namespace

const char* handedness_verdict(double score, double pvalue) {
  if (std::isnan(score) || std::isnan(pvalue) || pvalue > kVerdictPvalue) {
    return "undetermined";
  }
  return score > 0.0 ? "same" : "mirror";
}

double pairedScore(const double* x, const double* y, std::int32_t n) {
  return shape_score(NTJ(x, y, n), x, y, n);
}

void scorePairedPoints(const double* x, const double* y, std::int32_t n, ScoreReport& r) {
  r.points = n;
  r.score = pairedScore(x, y, n);
  r.rmsd = rmsd(x, y, n);
  r.tablePvalue = Pvalue(std::fabs(r.score), kPvalueShape, kPvalueScale, kPvalueThreshold,
                         kPvalueBelowShare);
  r.pvalue = calibrated_pvalue(r.score, n);
  r.verdict = handedness_verdict(r.score, r.pvalue);
}

std::string traceChains(const Trace& trace) {
  std::string chains;
  for (const auto& c : trace.chains) chains += (chains.empty() ? "" : ",") + c;
  return chains;
}

void writeReportTsv(std::FILE* out, const ScoreReport& r) {
  std::fprintf(
      out,
      "structure1\tchain1\tstructure2\tchain2\tpairing\tlength1\tlength2\tpoints\t"
      "identity\ttjscore\tpvalue\ttable_pvalue\trmsd\tverdict\n");
  // The identity column holds "-" where the pairing has none.
  const std::string identity = std::isnan(r.identity) ? "-" : sixDecimals(r.identity);
  std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%s\t%lf\t%s\t%lf\t%lf\t%s\n",
               tsvField(r.first.file).c_str(), tsvField(r.first.chains).c_str(),
               tsvField(r.second.file).c_str(), tsvField(r.second.chains).c_str(),
               pairingName(r.pairing), r.first.length, r.second.length, r.points,
               identity.c_str(), r.score, probabilityText(r.pvalue).c_str(),
               r.tablePvalue, r.rmsd, r.verdict.c_str());
}

void writeReportJson(std::FILE* out, const ScoreReport& r, const ProfileTable* profile) {
  nlohmann::ordered_json j;
  j["structure1"] = r.first.file;
  j["chain1"] = r.first.chains;
  j["structure2"] = r.second.file;
  j["chain2"] = r.second.chains;
  j["pairing"] = pairingName(r.pairing);
  j["length1"] = r.first.length;
  j["length2"] = r.second.length;
  j["points"] = r.points;
  j["identity"] = jsonNumber(r.identity);
  j["tjscore"] = jsonNumber(r.score);
  j["pvalue"] = jsonProbability(r.pvalue);
  j["table_pvalue"] = jsonNumber(r.tablePvalue);
  j["rmsd"] = jsonNumber(r.rmsd);
  j["verdict"] = r.verdict;
  if (profile != nullptr) {
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    const std::vector<double>& scores = *profile->scores;
    for (std::size_t i = 0; i < scores.size(); ++i) {
      if (!(*profile->rows)[i]) continue;
      const WindowEnds ends = windowEnds(*profile, i);
      nlohmann::ordered_json window;
      window["window_start"] = i + 1;
      window["window_end"] = ends.last + 1;
      window["residue1_start"] = ends.labels[0];
      window["residue1_end"] = ends.labels[1];
      window["residue2_start"] = ends.labels[2];
      window["residue2_end"] = ends.labels[3];
      window["tjscore"] = jsonNumber(scores[i]);
      windows.push_back(std::move(window));
    }
    j["profile"] = std::move(windows);
  }
  // Invalid UTF-8 in a file name is replaced rather than refused.
  const std::string text =
      j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fprintf(out, "%s\n", text.c_str());
}

void writeMatrix(std::FILE* out, const Motion& m, const ScoreReport& r) {
  std::fprintf(out, "# Rigid motion of structure 2 onto structure 1: x' = R x + t\n");
  std::fprintf(out, "# structure 1: %s (chain %s)\n", tsvField(r.first.file).c_str(),
               r.first.chains.c_str());
  std::fprintf(out, "# structure 2: %s (chain %s)\n", tsvField(r.second.file).c_str(),
               r.second.chains.c_str());
  if (r.pairing == PairingMethod::kIndex) {
    std::fprintf(out, "# %d points, rmsd %lf\n", r.points, r.rmsd);
  } else {
    std::fprintf(out, "# %d points paired %s, rmsd %lf\n", r.points,
                 pairingPhrase(r.pairing), r.rmsd);
  }
  std::fprintf(out, "#  i          t[i]        R[i][0]        R[i][1]        R[i][2]\n");
  for (int i = 0; i < 3; ++i) {
    std::fprintf(out, "%4d %14.6f %14.10f %14.10f %14.10f\n", i, m.t[i], m.r[3 * i],
                 m.r[3 * i + 1], m.r[3 * i + 2]);
  }
}

void writeProfileTsv(std::FILE* out, const ProfileTable& profile) {
  const std::vector<double>& scores = *profile.scores;
  std::fprintf(out,
               "window_start\twindow_end\tresidue1_start\tresidue1_end\tresidue2_start\t"
               "residue2_end\ttjscore\n");
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (!(*profile.rows)[i]) continue;
    const WindowEnds ends = windowEnds(profile, i);
    std::fprintf(out, "%zu\t%zu\t%s\t%s\t%s\t%s\t%lf\n", i + 1, ends.last + 1,
                 tsvField(ends.labels[0]).c_str(), tsvField(ends.labels[1]).c_str(),
                 tsvField(ends.labels[2]).c_str(), tsvField(ends.labels[3]).c_str(),
                 scores[i]);
  }
}

}  // namespace tj
