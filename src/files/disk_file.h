#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/file_table.h"
#include "files/positioned_file.h"
#include "files/status.h"

namespace specrange {

// Files on disk opened for reading into a slot.

// Bytes asked of a disk file per window fill. With 64 KiB rather than 8 KiB per read, a 100 MB
// spectrum file is reported in two thirds of the time.
inline constexpr std::size_t diskWindowSize = 65536;

// The disk path of a file name: its bytes up to the first NUL, every backslash a slash.
std::string diskPath(std::string_view fileName);

// Opens the named file for reading text into a slot that the table has already filled with the
// mode, access and lock: ok, invalidCall when it is not a regular file whose end can be found
// (pipes, terminals, devices, directories), openRefused when the platform refuses it. On
// failure the slot stays without a file.
Status openDiskFileForInput(FileSlot& slot, std::string_view fileName);

// The file that a disk slot reads, which any thread may read at any offset; null for a slot of
// any other kind.
const PositionedFile* diskFile(const FileSlot& slot);

// Runs right after the name is opened, when set: a test changes what the name stands for there.
inline void (*afterNameOpened)() = nullptr;

}  // namespace specrange
