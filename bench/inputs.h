// Realistic benchmark inputs written at run time: backbone PDB files (N, CA,
// C, O, CB per residue) with a rotated, shifted and perturbed copy, and
// coordinate text files in both formats.
#ifndef TJ_BENCH_INPUTS_H
#define TJ_BENCH_INPUTS_H

#include <string>
#include <vector>

/// Runs the benchmarks named on the command line as BENCHMARK_MAIN does,
/// their context naming the instruction set the kernels use ("simd":
/// sse2, avx2 or avx512; TJ_SIMD forces a narrower one), or fails as the
/// programs do when TJ_SIMD names one the processor lacks.
int runBenchmarks(int argc, char** argv);

/// Alpha-carbon trace of n residues: a random walk of 3.8 A steps with a
/// helical bias, folded into a compact blob, reproducible for a seed.
std::vector<double> makeTrace(int n, unsigned seed);

/// The trace rotated, translated and perturbed by noise (in angstroms).
std::vector<double> movedCopy(const std::vector<double>& xyz, double noise,
                              unsigned seed);

/// Writes a PDB file with five backbone atoms per residue around the trace.
void writePdb(const std::string& path, const std::vector<double>& ca);

/// Writes the same atoms as an mmCIF file with the _atom_site columns of
/// the archive's entries.
void writeMmcif(const std::string& path, const std::vector<double>& ca);

/// Writes the trace as blank-separated text (fixed: 8.3 columns).
void writeXyz(const std::string& path, const std::vector<double>& xyz, bool fixed);

/// Writes the benchmark inputs for n residues into dir (the PDB pair only
/// and its mmCIF twin only when withPdb); returns the base name, e.g.
/// dir/res1000 (then .pdb, _moved.pdb, .cif, _moved.cif, .xyz, _fixed.xyz).
std::string writeInputs(const std::string& dir, int n, bool withPdb = true);

#endif
