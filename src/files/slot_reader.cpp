#include "files/slot_reader.h"

#include <algorithm>

#include "files/line_rule.h"
#include "files/positioned_file.h"

namespace specrange {

bool slotExhausted(const FileSlot& slot) {
  if (slot.putBack.count > 0) return false;
  std::size_t held = 0;
  slot.reader.held(held);
  if (held > 0) return false;
  return !isOpen(&slot) || slot.reader.ended();
}

std::int64_t nextByteOffset(const FileSlot& slot) {
  if (!isOpen(&slot) || slot.putBack.count != 0 || slot.reader.ended()) return -1;
  return slot.reader.offset();
}

Status placeSlotAt(FileSlot& slot, std::int64_t offset) {
  const std::int64_t from = nextByteOffset(slot);
  if (from < 0 || offset < from || dynamic_cast<const InOrderStream*>(slot.file.get()) != nullptr) {
    return Status::invalidCall;
  }
  FileCursor& reader = slot.reader;
  std::size_t held = 0;
  reader.held(held);
  if (offset <= from + static_cast<std::int64_t>(held) || reader.capacity() == 0) {
    reader.seek(offset);
    return Status::ok;
  }
  // Reading in order fills the window `capacity` bytes at a time from where it stands, and only
  // when a byte is wanted: the piece that holds byte offset - 1 is the last one it would have
  // read. Reading that piece keeps every later read where reading in order has it.
  const std::int64_t base = reader.windowOffset();
  const auto capacity = static_cast<std::int64_t>(reader.capacity());
  const std::int64_t target = base + (offset - 1 - base) / capacity * capacity;
  reader.restart(target);
  std::size_t available = 0;
  reader.ahead(1, available);
  reader.seek(std::min(offset, target + static_cast<std::int64_t>(available)));
  return Status::ok;
}

Status readSlotLine(FileSlot& slot, std::string& target) {
  target.clear();
  PutBackStore& store = slot.putBack;
  FileCursor& reader = slot.reader;
  // The store's bytes count as the next bytes of the file, so they come first, in their order.
  unsigned char stored[PutBackStore::capacity];
  bool fromStore = false;
  const auto ahead = [&](std::size_t& available) -> const unsigned char* {
    fromStore = store.count > 0;
    if (fromStore) {
      std::reverse_copy(store.bytes, store.bytes + store.count, stored);
      available = static_cast<std::size_t>(store.count);
      return stored;
    }
    return reader.ahead(1, available);
  };
  const auto advance = [&](std::size_t count) {
    if (fromStore) {
      store.count -= static_cast<int>(count);
    } else {
      reader.advance(count);
    }
  };
  return appendLine(target, ahead, advance) == LineFinish::lineFeed ? Status::ok
                                                                    : Status::endInsideLine;
}

}  // namespace specrange
