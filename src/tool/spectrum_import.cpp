#include "tool/spectrum_import.h"

#include <fast_float/fast_float.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "formats/number_text.h"
#include "scan/spectrum_layout.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

constexpr double gridTolerance = 1e-3;
constexpr std::size_t valuesPerLine = 10;

std::string quotedForMessage(std::string_view text) {
  // Raw: the message is escaped as a whole where it is shown.
  std::string shown = "'";
  shown.append(text.substr(0, 40));
  if (text.size() > 40) shown += "...";
  return shown + "'";
}

// Floats in their order as 32-bit keys, so that "every float between" is a range of integers:
// key k >= 0 is the float of those bits, -k its negative.
float ofOrderKey(std::int32_t key) {
  return key >= 0 ? std::bit_cast<float>(key)
                  : std::bit_cast<float>(
                        static_cast<std::int32_t>(static_cast<std::uint32_t>(-key) | 0x80000000u));
}

constexpr std::int32_t largestFiniteKey = 0x7F7FFFFF;

// The wavelength of point k for a grid, as the report and export compute it.
float gridPoint(float start, std::size_t point, float increment) {
  return endWavelength(start, static_cast<std::int32_t>(point + 1), increment);
}

// The smallest key in [low, high] whose increment puts point k at or above target (high + 1 if
// none), or, with above false, the largest whose increment puts it at or below (low - 1 if
// none). A point rises with the increment, so each is found by halving.
std::int64_t boundFor(float start, std::size_t point, float target, std::int64_t low,
                      std::int64_t high, bool above) {
  const auto reaches = [&](std::int64_t key) {
    const float at = gridPoint(start, point, ofOrderKey(static_cast<std::int32_t>(key)));
    return above ? at >= target : !(at > target);
  };
  std::int64_t first = low;
  std::int64_t last = high + 1;  // the first key past the answer, for above
  if (!above) {
    first = low - 1;
    last = high;
  }
  while (first < last) {
    if (above) {
      const std::int64_t middle = first + (last - first) / 2;
      if (reaches(middle)) {
        last = middle;
      } else {
        first = middle + 1;
      }
    } else {
      const std::int64_t middle = last - (last - first) / 2;
      if (reaches(middle)) {
        first = middle;
      } else {
        last = middle - 1;
      }
    }
  }
  return above ? last : first;
}

// Of the floats from low to high (same sign), the one whose shortest decimal text has the
// fewest digits; among those the nearest to `near`.
float shortestBetween(float low, float high, double near) {
  if (low <= 0 && high >= 0) return 0;
  const bool negative = high < 0;
  const float smaller = negative ? -high : low;
  const float larger = negative ? -low : high;
  // The power of ten of the larger end's leading digit, the logarithm's rounding undone.
  int largest = static_cast<int>(std::floor(std::log10(static_cast<double>(larger))));
  const auto largerWide = static_cast<long double>(larger);
  while (std::pow(10.0L, largest + 1) <= largerWide) ++largest;
  while (std::pow(10.0L, largest) > largerWide) --largest;
  for (int digits = 1; digits <= std::numeric_limits<float>::max_digits10; ++digits) {
    std::optional<float> best;
    // Multiples of the last digit's place from just below the smaller end: m has at most
    // `digits` digits, as every value up to the larger end does.
    const int exponent = largest - digits + 1;
    const long double place = std::pow(10.0L, exponent);
    const long double lowest = std::ceil(static_cast<long double>(smaller) / place);
    for (long double m = lowest - 1; m <= lowest + 1; ++m) {
      if (m <= 0) continue;
      const std::string text =
          std::to_string(static_cast<std::int64_t>(m)) + "e" + std::to_string(exponent);
      float value = 0;
      const auto read = fast_float::from_chars(text.data(), text.data() + text.size(), value);
      if (read.ec != std::errc() || value < smaller || value > larger) continue;
      const float signedValue = negative ? -value : value;
      if (!best || std::abs(static_cast<double>(signedValue) - near) <
                       std::abs(static_cast<double>(*best) - near)) {
        best = signedValue;
      }
    }
    if (best) return *best;
  }
  return low;
}

// An increment that makes the grid from the first wavelength give every wavelength bit for bit,
// or nothing when none does. The floats that do form one run (each point rises with the
// increment): the last point bounds it, every other point narrows it where it must.
std::optional<float> exactIncrement(const std::vector<float>& wavelengths) {
  const float start = wavelengths.front();
  if (!std::isfinite(start)) return std::nullopt;
  const std::size_t lastPoint = wavelengths.size() - 1;
  std::int64_t low =
      boundFor(start, lastPoint, wavelengths.back(), -largestFiniteKey, largestFiniteKey, true);
  std::int64_t high =
      boundFor(start, lastPoint, wavelengths.back(), -largestFiniteKey, largestFiniteKey, false);
  const auto at = [&](std::int64_t key, std::size_t point) {
    return gridPoint(start, point, ofOrderKey(static_cast<std::int32_t>(key)));
  };
  for (std::size_t k = 1; k <= lastPoint && low <= high; ++k) {
    const float target = wavelengths[k];
    if (at(low, k) < target) low = boundFor(start, k, target, low, high, true);
    if (low <= high && at(high, k) > target) high = boundFor(start, k, target, low, high, false);
    if (low <= high && !(at(low, k) == target)) return std::nullopt;
  }
  if (low > high) return std::nullopt;
  const double meanStep = (static_cast<double>(wavelengths.back()) - static_cast<double>(start)) /
                          static_cast<double>(lastPoint);
  return shortestBetween(ofOrderKey(static_cast<std::int32_t>(low)),
                         ofOrderKey(static_cast<std::int32_t>(high)), meanStep);
}

}  // namespace

ImportProblem gridOf(const std::vector<float>& wavelengths, float& start, float& increment) {
  start = wavelengths.empty() ? 0.0f : wavelengths.front();
  increment = 0;
  if (wavelengths.size() < 2) return {};
  // A step finer than single precision can tell apart makes some wavelengths repeat, and the
  // exact grid still rebuilds it; wavelengths that never advance leave no step to rebuild.
  if (const std::optional<float> exact = exactIncrement(wavelengths); exact && *exact != 0) {
    increment = *exact;
    return {};
  }
  for (std::size_t k = 1; k < wavelengths.size(); ++k) {
    if (wavelengths[k] == wavelengths[k - 1]) {
      std::string text = "the wavelengths repeat: points " + std::to_string(k) + " and " +
                         std::to_string(k + 1) + " are both ";
      appendNumber(text, wavelengths[k]);
      return {0, text};
    }
  }
  const auto first = static_cast<double>(wavelengths.front());
  const auto last = static_cast<double>(wavelengths.back());
  if (first == last) {
    std::string text = "the wavelengths do not advance: the first and the last are both ";
    appendNumber(text, wavelengths.front());
    return {0, text};
  }
  const double step = (last - first) / static_cast<double>(wavelengths.size() - 1);
  for (std::size_t k = 0; k < wavelengths.size(); ++k) {
    const double expected = first + static_cast<double>(k) * step;
    const auto wavelength = static_cast<double>(wavelengths[k]);
    constexpr auto singleEpsilon = static_cast<double>(std::numeric_limits<float>::epsilon());
    const double allowed = std::abs(step) * gridTolerance + std::abs(wavelength) * singleEpsilon;
    if (!(std::abs(wavelength - expected) <= allowed)) {
      std::string text =
          "the wavelengths are not equally spaced: point " + std::to_string(k + 1) + " is ";
      appendNumber(text, wavelengths[k]);
      text += ", the even grid from ";
      appendNumber(text, static_cast<float>(first));
      text += " in steps of ";
      appendNumber(text, static_cast<float>(step));
      text += " has ";
      appendNumber(text, static_cast<float>(expected));
      return {0, text};
    }
  }
  increment = static_cast<float>(step);
  return {};
}

ImportProblem gridOf(const std::vector<double>& wavelengths, float& start, float& increment) {
  std::vector<float> singles;
  singles.reserve(wavelengths.size());
  for (const double wavelength : wavelengths) singles.push_back(static_cast<float>(wavelength));
  return gridOf(singles, start, increment);
}

ImportProblem evenGridProblem(const ImportedSpectra& spectra) {
  float start = 0;
  float increment = 0;
  ImportProblem problem = gridOf(spectra.wavelengths, start, increment);
  // Interpolation helps a grid that is uneven, not one whose wavelengths repeat or stand still.
  if (problem.text.starts_with("the wavelengths are not equally spaced")) {
    problem.text += " (--step S interpolates onto an even grid)";
  }
  return problem;
}

std::string spectrumFileObstacle(std::int64_t spectra, std::int64_t points) {
  constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
  if (spectra > largest || points > largest) {
    return "more spectra or points than a spectrum file can count";
  }
  return {};
}

std::string titleObstacle(std::int64_t number, std::string_view title) {
  if (title.find('\n') != std::string_view::npos || (!title.empty() && title.back() == '\r')) {
    return "title " + std::to_string(number) + " " + quotedForMessage(title) +
           " holds a line end, which a title line cannot give back";
  }
  return {};
}

void appendSpectrumFileHeader(std::string& out, std::int64_t spectra, std::int64_t points) {
  out += "2\n" + std::to_string(spectra) + " " + std::to_string(points) + "\n";
}

void appendSpectrumValues(std::string& out, std::span<const float> values, std::int64_t firstPoint,
                          Stretch stretch) {
  auto k = static_cast<std::size_t>(firstPoint);
  for (const float value : values) {
    if (k > 0) out += k % valuesPerLine == 0 ? '\n' : ' ';
    appendPointedNumber(out, value);
    ++k;
  }
  if (stretch == Stretch::last && k > 0) out += '\n';
}

void appendSpectrumFileEnd(std::string& out, float start, float increment) {
  appendPointedNumber(out, start);
  out += '\n';
  appendPointedNumber(out, increment);
  out += '\n';
}

ImportProblem writeSpectrumFile(const ImportedSpectra& spectra, std::string& out) {
  float start = 0;
  float increment = 0;
  if (ImportProblem problem = gridOf(spectra.wavelengths, start, increment);
      !problem.text.empty()) {
    return problem;
  }
  const bool stepless = spectra.wavelengths.size() < 2;
  if (spectra.gridStated && stepless &&
      (spectra.wavelengths.empty() || start == spectra.statedStart)) {
    start = spectra.statedStart;
    increment = spectra.statedIncrement;
  }
  for (std::size_t i = 0; i < spectra.titles.size(); ++i) {
    if (std::string problem = titleObstacle(static_cast<std::int64_t>(i + 1), spectra.titles[i]);
        !problem.empty()) {
      return {0, problem};
    }
  }
  const std::size_t points = spectra.wavelengths.size();
  if (std::string problem = spectrumFileObstacle(static_cast<std::int64_t>(spectra.titles.size()),
                                                 static_cast<std::int64_t>(points));
      !problem.empty()) {
    return {0, problem};
  }
  appendSpectrumFileHeader(out, static_cast<std::int64_t>(spectra.titles.size()),
                           static_cast<std::int64_t>(points));
  for (std::size_t i = 0; i < spectra.titles.size(); ++i) {
    appendSpectrumValues(out, std::span<const float>(spectra.values).subspan(i * points, points));
  }
  appendSpectrumFileEnd(out, start, increment);
  for (const std::string& title : spectra.titles) out += title + '\n';
  return {};
}

std::optional<float> incrementReaching(float start, std::size_t lastPoint, float end, double near) {
  if (lastPoint == 0 || !std::isfinite(start) || !std::isfinite(end)) return std::nullopt;
  const std::int64_t low =
      boundFor(start, lastPoint, end, -largestFiniteKey, largestFiniteKey, true);
  const std::int64_t high =
      boundFor(start, lastPoint, end, -largestFiniteKey, largestFiniteKey, false);
  if (low > high) return std::nullopt;
  return shortestBetween(ofOrderKey(static_cast<std::int32_t>(low)),
                         ofOrderKey(static_cast<std::int32_t>(high)), near);
}

}  // namespace specrange
