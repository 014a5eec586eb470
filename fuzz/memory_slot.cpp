/*
 * Serves a string held in memory through a numbered file slot, cutting each block read short by a
 * repeating list of sizes. The constructor resets the slot and fills it with a file over the
 * bytes, a window and a cursor that refills from them; the destructor resets it again. The sizes
 * can be derived from input bytes.
 */
#include "memory_slot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "files/positioned_file.h"

namespace specrange::fuzz {
namespace {

// The bytes at any offset, each read delivering the next of the piece sizes at most.
class PieceFile final : public PositionedFile {
 public:
  PieceFile(std::string_view bytes, std::vector<std::size_t> pieceSizes)
      : bytes_(bytes), pieceSizes_(std::move(pieceSizes)) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                      std::size_t count) const override {
    // An offset past the end is clamped, so it delivers 0 bytes. With 10 bytes, sizes 3 and 5 and
    // a count of 8, successive reads give 3, 5, 2, then 0.
    const auto from = std::min(static_cast<std::size_t>(offset), bytes_.size());
    const std::size_t piece = pieceSizes_[nextPiece_++ % pieceSizes_.size()];
    const std::size_t delivered = std::min({count, piece, bytes_.size() - from});
    std::memcpy(buffer, bytes_.data() + from, delivered);
    return static_cast<std::int64_t>(delivered);
  }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> pieceSizes_;
  mutable std::size_t nextPiece_ = 0;
};

}  // namespace

MemorySlot::MemorySlot(int fileNumber, std::string_view bytes, std::vector<std::size_t> pieceSizes,
                       std::size_t windowCapacity)
    : slot_(slotForNumber(fileNumber)), bytes_(bytes) {
  // The list's size is a divisor in readAt, so it must not be empty.
  if (pieceSizes.empty()) pieceSizes.push_back(windowCapacity);
  *slot_ = FileSlot{};
  slot_->mode = FileMode::input;
  slot_->access = FileAccess::read;
  slot_->size = static_cast<std::int64_t>(bytes_.size());
  // The file views the slot's own copy in bytes_, which must outlive it.
  slot_->file = std::make_unique<PieceFile>(bytes_, std::move(pieceSizes));
  slot_->window = std::make_unique<unsigned char[]>(windowCapacity);
  slot_->reader = FileCursor(*slot_->file, 0, slot_->window.get(), windowCapacity);
}

MemorySlot::~MemorySlot() { *slot_ = FileSlot{}; }

std::size_t MemorySlot::position() const {
  return static_cast<std::size_t>(slot_->reader.offset()) -
         static_cast<std::size_t>(slot_->putBack.count);
}

std::vector<std::size_t> pieceSizesFrom(std::string_view plan, std::size_t windowCapacity) {
  std::vector<std::size_t> sizes;
  for (const char raw : plan) {
    const auto byte = static_cast<unsigned char>(raw);
    // 0, 65, 130 and 195 give the whole window; 66 gives 1.
    sizes.push_back(byte % 65 == 0 ? windowCapacity : byte % 65);
  }
  return sizes;
}

}  // namespace specrange::fuzz
