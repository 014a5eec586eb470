#include "tool/spectrum_import.h"

#include <cmath>
#include <limits>

#include "formats/number_text.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

constexpr double gridTolerance = 1e-3;
constexpr std::size_t valuesPerLine = 10;

std::string quotedForMessage(std::string_view text) {
  // Raw: the message is escaped as a whole where it is shown.
  std::string shown = "'";
  shown.append(text.substr(0, 40));
  if (text.size() > 40) shown += "...";
  return shown + "'";
}

// RFC 4180 records: fields parted by commas, records by LF or CR LF, quoted fields with ""
// for a quote and any byte inside.
class CsvRecords {
 public:
  explicit CsvRecords(std::string_view bytes) : bytes_(bytes) {}

  // False at the end of the bytes.
  bool next(std::vector<std::string>& fields, std::int64_t& line) {
    fields.clear();
    if (at_ >= bytes_.size()) return false;
    line = ++line_;
    std::string field;
    bool quoted = false;
    for (;;) {
      if (at_ >= bytes_.size()) break;
      const char byte = bytes_[at_++];
      if (quoted) {
        if (byte == '"' && at_ < bytes_.size() && bytes_[at_] == '"') {
          field += '"';
          ++at_;
        } else if (byte == '"') {
          quoted = false;
        } else {
          if (byte == '\n') ++line_;
          field += byte;
        }
      } else if (byte == '"' && trimmedBlanks(field).empty()) {
        field.clear();
        quoted = true;
      } else if (byte == ',') {
        fields.push_back(std::move(field));
        field.clear();
      } else if (byte == '\n') {
        break;
      } else if (byte == '\r' && at_ < bytes_.size() && bytes_[at_] == '\n') {
        ++at_;
        break;
      } else {
        field += byte;
      }
    }
    fields.push_back(std::move(field));
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::int64_t line_ = 0;
};

bool blankRecord(const std::vector<std::string>& fields) {
  return fields.size() == 1 && trimmedBlanks(fields[0]).empty();
}

}  // namespace

ImportProblem readCsvSpectra(std::string_view bytes, ImportedSpectra& spectra) {
  spectra = ImportedSpectra{};
  CsvRecords records(bytes);
  std::vector<std::string> fields;
  std::int64_t line = 0;
  if (!records.next(fields, line) || blankRecord(fields)) {
    return {1, "no header row (wavelength,<title 1>,...)"};
  }
  spectra.titles.assign(fields.begin() + 1, fields.end());
  const std::size_t spectrumCount = spectra.titles.size();
  if (spectrumCount == 0) return {1, "the header row names no spectrum after the wavelength"};

  // Row by row into a point-major table, turned spectrum-major at the end.
  std::vector<float> rows;
  while (records.next(fields, line)) {
    if (blankRecord(fields)) continue;
    if (fields.size() != spectrumCount + 1) {
      return {line, "the row has " + std::to_string(fields.size()) + " fields, the header " +
                        std::to_string(spectrumCount + 1)};
    }
    double wavelength = 0;
    if (!parseWholeNumber(fields[0], wavelength)) {
      return {line, "the wavelength " + quotedForMessage(fields[0]) + " is not a number"};
    }
    spectra.wavelengths.push_back(wavelength);
    for (std::size_t i = 1; i < fields.size(); ++i) {
      float value = 0;
      if (!parseWholeNumber(fields[i], value)) {
        return {line, "the value " + quotedForMessage(fields[i]) + " in column " +
                          std::to_string(i + 1) + " is not a number"};
      }
      rows.push_back(value);
    }
  }
  const std::size_t points = spectra.wavelengths.size();
  spectra.values.resize(rows.size());
  for (std::size_t k = 0; k < points; ++k) {
    for (std::size_t i = 0; i < spectrumCount; ++i) {
      spectra.values[i * points + k] = rows[k * spectrumCount + i];
    }
  }
  return {};
}

ImportProblem gridOf(const std::vector<double>& wavelengths, float& start, float& increment) {
  start = wavelengths.empty() ? 0.0f : static_cast<float>(wavelengths.front());
  increment = 0;
  if (wavelengths.size() < 2) return {};
  const double first = wavelengths.front();
  const double step = (wavelengths.back() - first) / static_cast<double>(wavelengths.size() - 1);
  for (std::size_t k = 0; k < wavelengths.size(); ++k) {
    const double expected = first + static_cast<double>(k) * step;
    const double allowed = std::abs(step) * gridTolerance +
                           std::abs(wavelengths[k]) * double{std::numeric_limits<float>::epsilon()};
    if (!(std::abs(wavelengths[k] - expected) <= allowed) || step == 0) {
      std::string text = "the wavelengths are not equally spaced: point " +
                         std::to_string(k + 1) + " is ";
      appendNumber(text, static_cast<float>(wavelengths[k]));
      text += ", the even grid from ";
      appendNumber(text, static_cast<float>(first));
      text += " in steps of ";
      appendNumber(text, static_cast<float>(step));
      text += " has ";
      appendNumber(text, static_cast<float>(expected));
      return {0, text};
    }
  }
  increment = static_cast<float>(step);
  return {};
}

ImportProblem writeSpectrumFile(const ImportedSpectra& spectra, std::string& out) {
  float start = 0;
  float increment = 0;
  if (ImportProblem problem = gridOf(spectra.wavelengths, start, increment);
      !problem.text.empty()) {
    return problem;
  }
  const bool stepless = spectra.wavelengths.size() < 2;
  if (spectra.gridStated && stepless &&
      (spectra.wavelengths.empty() || start == spectra.statedStart)) {
    start = spectra.statedStart;
    increment = spectra.statedIncrement;
  }
  for (std::size_t i = 0; i < spectra.titles.size(); ++i) {
    const std::string& title = spectra.titles[i];
    if (title.find('\n') != std::string::npos || (!title.empty() && title.back() == '\r')) {
      return {0, "title " + std::to_string(i + 1) + " " + quotedForMessage(title) +
                     " holds a line end, which a title line cannot give back"};
    }
  }
  const std::size_t points = spectra.wavelengths.size();
  if (spectra.titles.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      points > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return {0, "more spectra or points than a spectrum file can count"};
  }
  out += "2\n" + std::to_string(spectra.titles.size()) + " " + std::to_string(points) + "\n";
  for (std::size_t i = 0; i < spectra.titles.size(); ++i) {
    for (std::size_t k = 0; k < points; ++k) {
      if (k > 0) out += k % valuesPerLine == 0 ? '\n' : ' ';
      appendPointedNumber(out, spectra.values[i * points + k]);
    }
    if (points > 0) out += '\n';
  }
  appendPointedNumber(out, start);
  out += '\n';
  appendPointedNumber(out, increment);
  out += '\n';
  for (const std::string& title : spectra.titles) out += title + '\n';
  return {};
}

}  // namespace specrange
