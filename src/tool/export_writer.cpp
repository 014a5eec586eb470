#include "tool/export_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "tool/ordered_work.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// Values per unit of work: enough to keep a thread busy for a while, few enough that the
// units in flight stay within a few MiB of text.
constexpr std::int64_t valuesPerUnit = 16384;
// What the cursors of all threads may hold in their windows together. Past budget / 64 cursors
// each keeps one block of 64 bytes and the total grows with the number of spectra.
constexpr std::size_t cursorBudget = 4u << 20;
constexpr std::size_t smallestWindow = 64;
constexpr std::size_t largestWindow = 65536;
// Below this a cursor refills its window so often that fewer threads with larger windows do
// better.
constexpr std::size_t smallestThreadWindow = 256;

// Largest whole number of nm that a single holds exactly with all below it.
constexpr float largestWholeWavelength = 16777216.0f;

bool isWhole(float value) { return std::isfinite(value) && std::nearbyint(value) == value; }

void appendField(std::string& out, ExportFormat format, std::string_view text) {
  if (format == ExportFormat::tsv) {
    appendTsvField(out, text);
  } else {
    appendCsvField(out, text);
  }
}

char separatorOf(ExportFormat format) { return format == ExportFormat::tsv ? '\t' : ','; }

// CGATS strings have no escapes: a double quote becomes a single one, a tab or CR a space.
void appendCgatsString(std::string& out, std::string_view text) {
  out += '"';
  for (char byte : text) {
    if (byte == '"') {
      out += '\'';
    } else if (byte == '\t' || byte == '\r') {
      out += ' ';
    } else {
      out += byte;
    }
  }
  out += '"';
}

void appendInteger(std::string& out, std::int64_t value) { out += std::to_string(value); }

// Hands the text to out once it passes a MiB, so that a header that names millions of spectra
// (a short file claiming them, with --allow-short) never lives in memory whole.
void spill(std::string& text, OutputFile& out) {
  if (text.size() < (std::size_t{1} << 20)) return;
  out.write(text);
  text.clear();
}

// --- The wide table: one row per point, N cursors side by side. ---

// A unit is a run of whole rows, or, when a row alone holds more than valuesPerUnit values, a
// block of the spectra of one row, so that no unit's text grows with the number of spectra.
// Worker w does units w, w + threads, ...; blocks come in a multiple of the threads, so each
// worker always gets the same blocks and keeps cursors for their spectra only.
class WideTable {
 public:
  WideTable(const SpectrumReader& reader, const ExportRequest& request)
      : reader_(reader), format_(request.format), spectra_(reader.layout().spectra()),
        points_(reader.layout().points()) {
    if (points_ < 1) return;  // the header row only
    const SpectrumLayout& layout = reader.layout();
    // A spectrum that begins past the values the file holds reads as zeros and needs no cursor.
    present_ = std::min<std::int64_t>(spectra_, (layout.valuesPresent + points_ - 1) / points_);
    const auto present = static_cast<std::size_t>(present_);
    std::size_t cursors = 0;
    if (spectra_ <= valuesPerUnit) {
      blockSpectra_ = spectra_;
      rowsPerUnit_ = std::max<std::int64_t>(1, valuesPerUnit / spectra_);
      units_ = (points_ + rowsPerUnit_ - 1) / rowsPerUnit_;
      // Every worker walks every spectrum: fewer workers where their windows would be small.
      const std::size_t affordable =
          cursorBudget / (smallestThreadWindow * std::max<std::size_t>(present, 1));
      threads_ = static_cast<int>(std::clamp<std::int64_t>(
          std::min<std::int64_t>(request.threads, units_), 1,
          static_cast<std::int64_t>(std::max<std::size_t>(affordable, 1))));
      cursors = std::size_t(threads_) * present;
    } else {
      threads_ = static_cast<int>(std::clamp<std::int64_t>(request.threads, 1, points_));
      const std::int64_t rounds = (spectra_ + valuesPerUnit * threads_ - 1) /
                                  (valuesPerUnit * threads_);
      blocks_ = rounds * threads_;
      blockSpectra_ = (spectra_ + blocks_ - 1) / blocks_;
      units_ = std::int64_t{points_} * blocks_;
      cursors = present;
    }
    window_ = std::clamp(cursorBudget / std::max<std::size_t>(cursors, 1), smallestWindow,
                         largestWindow);
    cursors_.resize(cursors);
    values_.resize(static_cast<std::size_t>(threads_));
  }

  void header(std::string& text, OutputFile& out) const {
    text += "wavelength";
    for (std::int32_t i = 0; i < spectra_; ++i) {
      text += separatorOf(format_);
      appendField(text, format_, reader_.layout().title(i));
      spill(text, out);
    }
    text += '\n';
  }

  std::int64_t units() const { return units_; }
  int threads() const { return threads_; }

  void unit(int worker, std::int64_t unit, std::string& out) {
    const std::int64_t block = unit % blocks_;
    const std::int64_t first = unit / blocks_ * rowsPerUnit_;
    const std::int64_t rows = std::min(rowsPerUnit_, points_ - first);
    const std::int64_t from = std::min<std::int64_t>(block * blockSpectra_, spectra_);
    const std::int64_t to = std::min<std::int64_t>(from + blockSpectra_, spectra_);
    const std::int64_t width = to - from;
    // Spectrum after spectrum into the buffer, then written row after row.
    std::vector<float>& values = values_[static_cast<std::size_t>(worker)];
    values.assign(static_cast<std::size_t>(rows * width), 0.0f);
    const std::size_t slots =
        blocks_ == 1 ? static_cast<std::size_t>(worker) * static_cast<std::size_t>(present_) : 0;
    for (std::int64_t i = from; i < std::min<std::int64_t>(to, present_); ++i) {
      const std::int64_t index = i * points_ + first;
      std::optional<ValueCursor>& cursor = cursors_[slots + static_cast<std::size_t>(i)];
      if (cursor) {
        reader_.moveTo(*cursor, index);
      } else {
        // The spectrum before ends near where this one begins.
        const ValueMark known =
            i > from ? cursors_[slots + static_cast<std::size_t>(i - 1)]->position() : ValueMark{};
        cursor.emplace(reader_.valuesFrom(index, window_, known));
      }
      cursor->read(values.data() + (i - from) * rows, rows);
    }
    const char separator = separatorOf(format_);
    for (std::int64_t row = 0; row < rows; ++row) {
      if (block == 0) appendNumber(out, reader_.wavelength(static_cast<std::int32_t>(first + row)));
      for (std::int64_t i = 0; i < width; ++i) {
        out += separator;
        appendNumber(out, values[static_cast<std::size_t>(i * rows + row)]);
      }
      if (block == blocks_ - 1) out += '\n';
    }
  }

 private:
  const SpectrumReader& reader_;
  ExportFormat format_;
  std::int32_t spectra_;
  std::int32_t points_;
  std::int64_t present_ = 0;
  std::int64_t rowsPerUnit_ = 1;
  std::int64_t blocks_ = 1;  // units per row
  std::int64_t blockSpectra_ = 0;
  std::int64_t units_ = 0;
  int threads_ = 1;
  std::size_t window_ = largestWindow;
  // Worker w's cursor for spectrum i: slot w x present + i with one block per row, else slot i
  // (each spectrum belongs to one worker).
  std::vector<std::optional<ValueCursor>> cursors_;
  std::vector<std::vector<float>> values_;  // per worker
};

// --- The values in file order: the long table, JSON, CGATS. ---

class FileOrderTable {
 public:
  FileOrderTable(const SpectrumReader& reader, const ExportRequest& request)
      : reader_(reader), request_(request), points_(reader.layout().points()),
        count_(reader.layout().valueCount) {
    units_ = (count_ + valuesPerUnit - 1) / valuesPerUnit;
    threads_ = static_cast<int>(
        std::clamp<std::int64_t>(request.threads, 1, std::max<std::int64_t>(units_, 1)));
    cursors_.resize(static_cast<std::size_t>(threads_));
  }

  std::int64_t units() const { return units_; }
  int threads() const { return threads_; }

  void unit(int worker, std::int64_t unit, std::string& out) {
    std::unique_ptr<ValueCursor>& cursor = cursors_[static_cast<std::size_t>(worker)];
    const std::int64_t first = unit * valuesPerUnit;
    const std::int64_t last = std::min(first + valuesPerUnit, count_);
    if (cursor == nullptr) {
      cursor = std::make_unique<ValueCursor>(reader_.valuesFrom(first));
    } else {
      reader_.moveTo(*cursor, first);
    }
    float values[valuesPerUnit];
    cursor->read(values, last - first);
    for (std::int64_t index = first; index < last; ++index) {
      const std::int64_t spectrum = index / points_;
      const auto point = static_cast<std::int32_t>(index % points_);
      value(out, spectrum, point, values[index - first]);
    }
  }

 private:
  void value(std::string& out, std::int64_t spectrum, std::int32_t point, float number) const {
    switch (request_.format) {
      case ExportFormat::csv:
      case ExportFormat::tsv: {
        const char separator = separatorOf(request_.format);
        appendInteger(out, spectrum + 1);
        out += separator;
        appendField(out, request_.format, reader_.layout().title(spectrum));
        out += separator;
        appendNumber(out, reader_.wavelength(point));
        out += separator;
        appendNumber(out, number);
        out += '\n';
        return;
      }
      case ExportFormat::json:
        if (point == 0) {
          out += spectrum == 0 ? "\n[" : "],\n[";
        } else {
          out += ',';
        }
        appendJsonNumber(out, number);
        return;
      case ExportFormat::cgats:
        if (point == 0) {
          appendInteger(out, spectrum + 1);
          out += '\t';
          appendCgatsString(out, reader_.layout().title(spectrum));
        }
        out += '\t';
        appendNumber(out, number);
        if (point == points_ - 1) out += '\n';
        return;
    }
  }

  const SpectrumReader& reader_;
  const ExportRequest& request_;
  std::int32_t points_;
  std::int64_t count_;
  std::int64_t units_ = 0;
  int threads_ = 1;
  std::vector<std::unique_ptr<ValueCursor>> cursors_;
};

void jsonStart(std::string& text, OutputFile& out, const SpectrumLayout& layout,
               const ExportRequest& request) {
  text += '{';
  appendJsonFileFields(text, request.fileName, layout.header);
  // One title per spectrum, empty past the title lines the file holds, as the report prints
  // them: "titles" and "values" line up.
  text += ",\"titles\":[";
  for (std::int32_t i = 0; i < layout.spectra(); ++i) {
    if (i > 0) text += ',';
    appendJsonString(text, layout.title(i));
    spill(text, out);
  }
  text += "],\"values\":[";
}

void jsonEnd(std::string& text, OutputFile& out, const SpectrumLayout& layout) {
  if (layout.valueCount > 0) {
    text += "]\n]}\n";
    return;
  }
  // N spectra of no points each.
  for (std::int32_t i = 0; i < layout.spectra(); ++i) {
    text += i > 0 ? ",[]" : "[]";
    spill(text, out);
  }
  text += "]}\n";
}

void cgatsStart(std::string& text, OutputFile& out, const SpectrumReader& reader,
                const ExportRequest& request) {
  const SpectrumLayout& layout = reader.layout();
  const std::int32_t points = layout.points();
  text += "CGATS.17\nORIGINATOR\t\"spectra\"\nDESCRIPTOR\t";
  appendCgatsString(text, request.fileName);
  text += "\nKEYWORD\t\"SPECTRAL_BANDS\"\nKEYWORD\t\"SPECTRAL_START_NM\"\n"
          "KEYWORD\t\"SPECTRAL_END_NM\"\nKEYWORD\t\"SPECTRAL_NORM\"\n";
  text += "SPECTRAL_BANDS\t" + std::to_string(points) + "\nSPECTRAL_START_NM\t";
  appendNumber(text, layout.header.startWavelength);
  text += "\nSPECTRAL_END_NM\t";
  appendNumber(text, layout.header.endWavelength);
  text += "\nSPECTRAL_NORM\t1\nNUMBER_OF_FIELDS\t" + std::to_string(std::int64_t{points} + 2);
  text += "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_NAME";
  for (std::int32_t k = 0; k < points; ++k) {
    const auto nanometres = static_cast<std::int64_t>(reader.wavelength(k));
    std::string digits = std::to_string(nanometres);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    text += "\tSPEC_";
    text += digits;
    spill(text, out);
  }
  text += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" + std::to_string(layout.spectra()) +
         "\nBEGIN_DATA\n";
}

template <typename Table>
bool writeUnits(Table& table, OutputFile& out) {
  bool fine = true;
  runOrdered(
      table.units(), table.threads(),
      [&](int worker, std::int64_t unit, std::string& text) { table.unit(worker, unit, text); },
      [&](const std::string& text) {
        out.write(text);
        fine = !out.failed();
        return fine;
      });
  return fine;
}

}  // namespace

std::string exportObstacle(const SpectrumLayout& layout, const ExportRequest& request) {
  if (request.longForm &&
      (request.format == ExportFormat::json || request.format == ExportFormat::cgats)) {
    return "--long makes a csv or tsv table";
  }
  if (request.format != ExportFormat::cgats || layout.points() < 1) return {};
  const SpectrumHeader& header = layout.header;
  if (!isWhole(header.startWavelength) || !isWhole(header.increment) || header.increment <= 0 ||
      header.startWavelength < 0 || !(header.endWavelength < largestWholeWavelength)) {
    std::string why = "CGATS spectral columns need whole nanometres rising in whole steps; "
                      "this file starts at ";
    appendNumber(why, header.startWavelength);
    why += " in steps of ";
    appendNumber(why, header.increment);
    why += " (use --format csv)";
    return why;
  }
  return {};
}

bool writeExport(const SpectrumReader& reader, const ExportRequest& request, OutputFile& out) {
  const SpectrumLayout& layout = reader.layout();
  std::string text;
  if (request.format == ExportFormat::json) {
    jsonStart(text, out, layout, request);
  } else if (request.format == ExportFormat::cgats) {
    cgatsStart(text, out, reader, request);
  } else if (request.longForm) {
    const char separator = separatorOf(request.format);
    text = std::string("spectrum") + separator + "title" + separator + "wavelength" + separator +
           "value\n";
  }

  const bool wide = !request.longForm && (request.format == ExportFormat::csv ||
                                          request.format == ExportFormat::tsv);
  if (wide) {
    WideTable table(reader, request);
    table.header(text, out);
    out.write(text);
    return writeUnits(table, out) && !out.failed();
  }
  out.write(text);
  FileOrderTable table(reader, request);
  const bool fine = writeUnits(table, out);
  text.clear();
  if (request.format == ExportFormat::json) jsonEnd(text, out, layout);
  if (request.format == ExportFormat::cgats) text = "END_DATA\n";
  out.write(text);
  return fine && !out.failed();
}

}  // namespace specrange
