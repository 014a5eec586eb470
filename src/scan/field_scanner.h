#pragma once

#include <string>
#include <string_view>

#include "files/byte_source.h"
#include "files/file_table.h"
#include "files/status.h"

namespace specrange {

// Cutting one field (a run of bytes delimited by blanks, commas, quotes and line ends) out of a
// byte stream, and the one field source of the process.

enum class FieldKind { numeric, string };
inline constexpr int numericFieldMaximum = 22;
inline constexpr int stringFieldMaximum = 4096;

struct FieldResult {
  int length = 0;
  bool hasPoint = false;  // a "." anywhere in the field, quoted or not
};

// Cuts one field into buffer, which holds maximumLength + 1 bytes (the text is NUL-terminated).
// keepBlanks matters for string fields only.
FieldResult cutField(ByteSource& source, char* buffer, int maximumLength, FieldKind kind,
                     bool keepBlanks);

// The one field source of the process: a file slot, or the line typed at the last prompt.
// A failed start leaves it exactly as it was, which is what lets a missing file's header come
// from the rest of the typed line.
class InputSource final : public ByteSource {
 public:
  int nextByte() override;
  void putBack(int byte) override;

  FileSlot* slot = nullptr;
  std::string text;
  int index = 0;
};

InputSource& inputSource();

Status startFileInput(int fileNumber);  // ok, or invalidCall when no such open slot
void startTypedInput(std::string_view typed);
FieldResult readField(char* buffer, int maximumLength, FieldKind kind, bool keepBlanks);
// The field up to its first NUL byte; an empty field gives an empty string. Always ok.
Status readStringField(std::string& target, bool keepBlanks);

}  // namespace specrange
