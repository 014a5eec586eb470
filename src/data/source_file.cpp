#include "data/source_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

struct TemporaryFolder {
  std::string path;
  bool fromEnvironment = false;  // named by TMPDIR
};

TemporaryFolder temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') return {"/tmp", false};
  return {folder, true};
}

// An unnamed file in the temporary folder: gone as soon as it is closed.
int unnamedTemporaryFile(const TemporaryFolder& folder) {
  const int descriptor = ::open(folder.path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) return descriptor;
  std::string pattern = folder.path + "/spectra-XXXXXX";
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

// Standard input as the process has it: one descriptor that every "-" duplicates, so that a
// pipe is drained once and a second "-" sees the same bytes instead of what the first left.
struct StandardInput {
  std::mutex lock;
  bool taken = false;
  int descriptor = -1;     // the input itself when it is a regular file, else the copy
  std::int64_t start = 0;  // the input's offset when it was taken
  int error = 0;
  std::string failure;  // why it could not be copied, for standardInputNotCopied
};

StandardInput& standardInput() {
  static StandardInput input;
  return input;
}

// Copies a pipe or a terminal into an unnamed temporary file; the descriptor, or -1 with
// error set: the read's error number, or standardInputNotCopied with failure saying why and
// cause the system's error number.
int copyIntoTemporaryFile(int source, int& error, std::string& failure, int& cause) {
  const TemporaryFolder folder = temporaryFolder();
  const auto fail = [&](int reason) {
    error = standardInputNotCopied;
    cause = reason;
    failure = "cannot copy it into a temporary file in " + folder.path +
              (folder.fromEnvironment ? " (TMPDIR): " : ": ") + std::strerror(reason);
    return -1;
  };
  const int spool = unnamedTemporaryFile(folder);
  if (spool < 0) return fail(errno);
  unsigned char block[copyBlock];
  for (;;) {
    const ssize_t got = ::read(source, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      ::close(spool);
      return -1;
    }
    if (got == 0) return spool;
    if (!writeAll(spool, block, static_cast<std::size_t>(got))) {
      const int reason = errno;
      ::close(spool);
      return fail(reason);
    }
  }
}

int copyStandardInput(StandardInput& input) {
  int cause = 0;
  return copyIntoTemporaryFile(STDIN_FILENO, input.error, input.failure, cause);
}

// A named pipe (a FIFO, or the /dev/fd name of a shell's <(command)) is read as standard input
// is: copied whole, from the descriptor that found it a pipe. That descriptor was opened
// without waiting, so it waits here for its writer's first bytes (or its writer's end): a
// second open would wait for a writer, and a writer that came for the first descriptor, wrote
// and left, would never come again. 0, or the error number.
int copyNamedPipe(int descriptor, int& copy) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  // Until a writer has come, a read would end at once; poll waits for one.
  struct pollfd waiting {descriptor, POLLIN, 0};
  while (::poll(&waiting, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  int error = 0;
  int cause = 0;
  std::string failure;
  copy = copyIntoTemporaryFile(descriptor, error, failure, cause);
  // standardInputNotCopied's text is standard input's: a pipe's copy says the system's reason.
  return copy >= 0 ? 0 : error == standardInputNotCopied ? cause : error;
}

void takeStandardInput(StandardInput& input) {
  input.taken = true;
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0) {
    input.error = errno;
    return;
  }
  if (S_ISREG(status.st_mode)) {
    // Read from where the input stands, as a program reading it in order would: a shell may
    // have consumed a line of it before.
    const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    input.start = offset > 0 ? offset : 0;
    input.descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (input.descriptor < 0) input.error = errno;
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    input.error = EISDIR;
    return;
  }
  input.descriptor = copyStandardInput(input);
}

}  // namespace

SourceFile::SourceFile(SourceFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      start_(other.start_),
      size_(other.size_),
      readError_(other.readError()) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    start_ = other.start_;
    size_ = other.size_;
    readError_ = other.readError();
  }
  return *this;
}

SourceFile::~SourceFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int SourceFile::adopt(int descriptor, std::int64_t start) {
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
  start_ = std::min<std::int64_t>(start, status.st_size);
  size_ = status.st_size - start_;
  readError_ = 0;
  return 0;
}

int SourceFile::open(std::string_view name) {
  if (name == "-") {
    StandardInput& input = standardInput();
    const std::lock_guard<std::mutex> guard(input.lock);
    if (!input.taken) takeStandardInput(input);
    if (input.descriptor < 0) return input.error;
    const int copy = ::fcntl(input.descriptor, F_DUPFD_CLOEXEC, 0);
    return copy < 0 ? errno : adopt(copy, input.start);
  }
  // The same path as the report opens (backslashes as slashes, cut at a NUL), and the same
  // guard: a FIFO without a writer must not block the open, nor a terminal become ours.
  const std::string path = diskPath(name);
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
    int copy = -1;
    const int error = copyNamedPipe(descriptor, copy);
    ::close(descriptor);
    if (error != 0) return error;
    return adopt(copy);
  }
  return adopt(descriptor);
}

int SourceFile::openBytes(std::string_view bytes) {
  const int spool = unnamedTemporaryFile(temporaryFolder());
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
  const std::int64_t got = DescriptorFile(descriptor_)
                               .readAt(start_ + offset, buffer,
                                       std::min(count, static_cast<std::size_t>(size_ - offset)));
  if (got < 0) readError_.store(errno, std::memory_order_relaxed);
  return got;
}

std::string errorText(int error) {
  if (error == notRegularFile) return "Not a regular file";
  if (error == standardInputNotCopied) {
    StandardInput& input = standardInput();
    const std::lock_guard<std::mutex> guard(input.lock);
    return input.failure;
  }
  return std::strerror(error);
}

}  // namespace specrange
