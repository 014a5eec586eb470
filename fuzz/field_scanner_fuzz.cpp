// The field scanner on any bytes, through the three sources a field is cut from: a plain byte
// string, the typed line of the InputSource, and a file slot whose window is refilled in pieces
// of any size. All three must cut the same fields and stop at the same place, and every field
// must obey the field rules.
//
// Input: one byte choosing the window size, a 32-bit plan of field kinds (two bits per field:
// numeric, string, string keeping blanks), a count and that many piece sizes, then the bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "field_cut.h"
#include "fuzz_input.h"
#include "memory_slot.h"
#include "property_check.h"
#include "scan/field_scanner.h"
#include "support/strict_byte_source.h"

namespace specrange::fuzz {
namespace {

constexpr int slotNumber = 3;

FieldRequest requestFor(std::uint32_t plan, std::size_t index) {
  switch ((plan >> (2 * (index % 16))) & 3u) {
    case 0: return {FieldKind::numeric, false};
    case 1: return {FieldKind::string, false};
    default: return {FieldKind::string, true};
  }
}

bool isDelimiter(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == ',' || byte == '"';
}
bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

// What the field rules say about one field cut from consumed, the bytes it took.
void checkFieldRules(const FieldRequest& request, std::string_view consumed,
                     const CutField& field) {
  const auto detail = [&] { return visible(consumed) + " gave " + visible(field.text); };
  check(field.hasPoint == (field.text.find('.') != std::string::npos),
        "hasPoint tells whether the text has a point", detail);
  check(field.text.find_first_of("\r\n") == std::string::npos, "no line end inside a field",
        detail);

  const std::size_t first = consumed.find_first_not_of(" \t");
  const bool quoted = first != std::string_view::npos && consumed[first] == '"';
  const bool keepsBlanks = request.kind == FieldKind::string && request.keepBlanks;
  if (!quoted) {
    check(field.text.find(',') == std::string::npos, "a comma is kept only inside quotes", detail);
    if (!keepsBlanks) {
      check(field.text.find_first_of(" \t") == std::string::npos,
            "a blank is kept only inside quotes or in a string field keeping blanks", detail);
    }
  }
  if (!field.text.empty() && !quoted) {
    check(!isBlank(field.text.front()), "leading blanks are skipped", detail);
  }

  // Nothing but delimiters is dropped: the text is the consumed bytes less some blanks,
  // commas, quotes and line ends, in order.
  std::size_t matched = 0;
  for (const char byte : consumed) {
    if (matched < field.text.size() && byte == field.text[matched]) {
      ++matched;
    } else {
      check(isDelimiter(byte), "only delimiters are dropped", detail);
    }
  }
  check(matched == field.text.size(), "the text is made of consumed bytes", detail);
}

std::vector<CutField> cutFromWatched(std::string_view bytes, std::uint32_t plan) {
  test::StrictByteSource source(bytes);
  std::vector<CutField> fields;
  bool endSeen = false;
  for (std::size_t i = 0;; ++i) {
    const FieldRequest request = requestFor(plan, i);
    const std::size_t start = source.position();
    CutField field = cutInto(request, [&](char* buffer) {
      return cutField(source, buffer, request.maximum(), request.kind, request.keepBlanks);
    });
    field.positionAfter = source.position();
    if (start < bytes.size()) {
      check(field.positionAfter > start, "a field takes at least one byte until the end");
    }
    checkFieldRules(request, bytes.substr(start, field.positionAfter - start), field);
    const bool atEnd = start == bytes.size();
    fields.push_back(std::move(field));
    if (atEnd) {
      check(fields.back().text.empty(), "after the end every field is empty");
      if (endSeen) break;
      endSeen = true;  // one more read at the end
    }
  }
  return fields;
}

std::vector<CutField> cutFromTypedLine(std::string_view bytes, std::uint32_t plan,
                                       std::size_t count) {
  startTypedInput(bytes);
  std::vector<CutField> fields;
  for (std::size_t i = 0; i < count; ++i) {
    const FieldRequest request = requestFor(plan, i);
    CutField field;
    if (request.kind == FieldKind::string) {
      readStringField(field.text, request.keepBlanks);
    } else {
      field = cutInto(request, [&](char* buffer) {
        return readField(buffer, request.maximum(), request.kind, request.keepBlanks);
      });
    }
    field.positionAfter = static_cast<std::size_t>(inputSource().index);
    fields.push_back(std::move(field));
  }
  return fields;
}

std::vector<CutField> cutFromSlot(MemorySlot& memory, std::uint32_t plan, std::size_t count) {
  check(startFileInput(slotNumber) == Status::ok, "an open slot starts");
  std::vector<CutField> fields;
  for (std::size_t i = 0; i < count; ++i) {
    const FieldRequest request = requestFor(plan, i);
    CutField field = cutInto(request, [&](char* buffer) {
      return readField(buffer, request.maximum(), request.kind, request.keepBlanks);
    });
    check(memory.slot().putBack.count <= 1, "the scanner leaves at most one byte put back");
    field.positionAfter = memory.position();
    fields.push_back(std::move(field));
  }
  return fields;
}

void checkSame(const std::vector<CutField>& expected, const std::vector<CutField>& actual,
               std::string_view sourceName, bool compareUpToNul) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& text = expected[i].text;
    const std::string wanted = compareUpToNul ? text.substr(0, text.find('\0')) : text;
    const auto detail = [&] {
      return std::string(sourceName) + ", field " + std::to_string(i) + ": " + visible(wanted) +
             " and " + visible(actual[i].text);
    };
    check(actual[i].text == wanted, "every source cuts the same text", detail);
    check(actual[i].positionAfter == expected[i].positionAfter,
          "every source stops at the same byte", detail);
  }
}

}  // namespace
}  // namespace specrange::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace specrange;
  using namespace specrange::fuzz;
  static constexpr std::array<std::size_t, 8> windowSizes = {1, 2, 3, 5, 8, 64, 511, 8192};
  FuzzInput input(data, size);
  const std::size_t windowSize = windowSizes[input.takeByte() % windowSizes.size()];
  const std::uint32_t plan = input.takeWord();
  const std::vector<std::size_t> pieces =
      pieceSizesFrom(input.takeBytes(input.takeByte() % 5), windowSize);
  const std::string_view bytes = input.rest();

  const std::vector<CutField> watched = cutFromWatched(bytes, plan);
  const std::vector<CutField> typed = cutFromTypedLine(bytes, plan, watched.size());
  // readStringField hands over the text up to its first NUL; readField all of it.
  std::vector<CutField> numericOnly = watched;
  for (std::size_t i = 0; i < numericOnly.size(); ++i) {
    if (requestFor(plan, i).kind == FieldKind::string) {
      const std::string& text = numericOnly[i].text;
      numericOnly[i].text = text.substr(0, text.find('\0'));
    }
  }
  checkSame(numericOnly, typed, "typed line", false);

  MemorySlot memory(slotNumber, bytes, pieces, windowSize);
  const std::vector<CutField> fromSlot = cutFromSlot(memory, plan, watched.size());
  checkSame(watched, fromSlot, "file slot", false);
  return 0;
}
