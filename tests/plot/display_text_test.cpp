#include "plot/display_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace specrange::plot {
namespace {

TEST(DisplayText, TerminalTextCannotControlTheTerminal) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    std::string shown;
    int width;
  };
  // Controls and bytes that are not UTF-8 are escaped as on standard error; valid titles are
  // shown as they are (a tab as a space, in ASCII one '?' per character past ASCII).
  const Case cases[] = {
      {"Sample A", TextEncoding::utf8, "Sample A", 8},
      {"a\tb", TextEncoding::utf8, "a b", 3},
      {"C:\\data", TextEncoding::utf8, "C:\\data", 7},
      {"\x1b[31mred", TextEncoding::utf8, "\\x1b[31mred", 11},
      {"bell\a\r", TextEncoding::utf8, "bell\\a\\r", 8},
      {"\xc2\x9b"
       "2J",
       TextEncoding::utf8, "\\u009b2J", 8},  // U+009B, the 8-bit CSI
      {"\x9b"
       "2J",
       TextEncoding::utf8, "\\x9b2J", 6},  // the raw byte
      {"caf\xc3\xa9", TextEncoding::utf8, "caf\xc3\xa9", 4},
      {"caf\xe9", TextEncoding::utf8, "caf\\xe9", 7},     // Latin-1, not UTF-8
      {"\xc0\xaf", TextEncoding::utf8, "\\xc0\\xaf", 8},  // an overlong '/'
      {"\xe4\xb8\xad\xe6\x96\x87", TextEncoding::utf8, "\xe4\xb8\xad\xe6\x96\x87", 4},
      {"e\xcc\x81", TextEncoding::utf8, "e\xcc\x81", 1},  // a combining accent
      {"caf\xc3\xa9", TextEncoding::ascii, "caf?", 4},
      {"\xe2\x80\x94", TextEncoding::ascii, "?", 1},
      {"caf\xe9", TextEncoding::ascii, "caf\\xe9", 7},
      {"\x1b\x9b"
       "A",
       TextEncoding::ascii, "\\x1b\\x9bA", 9},
      {"\xc2\x9b", TextEncoding::ascii, "\\xc2\\x9b", 8},
      {"", TextEncoding::ascii, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const TerminalText text = terminalText(c.bytes, c.encoding);
    EXPECT_EQ(text.bytes, c.shown);
    EXPECT_EQ(text.width, c.width);
  }
}

TEST(DisplayText, FittedTextEndsInAnEllipsisWhenCut) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    int maximumWidth;
    std::string shown;
  };
  const Case cases[] = {
      {"Sample A", TextEncoding::utf8, 8, "Sample A"},
      {"Sample AB", TextEncoding::utf8, 8, "Sample \u2026"},
      {"Sample AB", TextEncoding::ascii, 8, "Sampl..."},
      {"\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", TextEncoding::utf8, 5,
       "\xe4\xb8\xad\xe6\x96\x87\u2026"},  // never half a wide character
      {"\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", TextEncoding::utf8, 4, "\xe4\xb8\xad\u2026"},
      {"Hello", TextEncoding::ascii, 2, "He"},  // no room for the ellipsis
      {"Hello", TextEncoding::utf8, 0, ""},
      {"ab\x1b", TextEncoding::utf8, 5, "ab\u2026"},  // never half an escape
      {"ab\x1b", TextEncoding::utf8, 6, "ab\\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + " in " + std::to_string(c.maximumWidth));
    const TerminalText text = fittedTerminalText(c.bytes, c.encoding, c.maximumWidth);
    EXPECT_EQ(text.bytes, c.shown);
    EXPECT_LE(text.width, c.maximumWidth);
  }
}

TEST(DisplayText, DrawnTextIsValidUtf8) {
  struct Case {
    std::string bytes;
    std::string drawn;
  };
  const Case cases[] = {
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"caf\xe9", "caf\xc3\xa9"},            // read as Latin-1
      {"\xb5m \xc3", "\xc2\xb5m \xc3\x83"},  // one bad byte makes the whole title Latin-1
      {"a\x01"
       "b\tc",
       "a b c"},
      {"\x85", " "},                     // a C1 control in Latin-1
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FFFD written out is valid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ForDrawing(c.bytes), c.drawn) << testing::PrintToString(c.bytes);
  }
}

// Sets the locale variables for one case and puts them back.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* all, const char* type, const char* lang) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    set("LC_ALL", all);
    set("LC_CTYPE", type);
    set("LANG", lang);
  }
  ~LocaleEnvironment() {
    for (std::size_t at = 0; at < saved_.size(); ++at) {
      set(names[at], saved_[at] ? saved_[at]->c_str() : nullptr);
    }
  }

 private:
  static void set(const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  static constexpr const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(DisplayText, TheEnvironmentsLocaleDecidesUtf8) {
  struct Case {
    const char* all;
    const char* type;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, nullptr, false},
      {"POSIX", nullptr, "C.UTF-8", false},  // LC_ALL wins
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, "C.UTF-8", "C", true},
      {"", "C", "C.UTF-8", false},              // an empty variable counts as unset
      {"xx_YY.UTF-8", nullptr, nullptr, true},  // named but not installed here
      {"xx_YY.utf8@euro", nullptr, nullptr, true},
      {"xx_YY.ISO-8859-1", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>{
        c.all ? c.all : "-", c.type ? c.type : "-", c.lang ? c.lang : "-"}));
    const LocaleEnvironment environment(c.all, c.type, c.lang);
    EXPECT_EQ(environmentUsesUtf8(), c.utf8);
  }
}

}  // namespace
}  // namespace specrange::plot
