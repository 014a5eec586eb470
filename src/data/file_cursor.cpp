#include "data/file_cursor.h"

#include <algorithm>
#include <cstring>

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
  windowOffset_ = offset();
  start_ = 0;
  end_ = file_->readAt(windowOffset_, window_.get(), capacity_);
  return end_;
}

const unsigned char* FileCursor::ahead(std::size_t wanted, std::size_t& available) {
  if (end_ - start_ < std::min(wanted, capacity_)) fill();
  available = end_ - start_;
  return window_.get() + start_;
}

bool FileCursor::readLine(std::string& line) {
  line.clear();
  bool taken = false;
  for (;;) {
    if (start_ == end_ && fill() == 0) break;
    taken = true;
    const unsigned char* from = window_.get() + start_;
    const std::size_t available = end_ - start_;
    const auto* lineEnd = static_cast<const unsigned char*>(std::memchr(from, '\n', available));
    const std::size_t length =
        lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - from) : available;
    line.append(reinterpret_cast<const char*>(from), length);
    start_ += length;
    if (lineEnd != nullptr) {
      ++start_;
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return taken;
}

}  // namespace specrange
