#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/number_text.h"
#include "formats/source_format.h"
#include "tool/spectrum_import.h"

// The reading of tables: how their fields are parted and their numbers written, which column
// is x, and a data frame's row index left out.

namespace specrange {
namespace {

std::string quotedForMessage(std::string_view text) {
  // Raw: the message is escaped as a whole where it is shown.
  std::string shown = "'";
  shown.append(text.substr(0, 40));
  if (text.size() > 40) shown += "...";
  return shown + "'";
}

// Records of a table: fields parted by the delimiter, records by LF or CR LF. With a comma or
// a semicolon, RFC 4180 quoting: quoted fields with "" for a quote and any byte inside. With a
// tab, the escapes the TSV export writes (\t, \n, \r, \\) and no quoting.
class CsvRecords {
 public:
  CsvRecords(std::string_view bytes, char delimiter) : bytes_(bytes), delimiter_(delimiter) {}

  // False at the end of the bytes.
  bool next(std::vector<std::string>& fields, std::int64_t& line) {
    fields.clear();
    if (at_ >= bytes_.size()) return false;
    line = ++line_;
    std::string field;
    bool quoted = false;
    const bool tabs = delimiter_ == '\t';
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
      } else if (!tabs && byte == '"' && trimmedBlanks(field).empty()) {
        field.clear();
        quoted = true;
      } else if (tabs && byte == '\\' && at_ < bytes_.size()) {
        const char escaped = bytes_[at_++];
        field += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
      } else if (byte == delimiter_) {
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
  char delimiter_;
  std::size_t at_ = 0;
  std::int64_t line_ = 0;
};

// The delimiter the header line uses most, outside quotes: a tab, a semicolon or a comma (a
// comma where there is none of them, and on a tie).
char delimiterOfHeader(std::string_view bytes) {
  std::size_t tabs = 0;
  std::size_t semicolons = 0;
  std::size_t commas = 0;
  bool quoted = false;
  for (const char byte : bytes) {
    if (byte == '"') quoted = !quoted;
    if (quoted) continue;
    if (byte == '\n') break;
    tabs += byte == '\t';
    semicolons += byte == ';';
    commas += byte == ',';
  }
  if (tabs > semicolons && tabs > commas) return '\t';
  if (semicolons > commas) return ';';
  return ',';
}

bool blankRecord(const std::vector<std::string>& fields) {
  return fields.size() == 1 && trimmedBlanks(fields[0]).empty();
}

// Where the header names the x column (a 1-based number or a name); -1 with the problem.
std::ptrdiff_t xColumnOf(const std::vector<std::string>& header, const std::string& chosen,
                         std::string& problem) {
  if (chosen.empty()) return 0;
  std::int64_t number = 0;
  const std::string_view digits = trimmedBlanks(chosen);
  if (const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      read.ec == std::errc() && read.ptr == digits.data() + digits.size()) {
    if (number >= 1 && number <= static_cast<std::int64_t>(header.size())) {
      return static_cast<std::ptrdiff_t>(number - 1);
    }
    problem =
        "--x-column " + chosen + ": the header has " + std::to_string(header.size()) + " columns";
    return -1;
  }
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (trimmedBlanks(header[c]) == trimmedBlanks(chosen)) return static_cast<std::ptrdiff_t>(c);
  }
  problem = "--x-column " + quotedForMessage(chosen) + " names no column of the header";
  return -1;
}

// The unnamed index column a data frame library writes first by default: no name (or the
// name it gives such a column when read back), and 0, 1, 2, ... down the rows.
bool unnamedIndexHeader(std::string_view name) {
  name = trimmedBlanks(name);
  return name.empty() || name == "Unnamed: 0";
}

struct TableShape {
  char delimiter = ',';
  char decimal = '.';
  std::size_t xColumn = 0;
  std::ptrdiff_t skipped = -1;  // the index column left out, or -1
};

bool parseField(std::string_view field, char decimal, float& value) {
  if (decimal == '.') return parseWholeNumber(field, value);
  std::string text(field);
  std::replace(text.begin(), text.end(), decimal, '.');
  return parseWholeNumber(text, value);
}

// The table read with a shape; `indexBroken` says that the skipped column was no index after
// all (a row that does not count on), and the caller reads it again without skipping.
ImportProblem readTable(std::string_view bytes, const TableShape& shape, ImportedSpectra& spectra,
                        bool& indexBroken) {
  spectra = ImportedSpectra{};
  indexBroken = false;
  CsvRecords records(bytes, shape.delimiter);
  std::vector<std::string> header;
  std::int64_t line = 0;
  records.next(header, line);
  std::vector<std::size_t> columns;  // of the spectra, in the header's order
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (c == shape.xColumn || static_cast<std::ptrdiff_t>(c) == shape.skipped) continue;
    columns.push_back(c);
    spectra.titles.push_back(header[c]);
  }
  const std::size_t spectrumCount = columns.size();
  if (spectrumCount == 0) return {1, "the header row names no spectrum after the wavelength"};

  // Row by row into a point-major table, turned spectrum-major at the end.
  std::vector<float> rows;
  std::vector<std::string> fields;
  std::int64_t row = 0;
  while (records.next(fields, line)) {
    if (blankRecord(fields)) continue;
    if (fields.size() != header.size()) {
      return {line, "the row has " + std::to_string(fields.size()) + " fields, the header " +
                        std::to_string(header.size())};
    }
    if (shape.skipped >= 0) {
      double index = -1;
      if (!parseWholeNumber(fields[static_cast<std::size_t>(shape.skipped)], index) ||
          index != static_cast<double>(row)) {
        indexBroken = true;
        return {};
      }
    }
    ++row;
    float wavelength = 0;
    if (!parseField(fields[shape.xColumn], shape.decimal, wavelength)) {
      return {line,
              "the wavelength " + quotedForMessage(fields[shape.xColumn]) + " is not a number"};
    }
    spectra.wavelengths.push_back(double{wavelength});
    for (const std::size_t c : columns) {
      float value = 0;
      if (!parseField(fields[c], shape.decimal, value)) {
        return {line, "the value " + quotedForMessage(fields[c]) + " in column " +
                          std::to_string(c + 1) + " is not a number"};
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

}  // namespace

ImportProblem readCsvSpectra(std::string_view bytes, ImportedSpectra& spectra,
                             const TableOptions& options, std::vector<std::string>* warnings) {
  spectra = ImportedSpectra{};
  TableShape shape;
  shape.delimiter = options.delimiter != 0 ? options.delimiter : delimiterOfHeader(bytes);
  // Decimal commas part no fields: a header that seems comma-parted is then a semicolon's.
  if (options.delimiter == 0 && options.decimal == ',' && shape.delimiter == ',') {
    shape.delimiter = ';';
  }
  CsvRecords records(bytes, shape.delimiter);
  std::vector<std::string> header;
  std::int64_t line = 0;
  if (!records.next(header, line) || blankRecord(header)) {
    return {1, "no header row (wavelength,<title 1>,...)"};
  }
  std::string problem;
  const std::ptrdiff_t xColumn = xColumnOf(header, options.xColumn, problem);
  if (xColumn < 0) return {0, problem};
  shape.xColumn = static_cast<std::size_t>(xColumn);
  // Decimal commas where the fields are not parted by commas and the first row holds one.
  shape.decimal = options.decimal;
  if (shape.decimal == 0) {
    std::vector<std::string> first;
    while (records.next(first, line) && blankRecord(first)) {
    }
    const bool commas =
        shape.delimiter != ',' && std::any_of(first.begin(), first.end(), [](const std::string& f) {
          return f.find(',') != std::string::npos;
        });
    shape.decimal = commas ? ',' : '.';
  }
  if (header.size() >= 3 && (options.xColumn.empty() || xColumn != 0) &&
      unnamedIndexHeader(header[0])) {
    shape.skipped = 0;
    if (options.xColumn.empty()) shape.xColumn = 1;
  }
  bool indexBroken = false;
  if (shape.skipped >= 0) {
    ImportProblem read = readTable(bytes, shape, spectra, indexBroken);
    if (!indexBroken) {
      if (warnings != nullptr) {
        warnings->push_back(
            "the first column, unnamed and counting 0, 1, 2, ..., is a row index: left out "
            "(--x-column 1 takes it as the x values)");
      }
      return read;
    }
    shape.skipped = -1;
    if (options.xColumn.empty()) shape.xColumn = 0;
  }
  return readTable(bytes, shape, spectra, indexBroken);
}
std::string tableNotSpectraHint(std::string_view head, std::string_view name) {
  const SourceFormat format = detectSourceFormat(head);
  std::string what;
  if (format != SourceFormat::csv) {
    what = format == SourceFormat::jcamp   ? "a JCAMP-DX file"
           : format == SourceFormat::cgats ? "a CGATS file"
                                           : "a netCDF file";
  } else {
    const std::string_view line = head.substr(0, head.find('\n'));
    const std::size_t parted = line.find_first_of(",;\t");
    float number = 0;
    if (parted == std::string_view::npos || parseWholeNumber(line.substr(0, parted), number)) {
      return {};
    }
    what = line.find('\t') != std::string_view::npos ? "a TSV table" : "a CSV table";
  }
  return what + ", not a spectrum file: 'spectra import -o NEW.txt " + std::string(name) +
         "' makes one from it";
}
}  // namespace specrange
