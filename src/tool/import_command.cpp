#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "data/source_file.h"
#include "formats/source_format.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/jcamp_import.h"
#include "tool/messages.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"

namespace specrange {
namespace {

// The whole file in memory: the values are written spectrum after spectrum, and a wide table
// holds them point after point.
int readWhole(const SourceFile& file, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(file.size()));
  const std::int64_t got =
      file.readAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return file.readError();
}

// The format to read: --from, or what the first bytes say.
SourceFormat formatOf(const std::string& from, const SourceFile& file) {
  SourceFormat format = SourceFormat::csv;
  if (!from.empty() && sourceFormatNamed(from, format)) return format;
  unsigned char head[4096];
  const std::int64_t got = file.readAt(0, head, sizeof head);
  return detectSourceFormat(
      std::string_view(reinterpret_cast<const char*>(head),
                       static_cast<std::size_t>(std::max<std::int64_t>(got, 0))));
}

bool parseWholeNumber(const std::string& text, std::int64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool parseStep(const std::string& text, double& value) {
  const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         std::isfinite(value) && value != 0;
}

class ImportCommand final : public Command {
 public:
  std::string name() const override { return "import"; }
  std::string summary() const override {
    return "Write a spectrum file from a wide CSV table, a CGATS spectral file or a JCAMP-DX file";
  }

  void describe(CommandDescription& description) override {
    description.text("--from", from_,
                     "Input format (default: told from the file's first bytes, else csv)",
                     {"csv", "cgats", "jcamp"});
    description.text("--block", block_, "JCAMP-DX: take only spectrum K (1, 2, ... in file order)");
    description.text("--step", step_,
                     "Interpolate linearly onto an even grid from the first x in steps of S");
    description.text("-o,--output", output_, "Write to this file instead of standard output");
    description.files(files_, false, "The table (- for standard input)");
  }

  int run() override {
    const std::string& file = files_.front();
    const std::string shown(shownName(file));
    double step = 0;
    if (!step_.empty() && !parseStep(step_, step)) {
      reportProblem(shown, "--step '" + step_ + "' is not a number other than 0");
      return exitFailure;
    }
    std::int64_t block = 0;
    if (!block_.empty() && (!parseWholeNumber(block_, block) || block < 1)) {
      reportProblem(shown, "--block '" + block_ + "' is not a spectrum number (1, 2, ...)");
      return exitFailure;
    }
    SourceFile source;
    if (const int error = source.open(file); error != 0) {
      reportError(shown, error);
      return exitFailure;
    }
    const SourceFormat format = formatOf(from_, source);
    if (format == SourceFormat::jcamp) {
      return importJcamp(source, {shown, block, step, output_});
    }
    if (block != 0) {
      reportProblem(shown, "--block takes a spectrum of a JCAMP-DX file");
      return exitFailure;
    }
    if (format == SourceFormat::netcdf) {
      reportProblem(shown, "a netCDF-4 file, which this import does not read");
      return exitFailure;
    }
    std::string bytes;
    if (const int error = readWhole(source, bytes); error != 0) {
      reportError(shown, error);
      return exitFailure;
    }
    ImportedSpectra spectra;
    ImportProblem problem = format == SourceFormat::cgats ? readCgatsSpectra(bytes, spectra)
                                                          : readCsvSpectra(bytes, spectra);
    if (problem.text.empty() && step != 0) {
      problem = {0, resampleOnto(spectra, step)};
    }
    if (problem.text.empty()) problem = evenGridProblem(spectra);
    std::string text;
    if (problem.text.empty()) problem = writeSpectrumFile(spectra, text);
    if (!problem.text.empty()) {
      reportProblem(problem.line > 0 ? shown + ":" + std::to_string(problem.line) : shown,
                    problem.text);
      return exitFailure;
    }
    OutputFile out;
    if (const int error = out.open(output_, files_); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
    out.write(text);
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    return exitClean;
  }

 private:
  std::string from_;
  std::string block_;
  std::string step_;
  std::string output_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace specrange
