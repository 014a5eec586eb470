#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "files/disk_file.h"
#include "text/safe_text.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/progress.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

struct FileRow {
  bool read = false;
  SpectrumHeader header;
  std::vector<std::string> titles;
};

// For the progress line only: what a file will add to the bytes done.
std::int64_t sizeOf(const std::string& name) {
  struct stat status {};
  if (name == "-" || ::stat(diskPath(name).c_str(), &status) != 0) return 0;
  return status.st_size;
}

// The header values of a row as text, in the order of the columns.
std::vector<std::string> numberCells(const SpectrumHeader& header) {
  std::vector<std::string> cells(6);
  appendNumber(cells[0], header.flag);
  cells[1] = std::to_string(header.spectrumCount);
  cells[2] = std::to_string(header.pointCount);
  appendNumber(cells[3], header.startWavelength);
  appendNumber(cells[4], header.endWavelength);
  appendNumber(cells[5], header.increment);
  return cells;
}

const char* const columnNames[] = {"file", "flag", "spectra", "points",
                                   "swl",  "ewl",  "inc",     "titles"};

void appendTable(std::string& out, const std::vector<std::string>& files,
                 const std::vector<FileRow>& rows, TextEncoding encoding) {
  if (std::none_of(rows.begin(), rows.end(), [](const FileRow& row) { return row.read; })) return;
  std::vector<std::vector<std::string>> cells;
  cells.emplace_back();
  for (const char* name : columnNames) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(c - 'a' + 'A'); });
    cells.back().push_back(upper);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].read) continue;
    std::vector<std::string> row(1);
    appendSafeText(row[0], shownName(files[i]), encoding);
    for (std::string& cell : numberCells(rows[i].header)) row.push_back(std::move(cell));
    std::string titles;
    for (std::size_t t = 0; t < rows[i].titles.size(); ++t) {
      if (t > 0) titles += " | ";
      appendSafeText(titles, rows[i].titles[t], encoding);
    }
    row.push_back(std::move(titles));
    cells.push_back(std::move(row));
  }
  // In screen columns, so that a name with characters past ASCII keeps its column straight.
  std::vector<std::size_t> widths(std::size(columnNames), 0);
  for (const auto& row : cells) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], shownWidth(row[c]));
    }
  }
  for (const auto& row : cells) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line.append(widths[c] - shownWidth(row[c]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + '\n';
  }
}

void appendCsv(std::string& out, const std::vector<std::string>& files,
               const std::vector<FileRow>& rows) {
  out += "file,flag,spectra,points,swl,ewl,inc,titles\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].read) continue;
    appendCsvField(out, shownName(files[i]));
    for (const std::string& cell : numberCells(rows[i].header)) out += ',' + cell;
    // Title lines never hold an LF, so it parts them losslessly inside the one field.
    std::string titles;
    for (std::size_t t = 0; t < rows[i].titles.size(); ++t) {
      if (t > 0) titles += '\n';
      titles += rows[i].titles[t];
    }
    out += ',';
    appendCsvField(out, titles);
    out += '\n';
  }
}

void appendJsonLines(std::string& out, const std::vector<std::string>& files,
                     const std::vector<FileRow>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].read) continue;
    out += '{';
    appendJsonFileFields(out, shownName(files[i]), rows[i].header);
    out += ",\"titles\":[";
    for (std::size_t t = 0; t < rows[i].titles.size(); ++t) {
      if (t > 0) out += ',';
      appendJsonString(out, rows[i].titles[t]);
    }
    out += "]}\n";
  }
}

class InfoCommand final : public Command {
 public:
  std::string name() const override { return "info"; }
  std::string summary() const override {
    return "One row per file: flag, spectra, points, SWL, EWL, INC and titles";
  }

  void describe(CommandDescription& description) override {
    description.flag("--csv", csv_, "A CSV table with a header row");
    description.flag("--json", json_, "One JSON object per line");
    description.files(files_, true, "Spectrum files (- for standard input)");
  }

  int run() override {
    if (csv_ && json_) {
      std::fputs("spectra: info: --csv and --json exclude each other\n", stderr);
      return exitFailure;
    }
    std::vector<FileRow> rows(files_.size());
    readAll(rows);
    std::string text;
    if (csv_) {
      appendCsv(text, files_, rows);
    } else if (json_) {
      appendJsonLines(text, files_, rows);
    } else {
      appendTable(text, files_, rows, environmentEncoding());
    }
    OutputFile out;
    out.open("-");
    out.write(text);
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    const bool allRead =
        std::all_of(rows.begin(), rows.end(), [](const FileRow& row) { return row.read; });
    return allRead ? exitClean : exitFailure;
  }

 private:
  // Each file on the next free thread; the messages about unreadable files come after the
  // work, in the order the files were given.
  void readAll(std::vector<FileRow>& rows) {
    std::vector<std::int64_t> sizes;
    std::int64_t total = 0;
    for (const std::string& file : files_) total += sizes.emplace_back(sizeOf(file));
    std::vector<int> errors(files_.size(), 0);
    std::atomic<std::size_t> next = 0;
    {
      Progress progress(static_cast<std::int64_t>(files_.size()), total);
      const int threads = std::min<int>(workerThreads(), static_cast<int>(files_.size()));
      // Each file's values counted on the processors the other files leave.
      const int countingThreads = std::max(1, workerThreads() / threads);
      auto work = [&] {
        for (std::size_t i = next++; i < files_.size(); i = next++) {
          SpectrumReader reader;
          errors[i] = reader.open(files_[i], countingThreads);
          if (errors[i] == 0) errors[i] = reader.file().readError();
          if (errors[i] == 0) {
            rows[i].read = true;
            rows[i].header = reader.layout().header;
            rows[i].titles = reader.layout().titles;
          }
          progress.fileDone(sizes[i]);
        }
      };
      std::vector<std::thread> workers;
      for (int t = 1; t < threads; ++t) workers.emplace_back(work);
      work();
      for (std::thread& worker : workers) worker.join();
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (errors[i] != 0) reportError(shownName(files_[i]), errors[i]);
    }
  }

  bool csv_ = false;
  bool json_ = false;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace specrange
