#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_table.h"
#include "files/status.h"

namespace specrange {

// Taking bytes and lines out of an open slot: the put-back store first (last in, first out),
// then the read window, refilled through the slot's `read` operation. A slot that is not open
// (or was closed under a reader) simply has no more bytes.

// What readSlotByte gives when the slot has nothing more; never a byte value.
inline constexpr int noMoreBytes = 256;

// Empties the window and fills it again with one `read`; the number of bytes now in it, 0 at
// the end of the file, after a read error, or when the slot is not open.
std::size_t refillWindow(FileSlot& slot);

// The slow path of readSlotByte, once the store and the window are empty.
int readByteAfterRefill(FileSlot& slot);

// The next byte of the slot, 0 to 255, or noMoreBytes. Inline: the field scanner calls it for
// every byte, and most calls are served from the window without a call.
inline int readSlotByte(FileSlot& slot) {
  PutBackStore& store = slot.putBack;
  if (store.count > 0) return store.bytes[--store.count];
  ReadWindow& window = slot.window;
  if (window.start < window.end) return window.bytes[window.start++];
  return readByteAfterRefill(slot);
}

// storeFull when the store already holds its four bytes; the byte is then dropped.
inline Status putBackSlotByte(FileSlot& slot, unsigned char byte) {
  PutBackStore& store = slot.putBack;
  if (store.count >= PutBackStore::capacity) return Status::storeFull;
  store.bytes[store.count++] = byte;
  return Status::ok;
}

// True when the slot can deliver no byte any more: nothing put back, nothing left in the window,
// and no read can fill it again (the slot is not open, or its stream has met the end of the
// file or a read error, which a stream keeps until it is closed). A read operation of another
// kind that merely delivered nothing is not an end: a later read may deliver bytes again.
bool slotExhausted(const FileSlot& slot);

// Where the slot's next byte lies in its file: for a slot read through a stream that can tell its
// position, with nothing put back and neither the end of the file nor an error met yet; -1
// otherwise.
std::int64_t nextByteOffset(const FileSlot& slot);

// Makes the byte at offset, at or after nextByteOffset, the slot's next one, and leaves the
// stream, the window and the put-back store as taking every byte before it in order would have:
// the window holds the piece of the file that held the last of them. invalidCall, with nothing
// changed, where the slot cannot tell its position or its stream cannot move.
Status placeSlotAt(FileSlot& slot, std::int64_t offset);

// The line reader of every slot kind: replaces target with the bytes up to the next LF (put-back
// bytes first), without the LF and without a CR directly before it; a CR that is the last byte
// of the file is dropped too, and every other byte (CR and NUL included) is data. Lines have no
// length limit. endInsideLine when the file ended before an LF; the bytes taken are the line.
Status readSlotLine(FileSlot& slot, std::string& target);

}  // namespace specrange
