/*
 * Hands out a view's bytes by shrinking it from the front.
 */
#include "formats/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace specrange {

std::size_t MemoryInput::read(char* into, std::size_t size) {
  const std::size_t count = std::min(size, bytes_.size());
  // An empty view may hold null, which memcpy must not get.
  if (count > 0) std::memcpy(into, bytes_.data(), count);
  bytes_.remove_prefix(count);
  return count;
}

}  // namespace specrange
