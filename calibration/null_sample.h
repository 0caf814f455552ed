// The material of the null model: alpha-carbon segments of real entries,
// grouped by protein, and the sampling of pairs of windows of unrelated
// proteins; shared by the calibration program and the tests that check the
// calibration on held-out entries.
#ifndef TJ_CALIBRATION_NULL_SAMPLE_H
#define TJ_CALIBRATION_NULL_SAMPLE_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "problem.h"

namespace tj {

/// An unbroken run of alpha carbons of one chain.
struct Segment {
  std::string chain;
  std::vector<double> xyz;
  std::int32_t n() const { return static_cast<std::int32_t>(xyz.size() / 3); }
};

/// One entry (a structure file) and the protein group it belongs to.
struct Entry {
  std::string name, group;
  std::vector<Segment> segments;
};

/// Windows of n points of an entry.
std::int64_t windows(const Entry& e, std::int32_t n);

/// The first point of window k of n points of an entry.
const double* window(const Entry& e, std::int32_t n, std::int64_t k);

/// Entries with at least one window of n points.
std::size_t eligibleEntries(const std::vector<Entry>& entries, std::int32_t n);

/// Scores (the score tool's normalisation; not-a-number for degenerate
/// windows) of pairs of windows of n points from entries of two different
/// groups: a group uniformly, then one of its entries with such windows,
/// then one of its windows uniformly; so big complexes weigh as much as
/// small chains and chains of one protein are never paired.
std::vector<double> samplePairs(const std::vector<Entry>& entries, std::int32_t n,
                                std::size_t pairs, std::mt19937_64& rng);

/// The entries as text: "> group entry chain" before each segment, then
/// "x y z" lines with three decimals; "#" lines are comments.
std::string segmentsText(const std::vector<Entry>& entries);

/// Reads what segmentsText wrote.
Failure readSegments(const std::string& path, std::vector<Entry>& entries);

}  // namespace tj

#endif
