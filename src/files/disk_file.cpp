#include "files/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "files/positioned_file.h"

namespace specrange {
namespace {

// Closes a descriptor that no file has taken over yet.
struct DescriptorGuard {
  int descriptor;
  ~DescriptorGuard() {
    if (descriptor >= 0) ::close(descriptor);
  }
  int release() { return std::exchange(descriptor, -1); }
};

// A disk slot's file, on a descriptor of its own. The slot's cursor reads it in order through
// the descriptor's own position, moving it as it goes, so that the position shows how far the
// file has been read (as tools that watch a reader's progress look at it); a seek happens only
// where the slot is placed past bytes counted on threads, and those threads read the same
// descriptor at their offsets without moving it.
class DiskSlotFile final : public PositionedFile {
 public:
  explicit DiskSlotFile(int descriptor) : anyOffset_(descriptor) {}
  DiskSlotFile(const DiskSlotFile&) = delete;
  DiskSlotFile& operator=(const DiskSlotFile&) = delete;
  ~DiskSlotFile() override { ::close(anyOffset_.descriptor()); }

  std::int64_t size() const override { return anyOffset_.size(); }
  // One thread only: the reads of the slot's cursor.
  std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                      std::size_t count) const override {
    const int descriptor = anyOffset_.descriptor();
    if (offset != position_) {
      if (::lseek64(descriptor, offset, SEEK_SET) != offset) return -1;
      position_ = offset;
    }
    // As for reads at an offset: only a read that delivers nothing is the end, and the bytes
    // before a read error are delivered.
    std::size_t delivered = 0;
    while (delivered < count) {
      const ssize_t got = ::read(descriptor, buffer + delivered, count - delivered);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0 && delivered == 0) return -1;
        break;
      }
      delivered += static_cast<std::size_t>(got);
      position_ += got;
    }
    return static_cast<std::int64_t>(delivered);
  }
  const PositionedFile& atAnyOffset() const { return anyOffset_; }

 private:
  DescriptorFile anyOffset_;
  mutable std::int64_t position_ = 0;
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

const PositionedFile* diskFile(const FileSlot& slot) {
  const auto* file = dynamic_cast<const DiskSlotFile*>(slot.file.get());
  return file == nullptr ? nullptr : &file->atAnyOffset();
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

  std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[diskWindowSize]);
  std::unique_ptr<PositionedFile> file(new (std::nothrow) DiskSlotFile(descriptor.descriptor));
  if (window == nullptr || file == nullptr) return Status::openRefused;
  descriptor.release();

  slot.size = size;
  slot.reader = FileCursor(*file, 0, window.get(), diskWindowSize);
  slot.window = std::move(window);
  slot.file = std::move(file);
  return Status::ok;
}

}  // namespace specrange
