// Batch runs of TJscore. The structures are read first, each once and the
// files on several threads, keeping only what scoring needs (points and
// residue keys). The pairs are then scored in blocks: the threads take
// chunks of a block, each chunk's rows are formatted into its own text, and
// the block's texts are written in order before the next block starts, so
// that the rows come in the same order whatever the number of threads and
// memory stays bounded however many pairs there are. -many, whose listed
// structures meet only the reference, reads and scores its list a part at
// a time, so that its memory is bounded however long the list is.
#include "batch.h"

#include <unistd.h>  // for isatty

#include <algorithm>
#include <cerrno>
#include <cstring>  // for strerror
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "fail.h"
#include "file_lists.h"
#include "fold_measures.h"
#include "heatmap.h"
#include "html_report.h"
#include "memory_stream.h"
#include "models.h"
#include "outputs.h"
#include "pair_score.h"
#include "problem.h"
#include "progress.h"
#include "read.h"
#include "report.h"
#include "score_matrix.h"
#include "similarity.h"
#include "stdstreams.h"
#include "threads.h"
#include "worker_pool.h"

namespace tj {

namespace {

// Pairs a thread takes at a time, and chunks of a block per thread.
constexpr std::size_t kChunkPairs = 512;
constexpr std::size_t kChunksPerThread = 8;
// Structures of -many's list held at a time, beside the reference.
constexpr std::size_t kManyPart = 1024;

// One structure (or one model of an ensemble) as the pairs need it.
struct BatchStructure {
  std::string name;   // as listed: the row's structure field
  std::string label;  // for the table and the heatmap
  int model = 0;      // of an ensemble
  Trace trace;
  std::string chains;       // the row's chain field
  bool degenerate = false;  // no shape: every score by position is not a number
  LddtReference lddt;       // its residue pairs within the lDDT radius
  bool read = false;
  std::string problem;  // why it could not be read, without the Sorry prefix
  std::string failure;  // the same message as a single run prints it
};

// Reads each structure from the first on, on the threads: read(k, warnings)
// for each k, its warnings and then, when it could not be read, its failure
// written to err in list order.
void readOnThreads(std::vector<BatchStructure>& structures, std::size_t first,
                   unsigned threads, std::FILE* err,
                   const std::function<void(std::size_t, std::FILE*)>& read) {
  inListOrder(
      structures.size() - first, threads, err,
      [&](unsigned, std::size_t k, std::FILE* warnings) {
        read(first + k, warnings);
        return true;
      },
      [&](std::size_t k) {
        const BatchStructure& s = structures[first + k];
        if (!s.read) std::fprintf(err, "%s\n", s.failure.c_str());
      });
}

// What a read trace keeps for the pairs. Memory running out here is memory
// running out while the structure is read, as the user sees it.
void finishStructure(BatchStructure& s) {
  try {
    s.read = true;
    s.chains = traceChains(s.trace);
    const CoordinateSet set = coordinateSet(s.trace);
    s.degenerate = degenerate_set(set.xyz, set.n);
    s.lddt = lddtReference(set.xyz, set.n);
  } catch (const std::bad_alloc&) {
    s.trace = Trace();
    s.lddt = LddtReference();
    throw OutOfMemoryWhileReading(s.name);
  }
}

// Reads one structure file, as a single run reads it but for the gap lines,
// which name the file; warns on warnings.
void readListed(BatchStructure& s, const Selection& listed, std::FILE* warnings) {
  // Of the many files of a batch run, each gap line says where it is.
  Selection selection = listed;
  selection.gapFile = s.name;
  StructureInput input;
  s.trace.keepResidues = false;
  if (openStructure(s.name, input)) {
    s.problem = s.failure = "cannot open " + s.name;
  } else if (const Failure problem = readStructure(input, s.name, ReadRequest{selection},
                                                   s.trace, warnings)) {
    s.problem = withoutSorry(*problem);
    s.failure = problem->message;
  } else {
    finishStructure(s);
  }
}

// The models of an ensemble: every model with an alpha carbon, in file
// order, each read from the text as a single run with -model1 N reads it
// (its warnings and failure written to err in model order).
Failure readEnsemble(const BatchSettings& b, StructureInput& input, unsigned threads,
                     std::vector<BatchStructure>& models, std::FILE* err) {
  const std::string& name = b.list;
  std::string text;
  ModelList listed;
  if (const Failure problem =
          listModels(input, name, b.selection[0].hetatm, text, listed))
    return problem;
  const std::vector<int>& numbers = listed.numbers;
  if (numbers.size() < 2) {
    return sorryf("%s has one model with alpha carbons: an ensemble needs two or more",
                  name.c_str());
  }
  models.resize(numbers.size());
  readOnThreads(models, 0, threads, err, [&](std::size_t k, std::FILE* warnings) {
    BatchStructure& s = models[k];
    s.name = name;
    s.model = numbers[k];
    s.label = "model " + std::to_string(s.model);
    s.trace.keepResidues = false;
    Selection one = modelSelection(b.selection[0], listed, s.model);
    one.gapFile = name;
    StructureInput model;
    openStructureText(modelText(text, listed, k), model);
    if (const Failure problem =
            readStructure(model, name, ReadRequest{one}, s.trace, warnings)) {
      s.problem = withoutSorry(*problem);
      s.failure = problem->message;
    } else {
      finishStructure(s);
    }
  });
  return std::nullopt;
}

// The table's entry of a pair's report.
double tableValue(const ScoreReport& r, TableMeasure measure) {
  // A pair that failed has no score, not a score of 0.
  if (!r.scored) return std::numeric_limits<double>::quiet_NaN();
  switch (measure) {
    case TableMeasure::kTjscore:
      return r.score;
    case TableMeasure::kTmscore:
      return r.measures.tmscore;
    case TableMeasure::kGdtTs:
      return r.measures.gdtTs;
    case TableMeasure::kGdtHa:
      return r.measures.gdtHa;
    case TableMeasure::kLddt:
      return r.measures.lddt;
    case TableMeasure::kTmscore1:
      return r.alignedTm1;
    case TableMeasure::kTmscore2:
      return r.alignedTm2;
  }
  return r.score;
}

// The measure as the heatmap's title names it.
const char* tableMeasureTitle(TableMeasure measure) {
  switch (measure) {
    case TableMeasure::kTjscore:
      return "TJscore";
    case TableMeasure::kTmscore:
      return "TM-score";
    case TableMeasure::kGdtTs:
      return "GDT-TS";
    case TableMeasure::kGdtHa:
      return "GDT-HA";
    case TableMeasure::kLddt:
      return "lDDT";
    case TableMeasure::kTmscore1:
      return "Alignment TM-score (by length 1)";
    case TableMeasure::kTmscore2:
      return "Alignment TM-score (by length 2)";
  }
  return "TJscore";
}

// The row of one pair; status "ok" or why the pair failed.
ScoreReport scorePair(const BatchStructure& a, const BatchStructure& b,
                      PairingMethod method, TmNormalisation norm, std::string& status) {
  ScoreReport report;
  report.first = {a.name, a.chains, coordinateSet(a.trace).n, a.read};
  report.second = {b.name, b.chains, coordinateSet(b.trace).n, b.read};
  report.pairing = method;
  report.scored = false;
  if (!a.read || !b.read) {
    status = !a.read ? a.problem : b.problem;
    return report;
  }
  if (method == PairingMethod::kIndex) {
    // The traces as read, point i with point i: no list of pairs is needed,
    // and their own shape is known once per structure.
    if (const Failure problem = indexPairingProblem(a.trace, b.trace)) {
      status = withoutSorry(*problem);
      return report;
    }
    report.points = coordinateSet(a.trace).n;
    scorePoints(a.trace.xyz.data(), b.trace.xyz.data(), report.points,
                a.degenerate || b.degenerate, report);
    report.measures =
        foldMeasures(a.trace.xyz.data(), b.trace.xyz.data(), report.points,
                     {a.trace.xyz.data(), report.first.length},
                     {b.trace.xyz.data(), report.second.length}, nullptr, b.lddt, norm);
  } else {
    Pairing pairing;
    if (const Failure problem =
            pairTraces(method, a.trace, b.trace, a.name, b.name, pairing)) {
      status = withoutSorry(*problem);
      return report;
    }
    scorePairs(a.trace, b.trace, pairing, b.lddt, norm, report);
  }
  report.scored = true;
  status = "ok";
  return report;
}

// A structure as the message of a failed pair names it: a model of an
// ensemble by its number too, since every model has the file's name.
std::string pairName(const BatchStructure& s, bool models) {
  return models ? s.name + " model " + std::to_string(s.model) : s.name;
}

// The pairs in row order: -many the first structure with each other; -all
// and -ensemble every i < j, row by row.
struct PairCursor {
  std::size_t count = 0;  // structures
  bool fromFirst = false;
  std::size_t i = 0, j = 1;
  bool next(std::pair<std::size_t, std::size_t>& pair) {
    if (j >= count) {
      if (fromFirst) return false;
      ++i;
      j = i + 1;
      if (j >= count) return false;
    }
    pair = {i, j++};
    return true;
  }
};

// The outputs of a batch run, claimed before anything is read.
struct BatchOutputs {
  std::FILE* rows = nullptr;
  std::FILE* table = nullptr;
  std::FILE* heatmap = nullptr;
  std::FILE* report = nullptr;
};

Failure claimBatchOutputs(OutputRegistry& registry, const BatchSettings& b,
                          std::FILE* out, BatchOutputs& o) {
  o.rows = out;
  const bool square = b.mode != BatchMode::kMany;
  const struct {
    const std::string& name;
    const char* what;
    std::FILE** stream;
    bool used;
  } claims[] = {{b.outFile, "output file", &o.rows, true},
                {b.tableFile, "table file", &o.table, square},
                {b.heatmapFile, "heatmap file", &o.heatmap, square},
                {b.reportFile, "report file", &o.report, square}};
  for (const auto& c : claims) {
    if (c.name.empty() || !c.used) continue;
    if (Failure problem = claimOutput(registry, c.name, c.what, out, *c.stream))
      return problem;
  }
  return std::nullopt;
}

// Every input a batch output must not replace: the list, each listed file
// (standard input by what descriptor 0 is).
void addBatchInputs(OutputRegistry& registry, const std::string& list,
                    const std::vector<std::string>& names) {
  std::error_code ec;
  if (!std::filesystem::is_directory(list, ec)) addInput(registry, list);
  for (const std::string& name : names) {
    if (name == "-") {
      addInput(registry, 0);
    } else {
      addInput(registry, name);
    }
  }
}

// The structures of names[first, last) as a batch lists them, after those
// already in structures.
void appendListed(std::vector<BatchStructure>& structures,
                  const std::vector<std::string>& names, std::size_t first,
                  std::size_t last) {
  for (std::size_t k = first; k < last; ++k) {
    structures.emplace_back();
    structures.back().name = names[k];
    structures.back().label = names[k];
  }
}

}  // namespace

constexpr TableMeasure kTableMeasures[] = {
    TableMeasure::kTjscore, TableMeasure::kTmscore, TableMeasure::kGdtTs,
    TableMeasure::kGdtHa,   TableMeasure::kLddt,    TableMeasure::kTmscore1,
    TableMeasure::kTmscore2};

const char* tableMeasureName(TableMeasure measure) {
  switch (measure) {
    case TableMeasure::kTjscore:
      return "tjscore";
    case TableMeasure::kTmscore:
      return "tmscore";
    case TableMeasure::kGdtTs:
      return "gdt_ts";
    case TableMeasure::kGdtHa:
      return "gdt_ha";
    case TableMeasure::kLddt:
      return "lddt";
    case TableMeasure::kTmscore1:
      return "tmscore1";
    case TableMeasure::kTmscore2:
      return "tmscore2";
  }
  return "tjscore";
}

bool tableMeasureOf(const std::string& name, TableMeasure& measure) {
  for (TableMeasure m : kTableMeasures) {
    if (name == tableMeasureName(m)) {
      measure = m;
      return true;
    }
  }
  return false;
}

int runBatch(const BatchSettings& b, std::FILE* out, std::FILE* err) {
  const unsigned threads = resolveThreads(b.threads);
  OutputRegistry registry;
  std::vector<BatchStructure> structures;
  const bool many = b.mode == BatchMode::kMany;
  // The listed structures (of -many, the reference first); those from
  // nextListed on are not read yet.
  std::vector<std::string> names;
  std::size_t nextListed = 0;
  StructureInput ensemble;
  if (b.mode == BatchMode::kEnsemble) {
    if (openStructure(b.list, ensemble))
      return fail(err, Problem("cannot open " + b.list));
    addInput(registry, ensemble.fd);
  } else {
    std::vector<std::string> skipped;
    std::error_code ec;
    const bool folder = b.list != "-" && std::filesystem::is_directory(b.list, ec);
    if (const Failure listed = expandProteins(
            folder ? std::vector<std::string>{b.list} : std::vector<std::string>{},
            folder ? "" : b.list, FolderFiles::kStructures, names, skipped)) {
      return fail(err, *listed);
    }
    reportSkipped(skipped, b.verbose, err);
    if (b.mode == BatchMode::kMany) names.insert(names.begin(), b.reference);
    if (b.mode == BatchMode::kAll && names.size() < 2) {
      return fail(
          err, sorryf("%s names one structure: -all needs two or more", b.list.c_str()));
    }
    nextListed = many ? std::min(names.size(), 1 + kManyPart) : names.size();
    appendListed(structures, names, 0, nextListed);
    addBatchInputs(registry, b.list, names);
  }
  BatchOutputs o;
  if (const Failure problem = claimBatchOutputs(registry, b, out, o))
    return fail(err, *problem);

  // Reading: every file once, on the threads; messages in list order.
  if (b.mode == BatchMode::kEnsemble) {
    if (const Failure problem = readEnsemble(b, ensemble, threads, structures, err))
      return fail(err, *problem);
  }
  // -many: the reference by the first selection, the list by the second;
  // -all: every structure by the first.
  const auto readListedFrom = [&](std::size_t first) {
    readOnThreads(
        structures, first, threads, err, [&](std::size_t k, std::FILE* warnings) {
          readListed(structures[k], b.selection[many && k > 0 ? 1 : 0], warnings);
        });
  };
  if (b.mode != BatchMode::kEnsemble) readListedFrom(0);

  const bool square = b.mode != BatchMode::kMany &&
                      (o.table != nullptr || o.heatmap != nullptr || o.report != nullptr);
  ScoreMatrix matrix;
  if (square) {
    for (const BatchStructure& s : structures) matrix.names.push_back(s.label);
    matrix.scores.assign(structures.size() * structures.size(),
                         std::numeric_limits<double>::quiet_NaN());
    // A structure is its own image: 1, when it has a shape.
    for (std::size_t k = 0; k < structures.size(); ++k) {
      if (structures[k].read && !structures[k].degenerate) matrix.at(k, k) = 1.0;
    }
  }

  const bool models = b.mode == BatchMode::kEnsemble;
  RowExtras headerExtras;
  headerExtras.models = models;
  const std::string header = reportTsvHeader(&headerExtras, b.pairing);
  if (!b.json) std::fwrite(header.data(), 1, header.size(), o.rows);
  // The report's rows (TSV, without newlines) and the row of each cell.
  std::vector<std::string> reportRows;
  std::vector<int> rowOf;
  if (o.report != nullptr) rowOf.assign(structures.size() * structures.size(), -1);
  // Scoring, a block at a time.
  struct Chunk {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::string text;
    std::string failures;                 // a line on standard error for each failed pair
    std::vector<std::string> reportRows;  // the TSV row of each pair, for the report
    bool allOk = true;
  };
  std::vector<Chunk> block(static_cast<std::size_t>(threads) * kChunksPerThread);
  const std::size_t n = structures.size();
  Progress progress =
      startProgress(err, "pairs", many ? names.size() - 1 : n * (n - 1) / 2);
  const bool rowsOnTerminal = ::isatty(::fileno(o.rows)) != 0;
  bool allOk = true;
  PairCursor cursor{structures.size(), many};
  for (bool more = true; more;) {
    std::size_t used = 0;
    for (Chunk& chunk : block) {
      chunk.pairs.clear();
      std::pair<std::size_t, std::size_t> pair;
      while (chunk.pairs.size() < kChunkPairs && (more = cursor.next(pair)))
        chunk.pairs.push_back(pair);
      if (chunk.pairs.empty()) break;
      ++used;
      if (!more) break;
    }
    // The chunks are scored on the threads and their rows written in order.
    const auto scoreChunk = [&](unsigned, std::size_t c, std::FILE*) {
      Chunk& chunk = block[c];
      chunk.text.clear();
      chunk.failures.clear();
      chunk.reportRows.clear();
      chunk.allOk = true;
      RowExtras extras;
      extras.models = models;
      for (const auto& [i, j] : chunk.pairs) {
        const BatchStructure& first = structures[i];
        const BatchStructure& second = structures[j];
        const ScoreReport report =
            scorePair(first, second, b.pairing, b.tmNorm, extras.status);
        chunk.allOk = chunk.allOk && report.scored;
        if (!report.scored) {
          chunk.failures += "Sorry: " + pairName(first, models) + " and " +
                            pairName(second, models) + ": " + extras.status + "\n";
        }
        extras.model1 = first.model;
        extras.model2 = second.model;
        chunk.text += b.json ? reportJsonLine(report, nullptr, &extras)
                             : reportTsvRow(report, &extras);
        if (o.report != nullptr) {
          std::string row = reportTsvRow(report, &extras);
          row.pop_back();  // its newline
          chunk.reportRows.push_back(std::move(row));
        }
        if (square)
          matrix.at(i, j) = matrix.at(j, i) = tableValue(report, b.tableMeasure);
      }
      return true;
    };
    inListOrder(used, threads, err, scoreChunk, [&](std::size_t c) {
      std::fwrite(block[c].text.data(), 1, block[c].text.size(), o.rows);
      // The line is taken off before the rows, where they go to the terminal
      // too, and before messages.
      if (rowsOnTerminal || !block[c].failures.empty()) clearProgress(progress);
      std::fputs(block[c].failures.c_str(), err);
      advanceProgress(progress, block[c].pairs.size());
      allOk = allOk && block[c].allOk;
      for (std::size_t k = 0; k < block[c].reportRows.size(); ++k) {
        const auto [i, j] = block[c].pairs[k];
        rowOf[i * structures.size() + j] = rowOf[j * structures.size() + i] =
            static_cast<int>(reportRows.size());
        reportRows.push_back(std::move(block[c].reportRows[k]));
      }
    });
    // -many: the next part of the list in place of the one scored.
    if (!more && many && nextListed < names.size()) {
      const std::size_t last = std::min(names.size(), nextListed + kManyPart);
      structures.resize(1);
      appendListed(structures, names, nextListed, last);
      nextListed = last;
      readListedFrom(1);
      cursor = PairCursor{structures.size(), true};
      more = true;
    }
  }
  clearProgress(progress);
  if (o.table != nullptr) writeScoreTable(o.table, matrix);
  const std::string title =
      std::string(tableMeasureTitle(b.tableMeasure)) + " of every pair of " +
      std::string(models ? "models of " : "structures of ") + b.list;
  if (o.heatmap != nullptr) {
    const std::string svg = heatmapSvg(matrix, title);
    std::fwrite(svg.data(), 1, svg.size(), o.heatmap);
  }
  if (o.report != nullptr) {
    std::string tsvHeader = header;
    tsvHeader.pop_back();
    const std::string page = squarePage(title, matrix, tsvHeader, reportRows, rowOf);
    std::fwrite(page.data(), 1, page.size(), o.report);
  }
  if (o.rows == out && !flushedCleanly(out)) {
    return fail(err, sorryf("cannot write the result: %s", std::strerror(errno)));
  }
  if (const Failure problem = commitOutputs(registry)) return fail(err, *problem);
  return allOk ? kExitSuccess : kExitFailure;
}

}  // namespace tj
