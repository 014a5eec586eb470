#include "data/file_check.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "data/block_values.h"
#include "data/spectrum_reader.h"
#include "files/file_cursor.h"
#include "scan/field_chunks.h"
#include "scan/field_span.h"
#include "scan/layout_walker.h"
#include "scan/numeric_conversion.h"
#include "scan/spectrum_layout.h"

namespace specrange {
namespace {

enum class Kind {
  ends,
  notNumber,
  trailing,
  exponent,
  cut,
  empty,
  count,
  missingHeader,
  titles,
  afterTitles,
  afterIncrement,
  lineEnds,
  nul,
  byteOrderMark,
  commaSplit,
  kindCount
};

constexpr std::size_t scanBlock = 65536;
// Bytes worth a bulk pass over plain values: below this the window slides first.
constexpr std::size_t plainRunLookahead = 4096;

// The file's bytes as they are: the text is escaped where it is shown, and a machine format
// keeps them.
// (Built piece by piece: a literal joined to a temporary makes GCC 12 report a false overlap in
// optimised builds.)
std::string shown(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

std::string numberText(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

bool isDigit(int byte) { return byte >= '0' && byte <= '9'; }

bool isDelimiter(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == ',' || byte == '"';
}

// A stretch of the values proven plain ahead of the walk: cutting `fields` fields from `start`
// (where a field begins after one that ended at a line end or blanks) gives no diagnostic and
// ends at `reach`, with the last of them ending at a comma or not as endedAtComma says.
struct PlainStretch {
  std::int64_t start = 0;
  std::int64_t reach = 0;
  std::int64_t fields = 0;
  // Whether the field before ended at a comma: a byte that the walk, between two fields, has
  // always just taken as the end of the one before.
  bool startsAfterComma = false;
  bool endedAtComma = false;
};

// Where a field most likely begins at or after offset, among the next few KiB: a line start
// (after an LF, or a CR without one: a CR LF is one line end), else after a comma, else text
// after blanks; -1 when there is none. A guess inside quotes is harmless: the walk, whose whole
// state between fields is its offset, never stops there, so the stretch is not used.
std::int64_t fieldStartFrom(const SourceFile& file, std::int64_t offset) {
  unsigned char buffer[4096];
  const std::int64_t got = file.readAt(offset - 1, buffer, sizeof buffer);
  std::int64_t afterComma = -1;
  std::int64_t afterBlanks = -1;
  const auto isBlank = [](unsigned char byte) { return byte == ' ' || byte == '\t'; };
  for (std::int64_t i = 0; i < got; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (buffer[at] == '\n') return offset + i;
    if (buffer[at] == '\r' && i + 1 < got && buffer[at + 1] != '\n') return offset + i;
    if (afterComma < 0 && buffer[at] == ',') afterComma = offset + i;
    if (afterBlanks < 0 && i > 0 && isBlank(buffer[at - 1]) && !isDelimiter(buffer[at])) {
      afterBlanks = offset - 1 + i;
    }
  }
  return afterComma >= 0 ? afterComma : afterBlanks;
}

// Plain fields from stretch.start on as the walk would find them, up to the first field that
// could tell something or the last one that begins before end.
void provePlain(const SourceFile& file, PlainStretch& stretch, std::int64_t end) {
  FileCursor cursor(file, stretch.start, 65536);
  bool endedAtComma = stretch.startsAfterComma;
  while (cursor.offset() < end) {
    std::size_t available = 0;
    const unsigned char* bytes = cursor.ahead(plainRunLookahead, available);
    available = std::min(available, static_cast<std::size_t>(end - cursor.offset()));
    const ValueRun run =
        findPlainFields(bytes, available, std::numeric_limits<std::int64_t>::max(), endedAtComma);
    if (run.values == 0) break;
    cursor.advance(run.length);
    stretch.fields += run.values;
  }
  stretch.reach = cursor.offset();
  stretch.endedAtComma = endedAtComma;
}

// The stretches of file from `from` on, proven plain on up to `threads` threads, in the file's
// order; none where the file is too short to gain from threads. The threads begin with every
// signal blocked, so that handlers run on the calling thread, and have ended on return.
std::vector<PlainStretch> plainStretches(const SourceFile& file, std::int64_t from,
                                         std::int64_t fieldsWanted, const CheckOptions& check) {
  const std::int64_t bytes = file.size() - from;
  ChunkedCountOptions options;
  if (check.stretchSize > 0) {
    options.threads = std::max(check.threads, 1);
    options.chunkSize = check.stretchSize;
  } else {
    if (check.threads <= 1 || bytes < chunkedCountMinimumBytes ||
        fieldsWanted < chunkedCountMinimumFields) {
      return {};
    }
    options = chunkedCountOptionsFor(bytes, check.threads);
  }
  std::vector<PlainStretch> stretches;
  std::vector<std::int64_t> ends;
  for (std::int64_t nominal = from; nominal < file.size(); nominal += options.chunkSize) {
    const std::int64_t start = nominal == from ? from : fieldStartFrom(file, nominal);
    if (start < 0 || (!stretches.empty() && start <= stretches.back().start)) continue;
    unsigned char before = 0;
    const bool afterComma = file.readAt(start - 1, &before, 1) == 1 && before == ',';
    stretches.push_back({start, start, 0, afterComma, false});
  }
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    ends.push_back(i + 1 < stretches.size() ? stretches[i + 1].start : file.size());
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < stretches.size(); i = next++) {
      provePlain(file, stretches[i], ends[i]);
    }
  };
  std::vector<std::thread> helpers;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  for (int i = 1; i < options.threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  work();
  for (std::thread& helper : helpers) helper.join();
  return stretches;
}

class Checker {
 public:
  Checker(const SourceFile& file, const CheckOptions& options)
      : file_(file), cursor_(file, 0, scanBlock), options_(options) {}

  std::vector<Diagnostic> run() {
    scanBytes();
    walkFields();
    placeDiagnostics();
    return std::move(diagnostics_);
  }

 private:
  struct Field {
    std::int64_t start = 0;
    char text[numericFieldMaximum + 1] = {};
    int length = 0;
    bool hasPoint = false;
    bool atEnd = false;  // the file ended before the field
    // The cut took a comma as the field's end, and one that sits between two digits: a
    // thousands separator or a decimal comma, perhaps.
    bool endsAtComma = false;
    bool commaBetweenDigits = false;
  };

  // A comma between two digits, in fields otherwise separated by blanks or line ends, that
  // made two values of what was probably one number.
  struct CommaSplit {
    std::int64_t offset = 0;
    std::string text;
  };

  void add(Kind kind, std::int64_t offset, std::string text) {
    std::int64_t& count = counts_[static_cast<std::size_t>(kind)];
    if (++count > diagnosticsPerKind) {
      if (count == diagnosticsPerKind + 1) firstHidden_[static_cast<std::size_t>(kind)] = offset;
      return;
    }
    diagnostics_.push_back({offset, 0, 0, std::move(text)});
  }

  int byteAt(std::int64_t offset) const {
    if (const int held = cursor_.heldByte(offset); held >= 0) return held;
    unsigned char byte = 0;
    if (offset < 0 || file_.readAt(offset, &byte, 1) != 1) return -1;
    return byte;
  }

  // Byte-order mark, NUL bytes and the kinds of line end, from one pass over the bytes.
  void scanBytes() {
    FileCursor cursor(file_, 0, scanBlock);
    std::array<std::int64_t, 3> ends{};  // LF alone, CR LF, CR alone
    std::array<std::int64_t, 3> firstEnd{-1, -1, -1};
    std::int64_t nulCount = 0;
    std::int64_t firstNul = -1;
    bool carriageReturnBefore = false;
    std::int64_t offset = 0;
    for (;;) {
      std::size_t available = 0;
      const unsigned char* bytes = cursor.ahead(scanBlock, available);
      if (available == 0) break;
      if (offset == 0 && available >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        add(Kind::byteOrderMark, 0,
            "byte-order mark: the first value does not read as 2, so no spectra are read");
      }
      for (std::size_t i = 0; i < available; ++i) {
        const unsigned char byte = bytes[i];
        const std::int64_t at = offset + static_cast<std::int64_t>(i);
        if (byte == 0 && nulCount++ == 0) firstNul = at;
        if (carriageReturnBefore) {
          const int kind = byte == '\n' ? 1 : 2;
          if (ends[static_cast<std::size_t>(kind)]++ == 0)
            firstEnd[static_cast<std::size_t>(kind)] = at - 1;
        } else if (byte == '\n') {
          if (ends[0]++ == 0) firstEnd[0] = at;
        }
        carriageReturnBefore = byte == '\r';
      }
      offset += static_cast<std::int64_t>(available);
      cursor.advance(available);
    }
    if (carriageReturnBefore && ends[2]++ == 0) firstEnd[2] = offset - 1;
    if (nulCount > 0) {
      add(Kind::nul, firstNul,
          std::to_string(nulCount) + " NUL byte" + (nulCount > 1 ? "s" : "") +
              ": a NUL ends the number it is in");
    }
    if (ends[2] > 0 && ends[0] == 0 && ends[1] == 0) {
      add(Kind::lineEnds, firstEnd[2],
          "CR-only line ends: values read across them, but titles are split only at LF");
    } else if ((ends[0] > 0) + (ends[1] > 0) + (ends[2] > 0) > 1) {
      // Where the rarer kind first appears.
      std::size_t rarest = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        if (ends[k] > 0 && (ends[rarest] == 0 || ends[k] < ends[rarest])) rarest = k;
      }
      add(Kind::lineEnds, firstEnd[rarest],
          "mixed line ends (" + std::to_string(ends[0]) + " LF, " + std::to_string(ends[1]) +
              " CR LF, " + std::to_string(ends[2]) + " CR alone): titles are split only at LF");
    }
  }

  Field cut() {
    Field field;
    int byte = cursor_.nextByte();
    while (byte == ' ' || byte == '\t') byte = cursor_.nextByte();
    field.atEnd = byte == endOfInput;
    cursor_.putBack(byte);
    field.start = cursor_.offset();
    const FieldResult result =
        cutField(cursor_, field.text, numericFieldMaximum, FieldKind::numeric, false);
    field.length = result.length;
    field.hasPoint = result.hasPoint;
    const std::int64_t end = cursor_.offset();
    field.endsAtComma = !field.atEnd && byteAt(end - 1) == ',';
    field.commaBetweenDigits =
        field.endsAtComma && isDigit(byteAt(end - 2)) && isDigit(byteAt(end));
    noteCommaSplit(field);
    return field;
  }

  // A field that ends at a comma between digits is a split number only where its neighbours
  // are not comma-separated themselves: "10 1,234 5" is one, "1,2,3" is three values. Which
  // it is shows at the next field, so the candidate waits for it.
  void noteCommaSplit(const Field& field) {
    const std::string_view text(field.text, static_cast<std::size_t>(field.length));
    if (pendingSplit_) {
      pendingSplit_ = false;
      if (!field.endsAtComma && commaSplitsFound_++ < diagnosticsPerKind + 1) {
        commaSplits_.push_back({pendingSplitOffset_, pendingSplitText_ + "," + std::string(text)});
      }
    }
    if (field.commaBetweenDigits && !previousEndedAtComma_) {
      pendingSplit_ = true;
      pendingSplitOffset_ = field.start;
      pendingSplitText_ = text;
    }
    previousEndedAtComma_ = field.endsAtComma;
  }

  // The comma splits are told only when the file shows their effect, data where the layout
  // has none, since in a file that reads as its header says they are rather values side by
  // side.
  void reportCommaSplits() {
    const auto seen = [this](Kind kind) { return counts_[static_cast<std::size_t>(kind)] > 0; };
    if (!seen(Kind::afterTitles) && !seen(Kind::afterIncrement)) return;
    for (const CommaSplit& split : commaSplits_) {
      const std::size_t comma = split.text.find(',');
      add(Kind::commaSplit, split.offset,
          "the comma splits " + shown(split.text) + " into two values, " +
              shown(split.text.substr(0, comma)) + " and " + shown(split.text.substr(comma + 1)) +
              ": every later value moves one place");
    }
    counts_[static_cast<std::size_t>(Kind::commaSplit)] +=
        commaSplitsFound_ - static_cast<std::int64_t>(commaSplits_.size());
  }

  static std::string valueText(const Field& field, NumberKind kind) {
    if (kind == NumberKind::integer) {
      return std::to_string(convertInteger(field.text, field.length, field.hasPoint));
    }
    return numberText(convertSingle(field.text, field.length, field.hasPoint));
  }

  // What every numeric field can have wrong: empty, cut, no number, trailing text.
  void checkField(const Field& field, std::string_view what, NumberKind kind = NumberKind::single) {
    if (field.atEnd) return;
    const std::string_view text(field.text, static_cast<std::size_t>(field.length));
    if (field.length == 0) {
      const int first = byteAt(field.start);
      const int before = byteAt(field.start - 1);
      std::string why = first == ','
                            ? (before == '\n' || before < 0 ? "a comma at the start of a line"
                                                            : "two commas in a row")
                        : first == '"'  ? "an empty quoted field"
                        : before == ',' ? "a comma at the end of a line"
                                        : "a blank line";
      add(Kind::empty, field.start,
          "empty " + std::string(what) + " read as 0 (" + why +
              "): every later value moves "
              "one place");
      return;
    }
    // Cut means that the field's next byte was left for the next field: a delimiter after it
    // was taken, and at the end of the file nothing is left.
    if (field.length == numericFieldMaximum && !isDelimiter(byteAt(cursor_.offset() - 1)) &&
        byteAt(cursor_.offset()) >= 0) {
      add(Kind::cut, field.start,
          "field longer than " + std::to_string(numericFieldMaximum) + " bytes cut in two after " +
              shown(text) +
              ": the rest reads as the next value and every later value moves one place");
    }
    const auto extent =
        static_cast<std::size_t>(convertedLength(field.text, field.length, field.hasPoint, kind));
    if (extent == 0) {
      add(Kind::notNumber, field.start, shown(text) + " is not a number: read as 0");
    } else if (extent < text.size()) {
      const std::string_view rest = text.substr(extent);
      const bool exponent = !field.hasPoint && (rest[0] == 'e' || rest[0] == 'E');
      if (exponent) {
        add(Kind::exponent, field.start,
            "exponent without a point: " + shown(text) + " reads as " + valueText(field, kind) +
                " (write it with a point, as in 4.0e3)");
      } else {
        add(Kind::trailing, field.start,
            "trailing text " + shown(rest) + " after the number: " + shown(text) + " reads as " +
                valueText(field, kind));
      }
    }
  }

  void checkCount(const Field& field, std::int32_t value, char name) {
    checkField(field, std::string(1, name), NumberKind::integer);
    const std::string label = std::string(1, name) + " is " + std::to_string(value);
    if (!field.atEnd && field.hasPoint) {
      // Read with a point, a count is rounded to the nearest whole number, ties to even.
      const double exact = parseDouble(field.text, field.length);
      if (std::isfinite(exact) && exact != std::rint(exact)) {
        add(Kind::count, field.start,
            label + ": " +
                shown(std::string_view(field.text, static_cast<std::size_t>(field.length))) +
                " is not a whole number (read to the nearest, ties to even)");
      }
    }
    if (field.atEnd) {
      add(Kind::missingHeader, field.start, std::string("the file ends before ") + name);
    } else if (!field.hasPoint && field.length > longestInteger32Text) {
      add(Kind::count, field.start,
          label + ": a count of 12 or more digits keeps only its low 32 bits");
    } else if (value == std::numeric_limits<std::int32_t>::max() ||
               value == std::numeric_limits<std::int32_t>::min()) {
      add(Kind::count, field.start, label + ": the count saturated");
    } else if (value == 0) {
      add(Kind::count, field.start,
          label + ": no " + (name == 'N' ? "spectra are" : "values are") + " read");
    } else if (value < 0) {
      add(Kind::count, field.start,
          label + ": negative, so no " + (name == 'N' ? "spectra are" : "values are") + " read");
    }
  }

  void walkFields() {
    Walk walk(*this);
    const SpectrumHeader header = walkLayout(walk, walk);
    if (header.flag == fullLayoutFlag) {
      checkTitleCount(header.spectrumCount, walk.titlesFound);
    } else {
      checkAfterIncrement(header.pointCount);
    }
    reportCommaSplits();
  }

  // The layout walked over the checker's cursor, each number checked as it is met.
  class Walk final : public LayoutSource, public LayoutEvents {
   public:
    explicit Walk(Checker& checker) : checker_(checker) {}

    void cutNumber(LayoutField, CutNumber& number) override {
      field_ = checker_.cut();
      std::memcpy(number.text, field_.text, sizeof number.text);
      number.field = {field_.length, field_.hasPoint};
    }
    void number(LayoutField which, const CutNumber&, const SpectrumHeader& header) override {
      header_ = header;
      switch (which) {
        case LayoutField::flag: checker_.checkField(field_, "flag"); break;
        case LayoutField::spectrumCount:
          checker_.checkCount(field_, header.spectrumCount, 'N');
          break;
        case LayoutField::pointCount:
          // Without the full layout a file may well end before M.
          if (header.flag == fullLayoutFlag || !field_.atEnd) {
            checker_.checkCount(field_, header.pointCount, 'M');
          }
          break;
        case LayoutField::startWavelength: checker_.checkHeaderValue(field_, "SWL"); break;
        case LayoutField::increment: checker_.checkHeaderValue(field_, "INC"); break;
      }
    }
    void passValues(std::int64_t) override {
      checker_.walkValues(header_.spectrumCount, header_.pointCount);
    }
    void headerRead(const SpectrumHeader& header) override {
      if (header.flag == fullLayoutFlag)
        checker_.checkAfterIncrementOnItsLine(header.spectrumCount);
    }
    bool readTitle(std::string& line) override { return checker_.cursor_.readLine(line); }
    void title(std::string_view) override { ++titlesFound; }

    std::int64_t titlesFound = 0;

   private:
    Checker& checker_;
    Field field_;
    SpectrumHeader header_;
  };

  void checkHeaderValue(const Field& field, const char* name) {
    if (field.atEnd) {
      add(Kind::missingHeader, field.start,
          std::string("the file ends before ") + name + " (read as 0)");
    }
    checkField(field, name);
  }

  // Without the full layout the values after INC are one spectrum of M points, walked as the
  // full layout's are; whatever follows them (or INC, where M reads no values) is not read.
  void checkAfterIncrement(std::int32_t points) {
    const bool values = points >= 1 && dataFollows(file_, cursor_.offset());
    if (values) {
      walkValues(1, points);
      if (counts_[static_cast<std::size_t>(Kind::ends)] > 0) return;
    }
    std::string line;
    for (std::int64_t lineStart = cursor_.offset(); cursor_.readLine(line);
         lineStart = cursor_.offset()) {
      const std::size_t data = line.find_first_not_of(" \t\r");
      if (data != std::string::npos) {
        add(Kind::afterIncrement, lineStart + static_cast<std::int64_t>(data),
            values ? "data after the " + std::to_string(points) +
                         " values is not read: unless the first value is 2, a file holds M values "
                         "after INC and no titles"
                   : "data after INC is not read: M is " + std::to_string(points) +
                         ", so no values are read");
        return;
      }
    }
  }

  void walkValues(std::int32_t spectra, std::int32_t points) {
    const std::int64_t count = std::int64_t{spectra} * points;
    // The stretches proven plain beforehand are jumped over where the walk meets their first
    // byte in the state they were proven from; the walk's own bulk passes end at their starts.
    const std::vector<PlainStretch> stretches =
        count > 0 ? plainStretches(file_, cursor_.offset(), count, options_)
                  : std::vector<PlainStretch>{};
    std::size_t nextStretch = 0;
    SpanTries tries;
    for (std::int64_t index = 0; index < count; ++index) {
      while (nextStretch < stretches.size() && stretches[nextStretch].start < cursor_.offset()) {
        ++nextStretch;
      }
      if (nextStretch < stretches.size() && stretches[nextStretch].start == cursor_.offset() &&
          !pendingSplit_ && previousEndedAtComma_ == stretches[nextStretch].startsAfterComma) {
        const PlainStretch& stretch = stretches[nextStretch++];
        if (stretch.fields > 0 && stretch.fields <= count - index) {
          cursor_.seek(stretch.reach);
          index += stretch.fields;
          previousEndedAtComma_ = stretch.endedAtComma;
          if (index == count) return;
        }
      }
      // Runs of plain numbers can give no diagnostic and are passed over in bulk; a split
      // candidate waits for the field after it, which is therefore cut.
      if (!pendingSplit_ && tries.due()) {
        std::size_t available = 0;
        const unsigned char* bytes = cursor_.ahead(plainRunLookahead, available);
        if (nextStretch < stretches.size()) {
          available = std::min(
              available, static_cast<std::size_t>(stretches[nextStretch].start - cursor_.offset()));
        }
        const ValueRun run =
            findPlainFields(bytes, available, count - index, previousEndedAtComma_);
        cursor_.advance(run.length);
        index += run.values;
        tries.found(run.values);
        if (index == count) return;
      }
      const Field field = cut();
      if (field.atEnd) {
        add(Kind::ends, field.start,
            "the file ends after " + std::to_string(index) + " of the " + std::to_string(count) +
                " values (" + std::to_string(spectra) + " x " + std::to_string(points) +
                "): spectrum " + std::to_string(index / points + 1) + " from point " +
                std::to_string(index % points + 1) + " on reads as 0");
        return;
      }
      checkField(field, "field");
    }
  }

  void checkAfterIncrementOnItsLine(std::int32_t spectra) {
    const std::int64_t titlesStart = cursor_.offset();
    // After a CR the title begins a line too, only not one that the line read splits off: the
    // line-end diagnostics tell that.
    const int before = byteAt(titlesStart - 1);
    if (spectra >= 1 && titlesStart < file_.size() && titlesStart > 0 && before != '\n' &&
        before != '\r') {
      std::string rest;
      FileCursor peek(file_, titlesStart, 4096);
      peek.readLine(rest);
      add(Kind::afterIncrement, titlesStart,
          "text after INC on its line, " + shown(rest.substr(0, 40)) +
              ", is read as the first title");
    }
  }

  void checkTitleCount(std::int32_t spectra, std::int64_t found) {
    if (found < spectra) {
      add(Kind::titles, cursor_.offset(),
          "the file holds " + std::to_string(found) + " of the " + std::to_string(spectra) +
              " title lines: the rest read as empty");
      return;
    }
    // Anything but blanks and line ends after the last title is not read.
    const std::int64_t end = cursor_.offset();
    std::string line;
    while (cursor_.readLine(line)) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) {
        add(Kind::afterTitles, end, "data after the last title line is not read");
        return;
      }
    }
  }

  // Lines and columns for every offset, in one more pass over the file, and the closing line
  // of each kind told only in part.
  void placeDiagnostics() {
    for (std::size_t kind = 0; kind < counts_.size(); ++kind) {
      const std::int64_t hidden = counts_[kind] - diagnosticsPerKind;
      if (hidden > 0) {
        diagnostics_.push_back({firstHidden_[kind], 0, 0,
                                std::to_string(hidden) + " more like the " +
                                    std::to_string(diagnosticsPerKind) + " above, from here on",
                                hidden});
      }
    }
    std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
    FileCursor cursor(file_, 0, scanBlock);
    std::int64_t line = 1;
    std::int64_t lineStart = 0;
    for (Diagnostic& diagnostic : diagnostics_) {
      while (cursor.offset() < diagnostic.offset) {
        std::size_t available = 0;
        const unsigned char* bytes = cursor.ahead(scanBlock, available);
        const std::size_t wanted = std::min<std::size_t>(
            available, static_cast<std::size_t>(diagnostic.offset - cursor.offset()));
        if (wanted == 0) break;
        for (std::size_t i = 0; i < wanted; ++i) {
          if (bytes[i] == '\n') {
            ++line;
            lineStart = cursor.offset() + static_cast<std::int64_t>(i) + 1;
          }
        }
        cursor.advance(wanted);
      }
      diagnostic.line = line;
      diagnostic.column = diagnostic.offset - lineStart + 1;
    }
  }

  const SourceFile& file_;
  FileCursor cursor_;
  CheckOptions options_;
  std::vector<Diagnostic> diagnostics_;
  std::array<std::int64_t, static_cast<std::size_t>(Kind::kindCount)> counts_{};
  std::array<std::int64_t, static_cast<std::size_t>(Kind::kindCount)> firstHidden_{};
  bool previousEndedAtComma_ = false;
  bool pendingSplit_ = false;
  std::int64_t pendingSplitOffset_ = 0;
  std::string pendingSplitText_;
  std::vector<CommaSplit> commaSplits_;  // the first few, in the order of the file
  std::int64_t commaSplitsFound_ = 0;
};

}  // namespace

std::vector<Diagnostic> checkFile(const SourceFile& file, const CheckOptions& options) {
  return Checker(file, options).run();
}

}  // namespace specrange
