#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace specrange {

// Reading a file's bytes at any offset, from any thread, without moving the position of the
// reader that takes it in order: what lets several threads count the fields of one file at once.
// Tests put bytes in memory (and read errors where they want them) behind the same interface.
class PositionedFile {
 public:
  virtual ~PositionedFile() = default;
  // The file's length now.
  virtual std::int64_t size() const = 0;
  // Reads up to count bytes from offset into buffer: the number delivered (fewer only at the end
  // of the file or where a read error follows), or -1 when a read error comes first. Safe to
  // call from several threads at once, except where a kind says otherwise.
  virtual std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                              std::size_t count) const = 0;
};

// An open descriptor of a regular file, read with pread.
class DescriptorFile final : public PositionedFile {
 public:
  explicit DescriptorFile(int descriptor) : descriptor_(descriptor) {}
  std::int64_t size() const override;
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) const override;
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

// A stream that can only be read in order, such as standard input from a pipe: readAt delivers
// the stream's next bytes whatever offset it is given, which serves a cursor that only ever
// reads on from where it stands. One thread only; its size is unknown (-1). Once the stream has
// met a read error it delivers nothing more, as at its end. The stream stays its owner's.
class InOrderStream final : public PositionedFile {
 public:
  explicit InOrderStream(std::FILE* stream) : stream_(stream) {}
  std::int64_t size() const override { return -1; }
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) const override;

 private:
  std::FILE* stream_;
};

}  // namespace specrange
