#pragma once

#include <array>
#include <span>
#include <string_view>

namespace specrange::process {

// The band shapes a spectrum is fitted with, each in terms of its centre c, its height h (the
// value at c) and its full width at half maximum w:
//   gauss:        h exp(-4 ln 2 (x - c)^2 / w^2)
//   lorentz:      h / (1 + 4 (x - c)^2 / w^2)
//   voigt:        the convolution of a Gaussian of width wG and a Lorentzian of width wL,
//                 through the Faddeeva function, scaled to h at c
//   pseudoVoigt:  eta L + (1 - eta) G, both of the one width w, eta in [0, 1]
// A band's parameters are, in order: c, h, w (gauss, lorentz); c, h, wG, wL (voigt);
// c, h, w, eta (pseudoVoigt).
enum class BandShape { gauss, lorentz, voigt, pseudoVoigt };

// What is fitted together with the bands: nothing, a constant b0, or a line b0 + b1 (x - x0),
// its origin x0 the first point of the fitted range, so that the two do not trade off.
enum class BaselineKind { none, constant, linear };

inline constexpr int maxBandParameters = 4;

int bandParameters(BandShape shape);
int baselineParameters(BaselineKind kind);
std::string_view shapeName(BandShape shape);  // "gauss", "lorentz", "voigt", "pseudo-voigt"
bool shapeNamed(std::string_view name, BandShape& shape);

// The names of a band's parameters as the results call them: "centre", "height", "fwhm",
// then "fwhm_gauss" and "fwhm_lorentz" (voigt) or "eta" (pseudoVoigt).
std::span<const std::string_view> parameterNames(BandShape shape);

// One band's value at x, and with `gradient` its derivatives by each of its parameters.
double bandValue(BandShape shape, std::span<const double> band, double x,
                 std::span<double> gradient = {});

// A band's full width at half maximum and its area over the whole line (both analytic: the
// Voigt width by the Olivero-Longbothum approximation), with their gradients by the band's
// parameters for the errors.
struct BandMeasure {
  double value = 0;
  std::array<double, maxBandParameters> gradient{};
};
BandMeasure bandFwhm(BandShape shape, std::span<const double> band);
BandMeasure bandArea(BandShape shape, std::span<const double> band);

// The layout of a whole model: the bands one after another, then the baseline.
struct ModelLayout {
  BandShape shape = BandShape::gauss;
  int bands = 0;
  BaselineKind baseline = BaselineKind::none;
  double origin = 0;  // x0 of a linear baseline

  int parameters() const { return bands * bandParameters(shape) + baselineParameters(baseline); }
};

// The model's value at x (bands and baseline), and with `gradient` (one entry per parameter)
// its derivatives.
double modelValue(const ModelLayout& layout, std::span<const double> parameters, double x,
                  std::span<double> gradient = {});
double baselineValue(const ModelLayout& layout, std::span<const double> parameters, double x);

}  // namespace specrange::process
