#include "tool/jcamp_import.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "formats/jcamp_reader.h"
#include "text/safe_text.h"
#include "tool/command.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/spectrum_import.h"
#include "tool/table_resample.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

constexpr std::int64_t valuesPerLine = 10;

class FileBytes final : public ByteInput {
 public:
  explicit FileBytes(const SourceFile& file) : file_(file) {}
  std::size_t read(char* into, std::size_t size) override {
    // A read error ends the bytes here; the command reports it from readError.
    const std::int64_t got = std::max<std::int64_t>(
        file_.readAt(offset_, reinterpret_cast<unsigned char*>(into), size), 0);
    offset_ += got;
    return static_cast<std::size_t>(got);
  }

 private:
  const SourceFile& file_;
  std::int64_t offset_ = 0;
};

class FileAnywhere final : public JcampRandomInput {
 public:
  explicit FileAnywhere(const SourceFile& file) : file_(file) {}
  std::int64_t size() const override { return file_.size(); }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t size) const override {
    // A read error ends the bytes here; the command reports it from readError.
    return static_cast<std::size_t>(std::max<std::int64_t>(
        file_.readAt(offset, reinterpret_cast<unsigned char*>(into), size), 0));
  }

 private:
  const SourceFile& file_;
};

std::string located(std::string_view name, std::int64_t line) {
  return line > 0 ? std::string(name) + ":" + std::to_string(line) : std::string(name);
}

void reportWarnings(std::string_view name, const std::vector<JcampNote>& warnings) {
  for (const JcampNote& note : warnings) {
    // The file's name and bytes from its lines, escaped once for the terminal.
    std::string text;
    appendSafeText(text, located(name, note.line) + ": warning: " + note.text,
                   environmentEncoding());
    text += '\n';
    std::fputs(text.c_str(), stderr);
  }
}

void appendShownNumber(std::string& out, double value) {
  appendNumber(out, static_cast<float>(value));
}

std::string gridText(const JcampSpectrum& spectrum) {
  std::string text = std::to_string(spectrum.points) + " points from ";
  appendShownNumber(text, spectrum.firstX);
  text += " to ";
  appendShownNumber(text, spectrum.lastX);
  return text;
}

bool sameGrid(const JcampSpectrum& a, const JcampSpectrum& b) {
  return a.table == b.table && a.points == b.points && a.firstX == b.firstX && a.lastX == b.lastX;
}

// Which spectra of the file are written: the one --block names, or all of them when they lie
// on one grid. Empty problem text when chosen.
std::string choose(const std::vector<JcampSpectrum>& spectra, std::int64_t block,
                   std::vector<std::size_t>& chosen) {
  if (block > 0) {
    if (block > static_cast<std::int64_t>(spectra.size())) {
      return "--block " + std::to_string(block) + ": the file holds " +
             std::to_string(spectra.size()) + (spectra.size() == 1 ? " spectrum" : " spectra");
    }
    chosen.push_back(static_cast<std::size_t>(block - 1));
    return {};
  }
  bool one = true;
  for (std::size_t k = 0; k < spectra.size(); ++k) {
    one = one && sameGrid(spectra[k], spectra[0]);
    chosen.push_back(k);
  }
  if (one) return {};
  std::string text = "the spectra lie on different grids (--block K takes one):";
  for (std::size_t k = 0; k < spectra.size(); ++k) {
    text += (k == 0 ? " " : "; ") + std::to_string(k + 1) + " '" + spectra[k].title + "' " +
            gridText(spectra[k]);
  }
  return text;
}

// The values of the chosen spectra, straight into the spectrum file's text: the parts of each
// table between its resume points are decoded and written on the worker threads, in order.
bool writeValues(const SourceFile& file, const std::vector<JcampSpectrum>& spectra,
                 const std::vector<std::size_t>& chosen, OutputFile& out) {
  struct Part {
    std::size_t spectrum;
    std::size_t resume;
  };
  std::vector<Part> parts;
  for (const std::size_t k : chosen) {
    for (std::size_t r = 0; r < spectra[k].resumes.size(); ++r) parts.push_back({k, r});
  }
  const int threads = workerThreads();
  std::vector<std::string> bytes(static_cast<std::size_t>(threads));
  std::vector<std::vector<float>> values(static_cast<std::size_t>(threads));
  std::atomic<bool> decoded = true;
  bool written = true;
  runOrdered(
      {.units = static_cast<std::int64_t>(parts.size()), .threads = threads, .batch = 1},
      [&](int worker, std::int64_t unit, std::string& text) {
        const Part& part = parts[static_cast<std::size_t>(unit)];
        const JcampSpectrum& spectrum = spectra[part.spectrum];
        const JcampResume& from = spectrum.resumes[part.resume];
        const bool last = part.resume + 1 == spectrum.resumes.size();
        const std::int64_t end =
            last ? spectrum.tableEnd : spectrum.resumes[part.resume + 1].offset;
        std::string& piece = bytes[static_cast<std::size_t>(worker)];
        piece.resize(static_cast<std::size_t>(end - from.offset));
        const std::int64_t got =
            file.readAt(from.offset, reinterpret_cast<unsigned char*>(piece.data()), piece.size());
        piece.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
        std::vector<float>& y = values[static_cast<std::size_t>(worker)];
        // The first reading decoded the same bytes; a file changed since then reads otherwise.
        if (!decodeJcampSegment(piece, from, spectrum.yFactor, y).empty()) decoded = false;
        for (std::size_t i = 0; i < y.size(); ++i) {
          const std::int64_t point = from.point + static_cast<std::int64_t>(i);
          if (point > 0) text += point % valuesPerLine == 0 ? '\n' : ' ';
          appendPointedNumber(text, y[i]);
        }
        if (last && spectrum.points > 0) text += '\n';
      },
      [&](std::string& text) {
        out.write(text);
        written = !out.failed();
        return written;
      });
  return decoded && written;
}

// The chosen spectra in memory, each with its own x values.
class TableCollector final : public JcampSink {
 public:
  TableCollector(const std::vector<JcampSpectrum>& spectra, const std::vector<std::size_t>& chosen)
      : slot_(spectra.size(), -1), tables_(chosen.size()) {
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const JcampSpectrum& spectrum = spectra[chosen[i]];
      slot_[chosen[i]] = static_cast<std::ptrdiff_t>(i);
      tables_[i].titles.push_back(spectrum.title);
      if (spectrum.table == JcampTable::evenX) {
        const double step = spectrum.increment();
        for (std::int64_t k = 0; k < spectrum.points; ++k) {
          tables_[i].wavelengths.push_back(spectrum.firstX + static_cast<double>(k) * step);
        }
      }
    }
  }

  void values(std::size_t spectrum, const float* y, std::size_t count) override {
    if (slot_[spectrum] < 0) return;
    std::vector<float>& values = tables_[static_cast<std::size_t>(slot_[spectrum])].values;
    values.insert(values.end(), y, y + count);
  }
  void point(std::size_t spectrum, double x, float y) override {
    if (slot_[spectrum] < 0) return;
    SpectrumTable& table = tables_[static_cast<std::size_t>(slot_[spectrum])];
    table.wavelengths.push_back(x);
    table.values.push_back(y);
  }

  std::vector<SpectrumTable>& tables() { return tables_; }

 private:
  std::vector<std::ptrdiff_t> slot_;
  std::vector<SpectrumTable> tables_;
};

int finishOutput(OutputFile& out) {
  if (const int error = out.finish(); error != 0) {
    reportError(out.name(), error);
    return exitFailure;
  }
  return exitClean;
}

int writeFromMemory(const SourceFile& file, const JcampImportRequest& request,
                    const std::vector<JcampSpectrum>& spectra,
                    const std::vector<std::size_t>& chosen) {
  TableCollector collector(spectra, chosen);
  FileBytes bytes(file);
  readJcamp(bytes, &collector);
  std::vector<SpectrumTable>& tables = collector.tables();
  SpectrumTable joined;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    SpectrumTable& table = tables[i];
    if (request.step != 0) {
      if (const std::string problem = resampleOnto(table, request.step); !problem.empty()) {
        reportProblem(request.shownName, problem);
        return exitFailure;
      }
    }
    if (i == 0) {
      joined.wavelengths = table.wavelengths;
    } else if (table.wavelengths != joined.wavelengths) {
      reportProblem(request.shownName, "spectrum " + std::to_string(chosen[i] + 1) +
                                           " has other x values than spectrum " +
                                           std::to_string(chosen[0] + 1) +
                                           " (--block K takes one)");
      return exitFailure;
    }
    joined.titles.push_back(table.titles.front());
    joined.values.insert(joined.values.end(), table.values.begin(), table.values.end());
  }
  std::string text;
  ImportProblem problem = evenGridProblem(joined);
  if (problem.text.empty()) problem = writeSpectrumFile(joined, text);
  if (!problem.text.empty()) {
    reportProblem(request.shownName, problem.text);
    return exitFailure;
  }
  return writeWholeOutput(request.output, request.inputs, text);
}

}  // namespace

int importJcamp(const SourceFile& file, const JcampImportRequest& request) {
  const JcampContent content = scanJcamp(FileAnywhere(file), workerThreads());
  if (file.readError() != 0) {
    reportError(request.shownName, file.readError());
    return exitFailure;
  }
  reportWarnings(request.shownName, content.warnings);
  if (content.failed()) {
    reportProblem(located(request.shownName, content.problem.line), content.problem.text);
    return exitFailure;
  }
  std::vector<std::size_t> chosen;
  if (const std::string problem = choose(content.spectra, request.block, chosen);
      !problem.empty()) {
    reportProblem(request.shownName, problem);
    return exitFailure;
  }
  bool pairs = false;
  for (const std::size_t k : chosen)
    pairs = pairs || content.spectra[k].table == JcampTable::xyPairs;
  if (pairs || request.step != 0) return writeFromMemory(file, request, content.spectra, chosen);

  if (chosen.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    reportProblem(request.shownName, "more spectra than a spectrum file can count");
    return exitFailure;
  }
  const JcampSpectrum& first = content.spectra[chosen.front()];
  OutputFile out;
  if (const int error = out.open(request.output, request.inputs); error != 0) {
    reportProblem(out.name(), outputErrorText(error));
    return exitFailure;
  }
  out.write("2\n" + std::to_string(chosen.size()) + " " + std::to_string(first.points) + "\n");
  if (!writeValues(file, content.spectra, chosen, out) && file.readError() == 0 && !out.failed()) {
    reportProblem(request.shownName, "the file changed while it was read");
    return exitFailure;
  }
  std::string tail;
  appendPointedNumber(tail, static_cast<float>(first.firstX));
  tail += '\n';
  appendPointedNumber(tail, static_cast<float>(first.increment()));
  tail += '\n';
  for (const std::size_t k : chosen) tail += content.spectra[k].title + '\n';
  out.write(tail);
  if (file.readError() != 0) {
    reportError(request.shownName, file.readError());
    return exitFailure;
  }
  return finishOutput(out);
}

}  // namespace specrange
