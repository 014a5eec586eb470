/*
 * Turns one file in a foreign format (a text table or an instrument's own file) into a spectrum
 * file. The run first checks the step, opens the source once and offers it to the SPC and OPUS
 * path, which either settles the exit status or declines. What is declined is told apart by the
 * named format or its first bytes: JCAMP-DX goes to its own importer, while CSV, CGATS and netCDF
 * fill one in-memory table. That table is optionally resampled, checked for an even grid, turned
 * into text and only then written. Each step leaves an empty problem text on success, and the
 * first problem stops the steps after it.
 */
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/source_file.h"
#include "data/spectrum_reader.h"
#include "files/disk_file.h"
#include "formats/cgats_reader.h"
#include "formats/netcdf_reader.h"
#include "formats/source_format.h"
#include "tool/any_source.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/jcamp_import.h"
#include "tool/messages.h"
#include "tool/output_file.h"
#include "tool/progress.h"
#include "tool/spectrum_import.h"
#include "tool/table_resample.h"
#include "tool/vendor_import.h"

namespace specrange {
namespace {

// A file in TMPDIR (or /tmp) for the length of a read, removed at the end.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  // A second object holding the same path would remove the file while the first still needs it, so
  // copies are ruled out.
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() {
    // The path is set only once the file exists, so nothing is removed when creation failed, while
    // a copy that broke off halfway is still cleaned up.
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Returns 0 or an errno value. An empty input still makes an empty file.
  int write(std::string_view bytes) {
    const char* folder = std::getenv("TMPDIR");
    const bool named = folder != nullptr && *folder != '\0';
    // Set before the file is created, so that a message about a failed creation can already name
    // the folder.
    folder_ = named ? std::string("TMPDIR ") + folder : "/tmp";
    std::string pattern = std::string(named ? folder : "/tmp") + "/spectra-import.XXXXXX";
    // mkostemp puts the real name in place of the XXXXXX inside the string itself, which is why
    // the pattern is a modifiable std::string and becomes the path afterwards.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) return errno;
    path_ = pattern;
    int error = 0;
    // One write may take fewer bytes than offered: if 4 of 10 are taken, the prefix is dropped and
    // the next turn offers the other 6. An interrupted call took nothing and is simply repeated.
    while (!bytes.empty() && error == 0) {
      const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // A write that takes 0 bytes sets no errno; it counts as an I/O error, since otherwise the
        // loop would offer the same bytes forever.
        error = written < 0 ? errno : EIO;
      } else {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      }
    }
    // A file system may report a failed write only at close, so that result counts too, but it
    // never replaces an earlier error.
    if (::close(descriptor) != 0 && error == 0) error = errno;
    return error;
  }
  const std::string& path() const { return path_; }
  // For messages: TMPDIR and its value, or /tmp.
  const std::string& folder() const { return folder_; }

 private:
  std::string path_;
  std::string folder_;
};

// The whole file in memory: the values are written spectrum after spectrum, and a wide table
// holds them point after point.
int readWhole(const SourceFile& file, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(file.size()));
  const std::int64_t got =
      file.readAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  // Cut to what was really read, so that a short read leaves no run of zero bytes at the end for a
  // parser to meet; a failed read leaves the string empty.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return file.readError();
}

// The format to read: --from, or what the first bytes say.
SourceFormat formatOf(const std::string& from, const SourceFile& file) {
  // A name that sourceFormatNamed does not take falls through to detection by content.
  SourceFormat format = SourceFormat::csv;
  if (!from.empty() && sourceFormatNamed(from, format)) return format;
  unsigned char head[4096];
  const std::int64_t got = file.readAt(0, head, sizeof head);
  // A failed read gives a negative count; it is raised to 0, so the unfilled buffer is never
  // looked at.
  return detectSourceFormat(
      std::string_view(reinterpret_cast<const char*>(head),
                       static_cast<std::size_t>(std::max<std::int64_t>(got, 0))));
}

// The text must be used up to its end: "12" gives 12, while "12x" stops at the x and is refused.
// Empty text, a leading space or plus sign, and a number too large for 64 bits are refused as
// well.
bool parseWholeNumber(const std::string& text, std::int64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Zero is refused because the rest of the command takes a step of 0 as "no --step given". The
// finite check is needed because the parser also accepts "inf" and "nan". A negative step passes.
bool parseStep(const std::string& text, double& value) {
  const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         std::isfinite(value) && value != 0;
}

class ImportCommand final : public Command {
 public:
  std::string name() const override { return "import"; }
  CommandGroup group() const override { return CommandGroup::exchange; }
  std::string summary() const override {
    return "Write a spectrum file from a wide CSV table, a CGATS spectral file, a JCAMP-DX file, "
           "a netCDF file, a Galactic SPC file or a Bruker OPUS file";
  }

  void describe(CommandDescription& description) override {
    description.text("--from", from_,
                     "Input format (default: told from the file's first bytes, else tsv for a "
                     ".tsv name, else csv)",
                     {"csv", "tsv", "cgats", "jcamp", "netcdf", "spc", "opus"});
    description.text("--x-column", xColumn_,
                     "csv: the x column, by number (1, 2, ...) or header name (default the "
                     "first, after an unnamed 0, 1, 2, ... index column)");
    description.text("--delimiter", delimiter_,
                     "csv: what parts the fields: a comma, a semicolon, tab or one other "
                     "character (default: the one the header line uses)");
    description.text("--decimal", decimal_,
                     "csv: the decimal mark, . or , (default: a comma where the fields are not "
                     "parted by commas and the first row holds one)");
    description.text("--block", block_,
                     "JCAMP-DX, SPC: take only spectrum or subfile K (1, 2, ... in file order); "
                     "OPUS: data block K or NAME (AB, ScSm, ...)");
    description.text("--step", step_,
                     "Interpolate linearly onto an even grid from the first x in steps of X");
    description.text("-o,--output", output_, "Write to this file instead of standard output");
    description.files(files_, false, "The table (- for standard input)");
  }

  int run() override {
    const std::string& file = files_.front();
    const std::string shown(shownName(file));
    double step = 0;
    // Checked before the source is opened, so a mistyped step costs no read of a pipe.
    if (!step_.empty() && !parseStep(step_, step)) {
      reportProblem(shown, "--step '" + step_ + "' is not a number other than 0");
      return exitFailure;
    }
    // Opened once: a pipe gives its bytes to one opening only.
    SourceFile source;
    if (const int error = source.open(file); error != 0) {
      reportError(shown, error);
      return exitFailure;
    }
    // Must come before the --block check below: for an OPUS file the block may be a name such as
    // AB, which that check would refuse as no number.
    if (const std::optional<int> status = importInstrumentFile(source, file, step)) {
      return *status;
    }
    // Stays 0 when --block is not given; a given number is at least 1, so 0 is free to mean "none
    // chosen".
    std::int64_t block = 0;
    if (!block_.empty() && (!parseWholeNumber(block_, block) || block < 1)) {
      reportProblem(shown, "--block '" + block_ + "' is not a spectrum number (1, 2, ...)");
      return exitFailure;
    }
    TableOptions table;
    if (const std::string problem = tableOptions(table); !problem.empty()) {
      reportProblem(shown, problem);
      return exitFailure;
    }
    // A tsv table is read as csv; the two differ only in the delimiter set further down.
    const SourceFormat format = formatOf(from_ == "tsv" ? "csv" : from_, source);
    const bool tableOptionsGiven = !xColumn_.empty() || !delimiter_.empty() || !decimal_.empty();
    if (format != SourceFormat::csv && tableOptionsGiven) {
      reportProblem(shown, "--x-column, --delimiter and --decimal are for a csv or tsv table");
      return exitFailure;
    }
    // Tab is only a default: an explicit --delimiter has already filled the field and wins. A .tsv
    // name counts only without --from, so --from csv on such a file leaves the delimiter for the
    // reader to find.
    if (format == SourceFormat::csv && table.delimiter == 0 &&
        (from_ == "tsv" || (from_.empty() && endsWith(file, ".tsv")))) {
      table.delimiter = '\t';
    }
    if (format == SourceFormat::jcamp) {
      return importJcamp(source, {shown, block, step, output_, files_});
    }
    if (block != 0) {
      reportProblem(shown, "--block takes a spectrum of a JCAMP-DX file");
      return exitFailure;
    }
    // The table is read whole, converted, then written: its progress line has those steps.
    std::optional<ProgressStage> stage(std::in_place, 3);
    std::string bytes;
    // The netCDF library reads a named regular file itself: its bytes need not be held here
    // too. A pipe, read once, is held and handed over in a temporary file.
    const bool byName = format == SourceFormat::netcdf && file != "-" && !isPipe(file);
    if (const int error = byName ? 0 : readWhole(source, bytes); error != 0) {
      reportError(shown, error);
      return exitFailure;
    }
    ImportedSpectra spectra;
    ImportProblem problem;
    if (format == SourceFormat::netcdf) {
      problem = readNetcdf(file, bytes, spectra);
    } else if (format == SourceFormat::cgats) {
      problem = readCgatsSpectra(bytes, spectra);
    } else {
      std::vector<std::string> warnings;
      problem = readCsvSpectra(bytes, spectra, table, &warnings);
      for (const std::string& warning : warnings) reportProblem(shown, "warning: " + warning);
      // Tried only after the table reader has failed, to give a more useful message than a parse
      // error in a file that needs no import.
      if (!problem.text.empty() && readsAsSpectra(file)) {
        problem = {0,
                   "already a spectrum file, which every command reads as it is (spectra "
                   "export writes it as a table)"};
      }
    }
    stage->unitDone();
    // A problem line of 0 means that no line is to blame; an empty text from the resampling leaves
    // the problem empty, which counts as success.
    if (problem.text.empty() && step != 0) {
      problem = {0, resampleOnto(spectra, step)};
    }
    // The grid is checked after resampling, so an uneven table can still be imported when --step
    // gives it an even one.
    if (problem.text.empty()) problem = evenGridProblem(spectra);
    std::string text;
    if (problem.text.empty()) problem = writeSpectrumFile(spectra, text);
    stage.reset();  // its line wiped before a message or the output reaches the terminal
    if (!problem.text.empty()) {
      reportProblem(problem.line > 0 ? shown + ":" + std::to_string(problem.line) : shown,
                    problem.text);
      return exitFailure;
    }
    // Reached only once the whole text exists, so a problem in reading or converting never touches
    // the output.
    return writeWholeOutput(output_, files_, text);
  }

 private:
  // A Galactic SPC or Bruker OPUS file (told by its content, or named by --from), or a file
  // that only pretends to be SPC: the exit status. Nothing for the other formats.
  std::optional<int> importInstrumentFile(const SourceFile& source, const std::string& file,
                                          double step) {
    // A --from naming another format returns at once, without looking at the content.
    if (!from_.empty() && from_ != "spc" && from_ != "opus") return std::nullopt;
    const std::string shown(shownName(file));
    SourceFormat format = SourceFormat::csv;
    bool certain = false;
    if (const std::string problem = sourceFormatOf(source, file, from_, format, certain);
        !problem.empty()) {
      reportProblem(shown, problem);
      return exitFailure;
    }
    if (format != SourceFormat::spc && format != SourceFormat::opus) return std::nullopt;
    // Without a step the values can be streamed to the output as they are decoded. Interpolation
    // works on the imported table, so with a step the file is first read into memory.
    if (step == 0) return importVendor(source, {file, format, block_, GridAdvice::import});
    ImportedSpectra spectra;
    ImportProblem problem = readSourceTable(source, file, format, block_, spectra);
    if (problem.text.empty()) problem = {0, resampleOnto(spectra, step)};
    std::string text;
    if (problem.text.empty()) problem = writeSpectrumFile(spectra, text);
    if (!problem.text.empty()) {
      reportProblem(shown, problem.text);
      return exitFailure;
    }
    return writeWholeOutput(output_, files_, text);
  }

  // Written as it is decoded, whole or not at all.
  int importVendor(const SourceFile& source, const VendorImportRequest& request) {
    OutputFile out;
    if (const int error = out.open(output_, files_); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
    // The callback's false tells the decoder that the output has failed. The output's own error is
    // picked up from finish() below, after a problem with the source has had its turn.
    const ImportProblem problem =
        streamVendorSpectrumFile(source, request, [&](std::string_view bytes) {
          out.write(bytes);
          return !out.failed();
        });
    if (!problem.text.empty()) {
      reportProblem(shownName(request.name), problem.text);
      return exitFailure;
    }
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    return exitClean;
  }

  // The library reads a file by its name; standard input, already read, goes through a
  // temporary copy.
  static ImportProblem readNetcdf(const std::string& file, const std::string& bytes,
                                  ImportedSpectra& spectra) {
    // A pipe given by name (a FIFO, or a shell's <(command)) was copied as standard input is.
    if (file != "-" && !isPipe(file)) return readNetcdfSpectra(file, spectra);
    // The copy has to outlive the read: its destructor removes the file when this function
    // returns, after the library is done with it.
    TemporaryCopy copy;
    if (const int error = copy.write(bytes); error != 0) {
      return {0, "cannot keep a copy of standard input in " + copy.folder() + ": " +
                     std::strerror(error)};
    }
    return readNetcdfSpectra(copy.path(), spectra);
  }

  // The table options as TableOptions holds them; a problem with them, or "".
  std::string tableOptions(TableOptions& table) const {
    if (!delimiter_.empty()) {
      // Besides the word and a real tab character, the two characters backslash and t are taken,
      // as a shell passes them on from '\t' in plain quotes.
      if (delimiter_ == "tab" || delimiter_ == "\\t" || delimiter_ == "\t") {
        table.delimiter = '\t';
      } else if (delimiter_.size() == 1 && delimiter_ != "\"" && delimiter_ != "\n" &&
                 delimiter_ != "\r") {
        table.delimiter = delimiter_[0];
      } else {
        return "--delimiter '" + delimiter_ + "' is not one character (or tab)";
      }
    }
    if (!decimal_.empty()) {
      if (decimal_ != "." && decimal_ != ",") return "--decimal '" + decimal_ + "' is not . or ,";
      table.decimal = decimal_[0];
    }
    // 0 stands for "not given", and without the first test two options left out would count as a
    // clash. Giving a comma for both is refused here; a comma as decimal mark alone passes.
    if (table.decimal != 0 && table.decimal == table.delimiter) {
      return "--decimal and --delimiter are both '" + decimal_ + "'";
    }
    table.xColumn = xColumn_;
    return {};
  }

  // Only the name's end is lowered, and only A to Z, so "DATA.TSV" matches ".tsv". The suffix
  // itself has to be passed in lower case.
  static bool endsWith(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    std::string end(name.substr(name.size() - suffix.size()));
    std::transform(end.begin(), end.end(), end.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return end == suffix;
  }

  // A file that cannot be examined counts as no pipe. stat follows symbolic links, so a link to a
  // FIFO is recognised too.
  static bool isPipe(const std::string& file) {
    struct stat status {};
    return ::stat(diskPath(file).c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
  }

  // Whether the file is a spectrum file whose spectra read whole: what import is not for.
  static bool readsAsSpectra(const std::string& file) {
    if (isPipe(file)) return false;  // its bytes are gone
    SpectrumReader reader;
    if (reader.open(file) != 0) return false;
    // An empty obstacle means that every check on the spectra passed; a file that merely opens is
    // not enough.
    return spectraObstacle(reader, false, "").empty();
  }

  // The options are kept as typed, and an empty string means not given. Step and block are parsed
  // in run(), where a bad value can be quoted in the message, and the block stays text because it
  // may be a name.
  std::string from_;
  std::string xColumn_;
  std::string delimiter_;
  std::string decimal_;
  std::string block_;
  std::string step_;
  std::string output_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace specrange
