#pragma once

// Skipping fields two ways on the same bytes, for the differential test and the fuzz target:
// the field scanner cutting one field after another, and skipNumericFields. Each run starts a
// fresh source (a slot reading the bytes from memory through a read window of a chosen size, or
// a typed line) and records everything a later reader could see.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "files/disk_file.h"
#include "files/file_table.h"
#include "files/positioned_file.h"
#include "files/slot_reader.h"
#include "scan/field_blocks.h"
#include "scan/field_scanner.h"
#include "scan/field_skip.h"
#include "support/strict_byte_source.h"

namespace specrange::test {

// Bytes as they would be written in C, for messages.
inline std::string printable(std::string_view bytes) {
  std::string shown;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == '\n') {
      shown += "\\n";
    } else if (value == '\r') {
      shown += "\\r";
    } else if (value == '\t') {
      shown += "\\t";
    } else if (value < 32 || value > 126) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", value);
      shown += escaped;
    } else {
      shown += byte;
    }
  }
  return shown;
}

inline std::string randomNumber(std::mt19937& random, std::size_t length) {
  std::string number;
  for (std::size_t i = 0; i < length; ++i) number += "0123456789.-e+"[random() % 14];
  return number;
}

// Fields of every kind the scanner treats differently, with every delimiter between them:
// plain numbers, numbers around the 22-byte cut, quoted ones (closed, with blanks or commas
// inside, empty, followed directly by more bytes, unclosed), quotes kept as bytes, and odd bytes.
inline std::string randomFields(std::mt19937& random, unsigned count) {
  static const char* const separators[] = {
      " ",    " ",  " ",   "  ",  "\t",   ",",     ", ",     " ,", "\n",     "\n",
      "\r\n", "\r", " \n", ",\n", "\n\n", " \r\n", "   \t ", ",,", "\r\r\n", ""};
  const auto number = [&](std::size_t most) { return randomNumber(random, random() % most); };
  std::string bytes;
  for (unsigned i = 0; i < count; ++i) {
    const auto kind = random() % 24;
    if (kind < 14) {
      bytes += randomNumber(random, 1 + random() % 9);
    } else if (kind < 16) {
      bytes += randomNumber(random, 20 + random() % 11);  // around the 22-byte cut
    } else if (kind == 16) {
      bytes += '"';
      bytes += number(4);
      bytes += random() % 2 ? " 1\"" : "\"";
    } else if (kind == 17) {
      bytes += number(3);
      bytes += '"';  // a quote kept as a byte
      bytes += number(3);
    } else if (kind == 18) {
      bytes += std::string(1, static_cast<char>(random() % 256)) + randomNumber(random, 2);
    } else if (kind == 19) {
      bytes += '"';  // blanks and commas inside
      bytes += number(3);
      bytes += ",\t";
      bytes += number(3);
      bytes += '"';
    } else if (kind == 20) {
      bytes += '"';  // the field goes on after the quote
      bytes += number(4);
      bytes += '"';
      bytes += number(3);
    } else if (kind == 21) {
      bytes += '"';  // quotes after one
      bytes += number(4);
      bytes += random() % 2 ? "\"\"" : "\"\"\"";
    } else if (kind == 22) {
      bytes += '"';  // unclosed at the line end
      bytes += number(6);
      bytes += random() % 2 ? '\n' : '\r';
    } else {
      bytes += "x";
    }
    bytes += separators[random() % std::size(separators)];
  }
  return bytes;
}

// The blocks of a text, padded with line ends to whole blocks, with the bits of every block put
// side by side: bit i of the text in element i.
struct TextFields {
  std::vector<bool> starts;
  std::vector<bool> kept;
  std::vector<bool> inQuotes;
  std::size_t firstProblem;  // the text's length when there is none
};

inline TextFields fieldsOf(std::string_view text,
                           BlockMasks (*classify)(const unsigned char*) = classifyBlock) {
  std::string padded(text);
  padded.resize((text.size() + blockSize) / blockSize * blockSize, '\n');
  TextFields fields;
  fields.firstProblem = text.size();
  BlockCarry carry;
  for (std::size_t offset = 0; offset < padded.size(); offset += blockSize) {
    const auto* block = reinterpret_cast<const unsigned char*>(padded.data()) + offset;
    const BlockFields found = findFields(classify(block), carry);
    for (std::size_t i = 0; i < blockSize; ++i) {
      fields.starts.push_back((found.starts >> i) & 1);
      fields.kept.push_back((found.kept >> i) & 1);
      fields.inQuotes.push_back((found.inQuotes >> i) & 1);
    }
    if (found.firstProblem != 64) {
      fields.firstProblem =
          std::min(fields.firstProblem, offset + static_cast<std::size_t>(found.firstProblem));
      break;
    }
  }
  return fields;
}

// The scanner's fields against the blocks': up to the first problem, the starts are exactly the
// places where the scanner stands after each field, and the kept bytes between two starts are
// the field's text. Empty when they agree, else what differs.
inline std::string differenceFromScanner(std::string_view text, const TextFields& fields) {
  test::StrictByteSource source(text);
  std::size_t start = 0;
  while (start < text.size()) {
    char buffer[numericFieldMaximum + 1];
    const FieldResult field =
        cutField(source, buffer, numericFieldMaximum, FieldKind::numeric, false);
    const std::size_t next = source.position();
    if (next >= text.size() || next > fields.firstProblem) break;
    std::string kept;
    for (std::size_t i = start; i < next; ++i) {
      if (fields.starts[i] != (i == start && start > 0)) {
        return "start " + std::string(fields.starts[i] ? "" : "missing ") + "at " +
               std::to_string(i);
      }
      if (fields.kept[i]) kept += text[i];
    }
    if (kept != std::string_view(buffer, static_cast<std::size_t>(field.length))) {
      return "kept \"" + printable(kept) + "\" in the field at " + std::to_string(start);
    }
    start = next;
  }
  return "";
}

enum class SkipSource { memorySlot, typedLine };

inline constexpr std::size_t neverFails = std::numeric_limits<std::size_t>::max();

// Bytes in memory read at any offset, as a disk file is; reads fail from byte failAt on, as a
// disk's do past a bad sector (a read that starts before it delivers the bytes up to it).
class MemoryFile final : public PositionedFile {
 public:
  explicit MemoryFile(std::string_view bytes, std::size_t failAt = neverFails)
      : bytes_(bytes), failAt_(failAt) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                      std::size_t count) const override {
    const auto from = static_cast<std::size_t>(offset);
    if (from >= bytes_.size()) return 0;
    if (from >= failAt_) return -1;
    const std::size_t taken = std::min({count, bytes_.size() - from, failAt_ - from});
    std::memcpy(buffer, bytes_.data() + from, taken);
    return static_cast<std::int64_t>(taken);
  }

 private:
  std::string_view bytes_;
  std::size_t failAt_;
};

// A slot whose file is bytes held in memory, read through the slot's cursor with a window of
// any size and with the ordinary line read; from byte failAt on its reads fail.
class MemorySlot {
 public:
  MemorySlot(std::string_view bytes, std::size_t windowSize, std::size_t failAt = neverFails)
      : bytes_(bytes), file_(bytes_, failAt) {
    slot_.file = std::make_unique<MemoryFile>(bytes_, failAt);
    slot_.window.reset(new unsigned char[windowSize]);
    slot_.reader = FileCursor(*slot_.file, 0, slot_.window.get(), windowSize);
  }

  FileSlot& slot() { return slot_; }
  // The same bytes for reads at any offset, failing where the slot's file fails.
  const MemoryFile& file() const { return file_; }

 private:
  std::string bytes_;
  MemoryFile file_;
  FileSlot slot_;
};

// What a reader could see after a skip.
struct SkipOutcome {
  std::int64_t taken = 0;           // fields that took at least one byte
  std::string putBack;              // the store's bytes, next byte out last
  std::int64_t position = 0;        // the slot's offset, or the typed line's index
  bool ended = false;               // a read of the slot's file met its end or an error
  std::vector<std::string> fields;  // the next fields, each followed by "." when hasPoint
  std::vector<std::string> lines;   // then whole lines (slot only)

  bool operator==(const SkipOutcome& other) const {
    return std::tie(taken, putBack, position, ended, fields, lines) ==
           std::tie(other.taken, other.putBack, other.position, other.ended, other.fields,
                    other.lines);
  }
};

// The InputSource behind the scanner's interface, noting whether a cut took any byte.
class NotingSource final : public ByteSource {
 public:
  int nextByte() override {
    const int byte = inputSource().nextByte();
    if (byte != endOfInput) tookByte = true;
    return byte;
  }
  void putBack(int byte) override { inputSource().putBack(byte); }
  bool tookByte = false;
};

inline std::int64_t skipByScanner(std::int64_t count) {
  NotingSource source;
  char buffer[numericFieldMaximum + 1];
  std::int64_t taken = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    source.tookByte = false;
    cutField(source, buffer, numericFieldMaximum, FieldKind::numeric, false);
    if (source.tookByte) ++taken;
  }
  return taken;
}

// What a reader of the current source sees after a skip that took `taken` fields.
inline SkipOutcome lookAfterSkip(std::int64_t taken) {
  constexpr int fieldsAfter = 3;
  constexpr int linesAfter = 2;
  SkipOutcome outcome;
  outcome.taken = taken;
  InputSource& source = inputSource();
  FileSlot* slot = source.slot;
  if (slot != nullptr) {
    const PutBackStore& store = slot->putBack;
    outcome.putBack.assign(store.bytes, store.bytes + store.count);
    outcome.position = slot->reader.offset();
    outcome.ended = slot->reader.ended();
  } else {
    outcome.position = source.index;
  }
  for (int i = 0; i < fieldsAfter; ++i) {
    char buffer[numericFieldMaximum + 1];
    const FieldResult field = readField(buffer, numericFieldMaximum, FieldKind::numeric, false);
    outcome.fields.emplace_back(buffer, static_cast<std::size_t>(field.length));
    if (field.hasPoint) outcome.fields.back() += '.';
  }
  if (slot != nullptr) {
    for (int i = 0; i < linesAfter; ++i) {
      std::string line;
      readSlotLine(*slot, line);
      outcome.lines.push_back(line);
    }
  }
  return outcome;
}

// How a skip runs: its source and read window, and where a slot's reads fail.
struct SkipSetup {
  SkipSource kind = SkipSource::memorySlot;
  std::size_t windowSize = 8192;
  std::size_t failAt = neverFails;
};

// Null scanner: the field scanner one field after another. Otherwise skipNumericFields with it,
// and with parallel, when given, for a slot (whose file is then the slot's bytes in memory,
// failing where the slot's file fails, unless parallel names another).
inline SkipOutcome skipAndLook(std::string_view bytes, const SkipSetup& setup, std::int64_t count,
                               FieldSpanScanner scanner, const ParallelSkip* parallel = nullptr) {
  MemorySlot memory(bytes, setup.windowSize, setup.failAt);
  if (setup.kind == SkipSource::typedLine) {
    startTypedInput(bytes);
  } else {
    startTypedInput("");
    inputSource().slot = &memory.slot();
  }
  ParallelSkip inChunks;
  if (parallel != nullptr) {
    inChunks = *parallel;
    if (inChunks.file == nullptr) inChunks.file = &memory.file();
  }
  // A field that takes bytes takes at least one, so past size + 1 fields every further one
  // meets the end at once and changes nothing; the scanner's loop stops there.
  const auto enough = static_cast<std::int64_t>(bytes.size()) + 2;
  const SkipOutcome outcome =
      lookAfterSkip(scanner == nullptr ? skipByScanner(std::min(count, enough))
                                       : skipNumericFields(count, scanner, inChunks));
  inputSource().slot = nullptr;
  startTypedInput("");
  return outcome;
}

}  // namespace specrange::test
