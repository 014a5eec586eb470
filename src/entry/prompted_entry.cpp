#include "entry/prompted_entry.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "entry/line_editor.h"
#include "files/file_table.h"
#include "output/console_writer.h"
#include "scan/field_scanner.h"
#include "term/terminal_input.h"
#include "term/terminal_takeover.h"

namespace specrange {
namespace {

constexpr std::string_view questionMarkText = "? ";

// Keys typed before a terminal that never answered was handed back are already in its input,
// where its own line editing has them, but it did not show them: they are shown here. Where the
// platform did not take them back they begin the line as they are.
bool takeKeysTypedBefore(std::string& line) {
  const ReturnedKeys keys = takeReturnedKeys();
  const std::string shown = keys.returned + keys.notTaken;
  const std::string_view firstLine = std::string_view(shown).substr(0, shown.find_first_of("\r\n"));
  if (!firstLine.empty()) printLine(consoleFileNumber, firstLine, LineEnd::omitted);
  const std::size_t end = keys.notTaken.find_first_of("\r\n");
  line = keys.notTaken.substr(0, end);
  return end != std::string::npos;
}

// A terminal that is not taken over still edits in its own canonical mode, so the line arrives
// whole once the user presses Enter. It is read byte by byte so that nothing after the LF is
// taken from standard input; the end of input ends the line with whatever came before it.
std::string readCanonicalLine() {
  std::string line;
  if (takeKeysTypedBefore(line)) return line;
  for (;;) {
    char byte = 0;
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0 || byte == '\n') return line;
    line += byte;
  }
}

std::string typedLine(std::string_view shownPrompt) {
  if (!takeoverActive()) return readCanonicalLine();
  std::string line = LineEditor(consoleEditorTerminal()).editLine("", shownPrompt);
  // The takeover can end while the line is edited; the terminal's own editing then has the rest.
  if (!takeoverActive()) line += readCanonicalLine();
  return line;
}

}  // namespace

Status promptedEntry(std::string_view promptText, QuestionMark questionMark,
                     AnswerLineEnd lineEnd) {
  ensureConsoleOutput();
  const bool standardInputIsTerminal = isatty(STDIN_FILENO) != 0;
  static bool consoleReadChosen = false;
  if (!consoleReadChosen) {
    consoleReadChosen = true;
    if (!standardInputIsTerminal) useStandardInputForConsole();
  }
  if (!standardInputIsTerminal) {
    startFileInput(consoleFileNumber);
    return Status::ok;
  }

  startTypedInput("");
  std::string shownPrompt(promptText);
  if (!promptText.empty()) printLine(consoleFileNumber, promptText, LineEnd::omitted);
  if (questionMark == QuestionMark::shown) {
    writeText(consoleFileNumber, questionMarkText);
    shownPrompt += questionMarkText;
  }
  const std::string typed = typedLine(shownPrompt);
  if (lineEnd == AnswerLineEnd::written) endLine(consoleFileNumber);
  startTypedInput(typed);
  return Status::ok;
}

}  // namespace specrange
