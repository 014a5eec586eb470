#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/file_table.h"
#include "files/status.h"

namespace specrange {

// Files on disk opened for reading, and the stream operations that they share with the console.

// Bytes asked of the stream per window fill. A request of the stream buffer's size or more
// goes past that buffer straight into the window, so each fill is one read of the file. With
// 64 KiB rather than 8 KiB per read, a 100 MB spectrum file is reported in two thirds of the
// time.
inline constexpr std::size_t diskWindowSize = 65536;

// The disk path of a file name: its bytes up to the first NUL, every backslash a slash.
std::string diskPath(std::string_view fileName);

// Opens the named file for reading text into a slot that the table has already filled with the
// mode, access and lock: ok, invalidCall when it is not a regular file whose end can be found
// (pipes, terminals, devices, directories), openRefused when the platform refuses it. On
// failure the slot's stream and operations stay unset.
Status openDiskFileForInput(FileSlot& slot, std::string_view fileName);

// The descriptor of the file that a disk slot reads, for reads at any offset; -1 for a slot of
// any other kind.
int diskFileDescriptor(const FileSlot& slot);

// Runs right after the name is opened, when set: a test changes what the name stands for there.
inline void (*afterNameOpened)() = nullptr;

// The block read of a slot's stream, used by disk files and the console alike. Once the stream
// has met a read error it delivers nothing more, as at the end of the file.
Status readStream(FileSlot& slot, unsigned char* buffer, std::size_t& count);

}  // namespace specrange
