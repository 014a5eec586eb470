#include "files/slot_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/disk_file.h"

namespace specrange {

std::size_t refillWindow(FileSlot& slot) {
  ReadWindow& window = slot.window;
  window.start = 0;
  window.end = 0;
  if (!isOpen(&slot) || slot.operations->read == nullptr || window.bytes == nullptr) return 0;
  std::size_t count = window.capacity;
  if (slot.operations->read(slot, window.bytes.get(), count) != ok) return 0;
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
  if (from < 0 || offset < from) return invalidCall;
  if (offset == from) return ok;
  ReadWindow& window = slot.window;
  const std::int64_t base = windowOffset(slot);
  // Reading in order fills the window with `capacity` bytes at a time from where it stands, and
  // only when a byte is wanted: the piece that holds byte offset - 1 is the last one read.
  const auto capacity = static_cast<std::int64_t>(window.capacity);
  const std::int64_t target = base + (offset - 1 - base) / capacity * capacity;
  if (target != base || offset - base > static_cast<std::int64_t>(window.end)) {
    if (::fseeko64(slot.stream, target, SEEK_SET) != 0) return invalidCall;
    refillWindow(slot);
  }
  window.start = std::min(static_cast<std::size_t>(offset - target), window.end);
  return ok;
}

Status readSlotLine(FileSlot& slot, std::string& target) {
  target.clear();
  bool lineEnded = false;
  // The store's bytes count as the next bytes of the file, so they follow the same rules.
  PutBackStore& store = slot.putBack;
  while (!lineEnded && store.count > 0) {
    const unsigned char byte = store.bytes[--store.count];
    if (byte == '\n') {
      lineEnded = true;
    } else {
      target.push_back(static_cast<char>(byte));
    }
  }
  ReadWindow& window = slot.window;
  while (!lineEnded) {
    if (window.start == window.end && refillWindow(slot) == 0) break;
    const unsigned char* from = window.bytes.get() + window.start;
    const std::size_t available = window.end - window.start;
    const auto* lineEnd = static_cast<const unsigned char*>(std::memchr(from, '\n', available));
    const std::size_t taken =
        lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - from) : available;
    target.append(reinterpret_cast<const char*>(from), taken);
    window.start += taken;
    if (lineEnd != nullptr) {
      ++window.start;
      lineEnded = true;
    }
  }
  // A CR is data anywhere in the line except directly before the LF or as the file's very last
  // byte; the line is not cut into pieces, so a CR deep inside a long line stays where it is.
  if (!target.empty() && target.back() == '\r') target.pop_back();
  return lineEnded ? ok : endInsideLine;
}

}  // namespace specrange
