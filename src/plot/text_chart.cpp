#include "plot/text_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "plot/chart_lists.h"
#include "plot/nice_ticks.h"
#include "plot/peak_labels.h"

namespace specrange::plot {

namespace {

struct AxisGlyphs {
  const char* vertical;
  const char* verticalTick;
  const char* corner;
  const char* horizontal;
  const char* horizontalTick;
  const char* legendMark;
};

constexpr AxisGlyphs boxDrawing = {"\u2502", "\u2524", "\u2514",
                                   "\u2500", "\u252c", "\u2500\u2500"};
constexpr AxisGlyphs plainAscii = {"|", "+", "+", "-", "+", "--"};

// A marked peak: a triangle pointing down at it, or a 'v' in plain ASCII; one column wide.
const char* peakGlyph(CanvasGlyphs glyphs) {
  return glyphs == CanvasGlyphs::braille ? "\u25bc" : "v";
}

// Where the spectra and the ticks land on the canvas, in dots.
struct DotScale {
  AxisSpan wavelengths;
  AxisSpan values;  // in the chart's axis units
  int dotColumns = 0;
  int dotRows = 0;
  bool falling = false;

  int column(double wavelength) const {
    const int rising = columnOf(wavelength, wavelengths, dotColumns);
    return falling ? dotColumns - 1 - rising : rising;
  }
  // The dot row of a value; beyond the canvas for a value outside a fixed value axis, so that
  // it is left out rather than drawn along the edge.
  int unclampedRow(double value) const {
    const double offset = (values.high - value) / (values.high - values.low) * (dotRows - 1);
    return static_cast<int>(std::clamp(std::round(offset), -1.0, static_cast<double>(dotRows)));
  }
  int row(double value) const { return std::clamp(unclampedRow(value), 0, dotRows - 1); }
};

void drawSpectrum(DotCanvas& canvas, const std::vector<ColumnEnvelope>& columns,
                  const DotScale& scale, int colour) {
  const std::vector<bool> alone = standingAlone(columns);
  int previous = -1;
  for (int x = 0; x < static_cast<int>(columns.size()); ++x) {
    const ColumnEnvelope& column = columns[static_cast<std::size_t>(x)];
    if (!column.filled) continue;
    if (column.joinsLeft && previous >= 0) {
      const float right = columns[static_cast<std::size_t>(previous)].right;
      canvas.line(previous, scale.unclampedRow(right), x, scale.unclampedRow(column.left), colour);
    }
    const int top = scale.unclampedRow(column.high);
    canvas.line(x, top, x, scale.unclampedRow(column.low), colour);
    if (alone[static_cast<std::size_t>(x)]) {
      // A lone point as a small cross: one dot is easily missed.
      canvas.line(x - 1, top, x + 1, top, colour);
      canvas.line(x, top - 1, x, top + 1, colour);
    }
    previous = x;
  }
}

// The labels of the wavelength ticks, centred under their cells, or false when two of them
// would come closer than two blanks.
struct PlacedLabel {
  int start = 0;
  int cell = 0;  // of the tick, on the canvas
  std::string text;
};

bool placeLabels(const std::vector<Tick>& ticks, const DotScale& scale, int dotsAcross,
                 int canvasStart, int width, std::vector<PlacedLabel>& placed) {
  placed.clear();
  int end = -2;
  // Left to right, which on a falling axis is from the last tick back.
  std::vector<const Tick*> inOrder;
  for (const Tick& tick : ticks) inOrder.push_back(&tick);
  if (scale.falling) std::reverse(inOrder.begin(), inOrder.end());
  for (const Tick* each : inOrder) {
    const Tick& tick = *each;
    const int cell = std::clamp(scale.column(tick.value), 0, scale.dotColumns - 1) / dotsAcross;
    const int length = static_cast<int>(tick.label.size());
    const int start = std::clamp(canvasStart + cell - (length - 1) / 2, 0, width - length);
    if (start < end + 2) return false;
    placed.push_back({start, cell, tick.label});
    end = start + length;
  }
  return true;
}

std::vector<PlacedLabel> wavelengthLabels(const DotScale& scale, int dotsAcross, int canvasStart,
                                          int width) {
  const int canvasCells = scale.dotColumns / dotsAcross;
  std::vector<PlacedLabel> placed;
  const std::vector<Tick> ticks =
      ticksThatFit(scale.wavelengths, std::max(1, canvasCells / 6), [&](const auto& candidates) {
        return placeLabels(candidates, scale, dotsAcross, canvasStart, width, placed);
      });
  // A lone first tick was never placed by itself; it always fits.
  placeLabels(ticks, scale, dotsAcross, canvasStart, width, placed);
  return placed;
}

// Appends a run of cells, switching colours only where they change.
class ColouredLine {
 public:
  ColouredLine(std::string& text, const ColourEscapes& colours) : text_(text), colours_(colours) {}

  void colour(int series) {
    if (!colours_.active() || series == current_) return;
    // One colour follows another directly; the terminal's own comes back only for plain text.
    text_ += series >= 0 ? colours_.start(series) : colours_.end;
    current_ = series;
  }
  void end() {
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    colour(-1);
    text_ += '\n';
  }

 private:
  std::string& text_;
  const ColourEscapes& colours_;
  int current_ = -1;
};

// The peaks in the chart's wavelengths, left to right within each spectrum.
std::vector<const PeakMark*> peaksInView(const Chart& chart) {
  std::vector<const PeakMark*> peaks;
  for (const PeakMark& peak : chart.peaks) {
    const auto wavelength = static_cast<double>(peak.wavelength);
    if (wavelength >= chart.layout.axis().low && wavelength <= chart.layout.axis().high) {
      peaks.push_back(&peak);
    }
  }
  const bool fallingAxis = chart.wavelengthDirection == AxisDirection::falling;
  std::stable_sort(peaks.begin(), peaks.end(), [&](const PeakMark* a, const PeakMark* b) {
    if (a->series != b->series) return a->series < b->series;
    return fallingAxis ? a->wavelength > b->wavelength : a->wavelength < b->wavelength;
  });
  return peaks;
}

// The colour of the peak marked in each cell of the canvas, row by row, or -1: a peak's mark goes
// in the cell over its top, or on it at the top row.
std::vector<int> peakMarks(const Chart& chart, const std::vector<const PeakMark*>& peaks,
                           const DotScale& scale, const DotCanvas& canvas, int dotsAcross,
                           int dotsDown) {
  const int canvasCells = canvas.columns();
  const int plotRows = canvas.rows();
  std::vector<int> markOf(
      static_cast<std::size_t>(canvasCells) * static_cast<std::size_t>(plotRows), -1);
  for (const PeakMark* peak : peaks) {
    const double value = inAxisUnits(chart, static_cast<double>(peak->value));
    if (!std::isfinite(value)) continue;
    const int dotRow = scale.unclampedRow(value);
    if (dotRow < 0 || dotRow >= scale.dotRows) continue;
    const int cell = scale.column(static_cast<double>(peak->wavelength)) / dotsAcross;
    const int row = std::max(0, dotRow / dotsDown - 1);
    markOf[static_cast<std::size_t>(row) * static_cast<std::size_t>(canvasCells) +
           static_cast<std::size_t>(cell)] = colourOf(chart, peak->series);
  }
  return markOf;
}

// The wavelength axis under the canvas, and its labels.
void appendWavelengthAxis(std::string& text, const DotScale& scale, int dotsAcross, int canvasStart,
                          int width, const AxisGlyphs& glyphs) {
  const int canvasCells = std::max(1, width - canvasStart);
  const std::vector<PlacedLabel> labels = wavelengthLabels(scale, dotsAcross, canvasStart, width);
  text.append(static_cast<std::size_t>(canvasStart - 1), ' ');
  text += glyphs.corner;
  for (int cell = 0; cell < canvasCells; ++cell) {
    const bool ticked = std::any_of(labels.begin(), labels.end(),
                                    [&](const PlacedLabel& label) { return label.cell == cell; });
    text += ticked ? glyphs.horizontalTick : glyphs.horizontal;
  }
  text += '\n';
  std::string labelLine;
  for (const PlacedLabel& label : labels) {
    labelLine.append(static_cast<std::size_t>(label.start) - labelLine.size(), ' ');
    labelLine += label.text;
  }
  text += labelLine;
  text += '\n';
}

void appendLegend(std::string& text, const Chart& chart,
                  const std::vector<std::vector<LegendEntry>>& legend, bool tagged,
                  const TextChartStyle& style, const AxisGlyphs& glyphs) {
  int shown = 0;
  for (const auto& entries : legend) {
    ColouredLine line(text, style.colours);
    for (std::size_t at = 0; at < entries.size(); ++at) {
      if (at > 0) text += "   ";
      line.colour(colourOf(chart, entries[at].series));
      text += glyphs.legendMark;
      line.colour(-1);
      if (tagged) text += " " + spectrumTag(chart, entries[at].series);
      text += ' ';
      text += entries[at].title.bytes;
      ++shown;
    }
    if (&entries == &legend.back() && shown < static_cast<int>(chart.titles.size())) {
      text += "   ";
      text += leftOut(static_cast<int>(chart.titles.size()) - shown);
    }
    line.end();
  }
}

void appendPeakList(std::string& text, const Chart& chart,
                    const std::vector<std::vector<PeakEntry>>& peakList, std::size_t peakCount,
                    bool tagged, const TextChartStyle& style) {
  std::size_t listed = 0;
  for (const auto& entries : peakList) {
    ColouredLine line(text, style.colours);
    text += &entries == &peakList.front() ? "Peaks:" : "      ";
    for (const PeakEntry& entry : entries) {
      if (entry.opensGroup) {
        text += &entry == &entries.front() ? " " : "   ";
        line.colour(colourOf(chart, entry.series));
        if (tagged) text += spectrumTag(chart, entry.series) + " ";
        text += peakGlyph(style.glyphs);
        line.colour(-1);
      }
      text += ' ';
      text += entry.label;
      ++listed;
    }
    if (&entries == &peakList.back() && listed < peakCount) {
      text += "   ";
      text += leftOut(static_cast<int>(peakCount - listed));
    }
    line.end();
  }
}

// The canvas row by row, each after its value label and the value axis, peak marks over it.
void appendCanvasRows(std::string& text, const DotCanvas& canvas, const std::vector<int>& markOf,
                      const std::vector<Tick>& valueTicks, const DotScale& scale, int labelWidth,
                      const TextChartStyle& style, const AxisGlyphs& glyphs) {
  const int plotRows = canvas.rows();
  const int canvasCells = canvas.columns();
  if (plotRows <= 0) return;
  const int dotsDown = scale.dotRows / plotRows;  // as the canvas's
  std::vector<const Tick*> tickOfRow(static_cast<std::size_t>(plotRows), nullptr);
  for (const Tick& tick : valueTicks) {
    const auto row = static_cast<std::size_t>(scale.row(tick.value) / dotsDown);
    if (tickOfRow[row] == nullptr) tickOfRow[row] = &tick;
  }
  for (int row = 0; row < plotRows; ++row) {
    const Tick* tick = tickOfRow[static_cast<std::size_t>(row)];
    const std::string label = tick != nullptr ? tick->label : "";
    text.append(static_cast<std::size_t>(labelWidth) - label.size(), ' ');
    text += label;
    text += ' ';
    text += tick != nullptr ? glyphs.verticalTick : glyphs.vertical;
    ColouredLine line(text, style.colours);
    for (int cell = 0; cell < canvasCells; ++cell) {
      const int mark =
          markOf[static_cast<std::size_t>(row) * static_cast<std::size_t>(canvasCells) +
                 static_cast<std::size_t>(cell)];
      if (mark >= 0) {
        line.colour(mark);
        text += peakGlyph(style.glyphs);
        continue;
      }
      if (!canvas.empty(cell, row)) line.colour(canvas.colour(cell, row));
      canvas.appendGlyph(text, cell, row);
    }
    line.end();
  }
}

}  // namespace

bool composeTextChart(const Chart& chart, int width, int height, const TextChartStyle& style,
                      std::string& text, std::string& error) {
  const AxisGlyphs& glyphs = style.glyphs == CanvasGlyphs::braille ? boxDrawing : plainAscii;
  const DotCanvas shape(1, 1, style.glyphs);
  const int dotsAcross = shape.dotColumns();
  const int dotsDown = shape.dotRows();

  const std::vector<const PeakMark*> peaks = peaksInView(chart);
  // Peaks of one spectrum among several need its name: its number, in the legend and the list.
  const bool tagged = !peaks.empty() && chart.titles.size() > 1;
  const auto legend =
      legendLines(chart, width, std::max(1, (height - 7) / 3), style.encoding, tagged);
  // The list takes lines only where the spectra keep at least three rows.
  const int rowsLeft = height - 3 - static_cast<int>(legend.size());
  const auto peakList =
      peakLines(chart, peaks, width, std::clamp((rowsLeft - 3) / 3, 0, 3), tagged);
  const int plotRows = rowsLeft - static_cast<int>(peakList.size());

  DotScale scale;
  scale.wavelengths = chart.layout.axis();
  scale.falling = chart.wavelengthDirection == AxisDirection::falling;
  scale.dotRows = plotRows * dotsDown;
  // An end within half a row of a round value is moved onto it, so that 0.003 .. 2.09 is
  // labelled from 0: the chart looks the same and reads better.
  const int valueTickCount = std::max(2, (plotRows + 2) / 3);
  const bool logarithmic = chart.valueScale == ValueScale::logarithmic;
  TickStep valueStep;
  scale.values = valueAxis(chart, [&](AxisSpan values) {
    if (logarithmic) return values;
    valueStep = niceStep(values, valueTickCount);
    return snappedToTicks(values, valueStep, 0.5 / plotRows);
  });
  // Ends the user fixed may call for a step of their own.
  if (chart.valueLimits.low || chart.valueLimits.high) {
    valueStep = niceStep(scale.values, valueTickCount);
  }
  std::vector<Tick> valueTicks =
      logarithmic ? logTicks(scale.values, valueTickCount) : ticksWithin(scale.values, valueStep);
  int labelWidth = 0;
  for (const Tick& tick : valueTicks) {
    labelWidth = std::max(labelWidth, static_cast<int>(tick.label.size()));
  }
  const int canvasStart = labelWidth + 2;
  const int canvasCells = std::max(1, width - canvasStart);
  scale.dotColumns = canvasCells * dotsAcross;

  DotCanvas canvas(canvasCells, plotRows, style.glyphs);
  std::vector<ColumnEnvelope> bins;
  for (int series = 0; series < chart.envelopes->count(); ++series) {
    if (!chart.envelopes->read(series, bins, error)) return false;
    drawSpectrum(canvas,
                 columnsForDrawing(chart, mergeIntoColumns(bins, chart.layout, scale.dotColumns)),
                 scale, colourOf(chart, series));
  }

  const std::vector<int> markOf = peakMarks(chart, peaks, scale, canvas, dotsAcross, dotsDown);

  text += fittedTerminalText(chart.heading, style.encoding, width).bytes;
  text += '\n';

  appendCanvasRows(text, canvas, markOf, valueTicks, scale, labelWidth, style, glyphs);

  appendWavelengthAxis(text, scale, dotsAcross, canvasStart, width, glyphs);

  appendLegend(text, chart, legend, tagged, style, glyphs);
  appendPeakList(text, chart, peakList, peaks.size(), tagged, style);
  return true;
}

}  // namespace specrange::plot
