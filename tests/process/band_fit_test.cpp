#include "process/band_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace specrange::process {
namespace {

struct ShapeCase {
  BandShape shape;
  std::vector<double> band;
};

const ShapeCase shapeCases[] = {
    {BandShape::gauss, {500, 2, 10}},
    {BandShape::lorentz, {500, 2, 10}},
    {BandShape::voigt, {500, 2, 6, 4}},
    {BandShape::voigt, {500, 2, 0.5, 12}},
    {BandShape::pseudoVoigt, {500, 2, 10, 0.3}},
};

TEST(BandShapes, PeakAtTheCentreWithTheHeightAndHalfOfItAtHalfTheWidth) {
  for (const ShapeCase& c : shapeCases) {
    SCOPED_TRACE(std::string(shapeName(c.shape)));
    EXPECT_NEAR(bandValue(c.shape, c.band, 500), 2, 1e-12);
    const double half = bandFwhm(c.shape, c.band).value / 2;
    // The Voigt width is an approximation good to 0.02 %.
    const double tolerance = c.shape == BandShape::voigt ? 2e-4 : 1e-12;
    EXPECT_NEAR(bandValue(c.shape, c.band, 500 + half), 1, tolerance);
    EXPECT_NEAR(bandValue(c.shape, c.band, 500 - half), 1, tolerance);
  }
}

TEST(BandShapes, VoigtBecomesEitherShapeAsTheOtherWidthVanishes) {
  const std::vector<double> gaussLike = {500, 2, 10, 1e-7};
  const std::vector<double> lorentzLike = {500, 2, 1e-6, 10};
  for (const double x : {490.0, 497.0, 503.5, 520.0}) {
    EXPECT_NEAR(bandValue(BandShape::voigt, gaussLike, x),
                bandValue(BandShape::gauss, std::vector<double>{500, 2, 10}, x), 1e-6);
    EXPECT_NEAR(bandValue(BandShape::voigt, lorentzLike, x),
                bandValue(BandShape::lorentz, std::vector<double>{500, 2, 10}, x), 1e-6);
  }
}

TEST(BandShapes, GradientsAreTheDerivativesOfTheValues) {
  for (const ShapeCase& c : shapeCases) {
    SCOPED_TRACE(std::string(shapeName(c.shape)));
    for (const double x : {470.0, 494.0, 500.0, 503.0, 540.0}) {
      std::vector<double> gradient(c.band.size());
      bandValue(c.shape, c.band, x, gradient);
      for (std::size_t k = 0; k < c.band.size(); ++k) {
        std::vector<double> up = c.band;
        std::vector<double> down = c.band;
        const double step = 1e-6 * std::max(1.0, std::abs(c.band[k]));
        up[k] += step;
        down[k] -= step;
        const double numeric =
            (bandValue(c.shape, up, x) - bandValue(c.shape, down, x)) / (2 * step);
        EXPECT_NEAR(gradient[k], numeric, 1e-6 * std::max(1.0, std::abs(numeric)))
            << "x " << x << ", parameter " << k;
      }
    }
  }
}

// The area over the whole line against the trapezoid rule over +-50 widths (Lorentzian tails,
// which fall as 1/x^2, beyond that added analytically).
TEST(BandShapes, AreasAreTheIntegralsOverTheWholeLine) {
  for (const ShapeCase& c : shapeCases) {
    SCOPED_TRACE(std::string(shapeName(c.shape)));
    const double width = bandFwhm(c.shape, c.band).value;
    const double span = 50 * width;
    const int steps = 400000;
    const double step = 2 * span / steps;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
      const double weight = i == 0 || i == steps ? 0.5 : 1;
      sum += weight * bandValue(c.shape, c.band, 500 - span + i * step);
    }
    sum *= step;
    // Beyond +-X a Lorentzian of height h and width w holds h w^2 / (2 X) on each side.
    double lorentzWidth = 0;
    double lorentzShare = 0;
    if (c.shape == BandShape::lorentz) lorentzWidth = c.band[2], lorentzShare = 1;
    if (c.shape == BandShape::pseudoVoigt) lorentzWidth = c.band[2], lorentzShare = c.band[3];
    if (c.shape == BandShape::voigt) lorentzWidth = c.band[3], lorentzShare = 1;
    sum += 2 * lorentzShare * c.band[1] * lorentzWidth * lorentzWidth / (4 * span) *
           (c.shape == BandShape::voigt ? bandArea(c.shape, c.band).value /
                                              (c.band[1] * std::numbers::pi * lorentzWidth / 2)
                                        : 1);
    EXPECT_NEAR(bandArea(c.shape, c.band).value, sum, 2e-6 * sum);
  }
}

TEST(BandShapes, MeasureGradientsAreTheirDerivatives) {
  for (const ShapeCase& c : shapeCases) {
    SCOPED_TRACE(std::string(shapeName(c.shape)));
    for (const auto measure : {&bandFwhm, &bandArea}) {
      const BandMeasure at = measure(c.shape, c.band);
      for (std::size_t k = 0; k < c.band.size(); ++k) {
        std::vector<double> up = c.band;
        std::vector<double> down = c.band;
        const double step = 1e-6 * std::max(1.0, std::abs(c.band[k]));
        up[k] += step;
        down[k] -= step;
        const double numeric =
            (measure(c.shape, up).value - measure(c.shape, down).value) / (2 * step);
        EXPECT_NEAR(at.gradient[k], numeric, 1e-6 * std::max(1.0, std::abs(numeric)));
      }
    }
  }
}

// A spectrum of the model with the given parameters, on x from `from` in steps of `step`.
struct Synthetic {
  std::vector<double> x;
  std::vector<double> y;
  FitPoints points() const { return {x, y}; }
};

Synthetic synthesize(const ModelLayout& layout, const std::vector<double>& parameters, double from,
                     double step, int count) {
  Synthetic s;
  for (int i = 0; i < count; ++i) {
    s.x.push_back(from + step * i);
    s.y.push_back(modelValue(layout, parameters, s.x.back()));
  }
  return s;
}

struct FitCase {
  const char* name;
  ModelLayout layout;
  std::vector<double> truth;
  std::vector<double> centres;  // where the bands are said to be
  double step;                  // the grid's increment: negative for a falling grid
};

TEST(BandFit, NoiselessBandsComeBackExactly) {
  const FitCase cases[] = {
      {"one gauss", {BandShape::gauss, 1}, {500, 2, 12}, {498}, 0.5},
      {"two overlapping lorentz, falling grid",
       {BandShape::lorentz, 2},
       {480, 1.5, 10, 505, 1, 14},
       {482, 503},
       -0.5},
      {"three voigt over a sloping line",
       {BandShape::voigt, 3, BaselineKind::linear, 400},
       {450, 1, 6, 5, 500, 2, 8, 3, 540, 0.7, 5, 6, 0.2, 0.001},
       {452, 499, 538},
       0.5},
      {"pseudo-voigt over a constant, falling grid",
       {BandShape::pseudoVoigt, 2, BaselineKind::constant},
       {470, 1, 15, 0.2, 520, 1.2, 10, 0.8, 0.3},
       {468, 521},
       -0.5},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelLayout layout = c.layout;
    const double from = c.step > 0 ? 400 : 600;
    if (layout.baseline == BaselineKind::linear) layout.origin = from;
    std::vector<double> truth = c.truth;
    Synthetic s = synthesize(layout, truth, from, c.step, 401);
    const std::vector<double> baseline = baselineStart(layout.baseline, s.points());
    const std::vector<BandStart> starts = startsAtCentres(s.points(), c.centres, layout, baseline);
    FitResult result;
    ASSERT_EQ(fitBands(s.points(), layout, startParameters(layout, starts, baseline), 200, result),
              "");
    EXPECT_TRUE(result.converged()) << result.solverMessage;
    for (std::size_t k = 0; k < truth.size(); ++k) {
      EXPECT_NEAR(result.parameters[k], truth[k], 1e-6 * std::max(1.0, std::abs(truth[k])))
          << "parameter " << k;
    }
    EXPECT_LT(result.rms, 1e-9);
    EXPECT_NEAR(result.r2, 1, 1e-12);
    EXPECT_FALSE(result.singularCovariance);
  }
}

TEST(BandFit, StartsAtTheHalfHeightCrossingsOrFivePoints) {
  // A triangle of height 4 over a baseline of 1 from x = 0 to 10; its half height is crossed
  // at 3 and 7. A centre at the edge has no crossing on its outer side.
  const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<double> y = {1, 1, 1, 2, 4, 5, 4, 2, 1, 1, 3};
  const ModelLayout layout{BandShape::gauss, 2, BaselineKind::constant};
  const std::vector<double> baseline = {1};
  const std::vector<double> centres = {5.2, 10};
  const std::vector<BandStart> starts = startsAtCentres({x, y}, centres, layout, baseline);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_DOUBLE_EQ(starts[0].centre, 5.2);
  EXPECT_DOUBLE_EQ(starts[0].height, 4);
  // Above the baseline: 0 0 0 1 3 4 3 1 0 0 2; half of 4 is crossed between x 3 and 4 (at
  // 3.5) and between 6 and 7 (at 6.5).
  EXPECT_DOUBLE_EQ(starts[0].width, 3);
  EXPECT_DOUBLE_EQ(starts[1].height, 2);
  EXPECT_DOUBLE_EQ(starts[1].width, 5);
}

TEST(BandFit, TheOutcomesASpectrumCanHave) {
  const ModelLayout one{BandShape::gauss, 1};
  Synthetic bump = synthesize(one, {500, 2, 10}, 450, 1, 101);

  // An iteration cap reached is not a convergence.
  FitResult capped;
  ASSERT_EQ(fitBands(bump.points(), one, {470, 1, 30}, 1, capped), "");
  EXPECT_EQ(capped.stop, SolveStop::iterationCap);
  EXPECT_FALSE(capped.converged());

  // A dip fitted by a band keeps its height on the bound 0, and says so.
  Synthetic dip = bump;
  for (double& y : dip.y) y = -y;
  FitResult bounded;
  ASSERT_EQ(fitBands(dip.points(), one, {500, 1, 10}, 200, bounded), "");
  ASSERT_EQ(bounded.bands.size(), 1u);
  EXPECT_EQ(bounded.bands[0].parameters[1].value, 0);
  EXPECT_EQ(bounded.bands[0].atBound, std::vector<std::string_view>{"height"});

  // Two bands at one place trade their heights: the covariance is singular, the errors NaN.
  const ModelLayout two{BandShape::gauss, 2};
  FitResult twins;
  ASSERT_EQ(fitBands(bump.points(), two, {500, 1, 10, 500, 1, 10}, 200, twins), "");
  EXPECT_TRUE(twins.singularCovariance);
  EXPECT_TRUE(std::isnan(twins.bands[0].parameters[1].error));
  EXPECT_TRUE(std::isnan(twins.bands[1].area.error));

  // Too few points, and a point that is not finite.
  FitResult refused;
  const std::vector<double> x = {1, 2, 3};
  const std::vector<double> y = {0, 1, 0};
  EXPECT_EQ(fitBands({x, y}, one, {2, 1, 1}, 200, refused),
            "3 points cannot fit 3 parameters: more points than parameters are needed");
  Synthetic broken = bump;
  broken.y[7] = std::nan("");
  EXPECT_EQ(fitBands(broken.points(), one, {500, 1, 10}, 200, refused),
            "point 8 of the fitted range is not finite");
}

}  // namespace
}  // namespace specrange::process
