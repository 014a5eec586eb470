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
  // read that delivers nothing is the end.
  std::size_t delivered = 0;
  while (delivered < count) {
    const ssize_t got = ::pread64(descriptor_, buffer + delivered, count - delivered,
                                  offset + static_cast<off64_t>(delivered));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    delivered += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(delivered);
}

}  // namespace specrange
