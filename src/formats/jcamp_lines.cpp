/*
 * Cuts a byte source into lines ended by LF, CR LF or a lone CR, and hands them out as views into
 * one buffer that slides over the source. next searches the unread stretch [begin_, end_) and
 * calls fill when no line end lies in it. fill moves that stretch to the front, so buffer indexes
 * change, while base_ plus an index stays the source offset.
 */
#include "formats/jcamp_lines.h"

#include <algorithm>
#include <cstring>

namespace specrange {
namespace {

constexpr std::size_t pieceBytes = 1 << 16;

}  // namespace

JcampLines::JcampLines(ByteInput& source, std::size_t lineLimit)
    : source_(source), lineLimit_(lineLimit), buffer_(pieceBytes) {}

bool JcampLines::fill() {
  if (ended_) return false;
  // The move below shifts the buffer's contents, so the remembered LF position would point at the
  // wrong byte.
  lineFeedKnown_ = false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    base_ += static_cast<std::int64_t>(begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < pieceBytes) buffer_.resize(end_ + pieceBytes);
  const std::size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
  if (got == 0) ended_ = true;
  end_ += got;
  return got > 0;
}

bool JcampLines::next(std::string_view& line) {
  if (tooLong_) return false;
  std::size_t searched = begin_;
  for (;;) {
    const char* start = buffer_.data() + searched;
    const char* stop = buffer_.data() + end_;
    // The next LF is found once for all the CR-ended lines before it; a CR is looked for only
    // up to it.
    if (!lineFeedKnown_ || lineFeed_ < searched) {
      const void* lineFeed = std::memchr(start, '\n', end_ - searched);
      lineFeed_ =
          lineFeed != nullptr
              ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer_.data())
              : end_;
      lineFeedKnown_ = true;
    }
    const void* carriageReturn = std::memchr(start, '\r', lineFeed_ - searched);
    const char* found = carriageReturn != nullptr ? static_cast<const char*>(carriageReturn)
                                                  : buffer_.data() + lineFeed_;
    if (found != stop) {
      const auto at = static_cast<std::size_t>(found - buffer_.data());
      // A CR at the end of what has been read may be the first half of a CR LF.
      if (*found == '\r' && at + 1 == end_ && !ended_) {
        // fill may move the bytes, so the place is kept as a distance from begin_. At the source's
        // end ended_ gets set, and on the next pass this CR ends the line.
        const std::size_t offset = at - begin_;
        fill();
        searched = begin_ + offset;
        continue;
      }
      if (at - begin_ > lineLimit_) {
        tooLong_ = true;
        ++number_;
        return false;
      }
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      offset_ = base_ + static_cast<std::int64_t>(begin_);
      std::size_t after = at + 1;
      if (*found == '\r' && after < end_ && buffer_[after] == '\n') ++after;
      begin_ = after;
      ++number_;
      return true;
    }
    if (end_ - begin_ > lineLimit_) {
      tooLong_ = true;
      ++number_;
      return false;
    }
    // These bytes hold no line end, so the search goes on after them.
    const std::size_t offset = end_ - begin_;
    if (!fill()) {
      // A last line without an end still counts; an empty rest does not.
      if (begin_ == end_) return false;
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      offset_ = base_ + static_cast<std::int64_t>(begin_);
      begin_ = end_;
      ++number_;
      return true;
    }
    searched = begin_ + offset;
  }
}

}  // namespace specrange
