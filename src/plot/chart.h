#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/bin_layout.h"
#include "plot/envelope_reduction.h"
#include "plot/envelope_store.h"

namespace specrange::plot {

// Which way the wavelength axis runs, left to right.
enum class AxisDirection { rising, falling };

// How values map onto the value axis. On a log scale the axis is in decades (log10 of the
// value) and a value at or below zero has no place: it is drawn as a gap.
enum class ValueScale { linear, logarithmic };

// Ends of the value axis the user fixed, in values; either may be left to the data.
struct ValueLimits {
  std::optional<double> low;
  std::optional<double> high;
};

// The titles of the stored spectra, end to end in one string: a chart of a million spectra of
// a few points each would otherwise hold a million strings.
class TitleList {
 public:
  void add(std::string_view title) {
    bytes_ += title;
    ends_.push_back(bytes_.size());
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t series) const {
    const std::size_t begin = series == 0 ? 0 : ends_[series - 1];
    return std::string_view(bytes_).substr(begin, ends_[series] - begin);
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// A peak to mark: where the peak finder found it, at the file's own precision, and the
// spectrum it belongs to (its place in drawing order).
struct PeakMark {
  float wavelength = 0;
  float value = 0;
  int series = 0;
};

// What both drawings are made from: the reduced spectra, their titles and the axes. Texts are
// the file's bytes; each drawing makes them showable in its own way.
struct Chart {
  std::string heading;  // the file name, or the title the user gave
  std::string wavelengthLabel = "Wavelength";
  std::string valueLabel = "Value";
  BinLayout layout;    // the wavelength axis and the bins on it
  ValueExtent values;  // over every finite value drawn
  TitleList titles;    // one per stored spectrum, in drawing order
  // Each stored spectrum's number in the file, from 0, in drawing order: a spectrum keeps its
  // colour by it, whichever others are drawn beside it.
  std::vector<std::int64_t> numbers;
  std::unique_ptr<EnvelopeStore> envelopes;
  AxisDirection wavelengthDirection = AxisDirection::rising;
  ValueScale valueScale = ValueScale::linear;
  ValueLimits valueLimits;
  std::vector<PeakMark> peaks;  // in drawing order of their spectra, rising in wavelength
  // Spectra chosen to be drawn but left out, after those stored, because the drawing cannot
  // hold them all (an HTML page within its size).
  std::int64_t spectraLeftOut = 0;
};

// The colour of the spectrum stored at `series`, as an index into a drawing's colour cycle.
int colourOf(const Chart& chart, int series);

// The value axis that just holds the values (a single value widened around it; 0 to 1 when
// there is no finite value to show).
AxisSpan valueSpan(const ValueExtent& values);

// The value axis in the chart's axis units (decades on a log scale): the span that holds the
// values, passed through `natural` (each drawing pads or rounds it its own way), then with the
// ends the user fixed put in place of the data's. Always low < high.
AxisSpan valueAxis(const Chart& chart, const std::function<AxisSpan(AxisSpan)>& natural);

// A value in the chart's axis units; not finite for a value a log scale cannot show.
double inAxisUnits(const Chart& chart, double value);

// A spectrum's columns ready for drawing, left to right: in axis units (a column left with no
// value above zero on a log scale becomes a gap, which breaks the line on either side) and
// mirrored when the wavelength axis falls.
std::vector<ColumnEnvelope> columnsForDrawing(const Chart& chart,
                                              std::vector<ColumnEnvelope> columns);

// Whether any value drawn is one the chart's scale cannot show (at or below zero on a log
// scale).
bool hasUnshowableValues(const Chart& chart);

// Gathers a chart spectrum by spectrum: each is reduced by a reducer of its own (so spectra can
// be reduced side by side) and then stored, in drawing order.
class ChartBuilder {
 public:
  explicit ChartBuilder(BinLayout layout,
                        std::size_t memoryBudget = EnvelopeStore::defaultMemoryBudget);

  const BinLayout& layout() const { return chart_.layout; }
  EnvelopeReducer reducer() const { return EnvelopeReducer(chart_.layout); }
  // A reduced spectrum's bins, with its number in the file (by default its place in drawing
  // order); false, with the reason, when they cannot be kept.
  bool store(std::span<const ColumnEnvelope> bins, std::string_view title, std::string& error,
             std::optional<std::int64_t> number = std::nullopt);

  Chart& chart() { return chart_; }

 private:
  Chart chart_;
};

}  // namespace specrange::plot
