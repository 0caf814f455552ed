// Held-out check of the per-query null.
#include "query_check.h"

#include <cmath>
#include <map>
#include <string>

#include "background.h"
#include "query_null.h"
#include "similarity.h"

namespace tj {

namespace {

// Measures how well a null fitted to one query predicts chance hits, beside the null of its length
// alone. checkQueryNull turns the held-out entries into a background through database, draws query
// windows, scores each over that background and counts E-values under both nulls in one
// QueryCheck. The counts are sums until the end, when they become means per query. groupOf runs
// parallel to the scanned proteins and lets hits on the query's own group be left out.
double distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// The held-out entries as a background of their own: the database scanned,
// every entry whole, or with cap one entry of each group cut as the
// background is.
ScanBackground database(const std::vector<Entry>& held, std::size_t cap,
                        std::vector<std::string>& groupOf) {
  ScanBackground b;
  if (cap > 0) {
    b = backgroundOf(held, cap);
    // Names are looked up one at a time so that groupOf keeps the order of b.proteins. This needs
    // entry names to be unique in held, since a second match would shift the later indices.
    for (const std::string& name : b.proteins)
      for (const Entry& e : held)
        if (e.name == name) groupOf.push_back(e.group);
    return b;
  }
  for (const Entry& e : held) {
    const std::size_t protein = b.proteins.size();
    b.proteins.push_back(e.name);
    groupOf.push_back(e.group);
    for (const Segment& s : e.segments) b.segments.push_back({protein, s.xyz});
  }
  return b;
}

}  // namespace

// Fails at the first distance out of range. A window of fewer than four points has no pair to test
// and passes.
bool helicalWindow(const double* xyz, std::int32_t n) {
  for (std::int32_t i = 0; i + 3 < n; ++i) {
    const double d3 = distance(xyz + 3 * i, xyz + 3 * (i + 3));
    if (d3 < 4.4 || d3 > 5.9) return false;
    if (i + 4 < n) {
      const double d4 = distance(xyz + 3 * i, xyz + 3 * (i + 4));
      if (d4 < 5.4 || d4 > 7.0) return false;
    }
  }
  return true;
}

QueryCheck checkQueryNull(const std::vector<Entry>& held,
                          const ScanBackground& background, std::int32_t n, bool helical,
                          std::size_t cap, std::size_t queries, std::mt19937_64& rng) {
  QueryCheck check;
  check.n = n;
  check.helical = helical;
  check.cap = cap;
  std::vector<std::string> groupOf;
  const ScanBackground scanned = database(held, cap, groupOf);
  std::map<std::string, std::vector<const Entry*>> byGroup;
  for (const Entry& e : held)
    if (windows(e, n) > 0) byGroup[e.group].push_back(&e);
  std::vector<const std::vector<const Entry*>*> groups;
  for (const auto& [name, members] : byGroup) groups.push_back(&members);
  if (groups.size() < 2) return check;
  const NullModelRow lengthRow = null_model_at(n);
  // Bounded at 1000 tries per query asked for, because helical windows may be rare or absent;
  // check.queries can then end below queries, and the means divide by the number reached.
  for (std::size_t tries = 0; check.queries < queries && tries < 1000 * queries;
       ++tries) {
    const auto& members = *groups[rng() % groups.size()];
    const Entry* e = members[rng() % members.size()];
    const double* w = window(*e, n, static_cast<std::int64_t>(rng() % windows(*e, n)));
    if (degenerate_set(w, n) || (helical && !helicalWindow(w, n))) continue;
    const std::vector<double> query(w, w + 3 * n);
    const QueryNull null = fitQueryNull(query, background);
    std::vector<std::size_t> proteinOf;
    const std::vector<double> scores = backgroundScores(query, scanned, &proteinOf);
    std::vector<double> pOwn, pLength;
    std::size_t scannedWindows = 0;
    for (std::size_t k = 0; k < scores.size(); ++k) {
      if (groupOf[proteinOf[k]] == e->group) continue;
      // Counted before the not-a-number test, so degenerate windows still enlarge W although they
      // can never be hits.
      ++scannedWindows;
      if (std::isnan(scores[k])) continue;
      pOwn.push_back(queryPvalue(null, scores[k]));
      pLength.push_back(row_pvalue(lengthRow, scores[k]));
    }
    const auto W = static_cast<double>(scannedWindows);
    for (const double p : pOwn) {
      // p * W is the E-value: p = 0.002 over W = 400 gives 0.8, which adds one to own1 and own10
      // and nothing to own01.
      check.own1 += p * W <= 1.0, check.own01 += p * W <= 0.1,
          check.own10 += p * W <= 10.0;
    }
    for (const double p : pLength)
      check.length1 += p * W <= 1.0, check.length01 += p * W <= 0.1;
    check.windows += W;
    ++check.queries;
  }
  if (check.queries > 0) {
    const auto q = static_cast<double>(check.queries);
    for (double* v : {&check.windows, &check.own1, &check.own01, &check.own10,
                      &check.length1, &check.length01})
      *v /= q;
  }
  return check;
}

}  // namespace tj
