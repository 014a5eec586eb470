#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/source_file.h"
#include "formats/cgats_reader.h"
#include "formats/netcdf_reader.h"
#include "formats/source_format.h"
#include "tool/any_source.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/jcamp_import.h"
#include "tool/messages.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"
#include "tool/table_resample.h"
#include "tool/vendor_import.h"

namespace specrange {
namespace {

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
    return "Write a spectrum file from a wide CSV table, a CGATS spectral file, a JCAMP-DX file, "
           "a netCDF file, a Galactic SPC file or a Bruker OPUS file";
  }

  void describe(CommandDescription& description) override {
    description.text("--from", from_,
                     "Input format (default: told from the file's first bytes, else csv)",
                     {"csv", "cgats", "jcamp", "netcdf", "spc", "opus"});
    description.text("--block", block_,
                     "JCAMP-DX, SPC: take only spectrum or subfile K (1, 2, ... in file order); "
                     "OPUS: data block K or NAME (AB, ScSm, ...)");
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
    SourceFile source;
    if (const int error = source.open(file); error != 0) {
      reportError(shown, error);
      return exitFailure;
    }
    SourceFormat format = SourceFormat::csv;
    bool certain = false;
    if (const std::string problem = sourceFormatOf(source, file, from_, format, certain);
        !problem.empty()) {
      reportProblem(shown, problem);
      return exitFailure;
    }
    if (format == SourceFormat::jcamp) {
      std::int64_t block = 0;
      if (!block_.empty() && (!parseWholeNumber(block_, block) || block < 1)) {
        reportProblem(shown, "--block '" + block_ + "' is not a spectrum number (1, 2, ...)");
        return exitFailure;
      }
      return importJcamp(source, {shown, block, step, output_, files_});
    }
    if ((format == SourceFormat::spc || format == SourceFormat::opus) && step == 0) {
      return importVendor(source, {file, format, block_, GridAdvice::import});
    }
    ImportedSpectra spectra;
    ImportProblem problem = readSourceTable(source, file, format, block_, spectra);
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
    return writeWholeOutput(output_, files_, text);
  }

 private:
  // Written as it is decoded, whole or not at all.
  int importVendor(const SourceFile& source, const VendorImportRequest& request) {
    OutputFile out;
    if (const int error = out.open(output_, files_); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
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

  std::string from_;
  std::string block_;
  std::string step_;
  std::string output_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace specrange
