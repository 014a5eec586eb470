#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace specrange {

// Formatting single-precision values against a picture mask such as "SWL=####.# EWL=####.#":
// literal text is written as it stands, each run of "#" with a "." receives the next value,
// right-aligned, rounded to its decimals, with the overflow form "%e+K" when too wide.

inline constexpr std::uint32_t lastItem = 0x80000000u;  // the statement ends after this value
inline constexpr std::uint32_t endTheLine = 0x1u;       // with lastItem: end the output line

// Where a statement's pieces go. Each literal run and each field text is one write of its own,
// so that every piece reaches the console as soon as it is known.
class PictureSink {
 public:
  virtual void writeText(std::string_view text) = 0;
  virtual void endLine() = 0;

 protected:
  ~PictureSink() = default;
};

// One statement in progress: the private copy of the mask and how far it has been consumed.
class PictureFormatter {
 public:
  // Takes a copy of the mask and starts at its beginning; a statement in progress is dropped.
  void start(std::string_view mask);
  // Writes the literal text before the next field, the value's field text and the literal text
  // after it. With lastItem the statement ends (and with endTheLine too, the line).
  void formatSingle(PictureSink& sink, float value, std::uint32_t itemFlags);
  bool inStatement() const { return !mask_.empty(); }

 private:
  std::string_view takeLiteral();
  std::string mask_;
  std::size_t position_ = 0;
};

// The calling thread's formatter, writing through writeText and endLine on the file number.
void startPicture(std::string_view mask);
void formatSingle(int fileNumber, float value, std::uint32_t itemFlags);

// The text of one numeric field with integerWidth "#" before the point and decimals after it.
std::string formatField(float value, int integerWidth, int decimals);

}  // namespace specrange
