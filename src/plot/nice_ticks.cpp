#include "plot/nice_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace specrange::plot {

namespace {

// Ticks a hair outside the span still count, so that an end that is a round value in decimal
// (400, 0.3) is a tick although its binary quotient by the step is not a whole number.
constexpr double slack = 1e-9;

double powerOfTen(int exponent) { return std::pow(10.0, exponent); }

// The i-th multiple of the step, formed so that its decimal value is as close as possible
// (3 x 0.1 is computed as 3 / 10, which rounds to 0.3 exactly as the text "0.3" does).
double multiple(long long index, TickStep step) {
  const double scaled = static_cast<double>(index) * step.mantissa;
  return step.exponent < 0 ? scaled / powerOfTen(-step.exponent)
                           : scaled * powerOfTen(step.exponent);
}

struct IndexRange {
  long long first = 0;
  long long last = -1;
};

IndexRange multiplesWithin(AxisSpan span, TickStep step) {
  const double size = step.size();
  const double low = span.low / size;
  const double high = span.high / size;
  return {static_cast<long long>(std::ceil(low - slack * std::max(1.0, std::abs(low)))),
          static_cast<long long>(std::floor(high + slack * std::max(1.0, std::abs(high))))};
}

std::string fixedLabel(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "1.5e+06" becomes "1.5e6", "2e-07" becomes "2e-7".
std::string exponentLabel(double value, int decimals) {
  if (value == 0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", decimals, value);
  std::string label = text;
  const std::size_t mark = label.find('e');
  const bool negative = label[mark + 1] == '-';
  std::size_t digits = mark + 2;
  while (digits + 1 < label.size() && label[digits] == '0') ++digits;
  return label.substr(0, mark + 1) + (negative ? "-" : "") + label.substr(digits);
}

}  // namespace

double TickStep::size() const { return mantissa * powerOfTen(exponent); }

TickStep coarser(TickStep step) {
  switch (step.mantissa) {
    case 1: return {2, step.exponent};
    case 2: return {5, step.exponent};
    default: return {1, step.exponent + 1};
  }
}

TickStep niceStep(AxisSpan span, int maximumCount) {
  maximumCount = std::max(maximumCount, 1);
  const double width = span.high - span.low;
  if (!(width > 0) || !std::isfinite(width)) return {1, 0};
  // A step a little finer than width / count, then coarser until the ticks are few enough
  // (and their indices small enough to count exactly).
  TickStep step{1, static_cast<int>(std::floor(std::log10(width / maximumCount))) - 1};
  TickStep finer = step;
  bool finerHasTicks = false;
  for (;;) {
    const double largestIndex = std::max(std::abs(span.low), std::abs(span.high)) / step.size();
    if (largestIndex < 1e15) {
      const IndexRange range = multiplesWithin(span, step);
      const long long count = range.last - range.first + 1;
      // A step that leaves no tick at all is no answer while a finer one had some.
      if (count <= 0 && finerHasTicks) return finer;
      if (count <= maximumCount) return step;
      finer = step;
      finerHasTicks = true;
    }
    step = coarser(step);
  }
}

std::vector<Tick> ticksWithin(AxisSpan span, TickStep step) {
  const IndexRange range = multiplesWithin(span, step);
  std::vector<Tick> ticks;
  double largest = 0;
  for (long long index = range.first; index <= range.last; ++index) {
    const double value = multiple(index, step);
    ticks.push_back({value, {}});
    largest = std::max(largest, std::abs(value));
  }
  const bool exponentForm = largest >= 1e6 || step.exponent < -5;
  const int largestExponent =
      largest > 0 ? static_cast<int>(std::floor(std::log10(largest))) : step.exponent;
  for (Tick& tick : ticks) {
    tick.label = exponentForm
                     ? exponentLabel(tick.value, std::max(0, largestExponent - step.exponent))
                     : fixedLabel(tick.value, std::max(0, -step.exponent));
  }
  return ticks;
}

std::vector<Tick> ticksThatFit(AxisSpan span, int maximumCount,
                               const std::function<bool(const std::vector<Tick>&)>& fit) {
  TickStep step = niceStep(span, maximumCount);
  std::vector<Tick> ticks = ticksWithin(span, step);
  while (!fit(ticks)) {
    step = coarser(step);
    std::vector<Tick> fewer = ticksWithin(span, step);
    if (fewer.empty()) {
      ticks.resize(1);
      break;
    }
    ticks = std::move(fewer);
  }
  return ticks;
}

AxisSpan snappedToTicks(AxisSpan span, TickStep step, double fraction) {
  const double size = step.size();
  const double reach = (span.high - span.low) * fraction;
  const double below = multiple(static_cast<long long>(std::floor(span.low / size)), step);
  const double above = multiple(static_cast<long long>(std::ceil(span.high / size)), step);
  return {span.low - below <= reach ? below : span.low,
          above - span.high <= reach ? above : span.high};
}

AxisSpan padded(AxisSpan span, double fraction) {
  const double margin = (span.high - span.low) * fraction;
  return {span.low - margin, span.high + margin};
}

std::vector<Tick> logTicks(AxisSpan decades, int maximumCount) {
  maximumCount = std::max(maximumCount, 1);
  std::vector<Tick> ticks;
  if (!(decades.low < decades.high) || !std::isfinite(decades.high - decades.low)) return ticks;
  const auto labelOf = [](int mantissa, int exponent) {
    const double value = mantissa * powerOfTen(exponent);
    // Plain decimals from 0.0001 to 100000, which read at a glance; exponents beyond.
    return exponent >= -4 && exponent <= 5 ? fixedLabel(value, std::max(0, -exponent))
                                           : exponentLabel(value, 0);
  };
  const auto within = [&](double position) {
    return position >= decades.low - slack && position <= decades.high + slack;
  };
  const auto first = static_cast<int>(std::ceil(decades.low - slack));
  const auto last = static_cast<int>(std::floor(decades.high + slack));
  const int powers = last - first + 1;
  if (powers >= 2) {
    const bool between = 3 * powers <= maximumCount;
    const int every = (powers + maximumCount - 1) / maximumCount;
    for (int exponent = first - 1; exponent <= last; ++exponent) {
      for (const int mantissa : {1, 2, 5}) {
        if (mantissa != 1 && !between) continue;
        if (mantissa == 1 && (exponent - first) % every != 0) continue;
        const double position = exponent + std::log10(static_cast<double>(mantissa));
        if (within(position)) ticks.push_back({position, labelOf(mantissa, exponent)});
      }
    }
    return ticks;
  }
  // Less than two decades' worth of powers: round values, placed by their logarithm.
  const AxisSpan values{std::pow(10.0, decades.low), std::pow(10.0, decades.high)};
  for (Tick& tick : ticksWithin(values, niceStep(values, maximumCount))) {
    if (!(tick.value > 0)) continue;
    ticks.push_back({std::log10(tick.value), std::move(tick.label)});
  }
  return ticks;
}

}  // namespace specrange::plot
