/*
 * Free text is reduced to a unit's name by unitNamed, and the other functions turn that name into
 * the wording of a JCAMP-DX file, a netCDF attribute or a chart label. One constant table drives
 * the lookups. The later functions match names exactly, so text goes through unitNamed first: a
 * raw "NM" would be handled as an unknown unit. An unknown unit is no error; its own text is
 * written in units and labels.
 */
#include "formats/units.h"

#include <algorithm>
#include <array>

namespace specrange {
namespace {

struct Unit {
  std::string_view name;
  UnitAxis only;  // y for the value units; x for those either axis may take
  std::string_view jcamp;
  std::string_view cf;        // empty: no units attribute
  std::string_view quantity;  // what a chart's axis calls it; empty: the axis keeps its label
  // The um and cm-1 rows fill all seven places, so one more spelling there needs a larger bound.
  // Shorter rows leave empty texts at the end.
  std::array<std::string_view, 7> texts;  // other texts that name it, lower case
};

// x means either axis: a time or a frequency is as good a value as a position.
// clang-format off
const std::array<Unit, 14> units = {{
    {"nm", UnitAxis::x, "NANOMETERS", "nm", "Wavelength",
     {"nanometers", "nanometres", "nanometer", "nanometre"}},
    {"um", UnitAxis::x, "MICROMETERS", "um", "Wavelength",
     {"\xC2\xB5m", "micrometers", "micrometres", "micrometer", "micrometre", "microns", "micron"}},
    {"cm-1", UnitAxis::x, "1/CM", "cm-1", "Wavenumber",
     {"1/cm", "cm^-1", "cm**-1", "/cm", "cm\xE2\x81\xBB\xC2\xB9", "wavenumbers", "wavenumber"}},
    {"ev", UnitAxis::x, "ELECTRON VOLTS", "eV", "Energy",
     {"electron volts", "electronvolts", "electronvolt"}},
    {"hz", UnitAxis::x, "HZ", "Hz", "Frequency", {"hertz"}},
    {"ppm", UnitAxis::x, "PPM", "ppm", "Chemical shift", {}},
    {"s", UnitAxis::x, "SECONDS", "s", "Time", {"seconds", "second", "sec"}},
    {"min", UnitAxis::x, "MINUTES", "min", "Time", {"minutes", "minute"}},
    {"points", UnitAxis::x, "POINTS", "", "Point", {"point"}},
    {"arbitrary", UnitAxis::x, "ARBITRARY UNITS", "", "",
     {"arbitrary units", "arb. units", "a.u.", "au"}},
    {"absorbance", UnitAxis::y, "ABSORBANCE", "1", "Absorbance", {}},
    {"transmittance", UnitAxis::y, "TRANSMITTANCE", "1", "Transmittance", {}},
    {"reflectance", UnitAxis::y, "REFLECTANCE", "1", "Reflectance", {}},
    {"counts", UnitAxis::y, "COUNTS", "count", "Counts", {"count"}},
}};
// clang-format on

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Changes A to Z only, whatever the locale, so the UTF-8 bytes of the micro sign and the
// superscripts pass unchanged and still match the table.
std::string lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// Refuses just one pairing, a value unit on the x axis: absorbance is no position, while seconds
// may serve as y.
bool takes(const Unit& unit, UnitAxis axis) {
  return unit.only == UnitAxis::x || axis == UnitAxis::y;
}

// Null also for a known unit on the wrong axis: "counts" asked for x is treated like any unknown
// text.
const Unit* unitOf(std::string_view name, UnitAxis axis) {
  for (const Unit& unit : units) {
    if (unit.name == name && takes(unit, axis)) return &unit;
  }
  return nullptr;
}

}  // namespace

std::string unitNamed(std::string_view text, UnitAxis axis) {
  text = trimmed(text);
  const std::string lower = lowered(text);
  for (const Unit& unit : units) {
    if (!takes(unit, axis)) continue;
    if (lower == unit.name || lowered(unit.jcamp) == lower) return std::string(unit.name);
    // Without the emptiness test, an empty text would equal an unused place in the first row and
    // come back as "nm".
    if (!lower.empty() &&
        std::find(unit.texts.begin(), unit.texts.end(), lower) != unit.texts.end()) {
      return std::string(unit.name);
    }
  }
  // The trimmed text rather than the lower-case copy, so an unknown unit keeps its capitals.
  return std::string(text);
}

std::string jcampUnits(std::string_view unit, UnitAxis axis) {
  if (unit.empty()) return "ARBITRARY UNITS";
  const Unit* known = unitOf(unit, axis);
  return std::string(known != nullptr ? known->jcamp : unit);
}

// Only where the unit leaves little doubt; nanometres may be near infrared too, but they are
// what the program always wrote as UV/VIS, and --data-type says otherwise.
std::string jcampDataType(std::string_view xUnit) {
  if (xUnit == "cm-1" || xUnit == "um") return "INFRARED SPECTRUM";
  if (xUnit == "nm") return "UV/VIS SPECTRUM";
  if (xUnit == "ppm") return "NMR SPECTRUM";
  return "SPECTRUM";
}

std::string cfUnits(std::string_view unit, UnitAxis axis) {
  const Unit* known = unitOf(unit, axis);
  // Empty comes about in two ways: a known unit without a CF text (points, arbitrary), or an empty
  // name, which is found nowhere and returned as it is.
  return std::string(known != nullptr ? known->cf : unit);
}

std::string xAxisLabel(std::string_view unit, std::string_view label) {
  if (unit.empty()) return std::string(label);
  const Unit* known = unitOf(unit, UnitAxis::x);
  if (known == nullptr) return std::string(label) + " (" + std::string(unit) + ")";
  // Has to precede the cf test: arbitrary has neither text, and the next line would give it an
  // empty label.
  if (known->quantity.empty()) return std::string(label);
  if (known->cf.empty()) return std::string(known->quantity);
  return std::string(known->quantity) + " (" + std::string(known->cf) + ")";
}

std::string yAxisLabel(std::string_view unit, std::string_view label) {
  if (unit.empty()) return std::string(label);
  const Unit* known = unitOf(unit, UnitAxis::y);
  if (known == nullptr) return std::string(label) + " (" + std::string(unit) + ")";
  // Returns before cf is used, since the "1" of a ratio would read "Absorbance (1)".
  if (known->only == UnitAxis::y) return std::string(known->quantity);
  if (known->quantity.empty() || known->cf.empty()) return std::string(label);
  // Unlike on the x axis, the caller's label stays, because quantity describes a position: label
  // "Signal" with unit s gives "Signal (s)".
  return std::string(label) + " (" + std::string(known->cf) + ")";
}

}  // namespace specrange
