#include "data/spectrum_reader.h"

#include <utility>

#include <algorithm>

#include "data/block_values.h"
#include "files/positioned_file.h"
#include "scan/field_chunks.h"
#include "scan/field_span.h"
#include "scan/layout_walker.h"
#include "scan/numeric_conversion.h"

namespace specrange {
namespace {

constexpr std::int64_t minimumMarkSpacing = 65536;
// Marks per file at most, so that what the reader keeps does not grow with the file.
constexpr std::int64_t mostMarks = 4096;
// Bytes worth a bulk count: below this the window slides first.
constexpr std::size_t bulkLookahead = 4096;

float cutSingle(FileCursor& cursor) {
  char text[numericFieldMaximum + 1];
  const FieldResult field = cutField(cursor, text, numericFieldMaximum, FieldKind::numeric, false);
  return convertSingle(text, field.length, field.hasPoint);
}

// skipValueFields without marks, the bulk of a long stretch counted on up to `threads`
// threads first, as the report counts the values it skips.
std::int64_t countValueFields(const SourceFile& file, FileCursor& cursor, std::int64_t count,
                              int threads) {
  const std::int64_t bytes = file.size() - cursor.offset();
  std::int64_t counted = 0;
  if (bytes >= chunkedCountMinimumBytes && count > chunkedCountMinimumFields) {
    const ChunkedCountOptions options = chunkedCountOptionsFor(bytes, threads);
    // The last field is left to the skip below, as skipValueFields leaves it to the scanner.
    const ChunkedCount chunked =
        countFieldsInChunks(file, cursor.offset(), count - 1, options, scanWholeFields);
    // Continues where the chunks stopped; the skip below takes the fields they did not count, if
    // the file still has them.
    cursor.seek(chunked.end);
    counted = chunked.fields;
  }
  return counted + skipValueFields(cursor, count - counted);
}

}  // namespace

bool dataFollows(const PositionedFile& file, std::int64_t offset) {
  unsigned char block[4096];
  for (std::int64_t at = offset; at < file.size();) {
    const std::int64_t got = file.readAt(at, block, sizeof block);
    if (got <= 0) return false;
    for (std::int64_t i = 0; i < got; ++i) {
      const unsigned char byte = block[static_cast<std::size_t>(i)];
      if (byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n') return true;
    }
    at += got;
  }
  return false;
}

std::int64_t SpectrumLayout::missingTitles() const {
  if (!fullLayout()) return 0;  // its one spectrum has no title line to miss
  const std::int64_t wanted = std::max<std::int64_t>(header.spectrumCount, 0);
  return wanted - static_cast<std::int64_t>(titles.size());
}

std::string_view SpectrumLayout::title(std::int64_t spectrum) const {
  if (spectrum < 0 || spectrum >= static_cast<std::int64_t>(titles.size())) return {};
  return titles[static_cast<std::size_t>(spectrum)];
}

// Returns fewer than count only when the file ends first. The position is then the end of the
// file.
std::int64_t skipValueFields(FileCursor& cursor, std::int64_t count, SkipMarks marks) {
  char text[numericFieldMaximum + 1];
  std::int64_t skipped = 0;
  std::int64_t lastMark = cursor.offset();
  SpanTries tries;
  while (skipped < count && !cursor.atEnd()) {
    // Checked only between fields, so a mark never points into the middle of one. The spacing is a
    // minimum, as a bulk step may pass many fields before the next check.
    if (marks.marks != nullptr && cursor.offset() - lastMark >= marks.spacing) {
      lastMark = cursor.offset();
      marks.marks->push_back({marks.firstIndex + skipped, lastMark});
    }
    // The bulk count never takes the last field: the scanner cuts it, so that the position
    // after it is exactly the scanner's.
    if (count - skipped > 1 && tries.due()) {
      std::size_t available = 0;
      const unsigned char* bytes = cursor.ahead(bulkLookahead, available);
      const FieldSpan span = scanWholeFields(bytes, available, count - skipped - 1);
      tries.found(span.fields);
      // An empty span falls through to the scanner, which takes one field, so the loop moves on
      // even where the bulk count cannot.
      if (span.fields > 0) {
        cursor.advance(span.length);
        skipped += span.fields;
        continue;
      }
    }
    // The text is thrown away; only the position after the field matters.
    cutField(cursor, text, numericFieldMaximum, FieldKind::numeric, false);
    ++skipped;
  }
  return skipped;
}

// The field at offset must be the value numbered index: nothing here checks the pair, and every
// later skip counts from it.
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
  // Counts the values asked for, including those filled with 0 past the end of the file.
  index_ += count;
}

void ValueCursor::skipTo(std::int64_t index) {
  // A cursor only moves forward by skipping. An index already passed leaves it where it is; going
  // back takes restart.
  if (index <= index_) return;
  skipValueFields(cursor_, index - index_);
  index_ = index;
}

void ValueCursor::restart(std::int64_t offset, std::int64_t index) {
  cursor_.seek(offset);
  index_ = index;
}

int SpectrumReader::open(std::string_view name, int countingThreads) {
  // On failure the layout and the marks of an earlier file stay as they were.
  if (const int error = file_.open(name); error != 0) return error;
  readLayout(countingThreads);
  return 0;
}

void SpectrumReader::adopt(SourceFile&& file, int countingThreads) {
  file_ = std::move(file);
  readLayout(countingThreads);
}

int SpectrumReader::openBytes(std::string_view bytes, int countingThreads) {
  if (const int error = file_.openBytes(bytes); error != 0) return error;
  readLayout(countingThreads);
  return 0;
}

namespace {

// The reader's one pass: the layout walked over a cursor, noting where the values and the
// titles begin and marks among the values on the way.
class LayoutPass final : public LayoutSource, public LayoutEvents {
 public:
  LayoutPass(const SourceFile& file, SpectrumLayout& layout, std::vector<ValueMark>& marks,
             int countingThreads)
      : file_(file),
        cursor_(file, 0, SpectrumReader::defaultWindow),
        layout_(layout),
        marks_(marks),
        countingThreads_(countingThreads) {}

  void cutNumber(LayoutField, CutNumber& number) override {
    number.field = cutField(cursor_, number.text, numericFieldMaximum, FieldKind::numeric, false);
  }
  void number(LayoutField which, const CutNumber&, const SpectrumHeader&) override {
    // The values begin right behind the point count, so the position after cutting that field is
    // theirs.
    if (which == LayoutField::pointCount) layout_.valuesOffset = cursor_.offset();
  }
  void passValues(std::int64_t count) override {
    layout_.valueCount = count;
    // The first value gets a mark of its own, so that a search for any index from 0 on finds one.
    marks_.push_back({0, cursor_.offset()});
    // The threaded count notes no marks, so later searches start at the first value unless the
    // caller knows a nearer one.
    if (countingThreads_ > 1) {
      layout_.valuesPresent = countValueFields(file_, cursor_, count, countingThreads_);
    } else {
      // Up to 256 MiB the spacing stays at 65536 bytes; a file of 1 GiB gets 1073741824 / 4096 =
      // 262144.
      const std::int64_t spacing = std::max(minimumMarkSpacing, file_.size() / mostMarks);
      layout_.valuesPresent = skipValueFields(cursor_, count, {&marks_, spacing, 0});
    }
  }
  void headerRead(const SpectrumHeader& header) override {
    layout_.header = header;
    layout_.titlesOffset = cursor_.offset();
  }
  bool readTitle(std::string& line) override { return cursor_.readLine(line); }
  void title(std::string_view line) override { layout_.titles.add(line); }

  // Without the full layout, values that follow INC are one spectrum of M points without a
  // title; where nothing but blanks and line ends follows, the file is only a header.
  void passValuesAfterIncrement() {
    const SpectrumHeader& header = layout_.header;
    if (header.flag == fullLayoutFlag || header.pointCount < 1) return;
    if (!dataFollows(file_, cursor_.offset())) return;
    layout_.valuesOffset = cursor_.offset();
    layout_.header.spectrumCount = 1;
    passValues(header.pointCount);
    layout_.titlesOffset = cursor_.offset();
  }

  std::int64_t offset() const { return cursor_.offset(); }

 private:
  const SourceFile& file_;
  FileCursor cursor_;
  SpectrumLayout& layout_;
  std::vector<ValueMark>& marks_;
  int countingThreads_;
};

}  // namespace

void SpectrumReader::readLayout(int countingThreads) {
  layout_ = SpectrumLayout{};
  marks_.clear();
  LayoutPass pass(file_, layout_, marks_, countingThreads);
  walkLayout(pass, pass);
  pass.passValuesAfterIncrement();
  layout_.titlesEnd = pass.offset();
}

ValueMark SpectrumReader::markAtOrBefore(std::int64_t index) const {
  // Marks were added in file order, so they are sorted by index. With marks at 0, 9000 and 18000,
  // index 12000 finds 18000 as the first beyond it and returns 9000; index 9000 returns its own
  // mark.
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
  // A known place is used only if it lies nearer than the reader's own mark and not beyond the
  // index, as the cursor cannot skip back. For index 12000 with a mark at 9000, knowing 11000
  // leaves 1000 fields to skip instead of 3000.
  if (known.index > start.index && known.index <= index) start = known;
  ValueCursor cursor(file_, start.offset, start.index, windowSize);
  cursor.skipTo(index);
  return cursor;
}

void SpectrumReader::moveTo(ValueCursor& cursor, std::int64_t index) const {
  const ValueMark start = markAtOrBefore(index);
  // Jumps only when the mark is ahead of the cursor; otherwise skipping on from where it stands is
  // shorter. A cursor already past index stays there.
  if (start.index > cursor.index()) cursor.restart(start.offset, start.index);
  cursor.skipTo(index);
}

float SpectrumReader::wavelength(std::int32_t point) const {
  const SpectrumHeader& header = layout_.header;
  // Points count from 0 here and from 1 in endWavelength, so point 0 is passed as 1.
  return endWavelength(header.startWavelength, point + 1, header.increment);
}

}  // namespace specrange
