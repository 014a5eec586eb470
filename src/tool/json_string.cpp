// The JSON library is included here only: its compile is slow.
#include <nlohmann/json.hpp>

#include "text/safe_text.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

std::string latin1AsUtf8(std::string_view text) {
  std::string utf8;
  for (char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      utf8 += byte;
    } else {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  const nlohmann::json value = isValidUtf8(text) ? std::string(text) : latin1AsUtf8(text);
  out += value.dump();
}

}  // namespace specrange
