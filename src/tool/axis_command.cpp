/*
 * Moves the spectra of a file onto an even grid in another axis unit. run() settles the options
 * before it opens the file, converts the source's axis point by point, lays an even grid between
 * the converted ends and interpolates the values there linearly. The new grid is needed because
 * evenly spaced points are in general no longer even after the conversion. The parse helpers
 * report their own problem and return false, so run() just stops; newGrid() relies on the numbers
 * parseGridOptions() has stored.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "process/axis_conversion.h"
#include "process/linear_resample.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/spectrum_pass.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

using process::AxisConversion;
using process::AxisUnit;

constexpr std::string_view unitList = "nm, um, cm-1, ev or raman-shift";

// Narrowed to float first, so a message shows the axis value with a float's digits and no tail of
// double digits.
std::string shown(double value) {
  std::string text;
  appendNumber(text, static_cast<float>(value));
  return text;
}

// An unknown name is reported against the option and leaves `unit` as it was.
bool parseUnitOption(std::string_view option, const std::string& text, AxisUnit& unit) {
  if (const std::optional<AxisUnit> named = process::axisUnitNamed(text)) {
    unit = *named;
    return true;
  }
  reportProblem(option, "'" + text + "' is not a unit: give " + std::string(unitList));
  return false;
}

// The new grid: its points in the file's order, and the values at them in double precision.
struct NewGrid {
  OutputGrid grid;
  // Kept in double beside the grid's floats: run() multiplies the increment by the point number,
  // which would multiply a float's rounding error too.
  double from = 0;
  double increment = 0;
};

class AxisCommand final : public Command {
 public:
  std::string name() const override { return "axis"; }
  std::string summary() const override {
    return "Convert the wavelength axis between nm, um, cm-1, eV and Raman shift";
  }

  void describe(CommandDescription& description) override {
    description.text("--to", to_, "The new axis: nm, um, cm-1, ev or raman-shift").kind = "UNIT";
    description.text("--from", from_, "The axis the file holds (a spectrum file states none)")
        .kind = "UNIT";
    description.text("--excitation", excitation_, "The laser line in nm, for raman-shift");
    description.text("--points", points_, "Points of the new grid (default: the source's M)");
    description.text("--step", step_, "Spacing of the new grid instead (positive)");
    description.flag("--jacobian", jacobian_,
                     "Multiply by |d old / d new|, for densities per axis unit");
    options_.describe(description);
  }

  int run() override {
    AxisConversion conversion;
    if (to_.empty()) {
      reportProblem("axis", "--to is required: " + std::string(unitList));
      return exitFailure;
    }
    // The order matters: parseExcitation() looks at both units, so they must be parsed before it.
    // An empty --from passes here and is refused once the file is open, where the message can name
    // the file.
    if (!parseUnitOption("--to", to_, conversion.to) ||
        (!from_.empty() && !parseUnitOption("--from", from_, conversion.from)) ||
        !parseGridOptions() || !parseExcitation(conversion)) {
      return exitFailure;
    }
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("axis")) return exitFailure;
    if (from_.empty()) {
      reportProblem(pass.fileName(), "a spectrum file states no unit for its axis: give --from " +
                                         std::string(unitList));
      return exitFailure;
    }
    const std::int64_t points = pass.layout().points();
    // Converted once, ahead of the spectra, since they share one axis.
    std::vector<double> converted(static_cast<std::size_t>(points));
    for (std::int64_t r = 0; r < points; ++r) {
      const auto x = static_cast<double>(pass.reader().wavelength(static_cast<std::int32_t>(r)));
      // Tested before converting, so a value that stands for no real wavelength stops the command
      // before output starts. The message counts points from 1.
      if (!process::axisValueMaps(x, conversion.from, conversion.excitation)) {
        reportProblem(pass.fileName(), "its axis value " + shown(x) + " (point " +
                                           std::to_string(r + 1) + ") is no " +
                                           std::string(process::axisUnitName(conversion.from)) +
                                           " of a real wavelength");
        return exitFailure;
      }
      converted[static_cast<std::size_t>(r)] = process::convertAxis(x, conversion);
    }
    // Equal ends leave no span to interpolate over. A file of a single point is let through, as it
    // has no increment to speak of.
    if (points > 1 && !(converted.front() != converted.back())) {
      reportProblem(pass.fileName(), "INC is 0: the grid has no extent to interpolate across");
      return exitFailure;
    }
    const NewGrid target = newGrid(converted);
    // Must come before the vectors below are sized by the point count; a tiny --step could
    // otherwise ask for an enormous allocation.
    if (target.grid.points > SpectrumPass::largestHeldSpectrum) {
      reportProblem("axis", "a new grid of more than " +
                                std::to_string(SpectrumPass::largestHeldSpectrum) +
                                " points is more than axis holds in memory");
      return exitFailure;
    }
    // The interpolation takes both axes rising; a falling converted axis is taken mirrored.
    const bool falling = converted.back() < converted.front();
    // Done after newGrid(), which needs the file's direction. For example 400 to 800 nm becomes
    // 25000 to 12500 cm-1: the target still runs downwards, while the interpolation gets 12500 to
    // 25000.
    if (falling) std::reverse(converted.begin(), converted.end());
    const double low = converted.front();
    const double high = converted.back();
    std::vector<double> wanted(static_cast<std::size_t>(target.grid.points));
    std::vector<double> factors(wanted.size(), 1.0);
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      // Rounding in the product can put the last point a hair outside the converted range; the
      // clamp keeps it within what the interpolation covers.
      wanted[k] = std::clamp(target.from + static_cast<double>(k) * target.increment, low, high);
      // Taken at the new grid's points, and worked out once for all spectra; without --jacobian
      // the factors stay 1.
      if (jacobian_) factors[k] = process::axisJacobian(wanted[k], conversion);
    }
    return pass.writeSpectra(
        options_.output, target.grid,
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          if (std::string why = nonFiniteProblem(values); !why.empty()) return why;
          // The values are read-only and may need reversing, so they are copied. The buffer is one
          // per thread, which keeps threads apart and reuses its memory from spectrum to spectrum.
          thread_local std::vector<double> rising;
          rising.assign(values.begin(), values.end());
          // The values must be mirrored exactly when the axis was, or they would pair with the
          // wrong points.
          if (falling) std::reverse(rising.begin(), rising.end());
          result.resize(wanted.size());
          process::linearResample(converted, rising, wanted, result);
          for (std::size_t k = 0; k < result.size(); ++k) result[k] *= factors[k];
          return std::string();
        },
        // The converted source grid, the new one and its factors.
        SpectrumPass::heldBytesPerPoint + 3 * 8);
  }

 private:
  bool parseGridOptions() {
    if (!step_.empty() && !points_.empty()) {
      reportProblem("axis", "give --points or --step, not both");
      return false;
    }
    if ((!step_.empty() && !parseNumberOption("--step", step_, stepValue_)) ||
        (!points_.empty() && !parseCountOption("--points", points_, pointsValue_))) {
      return false;
    }
    // Negated so that NaN would be refused along with zero and negative steps.
    if (!step_.empty() && !(stepValue_ > 0)) {
      reportProblem("--step", "the step must be positive");
      return false;
    }
    if (!points_.empty() && pointsValue_ < 1) {
      reportProblem("--points", "the new grid needs one point at least");
      return false;
    }
    return true;
  }

  bool parseExcitation(AxisConversion& conversion) const {
    // conversion.from counts only where --from was given; otherwise it still holds its default,
    // which says nothing about the file.
    const bool raman = conversion.to == AxisUnit::ramanShift ||
                       (!from_.empty() && conversion.from == AxisUnit::ramanShift);
    if (raman && excitation_.empty()) {
      reportProblem("axis", "raman-shift needs --excitation, the laser line in nm");
      return false;
    }
    // A laser line that would have no effect is refused rather than silently ignored.
    if (!raman && !excitation_.empty()) {
      reportProblem("--excitation", "only raman-shift takes a laser line");
      return false;
    }
    if (!raman) return true;
    if (!parseNumberOption("--excitation", excitation_, conversion.excitation)) return false;
    if (!(conversion.excitation > 0)) {
      reportProblem("--excitation", "the laser line must be a positive wavelength in nm");
      return false;
    }
    return true;
  }

  // From the converted first point to the converted last, in the direction they run.
  NewGrid newGrid(const std::vector<double>& converted) const {
    NewGrid target;
    target.from = converted.front();
    // Signed: negative where the converted axis falls, which gives the increment its direction.
    // From 25000 to 12500 with --step 100 there are 125 steps, so 126 points with increment -100;
    // --points 126 gives the same grid.
    const double span = converted.back() - converted.front();
    std::int64_t count = static_cast<std::int64_t>(converted.size());
    if (!points_.empty()) count = pointsValue_;
    if (!step_.empty()) {
      // As many steps as fit; a step that divides the span up to rounding reaches its end.
      const double steps = std::floor(std::fabs(span) / stepValue_ * (1 + 1e-12));
      const auto most = static_cast<double>(SpectrumPass::largestHeldSpectrum);
      // Capped before the cast, since a double too large for the integer type has no defined
      // conversion. The added 1 still leaves a capped count above the limit, so run() refuses it.
      count = static_cast<std::int64_t>(std::min(steps, most)) + 1;
      target.increment = span >= 0 ? stepValue_ : -stepValue_;
    } else if (count > 1) {
      // Reached with two points or more, so the divisor is never 0; a single point keeps increment
      // 0.
      target.increment = span / static_cast<double>(count - 1);
    }
    target.grid = {count, static_cast<float>(target.from), static_cast<float>(target.increment)};
    return target;
  }

  // The options are held as text, where empty means not given.
  std::string to_;
  std::string from_;
  std::string excitation_;
  std::string points_;
  std::string step_;
  bool jacobian_ = false;
  // Meaningful only after parseGridOptions() has succeeded, and only where the matching text is
  // not empty.
  double stepValue_ = 0;
  int pointsValue_ = 0;
  PassOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeAxisCommand() { return std::make_unique<AxisCommand>(); }

}  // namespace specrange
