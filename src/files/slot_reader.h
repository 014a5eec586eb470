#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/byte_source.h"
#include "files/file_table.h"
#include "files/status.h"

namespace specrange {

// Taking bytes and lines out of an open slot: the put-back store first (last in, first out),
// then the slot's cursor over its file. A slot that is not open (or was closed under a reader)
// simply has no more bytes.

// What readSlotByte gives when the slot has nothing more; never a byte value.
inline constexpr int noMoreBytes = endOfInput;

// The next byte of the slot, 0 to 255, or noMoreBytes. Inline: the field scanner calls it for
// every byte, and most calls are served from the cursor's window without a call.
inline int readSlotByte(FileSlot& slot) {
  PutBackStore& store = slot.putBack;
  if (store.count > 0) return store.bytes[--store.count];
  return slot.reader.nextByte();
}

// storeFull when the store already holds its four bytes; the byte is then dropped.
inline Status putBackSlotByte(FileSlot& slot, unsigned char byte) {
  PutBackStore& store = slot.putBack;
  if (store.count >= PutBackStore::capacity) return Status::storeFull;
  store.bytes[store.count++] = byte;
  return Status::ok;
}

// True when the slot can deliver no byte any more: nothing put back, nothing left in the
// cursor's window, and no read can fill it again (the slot is not open, or a read of its file
// has met the end or an error: the slot does not ask the file again).
bool slotExhausted(const FileSlot& slot);

// Where the slot's next byte lies in its file: with nothing put back and neither the end of the
// file nor an error met yet; -1 otherwise.
std::int64_t nextByteOffset(const FileSlot& slot);

// Makes the byte at offset, at or after nextByteOffset, the slot's next one, and leaves the
// cursor as taking every byte before it in order would have: the window holds the piece of the
// file that held the last of them, so the reads that follow are the same. invalidCall,
// with nothing changed, where the slot cannot tell its position or its file cannot be read at
// any offset (standard input).
Status placeSlotAt(FileSlot& slot, std::int64_t offset);

// The line reader of every slot kind: replaces target with the bytes up to the next LF (put-back
// bytes first), without the LF and without a CR directly before it; a CR that is the last byte
// of the file is dropped too, and every other byte (CR and NUL included) is data. Lines have no
// length limit. endInsideLine when the file ended before an LF; the bytes taken are the line.
Status readSlotLine(FileSlot& slot, std::string& target);

}  // namespace specrange
