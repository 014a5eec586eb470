#include "files/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "files/slot_reader.h"

namespace specrange {
namespace {

constexpr std::size_t streamBufferSize = 8192;

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using StreamGuard = std::unique_ptr<std::FILE, StreamCloser>;

Status closeStream(FileSlot& slot) {
  if (slot.stream != nullptr) std::fclose(slot.stream);
  slot.stream = nullptr;
  return ok;
}

constexpr FileOperations diskFileOperations = {closeStream, readStream, readSlotLine};

// A blocking open of a FIFO without a writer would wait for one, and a terminal or a device
// cannot be measured, so the path is looked at first through a descriptor that cannot block or
// become the controlling terminal. Only a regular file whose end can be found goes on.
Status checkSeekableRegularFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return openRefused;
  struct stat status {};
  const bool seekable = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                        ::lseek(descriptor, 0, SEEK_END) >= 0;
  ::close(descriptor);
  return seekable ? ok : invalidCall;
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
    return invalidCall;
  }
  const std::size_t delivered = std::fread(buffer, 1, count, slot.stream);
  std::memset(buffer + delivered, 0, count - delivered);
  count = delivered;
  return ok;
}

Status openDiskFileForInput(FileSlot& slot, std::string_view fileName) {
  const std::string path = diskPath(fileName);
  if (const Status checked = checkSeekableRegularFile(path); checked != ok) return checked;

  StreamGuard stream(fopen64(path.c_str(), "rb"));
  if (stream == nullptr) return openRefused;
  if (fseeko64(stream.get(), 0, SEEK_END) != 0) return invalidCall;
  const auto end = ftello64(stream.get());
  if (end < 0) return invalidCall;
  // The second open replaces the first on the same stream and reads from the first byte; no
  // translation happens on this platform, so the readers see the bytes as stored.
  stream.reset(freopen64(path.c_str(), "rt", stream.release()));
  if (stream == nullptr) return openRefused;

  std::unique_ptr<char[]> streamBuffer(new (std::nothrow) char[streamBufferSize]);
  std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[diskWindowSize]);
  if (streamBuffer == nullptr || window == nullptr) return openRefused;
  std::setvbuf(stream.get(), streamBuffer.get(), _IOFBF, streamBufferSize);

  slot.size = end;
  slot.streamBuffer = std::move(streamBuffer);
  slot.window.bytes = std::move(window);
  slot.window.capacity = diskWindowSize;
  slot.stream = stream.release();
  slot.operations = &diskFileOperations;
  return ok;
}

}  // namespace specrange
