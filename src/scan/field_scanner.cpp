#include "scan/field_scanner.h"

#include "files/slot_reader.h"

namespace specrange {
namespace {

constexpr int space = 32;
constexpr int tab = 9;
constexpr int lineFeed = 10;
constexpr int carriageReturn = 13;
constexpr int comma = 44;
constexpr int quote = 34;
constexpr int point = 46;

bool isBlank(int byte) { return byte == space || byte == tab; }

// A CR ends the line on its own or together with the LF that follows it.
template <typename Source>
void consumeAfterCarriageReturn(Source& source) {
  const int next = source.nextByte();
  if (next != lineFeed && next != endOfInput) source.putBack(next);
}

// The one cutting procedure. A template so that readField, which always reads the process's
// InputSource (a final class), calls nextByte without a virtual call per byte.
template <typename Source>
FieldResult cutFieldFrom(Source& source, char* buffer, int maximumLength, FieldKind kind,
                         bool keepBlanks) {
  const bool stringField = kind == FieldKind::string;
  const bool keepsBlanks = stringField && keepBlanks;
  FieldResult result;
  bool inQuotes = false;
  bool consumeDelimiter = true;

  int c = source.nextByte();
  while (isBlank(c)) c = source.nextByte();

  for (;;) {
    if (c == endOfInput) break;
    if (c == lineFeed) {
      consumeDelimiter = false;
      break;
    }
    if (c == carriageReturn) {
      consumeAfterCarriageReturn(source);
      consumeDelimiter = false;
      break;
    }
    if (c == comma && !inQuotes) {
      consumeDelimiter = false;
      break;
    }
    if (c == quote && inQuotes) {
      inQuotes = false;
      c = source.nextByte();
      // A closing quote ends a string field; in a number it only closes the quoted part.
      if (stringField) break;
      continue;
    }
    if (c == quote && result.length == 0) {
      inQuotes = true;
      c = source.nextByte();
      continue;
    }
    if (isBlank(c) && !inQuotes && !keepsBlanks) break;
    if (c == point) result.hasPoint = true;

    buffer[result.length++] = static_cast<char>(c);
    c = source.nextByte();
    // An over-long field is split: what is left begins the next field.
    if (result.length >= maximumLength) break;
  }
  buffer[result.length] = '\0';

  if (!consumeDelimiter) return result;
  while (isBlank(c)) c = source.nextByte();
  if (c == carriageReturn) {
    consumeAfterCarriageReturn(source);
  } else if (c != lineFeed && c != comma && c != endOfInput) {
    source.putBack(c);
  }
  return result;
}

}  // namespace

FieldResult cutField(ByteSource& source, char* buffer, int maximumLength, FieldKind kind,
                     bool keepBlanks) {
  return cutFieldFrom(source, buffer, maximumLength, kind, keepBlanks);
}

int InputSource::nextByte() {
  if (slot != nullptr) {
    return readSlotByte(*slot);  // noMoreBytes is endOfInput
  }
  if (index < static_cast<int>(text.size())) {
    return static_cast<unsigned char>(text[static_cast<std::size_t>(index++)]);
  }
  return endOfInput;
}

void InputSource::putBack(int byte) {
  if (byte < 0 || byte > 255) return;  // the end of input is never put back
  if (slot != nullptr) {
    putBackSlotByte(*slot, static_cast<unsigned char>(byte));  // never full: one byte at most
  } else if (index > 0) {
    --index;
  }
}

InputSource& inputSource() {
  static InputSource source;
  return source;
}

Status startFileInput(int fileNumber) {
  FileSlot* slot = slotForNumber(fileNumber);
  if (!isOpen(slot)) return Status::invalidCall;
  InputSource& source = inputSource();
  source.slot = slot;
  source.text.clear();
  source.index = 0;
  return Status::ok;
}

void startTypedInput(std::string_view typed) {
  InputSource& source = inputSource();
  source.slot = nullptr;
  source.text = typed;
  source.index = 0;
}

FieldResult readField(char* buffer, int maximumLength, FieldKind kind, bool keepBlanks) {
  return cutFieldFrom(inputSource(), buffer, maximumLength, kind, keepBlanks);
}

Status readStringField(std::string& target, bool keepBlanks) {
  char buffer[stringFieldMaximum + 1];
  const FieldResult field = readField(buffer, stringFieldMaximum, FieldKind::string, keepBlanks);
  const std::string_view text(buffer, static_cast<std::size_t>(field.length));
  target.assign(text.substr(0, text.find('\0')));
  return Status::ok;
}

}  // namespace specrange
