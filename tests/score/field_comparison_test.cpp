// The TM-score and GDT scores beside the field's residue-paired comparison
// program (TMscore, from Debian's tm-align package), where it is installed:
// on perturbed and hinged copies of generated chains, written as alpha-
// carbon PDB files and compared by both. Skipped where TMscore is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gdt.h"
#include "superposition_search.h"
#include "test_traces.h"
#include "tm_score.h"

using namespace tj;

namespace {

std::vector<double> chain(int n, unsigned seed) {
  return tj_test::proteinLikeTrace(n, seed, 0.4);
}

void writeCa(const std::string& path, const std::vector<double>& xyz) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (std::size_t l = 0; l < xyz.size() / 3; ++l) {
    std::fprintf(f,
                 "ATOM  %5zu  CA  ALA A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                 l + 1, l + 1, xyz[3 * l], xyz[3 * l + 1], xyz[3 * l + 2]);
  }
  std::fprintf(f, "END\n");
  std::fclose(f);
}

// The coordinates as the file holds them (three decimals).
std::vector<double> rounded(std::vector<double> xyz) {
  for (double& v : xyz) v = std::round(v * 1000.0) / 1000.0;
  return xyz;
}

struct FieldScores {
  double tm = NAN, ts = NAN, ha = NAN;
};

FieldScores runField(const std::string& a, const std::string& b) {
  FieldScores s;
  const std::string command = "TMscore " + a + " " + b + " 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return s;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::sscanf(line, "TM-score = %lf", &s.tm);
    std::sscanf(line, "GDT-TS-score= %lf", &s.ts);
    std::sscanf(line, "GDT-HA-score= %lf", &s.ha);
  }
  pclose(p);
  return s;
}

bool fieldInstalled() {
  return std::system("command -v TMscore >/dev/null 2>&1") == 0;
}

TEST(fieldComparison, TmScoreAndGdtBesideTMscore) {
  if (!fieldInstalled()) GTEST_SKIP() << "TMscore (Debian's tm-align) is not installed";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tj_field_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937_64 rng(17);
  std::normal_distribution<double> g;
  for (int trial = 0; trial < 8; ++trial) {
    const int n = 60 + 40 * trial;
    const std::vector<double> a = rounded(chain(n, 40 + trial));
    std::vector<double> b = a;
    // Noise from 0.5 to 3 A; every other copy also bent at its middle.
    const double noise = 0.5 + 0.35 * trial;
    for (double& v : b) v += noise * g(rng);
    if (trial % 2 == 1) {
      const int h = n / 2;
      const double c = std::cos(0.6), s = std::sin(0.6);
      for (int l = h; l < n; ++l) {
        const double x = b[3 * l] - b[3 * h], y = b[3 * l + 1] - b[3 * h + 1];
        b[3 * l] = b[3 * h] + c * x - s * y;
        b[3 * l + 1] = b[3 * h + 1] + s * x + c * y;
      }
    }
    b = rounded(b);
    const std::string fa = (dir / ("a" + std::to_string(trial) + ".pdb")).string();
    const std::string fb = (dir / ("b" + std::to_string(trial) + ".pdb")).string();
    writeCa(fa, a);
    writeCa(fb, b);
    const FieldScores field = runField(fa, fb);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << n << " residues");
    ASSERT_FALSE(std::isnan(field.tm));
    const TmScore tm = tmScore(a.data(), b.data(), n, n);
    const SearchBest best =
        searchSuperposition(a.data(), b.data(), n, SearchGoals{tmD0(n), false, true});
    const GdtScores gdt = gdtOfCounts(best.within, n);
    // The field prints four decimals. Ours may be higher, by residues that
    // one of our own superpositions brings within the cutoff.
    EXPECT_GE(tm.score, field.tm - 0.0015);
    EXPECT_GE(gdt.ts, field.ts - 0.0055);
    EXPECT_GE(gdt.ha, field.ha - 0.0055);
    for (int k = 0; k < kGdtCutoffCount; ++k) {
      const Motion& m = best.gdt[k];
      int within = 0;
      for (int l = 0; l < n; ++l) {
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i) {
          const double* y = &b[3 * l];
          const double d = a[3 * l + i] - (m.r[3 * i] * y[0] + m.r[3 * i + 1] * y[1] +
                                           m.r[3 * i + 2] * y[2] + m.t[i]);
          d2 += d * d;
        }
        within += std::sqrt(d2) < kGdtCutoffs[k];
      }
      EXPECT_EQ(best.within[k], within) << "cutoff " << kGdtCutoffs[k];
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
