#include "data/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "files/disk_file.h"

namespace specrange {
namespace {

constexpr std::size_t copyBlock = 65536;

bool writeAll(int descriptor, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// An unnamed file in the temporary folder: gone as soon as it is closed.
int unnamedTemporaryFile() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  const int descriptor = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) return descriptor;
  std::string pattern = std::string(folder) + "/spectra-XXXXXX";
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

}  // namespace

SourceFile::SourceFile(SourceFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      size_(other.size_),
      readError_(other.readError()) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
    readError_ = other.readError();
  }
  return *this;
}

SourceFile::~SourceFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int SourceFile::adopt(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return S_ISDIR(status.st_mode) ? EISDIR : notRegularFile;
  }
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = descriptor;
  size_ = status.st_size;
  readError_ = 0;
  return 0;
}

int SourceFile::open(std::string_view name) {
  if (name == "-") {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0) return errno;
    if (S_ISREG(status.st_mode)) {
      const int copy = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
      return copy < 0 ? errno : adopt(copy);
    }
    const int spool = unnamedTemporaryFile();
    if (spool < 0) return errno;
    unsigned char block[copyBlock];
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || (got > 0 && !writeAll(spool, block, static_cast<std::size_t>(got)))) {
        const int error = errno;
        ::close(spool);
        return error;
      }
      if (got == 0) break;
    }
    return adopt(spool);
  }
  // The same path as the report opens (backslashes as slashes, cut at a NUL), and the same
  // guard: a FIFO without a writer must not block the open, nor a terminal become ours.
  const std::string path = diskPath(name);
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  return adopt(descriptor);
}

int SourceFile::openBytes(std::string_view bytes) {
  const int spool = unnamedTemporaryFile();
  if (spool < 0) return errno;
  if (!writeAll(spool, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    const int error = errno;
    ::close(spool);
    return error;
  }
  return adopt(spool);
}

std::int64_t SourceFile::readAt(std::int64_t offset, unsigned char* buffer,
                                std::size_t count) const {
  if (offset < 0 || offset >= size_) return 0;
  const std::int64_t got = DescriptorFile(descriptor_).readAt(
      offset, buffer, std::min(count, static_cast<std::size_t>(size_ - offset)));
  if (got < 0) readError_.store(errno, std::memory_order_relaxed);
  return got;
}

std::string errorText(int error) {
  if (error == notRegularFile) return "Not a regular file";
  return std::strerror(error);
}

}  // namespace specrange
