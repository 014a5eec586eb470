#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace specrange {

// The seams between the formats and the world: a format reads bytes from a ByteInput and
// writes them to a ByteOutput, so that a test hands it a string and a command a file.

class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Up to size bytes into `into`; 0 only at the end.
  virtual std::size_t read(char* into, std::size_t size) = 0;
};

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Bytes already in memory. The view must outlive the source.
class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* into, std::size_t size) override;

 private:
  std::string_view bytes_;
};

class StringOutput final : public ByteOutput {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace specrange
