#include "term/terminal_takeover.h"

#include <cstdlib>

#include "files/file_table.h"

namespace specrange {

void startTakeover() {
  std::atexit([] {
    closeAllFiles();
    endTakeover();
  });
}
void endTakeover() {}
bool takeoverActive() { return false; }
int readTerminalByte() { return -1; }
int sendCapability(Capability, int, int) { return -1; }
int sendControlString(ControlString) { return -1; }
void refreshScreenSize() {}
CursorRecord& cursorRecord() {
  static CursorRecord record;
  return record;
}
std::mutex& takeoverLock() {
  static std::mutex lock;
  return lock;
}
const char* terminalString(const char*) { return nullptr; }

}  // namespace specrange
