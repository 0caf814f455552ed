// PyMOL (.pml) and ChimeraX (.cxc) scripts of a comparison. Residues are
// named by chain, number and insertion code as the files give them, which
// both viewers read the same way (for mmCIF, the author's numbering); the
// profile's scores are rounded to steps of 0.1 so that each colour is one
// command over the residues that share it.
#include "view_script.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "profile_colours.h"

namespace tj {

namespace {

bool endsWithLower(const std::string& name, const std::string& end) {
  if (name.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = name[name.size() - end.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != end[i]) return false;
  }
  return true;
}

// A score rounded to its step, in tenths (-10 .. 10); 11 for no window.
constexpr int kNoWindowStep = 11;
int stepOf(double score) {
  if (std::isnan(score)) return kNoWindowStep;
  return static_cast<int>(std::lround(std::fmax(-1.0, std::fmin(1.0, score)) * 10));
}

double scoreOfStep(int step) {
  return step == kNoWindowStep ? std::nan("") : step / 10.0;
}

// The residues of each step, per structure: step -> chain -> residues.
using Residues = std::map<std::string, std::vector<const ResidueId*>>;
std::map<int, Residues> residuesByStep(const ViewScene& scene, int k) {
  std::map<int, Residues> steps;
  const std::vector<ResiduePair>& pairs = *scene.pairs;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::uint32_t at = k == 0 ? pairs[i].first : pairs[i].second;
    const ResidueId& r = scene.traces[k]->residues[at];
    steps[stepOf(scene.pairScores[i])][r.chain].push_back(&r);
  }
  return steps;
}

std::string residueNumber(const ResidueId& r) {
  std::string n = std::to_string(r.seq);
  if (r.icode != ' ') n += r.icode;
  return n;
}

// Characters a PyMOL argument or a ChimeraX word takes without quoting.
bool plainName(const std::string& name) {
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("._/+-~").find(c) == std::string_view::npos)
      return false;
  }
  return !name.empty();
}

// A Python string literal of name (its bytes as they are, escaped where
// Python's syntax needs it).
std::string pythonString(const std::string& name) {
  std::string s = "\"";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      s += hex;
    } else {
      s += c;
    }
  }
  return s + "\"";
}

// The comment both scripts begin with, one line a sentence. PyMOL ends a
// command, a comment too, at a semicolon and runs what follows: none is
// written (a name's becomes a comma).
std::string header(const char* mark, const ViewScene& scene) {
  const auto line = [&](const std::string& text) {
    std::string out = mark;
    out += ' ';
    for (const char c : text) out += c == '\n' || c == '\r' ? ' ' : c == ';' ? ',' : c;
    return out + '\n';
  };
  return line(std::string("TJscore ") + TJ_VERSION + ": " + scene.secondSource +
              " moved onto " + scene.first + " (moved copy: " + scene.second + ")") +
         line("colour: the score of the window of " + std::to_string(scene.w) +
              " pairs centred on each residue, red +1 (same hand), white 0, blue -1 "
              "(mirror), grey: no window");
}

// True when the trace's model holds no atom records but its alpha carbons
// (as far as it was read).
bool alphaCarbonsOnly(const Trace& t) {
  return t.modelAtoms <= static_cast<long>(t.keys.size());
}

std::string pymolScript(const ViewScene& scene) {
  const char* objects[2] = {"structure1", "structure2"};
  std::string s = header("#", scene);
  const std::string files[2] = {scene.first, scene.second};
  for (int k = 0; k < 2; ++k) {
    s += plainName(files[k])
             ? "load " + files[k] + ", " + objects[k] + "\n"
             : "/cmd.load(" + pythonString(files[k]) + ", \"" + objects[k] + "\")\n";
  }
  // The cartoon as PyMOL draws it, through the backbone; through the alpha
  // carbons (cartoon_trace_atoms) only for a structure that has nothing
  // else, since on a full-atom structure it runs through every atom.
  s += "hide everything, structure1 or structure2\n";
  for (int k = 0; k < 2; ++k) {
    if (alphaCarbonsOnly(*scene.traces[k]))
      s += std::string("set cartoon_trace_atoms, 1, ") + objects[k] + "\n";
  }
  s += "show cartoon, structure1 or structure2\n";
  const auto colourName = [](int step) {
    return step == kNoWindowStep
               ? std::string("tj_none")
               : (step < 0 ? "tj_m" : "tj_p") + std::to_string(std::abs(step));
  };
  std::map<int, Rgb> used{{kNoWindowStep, profileRgb(std::nan(""))}};
  std::string colouring;
  for (int k = 0; k < 2; ++k) {
    for (const auto& [step, chains] : residuesByStep(scene, k)) {
      if (step == kNoWindowStep) continue;
      used[step] = profileRgb(scoreOfStep(step));
      const std::string colour = colourName(step);
      for (const auto& [chain, residues] : chains) {
        colouring += "color " + colour + ", " + objects[k];
        if (!chain.empty() && plainName(chain)) colouring += " and chain " + chain;
        colouring += " and resi ";
        for (std::size_t i = 0; i < residues.size(); ++i) {
          if (i > 0) colouring += '+';
          const std::string n = residueNumber(*residues[i]);
          // A minus sign would make a range.
          colouring += n[0] == '-' ? "\\" + n : n;
        }
        colouring += '\n';
      }
    }
  }
  for (const auto& [step, c] : used) {
    const std::string colour = colourName(step);
    char rgb[64];
    std::snprintf(rgb, sizeof rgb, "[%.3f, %.3f, %.3f]", c.r / 255.0, c.g / 255.0,
                  c.b / 255.0);
    s += "set_color " + colour + ", " + rgb + "\n";
  }
  s += "color tj_none, structure1 or structure2\n" + colouring + "orient structure1\n";
  return s;
}

std::string chimeraxScript(const ViewScene& scene) {
  std::string s = header("#", scene);
  const std::string files[2] = {scene.first, scene.second};
  for (const std::string& file : files) {
    const char quote = file.find('"') == std::string::npos ? '"' : '\'';
    s +=
        plainName(file) ? "open " + file + "\n" : "open " + (quote + file + quote) + "\n";
  }
  s += "hide #1,2 atoms\ncartoon #1,2\n";
  const auto rgb = [](double score) {
    const Rgb c = profileRgb(score);
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
           std::to_string(c.b) + ")";
  };
  s += "color #1,2 " + rgb(std::nan("")) + "\n";
  for (int k = 0; k < 2; ++k) {
    for (const auto& [step, chains] : residuesByStep(scene, k)) {
      if (step == kNoWindowStep) continue;
      for (const auto& [chain, residues] : chains) {
        s += "color #" + std::to_string(k + 1);
        if (!chain.empty() && plainName(chain)) s += "/" + chain;
        s += ':';
        for (std::size_t i = 0; i < residues.size(); ++i) {
          if (i > 0) s += ',';
          s += residueNumber(*residues[i]);
        }
        s += ' ' + rgb(scoreOfStep(step)) + '\n';
      }
    }
  }
  s += "view #1\n";
  return s;
}

}  // namespace

bool viewerCanName(Viewer viewer, const std::string& name) {
  if (viewer == Viewer::kPymol) return true;
  const bool bothQuotes =
      name.find('"') != std::string::npos && name.find('\'') != std::string::npos;
  return !bothQuotes && name.find_first_of("\n\r") == std::string::npos;
}

std::optional<Viewer> viewerFor(const std::string& name) {
  if (endsWithLower(name, ".pml")) return Viewer::kPymol;
  if (endsWithLower(name, ".cxc")) return Viewer::kChimerax;
  return std::nullopt;
}

std::string viewScript(Viewer viewer, const ViewScene& scene) {
  return viewer == Viewer::kPymol ? pymolScript(scene) : chimeraxScript(scene);
}

}  // namespace tj
