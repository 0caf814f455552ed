// TJscore -traj. The reference is read first, then the frames a block at a
// time: each block is scored on the threads, frame by frame as a single run
// scores the frame against the reference, and its rows are written in frame
// order before the next block is read, so that memory stays bounded however
// long the trajectory and the rows come out alike on any number of threads.
// A frame that cannot be read ends the run after the rows before it.
#include "trajectory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>  // for strerror
#include <vector>

#include "dcd.h"
#include "fail.h"
#include "frames_plot.h"
#include "lddt.h"
#include "memory_stream.h"
#include "models.h"
#include "outputs.h"
#include "pair_score.h"
#include "read.h"
#include "report.h"
#include "similarity.h"
#include "stdstreams.h"
#include "threads.h"
#include "worker_pool.h"

namespace tj {

namespace {

// Frames read and scored at a time, and frames a thread takes at a time.
constexpr std::size_t kBlockFrames = 2048;
constexpr std::size_t kChunkFrames = 64;

// Where the frames come from: a DCD file, or the models of a structure file.
struct FrameSource {
  std::string name;
  std::FILE* dcd = nullptr;
  DcdLayout layout;
  std::vector<std::int32_t> atoms;  // the alpha carbons among each frame's atoms
  std::string text;                 // a structure file, whole
  ModelList models;
  Selection selection;
  std::size_t read = 0;     // frames read so far
  std::int32_t points = 0;  // alpha carbons of each frame
  std::string chains;       // the rows' chain1 field
  ~FrameSource() {
    if (dcd != nullptr) std::fclose(dcd);
  }
};

// Reads a trace of name with selection, its warnings on err.
Failure readNamed(const std::string& name, const Selection& selection, Trace& trace,
                  std::FILE* err) {
  StructureInput input;
  if (openStructure(name, input)) return Problem("cannot open " + name);
  return readStructure(input, name, ReadRequest{selection}, trace, err);
}

// The alpha carbons of the DCD file's atoms: those of its topology, by their
// places among the topology's atoms, which must be as many as a frame's. A
// trajectory of as many atoms as the reference has alpha carbons is one of
// alpha carbons alone, and needs no topology.
Failure chooseAtoms(const TrajectorySettings& t, const Trace& reference, FrameSource& s,
                    std::FILE* err) {
  // Without -top the reference is the DCD file's structure, chosen with
  // -chain1 and -model1; -chain2 and -model2 would be passed over unseen.
  if (t.topology.empty() &&
      (!t.frameSelection.chains.empty() || t.frameSelection.model != 0)) {
    return sorryf(
        "options -chain2 and -model2 choose in the structure of -top, and %s is a "
        "DCD file read without one: its atoms are those of %s, chosen with -chain1 "
        "and -model1",
        s.name.c_str(), t.reference.c_str());
  }
  const std::int32_t n = coordinateSet(reference).n;
  if (t.topology.empty() && s.layout.atoms == n) {
    for (std::int32_t k = 0; k < n; ++k) s.atoms.push_back(k);
    s.chains = traceChains(reference);
    return std::nullopt;
  }
  const std::string& name = t.topology.empty() ? t.reference : t.topology;
  const Selection& selection =
      t.topology.empty() ? t.referenceSelection : t.frameSelection;
  Trace topology;
  if (Failure problem = readNamed(name, selection, topology, err)) return problem;
  // The count of the model's atoms: every chain of it read.
  Selection whole = selection;
  whole.chains.clear();
  whole.allChains = true;
  Trace all;
  all.keepResidues = false;
  MemoryStream ignored;  // the first reading warned already
  if (ignored.stream == nullptr) return sorry("cannot read " + name + ": no memory");
  if (Failure problem = readNamed(name, whole, all, ignored.stream)) return problem;
  if (all.modelAtoms != s.layout.atoms) {
    if (t.topology.empty()) {
      return sorryf(
          "%s holds %d atoms in each frame and the reference %s %ld: name the "
          "structure of the simulated atoms with -top",
          s.name.c_str(), s.layout.atoms, name.c_str(), all.modelAtoms);
    }
    return sorryf("%s holds %d atoms in each frame and its topology %s %ld",
                  s.name.c_str(), s.layout.atoms, name.c_str(), all.modelAtoms);
  }
  for (const ResidueId& r : topology.residues)
    s.atoms.push_back(static_cast<std::int32_t>(r.atom));
  s.chains = traceChains(topology);
  return std::nullopt;
}

// Opens the trajectory: a DCD file with its alpha carbons chosen, or a
// structure file whose models are listed.
Failure openFrames(const TrajectorySettings& t, const Trace& reference, FrameSource& s,
                   OutputRegistry& registry, std::FILE* err) {
  s.name = t.trajectory;
  s.points = coordinateSet(reference).n;
  s.selection = t.frameSelection;
  std::FILE* file = std::fopen(t.trajectory.c_str(), "rb");
  if (file != nullptr && startsAsDcd(file)) {
    s.dcd = file;
    addInput(registry, fileno(file));
    if (Failure problem = readDcdHeader(file, s.name, s.layout)) return problem;
    return chooseAtoms(t, reference, s, err);
  }
  if (file != nullptr) std::fclose(file);
  StructureInput input;
  if (openStructure(t.trajectory, input)) return Problem("cannot open " + t.trajectory);
  addInput(registry, input.fd);
  // Of the many models read, each gap line says where it is.
  s.selection.gapFile = t.trajectory;
  return listModels(input, s.name, s.selection.hetatm, s.text, s.models);
}

// Reads the next frames, up to count, into frames (3 coordinates a point);
// a problem for a frame that cannot be read, after the frames before it.
Failure readFrames(FrameSource& s, std::size_t count,
                   std::vector<std::vector<double>>& frames, std::FILE* err) {
  frames.clear();
  while (frames.size() < count) {
    const long number = static_cast<long>(s.read) + 1;
    std::vector<double> xyz;
    if (s.dcd != nullptr) {
      const Result<bool> got =
          readDcdFrame(s.dcd, s.name, s.layout, number, s.atoms, xyz);
      if (!got.ok()) return got.problem;
      if (!got.value) return std::nullopt;
    } else {
      if (s.read >= s.models.numbers.size()) return std::nullopt;
      const int model = s.models.numbers[s.read];
      StructureInput input;
      openStructureText(modelText(s.text, s.models, s.read), input);
      Trace trace;
      trace.keepResidues = false;
      if (Failure problem = readStructure(
              input, s.name, ReadRequest{modelSelection(s.selection, s.models, model)},
              trace, err))
        return problem;
      if (coordinateSet(trace).n != s.points) {
        return sorryf(
            "%s: model %d has %d alpha carbons and the reference %d: points are "
            "paired by position",
            s.name.c_str(), model, coordinateSet(trace).n, s.points);
      }
      if (s.read == 0) s.chains = traceChains(trace);
      xyz = std::move(trace.xyz);
    }
    frames.push_back(std::move(xyz));
    ++s.read;
  }
  return std::nullopt;
}

}  // namespace

int runTrajectory(const TrajectorySettings& t, std::FILE* out, std::FILE* err) {
  const unsigned threads = resolveThreads(t.threads);
  OutputRegistry registry;
  StructureInput referenceInput;
  if (openStructure(t.reference, referenceInput))
    return fail(err, Problem("cannot open " + t.reference));
  addInput(registry, referenceInput.fd);
  // The trajectory, and its topology, are inputs before any output is
  // claimed, by whatever path names them.
  addInput(registry, t.trajectory);
  if (!t.topology.empty()) addInput(registry, t.topology);
  std::FILE* rows = out;
  std::FILE* plot = nullptr;
  if (!t.outFile.empty()) {
    if (Failure problem = claimOutput(registry, t.outFile, "output file", out, rows))
      return fail(err, *problem);
  }
  if (!t.plotFile.empty()) {
    if (Failure problem = claimOutput(registry, t.plotFile, "plot file", out, plot))
      return fail(err, *problem);
  }
  Trace reference;
  reference.keepResidues = t.topology.empty();  // the topology's atoms, when it is one
  if (Failure problem = readStructure(referenceInput, t.reference,
                                      ReadRequest{t.referenceSelection}, reference, err))
    return fail(err, *problem);
  FrameSource source;
  if (Failure problem = openFrames(t, reference, source, registry, err))
    return fail(err, *problem);

  const CoordinateSet y = coordinateSet(reference);
  const bool yDegenerate = degenerate_set(y.xyz, y.n);
  const LddtReference lddt = lddtReference(y.xyz, y.n);
  RowExtras extras;
  extras.frames = true;
  extras.status = "ok";
  if (!t.json) {
    const std::string header = reportTsvHeader(&extras);
    std::fwrite(header.data(), 1, header.size(), rows);
  }
  std::vector<double> scores, rmsds, tmscores;  // for the plot
  std::vector<std::vector<double>> frames;
  Failure problem;
  for (;;) {
    const std::size_t first = source.read;
    problem = readFrames(source, kBlockFrames, frames, err);
    if (frames.empty()) break;
    std::vector<ScoreReport> reports(frames.size());
    const std::size_t chunks = (frames.size() + kChunkFrames - 1) / kChunkFrames;
    std::string text;
    inListOrder(
        chunks, threads, err,
        [&](unsigned, std::size_t c, std::FILE*) {
          const std::size_t end = std::min(frames.size(), (c + 1) * kChunkFrames);
          for (std::size_t k = c * kChunkFrames; k < end; ++k) {
            ScoreReport& r = reports[k];
            r.first = {source.name, source.chains, y.n};
            r.second = {t.reference, traceChains(reference), y.n};
            scoreFrame(frames[k].data(), y.xyz, y.n, yDegenerate, &lddt, r);
          }
          return true;
        },
        [&](std::size_t c) {
          const std::size_t end = std::min(frames.size(), (c + 1) * kChunkFrames);
          for (std::size_t k = c * kChunkFrames; k < end; ++k) {
            extras.frame = static_cast<long>(first + k + 1);
            text += t.json ? reportJsonLine(reports[k], nullptr, &extras)
                           : reportTsvRow(reports[k], &extras);
          }
        });
    std::fwrite(text.data(), 1, text.size(), rows);
    for (const ScoreReport& r : reports) {
      scores.push_back(r.score);
      rmsds.push_back(r.rmsd);
      tmscores.push_back(r.measures.tmscore);
    }
    if (problem || frames.size() < kBlockFrames) break;
  }
  if (plot != nullptr) {
    const std::string svg =
        frames_svg(scores, rmsds, tmscores, source.name + " against " + t.reference);
    std::fwrite(svg.data(), 1, svg.size(), plot);
  }
  if (rows == out && !flushedCleanly(out))
    return fail(err, sorryf("cannot write the result: %s", std::strerror(errno)));
  if (const Failure committed = commitOutputs(registry)) return fail(err, *committed);
  if (problem) return fail(err, *problem);
  // (0 is what some writers leave while the file grows: no count.)
  if (source.dcd != nullptr && source.layout.frames != 0 &&
      (source.layout.frames < 0 ||
       static_cast<std::size_t>(source.layout.frames) != source.read)) {
    std::fprintf(err, "Warning: %s: its header counts %d frames, and it holds %zu\n",
                 source.name.c_str(), source.layout.frames, source.read);
  }
  return kExitSuccess;
}

}  // namespace tj
