/*
 * Draws chosen spectra as a text chart, a terminal picture or a drawn file. The options become a
 * PlotSettings before anything is opened; then the output and the spectrum file are opened and the
 * wavelengths in view are divided into bins. Worker threads reduce each spectrum to one envelope
 * per bin, and with --peaks also search it, passing the result as bytes to a store step that fills
 * the chart in order. Labels, direction and scale are set on the finished chart, and draw picks
 * the renderer and finishes the output. The size in the settings decides the number of bins, so it
 * must be final before reduction starts.
 */
#include "tool/plot_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formats/units.h"
#include "plot/chart.h"
#include "plot/display_text.h"
#include "plot/file_chart.h"
#include "plot/html_chart.h"
#include "plot/plot_options.h"
#include "plot/terminal_image.h"
#include "plot/text_chart.h"
#include "process/peak_finder.h"
#include "tool/any_source.h"
#include "tool/chosen_spectra.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/image_probe.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/spectrum_pass.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

using plot::ChartBuilder;
using plot::ChartSize;
using plot::FileFormat;

// Values a worker reduces between two hand-overs: a spectrum of a few points is far cheaper to
// reduce than to pass between threads.
constexpr std::int64_t valuesPerBatch = 16384;

// What the options ask for, checked before the file is read.
struct PlotSettings {
  // Selects the unit of size and which of the fields below count: format for a drawn file, style
  // for the text chart.
  bool drawnFile = false;  // a Cairo file rather than the text chart
  FileFormat format = FileFormat::png;
  ChartSize size;  // cells for the text chart, pixels or points for a file
  // Empty when --spectra was not given, which is different from a list that failed to parse: that
  // one is refused in checkSelection.
  std::optional<std::vector<plot::NumberRun>> spectra;
  plot::TextChartStyle style;
  plot::ValueLimits valueLimits;
  // A picture for the terminal instead of the text chart, and its size in pixels.
  std::optional<plot::TerminalImageKind> image;
  // Set only together with image, and means nothing without it.
  ChartSize imageSize;
  // The peaks to mark, found as `spectra peaks` finds them; none when not asked for.
  std::optional<process::PeakConditions> peaks;
};

// A peak found on a worker, on its way to the chart: where it is and how high.
struct FoundPeak {
  // Copied to and from a byte string, so it must stay trivially copyable.
  float wavelength = 0;
  float value = 0;
};

// How a spectrum's peaks travel after its bins: one byte saying whether they could be looked
// for, then the peaks.
enum class PeakSearch : char { done = 0, notFinite = 1 };

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The file's envelopes of one spectrum travel from a worker to the writer as bytes.
void appendBins(std::string& text, const std::vector<plot::ColumnEnvelope>& bins) {
  // The raw bytes are read back by memcpy within the same process, so layout and padding agree on
  // both sides. ColumnEnvelope must stay trivially copyable for this.
  text.append(reinterpret_cast<const char*>(bins.data()), bins.size() * sizeof bins.front());
}

// The parser fills the option members through describe, and run reads them. During the run only
// unsearched_ changes: store sets it while spectra are reduced, and run reads it once reduce has
// returned.
class PlotCommand final : public Command {
 public:
  std::string name() const override { return "plot"; }
  CommandGroup group() const override { return CommandGroup::draw; }
  bool writesAfterItsWork() const override { return true; }  // the chart once it is reduced
  std::string summary() const override {
    return "Draw the spectra in the terminal, or as an SVG, PNG, PDF or HTML file";
  }

  void describe(CommandDescription& description) override {
    description.text("-o,--output", output_,
                     "Draw into this file (.svg, .png, .pdf or .html) instead of the terminal");
    description.text("--format", format_,
                     "File format, also for standard output; default from the -o name",
                     {"svg", "png", "pdf", "html"});
    description.text("--size", size_,
                     "WIDTHxHEIGHT: cells for the terminal chart (default the terminal's), "
                     "pixels or points for a file (default 1200x700)");
    description.text("--spectra", spectra_, "The spectra to draw by number, such as 1,3-5");
    description.text("--range", range_,
                     "MIN:MAX, the wavelengths to show (either may be left out)");
    description.text("--x-axis", wavelengthDirection_,
                     "Which way the wavelengths run: auto (as the file's grid runs), rising or "
                     "falling",
                     {"auto", "rising", "falling"});
    description.flag("--log-y", logValues_,
                     "A base-10 log value axis; values at or below zero are left out");
    description.text("--y-range", valueRange_,
                     "MIN:MAX, the values the value axis shows (either may be left out)");
    description.text("--title", title_, "The chart's heading (default the file name)");
    description.text("--xlabel", wavelengthLabel_, "The wavelength axis label (files)");
    description.text("--ylabel", valueLabel_, "The value axis label (files)");
    description.text("--x-units", xUnits_,
                     "The x units, for the axis label: " + std::string(xUnitNames) +
                         " or any text (cm-1 labels it Wavenumber (cm-1))");
    description.text(
        "--y-units", yUnits_,
        "The value units, for the axis label: " + std::string(yUnitNames) + " or any text");
    description.text("--color,--colour", colour_,
                     "Colour the terminal chart: auto (a terminal with colours, NO_COLOR unset), "
                     "always or never",
                     {"auto", "always", "never"});
    description.flag("--ascii", ascii_, "Draw the terminal chart in plain ASCII");
    description.text("--image", image_,
                     "Draw the terminal chart as a picture: sixel, kitty (the kitty graphics "
                     "protocol), none (text), or auto (a picture where the terminal says it "
                     "shows one)",
                     {"auto", "sixel", "kitty", "none"});
    description.text("--peaks", peakProminence_,
                     "Mark the peaks at least this prominent, with their wavelengths, as "
                     "`spectra peaks --prominence` finds them");
    description.text("--peak-height", peakHeight_,
                     "With --peaks: only the peaks at least this high");
    description.flag("--allow-short", allowShort_,
                     "Draw values the file does not hold as 0, as they read");
    source_.describe(description);
    description.files(files_, false, "The spectrum file (- for standard input)");
  }

  // Problems are reported where they are found, so the callers only pass on failure. Returning
  // before draw has finished the output leaves it unfinished, and OutputFile then discards a
  // temporary file.
  int run() override {
    const std::optional<PlotSettings> settings = checkSettings();
    if (!settings) return exitFailure;
    // The output first, so that a folder that does not exist is found before a long read.
    OutputFile out;
    // An empty name means standard output, which covers the terminal charts and also a file format
    // asked for with --format but no -o.
    const std::string destination = settings->drawnFile ? output_ : "";
    if (const int error = out.open(destination, files_); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
    const std::string& file = files_.front();
    const std::string fileName(shownName(file));
    SpectrumReader reader;
    if (!openReader(file, reader, source_)) return exitFailure;
    const SpectrumLayout& layout = reader.layout();
    if (const std::string problem = spectraProblem(reader); !problem.empty()) {
      reportProblem(fileName, problem);
      return exitFailure;
    }
    const ChosenSpectra chosen(settings->spectra, layout.spectra());
    // Numbers count from 1, so the largest may equal the number of spectra: with 10 in the file,
    // 10 is drawn and 12 is refused.
    if (chosen.largest() > layout.spectra()) {
      reportProblem(fileName, "--spectra names spectrum " + std::to_string(chosen.largest()) +
                                  ", but the file holds " + std::to_string(layout.spectra()));
      return exitFailure;
    }
    const std::optional<plot::AxisSpan> axis = wavelengthAxis(reader.layout().header, fileName);
    if (!axis) return exitFailure;

    ChartBuilder builder(plot::BinLayout::make(
        layout.points(),
        [&](std::int64_t point) { return reader.wavelength(static_cast<std::int32_t>(point)); },
        *axis, binBudget(*settings, chosen.count())));
    // The axis can be valid and still hold no point: with points at 100 and 102, --range
    // 100.5:101.5 falls between them.
    if (builder.layout().empty()) {
      reportOutsideRange(layout.header, fileName);
      return exitFailure;
    }
    // Only --peaks needs this limit, since it holds a whole spectrum for each worker. Without it
    // the values stream through a small block and length costs no memory.
    if (settings->peaks && layout.points() > SpectrumPass::largestHeldSpectrum) {
      reportProblem(fileName, "spectra of " + std::to_string(layout.points()) +
                                  " points are longer than --peaks holds in memory (" +
                                  std::to_string(SpectrumPass::largestHeldSpectrum) +
                                  " points at most)");
      return exitFailure;
    }
    std::string error;
    // A page holds only so many spectra; it says so itself.
    const std::int64_t drawnCount =
        settings->drawnFile && settings->format == FileFormat::html
            ? plot::planHtmlPage(settings->size.width, chosen.count()).spectra
            : chosen.count();
    // The builder's chart is complete only after this returns true; everything set on it below
    // relies on that.
    if (!reduce(reader, chosen, drawnCount, settings->peaks, builder, error)) {
      reportProblem(fileName, error);
      return exitFailure;
    }
    // The cursors' reads give no result that reduce looks at, so a failed read shows only here.
    // The test must stay ahead of draw, or a chart of incomplete data could be written.
    if (reader.file().readError() != 0) {
      reportError(fileName, reader.file().readError());
      return exitFailure;
    }
    plot::Chart& chart = builder.chart();
    // Zero except for an HTML page that cannot take all the spectra: with 500 chosen and 200
    // planned it is 300.
    chart.spectraLeftOut = chosen.count() - drawnCount;
    chart.heading = title_.empty() ? fileName : title_;
    // A label given outright wins, then one made from the units. The chart's own label is passed
    // along as the one to start from, so it has to be read before it is assigned.
    chart.wavelengthLabel = wavelengthLabel_.empty()
                                ? xAxisLabel(unitNamed(xUnits_, UnitAxis::x), chart.wavelengthLabel)
                                : wavelengthLabel_;
    chart.valueLabel = valueLabel_.empty()
                           ? yAxisLabel(unitNamed(yUnits_, UnitAxis::y), chart.valueLabel)
                           : valueLabel_;
    // A falling grid (negative INC) is read high to low, as infrared spectra are.
    const bool falling = wavelengthDirection_ == "falling" ||
                         (wavelengthDirection_ == "auto" && layout.header.increment < 0);
    chart.wavelengthDirection =
        falling ? plot::AxisDirection::falling : plot::AxisDirection::rising;
    // The scale must be set before hasUnshowableValues is asked below, since that function sees
    // only the chart and its answer concerns the log axis.
    chart.valueScale = logValues_ ? plot::ValueScale::logarithmic : plot::ValueScale::linear;
    chart.valueLimits = settings->valueLimits;
    // A warning, not a failure: the spectrum is still drawn, without peak marks. Only the first
    // such spectrum is named, however many there are.
    if (!unsearched_.empty()) {
      reportProblem(fileName, "spectrum " + unsearched_ +
                                  " holds values that are not finite; its peaks are not marked");
    }
    if (plot::hasUnshowableValues(chart)) {
      reportProblem(fileName, "values at or below zero are left out of the log scale");
    }
    return draw(chart, *settings, out) ? exitClean : exitFailure;
  }

 private:
  // The order matters. The file format comes before the size because the default size depends on
  // drawnFile, and sizeFits needs the size filled in. chooseImage comes last because it may send
  // queries to the terminal, which should not happen for options that are refused anyway.
  std::optional<PlotSettings> checkSettings() const {
    PlotSettings settings;
    // Either option is enough: --format alone draws the file onto standard output, and -o alone
    // takes the format from the name.
    settings.drawnFile = !output_.empty() || !format_.empty();
    if (!checkFileFormat(settings) || !checkSize(settings) || !sizeFits(settings) ||
        !checkSelection(settings) || !checkPeaks(settings)) {
      return std::nullopt;
    }
    if (!settings.drawnFile) settings.style = textStyle();
    if (!chooseImage(settings)) return std::nullopt;
    return settings;
  }

  // The steps of checkSettings, in its order; each is false once it has reported a problem.

  // The drawn file's format, from --format or else -o's name.
  [[nodiscard]] bool checkFileFormat(PlotSettings& settings) const {
    if (!settings.drawnFile) return true;
    // --format wins over the name, so -o a.png --format svg puts SVG into a.png.
    const auto format =
        !format_.empty() ? plot::formatNamed(format_) : plot::formatOfFileName(output_);
    if (!format) {
      reportProblem(output_,
                    "cannot tell the format from the name; give --format svg, png, "
                    "pdf or html");
      return false;
    }
    settings.format = *format;
    const bool toStandardOutput = output_.empty() || output_ == "-";
    // SVG is the one format let through to a terminal; PNG, PDF and HTML need a file or a
    // redirection.
    if (toStandardOutput && *format != FileFormat::svg && ::isatty(STDOUT_FILENO)) {
      reportProblem("standard output", std::string("is a terminal; a ") +
                                           plot::formatName(*format) +
                                           " goes into a file (-o FILE) or a redirection");
      return false;
    }
    return true;
  }

  [[nodiscard]] bool checkSize(PlotSettings& settings) const {
    if (!size_.empty()) {
      const auto size = plot::parseSize(size_);
      if (!size) {
        reportProblem("--size", quoted(size_) + " is not WIDTHxHEIGHT");
        return false;
      }
      settings.size = *size;
    } else {
      // The default for a drawn file is fixed, while a terminal chart follows the window, so only
      // the latter varies from run to run.
      settings.size = settings.drawnFile
                          ? ChartSize{plot::defaultFileChartWidth, plot::defaultFileChartHeight}
                          : terminalSize();
    }
    return true;
  }

  // The spectra and the ranges of the two axes.
  [[nodiscard]] bool checkSelection(PlotSettings& settings) const {
    if (!spectra_.empty()) {
      settings.spectra = plot::parseSpectrumList(spectra_);
      if (!settings.spectra) {
        reportProblem("--spectra",
                      quoted(spectra_) + " is not a list of spectrum numbers such as 1,3-5");
        return false;
      }
    }
    // Only checked here and parsed again in wavelengthAxis, which dereferences the result without
    // a test because a bad range has already been refused.
    if (!range_.empty() && !plot::parseRange(range_)) {
      reportProblem("--range", quoted(range_) + " is not MIN:MAX with MIN below MAX");
      return false;
    }
    if (!valueRange_.empty()) {
      const auto range = plot::parseRange(valueRange_);
      if (!range) {
        reportProblem("--y-range", quoted(valueRange_) + " is not MIN:MAX with MIN below MAX");
        return false;
      }
      // An open end counts as 1 and so passes: \":100\" is accepted, while \"0:100\" and \"-5:\"
      // are refused because a logarithm needs values above zero.
      if (logValues_ && (range->low.value_or(1) <= 0 || range->high.value_or(1) <= 0)) {
        reportProblem("--y-range",
                      quoted(valueRange_) + " reaches zero or below, which --log-y cannot show");
        return false;
      }
      settings.valueLimits = {range->low, range->high};
    }
    return true;
  }

  [[nodiscard]] bool checkPeaks(PlotSettings& settings) const {
    // A height alone would otherwise be ignored without a word, since peaks are looked for only
    // when --peaks is given.
    if (!peakHeight_.empty() && peakProminence_.empty()) {
      reportProblem("--peak-height", "marks peaks only with --peaks PROMINENCE");
      return false;
    }
    if (!peakProminence_.empty()) {
      process::PeakConditions conditions;
      // Reused for both options, so the prominence has to be stored before the height is parsed.
      double number = 0;
      if (!parseNumberOption("--peaks", peakProminence_, number)) return false;
      conditions.prominence = number;
      if (!peakHeight_.empty()) {
        if (!parseNumberOption("--peak-height", peakHeight_, number)) return false;
        conditions.height = number;
      }
      // Setting this is what turns the peak search on; reduce tests it to choose between streaming
      // a spectrum and holding it whole.
      settings.peaks = conditions;
    }
    return true;
  }

  // A terminal chart drawn as a picture: asked for by --image, or found by asking the terminal.
  [[nodiscard]] bool chooseImage(PlotSettings& settings) const {
    // True only for a kind named outright. With \"none\" both branches below are passed over and
    // the text chart stays; with \"auto\" the terminal must answer first.
    const bool pictureAsked = image_ == "sixel" || image_ == "kitty";
    // A named picture is refused when standard output is redirected, while \"auto\" quietly falls
    // back to text there.
    if (!settings.drawnFile && pictureAsked && ::isatty(STDOUT_FILENO) == 0) {
      reportProblem("standard output", "is not a terminal; --image " + image_ +
                                           " draws only on one (--format draws a file)");
      return false;
    }
    if (!settings.drawnFile && pictureAsked && ::isatty(STDOUT_FILENO) != 0 &&
        !terminalTakesQueries()) {
      // A picture asked for by name on a terminal that is asked nothing: its cells as the
      // platform reports them, else the usual cell.
      settings.image =
          image_ == "sixel" ? plot::TerminalImageKind::sixel : plot::TerminalImageKind::kitty;
      settings.imageSize = imagePixels(settings.size, std::nullopt);
    } else if (!settings.drawnFile && (pictureAsked || image_ == "auto") &&
               ::isatty(STDOUT_FILENO) != 0 && terminalTakesQueries()) {
      // The window's pixels are asked for only where the platform does not know them.
      const bool pixelsKnown = platformPixels().has_value();
      // Each question is skipped when its answer is not needed: support when the user named the
      // kind, pixels when the platform reports them. With a kind named and the pixels known, both
      // are skipped.
      const ProbeResult probe = probeTerminal(std::chrono::milliseconds(100),
                                              pictureAsked ? SupportQuery::skip : SupportQuery::ask,
                                              pixelsKnown ? PixelQuery::skip : PixelQuery::ask);
      if (pictureAsked) {
        settings.image =
            image_ == "sixel" ? plot::TerminalImageKind::sixel : plot::TerminalImageKind::kitty;
      } else if (probe.support != ImageSupport::none) {
        // Support is not none at this point, so whatever is not sixel is drawn as kitty.
        settings.image = probe.support == ImageSupport::sixel ? plot::TerminalImageKind::sixel
                                                              : plot::TerminalImageKind::kitty;
      }
      // In auto mode a terminal without picture support leaves image empty, and the text chart is
      // drawn in the size already chosen.
      if (settings.image) settings.imageSize = imagePixels(settings.size, probe.pixels);
    }
    return true;
  }

  // The window the chart goes to, less a line for the shell's prompt; 80 x 24 elsewhere.
  static ChartSize terminalSize() {
    winsize window{};
    // More than one row is required because one is taken away: a window of 120 x 40 gives 120 x
    // 39, and a window of one row would give a height of 0. The tests run in this order because
    // window holds an answer only once ioctl has succeeded.
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 &&
        window.ws_col > 0 && window.ws_row > 1) {
      return {window.ws_col, window.ws_row - 1};
    }
    return {80, 24};
  }

  // The window's size in cells and pixels, where the platform reports both.
  struct PlatformWindow {
    // Columns and rows are never zero in a returned value, since platformPixels gives nothing when
    // either is, so imagePixels may divide by them.
    int columns = 0;
    int rows = 0;
    WindowPixels pixels;
  };
  static std::optional<PlatformWindow> platformPixels() {
    // Many terminals report their cells but leave the pixel fields at zero, so a successful call
    // alone is not enough.
    winsize window{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 ||
        window.ws_row == 0 || window.ws_xpixel == 0 || window.ws_ypixel == 0) {
      return std::nullopt;
    }
    return PlatformWindow{window.ws_col, window.ws_row, {window.ws_xpixel, window.ws_ypixel}};
  }

  // The picture of a chart of `cells`: the window's pixels per cell as the platform reports
  // them, else as the terminal's reply gives them, else 10 x 20; within the sizes a drawing
  // may have.
  static ChartSize imagePixels(ChartSize cells, const std::optional<WindowPixels>& replied) {
    int cellWidth = 10;
    int cellHeight = 20;
    winsize window{};
    // The terminal's reply holds only pixels, so it is of use only when the number of cells is
    // known as well; otherwise the 10 x 20 cell stays.
    const bool cellsKnown =
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0;
    if (const auto platform = platformPixels()) {
      // A window 1200 pixels wide with 80 columns gives cells of 15, and 768 pixels over 24 rows
      // gives 32. The floor of 1 covers a window reported with fewer pixels than cells, where the
      // division gives 0.
      cellWidth = std::max(1, platform->pixels.width / platform->columns);
      cellHeight = std::max(1, platform->pixels.height / platform->rows);
    } else if (replied && cellsKnown) {
      cellWidth = std::max(1, replied->width / window.ws_col);
      cellHeight = std::max(1, replied->height / window.ws_row);
    }
    const auto side = [](int pixels) {
      return std::clamp(pixels, plot::smallestFileChartSide, plot::largestFileChartSide);
    };
    // A chart of 80 x 23 cells at 15 x 32 becomes 1200 x 736 before the limits apply. sizeFits has
    // already bounded the cells, which keeps the products small.
    return {side(cells.width * cellWidth), side(cells.height * cellHeight)};
  }

  // Applied to default sizes as well as to --size, because the size of a real window can also fall
  // outside what a text chart allows.
  bool sizeFits(const PlotSettings& settings) const {
    const ChartSize size = settings.size;
    if (settings.drawnFile) {
      if (size.width < plot::smallestFileChartSide || size.height < plot::smallestFileChartSide ||
          size.width > plot::largestFileChartSide || size.height > plot::largestFileChartSide) {
        reportProblem("--size", "a drawn chart measures from " +
                                    std::to_string(plot::smallestFileChartSide) + " to " +
                                    std::to_string(plot::largestFileChartSide) + " on each side");
        return false;
      }
      return true;
    }
    if (size.width > plot::largestTextChartSide || size.height > plot::largestTextChartSide) {
      reportProblem("--size", "a text chart measures at most " +
                                  std::to_string(plot::largestTextChartSide) + " cells each way");
      return false;
    }
    if (size.width < plot::smallestTextChartWidth || size.height < plot::smallestTextChartHeight) {
      const std::string least = std::to_string(plot::smallestTextChartWidth) + "x" +
                                std::to_string(plot::smallestTextChartHeight);
      // The subject follows where the size came from: without --size the window is at fault, so
      // the message names standard output instead of an option the user never gave.
      reportProblem(
          size_.empty() ? "standard output" : "--size",
          (size_.empty() ? "the terminal is too small for a chart" : "too small for a chart") +
              std::string("; it needs at least ") + least + " cells");
      return false;
    }
    return true;
  }

  // Called only for charts that are not drawn files. A picture gets a style too, because whether
  // there will be one is decided afterwards.
  plot::TextChartStyle textStyle() const {
    plot::TextChartStyle style;
    const bool utf8 = plot::environmentUsesUtf8();
    style.encoding = utf8 ? plot::TextEncoding::utf8 : plot::TextEncoding::ascii;
    // --ascii changes only the glyphs of the canvas. The text encoding still follows the
    // environment, so titles and labels can keep their UTF-8 characters.
    style.glyphs = utf8 && !ascii_ ? plot::CanvasGlyphs::braille : plot::CanvasGlyphs::ascii;
    const plot::ColourChoice choice = colour_ == "always"  ? plot::ColourChoice::always
                                      : colour_ == "never" ? plot::ColourChoice::never
                                                           : plot::ColourChoice::automatic;
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    const char* noColour = std::getenv("NO_COLOR");
    // Set but empty counts as not set, so NO_COLOR= leaves colours on.
    const bool noColourRequested = noColour != nullptr && *noColour != '\0';
    std::unique_ptr<plot::TerminalDescription> description;
    // The terminal description is loaded only when colours are forced, or on a terminal with no
    // NO_COLOR request. In the other cases chooseColours receives a null pointer.
    if (choice == plot::ColourChoice::always || (terminal && !noColourRequested)) {
      description = plot::loadTerminalDescription();
    }
    style.colours = plot::chooseColours(choice, terminal, noColourRequested, description.get());
    return style;
  }

  // Why the file's spectra cannot be drawn, or nothing.
  std::string spectraProblem(const SpectrumReader& reader) const {
    return spectraObstacle(reader, allowShort_, "draws them so");
  }

  // The wavelengths shown: the file's own, or what --range asks, either end left open.
  std::optional<plot::AxisSpan> wavelengthAxis(const SpectrumHeader& header,
                                               const std::string& fileName) const {
    const auto extent = plot::wavelengthExtent(header.startWavelength, header.endWavelength);
    if (!extent) {
      reportProblem(fileName, "the wavelengths are not finite (" + fileExtent(header) + ")");
      return std::nullopt;
    }
    // The file's own extent may have equal ends, as with a single point, and is widened to give
    // the axis a length. A range from the user is not widened.
    if (range_.empty()) return plot::widenedIfDegenerate(*extent);
    const auto range = plot::parseRange(range_);
    // An open end comes from the file, which can cross the other one: for a file from 400 to 2500,
    // \"3000:\" becomes 3000 to 2500 and is refused as outside. Written as a negation, the test
    // below also refuses a NaN.
    const plot::AxisSpan axis{range->low.value_or(extent->low), range->high.value_or(extent->high)};
    if (!(axis.low < axis.high)) {
      reportOutsideRange(header, fileName);
      return std::nullopt;
    }
    return axis;
  }

  // The ends are given in the file's order, so a falling grid reads from the high wavelength to
  // the low one.
  static std::string fileExtent(const SpectrumHeader& header) {
    std::string text = "from ";
    appendNumber(text, header.startWavelength);
    text += " to ";
    appendNumber(text, header.endWavelength);
    return text;
  }

  // Used for both ways a range can miss: an axis whose ends cross, and an axis that lies between
  // two points.
  void reportOutsideRange(const SpectrumHeader& header, const std::string& fileName) const {
    reportProblem(fileName, "no point lies within --range " + range_ +
                                " (the file's wavelengths run " + fileExtent(header) + ")");
  }

  // Twice as many bins as the drawing has columns at most, so that each column gathers whole
  // bins and narrow peaks keep their place within a fraction of a column.
  // An HTML page keeps more, for zooming in.
  static int binBudget(const PlotSettings& settings, std::int64_t spectra) {
    // The picture comes first because it replaces the text chart while drawnFile is false; the
    // last lines would otherwise count bins for character cells.
    if (settings.image) return 2 * settings.imageSize.width;
    if (settings.drawnFile && settings.format == FileFormat::html) {
      return plot::planHtmlPage(settings.size.width, spectra).bins;
    }
    if (settings.drawnFile) return 2 * settings.size.width;
    // A canvas of one cell is made only to ask how many dots these glyphs put side by side. With 2
    // dots to a cell, 80 cells have 160 dot columns and get 320 bins.
    const plot::DotCanvas cell(1, 1, settings.style.glyphs);
    return 2 * settings.size.width * cell.dotColumns();
  }

  // The first `drawnCount` chosen spectra reduced on the worker threads, in batches of about a
  // block of values each, and stored in the file's order.
  // With `peaks`, each spectrum is read whole, as `spectra peaks` reads it, and its peaks found
  // by the same finder before its bins in view are reduced.
  bool reduce(const SpectrumReader& reader, const ChosenSpectra& chosen, std::int64_t drawnCount,
              const std::optional<process::PeakConditions>& peaks, ChartBuilder& builder,
              std::string& error) {
    const SpectrumLayout& layout = reader.layout();
    const plot::BinLayout& bins = builder.layout();
    const int threads = workerThreads();
    const std::size_t window = SpectrumReader::defaultWindow;
    // One cursor for each worker, opened at its first spectrum and moved on for later ones. A
    // worker touches only its own entry, so no lock is needed.
    std::vector<std::optional<ValueCursor>> cursors(static_cast<std::size_t>(threads));
    struct Held {
      std::vector<float> singles;
      std::vector<double> values;
    };
    // Left empty without --peaks; only the branch that tests peaks may index it.
    std::vector<Held> whole(peaks ? static_cast<std::size_t>(threads) : 0);
    const auto make = [&](int worker, std::int64_t drawn, std::string& text) {
      // Both branches append the same bins first, so store can read them alike; only this one adds
      // a status byte and peaks behind them.
      if (peaks) {
        findAndReduce(reader, chosen.spectrum(drawn), *peaks, builder,
                      cursors[static_cast<std::size_t>(worker)],
                      whole[static_cast<std::size_t>(worker)].singles,
                      whole[static_cast<std::size_t>(worker)].values, text);
        return;
      }
      // The position of the first value in view, counted over the whole file in 64 bits. For the
      // fourth spectrum (3, from 0) of 1000 points with a view starting at point 200 it is 3 *
      // 1000 + 200 = 3200.
      const std::int64_t first =
          chosen.spectrum(drawn) * std::int64_t{layout.points()} + bins.firstPoint();
      std::optional<ValueCursor>& cursor = cursors[static_cast<std::size_t>(worker)];
      if (!cursor) {
        cursor.emplace(reader.valuesFrom(first, window));
      } else {
        cursor->skipTo(first);
      }
      plot::EnvelopeReducer reducer = builder.reducer();
      // Past the values the file holds (--allow-short) every value reads as 0.
      const std::int64_t wanted = bins.endPoint() - bins.firstPoint();
      // With 3500 values present, a first of 3200 and 600 wanted, 300 are read and 300 become
      // zeros. When the spectrum starts beyond the end of the file the difference is negative, and
      // the clamp makes it 0, so nothing is read.
      const std::int64_t held = std::clamp<std::int64_t>(layout.valuesPresent - first, 0, wanted);
      float values[4096];
      for (std::int64_t left = held; left > 0;) {
        // Blocks of at most 4096: 10000 values are read as 4096, 4096 and 1808.
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(left, 4096));
        cursor->read(values, static_cast<std::int64_t>(count));
        reducer.add(std::span<const float>(values, count));
        left -= static_cast<std::int64_t>(count);
      }
      // The zeros follow the values that were read, so the reducer gets exactly one value for each
      // point in view. The count is 0 when the file holds them all.
      reducer.addRepeated(0, wanted - held);
      appendBins(text, reducer.bins());
    };
    // One buffer reused for each spectrum, as is the stored counter. Both rely on store running
    // for one spectrum at a time and in drawing order.
    std::vector<plot::ColumnEnvelope> envelopes(static_cast<std::size_t>(bins.binCount()));
    std::int64_t stored = 0;
    // Where the bins end in a unit's text. With --peaks a PeakSearch byte stands at this offset
    // and the FoundPeak entries start one byte later. The size is fixed by the layout, so no
    // length needs to be sent.
    const std::size_t binBytes = envelopes.size() * sizeof(plot::ColumnEnvelope);
    const plot::AxisSpan axis = bins.axis();
    const auto store = [&](const std::string& text) {
      std::memcpy(envelopes.data(), text.data(), binBytes);
      if (peaks) {
        // The emptiness test keeps the first spectrum that could not be searched; later ones do
        // not overwrite it.
        if (static_cast<PeakSearch>(text[binBytes]) == PeakSearch::notFinite &&
            unsearched_.empty()) {
          unsearched_ = std::to_string(chosen.spectrum(stored) + 1);
        }
        // The number of peaks follows from the length: with entries of 8 bytes, 24 bytes after the
        // status byte are 3 peaks. A spectrum that was not searched ends at that byte and gives 0.
        const std::size_t count = (text.size() - binBytes - 1) / sizeof(FoundPeak);
        for (std::size_t at = 0; at < count; ++at) {
          FoundPeak peak;
          // Copied because the status byte shifts the entries off their alignment.
          std::memcpy(&peak, text.data() + binBytes + 1 + at * sizeof(FoundPeak), sizeof peak);
          const auto wavelength = static_cast<double>(peak.wavelength);
          // Peaks were found over the whole spectrum, so those outside the view are dropped here.
          // A peak exactly at either end of the axis is kept.
          if (wavelength < axis.low || wavelength > axis.high) continue;
          // The peak refers to its spectrum by position among those drawn, not by number in the
          // file, so this must run before stored is advanced below.
          builder.chart().peaks.push_back({peak.wavelength, peak.value, static_cast<int>(stored)});
        }
      }
      // The spectrum's number in the file, from 0, used for its title. The counter moves on only
      // here, after the warning and the peaks have used its old value.
      const std::int64_t number = chosen.spectrum(stored++);
      return builder.store(envelopes, layout.title(number), error, number);
    };
    // The batch is sized by the points in view, so short spectra travel many at a time and long
    // ones few.
    const std::int64_t batch = unitsPerBatch(valuesPerBatch, bins.endPoint() - bins.firstPoint());
    runOrdered({drawnCount, threads, batch}, make, store);
    // Success is judged by the message alone, so a step that stops the work has to leave a text in
    // error.
    return error.empty();
  }

  // One spectrum read whole: its peaks found, its bins in view reduced, both appended to text.
  static void findAndReduce(const SpectrumReader& reader, std::int64_t spectrum,
                            const process::PeakConditions& conditions, const ChartBuilder& builder,
                            std::optional<ValueCursor>& cursor, std::vector<float>& singles,
                            std::vector<double>& values, std::string& text) {
    // Searches the whole spectrum even when --range shows part of it, because a peak's prominence
    // depends on the values around it. Cutting the data first could change which peaks qualify,
    // and the marks would no longer match the list that the peaks command gives.
    const std::int64_t points = reader.layout().points();
    const std::int64_t start = spectrum * points;
    if (!cursor) {
      cursor.emplace(reader.valuesFrom(start, SpectrumReader::defaultWindow));
    } else {
      cursor->skipTo(start);
    }
    // The buffers belong to the worker and keep their memory from one spectrum to the next.
    singles.resize(static_cast<std::size_t>(points));
    // Past the values the file holds (--allow-short) every value reads as 0.
    cursor->read(singles.data(), points);
    const plot::BinLayout& bins = builder.layout();
    plot::EnvelopeReducer reducer = builder.reducer();
    // Only the part in view goes to the reducer. The spectrum is in memory from its first point,
    // so the layout's point numbers serve directly as offsets.
    reducer.add(std::span<const float>(singles).subspan(
        static_cast<std::size_t>(bins.firstPoint()),
        static_cast<std::size_t>(bins.endPoint() - bins.firstPoint())));
    // Must come before the status byte, since store expects the bins at the front. They are added
    // before the finiteness test too, so a spectrum that cannot be searched still has its line.
    appendBins(text, reducer.bins());
    // The search works on doubles; the single-precision copy stays for the heights shown at the
    // marks.
    values.assign(singles.begin(), singles.end());
    // Returning here leaves no peak entries behind the status byte, which store reads as a count
    // of 0.
    if (!nonFiniteProblem(values).empty()) {
      text += static_cast<char>(PeakSearch::notFinite);
      return;
    }
    text += static_cast<char>(PeakSearch::done);
    for (const process::Peak& peak : process::findPeaks(values, conditions)) {
      const FoundPeak found{reader.wavelength(static_cast<std::int32_t>(peak.index)),
                            singles[static_cast<std::size_t>(peak.index)]};
      text.append(reinterpret_cast<const char*>(&found), sizeof found);
    }
  }

  // The three outputs share one ending: a renderer that fails returns before finish, so an
  // incomplete temporary file is never renamed into place.
  static bool draw(const plot::Chart& chart, const PlotSettings& settings, OutputFile& out) {
    std::string error;
    if (settings.drawnFile) {
      // Returning false once a write has failed tells the renderer to stop, instead of drawing the
      // rest into an output that is already lost.
      const plot::ByteWriter writer = [&](std::string_view bytes) {
        out.write(bytes);
        return !out.failed();
      };
      const auto status = settings.format == FileFormat::html
                              ? plot::writeHtmlChart(chart, settings.size.width,
                                                     settings.size.height, writer, error)
                              : plot::drawFileChart(chart, settings.format, settings.size.width,
                                                    settings.size.height, writer, error);
      if (status == plot::FileChartStatus::failed) {
        reportProblem(out.name(), error);
        return false;
      }
    } else if (settings.image) {
      std::string bytes;
      // The picture is built whole before the first byte is written, so a failure leaves no half
      // escape sequence on the terminal.
      if (!plot::composeTerminalImage(chart, *settings.image, settings.imageSize.width,
                                      settings.imageSize.height, bytes, error)) {
        reportProblem(out.name(), error);
        return false;
      }
      out.write(bytes);
    } else {
      std::string text;
      if (!plot::composeTextChart(chart, settings.size.width, settings.size.height, settings.style,
                                  text, error)) {
        reportProblem(out.name(), error);
        return false;
      }
      out.write(text);
    }
    // Writes are buffered, so an error such as a full disk may appear only now; without this test
    // a lost chart would count as drawn.
    if (const int failure = out.finish(); failure != 0) {
      reportError(out.name(), failure);
      return false;
    }
    return true;
  }

  // For the members without an initial value, empty means the option was not given; the checks and
  // the label defaults rely on that.
  std::string output_;
  std::string format_;
  std::string size_;
  std::string spectra_;
  std::string range_;
  std::string title_;
  std::string wavelengthLabel_;
  std::string valueLabel_;
  std::string xUnits_;
  std::string yUnits_;
  // The members that start as \"auto\" are compared by text, so the default must remain one of the
  // choices listed in describe.
  std::string colour_ = "auto";
  std::string wavelengthDirection_ = "auto";
  std::string valueRange_;
  std::string image_ = "auto";
  std::string peakProminence_;
  std::string peakHeight_;
  std::string unsearched_;  // the first spectrum whose peaks could not be looked for
  bool logValues_ = false;
  bool ascii_ = false;
  bool allowShort_ = false;
  std::vector<std::string> files_;
  SourceChoice source_;
};

}  // namespace

std::unique_ptr<Command> makePlotCommand() { return std::make_unique<PlotCommand>(); }

}  // namespace specrange
