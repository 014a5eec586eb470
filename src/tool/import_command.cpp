#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/source_file.h"
#include "formats/cgats_reader.h"
#include "formats/netcdf_reader.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"

namespace specrange {
namespace {

// A file in TMPDIR (or /tmp) for the length of a read, removed at the end.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int write(std::string_view bytes) {
    const char* folder = std::getenv("TMPDIR");
    folder_ = folder != nullptr && *folder != '\0' ? std::string("TMPDIR ") + folder : "/tmp";
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                          "/spectra-import.XXXXXX";
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) return errno;
    path_ = pattern;
    int error = 0;
    while (!bytes.empty() && error == 0) {
      const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? errno : EIO;
      } else {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      }
    }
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
    return "Write a spectrum file from a wide CSV table, a CGATS spectral file or a netCDF file";
  }

  void describe(CommandDescription& description) override {
    description.text("--from", from_, "Input format (default: told from the content, else csv)",
                     {"csv", "cgats", "netcdf"});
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
    std::string from = from_;
    if (from.empty()) {
      from = looksLikeNetcdf(bytes) ? "netcdf" : looksLikeCgats(bytes) ? "cgats" : "csv";
    }
    ImportedSpectra spectra;
    ImportProblem problem;
    if (from == "netcdf") {
      problem = readNetcdf(file, bytes, spectra);
    } else if (from == "cgats") {
      problem = readCgatsSpectra(bytes, spectra);
    } else {
      problem = readCsvSpectra(bytes, spectra);
    }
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
  // The library reads a file by its name; standard input, already read, goes through a
  // temporary copy.
  static ImportProblem readNetcdf(const std::string& file, const std::string& bytes,
                                  ImportedSpectra& spectra) {
    if (file != "-") return readNetcdfSpectra(file, spectra);
    TemporaryCopy copy;
    if (const int error = copy.write(bytes); error != 0) {
      return {0, "cannot keep a copy of standard input in " + copy.folder() + ": " +
                     std::strerror(error)};
    }
    return readNetcdfSpectra(copy.path(), spectra);
  }

  std::string from_;
  std::string output_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace specrange
