/*
 * Finds one-point spikes in spectra and writes either the spectra with those points replaced or a
 * list of the replaced points. The option texts are parsed and range-checked in run before the
 * input is opened; then a SpectrumPass supplies the spectra, and each is despiked whole. The
 * workers share the settings, which no longer change by then, and one tally, which locks for its
 * sums. A spectrum with a non-finite value is refused with a message instead of being despiked.
 * The tally becomes a single warning at the end, and only for a run that succeeded.
 */
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "process/despike.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/spectrum_pass.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// The cases the run met where despiking did nothing, for one warning at the end.
struct DespikeTally {
  // Guards the two sums below, since several workers may call add at once.
  std::mutex lock;
  std::int64_t unreplaceable = 0;
  std::int64_t flatSpectra = 0;

  void add(const process::DespikeOutcome& outcome) {
    // Looks only at the caller's own outcome, so a spectrum with nothing to tell never waits for
    // the lock.
    if (outcome.unreplaceable == 0 && !outcome.noSpread) return;
    const std::lock_guard<std::mutex> held(lock);
    unreplaceable += outcome.unreplaceable;
    flatSpectra += outcome.noSpread ? 1 : 0;
  }

  // Takes no lock, so it may run only once the workers are done, as in run. With 2 such points, a
  // width of 3 and 1 flat spectrum the text is "2 flagged points keep their values, with no
  // unflagged point within 3; 1 spectrum has first differences of MAD 0, so nothing in it is
  // flagged".
  void report(const SpectrumPass& pass, int width) const {
    std::string text;
    if (unreplaceable > 0) {
      text = std::to_string(unreplaceable) + " flagged " +
             (unreplaceable == 1 ? "point keeps its value" : "points keep their values") +
             ", with no unflagged point within " + std::to_string(width);
    }
    if (flatSpectra > 0) {
      if (!text.empty()) text += "; ";
      text += std::to_string(flatSpectra) + (flatSpectra == 1 ? " spectrum has" : " spectra have") +
              " first differences of MAD 0, so nothing in " + (flatSpectra == 1 ? "it" : "them") +
              " is flagged";
    }
    if (!text.empty()) reportProblem(pass.fileName(), text);
  }
};

// A right-aligned column of the report.
void appendColumn(std::string& out, std::string_view text, std::size_t width) {
  // A text wider than its column is written whole, not cut: "point" in a column of 10 gets 5
  // spaces, while 12 digits get none and push the row out.
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

void appendValueColumn(std::string& out, float value) {
  std::string text;
  appendNumber(text, value);
  appendColumn(out, text, 14);
}

class DespikeCommand final : public Command {
 public:
  std::string name() const override { return "despike"; }
  std::string summary() const override {
    return "Replace one-point spikes (cosmic rays) by the mean of their neighbours";
  }

  void describe(CommandDescription& description) override {
    description.text("--threshold", threshold_,
                     "Flag differences whose modified z-score passes this (3.5)");
    description.text("--width", width_, "Neighbours on each side to average (default 3)").kind =
        "N";
    description.flag("--report", report_,
                     "List the replaced points instead of writing the spectra");
    options_.describe(description);
  }

  int run() override {
    if (!parseNumberOption("--threshold", threshold_, settings_.threshold) ||
        !parseCountOption("--width", width_, settings_.width)) {
      return exitFailure;
    }
    // Negating >= refuses a NaN too, since every ordered comparison with NaN is false; a threshold
    // of 0 passes.
    if (!(settings_.threshold >= 0)) {
      reportProblem("--threshold", "the threshold must not be negative");
      return exitFailure;
    }
    if (settings_.width < 1) {
      reportProblem("--width", "the width must be 1 point at least");
      return exitFailure;
    }
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("despike")) return exitFailure;
    const int status = report_ ? writeReport(pass) : writeSpectra(pass);
    // After a failure the error message stands alone, as counts from part of the spectra would
    // mislead.
    if (status == exitClean) tally_.report(pass, settings_.width);
    return status;
  }

 private:
  // The differences (and then the flags) beside the copies the pass holds.
  static constexpr std::int64_t bytesPerPoint = SpectrumPass::heldBytesPerPoint + 8;

  int writeSpectra(const SpectrumPass& pass) {
    return pass.writeSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
          // A non-empty text returned from here refuses the spectrum; the empty one at the end
          // accepts it.
          if (std::string why = nonFiniteProblem(values); !why.empty()) return why;
          // The callback gets no worker number to pick a buffer by, so each thread keeps its own
          // and reuses it from spectrum to spectrum.
          thread_local std::vector<double> scratch;
          result.resize(values.size());
          tally_.add(process::despike(values, settings_, result, scratch));
          return std::string();
        },
        bytesPerPoint);
  }

  int writeReport(const SpectrumPass& pass) {
    OutputFile out;
    if (const int error = out.open(options_.output, options_.files); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
    std::string text;
    appendColumn(text, "spectrum", 8);
    appendColumn(text, "point", 10);
    for (const char* column : {"wavelength", "old", "new"}) appendColumn(text, column, 14);
    text += '\n';
    out.write(text);
    const ChosenSpectra& spectra = pass.chosen();
    const int threads = pass.workersFor(pass.layout().points(), bytesPerPoint);
    struct Worker {
      std::vector<float> singles;
      std::vector<double> values;
      std::vector<double> result;
      std::vector<double> scratch;
    };
    // Indexed by worker number, so the buffers need no lock and keep their capacity between
    // spectra. The vector must not be resized while the run goes on.
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    // A refused spectrum travels to the writer as its message after a zero byte, which no row
    // begins with.
    bool refused = false;
    runOrdered(
        {.units = spectra.count(),
         .threads = threads,
         .batch = unitsPerBatch(16384, pass.layout().points())},
        [&](int worker, std::int64_t unit, std::string& unitText) {
          Worker& own = workers[static_cast<std::size_t>(worker)];
          const std::int64_t spectrum = spectra.spectrum(unit);
          pass.read(spectrum, own.singles, own.values);
          if (std::string why = nonFiniteProblem(own.values); !why.empty()) {
            unitText += '\0';
            unitText += "spectrum " + std::to_string(spectrum + 1) + ": " + why;
            return;
          }
          own.result.resize(own.values.size());
          const process::DespikeOutcome outcome =
              process::despike(own.values, settings_, own.result, own.scratch);
          tally_.add(outcome);
          for (const std::int64_t point : outcome.replaced) {
            const auto k = static_cast<std::size_t>(point);
            appendColumn(unitText, std::to_string(spectrum + 1), 8);
            appendColumn(unitText, std::to_string(point + 1), 10);
            appendValueColumn(unitText, pass.reader().wavelength(static_cast<std::int32_t>(point)));
            // The old value is printed from the single-precision copy as read, and the new one is
            // narrowed to match, so that both columns show numbers of the same precision.
            appendValueColumn(unitText, own.singles[k]);
            appendValueColumn(unitText, static_cast<float>(own.result[k]));
            unitText += '\n';
          }
        },
        [&](std::string& unitText) {
          // The test for empty is needed: a spectrum without spikes adds no text, and index 0 of
          // an empty string reads as a zero byte, which would pass for a refusal and make
          // substr(1) throw.
          if (!unitText.empty() && unitText[0] == '\0') {
            reportProblem(pass.fileName(), std::string_view(unitText).substr(1));
            // A failed write also returns false, so this flag is what tells a refusal, already
            // reported, from an output error, still to be reported below.
            refused = true;
            return false;
          }
          out.write(unitText);
          return !out.failed();
        });
    if (refused) return exitFailure;
    // Checked before finish, so that a list made from values that could not be read is not
    // completed as if it were whole.
    if (pass.reader().file().readError() != 0) {
      reportError(pass.fileName(), pass.reader().file().readError());
      return exitFailure;
    }
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    return exitClean;
  }

  std::string threshold_ = "3.5";
  std::string width_ = "3";
  bool report_ = false;
  // Filled by run before the work starts and only read by the workers, hence no lock.
  process::DespikeSettings settings_;
  DespikeTally tally_;
  PassOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeDespikeCommand() { return std::make_unique<DespikeCommand>(); }

}  // namespace specrange
