// p-value of the score magnitude with the fitted tail parameters.
#include "pvalue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tj;

namespace {

double p(double x) {
  return Pvalue(x, kPvalueShape, kPvalueScale, kPvalueThreshold, kPvalueBelowShare);
}

TEST(Pvalue, FittedTailTable) {
  struct Case {
    double x;
    double p;
  } cases[] = {
      {0.0, 1.0},
      {0.005, 1.0},
      {0.0051, 1.0},  // tail above 1 is capped
      {0.05, 1.0},
      {0.1, 0.999616},
      {0.3, 0.172773},
      {0.5, 0.016474},        // at the threshold: divided by 1.38
      {0.5000001, 0.022734},  // just above: not divided
      {0.7, 0.000641},
      {0.9, 0.0000003},
      {1.0, 0.0},  // base clamped to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(p(c.x), c.p, 5e-7);
  }
}

TEST(Pvalue, IsAProbability) {
  for (double x = 0.0; x <= 1.2; x += 0.001) {
    EXPECT_GE(p(x), 0.0);
    EXPECT_LE(p(x), 1.0);
  }
  EXPECT_LT(p(0.8), p(0.6));
  EXPECT_TRUE(std::isnan(p(std::nan(""))));
}

}  // namespace
