#pragma once

#include <string>
#include <utility>

#include "term/key_buffer.h"
#include "term/key_sequence_tree.h"

namespace specrange {

// Keys from the terminal's bytes: plain bytes, and the escape sequences of the terminal
// description's key capabilities decoded into extended key codes (0x100 + scan code).
// Decoded keys wait in a buffer of 256 slots that keeps them across prompts.

inline constexpr int noKey = -1;

// Whether reading a key leaves it waiting (a look ahead) or takes it.
enum class KeyRead { peek, take };

// Where the decoder's bytes come from: the next byte waiting, 0 to 255, or -1 when none is
// there yet. It never waits, and the decoder never waits for it: a sequence whose next byte has
// not arrived when it is asked for ends there.
class KeyByteReader {
 public:
  virtual int nextByte() = 0;

 protected:
  ~KeyByteReader() = default;
};

class KeyDecoder {
 public:
  // The lookup is consulted once, the first time an ESC is followed at once by another byte.
  KeyDecoder(KeyByteReader& reader, CapabilityLookup lookup)
      : reader_(reader), lookup_(std::move(lookup)) {}

  // Decodes at most one key into the buffer, then gives the oldest buffered key (taking it out
  // of the buffer or not), or noKey.
  int readKey(KeyRead read);

 private:
  int decodeKey();
  int decodeEscapeSequence(int byte);
  void discardWaitingBytes();

  KeyByteReader& reader_;
  CapabilityLookup lookup_;
  KeySequenceTree tree_;
  KeyBuffer buffer_;
};

// Empty for noKey, 0xFF and the scan code for an extended key, else the key's one byte.
std::string keyStringForCode(int code);

// The process's decoder, reading the taken-over terminal. Without the takeover no key comes:
// keyWaiting then tells whether standard input is not at its end.
int readKey(KeyRead read);
bool keyWaiting();
// Empty (no key), one byte, or 0xFF and the scan code of an extended key.
std::string takeKeyString();

}  // namespace specrange
