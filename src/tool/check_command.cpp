#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "data/file_check.h"
#include "text/safe_text.h"
#include "tool/any_source.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/progress.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// A named file's size for the progress line; 0 for standard input and what cannot be seen.
std::int64_t sizeOf(const std::string& name) {
  struct stat status {};
  if (name == "-" || ::stat(name.c_str(), &status) != 0) return 0;
  return status.st_size;
}

// Only a count of 1 is singular: "0 files", "1 file", "2 files".
std::string plural(std::int64_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

constexpr int notVendor = -1;

// An SPC or OPUS file's inconsistencies: what its reader warns of, and the blocks it cannot
// take for damage (a series block is no damage). notVendor for a file of another format; 1
// (after saying why) for one that cannot be read at all; else 0.
int vendorNotes(const SourceFile& source, const std::string& file,
                std::vector<std::string>& notes) {
  SourceFormat format = SourceFormat::csv;
  bool certain = false;
  const std::string_view name = shownName(file);
  if (const std::string problem = sourceFormatOf(source, file, "", format, certain);
      !problem.empty()) {
    reportProblem(name, problem);
    return 1;
  }
  if (format != SourceFormat::spc && format != SourceFormat::opus) return notVendor;
  std::string bytes;
  if (const int error = readWholeFile(source, bytes); error != 0) {
    reportError(name, error);
    return 1;
  }
  VendorContent content = readVendorSource(bytes, format, file, "");
  if (content.failed() && content.blocks.empty()) {
    reportProblem(name, content.problem);
    return 1;
  }
  notes = std::move(content.warnings);
  for (const VendorBlock& block : content.blocks) {
    if (!block.obstacle.empty() && block.obstacle.find("series") == std::string::npos) {
      notes.push_back(block.obstacle);
    }
  }
  return 0;
}

// A vendor file's warnings, one line (or JSON object) each.
std::string noteLines(std::string_view name, const std::vector<std::string>& notes, bool json,
                      TextEncoding encoding) {
  std::string text;
  for (const std::string& note : notes) {
    if (json) {
      text += "{\"file\":";
      appendJsonString(text, name);
      text += ",\"warning\":";
      appendJsonString(text, note);
      text += "}\n";
    } else {
      appendSafeText(text, std::string(name) + ": warning: " + note, encoding);
      text += '\n';
    }
  }
  return text;
}

// A text file's diagnostics, FILE:LINE:COLUMN: warning: TEXT (or a JSON object) each.
std::string diagnosticLines(std::string_view name, const std::vector<Diagnostic>& diagnostics,
                            bool json, TextEncoding encoding) {
  std::string text;
  for (const Diagnostic& diagnostic : diagnostics) {
    if (json) {
      text += "{\"file\":";
      appendJsonString(text, name);
      text += ",\"line\":";
      text += std::to_string(diagnostic.line);
      text += ",\"column\":";
      text += std::to_string(diagnostic.column);
      text += ",\"warning\":";
      appendJsonString(text, diagnostic.text);
      text += "}\n";
    } else {
      // The diagnostic quotes the file's own bytes; JSON carries them as they are.
      appendSafeText(text, name, encoding);
      text += ':';
      text += std::to_string(diagnostic.line);
      text += ':';
      text += std::to_string(diagnostic.column);
      text += ": warning: ";
      appendSafeText(text, diagnostic.text, encoding);
      text += '\n';
    }
  }
  return text;
}

class CheckCommand final : public Command {
 public:
  std::string name() const override { return "check"; }
  CommandGroup group() const override { return CommandGroup::inspect; }
  bool drawsOwnProgress() const override { return true; }  // of files and bytes
  std::string summary() const override {
    return "Report what makes a file read differently from what its writer meant";
  }

  void describe(CommandDescription& description) override {
    description.flag("--json", json_, "One JSON object per diagnostic, then a summary object");
    description.files(files_, true, "Spectrum files (- for standard input)");
  }

  // FILE:LINE:COLUMN: warning: TEXT per diagnostic, then the summary line; 0 clean, 1 with
  // warnings, 2 when a file could not be read.
  int run() override {
    OutputFile out;
    out.open("-");
    const TextEncoding encoding = environmentEncoding();
    std::int64_t warnings = 0;
    std::int64_t unreadable = 0;
    // Files and bytes done, as info shows them; a terminal's lines are held until the end, so
    // that none runs into the progress line.
    std::int64_t total = 0;
    for (const std::string& file : files_) total += sizeOf(file);
    std::optional<Progress> progress;
    progress.emplace(static_cast<std::int64_t>(files_.size()), total);
    const bool held = ::isatty(STDOUT_FILENO) != 0;
    std::string kept;
    const auto write = [&](const std::string& text) {
      if (held) {
        kept += text;
      } else {
        out.write(text);
      }
    };
    for (const std::string& file : files_) {
      const std::string_view name = shownName(file);
      const std::int64_t size = sizeOf(file);
      SourceFile source;
      if (const int error = source.open(file); error != 0) {
        reportError(name, error);
        ++unreadable;
        progress->fileDone(size);
        continue;
      }
      std::vector<std::string> notes;
      if (const int read = vendorNotes(source, file, notes); read != notVendor) {
        if (read != 0) {
          ++unreadable;
          progress->fileDone(size);
          continue;
        }
        warnings += static_cast<std::int64_t>(notes.size());
        write(noteLines(name, notes, json_, encoding));
        progress->fileDone(size);
        continue;
      }
      const std::vector<Diagnostic> diagnostics = checkFile(source, {workerThreads()});
      progress->fileDone(size);
      if (source.readError() != 0) {
        reportError(name, source.readError());
        ++unreadable;
        continue;
      }
      for (const Diagnostic& diagnostic : diagnostics) warnings += diagnostic.count;
      write(diagnosticLines(name, diagnostics, json_, encoding));
    }
    progress.reset();  // its line wiped before the lines held for the terminal
    out.write(kept);
    std::string summary;
    const auto checked = static_cast<std::int64_t>(files_.size()) - unreadable;
    if (json_) {
      summary = "{\"files\":" + std::to_string(checked) +
                ",\"warnings\":" + std::to_string(warnings) +
                ",\"unreadable\":" + std::to_string(unreadable) + "}\n";
    } else {
      summary = plural(checked, "file") + " checked, " +
                (warnings == 0 ? std::string("no warnings") : plural(warnings, "warning"));
      if (unreadable > 0) summary += ", " + plural(unreadable, "file") + " not read";
      summary += "\n";
    }
    out.write(summary);
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    if (unreadable > 0) return exitFailure;
    return warnings > 0 ? exitWarnings : exitClean;
  }

 private:
  bool json_ = false;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeCheckCommand() { return std::make_unique<CheckCommand>(); }

}  // namespace specrange
