#pragma once

#include <string>
#include <string_view>

namespace specrange::test {

// What the end-to-end tests see pass between specrange and a terminal: its prompts and
// queries, what xterm's description gives for the takeover's capabilities, xterm's keys in
// keypad transmit mode, the pty's usual control characters, and the two-spectra fixture.

inline constexpr std::string_view fileNamePrompt = "FILENAME OF ASCII SPECTR(A) (*)? ";
inline constexpr std::string_view finalPrompt = "ok? ";
inline constexpr std::string_view positionQuery = "\x1b[6n";

inline constexpr std::string_view xtermStart = "\x1b[?1h\x1b=";  // "ks"
inline constexpr std::string_view xtermEnd =
    "\x1b[0m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>";                              // "me" "ve" "ke"
inline constexpr std::string_view xtermHideCursor = "\x1b[?25l";           // "vi"
inline constexpr std::string_view xtermShowCursor = "\x1b[?12l\x1b[?25h";  // "ve"

inline constexpr std::string_view leftKey = "\x1bOD";
inline constexpr std::string_view rightKey = "\x1bOC";
inline constexpr std::string_view homeKey = "\x1bOH";
inline constexpr std::string_view endKey = "\x1bOF";
inline constexpr std::string_view deleteKey = "\x1b[3~";
inline constexpr std::string_view backspaceKey = "\x7f";

inline constexpr std::string_view interruptKey = "\x03";   // VINTR
inline constexpr std::string_view endOfInputKey = "\x04";  // VEOF
inline constexpr std::string_view suspendKey = "\x1a";     // VSUSP

inline const std::string twoSpectra =
    "2\n2 5\n0.10 0.20 0.30 0.40 0.50\n0.15 0.25 0.35 0.45 0.55\n4000.0\n2.5\nSample A\nSample B\n";
// What follows the echoed name: redirected, and on the pty, which shows each LF as CR LF.
inline const std::string twoSpectraReport = "SWL=4000.0 EWL=4010.0 INC=2.5\nSample A\nSample B\n";
inline const std::string twoSpectraOnTerminal =
    "SWL=4000.0 EWL=4010.0 INC=2.5\r\nSample A\r\nSample B\r\n";

}  // namespace specrange::test
