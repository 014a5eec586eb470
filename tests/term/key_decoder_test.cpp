/*
 * Feeds byte strings to a KeyDecoder through an in-memory reader and compares the key codes that
 * come out. A capability lookup decides which sequences are keys: either a map written in the test
 * or the termcap entry installed on the machine. The table tests build a fresh reader and decoder
 * for each case and drain them in one call. The late-arrival and buffer tests keep theirs across
 * calls, because the order of reads and arrivals is what they check. The last test turns key codes
 * into strings and needs no reader.
 */
#include "term/key_decoder.h"

#include <gtest/gtest.h>
#include <termcap.h>

#include <map>
#include <string>
#include <vector>

#include "term/key_codes.h"

namespace specrange {
namespace {

// Bytes "waiting on the terminal": what has arrived so far, then -1.
class ArrivedBytes final : public KeyByteReader {
 public:
  explicit ArrivedBytes(std::string_view bytes = {}) : bytes_(bytes) {}
  void arrive(std::string_view bytes) { bytes_ += bytes; }
  // The cast keeps byte 0xff as 255; as a signed char it would come out as -1 and look like
  // nothing waiting. A -1 is not final, since arrive() can add bytes after it.
  int nextByte() override {
    if (next_ == bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[next_++]);
  }
  bool drained() const { return next_ == bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

using Description = std::map<std::string, std::string>;

// The pointer handed back points into the map that the callable owns, so it is valid only while
// that callable lives. An absent name gives null and a name mapped to "" gives an empty string;
// the tree cases use both.
CapabilityLookup fakeDescription(Description description) {
  return [description = std::move(description)](const char* name) -> const char* {
    const auto found = description.find(name);
    return found == description.end() ? nullptr : found->second.c_str();
  };
}

// The installed terminfo entry, loaded again whenever another one was loaded in between.
CapabilityLookup realDescription(std::string term) {
  return [term = std::move(term)](const char* name) -> const char* {
    // termcap has one current entry for the whole process, so the buffer and the name of what it
    // holds are shared by all callables made here.
    static char buffer[2048];
    static std::string loaded;
    if (loaded != term) {
      // Zero means an unknown terminal and -1 no database. The name is recorded only after a
      // success, so a failed load is tried again at the next lookup.
      if (tgetent(buffer, term.c_str()) <= 0) return nullptr;
      loaded = term;
    }
    return tgetstr(name, nullptr);
  };
}

// The reader must be the one the decoder reads from. A negative result ends the loop only once
// that reader is drained, because a sequence that gives no key may have more bytes behind it.
std::vector<int> decodeAll(KeyDecoder& decoder, const ArrivedBytes& reader) {
  std::vector<int> keys;
  while (true) {
    const int key = decoder.readKey(KeyRead::take);
    if (key >= 0) {
      keys.push_back(key);
    } else if (reader.drained()) {
      return keys;
    }
  }
}

std::vector<int> decode(std::string_view bytes, const CapabilityLookup& lookup) {
  // A new decoder for each call keeps keys buffered in one case out of the next.
  ArrivedBytes reader(bytes);
  KeyDecoder decoder(reader, lookup);
  return decodeAll(decoder, reader);
}

struct Case {
  std::string_view bytes;
  std::vector<int> keys;
};

// Depends on an installed xterm entry. The last case puts two sequences back to back, so the first
// must end at its own final byte.
TEST(KeyDecoder, XtermSequencesFromItsDescription) {
  const Case cases[] = {
      {"\x1bOA", {keyCodeFor(ScanCode::up)}},
      {"\x1bOB", {keyCodeFor(ScanCode::down)}},
      {"\x1bOD", {keyCodeFor(ScanCode::left)}},
      {"\x1bOC", {keyCodeFor(ScanCode::right)}},
      {"\x1b[2~", {keyCodeFor(ScanCode::insert)}},
      {"\x1b[3~", {keyCodeFor(ScanCode::del)}},
      {"\x1bOH", {keyCodeFor(ScanCode::home)}},
      {"\x1bOF", {keyCodeFor(ScanCode::end)}},
      {"\x1b[5~", {keyCodeFor(ScanCode::pageUp)}},
      {"\x1b[6~", {keyCodeFor(ScanCode::pageDown)}},
      {"\x1bOP", {keyCodeFor(ScanCode::f1)}},
      {"\x1b[15~", {keyCodeFor(ScanCode::f5)}},
      {"\x1b[21~", {keyCodeFor(ScanCode::f10)}},
      {"\x7f", {8}},
      {"\x1bOA\x1b[3~", {keyCodeFor(ScanCode::up), keyCodeFor(ScanCode::del)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode(c.bytes, realDescription("xterm")), c.keys);
  }
}

// The same keys arrive as other bytes here: Home is ESC [ 1 ~ where xterm has ESC O H, yet both
// must give the same code.
TEST(KeyDecoder, LinuxConsoleSequencesFromItsDescription) {
  const Case cases[] = {
      {"\x1b[A", {keyCodeFor(ScanCode::up)}},      {"\x1b[B", {keyCodeFor(ScanCode::down)}},
      {"\x1b[D", {keyCodeFor(ScanCode::left)}},    {"\x1b[C", {keyCodeFor(ScanCode::right)}},
      {"\x1b[2~", {keyCodeFor(ScanCode::insert)}}, {"\x1b[1~", {keyCodeFor(ScanCode::home)}},
      {"\x1b[4~", {keyCodeFor(ScanCode::end)}},    {"\x1b[[A", {keyCodeFor(ScanCode::f1)}},
      {"\x1b[[E", {keyCodeFor(ScanCode::f5)}},     {"\x1b[17~", {keyCodeFor(ScanCode::f6)}},
      {"\x1b[21~", {keyCodeFor(ScanCode::f10)}},   {"\x7f", {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode(c.bytes, realDescription("linux")), c.keys);
  }
}

// Only the up arrow is described. ESC O is the start of it but gives no key when nothing follows,
// while a lone ESC gives 27. In ESC O A q the match ends at A, which leaves q as a key.
TEST(KeyDecoder, PlainBytesEscapeAndIncompleteSequences) {
  const CapabilityLookup upIsEscOA = fakeDescription({{"ku", "\x1bOA"}});
  const Case cases[] = {
      {"\x7f", {8}},
      {"\n", {13}},
      {"\r", {13}},
      {"\xff", {255}},  // a typed byte 255, not the start of an extended key
      {std::string_view("\0", 1), {0}},
      {"\x1b", {27}},  // nothing follows at once: the Escape key
      {"\x1bOA", {keyCodeFor(ScanCode::up)}},
      {"\x1bOAq", {keyCodeFor(ScanCode::up), 'q'}},
      {"\x1bxabc", {}},  // unknown: everything waiting goes with it
      {"\x1b[", {}},
      {"\x1bO", {}},
      {"\x1b[Mabcz", {'z'}},  // a mouse report: prefix and three bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode(c.bytes, upIsEscOA), c.keys);
  }
}

TEST(KeyDecoder, SequenceArrivingLateIsEscapeThenPlainKeys) {
  ArrivedBytes reader("\x1b");
  KeyDecoder decoder(reader, fakeDescription({{"ku", "\x1bOA"}}));
  // This read has to come before arrive(): with all three bytes waiting, the result would be the
  // up arrow.
  EXPECT_EQ(decoder.readKey(KeyRead::take), 27);
  reader.arrive("OA");
  EXPECT_EQ(decodeAll(decoder, reader), (std::vector<int>{'O', 'A'}));
}

struct TreeCase {
  std::string what;
  Description description;
  std::string_view bytes;
  std::vector<int> keys;
};

// The map holds kd and kh before ku, yet ku's code wins in the duplicate and prefix cases.
// Precedence therefore comes from the decoder's own order of capabilities, not from the order in
// the description.
TEST(KeySequenceTree, WhatTheDescriptionEnters) {
  const TreeCase cases[] = {
      {"single-byte kb enters nothing", {{"kb", "\x08"}}, "\x1b\x08", {}},
      {"single-byte kb still arrives as its byte", {{"kb", "\x08"}}, "\x08", {8}},
      {"empty capability enters nothing",
       {{"kh", ""}, {"ku", "\x1bOA"}},
       "\x1bOA",
       {keyCodeFor(ScanCode::up)}},
      {"missing capability is not recognised", {}, "\x1bOA", {}},
      {"siblings",
       {{"ku", "\x1bOA"}, {"kd", "\x1bOB"}, {"kI", "\x1b[2~"}},
       "\x1bOB\x1b[2~\x1bOA",
       {keyCodeFor(ScanCode::down), keyCodeFor(ScanCode::insert), keyCodeFor(ScanCode::up)}},
      {"duplicate keeps the first row's code",
       {{"ku", "\x1b[A"}, {"kd", "\x1b[A"}},
       "\x1b[A",
       {keyCodeFor(ScanCode::up)}},
      {"prefix of an earlier sequence is left out",
       {{"ku", "\x1b[1~"}, {"kh", "\x1b[1"}},
       "\x1b[1~",
       {keyCodeFor(ScanCode::up)}},
      {"longer after its prefix cannot be reached",
       {{"ku", "\x1b[1"}, {"kh", "\x1b[1~"}},
       "\x1b[1~",
       {keyCodeFor(ScanCode::up), '~'}},
      {"a key sending ESC [ M keeps it from the mouse",
       {{"k1", "\x1b[M"}},
       "\x1b[Mabc",
       {keyCodeFor(ScanCode::f1), 'a', 'b', 'c'}},
      {"bytes above 127 compare as values",
       {{"kP", "\x1b\xc8\xff"}},
       "\x1b\xc8\xff",
       {keyCodeFor(ScanCode::pageUp)}},
      {"back tab gives the tab byte", {{"kT", "\x1b[Z"}}, "\x1b[Z", {9}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.bytes, fakeDescription(c.description)), c.keys);
  }
}

TEST(KeyBuffer, The256thKeyPushesOutTheOldest) {
  std::string typed;
  for (int i = 0; i < 256; ++i) typed += static_cast<char>('a' + i % 26);
  ArrivedBytes reader(typed);
  KeyDecoder decoder(reader, fakeDescription({}));
  // Each peek takes in one more arrived byte and removes no key, so the 256th pushes out the first
  // 'a' and 255 keys remain, from 'b' on.
  for (int i = 0; i < 256; ++i) decoder.readKey(KeyRead::peek);
  EXPECT_EQ(decoder.readKey(KeyRead::peek), 'b');

  std::vector<int> keys;
  // The reader is already drained here, so the first negative result does mean that the buffer is
  // empty.
  for (int key = decoder.readKey(KeyRead::take); key >= 0; key = decoder.readKey(KeyRead::take))
    keys.push_back(key);
  std::vector<int> expected(typed.begin() + 1, typed.end());
  EXPECT_EQ(keys, expected);
}

// Codes up to 255 become one byte, and extended keys become 0xff followed by their scan code. A
// typed byte 255 is told from an extended key by its length of one.
TEST(KeyString, FromKeyCodes) {
  const struct {
    int code;
    std::string string;
  } cases[] = {
      {noKey, ""},
      {'a', "a"},
      {13, "\r"},
      {255, "\xff"},
      {keyCodeFor(ScanCode::up), "\xff\x48"},
      {keyCodeFor(ScanCode::f10), "\xff\x44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(keyStringForCode(c.code), c.string);
  }
}

}  // namespace
}  // namespace specrange
