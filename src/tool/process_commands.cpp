/*
 * Three commands that each rewrite spectra on their source grid: a sliding polynomial fit, a
 * baseline fit, and scaling or scatter correction. Each describe ties options to members, so it
 * has to come before run, which checks those members, opens a SpectrumPass and then tests the
 * settings against the file's layout. The pass drives the writing: it calls back with a spectrum,
 * and the callback fills the result and returns an empty string, or the reason it cannot. Settings
 * are checked before writing starts, so the callbacks are left with problems that depend on the
 * values themselves.
 */
#include <cmath>
#include <string>
#include <vector>

#include "process/arithmetic.h"
#include "process/baseline.h"
#include "process/normalize.h"
#include "process/savitzky_golay.h"
#include "process/scatter_correction.h"
#include "process/statistics.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/spectrum_pass.h"

namespace specrange {
namespace {

using process::SavitzkyGolayFilter;

// Runs one filter over every chosen spectrum, either on whole spectra or, past the size a pass
// will hold, on overlapping stretches.
class SmoothCommand final : public Command {
 public:
  std::string name() const override { return "smooth"; }
  std::string summary() const override {
    return "Smooth or differentiate the spectra (Savitzky-Golay)";
  }

  void describe(CommandDescription& description) override {
    description.text("--window", window_, "Points in the window: odd, greater than the order")
        .required = true;
    description.text("--order", order_, "Degree of the fitted polynomial").required = true;
    description.text("--deriv", derivative_, "Derivative to take (default 0), per wavelength unit");
    options_.describe(description);
  }

  int run() override {
    process::SavitzkyGolaySettings settings;
    constexpr int largestWindow = SavitzkyGolayFilter::largestWindow;
    // These ranges bound each count by itself: a window of 6, or an order of 4 with a window of 3,
    // gets through here. The combination is put to savitzkyGolayObstacle once the spacing is known
    // too.
    if (!parseCountOption("--window", window_, settings.window, 1, largestWindow) ||
        !parseCountOption("--order", order_, settings.order, 0, largestWindow - 1) ||
        !parseCountOption("--deriv", derivative_, settings.derivative)) {
      return exitFailure;
    }
    SpectrumPass pass;
    if (!pass.open(options_)) return exitFailure;
    // The spacing only scales a derivative; a grid without one cannot be differentiated.
    settings.delta = std::fabs(static_cast<double>(pass.layout().header.increment));
    // Plain smoothing needs no spacing, so 1 stands in for it. Without this, a file whose INC is 0
    // would be turned away below even for derivative 0.
    if (settings.derivative == 0) settings.delta = 1;
    if (settings.delta == 0) {
      reportProblem(pass.fileName(), "INC is 0, which gives no derivative");
      return exitFailure;
    }
    if (const std::string obstacle = process::savitzkyGolayObstacle(settings); !obstacle.empty()) {
      reportProblem("smooth", obstacle);
      return exitFailure;
    }
    // The filter needs one full window inside the spectrum: a window of 11 takes 11 points but not
    // 10.
    if (pass.layout().points() < settings.window) {
      reportProblem(pass.fileName(), "the spectra have " + std::to_string(pass.layout().points()) +
                                         " points, fewer than the window of " +
                                         std::to_string(settings.window));
      return exitFailure;
    }
    // Built only after the settings have passed the obstacle check, and shared by all spectra
    // since it depends on the settings alone.
    const SavitzkyGolayFilter filter(settings);
    if (pass.layout().points() > SpectrumPass::largestHeldSpectrum) return stream(pass, filter);
    return pass.writeSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          // A NaN or infinity would spread to every output point whose window covers it, so the
          // spectrum is refused instead.
          if (std::string why = nonFiniteProblem(values); !why.empty()) {
            return why;
          }
          result.resize(values.size());
          filter.apply(values, result);
          return std::string();
        });
  }

 private:
  // A spectrum too long to hold goes through in stretches, each read with the windows around
  // it: smoothing only ever looks half a window away.
  int stream(const SpectrumPass& pass, const SavitzkyGolayFilter& filter) const {
    const std::int64_t points = pass.layout().points();
    std::vector<float> singles;
    std::vector<double> values;
    std::vector<double> result;
    return pass.streamSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t spectrum, const SpectrumPass::StretchWriter& write) {
          // The last stretch takes what is left: if points is 2.5 times stretchPoints, the loop
          // runs three times and the final count is half a stretch.
          for (std::int64_t first = 0; first < points; first += SpectrumPass::stretchPoints) {
            const std::int64_t count = std::min(SpectrumPass::stretchPoints, points - first);
            // The range read is wider than the stretch written, so neighbouring stretches overlap
            // in what they read but not in what they write.
            const SavitzkyGolayFilter::PointRange range = filter.inputFor(first, count, points);
            pass.readStretch(spectrum, range.first, range.end - range.first, singles, values);
            // Passing range.first lets the check count positions from the start of the spectrum,
            // as values begins there and not at point 0. Earlier stretches have already been
            // handed to write when a later one fails here.
            if (std::string why = nonFiniteProblem(values, range.first); !why.empty()) {
              return why;
            }
            result.resize(static_cast<std::size_t>(count));
            filter.applyStretch(values, first, count, points, result);
            // A refused write ends the spectrum early, and the empty string returned then means
            // only that the values gave no problem.
            if (!write(result)) break;
          }
          return std::string();
        });
  }

  // Options stay text until run parses them, which is why the default derivative is a string.
  std::string window_;
  std::string order_;
  std::string derivative_ = "0";
  PassOptions options_;
};

// Fits a baseline to each whole spectrum and writes either that curve or the spectrum less the
// curve. It has no stretch-by-stretch path as smoothing has, so the spectra must fit in memory.
class BaselineCommand final : public Command {
 public:
  std::string name() const override { return "baseline"; }
  std::string summary() const override {
    return "Subtract (or write) a fitted baseline: asymmetric least squares or arPLS";
  }

  void describe(CommandDescription& description) override {
    description.text("--method", method_, "als (default) or arpls", {"als", "arpls"});
    description.text("--lambda", lambda_, "Smoothness: the weight of the second differences")
        .required = true;
    description.text("--p", p_, "als: the weight of points above the baseline, in (0, 1)");
    description.text("--iterations", iterations_, "Solves at most (default 10)");
    description.text("--keep", keep_, "corrected (default: y minus the baseline) or baseline",
                     {"corrected", "baseline"});
    options_.describe(description);
  }

  int run() override {
    process::BaselineSettings settings;
    settings.method =
        method_ == "arpls" ? process::BaselineMethod::arpls : process::BaselineMethod::als;
    // An empty p_ means the option was not given. It has no default, so als can insist on it and
    // arpls can refuse it.
    if (settings.method == process::BaselineMethod::als && p_.empty()) {
      reportProblem("baseline", "--p is required for als");
      return exitFailure;
    }
    if (settings.method == process::BaselineMethod::arpls && !p_.empty()) {
      reportProblem("baseline", "arpls sets its own weights and takes no --p");
      return exitFailure;
    }
    // The text of --p is parsed only when present; under arpls settings.p keeps its initial value.
    if (!parseNumberOption("--lambda", lambda_, settings.lambda) ||
        (!p_.empty() && !parseNumberOption("--p", p_, settings.p)) ||
        !parseCountOption("--iterations", iterations_, settings.iterations, 1)) {
      return exitFailure;
    }
    if (const std::string obstacle = process::baselineObstacle(settings); !obstacle.empty()) {
      reportProblem("baseline", obstacle);
      return exitFailure;
    }
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("baseline")) return exitFailure;
    // A second difference spans three neighbouring points, so a shorter spectrum gives the
    // smoothness penalty nothing to act on. The 3 in the message is written by hand and has to
    // follow the constant.
    if (pass.layout().points() < static_cast<std::int32_t>(process::smallestBaselineSpectrum)) {
      reportProblem(pass.fileName(), "a baseline needs 3 points at least; the spectra have " +
                                         std::to_string(pass.layout().points()));
      return exitFailure;
    }
    const bool corrected = keep_ != "baseline";
    // The last argument adds nine doubles, 72 bytes, per point to what the pass itself holds. It
    // has to follow the working arrays of the fit if those change.
    return pass.writeSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          if (std::string why = nonFiniteProblem(values); !why.empty()) return why;
          result.resize(values.size());
          if (process::fitBaseline(values, settings, result) != process::BaselineStatus::fitted) {
            // Every weight is positive under als, so the system is positive definite and only
            // rounding breaks it: a lambda so large that the weights vanish beside the penalty.
            return "no baseline: the solve broke down (a pivot of its factorisation came out "
                   "at or below 0, as it does where --lambda " +
                   lambda_ + " swamps the weights in double precision); try a smaller --lambda";
          }
          // At this point result holds the baseline, and the subtraction overwrites it in place: a
          // value of 5 over a baseline of 1.5 becomes 3.5. With --keep baseline the fit is left as
          // it is.
          if (corrected) {
            for (std::size_t k = 0; k < values.size(); ++k) result[k] = values[k] - result[k];
          }
          return std::string();
        },
        // The fit's bands (the penalty's and their factorisation), weights, next weights and
        // right side.
        SpectrumPass::heldBytesPerPoint + 9 * 8);
  }

 private:
  std::string method_ = "als";
  std::string lambda_;
  std::string p_;
  std::string iterations_ = "10";
  std::string keep_ = "corrected";
  PassOptions options_;
};

// Scales each spectrum on its own for three of its modes; scatter correction first needs a
// reference shared by all of them, so it takes a separate route.
class NormalizeCommand final : public Command {
 public:
  std::string name() const override { return "normalize"; }
  std::string summary() const override {
    return "Scale each spectrum by its largest magnitude or area, to unit variance, or by MSC";
  }

  void describe(CommandDescription& description) override {
    description.flag("--max", largest_, "Divide by the largest magnitude");
    description.flag("--area", area_, "Divide by the area (trapezoids over |INC|)");
    description.flag("--snv", snv_, "Subtract the mean, divide by the standard deviation");
    description.flag("--msc", msc_, "Multiplicative scatter correction against a reference");
    description.text("--reference", reference_,
                     "MSC: the first spectrum of this file (default: the mean of the spectra)");
    options_.describe(description);
  }

  int run() override {
    // Adding the flags as integers counts them: none gives 0 and --max with --snv gives 2, and
    // both are refused.
    if (int{largest_} + int{area_} + int{snv_} + int{msc_} != 1) {
      reportProblem("normalize", "give one of --max, --area, --snv and --msc");
      return exitFailure;
    }
    if (!reference_.empty() && !msc_) {
      reportProblem("--reference", "only --msc takes a reference");
      return exitFailure;
    }
    if (msc_) return correctScatter();
    // Exactly one flag is set and --msc has already left, so neither --max nor --area means --snv.
    const process::Normalization kind = largest_ ? process::Normalization::largest
                                        : area_  ? process::Normalization::area
                                                 : process::Normalization::snv;
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("normalize")) return exitFailure;
    // The magnitude keeps a descending grid from turning the area's sign: an INC of -0.5 counts as
    // 0.5.
    const double spacing = std::fabs(static_cast<double>(pass.layout().header.increment));
    return pass.writeSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          if (std::string why = nonFiniteProblem(values); !why.empty()) return why;
          result.resize(values.size());
          // The text from normalize is passed on as the callback's own answer, empty when the
          // spectrum was scaled.
          return process::normalize(values, kind, spacing, result);
        });
  }

 private:
  // Each spectrum fitted to the reference as a + b x reference and written as (y - a) / b.
  int correctScatter() const {
    // One stream cannot supply both inputs. The call to front() relies on options_.files holding
    // at least one entry by now.
    if (reference_ == "-" && options_.files.front() == "-") {
      reportProblem("normalize", "standard input can be the reference or the file, not both");
      return exitFailure;
    }
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("normalize")) return exitFailure;
    std::vector<double> reference;
    // Declared out here because its file name is needed for the message below, after fileReference
    // has returned. It stays unopened when the mean is used.
    SpectrumPass referencePass;
    if (reference_.empty() ? !meanReference(pass, reference)
                           : !fileReference(pass, referencePass, reference)) {
      return exitFailure;
    }
    // One reference serves every spectrum, so it is judged once, before any output is written.
    if (const std::string obstacle = process::scatterReferenceObstacle(reference);
        !obstacle.empty()) {
      reportProblem(reference_.empty() ? pass.fileName() : referencePass.fileName(), obstacle);
      return exitFailure;
    }
    return pass.writeSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          if (std::string why = nonFiniteProblem(values); !why.empty()) return why;
          result.resize(values.size());
          // For a reference of 1, 2, 3 and a spectrum of 3, 5, 7 the fit gives a = 1 and b = 2,
          // and the result is 1, 2, 3.
          return process::correctScatter(reference, values, result);
        });
  }

  // The mean of the chosen spectra, in one pass over them before the one that corrects them (a
  // standard input is kept in a file, so it reads twice too).
  static bool meanReference(const SpectrumPass& pass, std::vector<double>& reference) {
    process::PointStatistics statistics(static_cast<std::size_t>(pass.layout().points()));
    std::vector<float> singles;
    std::vector<double> values;
    for (std::int64_t n = 0; n < pass.chosen().count(); ++n) {
      // n counts through the chosen spectra, while reading and reporting use the spectrum's number
      // in the file.
      const std::int64_t spectrum = pass.chosen().spectrum(n);
      pass.read(spectrum, singles, values);
      // One non-finite value would enter the mean and through it every corrected spectrum, so the
      // whole run stops here.
      if (std::string why = nonFiniteProblem(values); !why.empty()) {
        pass.reportSpectrumProblem(spectrum, why);
        return false;
      }
      statistics.add(values);
    }
    // Copied out because statistics ends with this function. Spectra of 1, 3 and 3, 5 leave a
    // reference of 2, 4.
    reference.assign(statistics.mean().begin(), statistics.mean().end());
    return true;
  }

  // Fills reference from the first spectrum of the named file, once its grid is known to match,
  // and tells the main pass about this second input.
  bool fileReference(SpectrumPass& pass, SpectrumPass& referencePass,
                     std::vector<double>& reference) const {
    // Fresh options keep the main file's other settings, such as its output, away from the
    // reference; only allowShort carries over.
    PassOptions referenceOptions;
    referenceOptions.files = {reference_};
    referenceOptions.allowShort = options_.allowShort;
    if (!referencePass.open(referenceOptions)) return false;
    const SpectrumHeader& a = pass.layout().header;
    const SpectrumHeader& b = referencePass.layout().header;
    // Points are paired by index in the fit, so the grids must agree exactly, with no tolerance: a
    // start of 350 against 350.5 is refused.
    if (a.pointCount != b.pointCount || a.startWavelength != b.startWavelength ||
        a.increment != b.increment) {
      reportProblem(referencePass.fileName(), "its grid (M, SWL, INC) differs from " +
                                                  pass.fileName() +
                                                  "'s; resample one onto the other's grid first");
      return false;
    }
    pass.alsoReads(referencePass);
    std::vector<float> singles;
    // Reads straight into the caller's vector, so the check below runs on the very values the fit
    // will use.
    referencePass.read(0, singles, reference);
    if (std::string why = nonFiniteProblem(reference); !why.empty()) {
      referencePass.reportSpectrumProblem(0, why);
      return false;
    }
    return true;
  }

  bool largest_ = false;
  bool area_ = false;
  bool snv_ = false;
  bool msc_ = false;
  // Empty means that the mean of the chosen spectra is the reference.
  std::string reference_;
  PassOptions options_;
};

}  // namespace

// The classes sit in an unnamed namespace, so other source files can create them only through
// these functions.
std::unique_ptr<Command> makeSmoothCommand() { return std::make_unique<SmoothCommand>(); }
std::unique_ptr<Command> makeBaselineCommand() { return std::make_unique<BaselineCommand>(); }
std::unique_ptr<Command> makeNormalizeCommand() { return std::make_unique<NormalizeCommand>(); }

}  // namespace specrange
