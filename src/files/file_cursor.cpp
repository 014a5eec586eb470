/*
 * Slides a window of bytes along a file. The position is windowOffset_ plus start_, and the bytes
 * from there up to end_ are unread. Reads call fill() when these run short; seek() reuses the
 * window where it can.
 */
#include "files/file_cursor.h"

#include <algorithm>

#include "files/line_rule.h"

namespace specrange {

FileCursor::FileCursor(const PositionedFile& file, std::int64_t offset, std::size_t windowSize)
    : file_(&file),
      ownWindow_(new unsigned char[std::max<std::size_t>(windowSize, 1)]),
      window_(ownWindow_.get()),
      capacity_(std::max<std::size_t>(windowSize, 1)),
      windowOffset_(offset) {}

FileCursor::FileCursor(const PositionedFile& file, std::int64_t offset, unsigned char* window,
                       std::size_t windowSize)
    : file_(&file), window_(window), capacity_(windowSize), windowOffset_(offset) {}

void FileCursor::seek(std::int64_t offset) {
  ended_ = false;
  // Holding 100 bytes from 1000, a seek to 1100 stays here: the window is used up, and the next
  // fill starts at 1100.
  if (offset >= windowOffset_ && offset <= windowOffset_ + static_cast<std::int64_t>(end_)) {
    start_ = static_cast<std::size_t>(offset - windowOffset_);
    return;
  }
  restart(offset);
}

void FileCursor::restart(std::int64_t offset) {
  ended_ = false;
  windowOffset_ = offset;
  start_ = 0;
  end_ = 0;
}

std::size_t FileCursor::fill() {
  // Taken before start_ is cleared, since offset() adds it; bytes still unread are read again.
  windowOffset_ = offset();
  start_ = 0;
  end_ = 0;
  if (ended_ || file_ == nullptr) return 0;
  const std::int64_t got = file_->readAt(windowOffset_, window_, capacity_);
  if (got <= 0) {
    ended_ = true;
    return 0;
  }
  end_ = static_cast<std::size_t>(got);
  return end_;
}

const unsigned char* FileCursor::ahead(std::size_t wanted, std::size_t& available) {
  if (end_ - start_ < std::min(wanted, capacity_)) fill();
  available = end_ - start_;
  return window_ + start_;
}

bool FileCursor::readLine(std::string& line) {
  line.clear();
  const std::int64_t from = offset();
  appendLine(
      line,
      [this](std::size_t& available) {
        if (start_ == end_) fill();
        available = end_ - start_;
        return window_ + start_;
      },
      [this](std::size_t count) { start_ += count; });
  // An empty line still moves past its LF, so the position, not the text, tells it from the end.
  return offset() != from;
}

}  // namespace specrange
