// The superposition search, the structural alignment and the fold measures
// give the same bits under every instruction set this processor runs: real
// chains of the examples, and generated traces of every remainder against
// the vector widths and longer than one run of single-precision sums.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpu.h"
#include "lddt.h"
#include "pair_score.h"
#include "pairing.h"
#include "read.h"
#include "structural_alignment.h"
#include "superposition_search.h"

using namespace tj;

namespace {

Trace chainA(const std::string& name) {
  Trace t;
  StructureInput input;
  EXPECT_EQ(openStructure(std::string(TJ_SOURCE_DIR) + "/examples/" + name, input),
            std::nullopt);
  ReadRequest request;
  request.selection.chains = {"A"};
  EXPECT_EQ(readStructure(input, name, request, t, stderr), std::nullopt);
  return t;
}

// A chain-like random walk of n points, and a copy of it with noise of
// the given size, turned and moved.
std::vector<double> walk(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> p;
  double x = 0, y = 0, z = 0;
  for (int i = 0; i < n; ++i) {
    x += 2.2 * g(rng), y += 2.2 * g(rng), z += 2.2 * g(rng);
    p.insert(p.end(), {x, y, z});
  }
  return p;
}

std::vector<double> noisyCopy(const std::vector<double>& p, double noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> q;
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (std::size_t i = 0; i < p.size(); i += 3) {
    const double x = p[i] + noise * g(rng), y = p[i + 1] + noise * g(rng),
                 z = p[i + 2] + noise * g(rng);
    q.insert(q.end(), {c * x - s * y + 5.0, s * x + c * y - 3.0, z + 1.5});
  }
  return q;
}

// Everything a comparison reports, as bytes.
template <typename T>
void put(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putMotion(std::string& bytes, const Motion& m) {
  for (const double r : m.r) put(bytes, r);
  for (const double t : m.t) put(bytes, t);
}

std::string searched(const std::vector<double>& a, const std::vector<double>& b) {
  const auto n = static_cast<std::int32_t>(a.size() / 3);
  const SearchBest best =
      searchSuperposition(a.data(), b.data(), n, SearchGoals{4.0, true, true});
  std::string bytes;
  putMotion(bytes, best.tm);
  put(bytes, best.tmSum);
  for (int k = 0; k < kGdtCutoffCount; ++k) {
    putMotion(bytes, best.gdt[k]);
    put(bytes, best.within[k]);
  }
  return bytes;
}

std::string structurallyScored(const Trace& a, const Trace& b) {
  Pairing pairing;
  EXPECT_EQ(pairTraces(PairingMethod::kStruct, a, b, "a", "b", pairing), std::nullopt);
  ScoreReport r;
  scorePairs(a, b, pairing, lddtReference(b.xyz.data(), static_cast<int>(b.keys.size())),
             TmNormalisation::kSecond, r);
  std::string bytes;
  for (const ResiduePair& p : pairing.pairs) {
    put(bytes, p.first);
    put(bytes, p.second);
  }
  put(bytes, r.score);
  put(bytes, r.rmsd);
  put(bytes, r.pvalue);
  put(bytes, r.alignedTm2);
  put(bytes, r.measures.tmscore);
  put(bytes, r.measures.gdtTs);
  put(bytes, r.measures.gdtHa);
  put(bytes, r.measures.lddt);
  putMotion(bytes, r.measures.tmMotion);
  return bytes;
}

// What f gives under each instruction set, all equal to the narrowest's.
template <typename F>
void expectSameUnderEverySet(const char* what, F f) {
  const Simd before = simdInUse();
  ASSERT_TRUE(useSimd(Simd::kSse2));
  const std::string want = f();
  for (const Simd s : availableSimd()) {
    ASSERT_TRUE(useSimd(s));
    EXPECT_TRUE(f() == want) << what << " under " << simdName(s);
  }
  useSimd(before);
}

TEST(simdWidths, SuperpositionSearchIsTheSameBits) {
  for (const int n : {4, 5, 17, 31, 64, 113, 300, 1030, 2500}) {
    const std::vector<double> a = walk(n, 7u + n);
    const std::vector<double> b = noisyCopy(a, n < 100 ? 1.5 : 3.0, 11u + n);
    expectSameUnderEverySet(("n " + std::to_string(n)).c_str(),
                            [&] { return searched(a, b); });
  }
}

TEST(simdWidths, StructuralPairingAndItsMeasuresAreTheSameBits) {
  const Trace hpv = chainA("1hpv_ca.pdb"), e43 = chainA("4e43_ca.pdb"),
              a28 = chainA("1a28_ca.pdb"), juy = chainA("2juy_ca.pdb");
  const std::pair<const Trace*, const Trace*> pairs[] = {
      {&hpv, &e43}, {&a28, &hpv}, {&juy, &a28}, {&e43, &juy}};
  for (const auto& [a, b] : pairs) {
    expectSameUnderEverySet("a pair of examples",
                            [&] { return structurallyScored(*a, *b); });
  }
}

}  // namespace
