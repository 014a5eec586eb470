/*
 * Runs strings of mixed terminal replies and typed keys through readImageReplies and checks how
 * each is split: facts learnt from replies, bytes left as keys, and an unfinished tail.
 */
#include "tool/image_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace specrange {
namespace {

TEST(ImageReplies, RepliesAreTakenOutAndEverythingElseIsKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    // True in the rows that hold an attributes reply, the one ending in c, whether or not a fence
    // follows; the fence alone does not set it.
    bool complete;
    ImageSupport support;
    std::optional<WindowPixels> pixels;
    // Set by ESC [ 0 n.
    bool fenced;
    std::string keys;
    // A tail that may still become a reply, held apart from the keys: "x" ESC [ 4 ; 90 gives the
    // key x and keeps the rest.
    std::string pending;
  };
  const std::string kittyOk = "\x1b_Gi=31;OK\x1b\\";
  const Case cases[] = {
      {"Sixel among the attributes", "\x1b[?62;4;22c\x1b[0n", true, ImageSupport::sixel,
       std::nullopt, true, "", ""},
      {"the graphics reply wins over Sixel", kittyOk + "\x1b[?62;4c\x1b[0n", true,
       ImageSupport::kitty, std::nullopt, true, "", ""},
      {"a graphics error is no support", "\x1b_Gi=31;ENOENT\x1b\\\x1b[?62;22c", true,
       ImageSupport::none, std::nullopt, false, "", ""},
      {"the window's pixels, height first", "\x1b[4;900;1200t\x1b[0n", false, ImageSupport::none,
       WindowPixels{1200, 900}, true, "", ""},
      {"numbers no window has say nothing", "\x1b[4;99999999999;1t", false, ImageSupport::none,
       std::nullopt, false, "", ""},
      {"pixels of 0 say nothing", "\x1b[4;0;0t", false, ImageSupport::none, std::nullopt, false, "",
       ""},
      {"keys between and around the replies, an arrow key's escape among them",
       "ab\x1b[?62c"
       "c\x1b[A"
       "\x1b[0n"
       "d",
       true, ImageSupport::none, std::nullopt, true, "abc\x1b[Ad", ""},
      {"a reply cut short waits for its rest", "x\x1b[4;90", false, ImageSupport::none,
       std::nullopt, false, "x", "\x1b[4;90"},
      {"a lone escape at the end may begin a reply", "\x1b", false, ImageSupport::none,
       std::nullopt, false, "", "\x1b"},
  };
  // The size reply 4;900;1200 must come out as width 1200 and height 900, so the two numbers swap
  // places. Keys on both sides of a reply are joined in order, as in "abc" ESC [ A "d".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageReplies replies = readImageReplies(c.bytes);
    EXPECT_EQ(replies.complete, c.complete);
    EXPECT_EQ(replies.support, c.support);
    EXPECT_EQ(replies.pixels, c.pixels);
    EXPECT_EQ(replies.fenced, c.fenced);
    EXPECT_EQ(replies.keys, c.keys);
    EXPECT_EQ(replies.pending, c.pending);
  }
}

}  // namespace
}  // namespace specrange
