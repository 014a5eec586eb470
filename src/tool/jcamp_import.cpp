#include "tool/jcamp_import.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "formats/jcamp_reader.h"
#include "formats/units.h"
#include "scan/spectrum_layout.h"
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
  if (a.table != b.table || a.points != b.points) return false;
  if (a.table == JcampTable::xyPairs) return a.firstX == b.firstX && a.lastX == b.lastX;
  return static_cast<float>(a.firstX) == static_cast<float>(b.firstX) &&
         jcampGridIncrement(a) == jcampGridIncrement(b);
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

std::string headText(std::size_t spectra, std::int64_t points) {
  return "2\n" + std::to_string(spectra) + " " + std::to_string(points) + "\n";
}

// SWL and INC of the first chosen spectrum, and the titles.
std::string tailText(const std::vector<JcampSpectrum>& spectra,
                     const std::vector<std::size_t>& chosen) {
  const JcampSpectrum& first = spectra[chosen.front()];
  std::string tail;
  appendPointedNumber(tail, static_cast<float>(first.firstX));
  tail += '\n';
  appendPointedNumber(tail, jcampGridIncrement(first));
  tail += '\n';
  for (const std::size_t k : chosen) tail += spectra[k].title + '\n';
  return tail;
}

// The power of ten a factor is, as files write one ("1E-6", "0.001", "1"): the double nearest
// 10^k. Such a factor times a whole number read is a decimal whose own digits, where they are
// few, are the text of the value.
std::optional<int> decimalExponent(double factor) {
  for (int exponent = -45; exponent <= 38; ++exponent) {
    const std::string text = "1e" + std::to_string(exponent);
    double power = 0;
    std::from_chars(text.data(), text.data() + text.size(), power);
    if (power == factor) return exponent;
  }
  return std::nullopt;
}

// Values of a spectrum as decoded, from its point `from` on, ten to a line: YFACTOR x value,
// rounded once to single precision.
void appendValueText(std::string& text, std::int64_t from, const double* decoded, std::size_t count,
                     double yFactor, std::optional<int> exponent) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t point = from + static_cast<std::int64_t>(i);
    if (point > 0) text += point % valuesPerLine == 0 ? '\n' : ' ';
    const double value = decoded[i];
    if (exponent && value == std::trunc(value) && std::abs(value) < 0x1p53) {
      appendPointedNumberNear(text, static_cast<float>(yFactor * value),
                              static_cast<std::int64_t>(value), *exponent);
    } else {
      appendPointedNumber(text, static_cast<float>(yFactor * value));
    }
  }
}

// A part that decodes to more values than this (its repeats make many from few bytes) is
// decoded where it is written, a stretch at a time, rather than held whole as text.
constexpr std::int64_t heldValues = std::int64_t{1} << 20;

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
  std::string whole;  // the bytes of a part decoded where it is written
  std::size_t next = 0;
  std::vector<std::optional<int>> exponents(spectra.size());
  for (const std::size_t k : chosen) exponents[k] = decimalExponent(spectra[k].yFactor);
  std::atomic<bool> decoded = true;
  bool written = true;
  struct Stretch {
    std::int64_t begin;
    std::int64_t end;
    std::int64_t values;
  };
  auto stretchOf = [&](const Part& part) {
    const JcampSpectrum& spectrum = spectra[part.spectrum];
    const bool last = part.resume + 1 == spectrum.resumes.size();
    const JcampResume& from = spectrum.resumes[part.resume];
    return Stretch{from.offset, last ? spectrum.tableEnd : spectrum.resumes[part.resume + 1].offset,
                   (last ? spectrum.points : spectrum.resumes[part.resume + 1].point) - from.point};
  };
  // Reads a part's bytes into `piece` and appends their values to `text`; `flush`, where given,
  // takes the text away as it grows long.
  auto decodePart = [&](const Part& part, std::string& piece, std::string& text,
                        const std::function<void(std::string&)>& flush) {
    const JcampSpectrum& spectrum = spectra[part.spectrum];
    const JcampResume& from = spectrum.resumes[part.resume];
    const Stretch stretch = stretchOf(part);
    piece.resize(static_cast<std::size_t>(stretch.end - stretch.begin));
    const std::int64_t got =
        file.readAt(from.offset, reinterpret_cast<unsigned char*>(piece.data()), piece.size());
    piece.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    std::int64_t point = from.point;
    // The first reading decoded the same bytes; a file changed since then reads otherwise.
    const std::string problem =
        decodeJcampSegment(piece, from, stretch.values, [&](const double* y, std::size_t count) {
          appendValueText(text, point, y, count, spectrum.yFactor, exponents[part.spectrum]);
          point += static_cast<std::int64_t>(count);
          if (flush) flush(text);
        });
    if (!problem.empty() || point != from.point + stretch.values) decoded = false;
    if (part.resume + 1 == spectrum.resumes.size() && spectrum.points > 0) text += '\n';
  };
  runOrdered(
      {.units = static_cast<std::int64_t>(parts.size()), .threads = threads, .batch = 1},
      [&](int worker, std::int64_t unit, std::string& text) {
        const Part& part = parts[static_cast<std::size_t>(unit)];
        if (stretchOf(part).values > heldValues) return;  // (decoded as it is written)
        decodePart(part, bytes[static_cast<std::size_t>(worker)], text, nullptr);
      },
      [&](std::string& text) {
        // Units come in order: the one written now is the next of `parts`.
        const Part& part = parts[next++];
        if (stretchOf(part).values > heldValues) {
          decodePart(part, whole, text, [&](std::string& grown) {
            if (grown.size() < (std::size_t{1} << 20)) return;
            out.write(grown);
            grown.clear();
          });
        }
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
      tables_[i].xUnits = unitNamed(spectrum.xUnits, UnitAxis::x);
      tables_[i].yUnits = unitNamed(spectrum.yUnits, UnitAxis::y);
      if (spectrum.table == JcampTable::evenX) {
        // The wavelengths the spectrum file's grid gives, so that it is found again.
        const auto start = static_cast<float>(spectrum.firstX);
        const float step = jcampGridIncrement(spectrum);
        for (std::int64_t k = 0; k < spectrum.points; ++k) {
          tables_[i].wavelengths.push_back(
              endWavelength(start, static_cast<std::int32_t>(k + 1), step));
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
  SourceFileBytes bytes(file);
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
      joined.xUnits = table.xUnits;
      joined.yUnits = table.yUnits;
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

// The chosen spectra read once, on the bet that the file agrees with itself: each part is
// decoded and checked on the worker threads and its values written at the point its first
// line's X gives, while the tally confirms the parts in order. False where it does not (a
// file that warns, or that only the whole reading reads rightly): what was written must then
// be taken back. The workers read `reading`, the plan as it was made; the tally fills in the
// counts of `tallied`, a copy of it, as they go.
bool writeReadingOnce(const SourceFile& file, const JcampPlan& reading, JcampPlan& tallied,
                      const std::vector<bool>& chosen, OutputFile& out) {
  const FileAnywhere source(file);
  JcampTally tally(tallied, {});
  const int threads = workerThreads();
  std::vector<JcampPartCount> counts(reading.parts.size());
  std::vector<std::vector<double>> values(static_cast<std::size_t>(threads));
  std::vector<std::optional<int>> exponents(reading.content.spectra.size());
  for (std::size_t k = 0; k < exponents.size(); ++k) {
    if (chosen[k]) exponents[k] = decimalExponent(reading.content.spectra[k].yFactor);
  }
  bool confirmed = true;
  std::size_t next = 0;
  runOrdered(
      {.units = static_cast<std::int64_t>(reading.parts.size()), .threads = threads, .batch = 1},
      [&](int worker, std::int64_t unit, std::string& text) {
        const auto k = static_cast<std::size_t>(unit);
        const JcampPart& part = reading.parts[k];
        const std::size_t number = reading.spans[part.span].spectrum;
        const JcampSpectrum& spectrum = reading.content.spectra[number];
        const bool wanted = chosen[number];
        std::vector<double>& y = values[static_cast<std::size_t>(worker)];
        counts[k] = countJcampPart(source, reading, k, {}, wanted ? &y : nullptr);
        if (!wanted || !counts[k].clean) return;
        appendValueText(text, counts[k].resume.point, y.data(), y.size(), spectrum.yFactor,
                        exponents[number]);
        const bool last = k + 1 == reading.parts.size() || reading.parts[k + 1].span != part.span;
        if (last && spectrum.declaredPoints > 0) text += '\n';
      },
      [&](std::string& text) {
        const std::size_t k = next++;
        const JcampPartCount& count = counts[k];
        const JcampPart& part = reading.parts[k];
        const JcampSpectrum& spectrum = tallied.content.spectra[reading.spans[part.span].spectrum];
        // The values were placed where the part's X put them: right only where the count
        // before them agrees.
        confirmed = tally.add(count) &&
                    (!count.hasLines || spectrum.resumes.back().point == count.resume.point);
        if (!confirmed) return false;
        out.write(text);
        return !out.failed();
      });
  return confirmed && tally.finish();
}

// The first reading done; the values written from the resume points it found.
int writeCounted(const SourceFile& file, const JcampImportRequest& request,
                 const JcampContent& content, std::optional<OutputFile>& out) {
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
  if (pairs || request.step != 0) {
    // (A file that read as even tables a moment ago, when the output was opened for them.)
    if (out) {
      reportProblem(request.shownName, "the file changed while it was read");
      return exitFailure;
    }
    return writeFromMemory(file, request, content.spectra, chosen);
  }

  if (chosen.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    reportProblem(request.shownName, "more spectra than a spectrum file can count");
    return exitFailure;
  }
  const JcampSpectrum& first = content.spectra[chosen.front()];
  if (!out) {
    if (const int error = out.emplace().open(request.output, request.inputs); error != 0) {
      reportProblem(out->name(), outputErrorText(error));
      return exitFailure;
    }
  }
  out->write(headText(chosen.size(), first.points));
  if (!writeValues(file, content.spectra, chosen, *out) && file.readError() == 0 &&
      !out->failed()) {
    reportProblem(request.shownName, "the file changed while it was read");
    return exitFailure;
  }
  out->write(tailText(content.spectra, chosen));
  if (file.readError() != 0) {
    reportError(request.shownName, file.readError());
    return exitFailure;
  }
  return finishOutput(*out);
}

}  // namespace

int importJcamp(const SourceFile& file, const JcampImportRequest& request) {
  const FileAnywhere source(file);
  std::optional<JcampPlan> plan = planJcamp(source, workerThreads());
  std::optional<OutputFile> out;
  if (plan && request.step == 0) {
    // What the labels say is what the values are written under; the tally confirms it.
    std::vector<JcampSpectrum> declared = plan->content.spectra;
    bool counted = true;
    for (JcampSpectrum& spectrum : declared) {
      counted = counted && spectrum.table == JcampTable::evenX && spectrum.declaredPoints >= 0;
      spectrum.points = spectrum.declaredPoints;
    }
    std::vector<std::size_t> picked;
    if (counted && choose(declared, request.block, picked).empty() &&
        picked.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      // (An output that cannot be opened is reported after the file's own problems, as the
      // counted reading reports it.)
      if (out.emplace().open(request.output, request.inputs) != 0) out.reset();
    }
    if (out && out->canStartOver()) {
      // The bytes written can be taken back: read once, and twice only for a file that turns
      // out to disagree with itself.
      const JcampPlan pristine = *plan;
      std::vector<bool> chosen(declared.size(), false);
      for (const std::size_t k : picked) chosen[k] = true;
      out->write(headText(picked.size(), declared[picked.front()].points));
      if (writeReadingOnce(file, pristine, *plan, chosen, *out) && file.readError() == 0) {
        out->write(tailText(plan->content.spectra, picked));
        return finishOutput(*out);
      }
      if (const int error = out->startOver(); error != 0) {
        reportError(out->name(), error);
        return exitFailure;
      }
      plan = pristine;
    }
  }
  return writeCounted(file, request, scanJcamp(source, std::move(plan), workerThreads()), out);
}

float jcampGridIncrement(const JcampSpectrum& spectrum) {
  const double step = spectrum.increment();
  const std::int64_t points = spectrum.points;
  if (points < 2 || !std::isfinite(spectrum.lastX)) return static_cast<float>(step);
  const auto start = static_cast<float>(spectrum.firstX);
  const auto last = static_cast<float>(spectrum.lastX);
  if (points > std::numeric_limits<std::int32_t>::max()) return static_cast<float>(step);
  const auto count = static_cast<std::int32_t>(points);
  if (spectrum.deltaReachesLast(points)) {
    const auto delta = static_cast<float>(spectrum.deltaX);
    const float end = endWavelength(start, count, delta);
    if (std::abs(double{end} - double{last}) <= 1e-3 * std::abs(double{delta})) return delta;
  }
  const std::optional<float> reaching =
      incrementReaching(start, static_cast<std::size_t>(points - 1), last,
                        (spectrum.lastX - spectrum.firstX) / static_cast<double>(points - 1));
  return reaching ? *reaching : static_cast<float>(step);
}

}  // namespace specrange
