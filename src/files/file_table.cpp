#include "files/file_table.h"

namespace specrange {

FileSlot* slotForNumber(int) { return nullptr; }
Status openFile(std::string_view, int, std::string_view, std::int32_t, std::string_view,
                std::string_view) {
  return invalidCall;
}
Status closeFile(int) { return invalidCall; }
void closeAllFiles() {}
void useStandardInputForConsole() {}

}  // namespace specrange
