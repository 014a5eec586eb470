#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "plot/chart.h"

namespace specrange::plot::test {

// A chart made the way the plot command makes one, from spectra held in memory instead of a
// file: the grid SWL + k x INC, the whole extent (or the axis given), each spectrum reduced
// and stored in order.
struct FixtureSpectrum {
  std::string title;
  std::vector<float> values;
};

inline Chart fixtureChart(const std::vector<FixtureSpectrum>& spectra, float start, float step,
                          int maximumBins, std::string heading = "fixture.txt",
                          std::size_t memoryBudget = EnvelopeStore::defaultMemoryBudget) {
  const auto points = static_cast<std::int64_t>(spectra.front().values.size());
  const WavelengthOfPoint wavelength = [=](std::int64_t point) {
    return static_cast<float>(double{start} + static_cast<double>(point) * double{step});
  };
  const AxisSpan axis =
      widenedIfDegenerate(*wavelengthExtent(wavelength(0), wavelength(points - 1)));
  ChartBuilder builder(BinLayout::make(points, wavelength, axis, maximumBins), memoryBudget);
  std::string error;
  for (const FixtureSpectrum& spectrum : spectra) {
    EnvelopeReducer reducer = builder.reducer();
    reducer.add(std::span<const float>(spectrum.values)
                    .subspan(static_cast<std::size_t>(builder.layout().firstPoint())));
    builder.store(reducer.bins(), spectrum.title, error);
  }
  Chart chart = std::move(builder.chart());
  chart.heading = std::move(heading);
  return chart;
}

// A smooth band: a Gaussian of the given centre, width and height over n points of 0..1.
inline std::vector<float> band(int points, double centre, double width, double height) {
  std::vector<float> values;
  for (int point = 0; point < points; ++point) {
    const double x = points == 1 ? 0 : static_cast<double>(point) / (points - 1);
    values.push_back(static_cast<float>(height * std::exp(-std::pow((x - centre) / width, 2))));
  }
  return values;
}

}  // namespace specrange::plot::test
