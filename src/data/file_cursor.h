#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/source_file.h"
#include "scan/field_scanner.h"

namespace specrange {

// A read position in a SourceFile with a window of its own. Fields are cut from it by the
// report's own field scanner; putting a byte back only steps the position back, since the
// scanner only ever returns the byte it has just read. The whole state between two fields is
// therefore one byte offset, which is what lets many cursors start anywhere in a file.
class FileCursor final : public ByteSource {
 public:
  FileCursor(const SourceFile& file, std::int64_t offset, std::size_t windowSize);

  int nextByte() override {
    if (start_ == end_ && fill() == 0) return endOfInput;
    return window_[start_++];
  }
  void putBack(int byte) override {
    if (byte >= 0 && byte <= 255 && start_ > 0) --start_;
  }

  std::int64_t offset() const { return windowOffset_ + static_cast<std::int64_t>(start_); }
  void seek(std::int64_t offset);
  bool atEnd() const { return offset() >= file_->size(); }

  // The bytes from the position on, at least `wanted` of them where the file has them (the
  // window slides first if it holds fewer). advance() moves past bytes taken from them.
  const unsigned char* ahead(std::size_t wanted, std::size_t& available);
  void advance(std::size_t count) { start_ += count; }

  // The rest of the line by the report's whole-line rules: up to the next LF, without it and
  // without a CR just before it (or a CR that is the file's last byte). False at the end of
  // the file with nothing taken, when there is no line at all.
  bool readLine(std::string& line);

 private:
  std::size_t fill();  // slides the window to the position and reads; bytes now ahead

  const SourceFile* file_;
  std::unique_ptr<unsigned char[]> window_;
  std::size_t capacity_;
  std::int64_t windowOffset_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace specrange
