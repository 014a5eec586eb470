#include "output/console_writer.h"

#include <cstdio>
#include <string>

#include "output/console_translation.h"
#include "term/cursor_control.h"
#include "term/terminal_takeover.h"

namespace specrange {
namespace {

void writeConsole(int fileNumber, std::string_view bytes) {
  if (fileNumber != 0) return;  // this system writes to no numbered slot
  ensureConsoleOutput();
  writeBytes(bytes);
}

}  // namespace

// On a taken-over terminal the state learns the cursor's column when it comes into being, so
// that tracking starts from the real cell.
void ensureConsoleOutput() {
  static const bool created = [] {
    if (takeoverActive()) cursorRecord().column = queryCursorPosition().column;
    return true;
  }();
  (void)created;
}

void printLine(int fileNumber, std::string_view bytes, LineEnd lineEnd) {
  if (!bytes.empty()) writeConsole(fileNumber, bytes);
  if (lineEnd == LineEnd::added) endLine(fileNumber);
}

void writeText(int fileNumber, std::string_view text) {
  const auto terminator = text.find('\0');
  if (terminator != std::string_view::npos) text = text.substr(0, terminator);
  if (!text.empty()) writeConsole(fileNumber, text);
}

void endLine(int fileNumber) { writeConsole(fileNumber, "\n"); }

void writeBytes(std::string_view bytes) {
  if (!takeoverActive()) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  } else {
    std::string translated;
    translateForConsole(bytes, cursorRecord(), translated);
    std::fwrite(translated.data(), 1, translated.size(), stdout);
  }
  std::fflush(stdout);
}

void ringBell() { std::fputc(0x07, stdout); }

}  // namespace specrange
