/*
 * Checks the conversion of spectral axis values between units, the names of those units, the rule
 * for which values can be converted, and the factor that rescales a density. Expected values are
 * worked by hand, while the factor is compared with a numerical derivative of convertAxis, so the
 * two functions have to agree. The laser wavelength goes along with each conversion but matters
 * only where a Raman shift is involved.
 */
#include "process/axis_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace specrange::process {
namespace {

// Drives the loops over names and over pairs of units; a unit added to the enumeration is covered
// by them only once it is listed here.
constexpr AxisUnit everyUnit[] = {AxisUnit::nanometres, AxisUnit::micrometres,
                                  AxisUnit::wavenumbers, AxisUnit::electronvolts,
                                  AxisUnit::ramanShift};

TEST(AxisUnits, NamesAreTheCommandLinesAndNothingElse) {
  for (const AxisUnit unit : everyUnit) {
    SCOPED_TRACE(axisUnitName(unit));
    // An empty optional never equals a unit, so a name that is not recognised fails here too.
    EXPECT_EQ(axisUnitNamed(axisUnitName(unit)), unit);
  }
  for (const std::string_view other : {"NM", "cm^-1", "eV", "", "nanometers", "raman"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(axisUnitNamed(other).has_value());
  }
}

// Hand-worked values; the laser line at 532 nm lies inside 500 .. 550 nm, so the shifts take
// both signs (anti-Stokes below the line).
TEST(AxisConversion, ExactMapsThroughTheWavelength) {
  struct Case {
    double x;
    AxisUnit from;
    AxisUnit to;
    double want;
  };
  // The laser line as a wavenumber, about 18797 per cm. A shift is this less the wavenumber of the
  // light: 500 nm gives 18797 - 20000, about -1203, and 550 nm gives about 615.
  const double line = 1e7 / 532;
  const Case cases[] = {
      {500, AxisUnit::nanometres, AxisUnit::wavenumbers, 20000},
      {20000, AxisUnit::wavenumbers, AxisUnit::nanometres, 500},
      {500, AxisUnit::nanometres, AxisUnit::micrometres, 0.5},
      {2.5, AxisUnit::micrometres, AxisUnit::wavenumbers, 4000},
      {1239.841984332002622, AxisUnit::nanometres, AxisUnit::electronvolts, 1},
      {1, AxisUnit::electronvolts, AxisUnit::wavenumbers, 1e7 / 1239.841984332002622},
      {532, AxisUnit::nanometres, AxisUnit::ramanShift, 0},
      {500, AxisUnit::nanometres, AxisUnit::ramanShift, line - 20000},
      {550, AxisUnit::nanometres, AxisUnit::ramanShift, line - 1e7 / 550},
      {line - 20000, AxisUnit::ramanShift, AxisUnit::nanometres, 500},
      {1000, AxisUnit::ramanShift, AxisUnit::wavenumbers, line - 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.x << " " << axisUnitName(c.from) << " to " << axisUnitName(c.to));
    const double got = convertAxis(c.x, {c.from, c.to, 532});
    // The tolerance is relative for large values and absolute below 1: 20000 may be off by 2e-8,
    // and an expected 0 by 1e-12.
    EXPECT_NEAR(got, c.want, 1e-12 * std::fmax(1, std::fabs(c.want)));
  }
  EXPECT_LT(convertAxis(500, {AxisUnit::nanometres, AxisUnit::ramanShift, 532}), 0);
  EXPECT_GT(convertAxis(550, {AxisUnit::nanometres, AxisUnit::ramanShift, 532}), 0);
}

TEST(AxisConversion, OnlyRealWavelengthsMap) {
  struct Case {
    double x;
    AxisUnit unit;
    bool maps;
  };
  // A shift maps while it leaves a wavenumber above 0. With the line near 18797, a shift of 20000
  // leaves a negative one and a shift equal to the line leaves none, but -3000 gives about 21797.
  const Case cases[] = {
      {0, AxisUnit::nanometres, false},     {-1, AxisUnit::micrometres, false},
      {0, AxisUnit::wavenumbers, false},    {-4000, AxisUnit::wavenumbers, false},
      {0, AxisUnit::electronvolts, false},  {1e7 / 532, AxisUnit::ramanShift, false},
      {20000, AxisUnit::ramanShift, false}, {-3000, AxisUnit::ramanShift, true},
      {1e-3, AxisUnit::wavenumbers, true},  {1e-9, AxisUnit::nanometres, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << axisUnitName(c.unit));
    EXPECT_EQ(axisValueMaps(c.x, c.unit, 532), c.maps);
  }
}

// The factor is |d old / d new|: checked against a central difference of the map itself, at a
// point of the new axis for every pair of units.
TEST(AxisConversion, JacobianIsTheDerivativeOfTheOldAxisByTheNew) {
  for (const AxisUnit from : everyUnit) {
    for (const AxisUnit to : everyUnit) {
      SCOPED_TRACE(testing::Message() << axisUnitName(from) << " to " << axisUnitName(to));
      const AxisConversion forward{from, to, 532};
      const AxisConversion back{to, from, 532};
      // Each pair is tested at the same light, 600 nm, expressed in the new unit.
      const double converted = convertAxis(600, {AxisUnit::nanometres, to, 532});
      // The step scales with the value, and the floor of 1e-3 keeps it at 1e-9 or more, so it
      // cannot become 0 and spoil the division.
      const double h = 1e-6 * std::fmax(std::fabs(converted), 1e-3);
      // The map runs from the new unit back to the old. The absolute value is needed because some
      // maps fall: a wavenumber rises as its wavelength shrinks.
      const double numeric =
          std::fabs(convertAxis(converted + h, back) - convertAxis(converted - h, back)) / (2 * h);
      EXPECT_NEAR(axisJacobian(converted, forward), numeric, 1e-6 * numeric);
    }
  }
  // Hand-worked: a density per nm at 500 nm is 1e7 / 20000^2 = 0.025 nm per cm-1.
  EXPECT_DOUBLE_EQ(axisJacobian(20000, {AxisUnit::nanometres, AxisUnit::wavenumbers, 0}), 0.025);
}

}  // namespace
}  // namespace specrange::process
