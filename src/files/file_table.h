#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "files/status.h"

namespace specrange {

// The numbered file slots of the process. A file is named by its number from open to close:
// 1 to 254 are the slots that can be opened, 0 is the console (its reads take standard input
// once prompted entry has set that up), and -1 is a slot that is never open. Nothing here
// writes to the console or reports an error: every operation returns a Status.
//
// Reading: a slot's bytes reach its readers through a read window that the slot's `read`
// operation fills (64 KiB per fill on disk, one byte on the console); the field reader and
// the line reader both take from the put-back store first and then from that window, so each
// continues exactly where the other stopped, and a bulk reader may scan the window's bytes in
// place (slot_reader.h).

enum class FileMode : std::uint8_t { none, binary, random, input, output, append };
enum class FileAccess : std::uint8_t { none, read, write, readWrite };
enum class FileLock : std::uint8_t { none, shared, read, write, readWrite };

struct FileSlot;

// What one kind of open file offers. A slot is open exactly when it has a table.
struct FileOperations {
  Status (*close)(FileSlot& slot);
  // Reads up to count bytes; count becomes the number delivered and the bytes not delivered are
  // zeroed. The end of the file and read errors simply deliver fewer bytes.
  Status (*read)(FileSlot& slot, unsigned char* buffer, std::size_t& count);
  // Replaces target with the next line; endInsideLine when the file ended before a line end.
  Status (*readLine)(FileSlot& slot, std::string& target);
};

// Bytes a reader has returned to the stream; the one put back last comes out first.
// bytes[count - 1] is the next byte to come out.
struct PutBackStore {
  static constexpr int capacity = 4;
  unsigned char bytes[capacity] = {};
  int count = 0;
};

// Bytes already delivered by the slot's `read` operation and not yet taken: bytes[start, end).
struct ReadWindow {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t capacity = 0;  // bytes asked of `read` per fill
  std::size_t start = 0;
  std::size_t end = 0;
};

struct FileSlot {
  FileMode mode = FileMode::none;
  std::int32_t recordLength = 0;
  std::int64_t size = 0;  // measured at open; -1 while not measured
  FileAccess access = FileAccess::none;
  FileLock lock = FileLock::none;
  PutBackStore putBack;
  const FileOperations* operations = nullptr;
  std::FILE* stream = nullptr;
  ReadWindow window;
  std::unique_ptr<char[]> streamBuffer;  // the stream's own buffer; outlives the stream
};

inline constexpr int consoleFileNumber = 0;
inline constexpr int reservedFileNumber = -1;
inline constexpr int firstFileNumber = 1;
inline constexpr int lastFileNumber = 254;

// The slot of a file number (0, -1 and 1 to 254), or nullptr for any other number.
FileSlot* slotForNumber(int fileNumber);
inline bool isOpen(const FileSlot* slot) { return slot != nullptr && slot->operations != nullptr; }

// Texts are compared without regard to letter case. Only mode "I" (read a text file) opens a
// file; a failed open leaves the slot cleared. invalidCall also for a file that cannot seek.
Status openFile(std::string_view mode, int fileNumber, std::string_view fileName,
                std::int32_t recordLength, std::string_view access, std::string_view lock);
// The one open the programs make: a text file to read, mode "I" with no record length, access
// or lock.
inline Status openForReading(int fileNumber, std::string_view fileName) {
  return openFile("I", fileNumber, fileName, 0, "", "");
}
// 0 closes every numbered file instead. The console is never closed.
Status closeFile(int fileNumber);
void closeAllFiles();

// Gives the console slot its read operation on standard input. Prompted entry does this once,
// when standard input is not a terminal.
void useStandardInputForConsole();

}  // namespace specrange
