#pragma once

#include <cstdint>
#include <string>

namespace specrange {

// The extended keys, named once by their scan codes. A key travels in three forms, all made
// from these names: the decoder's key code (0x100 + scan code, so that no byte 0 to 255 can
// be mistaken for it), the key string (0xFF, then the scan code) and the line editor's key
// value built from the key string.
enum class ScanCode : std::uint8_t {
  f1 = 0x3B,
  f2 = 0x3C,
  f3 = 0x3D,
  f4 = 0x3E,
  f5 = 0x3F,
  f6 = 0x40,
  f7 = 0x41,
  f8 = 0x42,
  f9 = 0x43,
  f10 = 0x44,
  home = 0x47,
  up = 0x48,
  pageUp = 0x49,
  left = 0x4B,
  right = 0x4D,
  end = 0x4F,
  down = 0x50,
  pageDown = 0x51,
  insert = 0x52,
  del = 0x53,
};

inline constexpr int extendedKeyFlag = 0x100;

// The code the key decoder gives for an extended key.
constexpr int keyCodeFor(ScanCode scanCode) { return extendedKeyFlag + static_cast<int>(scanCode); }

// The key string of an extended key: 0xFF and the scan code.
inline std::string keyStringFor(ScanCode scanCode) { return {'\xFF', static_cast<char>(scanCode)}; }

}  // namespace specrange
