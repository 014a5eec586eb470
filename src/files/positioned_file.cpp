#include "files/positioned_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace specrange {

std::int64_t DescriptorFile::size() const {
  struct stat64 status {};
  if (::fstat64(descriptor_, &status) != 0) return -1;
  return status.st_size;
}

std::int64_t DescriptorFile::readAt(std::int64_t offset, unsigned char* buffer,
                                    std::size_t count) const {
  // A read may deliver less than asked before the end (a signal, some file systems); only a
  // read that delivers nothing is the end. Bytes delivered before a read error are kept: the
  // next read, at the offset after them, meets the error again.
  std::size_t delivered = 0;
  while (delivered < count) {
    const ssize_t got = ::pread64(descriptor_, buffer + delivered, count - delivered,
                                  offset + static_cast<off64_t>(delivered));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return delivered > 0 ? static_cast<std::int64_t>(delivered) : -1;
    if (got == 0) break;
    delivered += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(delivered);
}

std::int64_t InOrderStream::readAt(std::int64_t, unsigned char* buffer, std::size_t count) const {
  // A stream in error has ended: reading it again would ask the platform once more for each
  // field or line still to come, and fail each time.
  if (stream_ == nullptr || std::ferror(stream_) != 0) return 0;
  return static_cast<std::int64_t>(std::fread(buffer, 1, count, stream_));
}

}  // namespace specrange
