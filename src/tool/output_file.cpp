#include "tool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace specrange {
namespace {

constexpr std::size_t bufferLimit = 256 << 10;

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a newly created file gets: what the umask leaves of 0666.
mode_t createdFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() {
  if (ownsDescriptor_ && descriptor_ >= 0) ::close(descriptor_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

int OutputFile::open(std::string_view name) {
  if (name.empty() || name == "-") {
    descriptor_ = STDOUT_FILENO;
    return 0;
  }
  target_ = std::string(name);
  shownName_ = target_;
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    descriptor_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) return errno;
    ownsDescriptor_ = true;
    target_.clear();
    return 0;
  }
  std::string pattern = folderOf(target_) + "/." + baseOf(target_) + ".XXXXXX";
  descriptor_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  ownsDescriptor_ = true;
  temporary_ = pattern;
  ::fchmod(descriptor_, createdFileMode());
  return 0;
}

void OutputFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > bufferLimit) flush();
  if (bytes.size() >= bufferLimit) {
    writeDirectly(bytes);
    return;
  }
  buffer_.append(bytes);
}

void OutputFile::flush() {
  writeDirectly(buffer_);
  buffer_.clear();
}

void OutputFile::writeDirectly(std::string_view bytes) {
  const char* from = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && error_ == 0) {
    const ssize_t written = ::write(descriptor_, from, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE) {
      // Nobody reads any more: end as the standard tools do, without a message.
      std::signal(SIGPIPE, SIG_DFL);
      std::raise(SIGPIPE);
      std::_Exit(128 + SIGPIPE);
    }
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      break;
    }
    from += written;
    left -= static_cast<std::size_t>(written);
  }
}

int OutputFile::finish() {
  flush();
  if (error_ == 0 && !temporary_.empty()) {
    if (::close(descriptor_) != 0) error_ = errno;
    ownsDescriptor_ = false;
    descriptor_ = -1;
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ == 0) temporary_.clear();
  }
  return error_;
}

}  // namespace specrange
