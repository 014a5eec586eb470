#include "tool/export_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tool/ordered_work.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// Values per unit of work: enough to keep a thread busy for a while, few enough that the
// units in flight stay within a few MiB of text.
constexpr std::int64_t valuesPerUnit = 16384;
// What the cursors of all threads may hold in their windows together.
constexpr std::size_t cursorBudget = 4u << 20;
constexpr std::size_t smallestWindow = 256;
constexpr std::size_t largestWindow = 65536;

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

// --- The wide table: one row per point, N cursors side by side. ---

class WideTable {
 public:
  WideTable(const SpectrumReader& reader, const ExportRequest& request)
      : reader_(reader), format_(request.format), spectra_(reader.layout().spectra()),
        points_(reader.layout().points()) {
    rowsPerUnit_ = std::max<std::int64_t>(1, valuesPerUnit / spectra_);
    units_ = (points_ + rowsPerUnit_ - 1) / rowsPerUnit_;
    threads_ = static_cast<int>(std::clamp<std::int64_t>(
        std::min<std::int64_t>(request.threads, units_), 1,
        static_cast<std::int64_t>(cursorBudget / (smallestWindow * std::size_t(spectra_))) + 1));
    window_ = std::clamp(cursorBudget / (std::size_t(threads_) * std::size_t(spectra_)),
                         smallestWindow, largestWindow);
    workers_.resize(static_cast<std::size_t>(threads_));
  }

  void header(std::string& out) const {
    out += "wavelength";
    for (std::int32_t i = 0; i < spectra_; ++i) {
      out += separatorOf(format_);
      appendField(out, format_, reader_.layout().title(i));
    }
    out += '\n';
  }

  std::int64_t units() const { return units_; }
  int threads() const { return threads_; }

  void unit(int worker, std::int64_t unit, std::string& out) {
    Worker& state = workers_[static_cast<std::size_t>(worker)];
    const std::int64_t first = unit * rowsPerUnit_;
    const std::int64_t rows = std::min(rowsPerUnit_, points_ - first);
    state.values.resize(static_cast<std::size_t>(rows * spectra_));
    for (std::int32_t i = 0; i < spectra_; ++i) {
      const std::int64_t index = std::int64_t{i} * points_ + first;
      if (state.cursors.size() <= static_cast<std::size_t>(i)) {
        state.cursors.push_back(reader_.valuesFrom(index, window_));
      } else {
        reader_.moveTo(state.cursors[static_cast<std::size_t>(i)], index);
      }
      ValueCursor& cursor = state.cursors[static_cast<std::size_t>(i)];
      for (std::int64_t row = 0; row < rows; ++row) {
        state.values[static_cast<std::size_t>(row * spectra_ + i)] = cursor.next();
      }
    }
    const char separator = separatorOf(format_);
    for (std::int64_t row = 0; row < rows; ++row) {
      appendNumber(out, reader_.wavelength(static_cast<std::int32_t>(first + row)));
      const float* values = state.values.data() + row * spectra_;
      for (std::int32_t i = 0; i < spectra_; ++i) {
        out += separator;
        appendNumber(out, values[i]);
      }
      out += '\n';
    }
  }

 private:
  struct Worker {
    std::vector<ValueCursor> cursors;
    std::vector<float> values;
  };

  const SpectrumReader& reader_;
  ExportFormat format_;
  std::int32_t spectra_;
  std::int32_t points_;
  std::int64_t rowsPerUnit_ = 1;
  std::int64_t units_ = 0;
  int threads_ = 1;
  std::size_t window_ = largestWindow;
  std::vector<Worker> workers_;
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
    for (std::int64_t index = first; index < last; ++index) {
      const std::int64_t spectrum = index / points_;
      const auto point = static_cast<std::int32_t>(index % points_);
      value(out, spectrum, point, cursor->next());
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

void jsonStart(std::string& out, const SpectrumReader& reader, const ExportRequest& request) {
  const SpectrumLayout& layout = reader.layout();
  const SpectrumHeader& header = layout.header;
  out += "{\"file\":";
  appendJsonString(out, request.fileName);
  out += ",\"flag\":";
  appendJsonNumber(out, header.flag);
  out += ",\"spectra\":";
  appendInteger(out, header.spectrumCount);
  out += ",\"points\":";
  appendInteger(out, header.pointCount);
  out += ",\"swl\":";
  appendJsonNumber(out, header.startWavelength);
  out += ",\"inc\":";
  appendJsonNumber(out, header.increment);
  out += ",\"ewl\":";
  appendJsonNumber(out, header.endWavelength);
  out += ",\"titles\":[";
  for (std::int32_t i = 0; i < layout.spectra(); ++i) {
    if (i > 0) out += ',';
    appendJsonString(out, layout.title(i));
  }
  out += "],\"values\":[";
}

void jsonEnd(std::string& out, const SpectrumLayout& layout) {
  if (layout.valueCount > 0) {
    out += "]\n]}\n";
    return;
  }
  // N spectra of no points each.
  for (std::int32_t i = 0; i < layout.spectra(); ++i) out += i > 0 ? ",[]" : "[]";
  out += "]}\n";
}

void cgatsStart(std::string& out, const SpectrumReader& reader, const ExportRequest& request) {
  const SpectrumLayout& layout = reader.layout();
  const std::int32_t points = layout.points();
  out += "CGATS.17\nORIGINATOR\t\"spectra\"\nDESCRIPTOR\t";
  appendCgatsString(out, request.fileName);
  out += "\nKEYWORD\t\"SPECTRAL_BANDS\"\nKEYWORD\t\"SPECTRAL_START_NM\"\n"
         "KEYWORD\t\"SPECTRAL_END_NM\"\nKEYWORD\t\"SPECTRAL_NORM\"\n";
  out += "SPECTRAL_BANDS\t" + std::to_string(points) + "\nSPECTRAL_START_NM\t";
  appendNumber(out, layout.header.startWavelength);
  out += "\nSPECTRAL_END_NM\t";
  appendNumber(out, layout.header.endWavelength);
  out += "\nSPECTRAL_NORM\t1\nNUMBER_OF_FIELDS\t" + std::to_string(std::int64_t{points} + 2);
  out += "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_NAME";
  for (std::int32_t k = 0; k < points; ++k) {
    const auto nanometres = static_cast<std::int64_t>(reader.wavelength(k));
    std::string digits = std::to_string(nanometres);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    out += "\tSPEC_" + digits;
  }
  out += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" + std::to_string(layout.spectra()) +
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
    jsonStart(text, reader, request);
  } else if (request.format == ExportFormat::cgats) {
    cgatsStart(text, reader, request);
  } else if (request.longForm) {
    const char separator = separatorOf(request.format);
    text = std::string("spectrum") + separator + "title" + separator + "wavelength" + separator +
           "value\n";
  }

  const bool wide = !request.longForm && (request.format == ExportFormat::csv ||
                                          request.format == ExportFormat::tsv);
  if (wide) {
    WideTable table(reader, request);
    table.header(text);
    out.write(text);
    return writeUnits(table, out) && !out.failed();
  }
  out.write(text);
  FileOrderTable table(reader, request);
  const bool fine = writeUnits(table, out);
  text.clear();
  if (request.format == ExportFormat::json) jsonEnd(text, layout);
  if (request.format == ExportFormat::cgats) text = "END_DATA\n";
  out.write(text);
  return fine && !out.failed();
}

}  // namespace specrange
