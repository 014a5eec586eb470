#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_cursor.h"
#include "files/positioned_file.h"
#include "files/status.h"

namespace specrange {

// The numbered file slots of the process. A file is named by its number from open to close:
// 1 to 254 are the slots that can be opened, 0 is the console (its reads take standard input
// once prompted entry has set that up), and -1 is a slot that is never open. Nothing here
// writes to the console or reports an error: every operation returns a Status.
//
// Reading: a slot's bytes reach its readers through a FileCursor over the slot's file (a disk
// file read 64 KiB at a time at its offsets, or standard input read in order a byte at a time);
// the field reader and the line reader both take from the put-back store first and then from
// the cursor, so each continues exactly where the other stopped, and a bulk reader may scan the
// cursor's window in place (slot_reader.h).

enum class FileMode : std::uint8_t { none, binary, random, input, output, append };
enum class FileAccess : std::uint8_t { none, read, write, readWrite };
enum class FileLock : std::uint8_t { none, shared, read, write, readWrite };

// Bytes a reader has returned to the slot; the one put back last comes out first.
// bytes[count - 1] is the next byte to come out.
struct PutBackStore {
  static constexpr int capacity = 4;
  unsigned char bytes[capacity] = {};
  int count = 0;
};

struct FileSlot {
  FileMode mode = FileMode::none;
  std::int32_t recordLength = 0;
  std::int64_t size = 0;  // measured at open; -1 while not measured
  FileAccess access = FileAccess::none;
  FileLock lock = FileLock::none;
  PutBackStore putBack;
  // The slot's bytes; a slot is open exactly when it has a file, and closing it is dropping it.
  std::unique_ptr<PositionedFile> file;
  // The reader's window, allocated at open so that a lack of memory refuses the open.
  std::unique_ptr<unsigned char[]> window;
  FileCursor reader;
};

inline constexpr int consoleFileNumber = 0;
inline constexpr int reservedFileNumber = -1;
inline constexpr int firstFileNumber = 1;
inline constexpr int lastFileNumber = 254;

// The slot of a file number (0, -1 and 1 to 254), or nullptr for any other number.
FileSlot* slotForNumber(int fileNumber);
inline bool isOpen(const FileSlot* slot) { return slot != nullptr && slot->file != nullptr; }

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
