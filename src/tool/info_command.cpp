#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/disk_file.h"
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

enum class InfoForm { table, csv, jsonLines };

// One file's row of the table: its cells as shown, the titles last. Only these are kept from
// file to file (the table's widths need every row), never a reader or its layout.
using TableRow = std::vector<std::string>;

TableRow tableRow(std::string_view file, const SpectrumLayout& layout, TextEncoding encoding) {
  TableRow row(1);
  appendSafeText(row[0], file, encoding);
  for (std::string& cell : numberCells(layout.header)) row.push_back(std::move(cell));
  std::string titles;
  for (std::size_t t = 0; t < layout.titles.size(); ++t) {
    if (t > 0) titles += " | ";
    appendSafeText(titles, layout.titles[t], encoding);
  }
  row.push_back(std::move(titles));
  return row;
}

// Row by row into out, each row let go once written: the rows are the only copy of the table.
void writeTable(OutputFile& out, std::vector<TableRow>& rows) {
  if (std::none_of(rows.begin(), rows.end(), [](const TableRow& row) { return !row.empty(); })) {
    return;
  }
  TableRow names;
  for (const char* name : columnNames) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(c - 'a' + 'A'); });
    names.push_back(upper);
  }
  // In screen columns, so that a name with characters past ASCII keeps its column straight.
  std::vector<std::size_t> widths(std::size(columnNames), 0);
  const auto widen = [&](const TableRow& row) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], shownWidth(row[c]));
    }
  };
  widen(names);
  std::for_each(rows.begin(), rows.end(), widen);
  std::string text;
  const auto line = [&](TableRow& row) {
    if (row.empty()) return;
    text.clear();
    for (std::size_t c = 0; c < row.size(); ++c) {
      text += row[c];
      if (c + 1 < row.size()) text.append(widths[c] - shownWidth(row[c]) + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
    out.write(text);
    TableRow().swap(row);
  };
  line(names);
  std::for_each(rows.begin(), rows.end(), line);
}

void appendCsvRow(std::string& out, std::string_view file, const SpectrumLayout& layout) {
  appendCsvField(out, file);
  for (const std::string& cell : numberCells(layout.header)) out += ',' + cell;
  // Title lines never hold an LF, so it parts them losslessly inside the one field.
  std::string titles;
  for (std::size_t t = 0; t < layout.titles.size(); ++t) {
    if (t > 0) titles += '\n';
    titles += layout.titles[t];
  }
  out += ',';
  appendCsvField(out, titles);
  out += '\n';
}

void appendJsonLine(std::string& out, std::string_view file, const SpectrumLayout& layout,
                    const std::string& format) {
  out += '{';
  appendJsonFileFields(out, file, layout.header);
  // Named where the file was read from another format than the spectrum file.
  if (!format.empty()) {
    out += ",\"format\":";
    appendJsonString(out, format);
  }
  out += ",\"titles\":[";
  for (std::size_t t = 0; t < layout.titles.size(); ++t) {
    if (t > 0) out += ',';
    appendJsonString(out, layout.titles[t]);
  }
  out += "]}\n";
}

// `--blocks`: each file's subfiles or blocks, one row each, in the form asked for; the exit
// status.
int listBlocks(const std::vector<std::string>& files, const SourceChoice& choice, InfoForm form) {
  OutputFile out;
  out.open("-");
  const TextEncoding encoding = environmentEncoding();
  std::vector<TableRow> rows;
  if (form == InfoForm::table)
    rows.push_back({"FILE", "K", "NAME", "POINTS", "FIRST", "LAST", "UNITS"});
  if (form == InfoForm::csv) out.write("file,k,name,points,first,last,units\n");
  bool allRead = true;
  for (const std::string& file : files) {
    SourceBlockList list;
    if (const std::string problem = listSourceBlocks(file, choice, list); !problem.empty()) {
      reportProblem(shownName(file), problem);
      allRead = false;
      continue;
    }
    for (const VendorBlock& block : list.blocks) {
      std::string first;
      std::string last;
      appendNumber(first, static_cast<float>(block.firstX));
      appendNumber(last, static_cast<float>(block.lastX));
      const std::string_view name = shownName(file);
      if (form == InfoForm::table) {
        TableRow row(7);
        appendSafeText(row[0], name, encoding);
        row[1] = std::to_string(block.number);
        appendSafeText(row[2], block.name, encoding);
        row[3] = std::to_string(block.points);
        row[4] = first;
        row[5] = last;
        appendSafeText(row[6], block.xUnits, encoding);
        rows.push_back(std::move(row));
      } else if (form == InfoForm::csv) {
        std::string text;
        appendCsvField(text, name);
        text += "," + std::to_string(block.number) + ",";
        appendCsvField(text, block.name);
        text += "," + std::to_string(block.points) + "," + first + "," + last + ",";
        appendCsvField(text, block.xUnits);
        out.write(text + "\n");
      } else {
        std::string text = "{\"file\":";
        appendJsonString(text, name);
        text += ",\"format\":";
        appendJsonString(text, list.format);
        text += ",\"k\":" + std::to_string(block.number) + ",\"name\":";
        appendJsonString(text, block.name);
        text += ",\"points\":" + std::to_string(block.points) + ",\"first\":" + first +
                ",\"last\":" + last + ",\"units\":";
        appendJsonString(text, block.xUnits);
        out.write(text + "}\n");
      }
    }
  }
  if (form == InfoForm::table && rows.size() > 1) {
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const TableRow& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c)
        widths[c] = std::max(widths[c], shownWidth(row[c]));
    }
    for (const TableRow& row : rows) {
      std::string text;
      for (std::size_t c = 0; c < row.size(); ++c) {
        text += row[c];
        if (c + 1 < row.size()) text.append(widths[c] - shownWidth(row[c]) + 2, ' ');
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out.write(text + "\n");
    }
  }
  if (const int error = out.finish(); error != 0) {
    reportError(out.name(), error);
    return exitFailure;
  }
  return allRead ? exitClean : exitFailure;
}

class InfoCommand final : public Command {
 public:
  std::string name() const override { return "info"; }
  CommandGroup group() const override { return CommandGroup::inspect; }
  std::string summary() const override {
    return "One row per file: flag, spectra, points, SWL, EWL, INC and titles";
  }

  void describe(CommandDescription& description) override {
    description.flag("--csv", csv_, "A CSV table with a header row");
    description.flag("--json", json_, "One JSON object per line");
    description.flag("--blocks", blocks_,
                     "One row per subfile or data block of each SPC, OPUS or JCAMP-DX file: K, "
                     "name, points, first and last X, units");
    source_.describe(description);
    description.files(files_, true, "Spectrum files (- for standard input)");
  }

  bool drawsOwnProgress() const override { return true; }  // of files and bytes

  int run() override {
    if (csv_ && json_) {
      std::fputs("spectra: info: --csv and --json exclude each other\n", stderr);
      return exitFailure;
    }
    const InfoForm form = csv_ ? InfoForm::csv : json_ ? InfoForm::jsonLines : InfoForm::table;
    if (blocks_) return listBlocks(files_, source_, form);
    OutputFile out;
    out.open("-");
    if (form == InfoForm::csv) out.write("file,flag,spectra,points,swl,ewl,inc,titles\n");
    std::vector<TableRow> table(form == InfoForm::table ? files_.size() : 0);
    const std::vector<int> errors = readAll(form, table, out);
    if (form == InfoForm::table) writeTable(out, table);
    // The messages about unreadable files come after the work, in the order the files were
    // given.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (errors[i] != 0 && !problems_[i].reported) {
        reportProblem(problems_[i].at, problems_[i].problem);
      }
    }
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    const bool allRead = std::all_of(errors.begin(), errors.end(), [](int e) { return e == 0; });
    return allRead ? exitClean : exitFailure;
  }

 private:
  // The files read side by side, one file a unit, and their CSV or JSON rows written in order as
  // they are done, so that only the files in progress are held (the table's rows wait for the
  // widths). On a terminal the rows wait for the end too, so that they do not cross the
  // progress line. The error number of each file, 0 where it was read.
  std::vector<int> readAll(InfoForm form, std::vector<TableRow>& table, OutputFile& out) {
    std::vector<std::int64_t> sizes;
    std::int64_t total = 0;
    for (const std::string& file : files_) total += sizes.emplace_back(sizeOf(file));
    std::vector<int> errors(files_.size(), 0);
    problems_.assign(files_.size(), OpenedSource{});
    const bool streamed = ::isatty(STDOUT_FILENO) == 0;
    const TextEncoding encoding = environmentEncoding();
    std::string held;
    std::optional<Progress> progress;
    progress.emplace(static_cast<std::int64_t>(files_.size()), total);
    const int threads = std::min<int>(workerThreads(), static_cast<int>(files_.size()));
    // Each file's values counted on the processors the other files leave.
    const int countingThreads = std::max(1, workerThreads() / std::max(threads, 1));
    const auto make = [&](int, std::int64_t unit, std::string& text) {
      const auto i = static_cast<std::size_t>(unit);
      SpectrumReader reader;
      problems_[i] = openSource(files_[i], reader, source_, countingThreads);
      errors[i] = problems_[i].failed() ? 1 : 0;
      // An SPC or OPUS file off an even grid still has its row.
      SpectrumLayout unevenLayout;
      SourceFormat format = SourceFormat::csv;
      if (errors[i] != 0 && !problems_[i].reported &&
          sourceFormatNamed(problems_[i].format, format) &&
          (format == SourceFormat::spc || format == SourceFormat::opus) &&
          vendorInfoLayout(files_[i], format, source_, unevenLayout).empty()) {
        errors[i] = 0;
      }
      const SpectrumLayout& layout = problems_[i].failed() ? unevenLayout : reader.layout();
      if (errors[i] == 0) {
        const std::string_view file = shownName(files_[i]);
        if (form == InfoForm::table) table[i] = tableRow(file, layout, encoding);
        if (form == InfoForm::csv) appendCsvRow(text, file, layout);
        if (form == InfoForm::jsonLines) appendJsonLine(text, file, layout, problems_[i].format);
      }
      progress->fileDone(sizes[i]);
    };
    const auto write = [&](std::string& text) {
      if (!streamed) {
        held += text;
        return true;
      }
      out.write(text);
      // A failed output is reported at the end; the files are still all read, for their
      // messages.
      return true;
    };
    runOrdered({static_cast<std::int64_t>(files_.size()), threads, 1}, make, write);
    progress.reset();  // its line wiped before the rows held for the terminal
    out.write(held);
    return errors;
  }

  bool csv_ = false;
  bool json_ = false;
  bool blocks_ = false;
  SourceChoice source_;
  std::vector<OpenedSource> problems_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace specrange
