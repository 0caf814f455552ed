// Benchmark input generator.
#include "inputs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "cpu.h"

namespace {

// Builds synthetic protein chains from seeded random walks and writes them as structure and
// coordinate files, and starts the benchmark run. writeInputs drives the generating side:
// makeTrace gives the alpha carbons, movedCopy derives a second pose from them, and the writers
// turn either one into a file. Coordinates travel as one flat vector, x y z per point, so the
// loops here need a length that is a multiple of 3. Both structure writers draw on the same
// residue and atom tables, which keeps their files in step atom for atom. Each writer returns
// without writing when its file cannot be opened.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Residue i takes name i % 8 in both structure writers, so a change in the number of names must be
// made in those indexes too.
const char* const kResidues[] = {"ALA", "GLY", "LEU", "SER", "VAL", "GLU", "LYS", "ASP"};

}  // namespace

int runBenchmarks(int argc, char** argv) {
  if (const std::string problem = tj::simdSettingProblem(); !problem.empty()) {
    std::fprintf(stderr, "Sorry: %s\n", problem.c_str());
    return 255;
  }
  // Added before the run because the context is printed ahead of the results.
  benchmark::AddCustomContext("simd", tj::simdName(tj::simdInUse()));
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so whatever remains besides the
  // program name is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

std::vector<double> makeTrace(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> xyz;
  xyz.reserve(3 * static_cast<std::size_t>(n));
  // p is the current point and d the unit direction of the last step. The origin itself is not
  // stored: the first point is already one step away from it.
  double p[3] = {0, 0, 0}, d[3] = {1, 0, 0};
  // Box size grows with the cube root of n so that big chains stay compact.
  const double box = 6.0 * std::cbrt(static_cast<double>(n)) + 20.0;
  for (int i = 0; i < n; ++i) {
    double nd[3];
    double len = 0.0;
    for (int k = 0; k < 3; ++k) {
      // Each axis is pulled back by itself, and only outside the box. For n = 1000 the box is 6 *
      // 10 + 20 = 80, so at p[k] = 100 the pull is 2.0, more than a unit direction's component can
      // offset.
      nd[k] = d[k] + 0.8 * g(rng) - 0.02 * p[k] * (std::fabs(p[k]) > box ? 1.0 : 0.0);
      len += nd[k] * nd[k];
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; ++k) {
      d[k] = nd[k] / len;
      p[k] += 3.8 * d[k];
      xyz.push_back(p[k]);
    }
  }
  return xyz;
}

std::vector<double> movedCopy(const std::vector<double>& xyz, double noise,
                              unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  const double a = 0.9, b = -0.4;
  // Row-major rotation: a turn by b about y, then by a about z.
  const double r[9] = {std::cos(a) * std::cos(b),
                       -std::sin(a),
                       std::cos(a) * std::sin(b),
                       std::sin(a) * std::cos(b),
                       std::cos(a),
                       std::sin(a) * std::sin(b),
                       -std::sin(b),
                       0.0,
                       std::cos(b)};
  std::vector<double> out(xyz.size());
  for (std::size_t l = 0; l < xyz.size(); l += 3) {
    for (int i = 0; i < 3; ++i) {
      // The shift is 12.5, 25 and 37.5 along x, y and z. The noise is drawn separately for each
      // coordinate, with the given value as its standard deviation.
      out[l + i] = r[3 * i] * xyz[l] + r[3 * i + 1] * xyz[l + 1] +
                   r[3 * i + 2] * xyz[l + 2] + 12.5 * (i + 1) + noise * g(rng);
    }
  }
  return out;
}

namespace {

// The five backbone atoms written around each alpha carbon.
const struct {
  // Names are padded to the four characters of the PDB column. The offsets are added along the
  // file's axes, so they do not turn with the rotated trace; only the alpha carbons, at offset
  // zero, follow the motion exactly.
  const char* name;
  double dx, dy, dz;
  char element;
} kAtoms[] = {{" N  ", -1.2, 0.5, 0.3, 'N'},
              {" CA ", 0.0, 0.0, 0.0, 'C'},
              {" C  ", 1.1, 0.7, -0.4, 'C'},
              {" O  ", 1.2, 1.9, -0.6, 'O'},
              {" CB ", -0.3, -1.4, 0.5, 'C'}};

}  // namespace

void writePdb(const std::string& path, const std::vector<double>& ca) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "w"));
  if (!f) return;
  std::fprintf(f.get(), "HEADER    BENCHMARK STRUCTURE\n");
  long serial = 1;
  const std::size_t n = ca.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    // Residue numbers and serials wrap as in files that outgrow the columns.
    const long resSeq = static_cast<long>(i % 9999) + 1;
    for (const auto& atom : kAtoms) {
      std::fprintf(
          f.get(),
          "ATOM  %5ld %-4s %3s A%4ld    %8.3f%8.3f%8.3f  1.00 %5.2f           %c\n",
          serial % 100000, atom.name, kResidues[i % 8], resSeq, ca[3 * i] + atom.dx,
          ca[3 * i + 1] + atom.dy, ca[3 * i + 2] + atom.dz, 10.0 + (i % 50),
          atom.element);
      ++serial;
    }
  }
  std::fprintf(f.get(), "TER\nEND\n");
}

void writeMmcif(const std::string& path, const std::vector<double>& ca) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "w"));
  if (!f) return;
  std::fprintf(f.get(),
               "data_BENCH\n#\n_entry.id BENCH\n#\nloop_\n_atom_site.group_PDB\n"
               "_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
               "_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
               "_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
               "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n"
               "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
               "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n"
               "_atom_site.pdbx_formal_charge\n_atom_site.auth_seq_id\n"
               "_atom_site.auth_comp_id\n_atom_site.auth_asym_id\n"
               "_atom_site.auth_atom_id\n_atom_site.pdbx_PDB_model_num\n");
  long serial = 1;
  const std::size_t n = ca.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    const long seq = static_cast<long>(i) + 1;
    for (const auto& atom : kAtoms) {
      char name[5];
      // Skips the padding, so " CA " becomes "CA"; four characters and the terminator just fill
      // the buffer.
      std::sscanf(atom.name, "%4s", name);
      // The values must follow the order of the 21 column names above. Blanks separate them, so
      // serial and residue numbers can grow without wrapping.
      std::fprintf(f.get(),
                   "ATOM %ld %c %-3s . %s A 1 %ld ? %.3f %.3f %.3f 1.00 %.2f ? %ld %s A "
                   "%-3s 1\n",
                   serial, atom.element, name, kResidues[i % 8], seq, ca[3 * i] + atom.dx,
                   ca[3 * i + 1] + atom.dy, ca[3 * i + 2] + atom.dz, 10.0 + (i % 50), seq,
                   kResidues[i % 8], name);
      ++serial;
    }
  }
  std::fprintf(f.get(), "#\n");
}

void writeXyz(const std::string& path, const std::vector<double>& xyz, bool fixed) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "w"));
  if (!f) return;
  for (std::size_t l = 0; l < xyz.size(); l += 3) {
    // Fixed columns may touch: -100.000 fills all eight characters, leaving no blank before it.
    std::fprintf(f.get(), fixed ? "%8.3f%8.3f%8.3f\n" : "%.3f %.3f %.3f\n", xyz[l],
                 xyz[l + 1], xyz[l + 2]);
  }
}

std::string writeInputs(const std::string& dir, int n, bool withPdb) {
  const std::string base = dir + "/res" + std::to_string(n);
  // The seed depends on n alone, so repeated calls for one size give the same trace.
  const std::vector<double> trace = makeTrace(n, 17u + static_cast<unsigned>(n));
  if (withPdb) {
    writePdb(base + ".pdb", trace);
    const std::vector<double> moved = movedCopy(trace, 0.3, 5);
    writePdb(base + "_moved.pdb", moved);
    writeMmcif(base + ".cif", trace);
    writeMmcif(base + "_moved.cif", moved);
  }
  writeXyz(base + ".xyz", trace, false);
  writeXyz(base + "_fixed.xyz", trace, true);
  return base;
}
