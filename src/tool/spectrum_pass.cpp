/*
 * Carries a chosen set of spectra from an opened source into a new spectrum file, either through
 * parallel workers or stretch by stretch on the calling thread. A successful open has to come
 * first, since it fills the reader and the chosen spectra that the rest draws on. Both ways of
 * writing check and open the output first, then send the header and values, and finish with the
 * grid and titles. A read error is looked for only after the last value, before the output is
 * finished. The functions at the end check values and parse numeric options for the commands.
 */
#include "tool/spectrum_pass.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/progress.h"
#include "tool/spectrum_import.h"

namespace specrange {
namespace {

// What the workers may hold between them, which keeps a run within 64 MiB with the reader's
// own share.
constexpr std::int64_t workerBudget = std::int64_t{40} << 20;

}  // namespace

void PassOptions::describe(CommandDescription& description) {
  description.text("--spectra", spectra, "Only these spectra, by number, such as 1,3-5");
  description.text("-o,--output", output, "Write to this file instead of standard output");
  description.flag("--allow-short", allowShort,
                   "Take values the file does not hold as 0, as they read");
  source.describe(description);
  description.files(files, false, "The spectrum file (- for standard input)");
}

// The order matters: layout() is used only once the reader has opened, and chosen_ is filled last.
// chosen() dereferences that optional, so nothing that uses it may be called unless this returned
// true. options.files must hold at least one name.
bool SpectrumPass::open(const PassOptions& options) {
  const std::string& file = options.files.front();
  fileName_ = std::string(shownName(file));
  inputs_ = options.files;
  if (!openReader(file, reader_, options.source)) return false;
  if (const std::string obstacle = spectraObstacle(reader_, options.allowShort, "takes them so");
      !obstacle.empty()) {
    reportProblem(fileName_, obstacle);
    return false;
  }
  if (layout().points() < 1) {
    reportProblem(fileName_,
                  "the spectra hold no points (M is " + std::to_string(layout().points()) + ")");
    return false;
  }
  return chooseSpectra(options.spectra, layout().spectra(), fileName_, chosen_);
}

OutputGrid SpectrumPass::sourceGrid() const {
  const SpectrumHeader& header = layout().header;
  return {header.pointCount, header.startWavelength, header.increment};
}

// The limit itself still fits: 1,048,576 points pass and one more is refused. writeSpectra does
// not check the length, so a command that holds whole spectra has to ask here first.
bool SpectrumPass::heldSpectraFit(std::string_view command) const {
  if (layout().points() <= largestHeldSpectrum) return true;
  reportProblem(fileName_, "spectra of " + std::to_string(layout().points()) +
                               " points are longer than " + std::string(command) +
                               " holds in memory (" + std::to_string(largestHeldSpectrum) +
                               " points at most)");
  return false;
}

// At the default 52 bytes a point, spectra of 100,000 points take 5,200,000 bytes per worker, so 8
// fit in the 41,943,040 byte budget, or fewer where workerThreads() is lower. At 1,048,576 points
// not even one fits and the division gives 0, which the clamp raises to 1. The inner max keeps a
// zero product from dividing by zero.
int SpectrumPass::workersFor(std::int64_t points, std::int64_t bytesPerPoint) const {
  const std::int64_t fit = workerBudget / std::max<std::int64_t>(points * bytesPerPoint, 1);
  return static_cast<int>(std::clamp<std::int64_t>(fit, 1, workerThreads()));
}

// Spectra lie one after the other, so spectrum s begins at value s * points. Widening to double is
// exact. No failure is returned: callers find it afterwards in the reader's readError().
void SpectrumPass::read(std::int64_t spectrum, std::vector<float>& scratch,
                        std::vector<double>& values) const {
  const std::int64_t points = layout().points();
  scratch.resize(static_cast<std::size_t>(points));
  ValueCursor cursor = reader_.valuesFrom(spectrum * points);
  cursor.read(scratch.data(), points);
  values.assign(scratch.begin(), scratch.end());
}

void SpectrumPass::reportSpectrumProblem(std::int64_t spectrum, std::string_view text) const {
  reportProblem(fileName_, "spectrum " + std::to_string(spectrum + 1) + ": " + std::string(text));
}

// Counts and titles are checked before the output is opened, so a spectrum file that could not be
// written never gets as far as opening its target.
bool SpectrumPass::startSpectrumFile(const std::string& output, const OutputGrid& grid,
                                     OutputFile& out) const {
  std::string problem = spectrumFileObstacle(chosen().count(), grid.points);
  if (problem.empty()) problem = titlesObstacle();
  if (!problem.empty()) {
    reportProblem(fileName_, problem);
    return false;
  }
  if (const int error = out.open(output, inputs_); error != 0) {
    reportProblem(out.name(), outputErrorText(error));
    return false;
  }
  return true;
}

// With more than one worker, transform runs on several threads at once, so whatever state it
// shares needs its own protection.
int SpectrumPass::writeSpectra(const std::string& output, const OutputGrid& grid,
                               const SpectrumTransform& transform,
                               std::int64_t bytesPerPoint) const {
  const ChosenSpectra& spectra = chosen();
  OutputFile out;
  if (!startSpectrumFile(output, grid, out)) return exitFailure;
  std::string text;
  appendSpectrumFileHeader(text, spectra.count(), grid.points);
  out.write(text);

  // A worker holds the source values as well as the results, so the longer of the two grids
  // decides how many workers fit.
  const int threads =
      workersFor(std::max<std::int64_t>(layout().points(), grid.points), bytesPerPoint);
  // Buffers are picked by worker number and reused from one spectrum to the next. They take no
  // lock, which holds only while no two threads work under the same number.
  struct Worker {
    std::vector<float> singles;
    std::vector<double> values;
    std::vector<double> result;
  };
  std::vector<Worker> workers(static_cast<std::size_t>(threads));
  std::mutex lock;
  std::map<std::int64_t, std::string> refused;  // by chosen spectrum
  std::int64_t written = 0;
  bool stopped = false;
  // Many short spectra go to a worker in batches, so that handing them out costs less than
  // working on them.
  const std::int64_t batch =
      unitsPerBatch(16384, std::max<std::int64_t>(layout().points(), grid.points));
  runOrdered(
      {.units = spectra.count(), .threads = threads, .batch = batch},
      [&](int worker, std::int64_t unit, std::string& unitText) {
        Worker& own = workers[static_cast<std::size_t>(worker)];
        const std::int64_t spectrum = spectra.spectrum(unit);
        read(spectrum, own.singles, own.values);
        if (std::string why = transform(spectrum, own.values, own.result); !why.empty()) {
          // The reason is only stored here, because workers finish in no fixed order. The writing
          // side reports it when that spectrum's turn comes, so the first refusal in the chosen
          // order is the one named.
          const std::lock_guard<std::mutex> held(lock);
          refused[unit] = std::move(why);
          return;
        }
        // The result may have another length than the source, so the buffer the source was read
        // into is resized before the results are rounded into it.
        own.singles.resize(own.result.size());
        for (std::size_t k = 0; k < own.result.size(); ++k) {
          own.singles[k] = static_cast<float>(own.result[k]);
        }
        appendSpectrumValues(unitText, own.singles);
      },
      [&](std::string& unitText) {
        {
          // `written` doubles as the number of the unit whose text has arrived, which relies on
          // getting one text per unit, in order. The lookup precedes the write because a refused
          // unit has an empty text that would otherwise pass as a result.
          const std::lock_guard<std::mutex> held(lock);
          if (const auto found = refused.find(written); found != refused.end()) {
            reportSpectrumProblem(spectra.spectrum(written), found->second);
            stopped = true;
            return false;
          }
        }
        ++written;
        out.write(unitText);
        // A failed output also ends the run but leaves `stopped` false, so control goes on to
        // finishSpectrumFile, which reports the error that finish() returns.
        return !out.failed();
      });
  // A refused spectrum or a read error leaves the output unfinished, so a -o file is not put
  // in place.
  if (stopped) return exitFailure;
  if (reader_.file().readError() != 0) {
    reportError(fileName_, reader_.file().readError());
    return exitFailure;
  }
  return finishSpectrumFile(out, grid);
}

// The number passed on is the place among the chosen spectra, not in the source: with 3-5 chosen,
// a bad title on spectrum 4 is called title 2.
std::string SpectrumPass::titlesObstacle() const {
  for (std::int64_t n = 0; n < chosen().count(); ++n) {
    if (std::string problem = titleObstacle(n + 1, layout().title(chosen().spectrum(n)));
        !problem.empty()) {
      return problem;
    }
  }
  return {};
}

// Titles go out in the same chosen order as the values, which is all that ties a title to its
// spectrum.
int SpectrumPass::finishSpectrumFile(OutputFile& out, const OutputGrid& grid) const {
  std::string text;
  appendSpectrumFileEnd(text, grid.start, grid.increment);
  for (std::int64_t n = 0; n < chosen().count(); ++n) {
    text.append(layout().title(chosen().spectrum(n)));
    text += '\n';
  }
  out.write(text);
  if (const int error = out.finish(); error != 0) {
    reportError(out.name(), error);
    return exitFailure;
  }
  return exitClean;
}

// With 1000 points a spectrum, first = 300 of spectrum 2 starts at value 2300. Nothing here stops
// first + count from running into the next spectrum, so the caller keeps it within the points.
void SpectrumPass::readStretch(std::int64_t spectrum, std::int64_t first, std::int64_t count,
                               std::vector<float>& scratch, std::vector<double>& values) const {
  scratch.resize(static_cast<std::size_t>(count));
  ValueCursor cursor = reader_.valuesFrom(spectrum * layout().points() + first);
  cursor.read(scratch.data(), count);
  values.assign(scratch.begin(), scratch.end());
}

int SpectrumPass::streamSpectra(const std::string& output, const OutputGrid& grid,
                                const StretchProducer& produce) const {
  OutputFile out;
  if (!startSpectrumFile(output, grid, out)) return exitFailure;
  std::string text;
  appendSpectrumFileHeader(text, chosen().count(), grid.points);
  std::vector<float> rounded;
  const ProgressStage stage(chosen().count());
  for (std::int64_t n = 0; n < chosen().count(); ++n) {
    std::int64_t written = 0;
    // The count is raised before the text is made, so the stretch's first point is the count less
    // its size. For 150,000 points in stretches of 65,536 the starts are 0, 65,536 and 131,072,
    // and the third, of 18,928 values, reaches grid.points and closes the lines. A producer
    // therefore has to hand over exactly grid.points values. The first call also sends the header
    // still waiting in `text`.
    const StretchWriter write = [&](std::span<const double> values) {
      rounded.assign(values.begin(), values.end());
      written += static_cast<std::int64_t>(values.size());
      appendSpectrumValues(text, rounded, written - static_cast<std::int64_t>(values.size()),
                           written == grid.points ? Stretch::last : Stretch::more);
      out.write(text);
      text.clear();
      return !out.failed();
    };
    const std::int64_t spectrum = chosen().spectrum(n);
    if (std::string why = produce(spectrum, write); !why.empty()) {
      reportSpectrumProblem(spectrum, why);
      return exitFailure;
    }
    // A producer whose write gave false may still return "", so the output is asked directly. The
    // error is reported when the file is finished.
    if (out.failed()) break;
    stage.unitDone();
  }
  if (reader_.file().readError() != 0) {
    reportError(fileName_, reader_.file().readError());
    return exitFailure;
  }
  return finishSpectrumFile(out, grid);
}

// The nan test precedes the sign test because nan > 0 is false and would be named -inf. With
// firstPoint 65,536, a bad first value is reported as point 65,537.
std::string nonFiniteProblem(std::span<const double> values, std::int64_t firstPoint) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!std::isfinite(values[k])) {
      return "point " + std::to_string(firstPoint + static_cast<std::int64_t>(k) + 1) + " is " +
             (std::isnan(values[k]) ? "nan"
              : values[k] > 0       ? "inf"
                                    : "-inf") +
             "; only finite values can be taken";
    }
  }
  return {};
}

// Text left over after the number, as in 1.5x, fails the end test. from_chars also accepts inf and
// nan, hence the isfinite test. `value` may already be overwritten when this gives false.
bool parseNumberOption(std::string_view option, const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  if (result.ec == std::errc() && result.ptr == end && std::isfinite(value)) return true;
  reportProblem(option, "'" + text + "' is not a finite number");
  return false;
}

namespace {

template <typename Whole>
bool parseWholeOption(std::string_view option, const std::string& text, Whole& value, Whole lowest,
                      Whole highest) {
  const char* end = text.data() + text.size();
  // A leading + is how some write a count; from_chars takes only a -.
  const char* begin = text.data() + (text.starts_with('+') && text.size() > 1 ? 1 : 0);
  const std::from_chars_result result = std::from_chars(begin, end, value);
  // A number too large for the type still has all its digits consumed, so it counts as whole and
  // gets the range message below. 1.5 stops at the point and is called not whole.
  const bool whole = result.ptr == end && result.ec != std::errc::invalid_argument;
  if (!whole) {
    reportProblem(option, "'" + text + "' is not a whole number");
    return false;
  }
  if (result.ec == std::errc() && value >= lowest && value <= highest) return true;
  reportProblem(option, "'" + text + "' is out of range: give a whole number from " +
                            std::to_string(lowest) + " to " + std::to_string(highest));
  return false;
}

}  // namespace

bool parseCountOption(std::string_view option, const std::string& text, int& value, int lowest,
                      int highest) {
  return parseWholeOption(option, text, value, lowest, highest);
}

bool parseCountOption(std::string_view option, const std::string& text, std::int64_t& value,
                      std::int64_t lowest, std::int64_t highest) {
  return parseWholeOption(option, text, value, lowest, highest);
}

}  // namespace specrange
