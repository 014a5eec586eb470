/*
 * Converts the values of the chosen spectra to another optical quantity; three commands share one
 * class and differ only by their row in a table. Running one opens a pass, then converts whole
 * spectra or, past the limit for holding them, goes through them in stretches. Both ways count the
 * values that have no result in one tally, which becomes a single warning after a clean run. Such
 * values do not fail the command.
 */
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "process/quantity.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/spectrum_pass.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

using process::Quantity;
using process::QuantityScale;

// The values without a converted value over the whole run, and the first of them in the order
// the spectra are written.
class UndefinedTally {
 public:
  explicit UndefinedTally(const ChosenSpectra& chosen) : chosen_(chosen) {}

  // `firstPoint`: where the values counted begin in the spectrum, for a stretch of a long one.
  void add(std::int64_t spectrum, const process::UndefinedValues& found,
           std::int64_t firstPoint = 0) {
    if (found.count == 0) return;
    const std::int64_t drawn = chosen_.firstDrawn(spectrum);
    const std::lock_guard<std::mutex> held(lock_);
    count_ += found.count;
    // Strictly less keeps the first find in a long spectrum, since its later stretches share the
    // same drawn position; its stretches must therefore be added in rising order. A stretch
    // starting at point 1000 with its first undefined value at index 5 stores 1005, reported as
    // point 1006.
    if (drawn < firstDrawn_) {
      firstDrawn_ = drawn;
      spectrum_ = spectrum;
      point_ = firstPoint + found.first;
    }
  }

  // "N values WHERE have no WHAT and are written as NaN; the first: spectrum S, point P
  // (wavelength W)" on standard error, if any.
  void report(const SpectrumPass& pass, std::string_view where, std::string_view what) const {
    // The tally is read here without the lock, so every add must have finished.
    if (count_ == 0) return;
    const bool one = count_ == 1;
    std::string text = std::to_string(count_) + (one ? " value " : " values ") +
                       std::string(where) + (one ? " has no " : " have no ") + std::string(what) +
                       (one ? " and is" : " and are") + " written as NaN; the first: spectrum " +
                       std::to_string(spectrum_ + 1) + ", point " + std::to_string(point_ + 1) +
                       " (wavelength ";
    // The stored point counts from zero, as the reader takes it, while the text above counts from
    // one.
    appendNumber(text, pass.reader().wavelength(static_cast<std::int32_t>(point_)));
    text += ')';
    reportProblem(pass.fileName(), text);
  }

 private:
  const ChosenSpectra& chosen_;
  std::mutex lock_;
  std::int64_t count_ = 0;
  std::int64_t firstDrawn_ = INT64_MAX;
  std::int64_t spectrum_ = 0;
  std::int64_t point_ = 0;
};

struct QuantityRow {
  const char* name;
  Quantity quantity;
  const char* summary;
  const char* percentHelp;
  // Which values have no result, and what they lack, for the warning.
  const char* undefinedWhere;
  const char* undefinedWhat;
};

// By these formulas a transmittance of 0.1 has absorbance 1, and so has 10 percent: 2 - log10(10)
// = 1. A reflectance of 0.5 gives 0.5^2 / 1 = 0.25.
constexpr QuantityRow quantityRows[] = {
    {"absorbance", Quantity::absorbance, "Absorbance from transmittance: -log10(T)",
     "The transmittance is in percent: 2 - log10(T%)", "at or below zero", "absorbance"},
    {"transmittance", Quantity::transmittance, "Transmittance from absorbance: 10^-A",
     "Write the transmittance in percent: 10^(2 - A)", "", ""},
    {"kubelka-munk", Quantity::kubelkaMunk, "Kubelka-Munk from reflectance: (1 - R)^2 / (2R)",
     "The reflectance is in percent", "outside (0, 1]", "Kubelka-Munk value"},
};

class QuantityCommand final : public Command {
 public:
  explicit QuantityCommand(const QuantityRow& row) : row_(row) {}

  std::string name() const override { return row_.name; }
  std::string summary() const override { return row_.summary; }

  void describe(CommandDescription& description) override {
    description.flag("--percent", percent_, row_.percentHelp);
    options_.describe(description);
  }

  int run() override {
    SpectrumPass pass;
    if (!pass.open(options_)) return exitFailure;
    // The percent side is the input for absorbance and Kubelka-Munk, but the output for
    // transmittance.
    const QuantityScale scale = percent_ ? QuantityScale::percent : QuantityScale::fraction;
    UndefinedTally tally(pass.chosen());
    const int status =
        pass.layout().points() > SpectrumPass::largestHeldSpectrum
            ? stream(pass, scale, tally)
            : pass.writeSpectra(options_.output, pass.sourceGrid(),
                                [&](std::int64_t spectrum, std::span<const double> values,
                                    std::vector<double>& result) {
                                  result.resize(values.size());
                                  tally.add(spectrum, process::convertQuantity(
                                                          values, row_.quantity, scale, result));
                                  return std::string();
                                });
    if (status == exitClean) {
      tally.report(pass,
                   percent_ && row_.quantity == Quantity::kubelkaMunk ? "outside (0, 100] percent"
                                                                      : row_.undefinedWhere,
                   row_.undefinedWhat);
    }
    return status;
  }

 private:
  // A spectrum too long to hold goes through a stretch at a time: each point stands alone.
  int stream(const SpectrumPass& pass, QuantityScale scale, UndefinedTally& tally) const {
    const std::int64_t points = pass.layout().points();
    // These buffers are reused from stretch to stretch and shared by every call of the lambda, so
    // those calls must come one at a time.
    std::vector<float> singles;
    std::vector<double> values;
    std::vector<double> result;
    return pass.streamSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t spectrum, const SpectrumPass::StretchWriter& write) {
          for (std::int64_t first = 0; first < points; first += SpectrumPass::stretchPoints) {
            // The last stretch takes what is left: if stretches were 1000 points, a spectrum of
            // 2500 would go as 1000, 1000 and 500.
            const std::int64_t count = std::min(SpectrumPass::stretchPoints, points - first);
            pass.readStretch(spectrum, first, count, singles, values);
            result.resize(values.size());
            tally.add(spectrum, process::convertQuantity(values, row_.quantity, scale, result),
                      first);
            // A false from write ends this spectrum without reading its remaining stretches.
            if (!write(result)) break;
          }
          return std::string();
        });
  }

  const QuantityRow& row_;
  bool percent_ = false;
  PassOptions options_;
};

}  // namespace

// The index in each of these factories must match the row's place in quantityRows. The command
// keeps only a reference to its row, which stays valid because the table lives as long as the
// program.
std::unique_ptr<Command> makeAbsorbanceCommand() {
  return std::make_unique<QuantityCommand>(quantityRows[0]);
}
std::unique_ptr<Command> makeTransmittanceCommand() {
  return std::make_unique<QuantityCommand>(quantityRows[1]);
}
std::unique_ptr<Command> makeKubelkaMunkCommand() {
  return std::make_unique<QuantityCommand>(quantityRows[2]);
}

}  // namespace specrange
