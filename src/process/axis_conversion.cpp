/*
 * Converts spectral axis values between units by way of the wavelength in nanometres, so each unit
 * needs only one formula in each direction and one derivative. The excitation wavelength, in
 * nanometres, matters only where a Raman shift is involved. Values without a usable wavelength are
 * not stopped by the conversions; axisValueMaps tells them apart.
 */
#include "process/axis_conversion.h"

#include <cmath>

namespace specrange::process {
namespace {

struct NamedUnit {
  std::string_view name;
  AxisUnit unit;
};

constexpr NamedUnit namedUnits[] = {
    {"nm", AxisUnit::nanometres},          {"um", AxisUnit::micrometres},
    {"cm-1", AxisUnit::wavenumbers},       {"ev", AxisUnit::electronvolts},
    {"raman-shift", AxisUnit::ramanShift},
};

constexpr double nanometresPerCentimetre = 1e7;

// |d unit / d nm| at a wavelength in nm.
double unitsPerNanometre(double nanometres, AxisUnit unit) {
  // Magnitudes only: the reciprocal units fall as the wavelength grows. A Raman shift differs from
  // a wavenumber by a constant and a sign, so both share one derivative.
  switch (unit) {
    case AxisUnit::nanometres: return 1;
    case AxisUnit::micrometres: return 1e-3;
    case AxisUnit::wavenumbers:
    case AxisUnit::ramanShift: return nanometresPerCentimetre / (nanometres * nanometres);
    case AxisUnit::electronvolts:
      return planckLightElectronvoltNanometres / (nanometres * nanometres);
  }
  return 1;
}

}  // namespace

// The match is exact, case included: "ev" is found, "eV" is not.
std::optional<AxisUnit> axisUnitNamed(std::string_view name) {
  for (const NamedUnit& named : namedUnits) {
    if (named.name == name) return named.unit;
  }
  return std::nullopt;
}

std::string_view axisUnitName(AxisUnit unit) {
  for (const NamedUnit& named : namedUnits) {
    if (named.unit == unit) return named.name;
  }
  return {};
}

double toNanometres(double x, AxisUnit unit, double excitation) {
  switch (unit) {
    case AxisUnit::nanometres: return x;
    case AxisUnit::micrometres: return x * 1e3;
    case AxisUnit::wavenumbers: return nanometresPerCentimetre / x;
    case AxisUnit::electronvolts: return planckLightElectronvoltNanometres / x;
    case AxisUnit::ramanShift:
      // With excitation at 500 nm, a shift of 4000 leaves 20000 - 4000 = 16000 cm-1, which is 625
      // nm. A shift of 20000 divides by zero, and a larger one gives a negative wavelength.
      return nanometresPerCentimetre / (nanometresPerCentimetre / excitation - x);
  }
  return x;
}

double fromNanometres(double nanometres, AxisUnit unit, double excitation) {
  switch (unit) {
    case AxisUnit::nanometres: return nanometres;
    case AxisUnit::micrometres: return nanometres * 1e-3;
    case AxisUnit::wavenumbers: return nanometresPerCentimetre / nanometres;
    case AxisUnit::electronvolts: return planckLightElectronvoltNanometres / nanometres;
    case AxisUnit::ramanShift:
      return nanometresPerCentimetre / excitation - nanometresPerCentimetre / nanometres;
  }
  return nanometres;
}

// Turns down NaN, a zero wavelength, a zero wavenumber or energy (infinite wavelength) and a Raman
// shift at or above the excitation's own wavenumber.
bool axisValueMaps(double x, AxisUnit unit, double excitation) {
  const double nanometres = toNanometres(x, unit, excitation);
  return std::isfinite(nanometres) && nanometres > 0;
}

double convertAxis(double x, const AxisConversion& conversion) {
  return fromNanometres(toNanometres(x, conversion.from, conversion.excitation), conversion.to,
                        conversion.excitation);
}

// The size of d from / d to, by the chain rule through nanometres, at a point already in the
// target unit. From nm to cm-1 at 20000: the wavelength is 500 nm, the derivatives are 1 and 40,
// and the result is 0.025.
double axisJacobian(double converted, const AxisConversion& conversion) {
  const double nanometres = toNanometres(converted, conversion.to, conversion.excitation);
  return unitsPerNanometre(nanometres, conversion.from) /
         unitsPerNanometre(nanometres, conversion.to);
}

}  // namespace specrange::process
