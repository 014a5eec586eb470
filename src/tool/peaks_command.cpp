/*
 * Finds the peaks of the chosen spectra and writes them as a text table, CSV or one JSON object
 * per line. The options are checked first, then the input is opened, then the output, so a bad
 * option or input never touches the output file. Workers read and search one spectrum at a time
 * and pack its peaks into raw records; an ordered writer turns the records into rows and hands
 * them to the output. The output is finished only after refused spectra and read errors have been
 * ruled out, because finishing is what puts a temporary file in place.
 */
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process/peak_finder.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/spectrum_pass.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// The three layouts share one set of values; appendHeading and appendRow must agree on the order
// and widths of the columns for each.
enum class PeakTable { text, csv, json };

// The order is part of the output: the headings use all eight names, and the JSON rows take the
// names of their last four keys from position 4 on.
constexpr const char* columns[] = {"spectrum",   "index", "wavelength", "value",
                                   "prominence", "width", "left",       "right"};

// One line of the table in the units shown to the user. writeRows fills it from a PeakRecord,
// turning counts from 0 into counts from 1 and point positions into wavelengths.
struct PeakRow {
  std::int64_t spectrum = 0;  // from 1
  std::int64_t index = 0;     // from 1
  float wavelength = 0;
  float value = 0;
  double prominence = 0;
  double width = 0;
  double left = 0;
  double right = 0;
};

void appendRow(std::string& out, PeakTable table, const PeakRow& row) {
  // Must stay in the order of columns[4] to columns[7], since the JSON case pairs measures[c] with
  // columns[c + 4].
  const double measures[] = {row.prominence, row.width, row.left, row.right};
  switch (table) {
    case PeakTable::text: {
      const std::string spectrum = std::to_string(row.spectrum);
      const std::string index = std::to_string(row.index);
      // Pads on the left by hand. The size is tested first because 8 - size would wrap round to a
      // huge unsigned count for a number of more than 8 digits; such a number is written whole and
      // pushes the row to the right. Spectrum 12 gets 6 spaces.
      out.append(spectrum.size() < 8 ? 8 - spectrum.size() : 0, ' ').append(spectrum);
      out.append(index.size() < 10 ? 10 - index.size() : 0, ' ').append(index);
      appendShortMeasure(out, static_cast<double>(row.wavelength), 14);
      appendShortMeasure(out, static_cast<double>(row.value), 14);
      for (const double measure : measures) appendShortMeasure(out, measure, 14);
      break;
    }
    case PeakTable::csv: {
      out += std::to_string(row.spectrum) + "," + std::to_string(row.index) + ",";
      appendNumber(out, row.wavelength);
      out += ',';
      appendNumber(out, row.value);
      for (const double measure : measures) {
        out += ',';
        appendMeasure(out, measure);
      }
      break;
    }
    case PeakTable::json: {
      out += "{\"spectrum\":" + std::to_string(row.spectrum) +
             ",\"index\":" + std::to_string(row.index) + ",\"wavelength\":";
      appendJsonNumber(out, row.wavelength);
      out += ",\"value\":";
      appendJsonNumber(out, row.value);
      for (std::size_t c = 0; c < 4; ++c) {
        out += ",\"";
        out += columns[c + 4];
        out += "\":";
        appendMeasure(out, measures[c]);
      }
      out += '}';
      break;
    }
  }
  out += '\n';
}

// JSON gets no heading, since each of its lines names its own values.
void appendHeading(std::string& out, PeakTable table) {
  if (table == PeakTable::json) return;
  if (table == PeakTable::csv) {
    for (std::size_t c = 0; c < 8; ++c) {
      if (c > 0) out += ',';
      out += columns[c];
    }
  } else {
    char text[160];
    // Widths of 8, 1 + 9 and six times 14 make 102 characters, within the 160 of the buffer, and
    // line up with the 8, 10 and 14 that appendRow uses. Change both together.
    std::snprintf(text, sizeof text, "%8s %9s%14s%14s%14s%14s%14s%14s", columns[0], columns[1],
                  columns[2], columns[3], columns[4], columns[5], columns[6], columns[7]);
    out += text;
  }
  out += '\n';
}

// A peak as it waits to be written: what its row shows.
struct PeakRecord {
  // Records cross from worker to writer as raw bytes through append and memcpy, so the struct must
  // stay trivially copyable: no strings or other owning members.
  std::int64_t index = 0;  // from 0
  float value = 0;
  double prominence = 0;
  double width = 0;  // in points
  double left = 0;   // point positions
  double right = 0;
};

// The rows formatted before they are handed to the output.
constexpr std::size_t rowsPerWrite = std::size_t{1} << 16;

class PeaksCommand final : public Command {
 public:
  std::string name() const override { return "peaks"; }
  std::string summary() const override {
    return "List the peaks of the spectra with their prominences and widths";
  }

  void describe(CommandDescription& description) override {
    description.text("--height", height_, "Only peaks at least this high");
    description.text("--prominence", prominence_, "Only peaks at least this prominent");
    description.text("--distance", distance_, "Peaks at least this many points apart");
    description.text("--width", width_, "Only peaks at least this many points wide");
    description.flag("--csv", csv_, "CSV with a header row");
    description.flag("--json", json_, "One JSON object per line");
    description.text("--spectra", options_.spectra, "Only these spectra, by number, such as 1,3-5");
    description.text("-o,--output", options_.output,
                     "Write to this file instead of standard output");
    description.flag("--allow-short", options_.allowShort,
                     "Take values the file does not hold as 0, as they read");
    description.files(options_.files, false, "The spectrum file (- for standard input)");
  }

  // Each early return after the output is opened leaves it unfinished, and the destructor of
  // OutputFile then removes a temporary file.
  int run() override {
    if (csv_ && json_) {
      reportProblem("peaks", "give --csv or --json, not both");
      return exitFailure;
    }
    const PeakTable table = csv_ ? PeakTable::csv : json_ ? PeakTable::json : PeakTable::text;
    const std::optional<process::PeakConditions> conditions = checkConditions();
    if (!conditions) return exitFailure;
    SpectrumPass pass;
    if (!pass.open(options_) || !pass.heldSpectraFit("peaks")) return exitFailure;
    OutputFile out;
    if (const int error = out.open(options_.output, options_.files); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
    std::string text;
    appendHeading(text, table);
    out.write(text);

    const ChosenSpectra& spectra = pass.chosen();
    // What a worker holds per point at worst, a peak at every other point: the spectrum in
    // single and double precision (12), the maxima, the peaks measured and the lows beside them
    // (4 + 36 + 4), the search's stack (24); and the records of a spectrum, 20, for itself and
    // for those waiting to be written.
    constexpr std::int64_t recordBytesPerPoint = sizeof(PeakRecord) / 2;
    // Where doubles align to 8 bytes a PeakRecord takes 48 bytes, so recordBytesPerPoint is 24 and
    // the estimate is 80 + 3 * 24 = 152 bytes a point. Raise it when a worker comes to hold more.
    const int threads = pass.workersFor(pass.layout().points(), 80 + 3 * recordBytesPerPoint);
    struct Worker {
      std::vector<float> singles;
      std::vector<double> values;
    };
    // One entry per worker, indexed by the worker's number, so that the buffers are reused from
    // spectrum to spectrum and need no lock.
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    // A unit's text is its spectrum's peaks as records, which the writer formats into rows a
    // stretch at a time: what waits to be written is a few bytes a peak, never its rows whole.
    // A refused spectrum travels as its message after a zero byte instead.
    bool refused = false;
    // Counts the units the writer has taken. The unit's text does not carry its number, so this
    // matches only because units arrive in order and each one comes through the writer.
    std::int64_t written = 0;
    runOrdered(
        {.units = spectra.count(),
         .threads = threads,
         .batch = unitsPerBatch(16384, pass.layout().points())},
        [&](int worker, std::int64_t unit, std::string& unitText) {
          Worker& own = workers[static_cast<std::size_t>(worker)];
          const std::int64_t spectrum = spectra.spectrum(unit);
          pass.read(spectrum, own.singles, own.values);
          // The finiteness test comes before the search, so findPeaks never sees a NaN or an
          // infinity.
          if (std::string why = nonFiniteProblem(own.values); !why.empty()) {
            unitText += '\0';
            unitText += "spectrum " + std::to_string(spectrum + 1) + ": " + why;
            return;
          }
          // The marker is added even when no peak is found, so the writer can read unitText[0] and
          // a spectrum without peaks simply gives no rows.
          unitText += '\1';
          for (const process::Peak& peak : process::findPeaks(own.values, *conditions)) {
            // The height is taken from the single-precision values as read, so it prints as the
            // file's own number and not as its double.
            const PeakRecord record{.index = peak.index,
                                    .value = own.singles[static_cast<std::size_t>(peak.index)],
                                    .prominence = peak.prominence,
                                    .width = peak.width,
                                    .left = peak.leftPosition,
                                    .right = peak.rightPosition};
            unitText.append(reinterpret_cast<const char*>(&record), sizeof record);
          }
        },
        [&](std::string& unitText) {
          const std::int64_t spectrum = spectra.spectrum(written++);
          if (unitText[0] == '\0') {
            reportProblem(pass.fileName(), std::string_view(unitText).substr(1));
            refused = true;
            return false;
          }
          writeRows(std::string_view(unitText).substr(1), spectrum, pass, table, out);
          return !out.failed();
        });
    // A refusal or a read error returns before finish, so an output built in a temporary file
    // never replaces the old one with an incomplete table.
    if (refused) return exitFailure;
    if (pass.reader().file().readError() != 0) {
      reportError(pass.fileName(), pass.reader().file().readError());
      return exitFailure;
    }
    // Write errors surface here: a failed write only stops the loop, and finish returns the first
    // error kept.
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    return exitClean;
  }

 private:
  // The conditions the options set; nullopt once a problem is reported.
  std::optional<process::PeakConditions> checkConditions() const {
    process::PeakConditions conditions;
    if (!condition("--height", height_, conditions.height) ||
        !condition("--prominence", prominence_, conditions.prominence) ||
        !condition("--distance", distance_, conditions.distance) ||
        !condition("--width", width_, conditions.width)) {
      return std::nullopt;
    }
    // Only a distance that was given is tested: 0.5 is refused and 1 is accepted. The other three
    // conditions have no range check here.
    if (conditions.distance && *conditions.distance < 1) {
      reportProblem("--distance", "the distance must be at least 1 point");
      return std::nullopt;
    }
    return conditions;
  }

  // One spectrum's peak records as rows of the table, handed to the output a stretch at a time.
  static void writeRows(std::string_view records, std::int64_t spectrum, const SpectrumPass& pass,
                        PeakTable table, OutputFile& out) {
    const SpectrumHeader& header = pass.layout().header;
    const auto start = static_cast<double>(header.startWavelength);
    const auto increment = static_cast<double>(header.increment);
    std::string rows;
    for (std::size_t at = 0; at < records.size(); at += sizeof(PeakRecord)) {
      PeakRecord record;
      // Copied out rather than read through a cast pointer, since the marker byte before the
      // records leaves them at an unaligned address.
      std::memcpy(&record, records.data() + at, sizeof record);
      PeakRow row;
      row.spectrum = spectrum + 1;
      row.index = record.index + 1;
      row.wavelength = pass.reader().wavelength(static_cast<std::int32_t>(record.index));
      row.value = record.value;
      row.prominence = record.prominence;
      // The width loses the increment's sign but the ends keep it. With a start of 4000 and an
      // increment of -2, a peak from 10.5 to 13.5 with a width of 3 gets width 6, left 3979 and
      // right 3973, so on a falling grid left is the larger wavelength.
      row.width = record.width * std::abs(increment);
      row.left = start + record.left * increment;
      row.right = start + record.right * increment;
      appendRow(rows, table, row);
      // The size is in bytes, not rows: a stretch is handed over once it reaches 65536 bytes, and
      // the write after the loop takes what is left.
      if (rows.size() >= rowsPerWrite) {
        out.write(rows);
        rows.clear();
      }
    }
    out.write(rows);
  }

  // An option left out keeps value as it was, which means no such condition. The value is set only
  // after the whole text has parsed.
  static bool condition(std::string_view option, const std::string& text,
                        std::optional<double>& value) {
    if (text.empty()) return true;
    double number = 0;
    if (!parseNumberOption(option, text, number)) return false;
    value = number;
    return true;
  }

  std::string height_;
  std::string prominence_;
  std::string distance_;
  std::string width_;
  bool csv_ = false;
  bool json_ = false;
  PassOptions options_;
};

}  // namespace

std::unique_ptr<Command> makePeaksCommand() { return std::make_unique<PeaksCommand>(); }

}  // namespace specrange
