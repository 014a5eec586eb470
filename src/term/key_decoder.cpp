/*
 * Turns terminal bytes into key codes, queues them and hands them out oldest first, as codes or as
 * key strings. Plain bytes map directly, while an ESC followed at once by another byte is matched
 * byte by byte against the capability tree. One decoder serves the whole process, so looking ahead
 * and taking share the same queue.
 */
#include "term/key_decoder.h"

#include <cstdio>

#include "term/key_codes.h"
#include "term/terminal_signals.h"
#include "term/terminal_takeover.h"

namespace specrange {
namespace {

constexpr int escape = 27;
constexpr int mouseReportBytes = 3;

class TerminalKeyReader final : public KeyByteReader {
 public:
  int nextByte() override { return readTerminalByte(); }
};

KeyDecoder& processDecoder() {
  static TerminalKeyReader reader;
  static KeyDecoder decoder(reader, [](const char* name) { return terminalString(name); });
  return decoder;
}

}  // namespace

int KeyDecoder::readKey(KeyRead read) {
  // Even a peek consumes terminal bytes; the key they form stays buffered behind older ones for a
  // later take.
  const int key = decodeKey();
  if (key != noKey) buffer_.push(key);
  return read == KeyRead::take ? buffer_.pop() : buffer_.peek();
}

int KeyDecoder::decodeKey() {
  const int byte = reader_.nextByte();
  if (byte < 0) return noKey;
  if (byte == 127) return 8;  // DEL is Backspace
  if (byte == '\n') return '\r';
  if (byte != escape) return byte;
  const int next = reader_.nextByte();
  if (next < 0) return escape;  // nothing followed at once: the Escape key itself
  return decodeEscapeSequence(next);
}

int KeyDecoder::decodeEscapeSequence(int byte) {
  // Building always enters the mouse prefix, so the tree is non-empty afterwards and this happens
  // only once.
  if (tree_.empty()) tree_.build(lookup_);
  int parent = KeySequenceTree::noNode;
  while (true) {
    const int found = tree_.find(parent, static_cast<unsigned char>(byte));
    if (found == KeySequenceTree::noNode) {
      // The rest of an unknown sequence cannot be told from keys typed after it.
      discardWaitingBytes();
      return noKey;
    }
    const std::uint16_t code = tree_.node(found).code;
    if (code == mousePrefixCode) {
      // Consumed here so that the report's bytes are not decoded as typed keys.
      for (int i = 0; i < mouseReportBytes; ++i) reader_.nextByte();
      return noKey;
    }
    // If "ku" is ESC [ A, '[' has code 0 and the walk descends, then 'A' returns 0x148.
    if (code != 0) return code;
    byte = reader_.nextByte();
    if (byte < 0) return noKey;
    parent = found;
  }
}

void KeyDecoder::discardWaitingBytes() {
  while (reader_.nextByte() >= 0) {
  }
}

std::string keyStringForCode(int code) {
  if (code < 0) return {};
  if ((code & extendedKeyFlag) != 0) return keyStringFor(static_cast<ScanCode>(code & 0xFF));
  return std::string(1, static_cast<char>(code));
}

int readKey(KeyRead read) {
  applyPendingTerminalChanges();
  return processDecoder().readKey(read);
}

bool keyWaiting() {
  if (!takeoverActive()) return std::feof(stdin) == 0;
  return readKey(KeyRead::peek) >= 0;
}

std::string takeKeyString() {
  if (!takeoverActive()) return {};
  return keyStringForCode(readKey(KeyRead::take));
}

}  // namespace specrange
