// Chi-square quantiles against published tables (NIST/SEMATECH e-Handbook
// of Statistical Methods, table 1.3.6.7.4, and the 68 % points of NIST SP
// 1065's confidence intervals).
#include "characterise/chi_square.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ChiSquare, QuantilesMatchTheTables) {
  const struct {
    double freedom, p, quantile;
  } table[] = {
      {1, 0.05, 0.004},      {1, 0.95, 3.841},     {1, 0.975, 5.024},  {2, 0.05, 0.103},
      {2, 0.95, 5.991},      {5, 0.05, 1.145},     {5, 0.95, 11.070},  {10, 0.025, 3.247},
      {10, 0.975, 20.483},   {30, 0.05, 18.493},   {30, 0.95, 43.773}, {100, 0.025, 74.222},
      {100, 0.975, 129.561}, {100, 0.99, 135.807},
  };
  for (const auto& row : table)
    EXPECT_NEAR(ChiSquareQuantile(row.freedom, row.p), row.quantile, 6e-4 * row.quantile + 5e-4)
        << row.freedom << " at " << row.p;
}

TEST(ChiSquare, ExactWhereTheCubeRootRuleIsNot) {
  // With 2 degrees the distribution is exponential: P = 1 - exp(-x/2).
  for (double p : {0.01, 0.1587, 0.5, 0.8413, 0.99})
    EXPECT_NEAR(ChiSquareQuantile(2.0, p), -2.0 * std::log(1.0 - p), 1e-9) << p;
  // With 1 degree, P(x) = erf(sqrt(x / 2)); the 15.9 % point is 0.04007
  // (erf(0.14155) = 0.15866).
  for (double x : {0.0398, 0.5, 1.0, 4.0})
    EXPECT_NEAR(ChiSquareProbability(1.0, x), std::erf(std::sqrt(x / 2.0)), 1e-12) << x;
  EXPECT_NEAR(ChiSquareQuantile(1.0, 0.15866), 0.04007, 2e-5);
  // Fractional degrees of freedom, as the EDF gives: monotonic, and the
  // quantile inverts the distribution function.
  for (double freedom : {0.6, 1.4, 7.3, 1234.5})
    for (double p : {0.1587, 0.8413})
      EXPECT_NEAR(ChiSquareProbability(freedom, ChiSquareQuantile(freedom, p)), p, 1e-9);
  EXPECT_TRUE(std::isnan(ChiSquareQuantile(0.0, 0.5)));
  EXPECT_TRUE(std::isnan(ChiSquareQuantile(3.0, 1.0)));
}

}  // namespace
