// TJscore reports. Numbers carry six decimals, as the result line does.
#include "report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "null_model.h"
#include "pvalue.h"
#include "result_line.h"
#include "rmsd.h"
#include "similarity.h"
#include "text_escape.h"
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
  // Infinities become null too, as the parser below would throw on their text.
  if (!std::isfinite(v)) return nullptr;
  // Going through the text rounds the value: 0.12345678 is written as 0.123457, where the double
  // itself would be dumped with all its digits.
  return nlohmann::json::parse(sixDecimals(v));
}

// Takes its digits from probabilityText, as the TSV row does, so both formats agree; that text
// must be a valid JSON number for a finite p, or the parse throws.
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

// The window's last pair is i + w - 1, so window 3 of 9 pairs ends at pair 11. That index must lie
// within pairs and the pairs' positions within both traces, since no access here is
// bounds-checked.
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

// The not-a-number tests have to come first: a comparison with such a value is false, so it would
// pass the p-value limit and end up as "mirror". A p-value of exactly 0.01 still gives a verdict,
// from the sign of the score.
const char* handedness_verdict(double score, double pvalue) {
  if (std::isnan(score) || std::isnan(pvalue) || pvalue > kVerdictPvalue) {
    return "undetermined";
  }
  return score > 0.0 ? "same" : "mirror";
}

std::string traceChains(const Trace& trace) {
  std::string chains;
  for (const auto& c : trace.chains) chains += (chains.empty() ? "" : ",") + c;
  return chains;
}

namespace {

// What a row adds for a batch after the single run's columns: the models
// of an ensemble's pair or the frame of a trajectory, then the status.
std::string extraHeader(const RowExtras* extras) {
  // The order of these columns must stay that of the fields reportTsvRow appends from the same
  // extras.
  if (extras == nullptr) return "";
  return std::string(extras->models ? "\tmodel1\tmodel2" : "") +
         (extras->frames ? "\tframe" : "") + "\tstatus";
}

// "-" for what a pair that failed never had.
std::string countField(bool known, int value) {
  return known ? std::to_string(value) : "-";
}

// The TM-score's length: whole, or a half for the mean of two lengths.
std::string lengthText(double length) {
  char buf[32];
  // A length of 150 gives "150" and one of 150.5 gives "150.5"; the JSON object parses this same
  // text.
  std::snprintf(buf, sizeof buf, length == std::floor(length) ? "%.0f" : "%.1f", length);
  return buf;
}

// A measure with six decimals, "-" where it is not a number.
std::string measureField(double v) {
  return std::isfinite(v) ? sixDecimals(v) : "-";
}

}  // namespace

const char* alignedImageName(bool mirror) {
  return mirror ? "mirror" : "original";
}

// The names must keep the order in which reportTsvRow writes its fields: nineteen, then three more
// for pairs by structure, then the version and the extras. The pairing and the flags in extras
// must be those of the rows below, or the columns shift.
std::string reportTsvHeader(const RowExtras* extras, PairingMethod pairing) {
  return std::string(
             "structure1\tchain1\tstructure2\tchain2\tpairing\tlength1\tlength2\tpoints\t"
             "identity\ttjscore\tpvalue\ttable_pvalue\trmsd\tverdict\ttmscore\ttm_"
             "length\t"
             "gdt_ts\tgdt_ha\tlddt") +
         (pairing == PairingMethod::kStruct ? "\taligned_to\ttmscore1\ttmscore2" : "") +
         "\tversion" + extraHeader(extras) + "\n";
}

std::string reportTsvRow(const ScoreReport& r, const RowExtras* extras) {
  // The chains of a file not read are not known.
  const auto chains = [](const ReportedStructure& s) {
    return s.read ? tsvField(s.chains) : std::string("-");
  };
  std::string row = tsvField(r.first.file) + '\t' + chains(r.first) + '\t' +
                    tsvField(r.second.file) + '\t' + chains(r.second) + '\t' +
                    pairingName(r.pairing) + '\t';
  if (r.scored) {
    // The identity column holds "-" where the pairing has none.
    const std::string identity = std::isnan(r.identity) ? "-" : sixDecimals(r.identity);
    char numbers[512];
    // A score, p-value or rmsd that is not a number appears here as printf writes it; only the
    // identity and the fold measures turn into "-".
    std::snprintf(numbers, sizeof numbers, "%d\t%d\t%d\t%s\t%lf\t%s\t%lf\t%lf\t%s",
                  r.first.length, r.second.length, r.points, identity.c_str(), r.score,
                  probabilityText(r.pvalue).c_str(), r.tablePvalue, r.rmsd,
                  r.verdict.c_str());
    row += numbers;
    const FoldMeasures& m = r.measures;
    row += '\t' + measureField(m.tmscore) + '\t' +
           (std::isfinite(m.tmLength) ? lengthText(m.tmLength) : "-") + '\t' +
           measureField(m.gdtTs) + '\t' + measureField(m.gdtHa) + '\t' +
           measureField(m.lddt);
  } else {
    // A failed pair still shows the length of a file that was read. The twelve dashes stand for
    // points to lddt, so that the row has as many fields as a scored one.
    row += countField(r.first.read, r.first.length) + '\t' +
           countField(r.second.read, r.second.length) +
           "\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-";
  }
  // Three fields in either case, under the same condition as in the header.
  if (r.pairing == PairingMethod::kStruct) {
    row += r.scored ? '\t' + std::string(alignedImageName(r.alignedToMirror)) + '\t' +
                          measureField(r.alignedTm1) + '\t' + measureField(r.alignedTm2)
                    : std::string("\t-\t-\t-");
  }
  // Every row names what wrote it, as the JSON object does.
  row += "\tTJscore " TJ_VERSION;
  if (extras != nullptr) {
    if (extras->models) {
      row +=
          '\t' + std::to_string(extras->model1) + '\t' + std::to_string(extras->model2);
    }
    if (extras->frames) row += '\t' + std::to_string(extras->frame);
    row += '\t' + tsvField(extras->status);
  }
  return row + '\n';
}

// The header takes the pairing from the report itself, so its alignment columns are there exactly
// when the row has them.
void writeReportTsv(std::FILE* out, const ScoreReport& r) {
  const std::string text = reportTsvHeader(nullptr, r.pairing) + reportTsvRow(r);
  std::fwrite(text.data(), 1, text.size(), out);
}

namespace {

// Every text of the object as JSON takes it: well-formed UTF-8, a name's
// bytes that are no UTF-8 in the escape TSV uses (the writer escapes
// control characters as \u00XX).
void jsonTexts(nlohmann::ordered_json& j) {
  // Visits the values of objects and arrays at every depth. Keys are left alone, and numbers,
  // booleans and nulls pass through unchanged.
  if (j.is_string()) {
    j = escapeText(j.get_ref<const std::string&>(), TextEscape::kJson);
  } else if (j.is_structured()) {
    for (auto& value : j) jsonTexts(value);
  }
}

}  // namespace

// Builds the whole object before turning it into text. The ordered type keeps the fields in the
// order they are assigned here, so moving an assignment moves the field in the output. A profile,
// when given, must have all its pointers set.
std::string reportJsonLine(const ScoreReport& r, const ProfileTable* profile,
                           const RowExtras* extras) {
  nlohmann::ordered_json j;
  j["structure1"] = r.first.file;
  const auto chains = [](const ReportedStructure& s) {
    return s.read ? nlohmann::ordered_json(s.chains) : nlohmann::ordered_json(nullptr);
  };
  j["chain1"] = chains(r.first);
  j["structure2"] = r.second.file;
  j["chain2"] = chains(r.second);
  j["pairing"] = pairingName(r.pairing);
  const auto count = [](bool known, int value) {
    return known ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
  };
  // A scored pair shows its lengths whatever the read flags say, as in the TSV row.
  j["length1"] = count(r.scored || r.first.read, r.first.length);
  j["length2"] = count(r.scored || r.second.read, r.second.length);
  j["points"] = count(r.scored, r.points);
  j["identity"] = r.scored ? jsonNumber(r.identity) : nullptr;
  j["tjscore"] = r.scored ? jsonNumber(r.score) : nullptr;
  j["pvalue"] = r.scored ? jsonProbability(r.pvalue) : nullptr;
  j["table_pvalue"] = r.scored ? jsonNumber(r.tablePvalue) : nullptr;
  j["rmsd"] = r.scored ? jsonNumber(r.rmsd) : nullptr;
  j["verdict"] = r.scored ? nlohmann::ordered_json(r.verdict) : nullptr;
  const FoldMeasures& m = r.measures;
  // Without a finite TM-score there is no superposition to report, and both of its fields stay
  // null.
  const bool measured = r.scored && std::isfinite(m.tmscore);
  j["tmscore"] = r.scored ? jsonNumber(m.tmscore) : nullptr;
  // Parsing the text makes a whole length an integer, so it is written as 150 and not 150.0.
  j["tm_length"] = r.scored && std::isfinite(m.tmLength)
                       ? nlohmann::ordered_json::parse(lengthText(m.tmLength))
                       : nullptr;
  j["gdt_ts"] = r.scored ? jsonNumber(m.gdtTs) : nullptr;
  j["gdt_ha"] = r.scored ? jsonNumber(m.gdtHa) : nullptr;
  j["lddt"] = r.scored ? jsonNumber(m.lddt) : nullptr;
  // The TM-score's superposition to ten decimals (as -matrix writes it),
  // enough to compute the score again from the two structures.
  const auto digits = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", v);
    return nlohmann::ordered_json::parse(buf);
  };
  nlohmann::ordered_json rotation = nullptr, translation = nullptr;
  if (measured) {
    rotation = nlohmann::ordered_json::array();
    translation = nlohmann::ordered_json::array();
    for (double v : m.tmMotion.r) rotation.push_back(digits(v));
    for (double v : m.tmMotion.t) translation.push_back(digits(v));
  }
  j["tm_rotation"] = std::move(rotation);
  j["tm_translation"] = std::move(translation);
  if (r.pairing == PairingMethod::kStruct) {
    j["aligned_to"] =
        r.scored ? nlohmann::ordered_json(alignedImageName(r.alignedToMirror)) : nullptr;
    j["tmscore1"] = r.scored ? jsonNumber(r.alignedTm1) : nullptr;
    j["tmscore2"] = r.scored ? jsonNumber(r.alignedTm2) : nullptr;
  }
  if (profile != nullptr) {
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    const std::vector<double>& scores = *profile->scores;
    for (std::size_t i = 0; i < scores.size(); ++i) {
      // Skipped windows keep their numbers, so window_start can jump: when the window at index 4
      // is no row, 4 is followed by 6. The rows need an entry for each score.
      if (!(*profile->rows)[i]) continue;
      const WindowEnds ends = windowEnds(*profile, i);
      nlohmann::ordered_json window;
      // Positions count from 1 in the output: with w = 9, the window at index 0 runs from 1 to 9.
      window["window_start"] = i + 1;
      window["window_end"] = ends.last + 1;
      window["residue1_start"] = ends.labels[0];
      window["residue1_end"] = ends.labels[1];
      window["residue2_start"] = ends.labels[2];
      window["residue2_end"] = ends.labels[3];
      window["tjscore"] = jsonNumber(scores[i]);
      windows.push_back(std::move(window));
    }
    // An empty array means that no window was a row; with no profile asked for, the key itself is
    // absent.
    j["profile"] = std::move(windows);
  }
  if (extras != nullptr) {
    if (extras->models) {
      j["model1"] = extras->model1;
      j["model2"] = extras->model2;
    }
    if (extras->frames) j["frame"] = extras->frame;
  }
  // Every object says what wrote it; a batch row's last field stays its
  // status.
  j["version"] = "TJscore " TJ_VERSION;
  if (extras != nullptr) j["status"] = extras->status;
  // Has to follow the last assignment: dump throws on a string that is not valid UTF-8, so a text
  // added after this step would go out unescaped or not at all.
  jsonTexts(j);
  // Without an indent argument dump writes no line breaks, which keeps the object on one line.
  return j.dump() + '\n';
}

void writeReportJson(std::FILE* out, const ScoreReport& r, const ProfileTable* profile) {
  const std::string text = reportJsonLine(r, profile, nullptr);
  std::fwrite(text.data(), 1, text.size(), out);
}

void writeMatrix(std::FILE* out, const Motion& m, const ScoreReport& r) {
  std::fprintf(out, "# Rigid motion of structure 2 onto structure 1: x' = R x + t\n");
  std::fprintf(out, "# written by TJscore %s\n", TJ_VERSION);
  std::fprintf(out, "# structure 1: %s (chain %s)\n", tsvField(r.first.file).c_str(),
               tsvField(r.first.chains).c_str());
  std::fprintf(out, "# structure 2: %s (chain %s)\n", tsvField(r.second.file).c_str(),
               tsvField(r.second.chains).c_str());
  // Pairing by index is reported without a phrase for the method.
  if (r.pairing == PairingMethod::kIndex) {
    std::fprintf(out, "# %d points, rmsd %lf\n", r.points, r.rmsd);
  } else {
    std::fprintf(out, "# %d points paired %s, rmsd %lf\n", r.points,
                 pairingPhrase(r.pairing), r.rmsd);
  }
  std::fprintf(out, "#  i          t[i]        R[i][0]        R[i][1]        R[i][2]\n");
  for (int i = 0; i < 3; ++i) {
    // R is stored by rows, so R[1][2] is m.r[5]. It carries more decimals than t because its
    // rounding is multiplied by the coordinates: 5e-11 at a coordinate of 1000 shifts the point by
    // 5e-8, below the last decimal of t.
    std::fprintf(out, "%4d %14.6f %14.10f %14.10f %14.10f\n", i, m.t[i], m.r[3 * i],
                 m.r[3 * i + 1], m.r[3 * i + 2]);
  }
}

// Selects and numbers the windows as the JSON profile does, so a change to one belongs in the
// other. The header is written even when no window is a row.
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
