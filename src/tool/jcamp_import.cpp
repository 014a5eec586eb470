#include "tool/jcamp_import.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "formats/jcamp_reader.h"
#include "tool/command.h"
#include "tool/messages.h"
#include "tool/spectrum_import.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

constexpr std::size_t valuesPerLine = 10;

class FileBytes final : public ByteInput {
 public:
  explicit FileBytes(const SourceFile& file) : file_(file) {}
  std::size_t read(char* into, std::size_t size) override {
    const std::size_t got = file_.readAt(offset_, reinterpret_cast<unsigned char*>(into), size);
    offset_ += static_cast<std::int64_t>(got);
    return got;
  }

 private:
  const SourceFile& file_;
  std::int64_t offset_ = 0;
};

std::string located(std::string_view name, std::int64_t line) {
  return line > 0 ? std::string(name) + ":" + std::to_string(line) : std::string(name);
}

void reportWarnings(std::string_view name, const std::vector<JcampNote>& warnings) {
  for (const JcampNote& note : warnings) {
    std::string text;
    appendShownText(text, located(name, note.line));
    text += ": warning: ";
    appendShownText(text, note.text);
    text += '\n';
    std::fputs(text.c_str(), stderr);
  }
}

void appendShownNumber(std::string& out, double value) { appendNumber(out, static_cast<float>(value)); }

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

// The values of the chosen spectra, straight into the spectrum file's text.
class ValueWriter final : public JcampSink {
 public:
  ValueWriter(const std::vector<std::size_t>& chosen, std::size_t spectra, OutputFile& out)
      : wanted_(spectra, false), out_(out) {
    for (const std::size_t k : chosen) wanted_[k] = true;
  }

  void values(std::size_t spectrum, const float* y, std::size_t count) override {
    if (!wanted_[spectrum]) return;
    if (spectrum != current_) endSpectrum();
    current_ = spectrum;
    for (std::size_t i = 0; i < count; ++i) {
      if (inLine_ > 0) text_ += inLine_ % valuesPerLine == 0 ? '\n' : ' ';
      appendPointedNumber(text_, y[i]);
      ++inLine_;
    }
    if (text_.size() >= (std::size_t{1} << 16)) flush();
  }
  void point(std::size_t, double, float) override {}

  // A spectrum's values end with a line end (each spectrum's table comes whole, in file order).
  void endSpectrum() {
    if (inLine_ > 0) text_ += '\n';
    inLine_ = 0;
  }
  void flush() {
    out_.write(text_);
    text_.clear();
  }

 private:
  std::vector<bool> wanted_;
  OutputFile& out_;
  std::string text_;
  std::size_t inLine_ = 0;
  std::size_t current_ = 0;
};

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
      reportProblem(request.shownName,
                    "spectrum " + std::to_string(chosen[i] + 1) +
                        " has other x values than spectrum " + std::to_string(chosen[0] + 1) +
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
  OutputFile out;
  if (const int error = out.open(request.output); error != 0) {
    reportError(request.output, error);
    return exitFailure;
  }
  out.write(text);
  return finishOutput(out);
}

}  // namespace

int importJcamp(const SourceFile& file, const JcampImportRequest& request) {
  FileBytes structure(file);
  const JcampContent content = readJcamp(structure, nullptr);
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
    std::string shown;
    appendShownText(shown, problem);
    reportProblem(request.shownName, shown);
    return exitFailure;
  }
  bool pairs = false;
  for (const std::size_t k : chosen) pairs = pairs || content.spectra[k].table == JcampTable::xyPairs;
  if (pairs || request.step != 0) return writeFromMemory(file, request, content.spectra, chosen);

  if (chosen.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    reportProblem(request.shownName, "more spectra than a spectrum file can count");
    return exitFailure;
  }
  const JcampSpectrum& first = content.spectra[chosen.front()];
  OutputFile out;
  if (const int error = out.open(request.output); error != 0) {
    reportError(request.output, error);
    return exitFailure;
  }
  out.write("2\n" + std::to_string(chosen.size()) + " " + std::to_string(first.points) + "\n");
  ValueWriter writer(chosen, content.spectra.size(), out);
  FileBytes values(file);
  readJcamp(values, &writer);
  writer.endSpectrum();
  std::string tail;
  appendPointedNumber(tail, static_cast<float>(first.firstX));
  tail += '\n';
  appendPointedNumber(tail, static_cast<float>(first.increment()));
  tail += '\n';
  for (const std::size_t k : chosen) tail += content.spectra[k].title + '\n';
  writer.flush();
  out.write(tail);
  if (file.readError() != 0) {
    reportError(request.shownName, file.readError());
    return exitFailure;
  }
  return finishOutput(out);
}

}  // namespace specrange
