#include "data/spectrum_reader.h"

#include <algorithm>

#include "data/block_values.h"
#include "files/positioned_file.h"
#include "scan/field_chunks.h"
#include "scan/field_span.h"
#include "scan/numeric_conversion.h"

namespace specrange {
namespace {

constexpr std::int64_t minimumMarkSpacing = 65536;
// Marks per file at most, so that what the reader keeps does not grow with the file.
constexpr std::int64_t mostMarks = 4096;
// Bytes worth a bulk count: below this the window slides first.
constexpr std::size_t bulkLookahead = 4096;
constexpr int mostScannerTurns = 64;

float cutSingle(FileCursor& cursor) {
  char text[numericFieldMaximum + 1];
  const FieldResult field = cutField(cursor, text, numericFieldMaximum, FieldKind::numeric, false);
  return convertSingle(text, field.length, field.hasPoint);
}

std::int32_t cutInteger(FileCursor& cursor) {
  char text[numericFieldMaximum + 1];
  const FieldResult field = cutField(cursor, text, numericFieldMaximum, FieldKind::numeric, false);
  return convertInteger(text, field.length, field.hasPoint);
}

// The reader's file as the chunked count reads it: a short read with the file's error set is
// a read error.
class ChunkedSource final : public PositionedFile {
 public:
  explicit ChunkedSource(const SourceFile& file) : file_(file) {}
  std::int64_t size() const override { return file_.size(); }
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                      std::size_t count) const override {
    const std::size_t got = file_.readAt(offset, buffer, count);
    if (got < count && file_.readError() != 0) return -1;
    return static_cast<std::int64_t>(got);
  }

 private:
  const SourceFile& file_;
};

// skipValueFields without marks, the bulk of a long stretch counted on up to `threads`
// threads first, as the report counts the values it skips.
std::int64_t countValueFields(const SourceFile& file, FileCursor& cursor, std::int64_t count,
                              int threads) {
  const std::int64_t bytes = file.size() - cursor.offset();
  std::int64_t counted = 0;
  if (bytes >= chunkedCountMinimumBytes && count > chunkedCountMinimumFields) {
    const ChunkedCountOptions options = chunkedCountOptionsFor(bytes, threads);
    // The last field is left to the skip below, as skipValueFields leaves it to the scanner.
    const ChunkedCount chunked = countFieldsInChunks(ChunkedSource(file), cursor.offset(),
                                                     count - 1, options, scanWholeFields);
    cursor.seek(chunked.end);
    counted = chunked.fields;
  }
  return counted + skipValueFields(cursor, count - counted);
}

}  // namespace

std::int64_t SpectrumLayout::missingTitles() const {
  const std::int64_t wanted = std::max<std::int64_t>(header.spectrumCount, 0);
  return wanted - static_cast<std::int64_t>(titles.size());
}

std::string_view SpectrumLayout::title(std::int64_t spectrum) const {
  if (spectrum < 0 || spectrum >= static_cast<std::int64_t>(titles.size())) return {};
  return titles[static_cast<std::size_t>(spectrum)];
}

std::int64_t skipValueFields(FileCursor& cursor, std::int64_t count, SkipMarks marks) {
  char text[numericFieldMaximum + 1];
  std::int64_t skipped = 0;
  std::int64_t lastMark = cursor.offset();
  // Where the bulk count finds nothing (quotes, over-long fields), the scanner cuts that many
  // fields before the next try, twice as many after each try in vain.
  int scannerTurns = 0;
  int turnsAfterMiss = 1;
  while (skipped < count && !cursor.atEnd()) {
    if (marks.marks != nullptr && cursor.offset() - lastMark >= marks.spacing) {
      lastMark = cursor.offset();
      marks.marks->push_back({marks.firstIndex + skipped, lastMark});
    }
    // The bulk count never takes the last field: the scanner cuts it, so that the position
    // after it is exactly the scanner's.
    if (scannerTurns == 0 && count - skipped > 1) {
      std::size_t available = 0;
      const unsigned char* bytes = cursor.ahead(bulkLookahead, available);
      const FieldSpan span = scanWholeFields(bytes, available, count - skipped - 1);
      if (span.fields > 0) {
        cursor.advance(span.length);
        skipped += span.fields;
        turnsAfterMiss = 1;
        continue;
      }
      scannerTurns = turnsAfterMiss;
      turnsAfterMiss = std::min(2 * turnsAfterMiss, mostScannerTurns);
    }
    if (scannerTurns > 0) --scannerTurns;
    cutField(cursor, text, numericFieldMaximum, FieldKind::numeric, false);
    ++skipped;
  }
  return skipped;
}

ValueCursor::ValueCursor(const SourceFile& file, std::int64_t offset, std::int64_t index,
                         std::size_t windowSize)
    : cursor_(file, offset, windowSize), index_(index) {}

float ValueCursor::next() {
  ++index_;
  return cutSingle(cursor_);
}

void ValueCursor::read(float* values, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    if (cursor_.atEnd()) {
      // Every field past the end is empty, and reads as 0.
      std::fill(values + done, values + count, 0.0f);
      break;
    }
    std::size_t available = 0;
    const unsigned char* bytes = cursor_.ahead(bulkLookahead, available);
    const ValueRun run = convertWholeFields(bytes, available, values + done, count - done);
    if (run.values > 0) {
      cursor_.advance(run.length);
      done += run.values;
    } else {
      // What the blocks leave to the scanner: one field, then the blocks again.
      values[done++] = cutSingle(cursor_);
    }
  }
  index_ += count;
}

void ValueCursor::skipTo(std::int64_t index) {
  if (index <= index_) return;
  skipValueFields(cursor_, index - index_);
  index_ = index;
}

void ValueCursor::restart(std::int64_t offset, std::int64_t index) {
  cursor_.seek(offset);
  index_ = index;
}

int SpectrumReader::open(std::string_view name, int countingThreads) {
  if (const int error = file_.open(name); error != 0) return error;
  readLayout(countingThreads);
  return 0;
}

int SpectrumReader::openBytes(std::string_view bytes, int countingThreads) {
  if (const int error = file_.openBytes(bytes); error != 0) return error;
  readLayout(countingThreads);
  return 0;
}

void SpectrumReader::readLayout(int countingThreads) {
  layout_ = SpectrumLayout{};
  marks_.clear();
  SpectrumHeader& header = layout_.header;
  FileCursor cursor(file_, 0, defaultWindow);

  header.flag = cutSingle(cursor);
  if (header.flag == fullLayoutFlag) header.spectrumCount = cutInteger(cursor);
  header.pointCount = cutInteger(cursor);
  layout_.valuesOffset = cursor.offset();
  if (header.spectrumCount >= 1 && header.pointCount >= 1) {
    layout_.valueCount = std::int64_t{header.spectrumCount} * header.pointCount;
    marks_.push_back({0, cursor.offset()});
    if (countingThreads > 1) {
      layout_.valuesPresent = countValueFields(file_, cursor, layout_.valueCount, countingThreads);
    } else {
      const std::int64_t spacing = std::max(minimumMarkSpacing, file_.size() / mostMarks);
      layout_.valuesPresent =
          skipValueFields(cursor, layout_.valueCount, {&marks_, spacing, 0});
    }
  }
  header.startWavelength = cutSingle(cursor);
  header.increment = cutSingle(cursor);
  header.endWavelength =
      endWavelength(header.startWavelength, header.pointCount, header.increment);

  layout_.titlesOffset = cursor.offset();
  std::string line;
  for (std::int32_t i = 0; i < header.spectrumCount && cursor.readLine(line); ++i) {
    layout_.titles.push_back(line);
  }
  layout_.titlesEnd = cursor.offset();
}

ValueMark SpectrumReader::markAtOrBefore(std::int64_t index) const {
  const auto after = std::upper_bound(
      marks_.begin(), marks_.end(), index,
      [](std::int64_t wanted, const ValueMark& mark) { return wanted < mark.index; });
  return after == marks_.begin() ? ValueMark{0, layout_.valuesOffset} : *(after - 1);
}

ValueCursor SpectrumReader::valuesFrom(std::int64_t index, std::size_t windowSize) const {
  return valuesFrom(index, windowSize, ValueMark{});
}

ValueCursor SpectrumReader::valuesFrom(std::int64_t index, std::size_t windowSize,
                                       ValueMark known) const {
  ValueMark start = markAtOrBefore(index);
  if (known.index > start.index && known.index <= index) start = known;
  ValueCursor cursor(file_, start.offset, start.index, windowSize);
  cursor.skipTo(index);
  return cursor;
}

void SpectrumReader::moveTo(ValueCursor& cursor, std::int64_t index) const {
  const ValueMark start = markAtOrBefore(index);
  if (start.index > cursor.index()) cursor.restart(start.offset, start.index);
  cursor.skipTo(index);
}

float SpectrumReader::wavelength(std::int32_t point) const {
  const SpectrumHeader& header = layout_.header;
  return endWavelength(header.startWavelength, point + 1, header.increment);
}

}  // namespace specrange
