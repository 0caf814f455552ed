// What the files of the module tjtools share: the objects it returns, the
// points of what a call is given, and the calls over many frames.
#ifndef TJ_PYTHON_BINDINGS_H
#define TJ_PYTHON_BINDINGS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pairing.h"
#include "report.h"
#include "superpose.h"
#include "trace.h"

namespace tj {

/// A trace read from a file, with the name it was read from.
struct PyTrace {
  Trace trace;
  std::string path;
};

/// The points of b moved onto a, and the numbers of the comparison.
struct PyComparison {
  ScoreReport report;
  Motion motion;
  std::vector<ResiduePair> pairs;  // which point of a with which of b
};

/// The comparisons of every frame of a trajectory, one entry per frame.
struct PyFrames {
  std::vector<double> score, pvalue, rmsd, tmscore, gdtTs, gdtHa, lddt;
  std::vector<std::string> verdict;
  std::int32_t points = 0;
};

/// The points of a trace or of anything numpy makes an array of shape (n, 3)
/// of finite numbers, as float64; what names the argument in messages.
std::vector<double> pointsOf(const pybind11::handle& given, const char* what);

/// Calls each(item) for every item of iterable, asking its iterator for
/// the next item only until the iterator says it is done, once: a reader
/// that rewinds when asked again after its last frame (MDAnalysis's) is
/// gone through exactly once. An error of the iteration is raised.
template <typename Each>
void forEachOnce(const pybind11::handle& iterable, Each each) {
  const pybind11::iterator it = pybind11::iter(iterable);
  for (;;) {
    PyObject* next = PyIter_Next(it.ptr());
    if (next == nullptr) {
      if (PyErr_Occurred()) throw pybind11::error_already_set();
      return;
    }
    each(pybind11::reinterpret_steal<pybind11::object>(next));
  }
}

/// A docstring whose first line Python takes for the call's signature
/// (inspect.signature, help): "name(parameters)\n--\n\n" and the text.
std::string signedDoc(const char* name, const char* parameters, const char* text);

/// Defines the class Frames and the call compare_frames in the module.
void defineFrames(pybind11::module_& module);

}  // namespace tj

#endif
