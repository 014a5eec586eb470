#pragma once

namespace specrange {

// The bytes a field is cut from, one at a time: a file slot, a typed line, a cursor over a
// file, or a byte string in a test.

// What nextByte gives when the source has nothing more; never a byte of the text.
inline constexpr int endOfInput = 256;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int nextByte() = 0;          // 0 to 255, or endOfInput
  virtual void putBack(int byte) = 0;  // the next nextByte delivers it again
};

}  // namespace specrange
