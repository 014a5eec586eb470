/*
 * Evaluates band shapes, baselines and their sum, with analytic derivatives, and derives each
 * band's width and area. modelValue cuts the flat parameter vector into one slice per band, sends
 * each through bandValue to its shape's function and adds baselineValue. Gradients are cut the
 * same way, so a derivative sits at its parameter's index, and an empty gradient span asks for the
 * value alone. The Voigt functions share a small per-thread store of centre values, the only state
 * that changes between calls.
 */
#include "process/band_shapes.h"

#include <cerf.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace specrange::process {
namespace {

constexpr double ln2 = std::numbers::ln2;
// The Gaussian's standard deviation per unit of its full width at half maximum.
const double sigmaPerFwhm = 1 / (2 * std::sqrt(2 * ln2));
// gaussAreaPerWidth is computed from this at start-up, and constants in one file are initialised
// in the order they are defined, so this one must stay above it.
const double sqrtPi = std::sqrt(std::numbers::pi);

// Also serves the Lorentzian. In all three tables a name's position is its parameter's index in
// the band.
constexpr std::string_view gaussNames[] = {"centre", "height", "fwhm"};
constexpr std::string_view voigtNames[] = {"centre", "height", "fwhm_gauss", "fwhm_lorentz"};
constexpr std::string_view pseudoVoigtNames[] = {"centre", "height", "fwhm", "eta"};

// The Faddeeva function w(z) = exp(-z^2) erfc(-iz), from libcerf, whose header speaks C99
// complex numbers.
std::complex<double> faddeeva(std::complex<double> z) {
  // The complex keyword and the part accessors are GNU extensions; the two parts are copied one at
  // a time between the C and C++ types.
  __complex__ double argument = 0;
  __real__ argument = z.real();
  __imag__ argument = z.imag();
  const __complex__ double value = w_of_z(argument);
  return {__real__ value, __imag__ value};
}

// w'(z) = -2 z w(z) + 2i / sqrt(pi).
std::complex<double> faddeevaSlope(std::complex<double> z, std::complex<double> w) {
  return -2.0 * z * w + std::complex<double>(0, 2 / sqrtPi);
}

double gauss(std::span<const double> band, double x, std::span<double> gradient) {
  const double offset = x - band[0];
  const double height = band[1];
  const double width = band[2];
  // Half a width from the centre the exponent is -ln 2, so the shape is 1/2; a whole width away it
  // is 1/16. The width must not be zero, here and in the derivatives.
  const double shape = std::exp(-4 * ln2 * offset * offset / (width * width));
  if (!gradient.empty()) {
    gradient[0] = height * shape * 8 * ln2 * offset / (width * width);
    gradient[1] = shape;
    gradient[2] = height * shape * 8 * ln2 * offset * offset / (width * width * width);
  }
  return height * shape;
}

double lorentz(std::span<const double> band, double x, std::span<double> gradient) {
  const double offset = x - band[0];
  const double height = band[1];
  const double width = band[2];
  // Half a width from the centre this is 2 and the band is at half height; a whole width away it
  // is 5, so the wings fall far more slowly than a Gaussian's.
  const double denominator = 1 + 4 * offset * offset / (width * width);
  if (!gradient.empty()) {
    const double squared = denominator * denominator;
    gradient[0] = height * 8 * offset / (width * width) / squared;
    gradient[1] = 1 / denominator;
    gradient[2] = height * 8 * offset * offset / (width * width * width) / squared;
  }
  return height / denominator;
}

// The Voigt profile's parts at one point: Re w at the point and at the centre, and their
// derivatives by the centre, sigma and gamma.
struct VoigtParts {
  double at = 0, centre = 0;
  double atByCentre = 0, atBySigma = 0, atByGamma = 0;
  // There is no derivative of the centre value by the centre: it depends on the two widths alone.
  double centreBySigma = 0, centreByGamma = 0;
};

// w and w' at the centre, z0 = i gamma / (sigma sqrt 2), the same for every point of a band:
// kept for the last few bands seen on this thread, as a model is evaluated point by point over
// all its bands.
struct CentreValues {
  // Widths are positive, so -1 keeps an unused slot from matching a lookup.
  double sigma = -1;
  double gamma = -1;
  std::complex<double> w;
  std::complex<double> slope;
};

// The reference points into this thread's store and holds until its slot is used again, so the
// values should be read before further lookups.
const CentreValues& centreValues(double sigma, double gamma) {
  constexpr std::size_t kept = 8;
  thread_local std::array<CentreValues, kept> recent;
  thread_local std::size_t next = 0;
  for (const CentreValues& values : recent) {
    // Exact comparison is enough, as the same band parameters give the same sigma and gamma at
    // every point; a near match would return slightly wrong values.
    if (values.sigma == sigma && values.gamma == gamma) return values;
  }
  // Slots are replaced in turn. A model cycling through more than eight different bands misses
  // each time, which costs time but not correctness.
  CentreValues& values = recent[next];
  next = (next + 1) % kept;
  const std::complex<double> z0(0, gamma / (sigma * std::numbers::sqrt2));
  values.sigma = sigma;
  values.gamma = gamma;
  values.w = faddeeva(z0);
  values.slope = faddeevaSlope(z0, values.w);
  return values;
}

VoigtParts voigtParts(double offset, double sigma, double gamma, bool slopes) {
  const double scale = sigma * std::numbers::sqrt2;
  // sigma must be above zero, as it divides here. With gamma = 0 the centre's argument is 0, where
  // w is 1.
  const std::complex<double> z(offset / scale, gamma / scale);
  const std::complex<double> z0(0, gamma / scale);
  const std::complex<double> w = faddeeva(z);
  const CentreValues& centre = centreValues(sigma, gamma);
  const std::complex<double> w0 = centre.w;
  VoigtParts parts;
  parts.at = w.real();
  parts.centre = w0.real();
  if (slopes) {
    const std::complex<double> slope = faddeevaSlope(z, w);
    const std::complex<double> slope0 = centre.slope;
    const std::complex<double> byGamma(0, 1 / scale);
    // Chain rule on z = (offset + i gamma) / (sigma sqrt 2): dz is -1 / scale by the centre, -z /
    // sigma by sigma and i / scale by gamma. The real part is taken after the product, since both
    // factors may be complex.
    parts.atByCentre = (slope * (-1 / scale)).real();
    parts.atBySigma = (slope * (-z / sigma)).real();
    parts.atByGamma = (slope * byGamma).real();
    parts.centreBySigma = (slope0 * (-z0 / sigma)).real();
    parts.centreByGamma = (slope0 * byGamma).real();
  }
  return parts;
}

double voigt(std::span<const double> band, double x, std::span<double> gradient) {
  const double height = band[1];
  // The band holds full widths, while the profile wants a standard deviation and a half width: a
  // Gaussian width of 2.355 is a sigma of about 1, a Lorentzian width of 2 a gamma of 1.
  const double sigma = band[2] * sigmaPerFwhm;
  const double gamma = band[3] / 2;
  const VoigtParts parts = voigtParts(x - band[0], sigma, gamma, !gradient.empty());
  // Dividing by the centre's value cancels the profile's normalisation, so the ratio is 1 at the
  // centre and `height` is the band's value there.
  const double ratio = parts.at / parts.centre;
  if (!gradient.empty()) {
    const double centreSquared = parts.centre * parts.centre;
    gradient[0] = height * parts.atByCentre / parts.centre;
    gradient[1] = ratio;
    // Quotient rule, as both parts of the ratio move with sigma; the last factor turns a slope by
    // sigma into one by the full width. The gamma slope below is halved for the same reason.
    gradient[2] = height * (parts.atBySigma * parts.centre - parts.at * parts.centreBySigma) /
                  centreSquared * sigmaPerFwhm;
    gradient[3] = height * (parts.atByGamma * parts.centre - parts.at * parts.centreByGamma) /
                  centreSquared / 2;
  }
  return height * ratio;
}

double pseudoVoigt(std::span<const double> band, double x, std::span<double> gradient) {
  const double eta = band[3];
  double gaussGradient[3] = {};
  double lorentzGradient[3] = {};
  const std::span<double> noGradient;
  // The two shapes take only the shared centre, height and width, so eta is cut off. Their
  // gradients go to local arrays because both have to be mixed.
  const double g = gauss(band.first(3), x, gradient.empty() ? noGradient : gaussGradient);
  const double l = lorentz(band.first(3), x, gradient.empty() ? noGradient : lorentzGradient);
  if (!gradient.empty()) {
    for (int k = 0; k < 3; ++k) {
      gradient[static_cast<std::size_t>(k)] =
          eta * lorentzGradient[k] + (1 - eta) * gaussGradient[k];
    }
    // Both values already include the height, so their difference is the whole slope by eta; it is
    // 0 at the centre, where the two shapes agree.
    gradient[3] = l - g;
  }
  return eta * l + (1 - eta) * g;
}

// Areas over the whole line of a Gaussian and a Lorentzian of height 1 per unit of width.
const double gaussAreaPerWidth = sqrtPi / (2 * std::sqrt(ln2));
// About 1.571 against the Gaussian's 1.064: at equal height and width a Lorentzian covers nearly
// half as much area again.
constexpr double lorentzAreaPerWidth = std::numbers::pi / 2;

}  // namespace

int bandParameters(BandShape shape) {
  return shape == BandShape::gauss || shape == BandShape::lorentz ? 3 : 4;
}

int baselineParameters(BaselineKind kind) {
  switch (kind) {
    case BaselineKind::none: return 0;
    case BaselineKind::constant: return 1;
    case BaselineKind::linear: return 2;
  }
  return 0;
}

std::string_view shapeName(BandShape shape) {
  switch (shape) {
    case BandShape::gauss: return "gauss";
    case BandShape::lorentz: return "lorentz";
    case BandShape::voigt: return "voigt";
    case BandShape::pseudoVoigt: return "pseudo-voigt";
  }
  return "";
}

// Searches through shapeName, so the two directions cannot drift apart; a new shape has to join
// this list too. An unknown name leaves `shape` untouched.
bool shapeNamed(std::string_view name, BandShape& shape) {
  for (const BandShape candidate :
       {BandShape::gauss, BandShape::lorentz, BandShape::voigt, BandShape::pseudoVoigt}) {
    if (shapeName(candidate) == name) {
      shape = candidate;
      return true;
    }
  }
  return false;
}

// The spans and the names in them refer to constants that live as long as the program, so results
// may keep them without copying.
std::span<const std::string_view> parameterNames(BandShape shape) {
  switch (shape) {
    case BandShape::gauss:
    case BandShape::lorentz: return gaussNames;
    case BandShape::voigt: return voigtNames;
    case BandShape::pseudoVoigt: return pseudoVoigtNames;
  }
  return {};
}

double bandValue(BandShape shape, std::span<const double> band, double x,
                 std::span<double> gradient) {
  switch (shape) {
    case BandShape::gauss: return gauss(band, x, gradient);
    case BandShape::lorentz: return lorentz(band, x, gradient);
    case BandShape::voigt: return voigt(band, x, gradient);
    case BandShape::pseudoVoigt: return pseudoVoigt(band, x, gradient);
  }
  return 0;
}

BandMeasure bandFwhm(BandShape shape, std::span<const double> band) {
  BandMeasure fwhm;
  if (shape == BandShape::voigt) {
    const double gaussWidth = band[2];
    const double lorentzWidth = band[3];
    // Widths of 3 (Gaussian) and 4 (Lorentzian) give a root of about 3.531 and a full width of
    // about 5.669. If one width is 0 the other comes back, but both at 0 would make the slopes
    // below 0 / 0.
    const double root = std::sqrt(0.2166 * lorentzWidth * lorentzWidth + gaussWidth * gaussWidth);
    fwhm.value = 0.5346 * lorentzWidth + root;
    fwhm.gradient[2] = gaussWidth / root;
    fwhm.gradient[3] = 0.5346 + 0.2166 * lorentzWidth / root;
  } else {
    fwhm.value = band[2];
    // The other entries stay 0, as neither centre nor height affects the width.
    fwhm.gradient[2] = 1;
  }
  return fwhm;
}

BandMeasure bandArea(BandShape shape, std::span<const double> band) {
  BandMeasure area;
  const double height = band[1];
  switch (shape) {
    case BandShape::gauss:
    case BandShape::lorentz: {
      const double perWidth = shape == BandShape::gauss ? gaussAreaPerWidth : lorentzAreaPerWidth;
      // A Gaussian of height 2 and width 10 has an area of about 21.29. The area does not depend
      // on the centre, so gradient[0] keeps its 0 for every shape.
      area.value = height * band[2] * perWidth;
      area.gradient[1] = band[2] * perWidth;
      area.gradient[2] = height * perWidth;
      break;
    }
    case BandShape::pseudoVoigt: {
      const double eta = band[3];
      const double perWidth = eta * lorentzAreaPerWidth + (1 - eta) * gaussAreaPerWidth;
      area.value = height * band[2] * perWidth;
      area.gradient[1] = band[2] * perWidth;
      area.gradient[2] = height * perWidth;
      area.gradient[3] = height * band[2] * (lorentzAreaPerWidth - gaussAreaPerWidth);
      break;
    }
    case BandShape::voigt: {
      // The unit-area profile's peak is Re w(z0) / (sigma sqrt(2 pi)).
      const double sigma = band[2] * sigmaPerFwhm;
      const double gamma = band[3] / 2;
      // At offset 0 only the centre's value and its two slopes are used; the flag is needed to
      // have the slopes filled in.
      const VoigtParts parts = voigtParts(0, sigma, gamma, true);
      const double scale = std::sqrt(2 * std::numbers::pi);
      // Height over the unit-area profile's peak. With gamma = 0 the centre's value is 1 and this
      // becomes the Gaussian's h sigma sqrt(2 pi).
      area.value = height * sigma * scale / parts.centre;
      area.gradient[1] = sigma * scale / parts.centre;
      // Two terms, because sigma enters directly and again through the centre's value; gamma
      // enters only through the latter.
      const double bySigma = height * scale / parts.centre - height * sigma * scale *
                                                                 parts.centreBySigma /
                                                                 (parts.centre * parts.centre);
      const double byGamma =
          -height * sigma * scale * parts.centreByGamma / (parts.centre * parts.centre);
      area.gradient[2] = bySigma * sigmaPerFwhm;
      area.gradient[3] = byGamma / 2;
      break;
    }
  }
  return area;
}

double baselineValue(const ModelLayout& layout, std::span<const double> parameters, double x) {
  // The baseline's parameters follow those of all bands. For a layout of no bands this is 0, which
  // startsAtCentres relies on.
  const auto first = static_cast<std::size_t>(layout.bands * bandParameters(layout.shape));
  switch (layout.baseline) {
    case BaselineKind::none: return 0;
    case BaselineKind::constant: return parameters[first];
    case BaselineKind::linear:
      return parameters[first] + parameters[first + 1] * (x - layout.origin);
  }
  return 0;
}

double modelValue(const ModelLayout& layout, std::span<const double> parameters, double x,
                  std::span<double> gradient) {
  const auto perBand = static_cast<std::size_t>(bandParameters(layout.shape));
  double value = 0;
  for (std::size_t band = 0; band < static_cast<std::size_t>(layout.bands); ++band) {
    const std::span<const double> own = parameters.subspan(band * perBand, perBand);
    // An empty gradient is passed on as it is, since cutting a slice from it would run out of
    // range.
    value += bandValue(layout.shape, own, x,
                       gradient.empty() ? gradient : gradient.subspan(band * perBand, perBand));
  }
  const std::size_t first = static_cast<std::size_t>(layout.bands) * perBand;
  value += baselineValue(layout, parameters, x);
  if (!gradient.empty()) {
    // Gradient entries are set, not added to, as each parameter belongs to a single band or to the
    // baseline; the caller need not clear them first.
    if (layout.baseline != BaselineKind::none) gradient[first] = 1;
    if (layout.baseline == BaselineKind::linear) gradient[first + 1] = x - layout.origin;
  }
  return value;
}

}  // namespace specrange::process
