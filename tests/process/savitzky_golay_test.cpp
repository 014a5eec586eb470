/*
 * Checks the smoothing and derivative filter at three levels: the weights themselves, the filtered
 * values of whole spectra, and filtering piece by piece. Settings are given as window, order,
 * derivative and point spacing. Polynomials serve as data with a known answer, because a fit of
 * sufficient order reproduces them. Piecewise filtering has to equal the result for the whole
 * spectrum to the last bit. Unusable settings must each yield their message.
 */
#include "process/savitzky_golay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace specrange::process {
namespace {

std::vector<double> smoothed(const std::vector<double>& y, SavitzkyGolaySettings settings) {
  std::vector<double> out(y.size());
  SavitzkyGolayFilter(settings).apply(y, out);
  return out;
}

// The size check leaves just this helper when it fails, which keeps the loop from reading past the
// shorter vector.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k], want[k], tolerance) << "point " << k;
  }
}

TEST(SavitzkyGolay, WeightsOfTheCentreMatchTheTabulatedOnes) {
  struct Case {
    SavitzkyGolaySettings settings;
    std::vector<double> weights;
  };
  // Orders 2 and 3 share their weights at the centre, because the cubic term is odd and drops out
  // of a symmetric window. A derivative is divided by the spacing: halving it to 0.5 turns 0.1
  // into 0.2.
  const Case cases[] = {
      {{5, 2, 0, 1}, {-3 / 35.0, 12 / 35.0, 17 / 35.0, 12 / 35.0, -3 / 35.0}},
      {{5, 3, 0, 1}, {-3 / 35.0, 12 / 35.0, 17 / 35.0, 12 / 35.0, -3 / 35.0}},
      {{7, 2, 0, 1}, {-2 / 21.0, 3 / 21.0, 6 / 21.0, 7 / 21.0, 6 / 21.0, 3 / 21.0, -2 / 21.0}},
      {{5, 2, 1, 1}, {-0.2, -0.1, 0, 0.1, 0.2}},
      {{5, 2, 1, 0.5}, {-0.4, -0.2, 0, 0.2, 0.4}},
      {{5, 2, 2, 1}, {2 / 7.0, -1 / 7.0, -2 / 7.0, -1 / 7.0, 2 / 7.0}},
      {{3, 0, 0, 1}, {1 / 3.0, 1 / 3.0, 1 / 3.0}},
      {{1, 0, 0, 1}, {1}},
      {{5, 1, 2, 1}, {0, 0, 0, 0, 0}},  // a derivative above the order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "window " << c.settings.window << " order " << c.settings.order
                 << " derivative " << c.settings.derivative << " delta " << c.settings.delta);
    const SavitzkyGolayFilter filter(c.settings);
    // Weights are asked for by position in the window; the half window is the index of its centre,
    // 2 for a window of 5.
    const std::span<const double> w = filter.weights(filter.halfWindow());
    expectNear({w.begin(), w.end()}, c.weights, 1e-13);
  }
}

TEST(SavitzkyGolay, EndsTakeTheFitOfTheFirstAndLastWindow) {
  // Each end's window [0 3 0] and [3 0 3] fits a flat line: its level, not a padded value.
  expectNear(smoothed({0, 3, 0, 3}, {3, 1, 0, 1}), {1, 1, 2, 2}, 1e-14);
  // A polynomial of the order is its own fit everywhere, ends included, and so is its
  // derivative, in units of the spacing.
  std::vector<double> cubic;
  // The exact derivative of x^3 - 2x, taken at the same points.
  std::vector<double> slope;
  for (int k = 0; k < 12; ++k) {
    const double x = k * 0.25;
    cubic.push_back(x * x * x - 2 * x);
    slope.push_back(3 * x * x - 2);
  }
  expectNear(smoothed(cubic, {7, 3, 0, 0.25}), cubic, 1e-11);
  expectNear(smoothed(cubic, {7, 3, 1, 0.25}), slope, 1e-10);
  // A window as long as the spectrum is one fit for every point.
  expectNear(smoothed({1, 2, 4}, {3, 1, 0, 1}), {5 / 6.0, 7 / 3.0, 23 / 6.0}, 1e-14);
}

TEST(SavitzkyGolay, StretchesGiveWhatTheWholeSpectrumGives) {
  std::vector<double> y;
  // The remainder adds jumps that no cubic follows, so the filter really changes the data.
  for (int k = 0; k < 200; ++k) y.push_back(std::sin(k * 0.37) * 10 + (k % 7));
  const SavitzkyGolaySettings settings{11, 3, 1, 2};
  const SavitzkyGolayFilter filter(settings);
  const std::vector<double> whole = smoothed(y, settings);
  const auto length = static_cast<std::int64_t>(y.size());
  // Stretches of 1 and 3 are shorter than the half window of 5. 64 leaves a last piece of 8
  // points, and 199 leaves a single one.
  for (const std::int64_t stretch : {1, 3, 5, 64, 199}) {
    SCOPED_TRACE(testing::Message() << "stretches of " << stretch);
    std::vector<double> pieces;
    for (std::int64_t first = 0; first < length; first += stretch) {
      const std::int64_t count = std::min(stretch, length - first);
      // The range reaches beyond the stretch to the points its windows need. It ends before
      // range.end, and the input has to begin exactly at range.first, as applyStretch is told the
      // stretch's place but not the input's.
      const SavitzkyGolayFilter::PointRange range = filter.inputFor(first, count, length);
      const std::vector<double> input(y.begin() + range.first, y.begin() + range.end);
      std::vector<double> out(static_cast<std::size_t>(count));
      filter.applyStretch(input, first, count, length, out);
      pieces.insert(pieces.end(), out.begin(), out.end());
    }
    // No tolerance: where a spectrum is cut must not alter even the rounding.
    EXPECT_EQ(pieces, whole);
  }
}

TEST(SavitzkyGolay, SettingsThatCannotFitAreRefused) {
  struct Case {
    SavitzkyGolaySettings settings;
    std::string obstacle;
  };
  // A window of 3 cannot carry order 3, since a cubic has four coefficients and three points do
  // not fix them. -1 is odd but still gets the message about odd windows, and 1003 is odd too, so
  // the upper limit is what refuses it.
  const Case cases[] = {
      {{11, 3, 0, 1}, ""},
      {{10, 3, 0, 1}, "the window must be an odd number of points, not 10"},
      {{-1, 0, 0, 1}, "the window must be an odd number of points, not -1"},
      {{3, 3, 0, 1}, "the window (3) must be greater than the order (3)"},
      {{5, -1, 0, 1}, "the order must be at least 0"},
      {{5, 2, -1, 1}, "the derivative must be at least 0"},
      {{5, 2, 0, 0}, "the point spacing must be positive and finite"},
      {{1003, 2, 0, 1}, "the window may be at most 1001 points, not 1003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obstacle);
    EXPECT_EQ(savitzkyGolayObstacle(c.settings), c.obstacle);
  }
}

}  // namespace
}  // namespace specrange::process
