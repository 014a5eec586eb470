#include "scan/whole_line.h"

#include "files/file_table.h"
#include "files/slot_reader.h"

namespace specrange {

Status readWholeLine(int fileNumber, std::string& target) {
  FileSlot* slot = slotForNumber(fileNumber);
  if (!isOpen(slot)) return Status::invalidCall;
  // The end of the file is not the caller's concern: it gets the empty or the unfinished line.
  readSlotLine(*slot, target);
  return Status::ok;
}

}  // namespace specrange
