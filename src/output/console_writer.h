#pragma once

#include <string_view>

namespace specrange {

// The single sink of console output. Every write goes to standard output and is flushed at
// once. Without an active takeover bytes pass unchanged; with one, NUL and five control bytes
// are translated so that the Linux console shows their glyphs, and the cursor record advances.

// Creates the console output state if it does not exist yet (the first console write does it
// too). On a taken-over terminal this asks the terminal for the cursor's column, once.
void ensureConsoleOutput();

// Whether a line end (one LF) follows the bytes written.
enum class LineEnd { omitted, added };

void printLine(int fileNumber, std::string_view bytes, LineEnd lineEnd);
// Writes the text up to its first NUL byte, without a line end.
void writeText(int fileNumber, std::string_view text);
void endLine(int fileNumber);
void writeBytes(std::string_view bytes);
// The byte 0x07 through the stream's buffer: no translation, no tracking, no flush.
void ringBell();

}  // namespace specrange
