/*
 * Writes the spectra of one file, or a chosen part of them, in one of six formats. run opens the
 * reader, gathers the options into one ExportRequest and refuses combinations the format cannot
 * take, all before the output is opened. From there control splits three ways: netCDF is written
 * by its library to a path, JCAMP-DX gets a request converted from the common one, and the other
 * formats go through writeExport. The read error is looked at after the writing and before finish,
 * and that order must stay.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "formats/units.h"
#include "tool/any_source.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/export_writer.h"
#include "tool/jcamp_export.h"
#include "tool/messages.h"
#include "tool/netcdf_export.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"

namespace specrange {
namespace {

// Any name without a line here becomes csv, and that includes "jcamp", which has no ExportFormat
// used here. run must therefore test format_ itself for jcamp before it relies on request.format.
ExportFormat formatNamed(const std::string& name) {
  if (name == "tsv") return ExportFormat::tsv;
  if (name == "json") return ExportFormat::json;
  if (name == "cgats") return ExportFormat::cgats;
  if (name == "netcdf") return ExportFormat::netcdf;
  return ExportFormat::csv;
}

class ExportCommand final : public Command {
 public:
  std::string name() const override { return "export"; }
  CommandGroup group() const override { return CommandGroup::exchange; }
  std::string summary() const override {
    return "Write the spectra as a table (csv, tsv, json, cgats), as JCAMP-DX or as netCDF-4";
  }

  void describe(CommandDescription& description) override {
    // A name added to this list needs a line in formatNamed or a test of its own in run; otherwise
    // it passes as a valid choice and a csv table is written.
    description.text("-f,--format", format_, "Output format (default csv)",
                     {"csv", "tsv", "json", "cgats", "jcamp", "netcdf"});
    description.flag("--long", longForm_,
                     "One row per value: spectrum,title,wavelength,value (csv and tsv)");
    description.flag("--compress", compress_,
                     "jcamp: DIFDUP at 1e-7 of each spectrum's largest magnitude or better");
    description.text("--data-type", dataType_,
                     "jcamp: ##DATA TYPE (default: told from --x-units, else SPECTRUM)");
    description.text("--x-units", xUnits_,
                     "jcamp and netcdf: the x units, " + std::string(xUnitNames) +
                         " or any text (default: none claimed)");
    description.text("--y-units", yUnits_,
                     "jcamp and netcdf: the value units, " + std::string(yUnitNames) +
                         " or any text (default: none claimed)");
    description.text("--spectra", spectra_, "Only these spectra, by number, such as 1,3-5");
    description.text("--range", range_,
                     "Only the points whose wavelengths lie from MIN to MAX (either may be left "
                     "out)");
    description.text("-o,--output", output_, "Write to this file instead of standard output");
    description.flag("--allow-short", allowShort_,
                     "Write values the file does not hold as 0, as they read");
    source_.describe(description);
    description.files(files_, false, "The spectrum file (- for standard input)");
  }

  int run() override {
    // Needs at least one entry in files_, and only the first is read.
    const std::string& file = files_.front();
    SpectrumReader reader;
    if (!openReader(file, reader, source_)) return exitFailure;
    ExportRequest request;
    request.format = formatNamed(format_);
    request.longForm = longForm_;
    // Besides the messages, this name goes into the output itself, for instance as the source of a
    // netCDF file.
    request.fileName = std::string(shownName(file));
    request.threads = workerThreads();

    if (const std::string obstacle = spectraObstacle(reader, allowShort_, "writes them so");
        !obstacle.empty()) {
      // The hint is sought only where the layout has no spectra at all, and replaces the obstacle
      // only if it has something to say. A file that has spectra but lacks some values keeps the
      // obstacle's own message.
      const std::string hint =
          reader.layout().spectra() < 1 ? tableHint(reader, request.fileName) : std::string();
      reportProblem(request.fileName, hint.empty() ? obstacle : hint);
      return exitFailure;
    }
    // Without either option the selection stays as constructed, and the writers resolve it against
    // the reader through selectionOf or their own code.
    if (!spectra_.empty() || !range_.empty()) {
      if (!selectSpectra(spectra_, range_, reader, request.fileName, request.selection)) {
        return exitFailure;
      }
    }
    const bool jcamp = format_ == "jcamp";
    // exportObstacle has the same test for the other formats, but it is not called for jcamp, and
    // with request.format at csv it would let --long through.
    if (jcamp && longForm_) {
      reportProblem(request.fileName, "--long makes a csv or tsv table");
      return exitFailure;
    }
    const bool netcdf = request.format == ExportFormat::netcdf;
    // The units are allowed for two formats, the other two options for jcamp alone: netcdf with
    // --x-units passes, netcdf with --compress is refused, and so is csv with --x-units.
    if (!jcamp &&
        (compress_ || !dataType_.empty() || (!netcdf && (!xUnits_.empty() || !yUnits_.empty())))) {
      reportProblem(request.fileName,
                    "--compress and --data-type are for --format jcamp, --x-units and --y-units "
                    "for jcamp and netcdf");
      return exitFailure;
    }
    if (const std::string obstacle = jcamp ? std::string() : exportObstacle(reader, request);
        !obstacle.empty()) {
      reportProblem(request.fileName, obstacle);
      return exitFailure;
    }

    // An empty name and "-" both stand for standard output. Testing here gives the exact reason
    // before anything is opened; writeNetcdf still has to catch a named output that is not a
    // regular file.
    if (request.format == ExportFormat::netcdf && (output_.empty() || output_ == "-")) {
      reportProblem(request.fileName,
                    "a netCDF file cannot go to standard output (the library seeks in it): "
                    "name it with -o");
      return exitFailure;
    }

    OutputFile out;
    if (const int error = out.open(output_, files_); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
    if (request.format == ExportFormat::netcdf) {
      // writeNetcdf has already reported its problem, so this only leaves, without reaching
      // finish.
      if (!writeNetcdf(reader, request, out)) return exitFailure;
    } else if (jcamp) {
      writeJcampExport(reader, jcampRequest(request), out);
    } else {
      // The returned bool tells only whether writes to out failed, so it is not needed here:
      // output errors are reported from finish below.
      writeExport(reader, request, out);
    }
    // A read error leaves the output unfinished, so a -o file is not put in place.
    if (reader.file().readError() != 0) {
      reportError(request.fileName, reader.file().readError());
      return exitFailure;
    }
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    return exitClean;
  }

 private:
  // The library writes to the path by itself, not through out.write, but out stays the owner of
  // the file: run still calls finish on it after a success. Returns false only after a message.
  bool writeNetcdf(const SpectrumReader& reader, const ExportRequest& request, OutputFile& out) {
    const std::string path = out.libraryPath();
    if (path.empty()) {
      reportProblem(out.name(), "a netCDF file needs a regular file that the library can seek in");
      return false;
    }
    // Taken from the selection rather than the reader's layout, so that the counts and the
    // wavelength grid describe what is written when --spectra or --range leaves something out.
    const SpectrumHeader header = selectionOf(reader, request.selection).header(reader);
    NetcdfDescription description;
    description.spectra = header.spectrumCount;
    description.points = header.pointCount;
    description.wavelengthUnits = unitNamed(xUnits_, UnitAxis::x);
    description.intensityUnits = unitNamed(yUnits_, UnitAxis::y);
    description.source = request.fileName;
    description.flag = header.flag;
    description.startWavelength = header.startWavelength;
    description.increment = header.increment;
    description.endWavelength = header.endWavelength;
    if (const std::string problem =
            writeNetcdfExport(reader, description, path, request.threads, request.selection);
        !problem.empty()) {
      reportProblem(out.name(), problem);
      return false;
    }
    return true;
  }

  // A table or a file of another format given to export: import is what reads it.
  static std::string tableHint(const SpectrumReader& reader, const std::string& name) {
    // The start of the file is enough for the hint, and a shorter file gives a shorter view: 300
    // bytes read make a view of 300.
    unsigned char head[4096];
    const std::int64_t got = reader.file().readAt(0, head, sizeof head);
    // A negative count is raised to 0 first, since the cast to size_t would turn it into a huge
    // length reaching far past the buffer.
    return tableNotSpectraHint(
        std::string_view(reinterpret_cast<const char*>(head),
                         static_cast<std::size_t>(std::max<std::int64_t>(got, 0))),
        name);
  }

  JcampExportRequest jcampRequest(const ExportRequest& request) const {
    JcampExportRequest jcamp;
    jcamp.fileName = request.fileName;
    jcamp.form = compress_ ? JcampForm::compressed : JcampForm::plain;
    // Set only when given, so that otherwise the label keeps its initial state and the default
    // named in the help can apply.
    if (!dataType_.empty()) jcamp.labels.dataType = dataType_;
    jcamp.labels.xUnits = unitNamed(xUnits_, UnitAxis::x);
    jcamp.labels.yUnits = unitNamed(yUnits_, UnitAxis::y);
    jcamp.threads = request.threads;
    jcamp.selection = request.selection;
    return jcamp;
  }

  std::string format_ = "csv";
  bool compress_ = false;
  std::string dataType_;
  SourceChoice source_;
  std::string xUnits_;
  std::string yUnits_;
  bool longForm_ = false;
  // This text and the next are kept as typed; empty means the option was not given, and
  // selectSpectra interprets them once the reader is open.
  std::string spectra_;
  std::string range_;
  std::string output_;
  bool allowShort_ = false;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeExportCommand() { return std::make_unique<ExportCommand>(); }

}  // namespace specrange
