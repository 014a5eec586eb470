/*
 * Reads a file through a sliding window, so that fields and lines can be cut without a system call
 * per byte. Each refill starts at the current position, and seek itself reads nothing.
 */
#include "data/file_cursor.h"

#include <algorithm>
#include <cstring>

#include "files/line_rule.h"

namespace specrange {

FileCursor::FileCursor(const SourceFile& file, std::int64_t offset, std::size_t windowSize)
    : file_(&file),
      window_(new unsigned char[std::max<std::size_t>(windowSize, 1)]),
      capacity_(std::max<std::size_t>(windowSize, 1)),
      windowOffset_(offset) {}

void FileCursor::seek(std::int64_t offset) {
  if (offset >= windowOffset_ && offset <= windowOffset_ + static_cast<std::int64_t>(end_)) {
    start_ = static_cast<std::size_t>(offset - windowOffset_);
    return;
  }
  windowOffset_ = offset;
  start_ = 0;
  end_ = 0;
}

std::size_t FileCursor::fill() {
  // Must come before start_ is cleared, since offset() adds the two.
  windowOffset_ = offset();
  start_ = 0;
  const std::int64_t got = file_->readAt(windowOffset_, window_.get(), capacity_);
  end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  return end_;
}

const unsigned char* FileCursor::ahead(std::size_t wanted, std::size_t& available) {
  // The window's capacity is the limit: asking for 4096 bytes of a 1000-byte window gives at most
  // 1000.
  if (end_ - start_ < std::min(wanted, capacity_)) fill();
  available = end_ - start_;
  return window_.get() + start_;
}

bool FileCursor::readLine(std::string& line) {
  line.clear();
  const std::int64_t from = offset();
  appendLine(
      line,
      [this](std::size_t& available) {
        if (start_ == end_) fill();
        available = end_ - start_;
        return window_.get() + start_;
      },
      [this](std::size_t count) { start_ += count; });
  // An empty line still moves past its LF, so it counts as a line.
  return offset() != from;
}

}  // namespace specrange
