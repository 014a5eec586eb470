#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/positioned_file.h"

namespace specrange {

// One spectrum file, opened once by name and read by position, so that any number of readers
// (on any number of threads) can take bytes from it side by side without sharing a stream.
// A regular file is read as it is; "-" is standard input, which a pipe or a terminal first
// copies into an unnamed temporary file so that it can be read by position too, and a named
// pipe (a FIFO, or a shell's <(command)) is copied so as well. Devices and sockets are refused.
// Standard input is taken once per process: every "-" opened (on any thread) reads the same
// bytes, from where its offset stood when the first was opened.
class SourceFile final : public PositionedFile {
 public:
  SourceFile() = default;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  SourceFile(SourceFile&& other) noexcept;
  SourceFile& operator=(SourceFile&& other) noexcept;
  ~SourceFile() override;

  // 0, or the system's error number. A name that is neither a regular file nor a named pipe
  // (a device, a socket) gives notRegularFile; a directory gives EISDIR. A named pipe waits
  // for its writer and is read to its end.
  int open(std::string_view name);
  // Over bytes already in memory (tests, fuzzing): an unnamed temporary file holding them.
  int openBytes(std::string_view bytes);

  // The length when it was opened: the file is read as it was then.
  std::int64_t size() const override { return size_; }
  // Up to count bytes at offset, fewer at the end; -1 after a read error, which is kept
  // (readError) so that a command can report it instead of a silently short file.
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) const override;
  int readError() const { return readError_.load(std::memory_order_relaxed); }

 private:
  int adopt(int descriptor, std::int64_t start = 0);

  int descriptor_ = -1;
  std::int64_t start_ = 0;  // where the bytes begin in the descriptor's file
  std::int64_t size_ = 0;
  mutable std::atomic<int> readError_ = 0;
};

// The error number open gives for a name that is neither a regular file nor a directory.
inline constexpr int notRegularFile = -1;
// The error number open gives for "-" when standard input could not be copied into a temporary
// file; errorText names the folder and the system's reason.
inline constexpr int standardInputNotCopied = -2;

// The text of an error number from SourceFile, as a message names it.
std::string errorText(int error);

}  // namespace specrange
