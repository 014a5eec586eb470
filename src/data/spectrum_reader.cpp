#include "data/spectrum_reader.h"

#include <algorithm>

#include "input/field_span.h"
#include "input/numeric_conversion.h"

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
  for (std::int64_t i = 0; i < count; ++i) values[i] = next();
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

int SpectrumReader::open(std::string_view name) {
  if (const int error = file_.open(name); error != 0) return error;
  readLayout();
  return 0;
}

int SpectrumReader::openBytes(std::string_view bytes) {
  if (const int error = file_.openBytes(bytes); error != 0) return error;
  readLayout();
  return 0;
}

void SpectrumReader::readLayout() {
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
    const std::int64_t spacing = std::max(minimumMarkSpacing, file_.size() / mostMarks);
    layout_.valuesPresent =
        skipValueFields(cursor, layout_.valueCount, {&marks_, spacing, 0});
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
