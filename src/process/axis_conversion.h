#pragma once

#include <optional>
#include <string_view>

namespace specrange::process {

// The units of a spectrum's x axis that `axis` converts between, and the exact maps between
// them: every unit goes through the wavelength in nanometres.
//   nm, um:       wavelengths (lambda_um = lambda_nm / 1000);
//   cm-1:         wavenumbers, 1e7 / lambda_nm;
//   ev:           photon energies, h c / lambda_nm;
//   raman-shift:  cm-1 below the laser line, 1e7 / excitation_nm - 1e7 / lambda_nm, so that a
//                 shift may be negative (anti-Stokes) but never reach the line's wavenumber.
enum class AxisUnit { nanometres, micrometres, wavenumbers, electronvolts, ramanShift };

// h c in eV nm from the exact SI values of h, c and e (CODATA 2018).
inline constexpr double planckLightElectronvoltNanometres = 1239.841984332002622;

// The unit a command-line name stands for (nm, um, cm-1, ev, raman-shift). This small table is
// the axis's own until the formats' unit vocabulary offers the same names; then the two fold.
std::optional<AxisUnit> axisUnitNamed(std::string_view name);
std::string_view axisUnitName(AxisUnit unit);

// A conversion from one unit to another; `excitation` is the laser line in nm, used by
// raman-shift on either side.
struct AxisConversion {
  AxisUnit from = AxisUnit::nanometres;
  AxisUnit to = AxisUnit::nanometres;
  double excitation = 0;
};

// Whether x in `unit` is a real wavelength: its nanometres are finite and positive.
bool axisValueMaps(double x, AxisUnit unit, double excitation);

double toNanometres(double x, AxisUnit unit, double excitation);
double fromNanometres(double nanometres, AxisUnit unit, double excitation);

// x in conversion.from, in conversion.to.
double convertAxis(double x, const AxisConversion& conversion);

// |d old / d new| at the point `converted` of the new axis: the factor that takes a density
// per unit of the old axis to one per unit of the new.
double axisJacobian(double converted, const AxisConversion& conversion);

}  // namespace specrange::process
