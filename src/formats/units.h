#pragma once

#include <string>
#include <string_view>

namespace specrange {

// The one vocabulary of units for the command line and every writer. A unit is held by its
// name: nm, um, cm-1, ev, hz, ppm, s, min, points, arbitrary, and for values also absorbance,
// transmittance, reflectance, counts. An empty name is no unit known: a writer then claims none
// (JCAMP-DX says ARBITRARY UNITS, netCDF has no units attribute, a chart keeps its label).
// Texts that name one of these (1/CM, cm^-1, NANOMETERS, ...) are taken as it; any other text is
// kept as it is given and written so.

enum class UnitAxis { x, y };

// The names, as a command's help lists them.
inline constexpr const char* xUnitNames = "nm, um, cm-1, ev, hz, ppm, s, min, points, arbitrary";
inline constexpr const char* yUnitNames =
    "absorbance, transmittance, reflectance, counts, arbitrary (or an x unit)";

// The unit name a text stands for (any case, blanks around it ignored), or the text as given,
// trimmed, where it names none of the vocabulary; empty for an empty text.
std::string unitNamed(std::string_view text, UnitAxis axis);

// The ##XUNITS or ##YUNITS text of a unit name: ARBITRARY UNITS where none is known.
std::string jcampUnits(std::string_view unit, UnitAxis axis);
// The ##DATA TYPE the x unit tells: INFRARED SPECTRUM for wavenumbers, SPECTRUM where it tells
// nothing.
std::string jcampDataType(std::string_view xUnit);
// The CF (UDUNITS) text of a unit name; empty where none is known, for no units attribute.
std::string cfUnits(std::string_view unit, UnitAxis axis);
// A chart's x axis label for the unit: "Wavenumber (cm-1)", "Wavelength (nm)", ...; the given
// label where no unit is known; the label with the unit in parentheses for any other unit text.
std::string xAxisLabel(std::string_view unit, std::string_view label);
// The value axis label: "Absorbance", "Counts", ... for the value units, the label with the
// unit in parentheses for any other unit, the given label where none is known.
std::string yAxisLabel(std::string_view unit, std::string_view label);

}  // namespace specrange
