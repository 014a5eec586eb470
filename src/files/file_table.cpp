#include "files/file_table.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "files/disk_file.h"

namespace specrange {
namespace {

// Slots for -1 to 254, selected directly by number. Constant-initialised at namespace scope so
// that the table outlives the close-all run at process exit.
constexpr int slotCount = lastFileNumber - reservedFileNumber + 1;
constinit FileSlot slots[slotCount];

void clearSlot(FileSlot& slot) { slot = FileSlot{}; }

char upper(char byte) { return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : byte; }

bool sameText(std::string_view text, std::string_view upperCase) {
  if (text.size() != upperCase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(text[i]) != upperCase[i]) return false;
  }
  return true;
}

std::optional<FileMode> modeFromText(std::string_view text) {
  if (sameText(text, "B")) return FileMode::binary;
  if (sameText(text, "I")) return FileMode::input;
  if (sameText(text, "O")) return FileMode::output;
  if (sameText(text, "A")) return FileMode::append;
  if (sameText(text, "R")) return FileMode::random;
  return std::nullopt;
}

std::optional<FileAccess> accessFromText(std::string_view text, FileMode mode) {
  if (text.empty()) {
    switch (mode) {
      case FileMode::input: return FileAccess::read;
      case FileMode::output:
      case FileMode::append: return FileAccess::write;
      default: return FileAccess::none;
    }
  }
  if (sameText(text, "R")) return FileAccess::read;
  if (sameText(text, "W")) return FileAccess::write;
  if (sameText(text, "RW")) return FileAccess::readWrite;
  return std::nullopt;
}

std::optional<FileLock> lockFromText(std::string_view text, FileMode mode) {
  if (text.empty()) return mode == FileMode::input ? FileLock::shared : FileLock::write;
  if (sameText(text, "S")) return FileLock::shared;
  if (sameText(text, "R")) return FileLock::read;
  if (sameText(text, "W")) return FileLock::write;
  if (sameText(text, "RW")) return FileLock::readWrite;
  return std::nullopt;
}

std::int32_t effectiveRecordLength(FileMode mode, std::int32_t recordLength) {
  if (mode == FileMode::binary || mode == FileMode::append) return 0;
  return recordLength > 0 ? recordLength : 128;
}

bool isNumberedSlot(int fileNumber) {
  return fileNumber >= firstFileNumber && fileNumber <= lastFileNumber;
}

}  // namespace

FileSlot* slotForNumber(int fileNumber) {
  if (fileNumber < reservedFileNumber || fileNumber > lastFileNumber) return nullptr;
  return &slots[fileNumber - reservedFileNumber];
}

Status openFile(std::string_view mode, int fileNumber, std::string_view fileName,
                std::int32_t recordLength, std::string_view access, std::string_view lock) {
  if (!isNumberedSlot(fileNumber)) return Status::invalidCall;
  if (mode.size() != 1 || access.size() > 2 || lock.size() > 2) return Status::invalidCall;
  const std::optional<FileMode> fileMode = modeFromText(mode);
  if (!fileMode) return Status::invalidCall;
  const std::optional<FileAccess> fileAccess = accessFromText(access, *fileMode);
  if (!fileAccess) return Status::invalidCall;
  const std::optional<FileLock> fileLock = lockFromText(lock, *fileMode);
  if (!fileLock) return Status::invalidCall;

  FileSlot& slot = *slotForNumber(fileNumber);
  if (isOpen(&slot)) return Status::invalidCall;
  clearSlot(slot);
  slot.mode = *fileMode;
  slot.recordLength = effectiveRecordLength(*fileMode, recordLength);
  slot.access = *fileAccess;
  slot.lock = *fileLock;
  slot.size = -1;

  // The program only ever reads a spectrum file; the writing and record modes are accepted as
  // texts but open nothing, so no file can be created or changed through here.
  const Status opened =
      *fileMode == FileMode::input ? openDiskFileForInput(slot, fileName) : Status::invalidCall;
  if (opened != Status::ok) clearSlot(slot);
  return opened;
}

Status closeFile(int fileNumber) {
  if (fileNumber == consoleFileNumber) {
    closeAllFiles();
    return Status::ok;
  }
  FileSlot* slot = slotForNumber(fileNumber);
  if (!isOpen(slot)) return Status::invalidCall;
  clearSlot(*slot);
  return Status::ok;
}

void closeAllFiles() {
  for (int fileNumber = firstFileNumber; fileNumber <= lastFileNumber; ++fileNumber) {
    clearSlot(*slotForNumber(fileNumber));
  }
}

void useStandardInputForConsole() {
  FileSlot& console = *slotForNumber(consoleFileNumber);
  if (isOpen(&console)) return;
  // One byte per read: a pipe's writer may wait for our output before it sends the next
  // answer, so standard input is never asked for a byte before it is needed. The stream, and
  // with it standard input, belongs to the process: dropping the file leaves it open.
  std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[1]);
  std::unique_ptr<PositionedFile> file(new (std::nothrow) InOrderStream(stdin));
  if (window == nullptr || file == nullptr) return;
  console.mode = FileMode::input;
  console.access = FileAccess::read;
  console.lock = FileLock::shared;
  console.size = -1;
  console.reader = FileCursor(*file, 0, window.get(), 1);
  console.window = std::move(window);
  console.file = std::move(file);
}

}  // namespace specrange
