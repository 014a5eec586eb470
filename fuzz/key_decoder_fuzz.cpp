// The key decoder on any bytes from the terminal, with its sequence tree built from a real
// terminal description (xterm, the Linux console, screen and others from the machine's terminfo
// database). The bytes arrive in bursts: within a burst every byte is there at once, between
// two bursts the reader finds nothing, so that sequences are cut short wherever the fuzzer
// likes. The decoded keys must be those of a model that matches the description's sequences
// as strings, with the same bytes taken from the reader at every step, and the buffer must
// keep the newest 255 keys in order.
//
// Input: one byte choosing the terminal, a 32-bit pattern of calls that leave the key in the
// buffer, then bursts, each a length byte (modulo 32) and that many bytes.

#include <termcap.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "property_check.h"
#include "term/key_decoder.h"

namespace specrange::fuzz {
namespace {

constexpr std::array<const char*, 16> terminalNames = {
    "xterm",  "linux", "vt100", "vt220",  "screen", "tmux", "rxvt-unicode", "Eterm",
    "cons25", "sun",   "ansi",  "cygwin", "vt52",   "dumb", "mach-gnu",     "wsvt25"};

// The key capabilities of one terminal description, copied out of the termcap interface.
struct Description {
  std::string name;
  std::map<std::string, std::string> keys;
  const char* lookup(const char* capability) const {
    const auto found = keys.find(capability);
    return found == keys.end() ? nullptr : found->second.c_str();
  }
};

std::vector<Description> descriptions;

void loadDescriptions() {
  for (const char* name : terminalNames) {
    if (tgetent(nullptr, name) <= 0) continue;
    Description description{name, {}};
    for (const KeyCapability& key : keyCapabilityTable) {
      char area[256];
      char* cursor = area;
      if (const char* text = tgetstr(key.name, &cursor); text != nullptr) {
        description.keys[key.name] = text;
      }
    }
    descriptions.push_back(std::move(description));
  }
}

// Bytes in bursts: each burst's bytes are there at once, then the reader finds nothing once.
class BurstReader final : public KeyByteReader {
 public:
  explicit BurstReader(const std::vector<std::string>& bursts) : bursts_(bursts) {}
  int nextByte() override {
    if (burst_ >= bursts_.size()) return -1;
    if (at_ < bursts_[burst_].size()) return static_cast<unsigned char>(bursts_[burst_][at_++]);
    ++burst_;
    at_ = 0;
    return -1;
  }
  bool exhausted() const { return burst_ >= bursts_.size(); }
  bool samePlace(const BurstReader& other) const {
    return burst_ == other.burst_ && at_ == other.at_;
  }

 private:
  const std::vector<std::string>& bursts_;
  std::size_t burst_ = 0;
  std::size_t at_ = 0;
};

// The model: the sequences as the description has them (without the ESC), entered in table
// order, then the mouse prefix; one that is a prefix of an earlier one (or equals it) adds
// nothing. Matching reads a byte at a time and stops at the first whole sequence.
struct Sequence {
  std::string bytes;
  int code;
};

std::vector<Sequence> sequencesOf(const Description& description) {
  std::vector<Sequence> sequences;
  const auto enter = [&sequences](std::string_view bytes, int code) {
    for (const Sequence& earlier : sequences) {
      if (std::string_view(earlier.bytes).substr(0, bytes.size()) == bytes) return;
    }
    sequences.push_back({std::string(bytes), code});
  };
  for (const KeyCapability& key : keyCapabilityTable) {
    const char* text = description.lookup(key.name);
    if (text != nullptr && std::string_view(text).size() >= 2) {
      enter(std::string_view(text).substr(1), key.code);
    }
  }
  enter("[M", mousePrefixCode);
  return sequences;
}

class ModelDecoder {
 public:
  ModelDecoder(BurstReader& reader, std::vector<Sequence> sequences)
      : reader_(reader), sequences_(std::move(sequences)) {}

  int readKey(KeyRead read) {
    const int key = decode();
    if (key >= 0) {
      buffer_.push_back(key);
      if (buffer_.size() > 255) buffer_.pop_front();  // the oldest gives way
    }
    if (buffer_.empty()) return noKey;
    const int front = buffer_.front();
    if (read == KeyRead::take) buffer_.pop_front();
    return front;
  }
  bool empty() const { return buffer_.empty(); }

 private:
  int decode() {
    const int byte = reader_.nextByte();
    if (byte < 0) return noKey;
    if (byte == 127) return 8;
    if (byte == '\n') return '\r';
    if (byte != 27) return byte;
    int next = reader_.nextByte();
    if (next < 0) return 27;
    std::string read;
    while (true) {
      read += static_cast<char>(next);
      bool continues = false;
      for (const Sequence& sequence : sequences_) {
        if (sequence.bytes == read) return whole(sequence.code);
        if (sequence.bytes.starts_with(read)) continues = true;
      }
      if (!continues) {
        while (reader_.nextByte() >= 0) {
        }
        return noKey;
      }
      next = reader_.nextByte();
      if (next < 0) return noKey;
    }
  }
  int whole(int code) {
    if (code != mousePrefixCode) return code;
    for (int i = 0; i < 3; ++i) reader_.nextByte();
    return noKey;
  }

  BurstReader& reader_;
  std::vector<Sequence> sequences_;
  std::deque<int> buffer_;
};

bool isKeyCode(int code) {
  if (code == noKey) return true;
  if (code >= 0 && code <= 255) return code != '\n' && code != 127;
  for (const KeyCapability& key : keyCapabilityTable) {
    if (key.code == code) return true;
  }
  return false;
}

void checkKeyString(int code) {
  const std::string keyString = keyStringForCode(code);
  if (code < 0) {
    check(keyString.empty(), "no key gives the empty key string");
  } else if ((code & 0x100) != 0) {
    check(keyString.size() == 2 && keyString[0] == '\xFF' &&
              static_cast<unsigned char>(keyString[1]) == (code & 0xFF),
          "an extended key gives 0xFF and its scan code");
  } else {
    check(keyString.size() == 1 && static_cast<unsigned char>(keyString[0]) == code,
          "a plain key gives its one byte");
  }
}

}  // namespace
}  // namespace specrange::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  specrange::fuzz::loadDescriptions();
  std::fprintf(stderr, "terminal descriptions loaded: %zu\n", specrange::fuzz::descriptions.size());
  return specrange::fuzz::descriptions.empty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace specrange;
  using namespace specrange::fuzz;
  FuzzInput input(data, size);
  const Description& description = descriptions[input.takeByte() % descriptions.size()];
  const std::uint32_t keepPattern = input.takeWord();
  std::vector<std::string> bursts;
  while (!input.empty()) bursts.emplace_back(input.takeBytes(input.takeByte() % 32));

  BurstReader reader(bursts);
  KeyDecoder decoder(reader, [&description](const char* name) { return description.lookup(name); });
  BurstReader modelReader(bursts);
  ModelDecoder model(modelReader, sequencesOf(description));

  std::size_t bytes = 0;
  for (const std::string& burst : bursts) bytes += burst.size() + 1;
  for (std::size_t call = 0; !(reader.exhausted() && model.empty()); ++call) {
    check(call <= bytes + 300, "the keys run out");
    const KeyRead read = reader.exhausted() || ((keepPattern >> (call % 32)) & 1u) == 0
                             ? KeyRead::take
                             : KeyRead::peek;
    const int code = decoder.readKey(read);
    const int expected = model.readKey(read);
    check(code == expected, "the decoder gives the key the sequences say", [&] {
      return description.name + ": call " + std::to_string(call) + " gave " + std::to_string(code) +
             ", not " + std::to_string(expected);
    });
    check(reader.samePlace(modelReader), "the decoder takes the bytes the sequences say",
          [&] { return description.name + ": call " + std::to_string(call); });
    check(isKeyCode(code), "only plain bytes and the table's keys come out");
    checkKeyString(code);
  }
  check(decoder.readKey(KeyRead::take) == noKey,
        "an empty buffer and a quiet terminal give no key");
  return 0;
}
