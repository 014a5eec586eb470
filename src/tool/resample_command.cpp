#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "process/linear_resample.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/spectrum_pass.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

std::string shown(double value) {
  std::string text;
  appendNumber(text, static_cast<float>(value));
  return text;
}

class ResampleCommand final : public Command {
 public:
  std::string name() const override { return "resample"; }
  std::string summary() const override {
    return "Interpolate the spectra linearly onto an even grid";
  }

  void describe(CommandDescription& description) override {
    description.text("--step", step_, "Spacing of the new grid (positive)");
    description.text("--points", points_, "Points of the new grid, from --from to --to");
    description.text("--from", from_, "First wavelength (default: the grid's lower end)");
    description.text("--to", to_, "Last wavelength (default: the grid's upper end)");
    options_.describe(description);
  }

  int run() override {
    if (step_.empty() == points_.empty()) {
      reportProblem("resample", "give one of --step and --points");
      return exitFailure;
    }
    double step = 0;
    std::int64_t points = 0;
    double from = 0;
    double to = 0;
    if ((!step_.empty() && !parseNumberOption("--step", step_, step)) ||
        (!points_.empty() && !parseCountOption("--points", points_, points, 1,
                                               std::numeric_limits<std::int64_t>::max())) ||
        (!from_.empty() && !parseNumberOption("--from", from_, from)) ||
        (!to_.empty() && !parseNumberOption("--to", to_, to))) {
      return exitFailure;
    }
    if (!step_.empty() && !(step > 0)) {
      reportProblem("--step", "the step must be positive");
      return exitFailure;
    }
    SpectrumPass pass;
    if (!pass.open(options_)) return exitFailure;
    const SpectrumHeader& header = pass.layout().header;
    sourcePoints_ = header.pointCount;
    falling_ = header.increment < 0;
    reader_ = &pass.reader();
    const double low = sourceWavelength(0);
    const double high = sourceWavelength(sourcePoints_ - 1);
    if (sourcePoints_ > 1 && !(high > low)) {
      reportProblem(pass.fileName(), "INC is 0: the grid has no extent to interpolate across");
      return exitFailure;
    }
    if (from_.empty()) from = low;
    if (to_.empty()) to = high;
    if (from < low || from > high || to < low || to > high) {
      reportProblem(pass.fileName(), "the new grid from " + shown(from) + " to " + shown(to) +
                                         " lies outside it: the source grid runs from " +
                                         shown(low) + " to " + shown(high));
      return exitFailure;
    }
    // As many steps as fit; a step that divides the span up to rounding reaches its end. The
    // count is checked as a double first: a tiny step asks for more than any integer holds.
    const double asked = step_.empty() ? static_cast<double>(points)
                                       : std::floor(std::fabs(to - from) / step * (1 + 1e-12)) + 1;
    if (const std::string problem = process::gridSizeProblem(
            step_.empty() ? "--points " + points_ : "--step " + step_, asked, sourcePoints_);
        !problem.empty()) {
      reportProblem(pass.fileName(), problem);
      return exitFailure;
    }
    const auto count = static_cast<std::int64_t>(asked);
    double increment = 0;
    if (!step_.empty()) {
      increment = to >= from ? step : -step;
    } else if (count > 1) {
      increment = (to - from) / static_cast<double>(count - 1);
    }
    const OutputGrid target{count, static_cast<float>(from), static_cast<float>(increment)};
    // The values are taken at the wavelengths asked for, in double precision; the file's SWL
    // and INC are their nearest single-precision values. A rounding may carry the last just
    // past the source's end, where it takes the end's value.
    const auto wanted = [=](std::int64_t k) {
      return std::clamp(from + static_cast<double>(k) * increment, low, high);
    };
    if (sourcePoints_ > SpectrumPass::largestHeldSpectrum ||
        count > SpectrumPass::largestHeldSpectrum) {
      return stream(pass, target, wanted,
                    std::fabs(static_cast<double>(header.increment)) / std::fabs(increment));
    }
    return resampleHeld(pass, target, wanted);
  }

 private:
  // The source grid is taken rising: point r of it is the file's point r, or M - 1 - r on a
  // falling grid.
  std::int64_t filePoint(std::int64_t r) const { return falling_ ? sourcePoints_ - 1 - r : r; }
  double sourceWavelength(std::int64_t r) const {
    return static_cast<double>(reader_->wavelength(static_cast<std::int32_t>(filePoint(r))));
  }
  // The last rising point at or below x (the first when x lies below them all).
  std::int64_t pointAtOrBelow(double x) const {
    std::int64_t below = 0;
    std::int64_t above = sourcePoints_;  // first point known above x
    while (above - below > 1) {
      const std::int64_t middle = below + (above - below) / 2;
      (sourceWavelength(middle) <= x ? below : above) = middle;
    }
    return below;
  }
  // Spectra and a grid short enough to hold: each spectrum whole, as one piece of work.
  template <typename Wanted>
  int resampleHeld(const SpectrumPass& pass, const OutputGrid& target, Wanted wanted) const {
    const auto count = target.points;
    std::vector<double> grid(static_cast<std::size_t>(sourcePoints_));
    for (std::int64_t r = 0; r < sourcePoints_; ++r) {
      grid[static_cast<std::size_t>(r)] = sourceWavelength(r);
    }
    std::vector<double> wavelengths(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) wavelengths[static_cast<std::size_t>(k)] = wanted(k);
    return pass.writeSpectra(
        options_.output, target,
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          if (std::string why = nonFiniteProblem(values); !why.empty()) return why;
          std::vector<double> rising(values.begin(), values.end());
          if (falling_) std::reverse(rising.begin(), rising.end());
          result.resize(wavelengths.size());
          process::linearResample(grid, rising, wavelengths, result);
          return std::string();
        });
  }

  // Spectra or grids too long to hold: the new grid a stretch at a time, each from the stretch
  // of the source it spans. `sourcePerTarget` is the source's spacing in new steps.
  template <typename Wanted>
  int stream(const SpectrumPass& pass, const OutputGrid& target, Wanted wanted,
             double sourcePerTarget) const {
    // As many new points as span about stretchPoints source points: at a ratio of 0.1 each new
    // step crosses ten source points, so a tenth as many fit. The cap holds the new side to
    // stretchPoints when the new grid is the finer, and makes an infinite ratio fit the integer; a
    // NaN or a fit below 1 gives one point at a time.
    const auto fit = std::floor(static_cast<double>(SpectrumPass::stretchPoints) * sourcePerTarget);
    const std::int64_t stretch =
        target.points <= 1 || !(fit >= 1)
            ? 1
            : static_cast<std::int64_t>(std::min(fit, double{SpectrumPass::stretchPoints}));
    std::vector<double> wavelengths;
    std::vector<double> grid;
    std::vector<float> singles;
    std::vector<double> values;
    std::vector<double> result;
    return pass.streamSpectra(
        options_.output, target,
        [&](std::int64_t spectrum, const SpectrumPass::StretchWriter& write) {
          for (std::int64_t first = 0; first < target.points; first += stretch) {
            const std::int64_t count = std::min(stretch, target.points - first);
            wavelengths.resize(static_cast<std::size_t>(count));
            for (std::int64_t k = 0; k < count; ++k) {
              wavelengths[static_cast<std::size_t>(k)] = wanted(first + k);
            }
            // The new grid may fall, so the lowest wavelength can be the last of the stretch.
            const auto [lowest, highest] =
                std::minmax_element(wavelengths.begin(), wavelengths.end());
            const std::int64_t r0 = pointAtOrBelow(*lowest);
            // One point further, so that the highest wavelength has a neighbour on each side, but
            // not past the source's end. For 412 to 418 on 400, 410, 420, 430 this reads points 1
            // and 2.
            const std::int64_t r1 = std::min(pointAtOrBelow(*highest) + 1, sourcePoints_ - 1);
            // On a falling grid of 10 points, rising points 2 to 4 are file points 7 to 5, so the
            // read starts at 5.
            const std::int64_t fileFirst = std::min(filePoint(r0), filePoint(r1));
            pass.readStretch(spectrum, fileFirst, r1 - r0 + 1, singles, values);
            // Checked before the reversal, while value i is still file point fileFirst + i.
            if (std::string why = nonFiniteProblem(values, fileFirst); !why.empty()) return why;
            if (falling_) std::reverse(values.begin(), values.end());
            grid.resize(values.size());
            for (std::int64_t r = r0; r <= r1; ++r) {
              grid[static_cast<std::size_t>(r - r0)] = sourceWavelength(r);
            }
            result.resize(static_cast<std::size_t>(count));
            process::linearResample(grid, values, wavelengths, result);
            // A refused write ends this spectrum early, with no problem text from here.
            if (!write(result)) break;
          }
          return std::string();
        });
  }

  // Set by run() once the file is open. The reader is obtained from run()'s local pass, so the
  // helpers that use it belong within that call.
  const SpectrumReader* reader_ = nullptr;
  std::int64_t sourcePoints_ = 0;
  bool falling_ = false;
  // Kept as text so that empty can mean "not given", which a number could not show.
  std::string step_;
  std::string points_;
  std::string from_;
  std::string to_;
  PassOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeResampleCommand() { return std::make_unique<ResampleCommand>(); }

}  // namespace specrange
