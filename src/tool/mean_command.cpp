/*
 * Averages the chosen spectra point by point into a spectrum file of one spectrum, or two with
 * --std. Workers read spectra side by side and pass each on as text to the calling thread, which
 * alone touches the running sums. The output is built in memory once every spectrum is in and no
 * read error is found, so a failed read writes nothing.
 */
#include <cstring>
#include <string>
#include <vector>

#include "process/statistics.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"
#include "tool/spectrum_pass.h"

namespace specrange {
namespace {

class MeanCommand final : public Command {
 public:
  std::string name() const override { return "mean"; }
  std::string summary() const override {
    return "Write the mean of the spectra (and with --std their standard deviation)";
  }

  void describe(CommandDescription& description) override {
    description.flag("--std", deviation_,
                     "Also the sample standard deviation, as a second spectrum");
    options_.describe(description);
  }

  int run() override {
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("mean")) return exitFailure;
    const ChosenSpectra& spectra = pass.chosen();
    // The sample deviation divides by one less than the count, which would be zero for a single
    // spectrum.
    if (deviation_ && spectra.count() < 2) {
      reportProblem(pass.fileName(), "a standard deviation needs two spectra at least");
      return exitFailure;
    }
    const auto points = static_cast<std::size_t>(pass.layout().points());
    // The workers read and convert; the sums are taken on one thread in the spectra's order,
    // so the result does not depend on how many workers there were. A spectrum travels to it
    // as the bytes of its doubles.
    process::PointStatistics statistics(points);
    std::vector<double> values(points);
    struct Worker {
      std::vector<float> singles;
      std::vector<double> values;
    };
    // A spectrum in single and double precision, and its doubles on their way to the sums.
    const int threads = pass.workersFor(pass.layout().points(), 4 + 8 + 2 * 8);
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    // With 1000 points a batch is 16384 / 1000 = 16 spectra; above 16384 points it is one.
    runOrdered(
        {.units = spectra.count(),
         .threads = threads,
         .batch = unitsPerBatch(16384, pass.layout().points())},
        [&](int worker, std::int64_t unit, std::string& text) {
          Worker& own = workers[static_cast<std::size_t>(worker)];
          pass.read(spectra.spectrum(unit), own.singles, own.values);
          // The text is exactly points * 8 bytes, the length the copy on the other side takes
          // without checking.
          text.assign(reinterpret_cast<const char*>(own.values.data()), points * sizeof(double));
        },
        [&](std::string& text) {
          std::memcpy(values.data(), text.data(), points * sizeof(double));
          statistics.add(values);
          return true;
        });
    // The sums never stop the run early, so a read that failed in a worker shows only here, after
    // all have ended.
    if (pass.reader().file().readError() != 0) {
      reportError(pass.fileName(), pass.reader().file().readError());
      return exitFailure;
    }
    const std::string count = std::to_string(spectra.count());
    std::vector<float> rounded(statistics.mean().begin(), statistics.mean().end());
    std::string text;
    // The count given here has to match the blocks of values appended below and the title lines at
    // the end, which follow the same order.
    appendSpectrumFileHeader(text, deviation_ ? 2 : 1, pass.layout().points());
    appendSpectrumValues(text, rounded);
    if (deviation_) {
      // The buffer is free again, as the last spectrum in it has already been added.
      statistics.standardDeviation(values);
      rounded.assign(values.begin(), values.end());
      appendSpectrumValues(text, rounded);
    }
    const OutputGrid grid = pass.sourceGrid();
    appendSpectrumFileEnd(text, grid.start, grid.increment);
    text += "mean of " + count + "\n";
    if (deviation_) text += "standard deviation of " + count + "\n";
    return writeWholeOutput(options_.output, options_.files, text);
  }

 private:
  bool deviation_ = false;
  PassOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeMeanCommand() { return std::make_unique<MeanCommand>(); }

}  // namespace specrange
