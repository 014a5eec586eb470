#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_table.h"

namespace specrange::fuzz {

// A numbered file slot whose bytes come from memory, handed to the slot's cursor in pieces
// whose sizes the fuzzer picks, so that refills fall anywhere inside a field, a line or a CR LF
// pair. The slot reads and reads lines exactly as a disk file's does; only the block read
// differs. It closes its slot when it goes.
class MemorySlot {
 public:
  // pieceSizes are used in turn (each at least 1); windowCapacity is what each fill asks for.
  MemorySlot(int fileNumber, std::string_view bytes, std::vector<std::size_t> pieceSizes,
             std::size_t windowCapacity);
  ~MemorySlot();
  MemorySlot(const MemorySlot&) = delete;
  MemorySlot& operator=(const MemorySlot&) = delete;

  FileSlot& slot() { return *slot_; }
  // Where the next byte that a reader takes stands in the bytes: the cursor's offset, less the
  // bytes waiting in the put-back store.
  std::size_t position() const;
  std::string_view bytes() const { return bytes_; }

 private:
  FileSlot* slot_;
  std::string bytes_;
};

// Piece sizes from fuzz bytes: each byte gives a size of 1 to 64, or the whole window for 0.
std::vector<std::size_t> pieceSizesFrom(std::string_view plan, std::size_t windowCapacity);

}  // namespace specrange::fuzz
