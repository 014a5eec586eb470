#include "files/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "files/slot_reader.h"

namespace specrange {
namespace {

constexpr std::size_t streamBufferSize = 8192;

Status closeStream(FileSlot& slot) {
  if (slot.stream != nullptr) std::fclose(slot.stream);
  slot.stream = nullptr;
  return Status::ok;
}

constexpr FileOperations diskFileOperations = {closeStream, readStream, readSlotLine};

// Closes a descriptor that no stream has taken over yet.
struct DescriptorGuard {
  int descriptor;
  ~DescriptorGuard() {
    if (descriptor >= 0) ::close(descriptor);
  }
  int release() { return std::exchange(descriptor, -1); }
};

// The file's length when the descriptor is a regular file whose end can be found, with the
// position back at its first byte; -1 otherwise (pipes, terminals, devices, directories).
off64_t regularFileSize(int descriptor) {
  struct stat64 status {};
  if (::fstat64(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  const off64_t end = ::lseek64(descriptor, 0, SEEK_END);
  if (end < 0 || ::lseek64(descriptor, 0, SEEK_SET) != 0) return -1;
  return end;
}

}  // namespace

std::string diskPath(std::string_view fileName) {
  std::string path(fileName.substr(0, fileName.find('\0')));
  for (char& byte : path) {
    if (byte == '\\') byte = '/';
  }
  return path;
}

Status readStream(FileSlot& slot, unsigned char* buffer, std::size_t& count) {
  if (slot.stream == nullptr) {
    count = 0;
    return Status::invalidCall;
  }
  // A stream in error has ended: reading it again would ask the platform once more for each
  // field or line still to come, and fail each time.
  const std::size_t delivered =
      std::ferror(slot.stream) != 0 ? 0 : std::fread(buffer, 1, count, slot.stream);
  std::memset(buffer + delivered, 0, count - delivered);
  count = delivered;
  return Status::ok;
}

int diskFileDescriptor(const FileSlot& slot) {
  if (slot.operations != &diskFileOperations || slot.stream == nullptr) return -1;
  return ::fileno(slot.stream);
}

Status openDiskFileForInput(FileSlot& slot, std::string_view fileName) {
  const std::string path = diskPath(fileName);
  // The name is opened once: everything after looks at this descriptor, so the file checked,
  // the size measured and the bytes read are one file whatever happens to the name meanwhile.
  // The open itself cannot block (a FIFO without a writer) nor take a terminal as the
  // controlling one.
  DescriptorGuard descriptor{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (descriptor.descriptor < 0) return Status::openRefused;
  if (afterNameOpened != nullptr) afterNameOpened();
  const off64_t size = regularFileSize(descriptor.descriptor);
  if (size < 0) return Status::invalidCall;
  const int flags = ::fcntl(descriptor.descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor.descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Status::invalidCall;
  }

  std::unique_ptr<char[]> streamBuffer(new (std::nothrow) char[streamBufferSize]);
  std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[diskWindowSize]);
  if (streamBuffer == nullptr || window == nullptr) return Status::openRefused;
  // No translation happens on this platform, so the readers see the bytes as stored.
  std::FILE* stream = ::fdopen(descriptor.descriptor, "r");
  if (stream == nullptr) return Status::openRefused;
  descriptor.release();
  std::setvbuf(stream, streamBuffer.get(), _IOFBF, streamBufferSize);

  slot.size = size;
  slot.streamBuffer = std::move(streamBuffer);
  slot.window.bytes = std::move(window);
  slot.window.capacity = diskWindowSize;
  slot.stream = stream;
  slot.operations = &diskFileOperations;
  return Status::ok;
}

}  // namespace specrange
