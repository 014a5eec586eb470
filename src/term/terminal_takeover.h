#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "term/reply_scanner.h"

namespace specrange {

// Everything the system does to the terminal between process start and exit: the decision
// whether it can drive the terminal, unechoed key-by-key input on /dev/tty, keypad transmit,
// the screen size and cursor record, the guarded terminating signals and the background thread,
// and the terminal handed to the shell while the process is stopped. An inactive takeover
// changes nothing and sends nothing. The only user of libtinfo with the key decoder and cursor
// control. The bytes read from the terminal are terminal_input.cpp's.

// Runs once before the report flow: takes the terminal over when it can. The caller arranges
// for endTakeover at normal exit.
void startTakeover();
// Puts back everything the takeover changed and waits for the background thread to end; runs
// at normal exit.
void endTakeover();
// What a terminating signal runs: the same restoring, written straight to the output
// descriptor instead of through the interrupted standard output stream, and without waiting for
// the background thread, which may be waiting for the lock that the interrupted code holds.
void endTakeoverFromSignal();
bool takeoverActive();

// Job control, while the takeover stays active. A stop gives the terminal back as the end
// does, so that the shell has it as it was; the continue takes it again as the start does,
// when the process's group is the terminal's foreground group again, and gives it back when
// the process goes on in the background while it still holds the terminal.
void giveTerminalBackFromSignal();
void takeTerminalAgainFromSignal();
// On the main thread before it uses the terminal: while the terminal is given back and the
// process runs in the background, it reads the terminal as any background job does, and so is
// stopped until it is in the foreground again.
void waitForTheForeground();

enum class TerminalKind { inactive, linuxConsole, otherTerminal };
// "console", or a name whose first five bytes are "linux": the Linux console. Case matters.
TerminalKind terminalKindFor(std::string_view terminalName);

// The next byte waiting on the terminal, 0 to 255, or -1 when none is waiting. Never blocks.
// Keys that a query read while it waited for its reply come first.
int readTerminalByte();

enum class Capability {
  cursorMotion,     // "cm"
  cursorHome,       // "ho"
  scrollRegion,     // "cs"
  clearScreen,      // "cl"
  attributesOff,    // "me"
  cursorNormal,     // "ve"
  cursorInvisible,  // "vi"
  keypadTransmit,   // "ks"
  keypadLocal,      // "ke"
};
// 0, or -1 when inactive, the description lacks the capability, or tgoto gives nothing.
int sendCapability(Capability capability, int column, int row);

enum class ControlString {
  fontCharacterSet,     // "\e(U"
  defaultCharacterSet,  // "\e(B"
  cursorPositionQuery,  // "\e[6n"
  textAreaSizeQuery,    // "\e[18t"
};
int sendControlString(ControlString controlString);

// Sends one of the two queries and waits for its own reply, at most waitMilliseconds (negative:
// no limit). Keys typed before or during the wait are kept for readTerminalByte; a reply that
// comes after its wait has ended is dropped where it turns up. Nothing when the time passed.
std::optional<TerminalReply> askTerminal(ControlString query, int waitMilliseconds);
// How long a query waits: the first of the takeover, which tells whether the terminal answers
// at all; the size query, which many terminals do not answer; and any later query of a
// terminal that has answered, which waits for its reply unless it is lost.
inline constexpr int firstQueryWait = 1000;
inline constexpr int sizeQueryWait = 1000;
inline constexpr int answeredQueryWait = 5000;
// Drops input already buffered in the standard input stream.
void dropBufferedInput();

// Measures W and H and asks the terminal for the cursor position.
void refreshScreenSize();

// The screen size and the cursor position as the takeover last learned them, advanced by
// console output and set by cursor placement. Columns and rows count from 1.
//
// The record is exactly where the terminal's cursor stands, and what the terminal would answer
// to a position query, only while `exact` says so: from a reply or a placement on the screen,
// through output of bytes that each take exactly one cell and of line ends, up to a byte that
// lands in the last column (a terminal with automatic margins keeps its cursor there until
// the next byte, while the record moves on at once). Anything else ends it: a tab, a carriage
// return, a bell written as text, bytes 0x80 to 0xFF (several of them may make one cell), a
// resize, a continue. Where it holds, nobody needs to ask the terminal.
struct CursorRecord {
  int column = 0;  // x
  int row = 0;     // y
  int width = 0;   // W
  int height = 0;  // H
  bool exact = false;
  bool lineFeedReturns = true;  // the output translation turns LF into CR LF
};
CursorRecord& cursorRecord();

// Not recursive; held by the background thread in each pass and by the cursor query and placement.
std::mutex& takeoverLock();

// The string of a capability in the loaded terminal description, or nullptr.
const char* terminalString(const char* capabilityName);

}  // namespace specrange
