#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace specrange {

// The seams between the formats and the world: a format reads bytes from a ByteSource and
// writes them to a ByteSink, so that a test hands it a string and a command a file.

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to size bytes into `into`; 0 only at the end.
  virtual std::size_t read(char* into, std::size_t size) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Bytes already in memory. The view must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* into, std::size_t size) override;

 private:
  std::string_view bytes_;
};

class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace specrange
