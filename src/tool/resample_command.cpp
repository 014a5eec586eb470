#include <algorithm>
#include <cmath>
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
    int points = 0;
    double from = 0;
    double to = 0;
    if ((!step_.empty() && !parseNumberOption("--step", step_, step)) ||
        (!points_.empty() && !parseCountOption("--points", points_, points)) ||
        (!from_.empty() && !parseNumberOption("--from", from_, from)) ||
        (!to_.empty() && !parseNumberOption("--to", to_, to))) {
      return exitFailure;
    }
    if (!step_.empty() && !(step > 0)) {
      reportProblem("--step", "the step must be positive");
      return exitFailure;
    }
    if (!points_.empty() && points < 1) {
      reportProblem("--points", "the new grid needs one point at least");
      return exitFailure;
    }
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("resample")) return exitFailure;

    // The source grid as the reader gives each point's wavelength, rising: a falling grid is
    // taken mirrored, values and all.
    const SpectrumHeader& header = pass.layout().header;
    const auto sourcePoints = static_cast<std::size_t>(header.pointCount);
    const bool falling = header.increment < 0;
    std::vector<double> grid(sourcePoints);
    for (std::size_t k = 0; k < sourcePoints; ++k) {
      grid[falling ? sourcePoints - 1 - k : k] =
          static_cast<double>(pass.reader().wavelength(static_cast<std::int32_t>(k)));
    }
    const double low = grid.front();
    const double high = grid.back();
    if (sourcePoints > 1 && !(high > low)) {
      reportProblem(pass.fileName(), "INC is 0: the grid has no extent to interpolate across");
      return exitFailure;
    }
    if (from_.empty()) from = low;
    if (to_.empty()) to = high;
    const std::string gridText = "the source grid runs from " + shown(low) + " to " + shown(high);
    if (from < low || from > high || to < low || to > high) {
      reportProblem(pass.fileName(), "the new grid from " + shown(from) + " to " + shown(to) +
                                         " lies outside it: " + gridText);
      return exitFailure;
    }
    std::int64_t count = points;
    double increment = 0;
    if (!step_.empty()) {
      // As many steps as fit; a step that divides the span up to rounding reaches its end.
      const double steps = std::fabs(to - from) / step;
      count = static_cast<std::int64_t>(std::floor(steps * (1 + 1e-12))) + 1;
      increment = to >= from ? step : -step;
    } else if (count > 1) {
      increment = (to - from) / static_cast<double>(count - 1);
    }
    if (count > SpectrumPass::largestHeldSpectrum) {
      reportProblem("resample", "the new grid of " + std::to_string(count) +
                                    " points is longer than resample holds in memory (" +
                                    std::to_string(SpectrumPass::largestHeldSpectrum) +
                                    " points at most)");
      return exitFailure;
    }
    OutputGrid target{count, static_cast<float>(from), static_cast<float>(increment)};
    // The values are taken at the wavelengths asked for, in double precision; the file's SWL
    // and INC are their nearest single-precision values. A rounding may carry the last just
    // past the source's end, where it takes the end's value.
    std::vector<double> wavelengths(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
      wavelengths[static_cast<std::size_t>(k)] =
          std::clamp(from + static_cast<double>(k) * increment, low, high);
    }
    return pass.writeSpectra(
        options_.output, target,
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          if (std::string why = nonFiniteProblem(values); !why.empty()) return why;
          std::vector<double> rising(values.begin(), values.end());
          if (falling) std::reverse(rising.begin(), rising.end());
          result.resize(wavelengths.size());
          process::linearResample(grid, rising, wavelengths, result);
          return std::string();
        });
  }

 private:
  std::string step_;
  std::string points_;
  std::string from_;
  std::string to_;
  PassOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeResampleCommand() { return std::make_unique<ResampleCommand>(); }

}  // namespace specrange
