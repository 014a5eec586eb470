#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/source_file.h"
#include "files/file_cursor.h"
#include "scan/spectrum_layout.h"

namespace specrange {

// The whole-file reader of the companion: the header, the values and the titles of a spectrum
// file exactly as the report reads them (the same field cut, conversions and whole-line rules),
// and cursors that walk the values from any point. Knows nothing of output formats.
//
// Opening reads the file once from end to end: the header, every value field skipped in bulk
// (so a header that claims more than the file holds costs no more than the file), SWL, INC and
// the title lines. On the way it notes where every so many values begin, so that a cursor can
// start at any value after a short skip. After open the reader does not change; any number of
// threads may take cursors from it at once.

// Title lines kept end to end in one string: a file of a million spectra holds a million short
// titles, and a string apiece costs more than the text of most of them.
class TitleLines {
 public:
  void add(std::string_view line) {
    bytes_ += line;
    ends_.push_back(bytes_.size());
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t line) const {
    const std::size_t begin = line == 0 ? 0 : ends_[line - 1];
    return std::string_view(bytes_).substr(begin, ends_[line] - begin);
  }
  bool operator==(const TitleLines&) const = default;

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// Everything the one pass learned.
//
// Without the full layout (a flag other than 2) the report reads only M, SWL and INC; values
// that follow INC are taken as one spectrum of M points without a title, so header N is 1 for
// such a file, and stays 0 for one that holds only the header.
struct SpectrumLayout {
  SpectrumHeader header;           // flag, N, M, SWL, INC and EWL as the report has them
  std::int64_t valueCount = 0;     // N x M when both are at least 1, else 0
  std::int64_t valuesPresent = 0;  // value fields the file holds; the rest read as 0
  std::int64_t valuesOffset = 0;   // where the first value field begins
  std::int64_t titlesOffset = 0;   // where the first title line begins (after INC)
  std::int64_t titlesEnd = 0;      // where reading stopped: after the last title line read
  // The title lines the file holds, at most N; past the end of the file the report prints the
  // rest as empty lines (title() gives them).
  TitleLines titles;

  bool fullLayout() const { return header.flag == fullLayoutFlag; }
  std::int32_t spectra() const { return header.spectrumCount; }
  std::int32_t points() const { return header.pointCount; }
  std::int64_t missingValues() const { return valueCount - valuesPresent; }
  std::int64_t missingTitles() const;
  std::string_view title(std::int64_t spectrum) const;
};

// Where value number `index` begins, noted on the way through the file.
struct ValueMark {
  std::int64_t index = 0;
  std::int64_t offset = 0;
};

// One value at a time, from a given value on: each next() cuts one numeric field and converts
// it as a single-precision value, as the report reads it. Past the end of the file every value
// is 0, as it reads.
class ValueCursor {
 public:
  ValueCursor(const SourceFile& file, std::int64_t offset, std::int64_t index,
              std::size_t windowSize);

  float next();
  // The next count values into values.
  void read(float* values, std::int64_t count);
  std::int64_t index() const { return index_; }
  std::int64_t offset() const { return cursor_.offset(); }
  ValueMark position() const { return {index_, offset()}; }
  // Moves forward to value `index` (never back), skipping in bulk.
  void skipTo(std::int64_t index);
  // Starts again at value `index`, which begins at `offset` (a mark of the reader).
  void restart(std::int64_t offset, std::int64_t index);

 private:
  FileCursor cursor_;
  std::int64_t index_;
};

class SpectrumReader {
 public:
  // 0, or the error number of SourceFile::open (the pass itself never fails: what is missing
  // reads as 0). A read error during the pass shows in file().readError().
  //
  // With more than one counting thread, a long stretch of values is counted on up to that many
  // threads, in chunks, and no marks are noted: for the layout alone (info), since cursors then
  // start from the first value.
  int open(std::string_view name, int countingThreads = 1);
  int openBytes(std::string_view bytes, int countingThreads = 1);
  // The same over a file already opened (and looked at): a pipe, once read, cannot be opened
  // again by its name.
  void adopt(SourceFile&& file, int countingThreads = 1);

  const SpectrumLayout& layout() const { return layout_; }
  const SourceFile& file() const { return file_; }

  // A cursor at value `index` (spectrum i, point k is i x M + k). The window is the cursor's
  // own read buffer: many cursors side by side share a budget.
  ValueCursor valuesFrom(std::int64_t index, std::size_t windowSize = defaultWindow) const;
  // The same, from `known` (a position reached before, at or before index) where that is nearer
  // than the reader's marks: the next spectrum's start from the end of the one before, say.
  ValueCursor valuesFrom(std::int64_t index, std::size_t windowSize, ValueMark known) const;

  // Moves a cursor forward to value `index`, from the last mark before it when that is nearer.
  void moveTo(ValueCursor& cursor, std::int64_t index) const;

  // Wavelength of point k, computed as EWL is, so that point M - 1 gives EWL bit for bit.
  float wavelength(std::int32_t point) const;

  static constexpr std::size_t defaultWindow = 65536;

 private:
  void readLayout(int countingThreads);
  ValueMark markAtOrBefore(std::int64_t index) const;

  SourceFile file_;
  SpectrumLayout layout_;
  std::vector<ValueMark> marks_;  // ascending; the first is value 0 at valuesOffset
};

// Whether anything but blanks and line ends lies at or after offset: values after INC make a
// file without the full layout one spectrum.
bool dataFollows(const PositionedFile& file, std::int64_t offset);

// Where skipValueFields notes value starts: one mark at least every `spacing` bytes.
struct SkipMarks {
  std::vector<ValueMark>* marks = nullptr;
  std::int64_t spacing = 0;
  std::int64_t firstIndex = 0;  // the value number of the cursor's first field
};

// Cuts and discards up to `count` numeric fields from the cursor, runs of plain fields in bulk,
// leaving it where cutting them one by one would. Returns how many of them the file held: it
// stops at the end of the file, where every further field would be empty.
std::int64_t skipValueFields(FileCursor& cursor, std::int64_t count, SkipMarks marks = {});

}  // namespace specrange
