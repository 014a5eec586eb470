/*
 * Fits bands to the chosen spectra and writes the estimates as text, CSV or JSON, with a file of
 * fitted curves on request. run() settles the options, the axis and the fitted range first,
 * because the fits on the worker threads only read them. Each worker fits one spectrum into its
 * own slot and formats its rows; the writer then takes the spectra in order, notes problems in a
 * tally and writes the rows. The slots outlive the table, since the curves are computed from them
 * after the table's output is finished.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "process/band_fit.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"
#include "tool/spectrum_pass.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

using process::BandResult;
using process::BandShape;
using process::BaselineKind;
using process::Estimate;
using process::FitResult;
using process::ModelLayout;

// Settled once in parseSettings. The choice also decides where a spectrum's rms, r2 and iterations
// go: into a second table for text, onto each band's row for CSV, into an object of their own for
// JSON.
enum class FitTable { text, csv, json };

// A measure at full precision ("nan" where there is none; JSON has null for it).
void appendMeasure(std::string& out, double value, FitTable table) {
  // Infinities take this way too, as JSON has no number for them either.
  if (!std::isfinite(value) && table == FitTable::json) {
    out += "null";
    return;
  }
  // The qualification is needed: unqualified, the name would find the three-argument function
  // here, which hides the one in the enclosing namespace.
  specrange::appendMeasure(out, value);
}

// Pads on the left: "band" at width 6 gets two spaces. Text as wide as the column or wider is
// written whole, so it shifts the line instead of losing digits; the comparison also keeps the
// unsigned subtraction from wrapping.
void appendRight(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

// The names of a band's columns: centre, height, fwhm and area, then a Voigt band's two widths
// or a pseudo-Voigt band's eta.
std::vector<std::string> columnNames(BandShape shape) {
  // appendRows and appendHeading pair these names with bandRow by position, so a column added here
  // needs its estimate there under the same shape test. A Voigt band has six names, which make
  // twelve columns with the errors.
  std::vector<std::string> names = {"centre", "height", "fwhm", "area"};
  if (shape == BandShape::voigt) names.insert(names.end(), {"fwhm_gauss", "fwhm_lorentz"});
  if (shape == BandShape::pseudoVoigt) names.push_back("eta");
  return names;
}

// A band's estimates in the order of columnNames.
std::vector<Estimate> bandRow(BandShape shape, const BandResult& band) {
  // The width and area come from the band's own estimates, not from its parameters, so these four
  // columns read the same way for all shapes.
  std::vector<Estimate> row = {band.parameters[0], band.parameters[1], band.fwhm, band.area};
  if (shape == BandShape::voigt) row.insert(row.end(), {band.parameters[2], band.parameters[3]});
  // Eta is the parameter at index 3; the one at index 2 gets no column of its own for this shape.
  if (shape == BandShape::pseudoVoigt) row.push_back(band.parameters[3]);
  return row;
}

// Joins the names of the parameters that ended at a bound; empty when there are none. The caller
// picks the separator to suit its table.
std::string boundNames(const BandResult& band, char separator) {
  std::string names;
  for (const std::string_view name : band.atBound) {
    if (!names.empty()) names += separator;
    names += name;
  }
  return names;
}

// The words go into the text summaries and the JSON "stop" field, so changing one changes the
// output format. The empty string is reached only by a value outside the enumerators.
std::string_view stopName(process::SolveStop stop) {
  switch (stop) {
    case process::SolveStop::converged: return "converged";
    case process::SolveStop::iterationCap: return "iteration cap";
    case process::SolveStop::failed: return "failed";
  }
  return "";
}

// What the fit of one spectrum left for the writer and the curves.
struct SpectrumFit {
  std::int64_t spectrum = 0;  // from 0
  std::string problem;        // why it was not fitted, or ""
  // To be read only while problem is empty; appendRows, noteFit and writeCurves each test that
  // first.
  FitResult result;
};

// Declared ahead because the class's methods take it by reference, for which an incomplete type is
// enough.
struct FitTally;

// Holds the options as typed and the settings derived from them. The methods that run during the
// fits are const and put their results into arguments, so the workers can share one object.
class FitCommand final : public Command {
 public:
  std::string name() const override { return "fit"; }
  std::string summary() const override {
    return "Fit Gaussian, Lorentzian, Voigt or pseudo-Voigt bands to the spectra, with errors";
  }

  // The defaults named in these texts are written by hand: they have to agree with the initial
  // values of the fields below and, for the prominence, with the factor 0.1 in fitOne.
  void describe(CommandDescription& description) override {
    description.text("--shape", shape_, "The band shape (default gauss)",
                     {"gauss", "lorentz", "voigt", "pseudo-voigt"});
    description.text("--centres", centres_,
                     "auto (the peaks found with --prominence, the default) or the bands' "
                     "centres in the axis' units, such as 1650,1545");
    description.text("--prominence", prominence_,
                     "With --centres auto: bands where peaks are at least this prominent "
                     "(default a tenth of the range of the fitted values)");
    description.text("--range", range_, "A:B, the part of the axis fitted (either order)");
    description.text("--baseline", baseline_,
                     "Fitted with the bands: none (the default), a constant or a straight line",
                     {"none", "constant", "linear"});
    description.text("--iterations", iterations_,
                     "The most iterations of the solver (default 200); a fit stopped there has "
                     "not converged");
    description.flag("--csv", csv_, "CSV with a header row, a row per band");
    description.flag("--json", json_, "One JSON object per band and per spectrum, a line each");
    description.text("--curves", curves_,
                     "Also write the fitted curve, each band and the baseline of every spectrum "
                     "as a spectrum file on the source's grid");
    options_.describe(description);
  }

  int run() override;

 private:
  bool parseSettings();
  bool chooseRange(const SpectrumPass& pass);
  void fitOne(std::span<const double> values, SpectrumFit& fit) const;
  void appendRows(std::string& out, const SpectrumFit& fit) const;
  void appendHeading(std::string& out) const;
  int writeCurves(const SpectrumPass& pass, const std::vector<SpectrumFit>& fits) const;
  void fitAll(const SpectrumPass& pass, OutputFile& out, std::vector<SpectrumFit>& fits,
              FitTally& tally) const;
  void noteFit(const SpectrumPass& pass, const SpectrumFit& fit, FitTally& tally) const;
  void appendFits(std::string& out, const FitTally& tally) const;

  // The options as typed. parseSettings and chooseRange turn them into the fields of the group
  // below.
  std::string shape_ = "gauss";
  std::string centres_ = "auto";
  std::string prominence_;
  std::string range_;
  std::string baseline_ = "none";
  std::string iterations_ = "200";
  // Empty when no curves are wanted.
  std::string curves_;
  bool csv_ = false;
  bool json_ = false;
  PassOptions options_;

  FitTable table_ = FitTable::text;
  // The shape and baseline shared by all fits. fitOne completes a copy with the number of bands
  // and the origin.
  ModelLayout layout_;
  // Empty for auto, which is how fitOne tells the two ways of starting apart.
  std::vector<double> centres_list_;
  // None when --prominence is not given; the threshold then follows from each spectrum's own range
  // of values.
  std::optional<double> prominence_value_;
  int maxIterations_ = 200;
  std::vector<double> x_;  // every point's wavelength
  // Both ends are fitted, so the number of points is last_ - first_ + 1.
  std::size_t first_ = 0;  // the fitted points: [first_, last_]
  std::size_t last_ = 0;
};

// Splits at commas. For "1650,1545" the pieces start at 0 and 5; the second finds no further
// comma, ends at the size 9 and sets start to 10, which ends the loop. Because start may equal the
// size, a trailing comma yields an empty piece that goes to the number parser and is not silently
// dropped.
bool parseList(const std::string& text, std::vector<double>& values) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    double value = 0;
    if (!parseNumberOption("--centres", text.substr(start, comma - start), value)) return false;
    values.push_back(value);
    start = comma + 1;
  }
  return true;
}

// Checks whatever can be judged without the spectra, so that run() can refuse bad options before
// opening a file. Each refusal is reported before false is returned.
bool FitCommand::parseSettings() {
  if (csv_ && json_) {
    reportProblem("fit", "give --csv or --json, not both");
    return false;
  }
  table_ = csv_ ? FitTable::csv : json_ ? FitTable::json : FitTable::text;
  if (!process::shapeNamed(shape_, layout_.shape)) {
    reportProblem("--shape", "'" + shape_ + "' is not gauss, lorentz, voigt or pseudo-voigt");
    return false;
  }
  // Any word but "linear" and "constant" ends as no baseline; the accepted words are listed in
  // describe.
  layout_.baseline = baseline_ == "linear"     ? BaselineKind::linear
                     : baseline_ == "constant" ? BaselineKind::constant
                                               : BaselineKind::none;
  if (!parseCountOption("--iterations", iterations_, maxIterations_)) return false;
  if (maxIterations_ < 1) {
    reportProblem("--iterations", "at least one iteration is needed");
    return false;
  }
  if (centres_ != "auto") {
    // Refused because it would have no effect: fitOne consults the prominence only when no centres
    // are given.
    if (!prominence_.empty()) {
      reportProblem("--prominence", "goes with --centres auto, not with centres given");
      return false;
    }
    if (!parseList(centres_, centres_list_)) return false;
  }
  if (!prominence_.empty()) {
    double value = 0;
    if (!parseNumberOption("--prominence", prominence_, value)) return false;
    prominence_value_ = value;
  }
  // The curves are opened after the table is finished, so the two outputs need separate names.
  if (!curves_.empty() && curves_ == options_.output) {
    reportProblem(curves_, "--curves and -o name one file");
    return false;
  }
  return true;
}

// Fills x_ with the whole axis, which writeCurves needs even when only a part is fitted, then
// narrows first_ and last_ to --range.
bool FitCommand::chooseRange(const SpectrumPass& pass) {
  const std::int64_t points = pass.layout().points();
  x_.resize(static_cast<std::size_t>(points));
  for (std::int64_t k = 0; k < points; ++k) {
    x_[static_cast<std::size_t>(k)] =
        static_cast<double>(pass.reader().wavelength(static_cast<std::int32_t>(k)));
  }
  first_ = 0;
  last_ = x_.size() - 1;
  if (range_.empty()) return true;
  const std::size_t colon = range_.find(':');
  double a = 0;
  double b = 0;
  if (colon == std::string::npos) {
    reportProblem("--range", "'" + range_ + "' is not A:B");
    return false;
  }
  if (!parseNumberOption("--range", range_.substr(0, colon), a) ||
      !parseNumberOption("--range", range_.substr(colon + 1), b)) {
    return false;
  }
  // Sorting the two ends lets "1700:1500" mean the same as "1500:1700".
  const double low = std::min(a, b);
  const double high = std::max(a, b);
  std::optional<std::size_t> first;
  // Compares wavelengths, not positions, so the axis may rise or fall. On 1700, 1650, 1600, 1550,
  // 1500 the range 1560:1660 keeps the positions 1 and 2: the first hit sets first, and each hit
  // moves last_ on.
  for (std::size_t k = 0; k < x_.size(); ++k) {
    if (x_[k] < low || x_[k] > high) continue;
    if (!first) first = k;
    last_ = k;
  }
  // Guarantees the fits at least one point; fitOne takes the front of the range and the extremes
  // of its values without checking.
  if (!first) {
    reportProblem(pass.fileName(), "no point lies within --range " + range_);
    return false;
  }
  first_ = *first;
  return true;
}

// Runs on the worker threads and changes nothing but fit. It leaves either a problem that says why
// there is no fit, or a result, which may still not have converged.
void FitCommand::fitOne(std::span<const double> values, SpectrumFit& fit) const {
  const std::span<const double> x(x_.data() + first_, last_ - first_ + 1);
  const std::span<const double> y = values.subspan(first_, last_ - first_ + 1);
  // Must come before the search for the extremes, since a nan has no place in the ordering that
  // minmax_element relies on. first_ tells where the slice begins in the spectrum.
  if (std::string why = nonFiniteProblem(y, static_cast<std::int64_t>(first_)); !why.empty()) {
    fit.problem = why;
    return;
  }
  const process::FitPoints points{x, y};
  ModelLayout layout = layout_;
  // The line's origin is the first fitted wavelength, not that of the whole axis, so it moves with
  // --range.
  if (layout.baseline == BaselineKind::linear) layout.origin = x.front();
  const std::vector<double> baseline = process::baselineStart(layout.baseline, points);
  std::vector<process::BandStart> starts;
  if (centres_list_.empty()) {
    const auto [low, high] = std::minmax_element(y.begin(), y.end());
    // Values from 0.2 to 1.2 give a default threshold of 0.1. It is taken from the fitted points
    // alone, so a tall peak outside --range does not raise it.
    starts = process::startsFromPeaks(points, prominence_value_.value_or(0.1 * (*high - *low)));
    if (starts.empty()) {
      fit.problem = "no peak is prominent enough to fit (see --prominence)";
      return;
    }
  } else {
    for (const double centre : centres_list_) {
      // The ends are put in order because the axis may fall. A centre on an end is accepted; a
      // single one outside leaves the whole spectrum unfitted.
      if (centre < std::min(x.front(), x.back()) || centre > std::max(x.front(), x.back())) {
        std::string shown;
        appendMeasure(shown, centre, FitTable::text);
        fit.problem = "the centre " + shown + " lies outside the fitted range";
        return;
      }
    }
    starts = process::startsAtCentres(points, centres_list_, layout, baseline);
  }
  // Has to be set before startParameters and fitBands, which take the layout to know the
  // parameters. With auto centres the number can differ from spectrum to spectrum.
  layout.bands = static_cast<int>(starts.size());
  fit.problem =
      process::fitBands(points, layout, process::startParameters(layout, starts, baseline),
                        maxIterations_, fit.result);
}

// The widths repeat those in appendRows and must change with them: 8, 6 and 13, then 14 and 19 for
// each estimate and its error. For four estimates the at_bound column follows after 159
// characters.
void FitCommand::appendHeading(std::string& out) const {
  const std::vector<std::string> names = columnNames(layout_.shape);
  if (table_ == FitTable::json) return;
  if (table_ == FitTable::csv) {
    // The order is that of the CSV case in appendRows. A Gaussian band has 3 + 8 + 5 = 16 fields.
    out += "spectrum,band,shape";
    for (const std::string& name : names)
      out.append(",").append(name).append(",").append(name).append("_error");
    out += ",at_bound,rms,r2,iterations,converged\n";
    return;
  }
  appendRight(out, "spectrum", 8);
  appendRight(out, "band", 6);
  appendRight(out, "shape", 13);
  for (const std::string& name : names) {
    appendRight(out, name, 14);
    appendRight(out, name + "_error", 19);
  }
  out += "  at_bound\n";
}

void FitCommand::appendRows(std::string& out, const SpectrumFit& fit) const {
  // An unfitted spectrum leaves no row in any format; noteFit reports it instead. A fit that did
  // not converge still gets its rows.
  if (!fit.problem.empty()) return;
  const FitResult& result = fit.result;
  const std::vector<std::string> names = columnNames(layout_.shape);
  // Counted from 1 in the output, from 0 inside.
  const std::string spectrum = std::to_string(fit.spectrum + 1);
  for (std::size_t b = 0; b < result.bands.size(); ++b) {
    const BandResult& band = result.bands[b];
    const std::vector<Estimate> row = bandRow(layout_.shape, band);
    const std::string number = std::to_string(b + 1);
    switch (table_) {
      case FitTable::text:
        appendRight(out, spectrum, 8);
        appendRight(out, number, 6);
        appendRight(out, process::shapeName(layout_.shape), 13);
        for (const Estimate& estimate : row) {
          appendShortMeasure(out, estimate.value, 14);
          appendShortMeasure(out, estimate.error, 19);
        }
        out += "  ";
        out += band.atBound.empty() ? "-" : boundNames(band, ',');
        break;
      case FitTable::csv:
        out.append(spectrum).append(",").append(number).append(",");
        out += process::shapeName(layout_.shape);
        for (const Estimate& estimate : row) {
          out += ',';
          appendMeasure(out, estimate.value, table_);
          out += ',';
          appendMeasure(out, estimate.error, table_);
        }
        // Joined by spaces, as a comma would split the field.
        out += "," + boundNames(band, ' ') + ",";
        appendMeasure(out, result.rms, table_);
        out += ',';
        appendMeasure(out, result.r2, table_);
        out += "," + std::to_string(result.iterations) + ",";
        out += result.converged() ? "true" : "false";
        break;
      case FitTable::json:
        out.append("{\"spectrum\":").append(spectrum).append(",\"band\":").append(number);
        out += ",\"shape\":\"";
        out += process::shapeName(layout_.shape);
        out += '"';
        for (std::size_t c = 0; c < row.size(); ++c) {
          out += ",\"" + names[c] + "\":";
          appendMeasure(out, row[c].value, table_);
          out += ",\"" + names[c] + "_error\":";
          appendMeasure(out, row[c].error, table_);
        }
        out += ",\"at_bound\":[";
        for (std::size_t k = 0; k < band.atBound.size(); ++k) {
          out += k > 0 ? ",\"" : "\"";
          out += band.atBound[k];
          out += '"';
        }
        out += "]}";
        break;
    }
    out += '\n';
  }
  // One object more per spectrum, after its bands. It has no "band" key, by which a reader of the
  // lines can tell it apart.
  if (table_ == FitTable::json) {
    out += "{\"spectrum\":" + spectrum + ",\"rms\":";
    appendMeasure(out, result.rms, table_);
    out += ",\"r2\":";
    appendMeasure(out, result.r2, table_);
    out += ",\"iterations\":" + std::to_string(result.iterations) + ",\"converged\":";
    out += result.converged() ? "true" : "false";
    out += ",\"stop\":\"";
    out += stopName(result.stop);
    out += "\"}\n";
  }
}

// What the writer learns of the fits as they come, for the end of the run.
struct FitTally {
  int unfitted = 0;  // not fitted, or not converged
  std::int64_t singular = 0;
  // Counted from 0, and meaningful only when singular is above 0.
  std::int64_t firstSingular = 0;
  std::vector<std::string> summaries;  // the text table's last part
};

// Called by fitAll's writer for one spectrum after another, so the reports and summaries keep the
// order of the rows. An unfitted spectrum returns early without a summary line; one that did not
// converge gets both a report and a line.
void FitCommand::noteFit(const SpectrumPass& pass, const SpectrumFit& fit, FitTally& tally) const {
  if (!fit.problem.empty()) {
    pass.reportSpectrumProblem(fit.spectrum, fit.problem);
    ++tally.unfitted;
    return;
  }
  const FitResult& result = fit.result;
  if (!result.converged()) {
    ++tally.unfitted;
    pass.reportSpectrumProblem(fit.spectrum, result.stop == process::SolveStop::iterationCap
                                                 ? "the fit stopped at the iteration cap (" +
                                                       std::to_string(maxIterations_) +
                                                       ") before converging"
                                                 : "the fit failed: " + result.solverMessage);
  }
  // The count before the increment picks out the first case: if spectra 3 and 7 are singular, 3 is
  // stored at count 0 and stays when 7 finds it at 1.
  if (result.singularCovariance && tally.singular++ == 0) tally.firstSingular = fit.spectrum;
  // CSV and JSON have these figures in their rows already.
  if (table_ != FitTable::text) return;
  std::string line;
  // The widths 8, 14, 14 and 11 match the heading in appendFits.
  appendRight(line, std::to_string(fit.spectrum + 1), 8);
  appendShortMeasure(line, result.rms, 14);
  appendShortMeasure(line, result.r2, 14);
  appendRight(line, std::to_string(result.iterations), 11);
  line += "  ";
  line += stopName(result.stop);
  line += '\n';
  // Kept back, because the band rows of later spectra are still to be written above this part.
  tally.summaries.push_back(std::move(line));
}

// The blank line parts the summaries from the band table. Nothing is added, not even the heading,
// when no spectrum was fitted.
void FitCommand::appendFits(std::string& out, const FitTally& tally) const {
  if (table_ != FitTable::text || tally.summaries.empty()) return;
  out += "\n";
  appendRight(out, "spectrum", 8);
  appendRight(out, "rms", 14);
  appendRight(out, "r2", 14);
  appendRight(out, "iterations", 11);
  out += "  stop\n";
  for (const std::string& line : tally.summaries) out += line;
}

void FitCommand::fitAll(const SpectrumPass& pass, OutputFile& out, std::vector<SpectrumFit>& fits,
                        FitTally& tally) const {
  const ChosenSpectra& spectra = pass.chosen();
  // A spectrum in single and double precision, and the solver's Jacobian of a few dozen
  // parameters per point.
  const int threads = pass.workersFor(pass.layout().points(), 4 + 8 + 8 * 40);
  // One set of buffers per thread, reused from spectrum to spectrum, so threads do not share them.
  struct Worker {
    std::vector<float> singles;
    std::vector<double> values;
  };
  std::vector<Worker> workers(static_cast<std::size_t>(threads));
  // Sized before the work starts and not resized during it: the workers hold references to their
  // slots, which a growing vector would invalidate.
  fits.assign(static_cast<std::size_t>(spectra.count()), SpectrumFit{});
  // The writer is given text but no unit number. Counting its calls finds the right slot only as
  // long as there is one call per unit, in order.
  std::int64_t written = 0;
  runOrdered(
      {.units = spectra.count(), .threads = threads, .batch = 1},
      [&](int worker, std::int64_t unit, std::string& unitText) {
        Worker& own = workers[static_cast<std::size_t>(worker)];
        SpectrumFit& fit = fits[static_cast<std::size_t>(unit)];
        // A unit is a position among the chosen spectra, not in the file. With the indices 4 and 8
        // chosen, unit 1 is spectrum 8, shown as 9.
        fit.spectrum = spectra.spectrum(unit);
        pass.read(fit.spectrum, own.singles, own.values);
        fitOne(own.values, fit);
        appendRows(unitText, fit);
      },
      [&](std::string& unitText) {
        // Problems are reported here and not in the worker, where their order would depend on the
        // threads.
        noteFit(pass, fits[static_cast<std::size_t>(written++)], tally);
        out.write(unitText);
        // A failed output is signalled by false; run() gets the reason from out.finish().
        return !out.failed();
      });
}

// The checks come before the output is opened, so refused options, an unsuitable input or a solver
// that does not load leave the output unopened.
int FitCommand::run() {
  if (!parseSettings()) return exitFailure;
  SpectrumPass pass;
  if (!pass.open(options_) || !pass.heldSpectraFit("fit") || !chooseRange(pass)) {
    return exitFailure;
  }
  // Loaded once, before any worker thread calls the solver.
  if (const std::string& problem = process::loadFitSolver(); !problem.empty()) {
    reportProblem("fit", problem);
    return exitFailure;
  }
  OutputFile out;
  if (const int error = out.open(options_.output, options_.files); error != 0) {
    reportProblem(out.name(), outputErrorText(error));
    return exitFailure;
  }
  std::string text;
  appendHeading(text);
  out.write(text);
  std::vector<SpectrumFit> fits;
  FitTally tally;
  fitAll(pass, out, fits, tally);
  text.clear();
  appendFits(text, tally);
  out.write(text);
  // Only a notice: singular covariances alone do not change the exit status.
  if (tally.singular > 0) {
    reportProblem(pass.fileName(),
                  "the covariance of " + std::to_string(tally.singular) +
                      (tally.singular == 1 ? " spectrum" : " spectra") + " (the first: spectrum " +
                      std::to_string(tally.firstSingular + 1) +
                      ") is singular: its bands trade off, and their errors are nan");
  }
  // Asked once after all fits, because the reads in fitAll hand back no status. It precedes
  // out.finish(), so a table with spectra that could not be read ends the run as a failure.
  if (pass.reader().file().readError() != 0) {
    reportError(pass.fileName(), pass.reader().file().readError());
    return exitFailure;
  }
  if (const int error = out.finish(); error != 0) {
    reportError(out.name(), error);
    return exitFailure;
  }
  // Any status but a clean one from the curves takes precedence over the count of unfitted
  // spectra.
  if (!curves_.empty()) {
    if (const int status = writeCurves(pass, fits); status != exitClean) return status;
  }
  return tally.unfitted > 0 ? exitWarnings : exitClean;
}

// The fitted curve, each band and the baseline of every fitted spectrum, on the source's grid.
int FitCommand::writeCurves(const SpectrumPass& pass, const std::vector<SpectrumFit>& fits) const {
  // The titles are collected first because the header needs the number of curves. The loop that
  // writes the curves must keep this order: the fit, its bands, the baseline. Two spectra with
  // three bands each and a baseline make 2 * (1 + 3 + 1) = 10 curves.
  std::vector<std::string> titles;
  for (const SpectrumFit& fit : fits) {
    if (!fit.problem.empty()) continue;
    const std::string number = std::to_string(fit.spectrum + 1);
    titles.push_back(number + ": fit");
    for (std::size_t b = 0; b < fit.result.bands.size(); ++b) {
      titles.push_back(number + ": band " + std::to_string(b + 1));
    }
    if (layout_.baseline != BaselineKind::none) titles.push_back(number + ": baseline");
  }
  const auto count = static_cast<std::int64_t>(titles.size());
  const OutputGrid grid = pass.sourceGrid();
  // Returns before the file is opened, so no empty file of curves is made.
  if (count == 0) {
    reportProblem(curves_, "no spectrum was fitted: no curves are written");
    return exitWarnings;
  }
  if (std::string problem = spectrumFileObstacle(count, grid.points); !problem.empty()) {
    reportProblem(curves_, problem);
    return exitFailure;
  }
  std::vector<std::string> inputs = options_.files;
  OutputFile out;
  if (const int error = out.open(curves_, inputs); error != 0) {
    reportProblem(out.name(), outputErrorText(error));
    return exitFailure;
  }
  std::string text;
  appendSpectrumFileHeader(text, count, grid.points);
  std::vector<float> curve(x_.size());
  const auto writeCurve = [&](const auto& valueAt) {
    // Runs over the whole axis, so the curves continue beyond --range. The model is evaluated in
    // double precision and narrowed only for the file.
    for (std::size_t k = 0; k < x_.size(); ++k) curve[k] = static_cast<float>(valueAt(x_[k]));
    appendSpectrumValues(text, curve);
    out.write(text);
    text.clear();
  };
  for (const SpectrumFit& fit : fits) {
    if (!fit.problem.empty()) continue;
    const FitResult& result = fit.result;
    const std::span<const double> parameters = result.parameters;
    // The fit's own layout is used, as the number of bands and the origin are not set in layout_.
    writeCurve([&](double x) { return process::modelValue(result.layout, parameters, x); });
    const auto perBand = static_cast<std::size_t>(process::bandParameters(result.layout.shape));
    // The bands lie one after another in the parameters, so band b starts at b * perBand: with
    // four parameters per band, the third starts at 8.
    for (std::size_t b = 0; b < result.bands.size(); ++b) {
      writeCurve([&](double x) {
        return process::bandValue(result.layout.shape, parameters.subspan(b * perBand, perBand), x);
      });
    }
    if (layout_.baseline != BaselineKind::none) {
      writeCurve([&](double x) { return process::baselineValue(result.layout, parameters, x); });
    }
  }
  appendSpectrumFileEnd(text, grid.start, grid.increment);
  // One line per curve, in the order in which the curves were written.
  for (const std::string& title : titles) text += title + '\n';
  out.write(text);
  if (const int error = out.finish(); error != 0) {
    reportError(out.name(), error);
    return exitFailure;
  }
  return exitClean;
}

}  // namespace

// Outside the unnamed namespace, as the class itself cannot be named from other source files.
std::unique_ptr<Command> makeFitCommand() { return std::make_unique<FitCommand>(); }

}  // namespace specrange
