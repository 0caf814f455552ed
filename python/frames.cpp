// compare_frames: every frame of a trajectory compared with a reference in
// one call. The frames are read straight from the caller's array (any float
// dtype, any strides) into a small buffer per thread, and each frame is
// scored by the functions TJscore uses for a pair of structures, on the
// worker pool of the batch runs, without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "alpha_carbon.h"
#include "bindings.h"
#include "lddt.h"
#include "pair_score.h"
#include "similarity.h"
#include "threads.h"
#include "worker_pool.h"

namespace py = pybind11;

namespace tj {

namespace {

/// Frames a thread takes at a time: enough to make the pool's cost per item
/// vanish, few enough that the threads share the work evenly.
constexpr std::size_t kChunkFrames = 64;

/// Fewest points that have a shape to score (degenerate_set: four).
constexpr std::int32_t kMinFramePoints = 4;

/// Angstroms in a nanometre, the unit of MDTraj's coordinates.
constexpr double kAngstromsPerNanometre = 10.0;

/// The frames as given: their array (float32 or float64, any strides) and
/// its geometry.
struct FrameArray {
  py::array array;
  std::size_t frames = 0;
  std::int32_t points = 0;
  bool single = false;  // float32
  py::ssize_t strides[3] = {0, 0, 0};
};

/// The positions of atoms at every frame of the reader that moves them,
/// each frame read once.
py::object positionsOverFrames(const py::handle& reader, const py::object& atoms) {
  py::list frames;
  // Each step of the iteration moves the atoms to the next frame.
  forEachOnce(reader, [&](const py::object&) {
    frames.append(atoms.attr("positions").attr("copy")());
  });
  return py::module_::import("numpy").attr("stack")(frames);
}

/// The alpha carbons among atoms by the readers' rule (alpha_carbon.h): a
/// calcium ion named CA is none, nor an atom of a residue that is no amino
/// acid filed as a hetero group. name, residue name and element of atom k
/// come from the callables; hetero(k) tells a HETATM record, where the
/// library knows it. A ValueError when none is.
std::vector<py::ssize_t> alphaCarbonsOf(
    py::ssize_t atoms, const std::function<std::string(py::ssize_t)>& name,
    const std::function<std::string(py::ssize_t)>& residue,
    const std::function<std::string(py::ssize_t)>& element,
    const std::function<bool(py::ssize_t)>& hetero, const char* what) {
  std::vector<py::ssize_t> kept;
  for (py::ssize_t k = 0; k < atoms; ++k) {
    const std::string atomName = name(k);
    if (atomName != "CA") continue;
    const std::string resName = residue(k), symbol = element(k);
    AtomSite site;
    site.record = hetero(k) ? AtomRecord::kHetatm : AtomRecord::kAtom;
    site.atomName = atomName;
    site.resName = resName;
    site.element = symbol;
    if (isAlphaCarbon(site, false)) kept.push_back(k);
  }
  if (kept.empty()) {
    throw py::value_error(std::string(what) +
                          " has no alpha carbon (an atom named CA of an amino acid, "
                          "no calcium ion)");
  }
  return kept;
}

py::object framesOf(const py::handle& given) {
  if (py::hasattr(given, "xyz") && py::hasattr(given, "n_frames") &&
      py::hasattr(given, "topology")) {
    // MDTraj keeps no record type: an atom of a residue it does not take
    // for protein counts as a hetero group's.
    const py::list atoms(given.attr("topology").attr("atoms"));
    const auto text = [](const py::handle& v) {
      return v.is_none() ? std::string() : py::str(v).cast<std::string>();
    };
    const std::vector<py::ssize_t> alpha = alphaCarbonsOf(
        static_cast<py::ssize_t>(py::len(atoms)),
        [&](py::ssize_t k) { return text(atoms[k].attr("name")); },
        [&](py::ssize_t k) { return text(atoms[k].attr("residue").attr("name")); },
        [&](py::ssize_t k) {
          const py::object e = atoms[k].attr("element");
          return e.is_none() ? std::string() : text(e.attr("symbol"));
        },
        [&](py::ssize_t k) {
          return !atoms[k].attr("residue").attr("is_protein").cast<bool>();
        },
        "the trajectory's topology");
    py::object xyz = given.attr("xyz");
    if (alpha.size() != py::len(atoms))
      xyz = xyz.attr("take")(py::cast(alpha), py::arg("axis") = 1);
    return xyz.attr("__mul__")(kAngstromsPerNanometre);
  }
  const bool universe = py::hasattr(given, "trajectory") && py::hasattr(given, "atoms") &&
                        py::hasattr(given, "select_atoms");
  const bool group = py::hasattr(given, "universe") && py::hasattr(given, "positions");
  if (universe || group) {
    py::object atoms = py::reinterpret_borrow<py::object>(given);
    if (universe) {
      // Its alpha carbons by the readers' rule, as far as the topology
      // tells residue names, elements and record types.
      const py::object named = given.attr("select_atoms")("name CA");
      const auto column = [&](const char* attribute) -> py::object {
        try {
          return named.attr(attribute);
        } catch (const py::error_already_set&) {
          return py::none();  // the topology has no such attribute
        }
      };
      const py::object resnames = column("resnames"), elements = column("elements"),
                       records = column("record_types");
      const auto at = [](const py::object& values, py::ssize_t k) {
        return values.is_none() ? std::string()
                                : py::str(values[py::int_(k)]).cast<std::string>();
      };
      const std::vector<py::ssize_t> alpha = alphaCarbonsOf(
          static_cast<py::ssize_t>(py::len(named)),
          [](py::ssize_t) { return std::string("CA"); },
          [&](py::ssize_t k) { return at(resnames, k); },
          [&](py::ssize_t k) { return at(elements, k); },
          [&](py::ssize_t k) { return at(records, k) == "HETATM"; }, "the universe");
      atoms = named[py::cast(alpha)];
    }
    return positionsOverFrames(atoms.attr("universe").attr("trajectory"), atoms);
  }
  const py::object numpy = py::module_::import("numpy");
  const bool arrayLike =
      py::isinstance<py::array>(given) || py::isinstance<py::list>(given) ||
      py::isinstance<py::tuple>(given) || py::hasattr(given, "__array__") ||
      py::hasattr(given, "__array_interface__");
  if (!arrayLike && py::hasattr(given, "__iter__")) {
    py::list frames;
    forEachOnce(given, [&](const py::object& frame) {
      // A frame of a reader (an MDAnalysis Timestep) holds its positions.
      frames.append(numpy.attr("array")(
          py::hasattr(frame, "positions") ? frame.attr("positions") : frame));
    });
    if (py::len(frames) == 0) throw py::value_error("the frames given hold no frame");
    return numpy.attr("stack")(frames);
  }
  return py::reinterpret_borrow<py::object>(given);
}

FrameArray frameArray(const py::handle& given) {
  const py::object numpy = py::module_::import("numpy");
  py::array array = numpy.attr("asarray")(framesOf(given));
  FrameArray f;
  if (array.dtype().kind() != 'f' ||
      (array.itemsize() != sizeof(float) && array.itemsize() != sizeof(double))) {
    array = numpy.attr("asarray")(array, py::arg("dtype") = "float64");
  }
  if (array.ndim() != 3 || array.shape(2) != 3) {
    std::string shape;
    for (py::ssize_t k = 0; k < array.ndim(); ++k)
      shape += (k > 0 ? ", " : "") + std::to_string(array.shape(k));
    if (array.ndim() == 1) shape += ",";
    throw py::value_error("frames must be of shape (F, n, 3), not (" + shape + ")");
  }
  if (array.shape(1) > std::numeric_limits<std::int32_t>::max())
    throw py::value_error("frames have more points than a trace may hold");
  f.frames = static_cast<std::size_t>(array.shape(0));
  f.points = static_cast<std::int32_t>(array.shape(1));
  f.single = array.itemsize() == sizeof(float);
  for (int k = 0; k < 3; ++k) f.strides[k] = array.strides(k);
  f.array = std::move(array);
  return f;
}

/// Copies frame k into xyz as float64; false, with the point, at a
/// coordinate that is not a number.
template <typename Real>
bool copyFrame(const FrameArray& f, std::size_t k, double* xyz, std::int32_t& bad) {
  const char* base = static_cast<const char*>(f.array.data()) + f.strides[0] * k;
  for (std::int32_t l = 0; l < f.points; ++l) {
    const char* point = base + f.strides[1] * l;
    for (int c = 0; c < 3; ++c) {
      const double v = *reinterpret_cast<const Real*>(point + f.strides[2] * c);
      if (!std::isfinite(v)) {
        bad = l;
        return false;
      }
      xyz[3 * l + c] = v;
    }
  }
  return true;
}

bool copyFrame(const FrameArray& f, std::size_t k, double* xyz, std::int32_t& bad) {
  return f.single ? copyFrame<float>(f, k, xyz, bad) : copyFrame<double>(f, k, xyz, bad);
}

/// What each frame is compared with.
enum class Against { kPoints, kFrame, kPrevious };

/// The numbers of frame x against the reference y, into entry k of out.
void compareFrame(const double* x, const double* y, std::int32_t n, bool yDegenerate,
                  const LddtReference* reference, PyFrames& out, std::size_t k) {
  ScoreReport report;
  scoreFrame(x, y, n, yDegenerate, reference, report);
  out.score[k] = report.score;
  out.pvalue[k] = report.pvalue;
  out.rmsd[k] = report.rmsd;
  out.verdict[k] = report.verdict;
  out.tmscore[k] = report.measures.tmscore;
  out.gdtTs[k] = report.measures.gdtTs;
  out.gdtHa[k] = report.measures.gdtHa;
  out.lddt[k] = report.measures.lddt;
}

PyFrames compareFrames(const py::object& reference, const py::object& given,
                       bool measures, std::optional<long> threads) {
  const FrameArray f = frameArray(given);
  const std::int32_t n = f.points;
  Against against = Against::kPoints;
  std::size_t fixed = 0;  // the frame compared with, for kFrame
  std::vector<double> y;
  if (py::isinstance<py::str>(reference)) {
    if (reference.cast<std::string>() != "previous") {
      throw py::value_error(
          "reference must be points, a trace, a frame's index or "
          "\"previous\", not \"" +
          reference.cast<std::string>() + "\"");
    }
    against = Against::kPrevious;
  } else if (py::isinstance<py::int_>(reference) &&
             !py::isinstance<py::bool_>(reference)) {
    const long index = reference.cast<long>();
    const long count = static_cast<long>(f.frames);
    if (index < -count || index >= count) {
      throw py::index_error("reference frame " + std::to_string(index) +
                            " is not one of the " + std::to_string(count) + " frames");
    }
    against = Against::kFrame;
    fixed = static_cast<std::size_t>(index < 0 ? index + count : index);
  } else {
    y = pointsOf(reference, "reference");
    if (static_cast<std::int32_t>(y.size() / 3) != n) {
      throw py::value_error("the reference has " + std::to_string(y.size() / 3) +
                            " points and each frame " + std::to_string(n) +
                            ": points are paired by position");
    }
  }
  if (n < kMinFramePoints) {
    throw py::value_error("the frames have " + std::to_string(n) +
                          " points, fewer than the " + std::to_string(kMinFramePoints) +
                          " needed");
  }
  if (threads && (*threads < 1 || *threads > kMaxThreads))
    throw py::value_error("threads must be a number of threads from 1 up, not " +
                          std::to_string(*threads));

  PyFrames out;
  out.points = n;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::vector<double>* column : {&out.score, &out.pvalue, &out.rmsd, &out.tmscore,
                                      &out.gdtTs, &out.gdtHa, &out.lddt})
    column->assign(f.frames, nan);
  // The first frame has no frame before it: it is not compared.
  out.verdict.assign(f.frames, "");
  if (against == Against::kPrevious && f.frames > 0) out.verdict[0] = "-";

  const std::size_t chunks = (f.frames + kChunkFrames - 1) / kChunkFrames;
  const unsigned workers = resolveThreads(threads ? *threads : 0, chunks);
  // The first frame (in order) with a coordinate that is not a number.
  std::size_t badFrame = f.frames;
  std::int32_t badPoint = 0;
  {
    py::gil_scoped_release unlocked;
    const std::size_t points = static_cast<std::size_t>(3 * n);
    if (against == Against::kFrame) {
      y.resize(points);
      if (!copyFrame(f, fixed, y.data(), badPoint)) badFrame = fixed;
    }
    const bool yDegenerate = !y.empty() && degenerate_set(y.data(), n);
    LddtReference fixedReference;
    if (measures && !y.empty()) fixedReference = lddtReference(y.data(), n);
    // One buffer of the frame (and of the frame before it) per worker.
    std::vector<std::vector<double>> buffers(2 * std::max(workers, 1u),
                                             std::vector<double>(points));
    std::vector<std::size_t> chunkBad(chunks, f.frames);
    std::vector<std::int32_t> chunkBadPoint(chunks, 0);
    if (badFrame == f.frames) {
      inListOrder(
          chunks, workers, stderr, [&](unsigned worker, std::size_t chunk, std::FILE*) {
            double* x = buffers[2 * worker].data();
            double* before = buffers[2 * worker + 1].data();
            const std::size_t first = chunk * kChunkFrames;
            const std::size_t last = std::min(f.frames, first + kChunkFrames);
            for (std::size_t k = first; k < last; ++k) {
              if (!copyFrame(f, k, x, chunkBadPoint[chunk])) {
                chunkBad[chunk] = k;
                return true;
              }
              if (against != Against::kPrevious) {
                compareFrame(x, y.data(), n, yDegenerate,
                             measures ? &fixedReference : nullptr, out, k);
                continue;
              }
              if (k == 0) {
                std::swap(x, before);
                continue;
              }
              if (k == first && !copyFrame(f, k - 1, before, chunkBadPoint[chunk])) {
                chunkBad[chunk] = k - 1;
                return true;
              }
              const LddtReference previous =
                  measures ? lddtReference(before, n) : LddtReference{};
              compareFrame(x, before, n, degenerate_set(before, n),
                           measures ? &previous : nullptr, out, k);
              std::swap(x, before);
            }
            return true;
          });
      for (std::size_t c = 0; c < chunks && badFrame == f.frames; ++c) {
        if (chunkBad[c] < f.frames) {
          badFrame = chunkBad[c];
          badPoint = chunkBadPoint[c];
        }
      }
    }
  }
  if (badFrame < f.frames) {
    throw py::value_error("frame " + std::to_string(badFrame) +
                          " has a coordinate that is not a number (point " +
                          std::to_string(badPoint) + ")");
  }
  return out;
}

/// A read-only array over one column of the result, kept alive by it.
template <typename T>
py::array_t<T> column(const py::object& self, std::vector<T> PyFrames::*field) {
  const PyFrames& f = self.cast<const PyFrames&>();
  const std::vector<T>& values = f.*field;
  py::array_t<T> view(static_cast<py::ssize_t>(values.size()), values.data(), self);
  view.attr("setflags")(py::arg("write") = false);
  return view;
}

py::tuple framesState(const PyFrames& f) {
  return py::make_tuple(1, f.points, f.score, f.pvalue, f.rmsd, f.tmscore, f.gdtTs,
                        f.gdtHa, f.lddt, f.verdict);
}

PyFrames framesFromState(const py::tuple& state) {
  if (state.size() != 10 || state[0].cast<int>() != 1)
    throw py::value_error("not a pickled tjtools.Frames of this version");
  PyFrames f;
  f.points = state[1].cast<std::int32_t>();
  std::vector<double>* columns[] = {&f.score, &f.pvalue, &f.rmsd, &f.tmscore,
                                    &f.gdtTs, &f.gdtHa,  &f.lddt};
  for (std::size_t k = 0; k < std::size(columns); ++k)
    *columns[k] = state[k + 2].cast<std::vector<double>>();
  f.verdict = state[9].cast<std::vector<std::string>>();
  return f;
}

}  // namespace

void defineFrames(py::module_& module) {
  py::class_<PyFrames> frames(
      module, "Frames",
      "The comparisons of the frames of a trajectory: one entry per frame in each "
      "array (read-only), as compare gives for the frame and its reference.");
  const struct {
    const char* name;
    std::vector<double> PyFrames::*field;
    const char* doc;
  } columns[] = {
      {"score", &PyFrames::score,
       "The determinant score of each frame: -1 a mirror image of the reference."},
      {"pvalue", &PyFrames::pvalue, "The score's p-value, calibrated at the points."},
      {"rmsd", &PyFrames::rmsd, "RMSD after optimal superposition, in angstroms."},
      {"tmscore", &PyFrames::tmscore,
       "TM-score, normalised by the reference's length (nan without measures)."},
      {"gdt_ts", &PyFrames::gdtTs, "GDT-TS (nan without measures)."},
      {"gdt_ha", &PyFrames::gdtHa, "GDT-HA (nan without measures)."},
      {"lddt", &PyFrames::lddt,
       "lDDT of the frame against the reference (nan without measures)."},
  };
  for (const auto& c : columns) {
    frames.def_property_readonly(
        c.name, [field = c.field](const py::object& self) { return column(self, field); },
        c.doc);
  }
  frames
      .def_property_readonly(
          "verdict",
          [](const PyFrames& f) {
            return py::module_::import("numpy").attr("array")(f.verdict);
          },
          "\"same\", \"mirror\" or \"undetermined\" for each frame, as the TSV rows "
          "write them (\"-\" for a frame not compared: the first, against the "
          "previous).")
      .def_readonly("points", &PyFrames::points, "The points of each frame.")
      .def("__len__", [](const PyFrames& f) { return f.score.size(); })
      .def("__repr__",
           [](const PyFrames& f) {
             return "<tjtools.Frames " + std::to_string(f.score.size()) + " frames of " +
                    std::to_string(f.points) + " points>";
           })
      .def(py::pickle(&framesState, &framesFromState));

  module.def(
      "compare_frames", &compareFrames, py::arg("reference"), py::arg("frames"),
      py::arg("measures") = true, py::arg("threads") = py::none(),
      signedDoc("compare_frames", "reference, frames, measures=True, threads=None",
                "Compares every frame of frames (an array of shape (F, n, 3) of any "
                "float dtype and order, an MDTraj Trajectory, in nanometres, or an "
                "MDAnalysis Universe or AtomGroup) with reference: points of shape "
                "(n, 3) or a trace, a frame's index, or \"previous\" (each frame "
                "against the one before it). Each frame is a as compare(frame, "
                "reference) takes it, the reference b. measures=False leaves out the "
                "TM-score, GDT and lDDT, the costly part. threads: None for every "
                "usable core. Returns Frames, arrays of length F.")
          .c_str());
}

}  // namespace tj
