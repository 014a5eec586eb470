#include "files/slot_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/disk_file.h"
#include "files/line_rule.h"

namespace specrange {

std::size_t refillWindow(FileSlot& slot) {
  ReadWindow& window = slot.window;
  window.start = 0;
  window.end = 0;
  if (!isOpen(&slot) || slot.operations->read == nullptr || window.bytes == nullptr) return 0;
  std::size_t count = window.capacity;
  if (slot.operations->read(slot, window.bytes.get(), count) != Status::ok) return 0;
  window.end = count;
  return count;
}

int readByteAfterRefill(FileSlot& slot) {
  if (refillWindow(slot) == 0) return noMoreBytes;
  return slot.window.bytes[slot.window.start++];
}

bool slotExhausted(const FileSlot& slot) {
  const ReadWindow& window = slot.window;
  if (slot.putBack.count > 0 || window.start < window.end) return false;
  if (!isOpen(&slot) || slot.operations->read == nullptr || window.bytes == nullptr ||
      window.capacity == 0) {
    return true;
  }
  // Only the stream read is known to stay at the end once it has found it: with the end-of-file
  // or the error indicator set, every further read of the stream delivers nothing.
  return slot.operations->read == readStream &&
         (slot.stream == nullptr || std::feof(slot.stream) != 0 || std::ferror(slot.stream) != 0);
}

namespace {

// The offset of the window's first byte: the stream stands just after the bytes it delivered.
std::int64_t windowOffset(const FileSlot& slot) {
  const off64_t after = ::ftello64(slot.stream);
  return after < 0 ? -1 : after - static_cast<std::int64_t>(slot.window.end);
}

}  // namespace

std::int64_t nextByteOffset(const FileSlot& slot) {
  const ReadWindow& window = slot.window;
  if (!isOpen(&slot) || slot.operations->read != readStream || slot.stream == nullptr ||
      slot.putBack.count != 0 || window.bytes == nullptr || window.capacity == 0 ||
      std::feof(slot.stream) != 0 || std::ferror(slot.stream) != 0) {
    return -1;
  }
  const std::int64_t base = windowOffset(slot);
  return base < 0 ? -1 : base + static_cast<std::int64_t>(window.start);
}

Status placeSlotAt(FileSlot& slot, std::int64_t offset) {
  const std::int64_t from = nextByteOffset(slot);
  if (from < 0 || offset < from) return Status::invalidCall;
  if (offset == from) return Status::ok;
  ReadWindow& window = slot.window;
  const std::int64_t base = windowOffset(slot);
  // Reading in order fills the window with `capacity` bytes at a time from where it stands, and
  // only when a byte is wanted: the piece that holds byte offset - 1 is the last one read.
  const auto capacity = static_cast<std::int64_t>(window.capacity);
  const std::int64_t target = base + (offset - 1 - base) / capacity * capacity;
  if (target != base || offset - base > static_cast<std::int64_t>(window.end)) {
    if (::fseeko64(slot.stream, target, SEEK_SET) != 0) return Status::invalidCall;
    refillWindow(slot);
  }
  window.start = std::min(static_cast<std::size_t>(offset - target), window.end);
  return Status::ok;
}

Status readSlotLine(FileSlot& slot, std::string& target) {
  target.clear();
  PutBackStore& store = slot.putBack;
  ReadWindow& window = slot.window;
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
    if (window.start == window.end) refillWindow(slot);
    available = window.end - window.start;
    return window.bytes.get() + window.start;
  };
  const auto advance = [&](std::size_t count) {
    if (fromStore) {
      store.count -= static_cast<int>(count);
    } else {
      window.start += count;
    }
  };
  return appendLine(target, ahead, advance) == LineFinish::lineFeed ? Status::ok
                                                                    : Status::endInsideLine;
}

}  // namespace specrange
