// The Python module tjtools: alpha-carbon traces read from structure files,
// the determinant score, the whole comparison (p-values, RMSD,
// superposition, verdict), the local handedness profile and the window
// scan, on numpy arrays of shape (n, 3). Every number comes from the
// functions the two programs use, so that it agrees with their output.
// Problems are Python exceptions; the long calls run without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>  // for free
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "argstr.h"
#include "chain_scan.h"
#include "chain_source.h"
#include "hits.h"
#include "memory_stream.h"
#include "options.h"
#include "pair_score.h"
#include "pairing.h"
#include "profile.h"
#include "read.h"
#include "report.h"
#include "scan_kernel.h"
#include "selection.h"
#include "similarity.h"
#include "superpose.h"

namespace py = pybind11;

namespace tj {

namespace {

/// Fewest points that have a shape to score (degenerate_set: four).
constexpr std::int32_t kMinScorePoints = 4;

/// A trace read from a file, with the name it was read from.
struct PyTrace {
  Trace trace;
  std::string path;
};

/// The points of b moved onto a, and the numbers of the comparison.
struct PyComparison {
  ScoreReport report;
  Motion motion;
};

/// One window of a scan.
struct PyHit {
  std::size_t trace = 0;    // index in the list of traces scanned
  std::string chain = "-";  // the window's chain; "-" for an array
  std::int32_t start = 0;   // first point of the window in the trace's points
  double score = 0.0, pvalue = 1.0, evalue = 0.0;
};

/// Issues each line of text as a Python warning.
void warnLines(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (!line.empty() && PyErr_WarnEx(PyExc_UserWarning, line.c_str(), 1) != 0)
      throw py::error_already_set();
    pos = end + 1;
  }
}

PyTrace readTrace(const std::filesystem::path& file,
                  const std::optional<std::string>& chain,
                  const std::optional<long>& model, bool hetatm) {
  const std::string path = file.string();
  Selection selection;
  selection.hetatm = hetatm;
  if (chain) {
    if (const Failure bad =
            chainList(GivenOption{"chain", *chain, true}, selection.chains))
      throw py::value_error(withoutSorry(*bad));
  }
  if (model) {
    if (*model < 1 || *model > kMaxModel)
      throw py::value_error("model must be a model number from 1 up, not " +
                            std::to_string(*model));
    selection.model = static_cast<int>(*model);
  }
  PyTrace read;
  read.path = path;
  MemoryStream warnings;
  Failure problem;
  int openError = 0;
  {
    py::gil_scoped_release unlocked;
    StructureInput input;
    if (openStructure(path, input)) {
      openError = input.openErrno != 0 ? input.openErrno : ENOENT;
    } else {
      problem = readStructure(input, path, ReadRequest{selection}, read.trace,
                              warnings.stream != nullptr ? warnings.stream : stderr);
    }
  }
  if (openError != 0) {
    errno = openError;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  if (problem) throw py::value_error(withoutSorry(*problem));
  warnLines(warnings.text());
  return read;
}

/// The points of a trace or of anything numpy makes an array of shape (n, 3)
/// of finite numbers; what names the argument in messages.
std::vector<double> pointsOf(const py::handle& given, const char* what) {
  if (py::isinstance<PyTrace>(given)) return given.cast<const PyTrace&>().trace.xyz;
  const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>(
      py::reinterpret_borrow<py::object>(given));
  if (array.ndim() != 2 || array.shape(1) != 3) {
    std::string shape;
    for (py::ssize_t k = 0; k < array.ndim(); ++k)
      shape += (k > 0 ? ", " : "") + std::to_string(array.shape(k));
    if (array.ndim() == 1) shape += ",";
    throw py::value_error(std::string(what) + " must be points of shape (n, 3), not (" +
                          shape + ")");
  }
  if (array.shape(0) > std::numeric_limits<std::int32_t>::max())
    throw py::value_error(std::string(what) + " has more points than a trace may hold");
  std::vector<double> xyz(array.data(), array.data() + array.size());
  const auto bad =
      std::find_if(xyz.begin(), xyz.end(), [](double v) { return !std::isfinite(v); });
  if (bad != xyz.end()) {
    throw py::value_error(std::string(what) +
                          " has a coordinate that is not a number (point " +
                          std::to_string((bad - xyz.begin()) / 3) + ")");
  }
  return xyz;
}

std::int32_t pointCount(const std::vector<double>& xyz) {
  return static_cast<std::int32_t>(xyz.size() / 3);
}

/// Both point sets, paired by position: of one length, at least least points.
std::pair<std::vector<double>, std::vector<double>> pairedSets(const py::handle& a,
                                                               const py::handle& b,
                                                               std::int32_t least) {
  std::pair<std::vector<double>, std::vector<double>> sets{pointsOf(a, "a"),
                                                           pointsOf(b, "b")};
  const std::int32_t na = pointCount(sets.first), nb = pointCount(sets.second);
  if (na != nb) {
    throw py::value_error("a has " + std::to_string(na) + " points and b " +
                          std::to_string(nb) + ": points are paired by position");
  }
  if (na < least) {
    throw py::value_error("the sets have " + std::to_string(na) +
                          " points, fewer than the " + std::to_string(least) + " needed");
  }
  return sets;
}

double score(const py::handle& a, const py::handle& b) {
  const auto [x, y] = pairedSets(a, b, kMinScorePoints);
  const std::int32_t n = pointCount(x);
  py::gil_scoped_release unlocked;
  return pairedScore(x.data(), y.data(), n);
}

PyComparison compare(const py::handle& a, const py::handle& b) {
  const auto [x, y] = pairedSets(a, b, kMinScorePoints);
  const std::int32_t n = pointCount(x);
  PyComparison c;
  py::gil_scoped_release unlocked;
  scorePairedPoints(x.data(), y.data(), n, c.report);
  c.motion = superpose(x.data(), y.data(), n);
  return c;
}

py::array_t<double> pointArray(const std::vector<double>& xyz) {
  py::array_t<double> array({static_cast<py::ssize_t>(xyz.size() / 3), py::ssize_t{3}});
  std::copy(xyz.begin(), xyz.end(), array.mutable_data());
  return array;
}

/// x' = R x + t for each point.
py::array_t<double> applyMotion(const PyComparison& c, const py::handle& points) {
  std::vector<double> xyz = pointsOf(points, "xyz");
  const Motion& m = c.motion;
  for (std::size_t l = 0; l + 2 < xyz.size(); l += 3) {
    const double p[3] = {xyz[l], xyz[l + 1], xyz[l + 2]};
    for (int i = 0; i < 3; ++i)
      xyz[l + i] =
          m.r[3 * i] * p[0] + m.r[3 * i + 1] * p[1] + m.r[3 * i + 2] * p[2] + m.t[i];
  }
  return pointArray(xyz);
}

py::array_t<double> profile(const py::handle& a, const py::handle& b, int window) {
  if (window < kMinProfileWindow) {
    throw py::value_error("the profile window must be at least " +
                          std::to_string(kMinProfileWindow) + " points, not " +
                          std::to_string(window));
  }
  const auto [x, y] = pairedSets(a, b, window);
  const std::int32_t n = pointCount(x);
  // Of two traces, windows that are no piece of their chains (across the
  // join of two chains) have no score, as the program shows no row for them.
  std::vector<bool> rows;
  if (py::isinstance<PyTrace>(a) && py::isinstance<PyTrace>(b)) {
    const PyTrace& ta = a.cast<const PyTrace&>();
    const PyTrace& tb = b.cast<const PyTrace&>();
    Pairing pairing;
    if (!pairTraces(PairingMethod::kIndex, ta.trace, tb.trace, ta.path, tb.path, pairing))
      rows = chainWindows(pairing.pairs, window);
  }
  std::vector<double> scores;
  {
    py::gil_scoped_release unlocked;
    scores = window_scores(x.data(), y.data(), n, window);
    for (std::size_t i = 0; i < rows.size() && i < scores.size(); ++i)
      if (!rows[i]) scores[i] = std::nan("");
  }
  py::array_t<double> out(static_cast<py::ssize_t>(scores.size()));
  std::copy(scores.begin(), scores.end(), out.mutable_data());
  return out;
}

/// Where a chain scanned lies in what was given: the trace's place in the
/// list, and the place of the chain's first point in that trace's points.
struct GivenChain {
  std::size_t given = 0;
  std::int32_t offset = 0;
};

/// The chains of one trace given to the scan, as the program scans a
/// protein file: each chain of a trace read from a file (in angstroms:
/// windows over chain breaks are left out), or the whole array (coordinates
/// without a unit). Each chain is its own protein of the scan's names, so
/// that a hit tells where it lies.
void addScanChains(const py::handle& given, std::size_t index,
                   std::vector<ScanChain>& chains, std::vector<GivenChain>& where) {
  if (!py::isinstance<PyTrace>(given)) {
    ScanChain& c = chains.emplace_back();
    c.xyz = pointsOf(given, "a trace to scan");
    c.name = where.size();
    where.push_back(GivenChain{index, 0});
    return;
  }
  const PyTrace& t = given.cast<const PyTrace&>();
  std::vector<Trace> parts;
  if (const Failure problem = splitChains(t.path, t.trace, {}, parts))
    throw py::value_error(withoutSorry(*problem));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const auto first =
        std::find_if(t.trace.keys.begin(), t.trace.keys.end(),
                     [&](const ResidueKey& key) { return key.chain == k; });
    ScanChain& c = chains.emplace_back();
    c.name = where.size();
    c.xyz = std::move(parts[k].xyz);
    c.residues = std::move(parts[k].residues);
    c.chain = parts[k].chains.front();
    c.model = parts[k].chainModels.front();
    c.inAngstroms = true;
    where.push_back(
        GivenChain{index, static_cast<std::int32_t>(first - t.trace.keys.begin())});
  }
}

std::vector<PyHit> scan(const py::handle& queryGiven, const py::iterable& traces,
                        long long top, std::optional<double> min, bool byMagnitude) {
  const std::vector<double> query = pointsOf(queryGiven, "query");
  const std::int32_t m = pointCount(query);
  if (m < kMinScanQuery) {
    throw py::value_error("the query has " + std::to_string(m) +
                          " points; a scan needs at least " +
                          std::to_string(kMinScanQuery));
  }
  if (degenerate_set(query.data(), m))
    throw py::value_error(
        "the query is flat or collinear: no window can be compared with it");
  if (top < 1 || top > kMaxTop)
    throw py::value_error("top must be a number of hits from 1 up, not " +
                          std::to_string(top));
  if (min && !std::isfinite(*min)) throw py::value_error("min must be a finite score");
  // One item per trace given: its chains, from firstChain[item] on.
  std::vector<ScanChain> chains;
  std::vector<GivenChain> where;
  std::vector<std::size_t> firstChain;
  for (const py::handle given : traces) {
    firstChain.push_back(chains.size());
    addScanChains(given, firstChain.size() - 1, chains, where);
  }
  firstChain.push_back(chains.size());

  // Ties are ranked by the traces' order in the list, where the program
  // ranks them by file name: each chain's name is its trace's place,
  // zero-padded so that names sort as the places do.
  ChainSource source;
  source.items = firstChain.size() - 1;
  for (const GivenChain& c : where) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%020zu", c.given);
    source.names.emplace_back(buf);
  }
  // Each item is loaded once: its chains are moved to the scan.
  source.load = [&chains, &firstChain](std::size_t item, ItemChains& out,
                                       std::FILE*) -> Result<LoadOutcome> {
    for (std::size_t c = firstChain[item]; c < firstChain[item + 1]; ++c)
      out.chains.push_back(std::move(chains[c]));
    return LoadOutcome::kRead;
  };
  ScanSettings settings;
  settings.choice.top = static_cast<std::size_t>(top);
  settings.choice.useMin = min.has_value();
  settings.choice.min = min.value_or(0.0);
  settings.choice.byMagnitude = byMagnitude;
  ScanFound found;
  {
    py::gil_scoped_release unlocked;
    found = scanChains(settings, source, query, stderr);
  }
  std::vector<PyHit> out;
  out.reserve(found.hits.size());
  for (const Hit& hit : found.hits) {
    const GivenChain& chain = where[hit.protein];
    out.push_back(PyHit{chain.given, hit.chain, chain.offset + hit.start, hit.score,
                        hit.pvalue, hit.evalue});
  }
  return out;
}

py::array_t<double> traceXyz(const PyTrace& t) {
  return pointArray(t.trace.xyz);
}

py::list traceResidues(const PyTrace& t) {
  py::list residues;
  for (const ResidueId& r : t.trace.residues) {
    residues.append(
        py::make_tuple(r.chain, r.seq,
                       r.icode == ' ' ? std::string() : std::string(1, r.icode), r.name));
  }
  return residues;
}

}  // namespace

}  // namespace tj

PYBIND11_MODULE(tjtools, module) {
  using namespace tj;
  module.doc() =
      "Alpha-carbon traces, the determinant similarity score, its p-values, "
      "superposition, local handedness profiles and window scans, as TJscore "
      "and TJSearch compute them. Points are numpy arrays of shape (n, 3).";

  py::class_<PyTrace>(module, "Trace", "The alpha-carbon trace of a structure file.")
      .def_property_readonly("xyz", &traceXyz, "The points, an array of shape (n, 3).")
      .def_property_readonly(
          "residues", &traceResidues,
          "Each point's residue: (chain, number, insertion code, name).")
      .def_property_readonly(
          "chain", [](const PyTrace& t) { return traceChains(t.trace); },
          "The chains of the trace, in order, comma-separated.")
      .def_readonly("path", &PyTrace::path, "The file read.")
      .def("__len__", [](const PyTrace& t) { return t.trace.xyz.size() / 3; })
      .def("__repr__", [](const PyTrace& t) {
        return "<tjtools.Trace " + t.path + " chain " + traceChains(t.trace) + ", " +
               std::to_string(t.trace.xyz.size() / 3) + " points>";
      });

  py::class_<PyComparison>(module, "Comparison",
                           "The comparison of two point sets paired by position.")
      .def_property_readonly("score",
                             [](const PyComparison& c) { return c.report.score; })
      .def_property_readonly(
          "pvalue", [](const PyComparison& c) { return c.report.pvalue; },
          "Calibrated at the number of points.")
      .def_property_readonly(
          "table_pvalue", [](const PyComparison& c) { return c.report.tablePvalue; },
          "The fixed table's, as TJscore's default line prints.")
      .def_property_readonly("rmsd", [](const PyComparison& c) { return c.report.rmsd; })
      .def_property_readonly(
          "verdict", [](const PyComparison& c) { return c.report.verdict; },
          "\"same\", \"mirror\" or \"undetermined\".")
      .def_property_readonly("points",
                             [](const PyComparison& c) { return c.report.points; })
      .def_property_readonly(
          "rotation",
          [](const PyComparison& c) {
            py::array_t<double> r({py::ssize_t{3}, py::ssize_t{3}});
            std::copy(std::begin(c.motion.r), std::end(c.motion.r), r.mutable_data());
            return r;
          },
          "R of x' = R x + t, moving the points of b onto a.")
      .def_property_readonly(
          "translation",
          [](const PyComparison& c) {
            py::array_t<double> t(py::ssize_t{3});
            std::copy(std::begin(c.motion.t), std::end(c.motion.t), t.mutable_data());
            return t;
          },
          "t of x' = R x + t.")
      .def("apply", &applyMotion, py::arg("xyz"),
           "The points (shape (n, 3), or a trace) moved as b is moved onto a.")
      .def("__repr__", [](const PyComparison& c) {
        return "<tjtools.Comparison score " + std::to_string(c.report.score) + ", " +
               c.report.verdict + ">";
      });

  py::class_<PyHit>(module, "Hit", "A window of a scan.")
      .def_readonly("trace", &PyHit::trace, "Index of the trace in the list scanned.")
      .def_readonly("chain", &PyHit::chain, "The window's chain (\"-\" for an array).")
      .def_readonly("start", &PyHit::start,
                    "First point of the window in the trace's points, 0-based.")
      .def_readonly("score", &PyHit::score, "Rounded to six decimals, as printed.")
      .def_readonly("pvalue", &PyHit::pvalue)
      .def_readonly("evalue", &PyHit::evalue)
      .def(
          "__iter__",
          [](const PyHit& h) {
            return py::iter(
                py::make_tuple(h.trace, h.start, h.score, h.pvalue, h.evalue));
          },
          "(trace, start, score, pvalue, evalue), for unpacking.")
      .def("__repr__", [](const PyHit& h) {
        return "<tjtools.Hit trace " + std::to_string(h.trace) + " start " +
               std::to_string(h.start) + " score " + std::to_string(h.score) + ">";
      });

  module.def("read_trace", &readTrace, py::arg("path"), py::arg("chain") = py::none(),
             py::arg("model") = py::none(), py::arg("hetatm") = false,
             "Reads the alpha-carbon trace of a PDB or mmCIF file (plain or gzip): "
             "chains as \"A\" or \"A,B\" (the first chain), model from 1 (the first).");
  module.def("score", &score, py::arg("a"), py::arg("b"),
             "The determinant score of two sets paired by position; nan for a flat "
             "or collinear set.");
  module.def("compare", &compare, py::arg("a"), py::arg("b"),
             "Score, p-values, RMSD, superposition and verdict of two sets.");
  module.def("profile", &profile, py::arg("a"), py::arg("b"),
             py::arg("window") = kDefaultProfileWindow,
             "The score of every window of consecutive points; nan for flat windows.");
  module.def("scan", &scan, py::arg("query"), py::arg("traces"), py::arg("top") = 10,
             py::arg("min") = py::none(), py::arg("abs") = false,
             "Scores the query against every window of each trace: the best top "
             "hits ranked, or with min every hit at or above it in order.");
}
