#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace specrange {

// The whole-line rule, for every reader of lines: a line is every byte up to the next LF, with
// no length limit, without the LF and without a CR directly before it; a CR that is the last
// byte of the file is dropped too, and every other byte (CR and NUL included) is data. The line
// is not cut into pieces, so a CR deep inside a long line stays where it is.

enum class LineFinish { lineFeed, endOfFile };

// Appends one line to `line` from a reader's successive pieces: ahead() gives the bytes that
// follow the position (none at the end of the file) as a pointer and a count, and advance(n)
// moves past n of them, the LF included.
template <typename Ahead, typename Advance>
LineFinish appendLine(std::string& line, Ahead&& ahead, Advance&& advance) {
  LineFinish end = LineFinish::endOfFile;
  for (;;) {
    std::size_t available = 0;
    const unsigned char* from = ahead(available);
    if (available == 0) break;
    const auto* lineFeed = static_cast<const unsigned char*>(std::memchr(from, '\n', available));
    const std::size_t length =
        lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - from) : available;
    line.append(reinterpret_cast<const char*>(from), length);
    if (lineFeed != nullptr) {
      advance(length + 1);
      end = LineFinish::lineFeed;
      break;
    }
    advance(length);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return end;
}

}  // namespace specrange
