/*
 * Answers field reads with empty results: the source reports the end of input at once, and
 * readField passes the one shared source to cutField, which writes just the terminator.
 */
#include "input/field_scanner.h"

namespace specrange {

FieldResult cutField(ByteSource&, char* buffer, int, FieldKind, bool) {
  buffer[0] = '\0';
  return {};
}
int InputSource::nextByte() { return endOfInput; }
void InputSource::putBack(int) {}
InputSource& inputSource() {
  static InputSource source;
  return source;
}
Status startFileInput(int) { return invalidCall; }
void startTypedInput(std::string_view typed) {
  // A null slot marks the source as typed text.
  inputSource().slot = nullptr;
  inputSource().text = typed;
  inputSource().index = 0;
}
FieldResult readField(char* buffer, int maximumLength, FieldKind kind, bool keepBlanks) {
  return cutField(inputSource(), buffer, maximumLength, kind, keepBlanks);
}
Status readStringField(std::string& target, bool) {
  target.clear();
  return ok;
}

}  // namespace specrange
