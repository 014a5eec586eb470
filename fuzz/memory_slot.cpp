#include "memory_slot.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "files/slot_reader.h"

namespace specrange::fuzz {
namespace {

MemorySlot* activeSlot = nullptr;

}  // namespace

MemorySlot::MemorySlot(int fileNumber, std::string_view bytes,
                       std::vector<std::size_t> pieceSizes, std::size_t windowCapacity)
    : slot_(slotForNumber(fileNumber)), bytes_(bytes), pieceSizes_(std::move(pieceSizes)) {
  static constexpr FileOperations memoryOperations = {closeSlot, readPiece, readSlotLine};
  if (pieceSizes_.empty()) pieceSizes_.push_back(windowCapacity);
  *slot_ = FileSlot{};
  slot_->mode = FileMode::input;
  slot_->access = FileAccess::read;
  slot_->size = static_cast<std::int64_t>(bytes_.size());
  slot_->window.bytes = std::make_unique<unsigned char[]>(windowCapacity);
  slot_->window.capacity = windowCapacity;
  slot_->operations = &memoryOperations;
  activeSlot = this;
}

MemorySlot::~MemorySlot() {
  *slot_ = FileSlot{};
  activeSlot = nullptr;
}

std::size_t MemorySlot::position() const {
  const ReadWindow& window = slot_->window;
  return delivered_ - (window.end - window.start) -
         static_cast<std::size_t>(slot_->putBack.count);
}

Status MemorySlot::readPiece(FileSlot&, unsigned char* buffer, std::size_t& count) {
  MemorySlot& self = *activeSlot;
  const std::size_t piece = self.pieceSizes_[self.nextPiece_++ % self.pieceSizes_.size()];
  const std::size_t delivered =
      std::min({count, piece, self.bytes_.size() - self.delivered_});
  std::memcpy(buffer, self.bytes_.data() + self.delivered_, delivered);
  std::memset(buffer + delivered, 0, count - delivered);
  self.delivered_ += delivered;
  count = delivered;
  return Status::ok;
}

Status MemorySlot::closeSlot(FileSlot& slot) {
  slot.operations = nullptr;
  return Status::ok;
}

std::vector<std::size_t> pieceSizesFrom(std::string_view plan, std::size_t windowCapacity) {
  std::vector<std::size_t> sizes;
  for (const char raw : plan) {
    const auto byte = static_cast<unsigned char>(raw);
    sizes.push_back(byte % 65 == 0 ? windowCapacity : byte % 65);
  }
  return sizes;
}

}  // namespace specrange::fuzz
