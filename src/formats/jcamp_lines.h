#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/byte_stream.h"

namespace specrange {

// The lines of a JCAMP-DX source, ended by LF, CR LF or CR alone, read in pieces so that a
// file of any size takes the same memory. A line longer than the limit stops the reading.
class JcampLines {
 public:
  JcampLines(ByteInput& source, std::size_t lineLimit);

  // The next line without its end, valid until the next call; false at the end or at a line
  // over the limit (tooLong tells which).
  bool next(std::string_view& line);
  std::int64_t number() const { return number_; }
  // Where the last line given begins in the source.
  std::int64_t offset() const { return offset_; }
  // Where the next line begins (at the end: the source's size).
  std::int64_t consumed() const { return base_ + static_cast<std::int64_t>(begin_); }
  bool tooLong() const { return tooLong_; }

 private:
  bool fill();

  ByteInput& source_;
  std::size_t lineLimit_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool tooLong_ = false;
  std::int64_t number_ = 0;
  std::int64_t base_ = 0;  // the source offset of buffer_[0]
  std::int64_t offset_ = 0;
  bool lineFeedKnown_ = false;
  std::size_t lineFeed_ = 0;  // the first LF at or after where the search began, or end_
};

}  // namespace specrange
