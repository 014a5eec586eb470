#include "tool/export_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "formats/cgats_writer.h"
#include "tool/ordered_work.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// Values per unit of work: enough to keep a thread busy for a while, few enough that the
// units in flight stay within a few MiB of text.
constexpr std::int64_t valuesPerUnit = 16384;
// The read window of each worker of the wide table: at most this, and no less than a bulk
// conversion looks ahead.
constexpr std::size_t largestWindow = std::size_t{1} << 18;
constexpr std::size_t smallestWindow = 64;

void appendField(std::string& out, ExportFormat format, std::string_view text) {
  if (format == ExportFormat::tsv) {
    appendTsvField(out, text);
  } else {
    appendCsvField(out, text);
  }
}

char separatorOf(ExportFormat format) { return format == ExportFormat::tsv ? '\t' : ','; }

void appendInteger(std::string& out, std::int64_t value) { out += std::to_string(value); }

// Hands the text to out once it passes a MiB, so that a header that names millions of spectra
// (a short file claiming them, with --allow-short) never lives in memory whole.
void spill(std::string& text, OutputFile& out) {
  if (text.size() < (std::size_t{1} << 20)) return;
  out.write(text);
  text.clear();
}

// --- The wide table: one row per point, N cursors side by side. ---

// The spectra are shared out among the workers in blocks side by side, so that each cursor
// walks its spectrum once from end to end: a worker that took turns at whole rows would skip
// every other worker's rows in every spectrum, reading the file once per thread. A unit is a
// run of rows of one block; the units of a run of rows come block after block and are sewn
// together row by row when written. With fewer spectra than threads, a block of one spectrum
// has several workers, which take turns at its runs of rows.
//
// Worker w does units w, w + threads, ... (runOrdered, one unit per batch: a unit is already
// a block of values). The blocks come in a multiple of the threads, or the threads in a
// multiple of the blocks, so that each worker always meets the same block. A block's run of
// rows holds at most valuesPerUnit values, so that no unit's text grows with the number of
// spectra or points.
class WideTable {
 public:
  WideTable(const SpectrumReader& reader, const ExportRequest& request,
            const SpectrumSelection& selection)
      : reader_(reader),
        format_(request.format),
        selection_(selection),
        spectra_(selection.count()),
        points_(selection.points) {
    if (points_ < 1) return;  // the header row only
    const SpectrumLayout& layout = reader.layout();
    // A spectrum that begins past the values the file holds reads as zeros and needs no cursor;
    // the chosen spectra rise, so those that begin within them come first.
    std::int64_t below = 0;
    std::int64_t above = spectra_;
    while (below < above) {
      const std::int64_t middle = below + (above - below) / 2;
      (selection.valueIndex(middle, 0) < layout.valuesPresent ? below = middle + 1 : above = middle);
    }
    present_ = below;
    const std::int64_t threads = std::max(request.threads, 1);
    std::int64_t phases = 1;
    if (spectra_ >= threads) {
      blocks_ = threads * ((spectra_ + threads * valuesPerUnit - 1) / (threads * valuesPerUnit));
    } else {
      // As many blocks as give every thread work: a divisor of the threads.
      blocks_ = spectra_;
      while (threads % blocks_ != 0) --blocks_;
      phases = threads / blocks_;
    }
    // Block b holds spectra b x N / blocks up to (b + 1) x N / blocks: they differ by one at most.
    rowsPerUnit_ = std::max<std::int64_t>(1, valuesPerUnit / ((spectra_ + blocks_ - 1) / blocks_));
    units_ = (points_ + rowsPerUnit_ - 1) / rowsPerUnit_ * blocks_;
    // As many workers as threads (blocks x phases, with few spectra), never one per block: with
    // many spectra worker w takes the blocks w, w + threads, ... Units come in whole runs of
    // rows, all blocks each: fewer threads, for a table of few rows, are still a multiple of
    // the blocks.
    threads_ = static_cast<int>(std::min(spectra_ >= threads ? threads : blocks_ * phases, units_));
    phases_ = std::max<std::int64_t>(1, threads_ / blocks_);
    sewn_ = blocks_ > 1 && rowsPerUnit_ > 1;
    window_ = windowFor(layout);
    marks_.assign(static_cast<std::size_t>(phases_ * present_), ValueMark{-1, 0});
    cursors_.resize(static_cast<std::size_t>(threads_));
    values_.resize(static_cast<std::size_t>(threads_));
    pieces_.resize(static_cast<std::size_t>(sewn_ ? blocks_ : 0));
  }

  void header(std::string& text, OutputFile& out) const {
    text += "wavelength";
    for (std::int64_t i = 0; i < spectra_; ++i) {
      text += separatorOf(format_);
      appendField(text, format_, reader_.layout().title(selection_.spectrum(i)));
      spill(text, out);
    }
    text += '\n';
  }

  std::int64_t units() const { return units_; }
  int threads() const { return threads_; }

  // The unit's rows of its block: the first block's begin with the wavelength, the others with
  // a separator; each ends with an LF where it ends the row or is to be sewn.
  void unit(int worker, std::int64_t unit, std::string& out) {
    const std::int64_t block = unit % blocks_;
    const std::int64_t first = unit / blocks_ * rowsPerUnit_;
    const std::int64_t rows = std::min(rowsPerUnit_, points_ - first);
    const std::int64_t from = block * spectra_ / blocks_;
    const std::int64_t to = (block + 1) * spectra_ / blocks_;
    const std::int64_t width = to - from;
    // Spectrum after spectrum into the buffer, then written row after row.
    std::vector<float>& values = values_[static_cast<std::size_t>(worker)];
    values.assign(static_cast<std::size_t>(rows * width), 0.0f);
    const std::size_t slots =
        static_cast<std::size_t>(worker / blocks_) * static_cast<std::size_t>(present_);
    std::optional<ValueCursor>& cursor = cursors_[static_cast<std::size_t>(worker)];
    if (!cursor) cursor.emplace(reader_.valuesFrom(0, window_));
    for (std::int64_t i = from; i < std::min(to, present_); ++i) {
      ValueMark& mark = marks_[slots + static_cast<std::size_t>(i)];
      if (mark.index < 0) {
        // The spectrum before ends near where this one begins; the reader's own marks are
        // taken where they are nearer.
        const ValueMark before =
            i > from ? marks_[slots + static_cast<std::size_t>(i - 1)] : ValueMark{-1, 0};
        mark = before.index >= 0 ? before : ValueMark{0, reader_.layout().valuesOffset};
      }
      cursor->restart(mark.offset, mark.index);
      reader_.moveTo(*cursor, selection_.valueIndex(i, first));
      cursor->read(values.data() + (i - from) * rows, rows);
      mark = cursor->position();
    }
    const char separator = separatorOf(format_);
    const bool lineEnds = sewn_ || block == blocks_ - 1;
    for (std::int64_t row = 0; row < rows; ++row) {
      if (block == 0) appendNumber(out, reader_.wavelength(selection_.filePoint(first + row)));
      appendSeparatedNumbers(out, separator, values.data() + row, width, rows);
      if (lineEnds) out += '\n';
    }
  }

  // What a worker's one cursor reads at a time. Only a position per spectrum is kept between
  // units, so that the memory does not grow with the spectra by more than that; the cursor is
  // moved from spectrum to spectrum. Where a unit takes most of each spectrum's values, one wide
  // window serves spectrum after spectrum; where it takes a few values of spectra far apart, the
  // window is a little more than those values, so that the file is not read many times over.
  std::size_t windowFor(const SpectrumLayout& layout) const {
    if (2 * rowsPerUnit_ >= points_) return largestWindow;
    const std::int64_t bytes = layout.titlesOffset - layout.valuesOffset;
    const std::int64_t perValue = bytes / std::max<std::int64_t>(layout.valuesPresent, 1) + 1;
    const auto slice = static_cast<std::size_t>(rowsPerUnit_ * perValue);
    return std::clamp(slice + slice / 4 + smallestWindow, smallestWindow, largestWindow);
  }

  // Takes the units' texts in order.
  void write(std::string& text, OutputFile& out) {
    if (!sewn_) {
      out.write(text);
      return;
    }
    const auto block = static_cast<std::size_t>(written_++ % blocks_);
    pieces_[block].swap(text);
    if (block + 1 < pieces_.size()) return;
    std::vector<std::size_t> at(pieces_.size(), 0);
    while (at.back() < pieces_.back().size()) {
      for (std::size_t b = 0; b < pieces_.size(); ++b) {
        const std::string& piece = pieces_[b];
        const std::size_t end = piece.find('\n', at[b]);
        const std::size_t next = end + 1;
        out.write(std::string_view(piece).substr(
            at[b], b + 1 < pieces_.size() ? end - at[b] : next - at[b]));
        at[b] = next;
      }
    }
  }

 private:
  const SpectrumReader& reader_;
  ExportFormat format_;
  const SpectrumSelection& selection_;
  std::int64_t spectra_;
  std::int64_t points_;
  std::int64_t present_ = 0;
  std::int64_t blocks_ = 1;
  std::int64_t rowsPerUnit_ = 1;
  std::int64_t units_ = 0;
  int threads_ = 1;
  std::int64_t phases_ = 1;  // workers per block
  bool sewn_ = false;        // the units of a run of rows are sewn together when written
  std::size_t window_ = smallestWindow;
  // Where worker w is in spectrum i: slot (w / blocks) x present + i (index -1 before the first
  // visit); the workers of one phase never share a spectrum.
  std::vector<ValueMark> marks_;
  std::vector<std::optional<ValueCursor>> cursors_;  // per worker
  std::vector<std::vector<float>> values_;           // per worker
  std::vector<std::string> pieces_;                  // the blocks of the run of rows being sewn
  std::int64_t written_ = 0;
};

// --- The values in file order: the long table, JSON, CGATS. ---

class FileOrderTable {
 public:
  FileOrderTable(const SpectrumReader& reader, const ExportRequest& request,
                 const SpectrumSelection& selection)
      : reader_(reader),
        request_(request),
        selection_(selection),
        points_(selection.points),
        count_(selection.count() * selection.points),
        contiguous_(selection.wholeFile(reader.layout())) {
    units_ = (count_ + valuesPerUnit - 1) / valuesPerUnit;
    threads_ = static_cast<int>(
        std::clamp<std::int64_t>(request.threads, 1, std::max<std::int64_t>(units_, 1)));
    cursors_.resize(static_cast<std::size_t>(threads_));
  }

  std::int64_t units() const { return units_; }
  int threads() const { return threads_; }
  void write(const std::string& text, OutputFile& out) const { out.write(text); }

  void unit(int worker, std::int64_t unit, std::string& out) {
    std::unique_ptr<ValueCursor>& cursor = cursors_[static_cast<std::size_t>(worker)];
    const std::int64_t first = unit * valuesPerUnit;
    const std::int64_t last = std::min(first + valuesPerUnit, count_);
    float values[valuesPerUnit];
    // A run of the values written is a run of the file's within one spectrum, and all of them
    // where every point is taken: one read then.
    for (std::int64_t at = first; at < last;) {
      const std::int64_t chosen = at / points_;
      const std::int64_t end = contiguous_ ? last : std::min(last, (chosen + 1) * points_);
      const std::int64_t from = selection_.valueIndex(chosen, at % points_);
      if (cursor == nullptr) {
        cursor = std::make_unique<ValueCursor>(reader_.valuesFrom(from));
      } else {
        reader_.moveTo(*cursor, from);
      }
      cursor->read(values + (at - first), end - at);
      at = end;
    }
    std::int64_t chosen = -1;
    std::int64_t spectrum = 0;
    for (std::int64_t index = first; index < last; ++index) {
      if (index / points_ != chosen) {
        chosen = index / points_;
        spectrum = selection_.spectrum(chosen);
      }
      value(out, chosen, spectrum, index % points_, values[index - first]);
    }
  }

 private:
  // Point `point` of the selection, of the chosen spectrum `chosen` (the file's `spectrum`).
  void value(std::string& out, std::int64_t chosen, std::int64_t spectrum, std::int64_t point,
             float number) const {
    switch (request_.format) {
      case ExportFormat::csv:
      case ExportFormat::tsv: {
        const char separator = separatorOf(request_.format);
        appendInteger(out, spectrum + 1);
        out += separator;
        appendField(out, request_.format, reader_.layout().title(spectrum));
        out += separator;
        appendNumber(out, reader_.wavelength(selection_.filePoint(point)));
        out += separator;
        appendNumber(out, number);
        out += '\n';
        return;
      }
      case ExportFormat::json:
        if (point == 0) {
          out += chosen == 0 ? "\n[" : "],\n[";
        } else {
          out += ',';
        }
        appendJsonNumber(out, number);
        return;
      case ExportFormat::netcdf:  // written by the library, not as text
        return;
      case ExportFormat::cgats:
        if (point == 0) appendCgatsRowStart(out, spectrum, reader_.layout().title(spectrum));
        out += '\t';
        appendCgatsNumber(out, number);
        if (point == points_ - 1) out += '\n';
        return;
    }
  }

  const SpectrumReader& reader_;
  const ExportRequest& request_;
  const SpectrumSelection& selection_;
  std::int64_t points_;
  std::int64_t count_;
  bool contiguous_;  // the values written are the file's, in one run
  std::int64_t units_ = 0;
  int threads_ = 1;
  std::vector<std::unique_ptr<ValueCursor>> cursors_;
};

void jsonStart(std::string& text, OutputFile& out, const SpectrumReader& reader,
               const ExportRequest& request, const SpectrumSelection& selection) {
  text += '{';
  appendJsonFileFields(text, request.fileName, selection.header(reader));
  // One title per spectrum, empty past the title lines the file holds, as the report prints
  // them: "titles" and "values" line up.
  text += ",\"titles\":[";
  for (std::int64_t i = 0; i < selection.count(); ++i) {
    if (i > 0) text += ',';
    appendJsonString(text, reader.layout().title(selection.spectrum(i)));
    spill(text, out);
  }
  text += "],\"values\":[";
}

void jsonEnd(std::string& text, OutputFile& out, const SpectrumSelection& selection) {
  if (selection.count() * selection.points > 0) {
    text += "]\n]}\n";
    return;
  }
  // N spectra of no points each.
  for (std::int64_t i = 0; i < selection.count(); ++i) {
    text += i > 0 ? ",[]" : "[]";
    spill(text, out);
  }
  text += "]}\n";
}

CgatsGrid cgatsGridOf(const SpectrumReader& reader, const SpectrumSelection& selection) {
  const SpectrumHeader header = selection.header(reader);
  return {header.pointCount, header.startWavelength, header.increment, header.endWavelength};
}

void cgatsStart(std::string& text, OutputFile& out, const SpectrumReader& reader,
                const ExportRequest& request, const SpectrumSelection& selection) {
  const CgatsGrid grid = cgatsGridOf(reader, selection);
  appendCgatsKeywords(text, request.fileName, grid);
  for (std::int64_t k = 0; k < selection.points; ++k) {
    appendCgatsBandName(text, reader.wavelength(selection.filePoint(k)));
    spill(text, out);
  }
  appendCgatsDataStart(text, selection.count());
}

template <typename Table>
bool writeUnits(Table& table, OutputFile& out) {
  bool fine = true;
  runOrdered(
      {table.units(), table.threads(), 1},
      [&](int worker, std::int64_t unit, std::string& text) { table.unit(worker, unit, text); },
      [&](std::string& text) {
        table.write(text, out);
        fine = !out.failed();
        return fine;
      });
  return fine;
}

}  // namespace

std::int64_t longTitleLimit(std::int64_t fileBytes) {
  // Generous for real files (titles of a few hundred bytes over any number of points), and
  // still a bound linear in the file.
  constexpr std::int64_t leastLimit = std::int64_t{1} << 28;
  constexpr std::int64_t perFileByte = 64;
  return leastLimit + perFileByte * fileBytes;
}

std::string exportObstacle(const SpectrumReader& reader, const ExportRequest& request) {
  const SpectrumLayout& layout = reader.layout();
  const SpectrumSelection selection = selectionOf(reader, request.selection);
  if (request.longForm && request.format != ExportFormat::csv &&
      request.format != ExportFormat::tsv) {
    return "--long makes a csv or tsv table";
  }
  if (request.longForm && layout.points() > 0) {
    std::int64_t titleBytes = 0;
    for (std::size_t t = 0; t < layout.titles.size(); ++t) {
      titleBytes += static_cast<std::int64_t>(layout.titles[t].size());
    }
    const std::int64_t limit = longTitleLimit(reader.file().size());
    // Divided rather than multiplied: titles times points can pass what 64 bits hold.
    if (titleBytes > 0 && titleBytes > limit / layout.points()) {
      return "--long repeats the titles (" + std::to_string(titleBytes) + " bytes) on each of " +
             std::to_string(layout.points()) + " rows, more than " + std::to_string(limit) +
             " bytes for a file of " + std::to_string(reader.file().size()) +
             " bytes (the wide table writes each title once)";
    }
  }
  if (request.format == ExportFormat::cgats) {
    return cgatsObstacle(selection.count(), cgatsGridOf(reader, selection));
  }
  return {};
}

bool writeExport(const SpectrumReader& reader, const ExportRequest& request, OutputFile& out) {
  const SpectrumSelection selection = selectionOf(reader, request.selection);
  std::string text;
  if (request.format == ExportFormat::json) {
    jsonStart(text, out, reader, request, selection);
  } else if (request.format == ExportFormat::cgats) {
    cgatsStart(text, out, reader, request, selection);
  } else if (request.longForm) {
    const char separator = separatorOf(request.format);
    text = std::string("spectrum") + separator + "title" + separator + "wavelength" + separator +
           "value\n";
  }

  const bool wide = !request.longForm &&
                    (request.format == ExportFormat::csv || request.format == ExportFormat::tsv);
  if (wide) {
    WideTable table(reader, request, selection);
    table.header(text, out);
    out.write(text);
    return writeUnits(table, out) && !out.failed();
  }
  out.write(text);
  FileOrderTable table(reader, request, selection);
  const bool fine = writeUnits(table, out);
  text.clear();
  if (request.format == ExportFormat::json) jsonEnd(text, out, selection);
  if (request.format == ExportFormat::cgats) appendCgatsEnd(text);
  out.write(text);
  return fine && !out.failed();
}

}  // namespace specrange
