#pragma once

#include <cstddef>
#include <cstdint>

namespace specrange {

// Reading a file's bytes at any offset, from any thread, without moving the stream that reads it
// in order: what lets several threads count the fields of one file at once. Tests put bytes in
// memory (and read errors where they want them) behind the same interface.
class PositionedFile {
 public:
  virtual ~PositionedFile() = default;
  // The file's length now.
  virtual std::int64_t size() const = 0;
  // Reads up to count bytes from offset into buffer: the number delivered (fewer only at the end
  // of the file), or -1 after a read error. Safe to call from several threads at once.
  virtual std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                              std::size_t count) const = 0;
};

// An open descriptor of a regular file, read with pread.
class DescriptorFile final : public PositionedFile {
 public:
  explicit DescriptorFile(int descriptor) : descriptor_(descriptor) {}
  std::int64_t size() const override;
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                      std::size_t count) const override;

 private:
  int descriptor_;
};

}  // namespace specrange
