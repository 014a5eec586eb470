#pragma once

#include <string>

namespace specrange {

// Keys from the terminal's bytes: plain bytes, and the escape sequences of the terminal
// description's key capabilities decoded into extended key codes (0x100 + scan code).
// Decoded keys wait in a buffer of 256 slots that keeps them across prompts.

inline constexpr int noKey = -1;

// Decodes at most one key from the terminal into the buffer, then gives the oldest buffered key
// (removing it when remove is true), or noKey.
int readKey(bool remove);
bool keyWaiting();
// Empty (no key), one byte, or 0xFF and the scan code of an extended key.
std::string takeKeyString();

}  // namespace specrange
