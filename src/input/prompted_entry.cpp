/*
 * Starts input from the console file and returns ok.
 */
#include "input/prompted_entry.h"

#include <unistd.h>

#include "files/file_table.h"
#include "input/field_scanner.h"

namespace specrange {

Status promptedEntry(std::string_view, int, int) {
  // A static initializer, so the terminal check runs once, at the first call.
  static const bool consoleReady = [] {
    if (isatty(STDIN_FILENO) == 0) useStandardInputForConsole();
    return true;
  }();
  (void)consoleReady;
  startFileInput(consoleFileNumber);
  return ok;
}

}  // namespace specrange
