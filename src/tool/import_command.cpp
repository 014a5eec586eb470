#include <string>
#include <vector>

#include "data/source_file.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"

namespace specrange {
namespace {

// The whole file in memory: the values are written spectrum after spectrum, and a wide table
// holds them point after point.
int readWhole(const std::string& name, std::string& bytes) {
  SourceFile file;
  if (const int error = file.open(name); error != 0) return error;
  bytes.resize(static_cast<std::size_t>(file.size()));
  const std::int64_t got =
      file.readAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return file.readError();
}

class ImportCommand final : public Command {
 public:
  std::string name() const override { return "import"; }
  std::string summary() const override {
    return "Write a spectrum file from a wide CSV table or a CGATS spectral file";
  }

  void describe(CommandDescription& description) override {
    description.text("--from", from_,
                     "Input format (default: cgats when the file begins with CGATS, else csv)",
                     {"csv", "cgats"});
    description.text("-o,--output", output_, "Write to this file instead of standard output");
    description.files(files_, false, "The table (- for standard input)");
  }

  int run() override {
    const std::string& file = files_.front();
    const std::string shown(shownName(file));
    std::string bytes;
    if (const int error = readWhole(file, bytes); error != 0) {
      reportError(shown, error);
      return exitFailure;
    }
    const bool cgats = from_.empty() ? bytes.starts_with("CGATS") : from_ == "cgats";
    ImportedSpectra spectra;
    ImportProblem problem = cgats ? readCgatsSpectra(bytes, spectra) : readCsvSpectra(bytes, spectra);
    std::string text;
    if (problem.text.empty()) problem = writeSpectrumFile(spectra, text);
    if (!problem.text.empty()) {
      reportProblem(problem.line > 0 ? shown + ":" + std::to_string(problem.line) : shown,
                    problem.text);
      return exitFailure;
    }
    OutputFile out;
    if (const int error = out.open(output_); error != 0) {
      reportError(output_, error);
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
  std::string output_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace specrange
