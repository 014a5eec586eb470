#include "data/file_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "data/file_cursor.h"
#include "scan/numeric_conversion.h"
#include "scan/spectrum_layout.h"

namespace specrange {
namespace {

enum class Kind {
  ends, notNumber, trailing, exponent, cut, empty, count, missingHeader, titles, afterTitles,
  afterIncrement, lineEnds, nul, byteOrderMark, kindCount
};

constexpr std::size_t scanBlock = 65536;

// The file's bytes as they are: the text is escaped where it is shown, and a machine format
// keeps them.
std::string shown(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string numberText(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// How many bytes of a field's text the conversion takes as the number, by the same paths:
// with a point the decimal conversion, without one the radix digits or the decimal integer.
std::size_t numberExtent(const char* text, int length, bool hasPoint) {
  const std::size_t size = ::strnlen(text, static_cast<std::size_t>(length));
  if (hasPoint) {
    char* end = nullptr;
    std::strtod(text, &end);
    return static_cast<std::size_t>(end - text);
  }
  std::size_t at = 0;
  while (at < size && text[at] == ' ') ++at;
  if (at + 1 < size && text[at] == '&') {
    const char letter = static_cast<char>(text[at + 1] | 0x20);
    const int base = letter == 'b' ? 2 : letter == 'o' ? 8 : letter == 'h' ? 16 : 0;
    if (base == 0) return 0;
    std::size_t digits = at + 2;
    while (digits < size) {
      const char c = static_cast<char>(text[digits] | 0x20);
      const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (value >= base) break;
      ++digits;
    }
    return digits == at + 2 ? 0 : digits;
  }
  char* end = nullptr;
  std::strtoll(text, &end, 10);
  return static_cast<std::size_t>(end - text);
}

bool isDelimiter(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == ',' ||
         byte == '"';
}

class Checker {
 public:
  explicit Checker(const SourceFile& file) : file_(file), cursor_(file, 0, scanBlock) {}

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
  };

  void add(Kind kind, std::int64_t offset, std::string text) {
    int& count = counts_[static_cast<std::size_t>(kind)];
    if (++count > diagnosticsPerKind) {
      if (count == diagnosticsPerKind + 1) firstHidden_[static_cast<std::size_t>(kind)] = offset;
      return;
    }
    diagnostics_.push_back({offset, 0, 0, std::move(text)});
  }

  int byteAt(std::int64_t offset) const {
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
          if (ends[static_cast<std::size_t>(kind)]++ == 0) firstEnd[static_cast<std::size_t>(kind)] = at - 1;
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
    return field;
  }

  // What every numeric field can have wrong: empty, cut, no number, trailing text.
  void checkField(const Field& field, std::string_view what) {
    if (field.atEnd) return;
    const std::string_view text(field.text, static_cast<std::size_t>(field.length));
    if (field.length == 0) {
      const int first = byteAt(field.start);
      const int before = byteAt(field.start - 1);
      std::string why = first == ',' ? (before == '\n' || before < 0 ? "a comma at the start of a line"
                                                                   : "two commas in a row")
                        : first == '"' ? "an empty quoted field"
                        : before == ',' ? "a comma at the end of a line"
                                        : "a blank line";
      add(Kind::empty, field.start,
          "empty " + std::string(what) + " read as 0 (" + why + "): every later value moves "
          "one place");
      return;
    }
    if (field.length == numericFieldMaximum && !isDelimiter(byteAt(cursor_.offset() - 1))) {
      add(Kind::cut, field.start,
          "field longer than 22 bytes cut in two after " + shown(text) +
              ": the rest reads as the next value and every later value moves one place");
    }
    const std::size_t extent = numberExtent(field.text, field.length, field.hasPoint);
    const float value = convertSingle(field.text, field.length, field.hasPoint);
    if (extent == 0) {
      add(Kind::notNumber, field.start, shown(text) + " is not a number: read as 0");
    } else if (extent < text.size()) {
      const std::string_view rest = text.substr(extent);
      const bool exponent = !field.hasPoint && (rest[0] == 'e' || rest[0] == 'E');
      if (exponent) {
        add(Kind::exponent, field.start,
            "exponent without a point: " + shown(text) + " reads as " + numberText(value) +
                " (write it with a point, as in 4.0e3)");
      } else {
        add(Kind::trailing, field.start,
            "trailing text " + shown(rest) + " after the number: " + shown(text) +
                " reads as " + numberText(value));
      }
    }
  }

  void checkCount(const Field& field, std::int32_t value, char name) {
    checkField(field, std::string(1, name));
    const std::string label = std::string(1, name) + " is " + std::to_string(value);
    if (field.atEnd) {
      add(Kind::missingHeader, field.start, std::string("the file ends before ") + name);
    } else if (!field.hasPoint && field.length > 11) {
      add(Kind::count, field.start, label + ": a count of 12 or more digits keeps only its low 32 bits");
    } else if (value == std::numeric_limits<std::int32_t>::max() ||
               value == std::numeric_limits<std::int32_t>::min()) {
      add(Kind::count, field.start, label + ": the count saturated");
    } else if (value == 0) {
      add(Kind::count, field.start, label + ": no " + (name == 'N' ? "spectra are" : "values are") + " read");
    } else if (value < 0) {
      add(Kind::count, field.start, label + ": negative, so no " +
                                        (name == 'N' ? "spectra are" : "values are") + " read");
    }
  }

  void walkFields() {
    const Field flagField = cut();
    const float flag = convertSingle(flagField.text, flagField.length, flagField.hasPoint);
    checkField(flagField, "flag");
    std::int32_t spectra = 0;
    if (flag == fullLayoutFlag) {
      const Field field = cut();
      spectra = convertInteger(field.text, field.length, field.hasPoint);
      checkCount(field, spectra, 'N');
    }
    const Field pointField = cut();
    const std::int32_t points = convertInteger(pointField.text, pointField.length, pointField.hasPoint);
    if (flag == fullLayoutFlag || !pointField.atEnd) checkCount(pointField, points, 'M');

    if (spectra >= 1 && points >= 1) walkValues(spectra, points);

    for (const char* name : {"SWL", "INC"}) {
      const Field field = cut();
      if (field.atEnd) {
        add(Kind::missingHeader, field.start, std::string("the file ends before ") + name +
                                                  " (read as 0)");
      }
      checkField(field, name);
    }
    if (flag != fullLayoutFlag) return;
    checkTitles(spectra);
  }

  void walkValues(std::int32_t spectra, std::int32_t points) {
    const std::int64_t count = std::int64_t{spectra} * points;
    for (std::int64_t index = 0; index < count; ++index) {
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

  void checkTitles(std::int32_t spectra) {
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
    std::int64_t found = 0;
    std::string line;
    while (found < spectra && cursor_.readLine(line)) ++found;
    if (found < spectra) {
      add(Kind::titles, cursor_.offset(),
          "the file holds " + std::to_string(found) + " of the " + std::to_string(spectra) +
              " title lines: the rest read as empty");
      return;
    }
    // Anything but blanks and line ends after the last title is not read.
    const std::int64_t end = cursor_.offset();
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
      const int hidden = counts_[kind] - diagnosticsPerKind;
      if (hidden > 0) {
        diagnostics_.push_back({firstHidden_[kind], 0, 0,
                                std::to_string(hidden) + " more like the " +
                                    std::to_string(diagnosticsPerKind) +
                                    " above, from here on"});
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
  std::vector<Diagnostic> diagnostics_;
  std::array<int, static_cast<std::size_t>(Kind::kindCount)> counts_{};
  std::array<std::int64_t, static_cast<std::size_t>(Kind::kindCount)> firstHidden_{};
};

}  // namespace

std::vector<Diagnostic> checkFile(const SourceFile& file) { return Checker(file).run(); }

}  // namespace specrange
