#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/byte_source.h"
#include "files/positioned_file.h"

namespace specrange {

// The one windowed reader over a positioned file: a read position with a window of bytes read
// at an offset and taken in order. Fields are cut from it by the field scanner; putting a byte
// back only steps the position back, since the scanner only ever returns the byte it has just
// read. The whole state between two fields is therefore one byte offset, which is what lets
// many cursors (the companion's value cursors, the threads of a chunked count) start anywhere
// in a file. The report's file slots read through one as well (slot_reader.h).
class FileCursor final : public ByteSource {
 public:
  // Over no file: every byte is the end of input.
  constexpr FileCursor() = default;
  // With a window of its own.
  FileCursor(const PositionedFile& file, std::int64_t offset, std::size_t windowSize);
  // With a window the caller owns and keeps for the cursor's life.
  FileCursor(const PositionedFile& file, std::int64_t offset, unsigned char* window,
             std::size_t windowSize);

  int nextByte() override {
    if (start_ == end_ && fill() == 0) return endOfInput;
    return window_[start_++];
  }
  void putBack(int byte) override {
    if (byte >= 0 && byte <= 255 && start_ > 0) --start_;
  }

  std::int64_t offset() const { return windowOffset_ + static_cast<std::int64_t>(start_); }
  // Where the window was last read from, and how many bytes each read asks for.
  std::int64_t windowOffset() const { return windowOffset_; }
  std::size_t capacity() const { return capacity_; }
  // The next byte taken is the one at offset; the window is kept where it holds it.
  void seek(std::int64_t offset);
  // The same, with the window read afresh: for a window its owner has used meanwhile.
  void restart(std::int64_t offset);
  bool atEnd() const { return file_ == nullptr || offset() >= file_->size(); }
  // A read found the end of the file or failed.
  bool ended() const { return ended_; }
  // The byte at offset when the window holds it, else -1: a look around the position that
  // costs no read.
  int heldByte(std::int64_t offset) const {
    if (offset < windowOffset_ || offset >= windowOffset_ + static_cast<std::int64_t>(end_)) {
      return -1;
    }
    return window_[static_cast<std::size_t>(offset - windowOffset_)];
  }

  // The bytes from the position on, at least `wanted` of them where the file has them (the
  // window slides first if it holds fewer). advance() moves past bytes taken from them.
  const unsigned char* ahead(std::size_t wanted, std::size_t& available);
  // The bytes from the position on that the window already holds, without a read.
  const unsigned char* held(std::size_t& available) const {
    available = end_ - start_;
    return window_ + start_;
  }
  void advance(std::size_t count) { start_ += count; }

  // The rest of the line by the whole-line rule (files/line_rule.h). False at the end of the
  // file with nothing taken, when there is no line at all.
  bool readLine(std::string& line);

 private:
  std::size_t fill();  // slides the window to the position and reads; bytes now ahead

  const PositionedFile* file_ = nullptr;
  std::unique_ptr<unsigned char[]> ownWindow_;
  unsigned char* window_ = nullptr;
  std::size_t capacity_ = 0;
  std::int64_t windowOffset_ = 0;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace specrange
