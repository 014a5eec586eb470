/*
 * Tests baseline fitting from the inside out. The smoothing solver is compared with a slow dense
 * solution of the same equations, on random input from a fixed seed. The whole fit is then run on
 * data whose baseline is known: a line with a peak on it, and plain straight lines. The last test
 * checks which settings are refused, and with what message.
 */
#include "process/baseline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace specrange::process {
namespace {

// (diag(w) + lambda D'D) as a dense matrix, solved by Gaussian elimination with partial
// pivoting: the band solver's oracle.
std::vector<double> denseSolve(const std::vector<double>& w, double lambda,
                               const std::vector<double>& b) {
  const std::size_t n = w.size();
  std::vector<std::vector<double>> a;
  // The extra column holds the right-hand side, so that row swaps and eliminations carry it along.
  for (std::size_t i = 0; i < n; ++i) a.emplace_back(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    a[i][i] = w[i];
    a[i][n] = b[i];
  }
  // One row of D, the second difference. Each placement adds lambda times its outer product with
  // itself, and the sum is lambda D'D.
  const double row[3] = {1, -2, 1};
  // Written as r + 2 < n because n - 2 would wrap round for fewer than 3 points; those get no
  // penalty at all.
  for (std::size_t r = 0; r + 2 < n; ++r) {
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) a[r + i][r + j] += lambda * row[i] * row[j];
    }
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    // The largest entry left in the column becomes the divisor, which keeps the factors at most 1
    // in size.
    std::swap(a[c], a[pivot]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::vector<double> x(n);
  // The test comes before the decrement, so the unsigned index runs from n - 1 down to 0 and stops
  // there.
  for (std::size_t i = n; i-- > 0;) {
    double s = a[i][n];
    for (std::size_t k = i + 1; k < n; ++k) s -= a[i][k] * x[k];
    x[i] = s / a[i][i];
  }
  return x;
}

TEST(Baseline, BandSolveMatchesTheDenseSystem) {
  std::mt19937 random(7);
  // Weights stay above 0, so the system has one solution even where lambda is 0 and each value is
  // just b / w.
  std::uniform_real_distribution<double> weight(0.01, 1);
  std::uniform_real_distribution<double> value(-5, 5);
  // Sizes 1 and 2 are too short for a second difference, and 3 has exactly one.
  for (const std::size_t n : {1u, 2u, 3u, 4u, 5u, 9u, 40u}) {
    for (const double lambda : {0.0, 1.0, 1e3}) {
      SCOPED_TRACE(testing::Message() << n << " points, lambda " << lambda);
      std::vector<double> w(n);
      std::vector<double> b(n);
      for (std::size_t i = 0; i < n; ++i) {
        w[i] = weight(random);
        b[i] = value(random);
      }
      std::vector<double> got(n);
      ASSERT_EQ(solveSmoothing(w, lambda, b, got), BaselineStatus::fitted);
      const std::vector<double> want = denseSolve(w, lambda, b);
      for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
  }
  // Only one point weighed: a line through it is not fixed.
  std::vector<double> solution(4);
  // The penalty is 0 for any straight line, so at least two points need weight before one line is
  // singled out.
  EXPECT_EQ(
      solveSmoothing(std::vector<double>{0, 1, 0, 0}, 1, std::vector<double>{0, 1, 0, 0}, solution),
      BaselineStatus::singular);
}

std::vector<double> lineWithPeak(std::size_t n) {
  std::vector<double> y(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double x = static_cast<double>(k);
    // The peak stands 5 above the line at point 60, where y is 2.6 + 5 = 7.6. Ten points away it
    // has fallen to 5 * exp(-5), about 0.03.
    y[k] = 2 + 0.01 * x + 5 * std::exp(-(x - 60) * (x - 60) / 20);
  }
  return y;
}

TEST(Baseline, FollowsTheLineUnderAPeak) {
  const std::vector<double> y = lineWithPeak(120);
  for (const BaselineMethod method : {BaselineMethod::als, BaselineMethod::arpls}) {
    SCOPED_TRACE(method == BaselineMethod::als ? "als" : "arpls");
    std::vector<double> z(y.size());
    ASSERT_EQ(fitBaseline(y, {method, 1e4, 0.001, 20}, z), BaselineStatus::fitted);
    for (std::size_t k = 0; k < y.size(); ++k) {
      // The tolerance is a fiftieth of the peak's height, so a baseline drawn up into the peak
      // fails.
      EXPECT_NEAR(z[k], 2 + 0.01 * static_cast<double>(k), 0.1) << k;
    }
  }
}

TEST(Baseline, AStraightSpectrumIsItsOwnBaseline) {
  // Every point lies on the first solve's baseline: the weights must not all drop to 0.
  for (const std::vector<double>& y :
       {std::vector<double>{3, 3, 3, 3, 3}, std::vector<double>{1, 2, 3, 4, 5, 6}}) {
    std::vector<double> z(y.size());
    ASSERT_EQ(fitBaseline(y, {BaselineMethod::als, 100, 0.01, 10}, z), BaselineStatus::fitted);
    // A straight line has neither residual nor penalty, so the fit can be held to rounding error.
    for (std::size_t k = 0; k < y.size(); ++k) EXPECT_NEAR(z[k], y[k], 1e-9) << k;
  }
}

TEST(Baseline, SettingsOutsideTheirRangeAreRefused) {
  struct Case {
    BaselineSettings settings;
    std::string obstacle;
  };
  // A p of 0 is accepted with arpls and refused with als, so p is checked for als alone. Both ends
  // of its range, 0 and 1, are refused.
  const Case cases[] = {
      {{BaselineMethod::als, 1e5, 0.01, 10}, ""},
      {{BaselineMethod::arpls, 1e5, 0, 10}, ""},
      {{BaselineMethod::als, 0, 0.01, 10}, "lambda must be positive and finite"},
      {{BaselineMethod::als, INFINITY, 0.01, 10}, "lambda must be positive and finite"},
      {{BaselineMethod::als, 1, 1, 10}, "p must lie strictly between 0 and 1"},
      {{BaselineMethod::als, 1, 0, 10}, "p must lie strictly between 0 and 1"},
      {{BaselineMethod::als, 1, 0.5, 0}, "the iterations must be at least 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obstacle);
    EXPECT_EQ(baselineObstacle(c.settings), c.obstacle);
  }
}

}  // namespace
}  // namespace specrange::process
