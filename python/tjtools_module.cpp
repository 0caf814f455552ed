// The compiled module of the package tjtools: alpha-carbon traces read from
// structure files (any chain and model, or every model), the determinant
// score, the whole comparison (p-values, RMSD, superposition, verdict, fold
// measures, by any pairing), the local handedness profile and the window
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
#include "bindings.h"
#include "chain_scan.h"
#include "chain_source.h"
#include "cpu.h"
#include "hits.h"
#include "memory_stream.h"
#include "models.h"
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

/// One window of a scan.
struct PyHit {
  std::size_t trace = 0;    // index in the list of traces scanned
  std::string chain = "-";  // the window's chain; "-" for an array
  std::int32_t start = 0;   // first point of the window in the trace's points
  double score = 0.0, pvalue = 1.0, evalue = 0.0;
};

/// Issues each line of text as a Python warning.
void warnLines(const std::string& text) {
  // Splits the text at its newlines and skips empty lines, so two messages with a blank line
  // between them give two warnings. A last line without a newline is still issued, because the end
  // of the text then stands for it, and pos steps one past that end to stop the loop.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    // A nonzero result means that the user's warning filter turned the warning into an exception.
    // The Python error is then already set and has to be passed on at once; the lines after it are
    // not issued. This calls into Python, so the caller must hold the GIL.
    if (!line.empty() && PyErr_WarnEx(PyExc_UserWarning, line.c_str(), 1) != 0)
      throw py::error_already_set();
    pos = end + 1;
  }
}

/// The selection of chains, a model and HETATM alpha carbons, as the
/// programs' options -chain1, -model1 and -hetatm take them.
Selection selectionOf(const std::optional<std::string>& chain,
                      const std::optional<long>& model, bool hetatm) {
  // An argument left at None leaves its field as Selection initialises it, and the reader then
  // applies its own default. Both problems found here are thrown as ValueErrors before the file is
  // opened, so a bad chain list is reported even when the path is wrong too.
  Selection selection;
  selection.hetatm = hetatm;
  if (chain) {
    if (const Failure bad =
            chainList(GivenOption{"chain", *chain, true}, selection.chains))
      throw py::value_error(withoutSorry(*bad));
  }
  if (model) {
    // The range is tested while the number is still a long; the cast to int below relies on that.
    // Zero and negative numbers are refused here, so they cannot be mistaken for a request for the
    // default model.
    if (*model < 1 || *model > kMaxModel)
      throw py::value_error("model must be a model number from 1 up, not " +
                            std::to_string(*model));
    selection.model = static_cast<int>(*model);
  }
  return selection;
}

/// Opens the file and runs read(input, warnings) on it without the GIL; an
/// OSError when it cannot be opened, a ValueError for read's problem, and
/// the warnings as Python warnings.
template <typename Read>
void readFile(const std::string& path, Read read) {
  // The three outcomes of the unlocked block are kept in these C++ variables and turned into
  // Python exceptions or warnings after the block, when the GIL is held again. Nothing inside the
  // block, the read callback included, may touch a Python object, so callbacks should capture
  // plain C++ data.
  MemoryStream warnings;
  Failure problem;
  int openError = 0;
  {
    py::gil_scoped_release unlocked;
    StructureInput input;
    // openStructure returns true when it fails. The errno it recorded is copied out because input
    // is destroyed at the end of the block; where none was recorded, ENOENT stands in, so that
    // zero can go on meaning that the file was opened.
    if (openStructure(path, input)) {
      openError = input.openErrno != 0 ? input.openErrno : ENOENT;
    } else {
      // Where the memory stream could not be made, the reader's warnings go to stderr instead of
      // becoming Python warnings.
      problem = read(input, warnings.stream != nullptr ? warnings.stream : stderr);
    }
  }
  if (openError != 0) {
    // errno is set only here, right before Python reads it, since taking the GIL back may
    // overwrite it. From the number Python picks the subclass of OSError, so ENOENT reaches the
    // caller as FileNotFoundError with the path attached.
    errno = openError;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  // A problem comes before the warnings: when the read fails, the text gathered so far is dropped
  // and the caller sees just the ValueError.
  if (problem) throw py::value_error(withoutSorry(*problem));
  warnLines(warnings.text());
}

PyTrace readTrace(const std::filesystem::path& file,
                  const std::optional<std::string>& chain,
                  const std::optional<long>& model, bool hetatm) {
  // The selection is built first, while the GIL is held, as it may throw. The callback then fills
  // read.trace directly through its reference, and if readFile throws, the half-filled trace goes
  // with it.
  const Selection selection = selectionOf(chain, model, hetatm);
  PyTrace read;
  read.path = file.string();
  readFile(read.path, [&](StructureInput& input, std::FILE* warnings) {
    return readStructure(input, read.path, ReadRequest{selection}, read.trace, warnings);
  });
  return read;
}

/// Every model of a file with alpha carbons, each read with the selection.
std::vector<Trace> readEveryModel(const std::string& path, const Selection& selection) {
  std::vector<Trace> models;
  // The return type is spelled out because the body returns both a Failure and std::nullopt, from
  // which the compiler could not deduce one type.
  readFile(path, [&](StructureInput& input, std::FILE* warnings) -> Failure {
    std::string text;
    ModelList listed;
    // listModels fills text as well as the list. The loop cuts each model out of that text, so the
    // file itself is opened once however many models it holds.
    if (Failure problem = listModels(input, path, selection.hetatm, text, listed))
      return problem;
    for (std::size_t k = 0; k < listed.numbers.size(); ++k) {
      const int number = listed.numbers[k];
      StructureInput model;
      openStructureText(modelText(text, listed, k), model);
      // The reference holds until the next emplace_back, which may move the vector's elements, so
      // it must not be kept beyond this pass of the loop. Residue identities are switched off,
      // since the caller uses just the points.
      Trace& trace = models.emplace_back();
      trace.keepResidues = false;
      // modelSelection narrows the caller's selection to this one model. The first model that
      // cannot be read ends the whole call: the problem goes back through readFile, which throws
      // it, and the models already read are discarded.
      const ReadRequest request{modelSelection(selection, listed, number)};
      if (Failure problem = readStructure(model, path, request, trace, warnings))
        return problem;
    }
    return std::nullopt;
  });
  return models;
}

/// The points of every model, of shape (models, n, 3).
py::array_t<double> readModels(const std::filesystem::path& file,
                               const std::optional<std::string>& chain, bool hetatm) {
  const std::string path = file.string();
  const std::vector<Trace> models = readEveryModel(path, selectionOf(chain, {}, hetatm));
  // The first model sets the count that the others must match, as an array cannot have rows of
  // different lengths. Without models n is 0 and the result has shape (0, 0, 3). With 20 models of
  // 76 alpha carbons it has shape (20, 76, 3).
  const std::size_t n = models.empty() ? 0 : models.front().xyz.size() / 3;
  for (std::size_t k = 1; k < models.size(); ++k) {
    if (models[k].xyz.size() != 3 * n) {
      throw py::value_error(path + ": model " + std::to_string(k + 1) + " has " +
                            std::to_string(models[k].xyz.size() / 3) +
                            " alpha carbons and the first " + std::to_string(n) +
                            ": the frames of an array need one count");
    }
  }
  py::array_t<double> out({static_cast<py::ssize_t>(models.size()),
                           static_cast<py::ssize_t>(n), py::ssize_t{3}});
  double* to = out.mutable_data();
  // std::copy returns the position after the last value written, so each model starts where the
  // one before ended. The check of the counts above guarantees that these writes fill the array
  // exactly.
  for (const Trace& t : models) to = std::copy(t.xyz.begin(), t.xyz.end(), to);
  return out;
}

/// The chains with alpha carbons of a model (the first), in file order.
std::vector<std::string> fileChains(const std::filesystem::path& file,
                                    const std::optional<long>& model, bool hetatm) {
  // No chain list is passed; allChains is set instead, so that the reader goes through the whole
  // model. The points are read too, but what is returned is the list of chains that the reader
  // leaves in the trace.
  Selection selection = selectionOf({}, model, hetatm);
  selection.allChains = true;
  const std::string path = file.string();
  Trace all;
  all.keepResidues = false;
  readFile(path, [&](StructureInput& input, std::FILE* warnings) {
    return readStructure(input, path, ReadRequest{selection}, all, warnings);
  });
  return all.chains;
}

/// The numbers of the models with alpha carbons, in file order.
std::vector<int> fileModels(const std::filesystem::path& file, bool hetatm) {
  const std::string path = file.string();
  ModelList listed;
  readFile(path, [&](StructureInput& input, std::FILE*) {
    std::string text;
    return listModels(input, path, hetatm, text, listed);
  });
  return listed.numbers;
}

}  // namespace

// Turns a trace or anything numpy can convert into a flat vector x, y, z, x, y, z. The result is a
// copy in both cases, so callers may release the GIL or change the values without touching the
// Python object. The name in what opens the error messages. The function stands outside the
// unnamed namespaces, so other source files can link to it.
std::vector<double> pointsOf(const py::handle& given, const char* what) {
  if (py::isinstance<PyTrace>(given)) return given.cast<const PyTrace&>().trace.xyz;
  // Converts lists, integers and arrays with gaps or another memory order into contiguous rows of
  // doubles. The copy into xyz further down reads the data as one plain run of numbers and depends
  // on this. An object that numpy cannot convert raises here.
  const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>(
      py::reinterpret_borrow<py::object>(given));
  // The number of dimensions has to be tested first, because asking a one-dimensional array for
  // its second extent would itself throw.
  if (array.ndim() != 2 || array.shape(1) != 3) {
    std::string shape;
    for (py::ssize_t k = 0; k < array.ndim(); ++k)
      shape += (k > 0 ? ", " : "") + std::to_string(array.shape(k));
    // Writes a one-dimensional shape as Python does: an array of 5 numbers is reported as (5,).
    if (array.ndim() == 1) shape += ",";
    throw py::value_error(std::string(what) + " must be points of shape (n, 3), not (" +
                          shape + ")");
  }
  // Point counts are held as 32-bit integers from here on, and pointCount casts without a test of
  // its own, so a longer array has to be refused at this place.
  if (array.shape(0) > std::numeric_limits<std::int32_t>::max())
    throw py::value_error(std::string(what) + " has more points than a trace may hold");
  std::vector<double> xyz(array.data(), array.data() + array.size());
  // Both nan and the infinities are refused, as one such value would spread into sums over the
  // whole set. The message names the point and not the element: element 7 of the flat vector is
  // the y of point 7 / 3 = 2, counted from 0.
  const auto bad =
      std::find_if(xyz.begin(), xyz.end(), [](double v) { return !std::isfinite(v); });
  if (bad != xyz.end()) {
    throw py::value_error(std::string(what) +
                          " has a coordinate that is not a number (point " +
                          std::to_string((bad - xyz.begin()) / 3) + ")");
  }
  return xyz;
}

// Builds the layout from which CPython takes a signature: the call, a line of two hyphens, an
// empty line, then the text. The name should be the one the function is registered under, or
// Python does not recognise the first line. Callers pass c_str() of a temporary, which is enough
// because pybind11 makes its own copy during the registration.
std::string signedDoc(const char* name, const char* parameters, const char* text) {
  return std::string(name) + "(" + parameters + ")\n--\n\n" + text;
}

namespace {

std::int32_t pointCount(const std::vector<double>& xyz) {
  return static_cast<std::int32_t>(xyz.size() / 3);
}

/// Both point sets, paired by position: of one length, at least least points.
std::pair<std::vector<double>, std::vector<double>> pairedSets(const py::handle& a,
                                                               const py::handle& b,
                                                               std::int32_t least) {
  // The braces fix the order of evaluation, so a is converted and checked before b, and a problem
  // in both is reported for a.
  std::pair<std::vector<double>, std::vector<double>> sets{pointsOf(a, "a"),
                                                           pointsOf(b, "b")};
  const std::int32_t na = pointCount(sets.first), nb = pointCount(sets.second);
  if (na != nb) {
    throw py::value_error("a has " + std::to_string(na) + " points and b " +
                          std::to_string(nb) + ": points are paired by position");
  }
  // One test serves both sets, as their counts are known to be equal by now. The least count is
  // the caller's: four points for a score, the window's length for a profile.
  if (na < least) {
    throw py::value_error("the sets have " + std::to_string(na) +
                          " points, fewer than the " + std::to_string(least) + " needed");
  }
  return sets;
}

double score(const py::handle& a, const py::handle& b) {
  // x and y are copies owned by this call, so another Python thread may change the arrays while
  // the score is computed without the GIL.
  const auto [x, y] = pairedSets(a, b, kMinScorePoints);
  const std::int32_t n = pointCount(x);
  py::gil_scoped_release unlocked;
  return pairedScore(x.data(), y.data(), n);
}

/// The pairing -pair names so; a ValueError for a name that is none.
PairingMethod pairingMethod(const std::string& name) {
  // Names are matched against pairingName, the same function that the pairing property reports
  // with, so a name given to compare comes back unchanged. A new method has to be added to this
  // list and to the message below before Python can ask for it.
  for (const PairingMethod m : {PairingMethod::kIndex, PairingMethod::kResnum,
                                PairingMethod::kAlign, PairingMethod::kStruct}) {
    if (name == pairingName(m)) return m;
  }
  throw py::value_error(
      "pair takes \"index\", \"resnum\", \"align\" or \"struct\", not \"" + name + "\"");
}

PyComparison compare(const py::handle& a, const py::handle& b, const std::string& pair) {
  // The name is checked before the points are looked at. From here there are two paths: pairing by
  // position works on copies of the points and accepts arrays, while the other methods need the
  // residues of two traces. Both fill the same report, motion and pairs, so the properties of the
  // result need not know which path was taken.
  const PairingMethod method = pairingMethod(pair);
  PyComparison c;
  c.report.pairing = method;
  if (method == PairingMethod::kIndex) {
    const auto [x, y] = pairedSets(a, b, kMinScorePoints);
    const std::int32_t n = pointCount(x);
    // The GIL stays released until the return, which is possible because what follows handles C++
    // data alone, the list of pairs included.
    py::gil_scoped_release unlocked;
    scorePairedPoints(x.data(), y.data(), n, c.report);
    // a goes first and b second: the motion found moves b onto a. Passing them the other way round
    // would give the inverse motion, and the rotation, translation and apply of the result would
    // no longer do what their docstrings say.
    c.motion = superpose(x.data(), y.data(), n);
    // b is the reference twice over, for lDDT and for the length that normalises the TM-score, so
    // swapping a and b can change these measures.
    c.report.measures =
        foldMeasures(x.data(), y.data(), n, {x.data(), n}, {y.data(), n}, nullptr,
                     lddtReference(y.data(), n), TmNormalisation::kSecond);
    // Point k is paired with point k, so the list is (0, 0), (1, 1) and so on, with chain number 0
    // throughout, since pairing by position looks at no chains here.
    for (std::int32_t k = 0; k < n; ++k)
      c.pairs.push_back(
          ResiduePair{static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k), 0});
    return c;
  }
  if (!py::isinstance<PyTrace>(a) || !py::isinstance<PyTrace>(b)) {
    throw py::type_error("pair=\"" + pair +
                         "\" pairs the residues of two traces read by read_trace; "
                         "arrays have none");
  }
  // These are references into the Python objects and not copies. They remain valid while the GIL
  // is released because the caller's arguments keep both traces alive for the length of the call.
  const PyTrace& ta = a.cast<const PyTrace&>();
  const PyTrace& tb = b.cast<const PyTrace&>();
  Pairing pairing;
  Failure problem;
  {
    py::gil_scoped_release unlocked;
    problem = pairTraces(method, ta.trace, tb.trace, ta.path, tb.path, pairing);
    // The steps depend on one another: the pairs must exist before they are scored and before the
    // paired points are gathered. x and y then have one length, with x[k] and y[k] from the same
    // pair, as superpose needs. The pairs are moved into the result last, since the lines before
    // still read them.
    if (!problem) {
      const CoordinateSet second = coordinateSet(tb.trace);
      scorePairs(ta.trace, tb.trace, pairing, lddtReference(second.xyz, second.n),
                 TmNormalisation::kSecond, c.report);
      const std::vector<double> x = pairedPoints(ta.trace, pairing.pairs, 0);
      const std::vector<double> y = pairedPoints(tb.trace, pairing.pairs, 1);
      c.motion = superpose(x.data(), y.data(), pointCount(x));
      c.pairs = std::move(pairing.pairs);
    }
  }
  // The problem is carried out of the block and thrown here, where the GIL is held again.
  if (problem) throw py::value_error(withoutSorry(*problem));
  return c;
}

py::array_t<double> pointArray(const std::vector<double>& xyz) {
  py::array_t<double> array({static_cast<py::ssize_t>(xyz.size() / 3), py::ssize_t{3}});
  std::copy(xyz.begin(), xyz.end(), array.mutable_data());
  return array;
}

/// x' = R x + t for each point.
py::array_t<double> applyMotion(const PyComparison& c, const py::handle& points) {
  // pointsOf returns a copy, so the motion is applied in place and the caller's points stay as
  // they were. A trace is accepted as well as an array.
  std::vector<double> xyz = pointsOf(points, "xyz");
  const Motion& m = c.motion;
  for (std::size_t l = 0; l + 2 < xyz.size(); l += 3) {
    // The old point has to be saved, because all three of its coordinates enter each new one;
    // otherwise the new y would be computed from the new x. R is stored row by row, so row i
    // starts at m.r[3 * i]. With R the identity and t = (1, 0, 0), the point (2, 3, 4) goes to (3,
    // 3, 4).
    const double p[3] = {xyz[l], xyz[l + 1], xyz[l + 2]};
    for (int i = 0; i < 3; ++i)
      xyz[l + i] =
          m.r[3 * i] * p[0] + m.r[3 * i + 1] * p[1] + m.r[3 * i + 2] * p[2] + m.t[i];
  }
  return pointArray(xyz);
}

py::array_t<double> profile(const py::handle& a, const py::handle& b, int window) {
  // This comes before the points are read because the window then serves as the least number of
  // points: a set must hold at least one whole window.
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
  // rows stays empty unless both arguments are traces and they can be paired by position. An empty
  // rows masks nothing, so arrays keep the score of each window.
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
    // scores[i] and rows[i] describe the same window. The masked ones become nan instead of being
    // removed, so a window's place in the result still tells where it lies. The loop is bounded by
    // both sizes, which also covers an empty rows.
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
  // An array becomes a single chain that starts at offset 0. It keeps the defaults of ScanChain
  // for the chain's name and for inAngstroms, so the rules that need a unit are not switched on
  // for it.
  if (!py::isinstance<PyTrace>(given)) {
    ScanChain& c = chains.emplace_back();
    c.xyz = pointsOf(given, "a trace to scan");
    // The name is the place its GivenChain is about to take in where, so it must be read before
    // the push_back. scan relies on this when it looks a hit's protein up in where; chains and
    // where therefore have to grow together.
    c.name = where.size();
    where.push_back(GivenChain{index, 0});
    return;
  }
  const PyTrace& t = given.cast<const PyTrace&>();
  std::vector<Trace> parts;
  if (const Failure problem = splitChains(t.path, t.trace, {}, parts))
    throw py::value_error(withoutSorry(*problem));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // The offset is the place of the first key that belongs to chain k, where k counts the chains
    // of the trace. With chain A of 100 points followed by chain B of 80, the offsets are 0 and
    // 100.
    const auto first =
        std::find_if(t.trace.keys.begin(), t.trace.keys.end(),
                     [&](const ResidueKey& key) { return key.chain == k; });
    ScanChain& c = chains.emplace_back();
    c.name = where.size();
    // The parts are local copies made by splitChains, so their points and residues can be moved
    // out. The trace given by the caller is const and stays whole, ready for another scan.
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
  // scan gathers its input as C++ data with the GIL held, runs the scan without it, and then
  // translates the hits back to places in the caller's list. The query is checked before the
  // traces are gone through, so a bad one is reported without using up an iterator.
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
  // The lower bound also protects the cast to an unsigned size further down, where a negative
  // number would turn into a huge one.
  if (top < 1 || top > kMaxTop)
    throw py::value_error("top must be a number of hits from 1 up, not " +
                          std::to_string(top));
  // A nan threshold would compare false with every score, so it is refused here along with the
  // infinities.
  if (min && !std::isfinite(*min)) throw py::value_error("min must be a finite score");
  // One item per trace given: its chains, from firstChain[item] on.
  std::vector<ScanChain> chains;
  std::vector<GivenChain> where;
  std::vector<std::size_t> firstChain;
  forEachOnce(traces, [&](const py::object& given) {
    // The start of the item is recorded before its chains are added, which makes its index
    // firstChain.size() - 1. For an array followed by a trace of two chains the starts are 0 and
    // 1, and the closing entry after the loop is 3.
    firstChain.push_back(chains.size());
    addScanChains(given, firstChain.size() - 1, chains, where);
  });
  // The closing entry gives the last item an end, as the loader reads firstChain[item + 1]. It is
  // not an item itself, hence the minus one in source.items. An empty list of traces leaves this
  // one entry and no items.
  firstChain.push_back(chains.size());

  // Ties are ranked by the traces' order in the list, where the program
  // ranks them by file name: each chain's name is its trace's place,
  // zero-padded so that names sort as the places do.
  ChainSource source;
  source.items = firstChain.size() - 1;
  for (const GivenChain& c : where) {
    char buf[32];
    // Twenty digits hold the largest 64-bit number, and the buffer has room for them. Without the
    // padding, "10" would sort before "9". There is one name per chain, and chains of the same
    // trace share theirs.
    std::snprintf(buf, sizeof buf, "%020zu", c.given);
    source.names.emplace_back(buf);
  }
  // Each item is loaded once: its chains are moved to the scan.
  source.load = [&chains, &firstChain](std::size_t item, ItemChains& out,
                                       std::FILE*) -> Result<LoadOutcome> {
    // Moving leaves the entry in chains empty, so loading an item a second time would yield chains
    // without points. Different items cover separate ranges. chains and firstChain are captured by
    // reference and have to outlive the scan, which they do as locals of this function.
    for (std::size_t c = firstChain[item]; c < firstChain[item + 1]; ++c)
      out.chains.push_back(std::move(chains[c]));
    return LoadOutcome::kRead;
  };
  ScanSettings settings;
  settings.choice.top = static_cast<std::size_t>(top);
  // useMin tells whether a threshold was given; the 0.0 stored without one is a filler and must
  // not be read as a threshold.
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
    // hit.protein is the chain's name, which is its index in where. The scan counts a start from
    // the beginning of its chain, so the offset is added: start 5 in a chain whose first point is
    // number 100 of the trace is reported as 105. The values are listed in the order of PyHit's
    // fields.
    const GivenChain& chain = where[hit.protein];
    out.push_back(PyHit{chain.given, hit.chain, chain.offset + hit.start, hit.score,
                        hit.pvalue, hit.evalue});
  }
  return out;
}

/// An array of shape (rows, columns) over values that owner keeps alive:
/// no copy, and read-only, as owner's values are its own.
py::array_t<double> viewOf(const double* values, py::ssize_t rows, py::ssize_t columns,
                           const py::handle& owner) {
  // Passing an owner makes pybind11 refer to the memory instead of copying it, and hold a
  // reference to the owner for as long as the array lives. The owner must therefore be the Python
  // object that contains the values, and those must not be moved or resized while it exists.
  py::array_t<double> view({rows, columns}, values, owner);
  view.attr("setflags")(py::arg("write") = false);
  return view;
}

py::array_t<double> motionRotation(const py::object& self,
                                   const Motion PyComparison::*motion) {
  // self is taken as a Python object, and not as a C++ reference, because the view needs it as its
  // owner. The nine numbers lie row by row, the order applyMotion uses, so they can be shown as a
  // 3 x 3 array unchanged.
  const PyComparison& c = self.cast<const PyComparison&>();
  return viewOf((c.*motion).r, 3, 3, self);
}

py::list traceResidues(const PyTrace& t) {
  py::list residues;
  // A blank insertion code is shown as an empty string. traceState keeps the blank instead,
  // because its reader takes the first character of the string.
  for (const ResidueId& r : t.trace.residues) {
    residues.append(
        py::make_tuple(r.chain, r.seq,
                       r.icode == ' ' ? std::string() : std::string(1, r.icode), r.name));
  }
  return residues;
}

// Pickling: a trace as its file's name and every field of its points, keys,
// chains and residues; a comparison as its numbers. Version 1 of each.
constexpr int kPickleVersion = 2;

// The order of the nine items is the format: traceFromState reads them by position. A field added
// or moved here has to be changed there as well, along with the count it tests and kPickleVersion.
// The points are stored as the raw bytes of the doubles, which keeps them exact to the last bit.
py::tuple traceState(const PyTrace& t) {
  py::list keys, residues;
  for (const ResidueKey& k : t.trace.keys)
    keys.append(
        py::make_tuple(k.seq, std::string(1, k.icode), std::string(1, k.code), k.chain));
  for (const ResidueId& r : t.trace.residues)
    residues.append(
        py::make_tuple(r.chain, r.seq, std::string(1, r.icode), r.name, r.atom));
  return py::make_tuple(kPickleVersion, t.path,
                        py::bytes(reinterpret_cast<const char*>(t.trace.xyz.data()),
                                  t.trace.xyz.size() * sizeof(double)),
                        keys, t.trace.chains, t.trace.chainModels, residues,
                        t.trace.keepResidues, static_cast<int>(t.trace.format));
}

PyTrace traceFromState(const py::tuple& state) {
  // The count is tested first, so that state[0] is read just when it exists. A state written under
  // another version number is refused instead of being read with its fields in the wrong places.
  if (state.size() != 9 || state[0].cast<int>() != kPickleVersion)
    throw py::value_error("not a pickled tjtools.Trace of this version");
  PyTrace t;
  t.path = state[1].cast<std::string>();
  const std::string xyz = state[2].cast<std::string>();
  t.trace.xyz.resize(xyz.size() / sizeof(double));
  std::copy(xyz.begin(), xyz.end(), reinterpret_cast<char*>(t.trace.xyz.data()));
  for (const py::handle k : state[3].cast<py::list>()) {
    // The types follow the order in which traceState writes a key: number, insertion code, residue
    // code, index of the chain. The two codes are strings of one character; at(0) throws on an
    // empty one instead of reading past it.
    const auto key = k.cast<std::tuple<long, std::string, std::string, std::uint32_t>>();
    t.trace.keys.push_back(ResidueKey{std::get<0>(key), std::get<1>(key).at(0),
                                      std::get<2>(key).at(0), std::get<3>(key)});
  }
  t.trace.chains = state[4].cast<std::vector<std::string>>();
  t.trace.chainModels = state[5].cast<std::vector<int>>();
  for (const py::handle r : state[6].cast<py::list>()) {
    // Here the chain is its name, a string, where a key holds the chain's index. The last number
    // is the atom field.
    const auto id =
        r.cast<std::tuple<std::string, long, std::string, std::string, long>>();
    t.trace.residues.push_back(ResidueId{std::get<0>(id), std::get<1>(id),
                                         std::get<2>(id).at(0), std::get<3>(id),
                                         std::get<4>(id)});
  }
  t.trace.keepResidues = state[7].cast<bool>();
  t.trace.format = static_cast<StructureFormat>(state[8].cast<int>());
  return t;
}

// The arrays become two lists, of nine and of three numbers. Both motions of a comparison, its own
// and that of the TM-score, are stored through this function.
py::tuple motionState(const Motion& m) {
  return py::make_tuple(std::vector<double>(std::begin(m.r), std::end(m.r)),
                        std::vector<double>(std::begin(m.t), std::end(m.t)));
}

Motion motionFromState(const py::handle& state) {
  const auto [r, t] = state.cast<std::pair<std::vector<double>, std::vector<double>>>();
  Motion m;
  // The lengths must be tested before the copies below, which write into arrays of fixed size: a
  // longer list would run past their end.
  if (r.size() != 9 || t.size() != 3) throw py::value_error("not a pickled motion");
  std::copy(r.begin(), r.end(), m.r);
  std::copy(t.begin(), t.end(), m.t);
  return m;
}

py::tuple comparisonState(const PyComparison& c) {
  const ScoreReport& r = c.report;
  const FoldMeasures& m = r.measures;
  // The pairs are flattened to three numbers each: the point of a, the point of b and the chains
  // value. Pairs (0, 0) and (1, 1) with chains 0 become 0, 0, 0, 1, 1, 0.
  std::vector<std::uint32_t> pairs;
  for (const ResiduePair& p : c.pairs)
    pairs.insert(pairs.end(), {p.first, p.second, p.chains});
  return py::make_tuple(
      kPickleVersion,
      py::make_tuple(static_cast<int>(r.pairing), r.points, r.identity, r.score, r.rmsd,
                     r.pvalue, r.tablePvalue, r.verdict, r.alignedToMirror, r.alignedTm1,
                     r.alignedTm2),
      py::make_tuple(m.tmscore, m.tmLength, m.gdtTs, m.gdtHa, m.lddt,
                     motionState(m.tmMotion)),
      motionState(c.motion), pairs);
}

// The counterpart of comparisonState, reading each number from the position it was written to:
// eleven for the report, six items for the fold measures, then the motion and the pairs. Nothing
// is computed again, so a restored comparison shows the numbers it was saved with.
PyComparison comparisonFromState(const py::tuple& state) {
  if (state.size() != 5 || state[0].cast<int>() != kPickleVersion)
    throw py::value_error("not a pickled tjtools.Comparison of this version");
  PyComparison c;
  ScoreReport& r = c.report;
  const auto numbers = state[1].cast<py::tuple>();
  r.pairing = static_cast<PairingMethod>(numbers[0].cast<int>());
  r.points = numbers[1].cast<int>();
  r.identity = numbers[2].cast<double>();
  r.score = numbers[3].cast<double>();
  r.rmsd = numbers[4].cast<double>();
  r.pvalue = numbers[5].cast<double>();
  r.tablePvalue = numbers[6].cast<double>();
  r.verdict = numbers[7].cast<std::string>();
  r.alignedToMirror = numbers[8].cast<bool>();
  r.alignedTm1 = numbers[9].cast<double>();
  r.alignedTm2 = numbers[10].cast<double>();
  const auto measures = state[2].cast<py::tuple>();
  FoldMeasures& m = r.measures;
  m.tmscore = measures[0].cast<double>();
  m.tmLength = measures[1].cast<double>();
  m.gdtTs = measures[2].cast<double>();
  m.gdtHa = measures[3].cast<double>();
  m.lddt = measures[4].cast<double>();
  m.tmMotion = motionFromState(measures[5]);
  c.motion = motionFromState(state[3]);
  const auto pairs = state[4].cast<std::vector<std::uint32_t>>();
  // Takes the numbers three at a time, undoing the flattening in comparisonState. The bound k + 2
  // keeps the third index inside the list.
  for (std::size_t k = 0; k + 2 < pairs.size(); k += 3)
    c.pairs.push_back(ResiduePair{pairs[k], pairs[k + 1], pairs[k + 2]});
  return c;
}

/// A read-only number of the comparison's report, with its docstring.
template <typename Field>
void reportField(py::class_<PyComparison>& cls, const char* name, Field field,
                 const char* doc) {
  // The accessor is captured by value, since the property outlives this call. It receives the
  // report and not the whole comparison, so what depends on the pairs or the superposition is
  // registered separately further down.
  cls.def_property_readonly(
      name, [field](const PyComparison& c) { return field(c.report); }, doc);
}

}  // namespace

}  // namespace tj

PYBIND11_MODULE(_tjtools, module) {
  using namespace tj;
  // Each docstring begins with its call's signature, which Python reads.
  py::options options;
  // Otherwise pybind11 would put a signature line of its own in front, and Python would not find
  // the one from signedDoc. The setting holds while options is alive, so it also covers the
  // functions that defineFrames registers at the end.
  options.disable_function_signatures();
  module.doc() =
      "Alpha-carbon traces, the determinant similarity score, its p-values, "
      "superposition, fold measures, local handedness profiles, window scans and "
      "per-frame comparisons of trajectories, as TJscore and TJSearch compute them. "
      "Points are numpy arrays of shape (n, 3), frames of shape (F, n, 3), in "
      "angstroms.";
  module.attr("__version__") = TJ_VERSION;
  // As the programs do, a TJ_SIMD that cannot run is refused at once.
  if (const std::string problem = simdSettingProblem(); !problem.empty())
    throw py::import_error(problem);

  py::class_<PyTrace>(module, "Trace", "The alpha-carbon trace of a structure file.")
      .def_property_readonly(
          "xyz",
          [](const py::object& self) {
            const PyTrace& t = self.cast<const PyTrace&>();
            // The view holds a reference to the Python trace, so an array taken from it stays
            // usable after the caller has dropped the trace itself.
            return viewOf(t.trace.xyz.data(),
                          static_cast<py::ssize_t>(t.trace.xyz.size() / 3), 3, self);
          },
          "The points, a read-only float64 array of shape (n, 3) over the trace's own "
          "memory, in angstroms.")
      .def_property_readonly(
          "residues", &traceResidues,
          "Each point's residue: (chain, number, insertion code, name).")
      .def_property_readonly(
          "chain", [](const PyTrace& t) { return traceChains(t.trace); },
          "The chains of the trace, in order, comma-separated.")
      .def_property_readonly(
          "chains", [](const PyTrace& t) { return t.trace.chains; },
          "The chains of the trace, in order, as a list.")
      .def_readonly("path", &PyTrace::path, "The file read.")
      .def("__len__", [](const PyTrace& t) { return t.trace.xyz.size() / 3; })
      .def("__repr__",
           [](const PyTrace& t) {
             return "<tjtools.Trace " + t.path + " chain " + traceChains(t.trace) + ", " +
                    std::to_string(t.trace.xyz.size() / 3) + " points>";
           })
      .def(py::pickle(&traceState, &traceFromState));

  py::class_<PyComparison> comparison(
      module, "Comparison",
      "The comparison of two point sets: numbers, superposition and fold measures.");
  reportField(
      comparison, "score", [](const ScoreReport& r) { return r.score; },
      "The determinant score in [-1, 1]: +1 one shape, -1 its mirror image; nan "
      "for a flat or collinear set.");
  reportField(
      comparison, "pvalue", [](const ScoreReport& r) { return r.pvalue; },
      "p-value of the score's magnitude, calibrated at the number of points.");
  reportField(
      comparison, "table_pvalue", [](const ScoreReport& r) { return r.tablePvalue; },
      "p-value of the fixed table, as TJscore's default line prints it.");
  reportField(
      comparison, "rmsd", [](const ScoreReport& r) { return r.rmsd; },
      "RMSD after optimal rigid superposition, in the points' units.");
  reportField(
      comparison, "verdict", [](const ScoreReport& r) { return r.verdict; },
      "\"same\", \"mirror\" or \"undetermined\" (p-value above 0.01, or no score).");
  reportField(
      comparison, "points", [](const ScoreReport& r) { return r.points; },
      "The number of pairs of points compared.");
  reportField(
      comparison, "pairing",
      [](const ScoreReport& r) { return std::string(pairingName(r.pairing)); },
      "How the points were paired: \"index\", \"resnum\", \"align\" or \"struct\".");
  reportField(
      comparison, "identity", [](const ScoreReport& r) { return r.identity; },
      "Sequence identity of the pairs paired by an alignment; nan otherwise.");
  reportField(
      comparison, "aligned_to",
      [](const ScoreReport& r) -> py::object {
        // The flag alignedToMirror has a meaning for the structural pairing alone. For the other
        // methods None is returned, so that an unset flag is not read as "original".
        if (r.pairing != PairingMethod::kStruct) return py::none();
        return py::str(alignedImageName(r.alignedToMirror));
      },
      "Paired by structure: \"mirror\" when the pairs align a with the mirror image of "
      "b, else \"original\"; None otherwise.");
  reportField(
      comparison, "tmscore1", [](const ScoreReport& r) { return r.alignedTm1; },
      "Paired by structure: the alignment's TM-score (against the image aligned) "
      "normalised by the length of a; nan otherwise.");
  reportField(
      comparison, "tmscore2", [](const ScoreReport& r) { return r.alignedTm2; },
      "Paired by structure: the alignment's TM-score normalised by the length of b; "
      "nan otherwise.");
  reportField(
      comparison, "tmscore", [](const ScoreReport& r) { return r.measures.tmscore; },
      "TM-score (Zhang & Skolnick 2004), normalised by the length of b.");
  reportField(
      comparison, "tm_length", [](const ScoreReport& r) { return r.measures.tmLength; },
      "The length L that normalises the TM-score.");
  reportField(
      comparison, "gdt_ts", [](const ScoreReport& r) { return r.measures.gdtTs; },
      "GDT-TS (Zemla 2003): mean share of b within 1, 2, 4 and 8 A.");
  reportField(
      comparison, "gdt_ha", [](const ScoreReport& r) { return r.measures.gdtHa; },
      "GDT-HA: mean share of b within 0.5, 1, 2 and 4 A.");
  reportField(
      comparison, "lddt", [](const ScoreReport& r) { return r.measures.lddt; },
      "lDDT on the points (Mariani et al. 2013), b the reference; no "
      "superposition.");
  comparison
      .def_property_readonly(
          "pairs",
          [](const PyComparison& c) {
            // This is a fresh array on each access, widened to signed 64-bit integers so that it
            // can index numpy arrays directly: a[pairs[:, 0]] gives the compared points of a in
            // order. The chains value of a pair is left out.
            py::array_t<std::int64_t> out(
                {static_cast<py::ssize_t>(c.pairs.size()), py::ssize_t{2}});
            std::int64_t* to = out.mutable_data();
            for (const ResiduePair& p : c.pairs) {
              *to++ = p.first;
              *to++ = p.second;
            }
            return out;
          },
          "The pairs compared, an int64 array of shape (points, 2): a point of a and "
          "the point of b it is paired with, by their 0-based positions.")
      .def_property_readonly(
          "rotation",
          [](const py::object& self) {
            return motionRotation(self, &PyComparison::motion);
          },
          "R of x' = R x + t, moving the points of b onto a (read-only, 3 x 3).")
      .def_property_readonly(
          "translation",
          [](const py::object& self) {
            const PyComparison& c = self.cast<const PyComparison&>();
            // viewOf makes arrays of two dimensions, so the vector starts with shape (1, 3) and is
            // reshaped to (3,). The reshaped array is still a read-only view of the same memory
            // and keeps the comparison alive.
            return viewOf(c.motion.t, 1, 3, self).attr("reshape")(3);
          },
          "t of x' = R x + t (read-only, 3).")
      .def_property_readonly(
          "tm_rotation",
          [](const PyComparison& c) {
            // This is a copy, unlike rotation: the caller may write to it, and the comparison does
            // not change.
            py::array_t<double> r({py::ssize_t{3}, py::ssize_t{3}});
            const Motion& m = c.report.measures.tmMotion;
            std::copy(std::begin(m.r), std::end(m.r), r.mutable_data());
            return r;
          },
          "R of the superposition that gives the TM-score (x' = R x + t moves b onto a).")
      .def_property_readonly(
          "tm_translation",
          [](const PyComparison& c) {
            py::array_t<double> t(py::ssize_t{3});
            const Motion& m = c.report.measures.tmMotion;
            std::copy(std::begin(m.t), std::end(m.t), t.mutable_data());
            return t;
          },
          "t of the TM-score's superposition.")
      .def("apply", &applyMotion, py::arg("xyz"),
           signedDoc("apply", "self, xyz",
                     "The points (shape (n, 3), or a trace) moved as b is moved onto a.")
               .c_str())
      .def("__repr__",
           [](const PyComparison& c) {
             return "<tjtools.Comparison score " + std::to_string(c.report.score) + ", " +
                    c.report.verdict + ">";
           })
      .def(py::pickle(&comparisonState, &comparisonFromState));

  py::class_<PyHit>(module, "Hit", "A window of a scan.")
      .def_readonly("trace", &PyHit::trace, "Index of the trace in the list scanned.")
      .def_readonly("chain", &PyHit::chain, "The window's chain (\"-\" for an array).")
      .def_readonly("start", &PyHit::start,
                    "First point of the window in the trace's points, 0-based.")
      .def_readonly("score", &PyHit::score, "Rounded to six decimals, as printed.")
      .def_readonly("pvalue", &PyHit::pvalue, "p-value of the window's score.")
      .def_readonly("evalue", &PyHit::evalue,
                    "E-value: the p-value times the windows scanned.")
      .def(
          "__iter__",
          [](const PyHit& h) {
            // Five values are produced, and the chain is not among them. Code that unpacks a hit
            // into five names depends on this number and order, so a new field is better offered
            // as an attribute than added here.
            return py::iter(
                py::make_tuple(h.trace, h.start, h.score, h.pvalue, h.evalue));
          },
          signedDoc("__iter__", "self",
                    "(trace, start, score, pvalue, evalue), for unpacking.")
              .c_str())
      .def("__repr__", [](const PyHit& h) {
        return "<tjtools.Hit trace " + std::to_string(h.trace) + " start " +
               std::to_string(h.start) + " score " + std::to_string(h.score) + ">";
      });

  // pybind11 matches the py::arg entries to the C++ parameters by position, so their order must
  // follow the function's own, whatever the names are. The signature in the docstring is plain
  // text that nothing compares with these entries; names and defaults have to be kept alike by
  // hand.
  module.def(
      "read_trace", &readTrace, py::arg("path"), py::arg("chain") = py::none(),
      py::arg("model") = py::none(), py::arg("hetatm") = false,
      signedDoc("read_trace", "path, chain=None, model=None, hetatm=False",
                "Reads the alpha-carbon trace of a PDB or mmCIF file (plain or gzip): "
                "chains as \"A\" or \"A,B\" (None: the first chain), model from 1 (None: "
                "the first); hetatm adds HETATM alpha carbons of amino acids.")
          .c_str());
  module.def("read_models", &readModels, py::arg("path"), py::arg("chain") = py::none(),
             py::arg("hetatm") = false,
             signedDoc("read_models", "path, chain=None, hetatm=False",
                       "The points of every model of a structure file, as frames: a "
                       "float64 array of shape (models, n, 3); each model's chains as "
                       "read_trace selects them. A ValueError when the models' counts "
                       "differ.")
                 .c_str());
  module.def("chains", &fileChains, py::arg("path"), py::arg("model") = py::none(),
             py::arg("hetatm") = false,
             signedDoc("chains", "path, model=None, hetatm=False",
                       "The chains of a model (None: the first) that have alpha "
                       "carbons, in file order.")
                 .c_str());
  module.def("models", &fileModels, py::arg("path"), py::arg("hetatm") = false,
             signedDoc("models", "path, hetatm=False",
                       "The numbers of the models that have alpha carbons, in file order "
                       "(1, 2, ... by order where the file repeats MODEL serials).")
                 .c_str());
  module.def(
      "simd", [] { return std::string(simdName(simdInUse())); },
      signedDoc("simd", "",
                "The instruction set the vector kernels use: 'sse2', 'avx2' or 'avx512' "
                "(the widest the processor runs, or TJ_SIMD's). Every one gives the same "
                "numbers.")
          .c_str());
  module.def("score", &score, py::arg("a"), py::arg("b"),
             signedDoc("score", "a, b",
                       "The determinant score of two sets paired by position; nan for a "
                       "flat or collinear set.")
                 .c_str());
  module.def(
      "compare", &compare, py::arg("a"), py::arg("b"), py::arg("pair") = "index",
      signedDoc("compare", "a, b, pair='index'",
                "Score, p-values, RMSD, superposition and verdict of two sets, with "
                "the TM-score (and its superposition), GDT-TS, GDT-HA and lDDT, b "
                "the reference. pair: \"index\" (by position; arrays or traces), "
                "\"resnum\" (by residue number) or \"align\" (by sequence "
                "alignment), the last two of traces, as TJscore -pair.")
          .c_str());
  // The default in the signature is built from kDefaultProfileWindow, the constant that the
  // argument itself uses, so the help text follows when the constant changes.
  module.def("profile", &profile, py::arg("a"), py::arg("b"),
             py::arg("window") = kDefaultProfileWindow,
             signedDoc("profile",
                       ("a, b, window=" + std::to_string(kDefaultProfileWindow)).c_str(),
                       "The score of every window of consecutive points; nan for flat "
                       "windows.")
                 .c_str());
  // Python's names differ from the C++ ones here: abs sets byMagnitude. min defaults to None and
  // not to a number, because scan treats a given threshold, even 0, as a different request from
  // none.
  module.def("scan", &scan, py::arg("query"), py::arg("traces"), py::arg("top") = 10,
             py::arg("min") = py::none(), py::arg("abs") = false,
             signedDoc("scan", "query, traces, top=10, min=None, abs=False",
                       "Scores the query against every window of each trace: the best "
                       "top hits ranked, or with min every hit at or above it in order.")
                 .c_str());
  defineFrames(module);
}
