#include "plot/file_chart.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "plot/display_text.h"
#include "plot/graphics_library.h"
#include "plot/ink_spans.h"
#include "plot/nice_ticks.h"
#include "plot/peak_labels.h"

namespace specrange::plot {

namespace {

// Okabe and Ito's palette, told apart with every common colour vision deficiency; yellow last,
// since it is the hardest to see on white.
constexpr Rgb palette[] = {
    {0.000, 0.447, 0.698},  // blue
    {0.835, 0.369, 0.000},  // vermilion
    {0.000, 0.620, 0.451},  // bluish green
    {0.800, 0.475, 0.655},  // reddish purple
    {0.902, 0.624, 0.000},  // orange
    {0.337, 0.706, 0.914},  // sky blue
    {0.000, 0.000, 0.000},  // black
    {0.941, 0.894, 0.259},  // yellow
};

constexpr Rgb ink{0.15, 0.15, 0.15};
constexpr Rgb frameColour{0.25, 0.25, 0.25};
constexpr Rgb gridColour{0.88, 0.88, 0.88};

constexpr const char* fontFamily = "DejaVu Sans";

struct Rectangle {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// Text on the drawing: sizes, extents and placement, in UTF-8.
class Pen {
 public:
  explicit Pen(cairo_t* cairo) : cairo_(cairo) {}

  void font(double size, bool bold = false) {
    graphics().cairo_select_font_face(cairo_, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    graphics().cairo_set_font_size(cairo_, size);
    graphics().cairo_font_extents(cairo_, &extents_);
  }
  double ascent() const { return extents_.ascent; }
  double descent() const { return extents_.descent; }
  double lineHeight() const { return extents_.ascent + extents_.descent; }

  double width(const std::string& text) const {
    cairo_text_extents_t extents;
    graphics().cairo_text_extents(cairo_, text.c_str(), &extents);
    return extents.x_advance;
  }
  // The text cut (after a whole character) to fit the width, ending in an ellipsis when cut.
  std::string fitted(const std::string& text, double maximumWidth) const {
    if (width(text) <= maximumWidth) return text;
    // Where each character ends, within a length no drawing could show.
    std::vector<std::size_t> ends;
    for (std::size_t at = 1; at <= std::min<std::size_t>(text.size(), 4096); ++at) {
      if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
        ends.push_back(at);
      }
    }
    // The longest prefix that fits with the ellipsis, found by halving.
    std::size_t fitting = 0;
    std::size_t beyond = ends.size() + 1;
    while (beyond - fitting > 1) {
      const std::size_t middle = (fitting + beyond) / 2;
      if (width(text.substr(0, ends[middle - 1]) + "\u2026") <= maximumWidth) {
        fitting = middle;
      } else {
        beyond = middle;
      }
    }
    return fitting == 0 ? std::string() : text.substr(0, ends[fitting - 1]) + "\u2026";
  }
  // Writes the text with its baseline at y; `align` 0 puts its start at x, 0.5 its middle,
  // 1 its end.
  void write(const std::string& text, double x, double y, double align) const {
    graphics().cairo_move_to(cairo_, x - align * width(text), y);
    graphics().cairo_show_text(cairo_, text.c_str());
  }
  // Writes it with its middle at height y.
  void writeCentredOn(const std::string& text, double x, double y, double align) const {
    write(text, x, y + (ascent() - descent()) / 2, align);
  }

 private:
  cairo_t* cairo_;
  cairo_font_extents_t extents_{};
};

void setColour(cairo_t* cairo, Rgb colour) {
  graphics().cairo_set_source_rgb(cairo, colour.red, colour.green, colour.blue);
}

// The heights of a column on the way through it: in at its left value, over both extremes,
// out at its right value, leaving out every height that the line passes anyway.
void columnHeights(const ColumnEnvelope& column, std::vector<float>& heights) {
  heights.clear();
  const bool lowFirst = std::abs(column.left - column.low) <= std::abs(column.left - column.high);
  for (const float height : {column.left, lowFirst ? column.low : column.high,
                             lowFirst ? column.high : column.low, column.right}) {
    if (!heights.empty() && heights.back() == height) continue;
    if (heights.size() >= 2) {
      const float before = heights[heights.size() - 2];
      const float last = heights.back();
      if ((before <= last && last <= height) || (before >= last && last >= height)) {
        heights.back() = height;  // a straight run: only its ends are needed
        continue;
      }
    }
    heights.push_back(height);
  }
}

struct Scale {
  Rectangle plot;
  AxisSpan wavelengths;
  AxisSpan values;  // in the chart's axis units
  bool falling = false;

  double x(double wavelength) const {
    const double along = (wavelength - wavelengths.low) / (wavelengths.high - wavelengths.low);
    return plot.left + (falling ? 1 - along : along) * plot.width();
  }
  double y(double value) const {
    return plot.top + (values.high - value) / (values.high - values.low) * plot.height();
  }
};

// A spectrum is drawn as one stroked path; a vector file keeps it as such. A raster drawing of
// a line that zigzags over much of the height in every column (a noisy spectrum reduced to a
// few points per pixel) would make Cairo's stroker slow down sharply; it is drawn instead by
// filling the stretch of each pixel column that the line passes, which gives the same picture
// at a cost that does not grow with the zigzag. Either way the result tells whether any two
// columns are linked (else the spectrum is lone points, drawn with a wider pen to be seen).
bool strokeSpectrum(cairo_t* cairo, const std::vector<ColumnEnvelope>& columns, const Scale& scale,
                    double lineWidth) {
  const double columnWidth = scale.plot.width() / static_cast<double>(columns.size());
  std::vector<float> heights;
  bool started = false;
  bool linked = false;
  for (std::size_t index = 0; index < columns.size(); ++index) {
    const ColumnEnvelope& column = columns[index];
    if (!column.filled) continue;
    const double x = scale.plot.left + (static_cast<double>(index) + 0.5) * columnWidth;
    columnHeights(column, heights);
    if (column.joinsLeft && started) {
      graphics().cairo_line_to(cairo, x, scale.y(heights.front()));
      linked = true;
    } else {
      // A round cap turns the zero-length piece into a dot where a point stands alone.
      graphics().cairo_move_to(cairo, x, scale.y(heights.front()));
      graphics().cairo_line_to(cairo, x, scale.y(heights.front()));
    }
    for (std::size_t at = 1; at < heights.size(); ++at) {
      graphics().cairo_line_to(cairo, x, scale.y(heights[at]));
    }
    started = true;
  }
  graphics().cairo_set_line_width(cairo, linked ? lineWidth : 3 * lineWidth);
  graphics().cairo_stroke(cairo);
  return linked;
}

// Filling pays where the line travels more than a few times the width up and down.
bool zigzags(const std::vector<InkSpan>& spans) {
  double travel = 0;
  for (const InkSpan& span : spans) travel += span.inked ? span.bottom - span.top : 0;
  return travel > 4.0 * static_cast<double>(spans.size());
}

bool fillSpectrum(cairo_t* cairo, const std::vector<ColumnEnvelope>& columns,
                  const std::vector<InkSpan>& spans, const Scale& scale, double lineWidth) {
  const double columnWidth = scale.plot.width() / static_cast<double>(columns.size());
  const bool linked = std::any_of(columns.begin(), columns.end(),
                                  [](const ColumnEnvelope& column) { return column.joinsLeft; });
  // Ends on quarter pixels: four shades are plenty at the tip of a stretch, and Cairo fills
  // boxes several times faster when their edges fall on few fractions of a pixel.
  const auto quarter = [](double y) { return std::round(y * 4) / 4; };
  for (std::size_t index = 0; index < spans.size(); ++index) {
    if (!spans[index].inked) continue;
    const double x = scale.plot.left + (static_cast<double>(index) + 0.5) * columnWidth;
    const double top = quarter(spans[index].top - lineWidth / 2);
    const double bottom = quarter(spans[index].bottom + lineWidth / 2);
    graphics().cairo_rectangle(cairo, x - lineWidth / 2, top, lineWidth, bottom - top);
  }
  graphics().cairo_fill(cairo);
  const std::vector<bool> alone = standingAlone(columns);
  const double radius = (linked ? 0.5 : 1.5) * lineWidth;  // as the stroke draws them
  for (std::size_t index = 0; index < columns.size(); ++index) {
    if (!alone[index]) continue;
    const double x = scale.plot.left + (static_cast<double>(index) + 0.5) * columnWidth;
    graphics().cairo_new_sub_path(cairo);
    graphics().cairo_arc(cairo, x, scale.y(columns[index].high), radius, 0, 2 * std::numbers::pi);
  }
  graphics().cairo_fill(cairo);
  return linked;
}

// Wavelength ticks whose labels keep at least `space` apart and inside the drawing.
std::vector<Tick> wavelengthTicks(const Pen& pen, const Scale& scale, double space) {
  const auto fits = [&](const std::vector<Tick>& ticks) {
    double end = -space;
    const auto fitsAfter = [&](const Tick& tick) {
      const double start = scale.x(tick.value) - pen.width(tick.label) / 2;
      if (start < end + space) return false;
      end = start + pen.width(tick.label);
      return true;
    };
    // Left to right, which on a falling axis is from the last tick back.
    return scale.falling ? std::all_of(ticks.rbegin(), ticks.rend(), fitsAfter)
                         : std::all_of(ticks.begin(), ticks.end(), fitsAfter);
  };
  // From as many ticks as could possibly fit, coarser until their labels do.
  return ticksThatFit(scale.wavelengths,
                      std::max(1, static_cast<int>(scale.plot.width() / (space * 2))), fits);
}

// Each peak in view as a small triangle over it, pointing down at it, in its spectrum's colour,
// and its wavelength above, where the labels leave room for it.
void markPeaks(cairo_t* cairo, const Pen& pen, const Chart& chart, const Scale& scale,
               double markerSize) {
  const Rectangle& plot = scale.plot;
  std::vector<LabelRequest> requests;
  std::vector<std::string> labels;
  std::vector<const PeakMark*> marked;
  for (const PeakMark& peak : chart.peaks) {
    const double x = scale.x(static_cast<double>(peak.wavelength));
    const double y = scale.y(inAxisUnits(chart, static_cast<double>(peak.value)));
    if (!std::isfinite(y) || x < plot.left || x > plot.right || y < plot.top || y > plot.bottom) {
      continue;
    }
    const double tip = y - markerSize / 2;
    graphics().cairo_move_to(cairo, x, tip);
    graphics().cairo_line_to(cairo, x - markerSize / 2, tip - markerSize);
    graphics().cairo_line_to(cairo, x + markerSize / 2, tip - markerSize);
    graphics().cairo_close_path(cairo);
    setColour(cairo, seriesColour(colourOf(chart, peak.series)));
    graphics().cairo_fill(cairo);
    labels.push_back(peakLabel(peak.wavelength));
    requests.push_back({x, tip - markerSize, pen.width(labels.back()), pen.lineHeight(),
                        static_cast<double>(peak.value)});
    marked.push_back(&peak);
  }
  const std::vector<std::optional<LabelBox>> boxes =
      placePeakLabels(requests, {plot.left, plot.top, plot.right, plot.bottom}, 1);
  for (std::size_t index = 0; index < boxes.size(); ++index) {
    if (!boxes[index]) continue;
    setColour(cairo, seriesColour(colourOf(chart, marked[index]->series)));
    pen.write(labels[index], boxes[index]->left, boxes[index]->top + pen.ascent(), 0);
  }
}

// Every part of the chart in drawing order, in one function for now: its Cairo calls are the
// ones most likely to change, and it is to be split into its parts (frame, ticks, series, key)
// after that.
// NOLINTNEXTLINE(readability-function-size)
bool drawOnto(cairo_t* cairo, const Chart& chart, double width, double height, bool raster,
              std::string& error) {
  Pen pen(cairo);
  const double scaleFactor =
      std::min(width / defaultFileChartWidth, height / defaultFileChartHeight);
  const double fontSize = std::max(8.0, 13 * scaleFactor);
  const double margin = std::max(6.0, 16 * scaleFactor);
  const double tickLength = std::max(3.0, 5 * scaleFactor);
  const double gap = fontSize / 2;
  const double thin = std::max(1.0, scaleFactor);

  setColour(cairo, {1, 1, 1});
  graphics().cairo_paint(cairo);

  // The heading across the top.
  const std::string heading = utf8ForDrawing(chart.heading);
  double top = margin;
  if (!heading.empty()) {
    pen.font(fontSize * 1.3, true);
    setColour(cairo, ink);
    pen.write(pen.fitted(heading, width - 2 * margin), width / 2, top + pen.ascent(), 0.5);
    top += pen.lineHeight() + gap;
  }
  pen.font(fontSize);
  const double lineHeight = pen.lineHeight();

  Scale scale;
  scale.wavelengths = chart.layout.axis();
  scale.falling = chart.wavelengthDirection == AxisDirection::falling;
  scale.values = valueAxis(chart, [](AxisSpan span) { return padded(span, 0.05); });
  scale.plot.top = top + gap;
  scale.plot.bottom = height - margin - lineHeight - gap - lineHeight - tickLength - gap / 2;

  const int valueTickCount = std::max(2, static_cast<int>(scale.plot.height() / (3 * fontSize)));
  const std::vector<Tick> valueTicks =
      chart.valueScale == ValueScale::logarithmic
          ? logTicks(scale.values, valueTickCount)
          : ticksWithin(scale.values, niceStep(scale.values, valueTickCount));
  double labelWidth = 0;
  for (const Tick& tick : valueTicks) labelWidth = std::max(labelWidth, pen.width(tick.label));
  scale.plot.left = margin + lineHeight + gap + labelWidth + gap / 2 + tickLength;

  // The legend on the right, unless it would leave the spectra too little room. Every title
  // counts for its width, but only those that fit in the legend are kept.
  // The legend's rows, over the frame's height as it is rounded below.
  const double rowHeight = 1.5 * lineHeight;
  const double frameTop = std::round(scale.plot.top);
  const double frameHeight = std::max(std::round(scale.plot.bottom), frameTop + 1) - frameTop;
  const auto rows = static_cast<std::size_t>(std::max(1.0, frameHeight / rowHeight));
  const std::size_t titleCount = chart.titles.size();
  const std::size_t shown = titleCount <= rows ? titleCount : rows - 1;
  std::vector<std::string> titles;
  double titleWidth = 0;
  for (std::size_t series = 0; series < titleCount; ++series) {
    std::string title = utf8ForDrawing(chart.titles[series]);
    titleWidth = std::max(titleWidth, pen.width(title));
    if (series < shown) titles.push_back(std::move(title));
  }
  const double sampleLength = 2 * fontSize;
  titleWidth = std::min(titleWidth, 0.25 * width);
  const double legendWidth = titleCount == 0 ? 0 : sampleLength + gap + titleWidth;
  scale.plot.right = width - margin - (legendWidth > 0 ? legendWidth + 2 * gap : 0);
  const bool withLegend = legendWidth > 0 && scale.plot.width() >= 0.4 * width;
  if (!withLegend) scale.plot.right = width - margin;
  // On whole units, so that a raster drawing's columns are its pixels.
  scale.plot.left = std::round(scale.plot.left);
  scale.plot.top = std::round(scale.plot.top);
  scale.plot.right = std::max(std::round(scale.plot.right), scale.plot.left + 1);
  scale.plot.bottom = std::max(std::round(scale.plot.bottom), scale.plot.top + 1);
  const Rectangle& plot = scale.plot;

  const std::vector<Tick> wavelengthTickList = wavelengthTicks(pen, scale, 2 * fontSize);

  // Grid, frame and tick marks, one path each.
  graphics().cairo_set_line_width(cairo, thin);
  for (const Tick& tick : wavelengthTickList) {
    graphics().cairo_move_to(cairo, scale.x(tick.value), plot.top);
    graphics().cairo_line_to(cairo, scale.x(tick.value), plot.bottom);
  }
  for (const Tick& tick : valueTicks) {
    graphics().cairo_move_to(cairo, plot.left, scale.y(tick.value));
    graphics().cairo_line_to(cairo, plot.right, scale.y(tick.value));
  }
  setColour(cairo, gridColour);
  graphics().cairo_stroke(cairo);
  for (const Tick& tick : wavelengthTickList) {
    graphics().cairo_move_to(cairo, scale.x(tick.value), plot.bottom);
    graphics().cairo_rel_line_to(cairo, 0, tickLength);
  }
  for (const Tick& tick : valueTicks) {
    graphics().cairo_move_to(cairo, plot.left, scale.y(tick.value));
    graphics().cairo_rel_line_to(cairo, -tickLength, 0);
  }
  graphics().cairo_rectangle(cairo, plot.left, plot.top, plot.width(), plot.height());
  setColour(cairo, frameColour);
  graphics().cairo_stroke(cairo);

  // Tick labels and axis labels.
  setColour(cairo, ink);
  const double wavelengthBaseline = plot.bottom + tickLength + gap / 2 + pen.ascent();
  for (const Tick& tick : wavelengthTickList) {
    const double half = pen.width(tick.label) / 2;
    const double middle = std::clamp(scale.x(tick.value), half, width - half);
    pen.write(tick.label, middle, wavelengthBaseline, 0.5);
  }
  for (const Tick& tick : valueTicks) {
    pen.writeCentredOn(tick.label, plot.left - tickLength - gap / 2, scale.y(tick.value), 1);
  }
  const std::string wavelengthLabel = utf8ForDrawing(chart.wavelengthLabel);
  const std::string valueLabel = utf8ForDrawing(chart.valueLabel);
  pen.write(pen.fitted(wavelengthLabel, plot.width()), (plot.left + plot.right) / 2,
            height - margin - pen.descent(), 0.5);
  graphics().cairo_save(cairo);
  graphics().cairo_translate(cairo, margin + pen.ascent(), (plot.top + plot.bottom) / 2);
  graphics().cairo_rotate(cairo, -std::numbers::pi / 2);
  pen.write(pen.fitted(valueLabel, plot.height()), 0, 0, 0.5);
  graphics().cairo_restore(cairo);

  // The spectra, inside the frame.
  const double lineWidth = std::max(1.0, 1.5 * scaleFactor);
  const int columnCount = std::max(1, static_cast<int>(std::lround(plot.width())));
  std::vector<bool> pointsOnly;
  graphics().cairo_save(cairo);
  graphics().cairo_rectangle(cairo, plot.left, plot.top, plot.width(), plot.height());
  graphics().cairo_clip(cairo);
  graphics().cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
  graphics().cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  std::vector<ColumnEnvelope> bins;
  for (int series = 0; series < chart.envelopes->count(); ++series) {
    if (!chart.envelopes->read(series, bins, error)) return false;
    const std::vector<ColumnEnvelope> columns =
        columnsForDrawing(chart, mergeIntoColumns(bins, chart.layout, columnCount));
    setColour(cairo, seriesColour(colourOf(chart, series)));
    std::vector<InkSpan> spans;
    if (raster) spans = inkSpans(columns, [&](float value) { return scale.y(value); });
    pointsOnly.push_back(raster && zigzags(spans)
                             ? !fillSpectrum(cairo, columns, spans, scale, lineWidth)
                             : !strokeSpectrum(cairo, columns, scale, lineWidth));
  }
  graphics().cairo_restore(cairo);
  pen.font(fontSize * 0.85);
  markPeaks(cairo, pen, chart, scale, std::max(4.0, 7 * scaleFactor));
  pen.font(fontSize);

  if (withLegend) {
    const double x = plot.right + 2 * gap;
    for (std::size_t entry = 0; entry < shown; ++entry) {
      const double y = plot.top + (static_cast<double>(entry) + 0.5) * rowHeight;
      const auto series = static_cast<int>(entry);
      // Filled, not stroked: in a vector file the spectrum's own path stays the only stroke
      // of its colour.
      if (pointsOnly[entry]) {
        graphics().cairo_arc(cairo, x + sampleLength / 2, y, 1.5 * lineWidth, 0,
                             2 * std::numbers::pi);
      } else {
        graphics().cairo_rectangle(cairo, x, y - lineWidth / 2, sampleLength, lineWidth);
      }
      setColour(cairo, seriesColour(colourOf(chart, series)));
      graphics().cairo_fill(cairo);
      setColour(cairo, ink);
      pen.writeCentredOn(pen.fitted(titles[entry], titleWidth), x + sampleLength + gap, y, 0);
    }
    if (shown < titleCount) {
      const double y = plot.top + (static_cast<double>(shown) + 0.5) * rowHeight;
      char more[48];
      std::snprintf(more, sizeof more, "and %zu more", titleCount - shown);
      pen.writeCentredOn(more, x, y, 0);
    }
  }
  return true;
}

struct Output {
  const ByteWriter* write;
  bool failed = false;
};

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* output = static_cast<Output*>(closure);
  if (!(*output->write)(std::string_view(reinterpret_cast<const char*>(data), length))) {
    output->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Cairo and fontconfig keep the fonts they load in caches of their own for the life of the
// process; once a drawing's objects are gone they are released, so that a memory checker sees
// everything given back.
class FontCaches {
 public:
  FontCaches() = default;
  ~FontCaches() {
    graphics().cairo_debug_reset_static_data();
    graphics().FcFini();
  }
  FontCaches(const FontCaches&) = delete;
  FontCaches& operator=(const FontCaches&) = delete;
};

using Surface = std::unique_ptr<cairo_surface_t, decltype(GraphicsLibrary::cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(GraphicsLibrary::cairo_destroy)>;

}  // namespace

bool drawChartPixels(const Chart& chart, int width, int height, std::vector<std::uint8_t>& rgb,
                     std::string& error) {
  if (const std::string& problem = loadGraphicsLibrary(); !problem.empty()) {
    error = problem;
    return false;
  }
  const FontCaches releasedAtTheEnd;
  const Surface surface(graphics().cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                        graphics().cairo_surface_destroy);
  {
    const Context cairo(graphics().cairo_create(surface.get()), graphics().cairo_destroy);
    if (!drawOnto(cairo.get(), chart, width, height, true, error)) return false;
    if (const cairo_status_t status = graphics().cairo_status(cairo.get());
        status != CAIRO_STATUS_SUCCESS) {
      error = std::string("cannot draw the chart: ") + graphics().cairo_status_to_string(status);
      return false;
    }
  }
  graphics().cairo_surface_flush(surface.get());
  const int stride = graphics().cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = graphics().cairo_image_surface_get_data(surface.get());
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      rgb[at++] = static_cast<std::uint8_t>(pixel >> 16);
      rgb[at++] = static_cast<std::uint8_t>(pixel >> 8);
      rgb[at++] = static_cast<std::uint8_t>(pixel);
    }
  }
  return true;
}

int seriesColourCount() { return static_cast<int>(std::size(palette)); }

Rgb seriesColour(int series) {
  constexpr int count = static_cast<int>(std::size(palette));
  return palette[series % count];
}

FileChartStatus drawFileChart(const Chart& chart, FileFormat format, int width, int height,
                              const ByteWriter& write, std::string& error) {
  if (const std::string& problem = loadGraphicsLibrary(); !problem.empty()) {
    error = problem;
    return FileChartStatus::failed;
  }
  const FontCaches releasedAtTheEnd;  // after the surface and context below
  Output output{&write};
  Surface surface(nullptr, graphics().cairo_surface_destroy);
  switch (format) {
    case FileFormat::png:
      surface.reset(graphics().cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
      break;
    case FileFormat::svg:
      surface.reset(
          graphics().cairo_svg_surface_create_for_stream(writeBytes, &output, width, height));
      break;
    case FileFormat::pdf:
      surface.reset(
          graphics().cairo_pdf_surface_create_for_stream(writeBytes, &output, width, height));
      graphics().cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                                utf8ForDrawing(chart.heading).c_str());
      graphics().cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                                "spectra plot");
      break;
    case FileFormat::html:
      error = "an HTML page is written, not drawn";
      return FileChartStatus::failed;
  }
  const Context cairo(graphics().cairo_create(surface.get()), graphics().cairo_destroy);
  if (!drawOnto(cairo.get(), chart, width, height, format == FileFormat::png, error)) {
    return FileChartStatus::failed;
  }
  cairo_status_t status = graphics().cairo_status(cairo.get());
  if (status == CAIRO_STATUS_SUCCESS) {
    if (format == FileFormat::png) {
      status = graphics().cairo_surface_write_to_png_stream(surface.get(), writeBytes, &output);
    } else {
      graphics().cairo_surface_finish(surface.get());
      status = graphics().cairo_surface_status(surface.get());
    }
  }
  if (output.failed) return FileChartStatus::writeFailed;
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot draw the chart: ") + graphics().cairo_status_to_string(status);
    return FileChartStatus::failed;
  }
  return FileChartStatus::drawn;
}

}  // namespace specrange::plot
