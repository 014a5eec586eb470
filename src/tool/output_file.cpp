#include "tool/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "data/source_file.h"
#include "files/disk_file.h"
#include "tool/progress.h"

namespace specrange {
namespace {

constexpr std::size_t bufferLimit = 256 << 10;

// ---- Files to remove when a signal ends the process ------------------------------------------
//
// The handler may run on any thread at any moment, so it only reads these fixed slots: a
// folder descriptor published last (release) and a name in a static buffer, removed with
// unlinkat, which is async-signal-safe. A temporary file's slot is published before the file is
// created and withdrawn only after the file was renamed or removed, so a signal in between finds
// at worst a name that is gone.

struct RemovalSlot {
  std::atomic<bool> taken = false;
  std::atomic<int> folder = -1;
  char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// More outputs at once than any command has (convert writes one per job, at most
// maxOutputsAtOnce); one beyond them is simply not removed on a signal.
std::array<RemovalSlot, OutputFile::maxOutputsAtOnce + 4> removalSlots;

constexpr std::array<int, 3> endingSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, endingSignals.size()> previousActions;

extern "C" void removePendingFilesAndEnd(int signalNumber) {
  const int savedErrno = errno;
  for (RemovalSlot& slot : removalSlots) {
    const int folder = slot.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  // The action the process had before (normally the default, which ends it); the signal is
  // blocked while this handler runs and is delivered again as it returns.
  for (std::size_t i = 0; i < endingSignals.size(); ++i) {
    if (endingSignals[i] == signalNumber) ::sigaction(signalNumber, &previousActions[i], nullptr);
  }
  ::raise(signalNumber);
  errno = savedErrno;
}

void installHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
      ::sigaction(endingSignals[i], nullptr, &previousActions[i]);
      // A signal the process was started ignoring (nohup) stays ignored.
      if (previousActions[i].sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = removePendingFilesAndEnd;
      sigemptyset(&action.sa_mask);
      for (const int other : endingSignals) sigaddset(&action.sa_mask, other);
      // No SA_RESTART: a blocking read interrupted by the signal returns, which is where a
      // runtime that defers handlers (ThreadSanitizer's) gets to run this one.
      action.sa_flags = 0;
      ::sigaction(endingSignals[i], &action, nullptr);
    }
  });
}

int publishForRemoval(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  installHandlers();
  for (std::size_t i = 0; i < removalSlots.size(); ++i) {
    RemovalSlot& slot = removalSlots[i];
    if (slot.taken.exchange(true, std::memory_order_acq_rel)) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.folder.store(folder, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void withdrawFromRemoval(int index) {
  if (index < 0) return;
  RemovalSlot& slot = removalSlots[static_cast<std::size_t>(index)];
  slot.folder.store(-1, std::memory_order_release);
  slot.taken.store(false, std::memory_order_release);
}

// ---- Names ------------------------------------------------------------------------------------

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

// The descriptor a name such as /dev/fd/1 or /proc/self/fd/1 stands for, or -1.
int descriptorNamed(std::string_view path) {
  const std::string ownFolder = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(ownFolder)}) {
    if (!path.starts_with(folder)) continue;
    const std::string_view digits = path.substr(folder.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return -1;
    }
    return std::atoi(std::string(digits).c_str());
  }
  return -1;
}

// Where a chain of symbolic links ends (the name itself when it is not a link); the last name
// need not exist, as a shell redirection creates what a dangling link names. A chain through a
// descriptor's name (/dev/stdout leads to /proc/self/fd/1) ends there: that names the open
// descriptor, with its offset and append mode, not whichever file it happens to be open on.
struct LinkEnd {
  std::string path;
  int descriptor = -1;
};

LinkEnd followLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    if (const int descriptor = descriptorNamed(path); descriptor >= 0) return {path, descriptor};
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {path};
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return {path};
    target.resize(static_cast<std::size_t>(length));
    if (target.front() == '/') {
      path = std::move(target);
    } else {
      std::string joined = folderOf(path);
      joined += '/';
      joined += target;
      path = std::move(joined);
    }
  }
  return {path};
}

// Six letters or digits, different in every call and every process.
std::string randomSuffix() {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned long> counter = 0;
  std::array<unsigned char, 6> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(bytes.size())) {
    unsigned long mixed = (static_cast<unsigned long>(::getpid()) << 20) ^
                          static_cast<unsigned long>(std::time(nullptr)) ^
                          (++counter * 2654435761UL);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed);
      mixed = mixed * 6364136223846793005UL + 1442695040888963407UL;
    }
  }
  std::string suffix;
  for (const unsigned char byte : bytes) suffix += letters[byte % (sizeof letters - 1)];
  return suffix;
}

// Files whose contents an output would overwrite: not streams such as terminals or pipes,
// which are read and written as two separate flows.
bool holdsData(const struct stat& status) {
  return S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

bool isOneOf(const struct stat& output, std::span<const std::string> inputs) {
  if (!holdsData(output)) return false;
  for (const std::string& input : inputs) {
    struct stat status {};
    const int result =
        input == "-" ? ::fstat(STDIN_FILENO, &status) : ::stat(diskPath(input).c_str(), &status);
    if (result == 0 && status.st_dev == output.st_dev && status.st_ino == output.st_ino) {
      return true;
    }
  }
  return false;
}

// The temporary file's owner, group and mode made the old file's. False when the process may
// not give them (the owner is someone else, or a group it is not in).
bool takeOwnerAndMode(int descriptor, const struct stat& old) {
  struct stat now {};
  if (::fstat(descriptor, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // After the owner, which clears the set-user and set-group bits.
  return ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

// A folder to make, rename and remove names in. One the user may write but not list is still
// such a folder, reached by path only (and then not synced).
int openFolder(const std::string& path) {
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0 || errno != EACCES) return folder;
  return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool unwritableFolder(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

std::string OutputFile::libraryPath() {
  switch (target_) {
    case Target::temporary:
    case Target::createdFile:
      return "/proc/self/fd/" + std::to_string(folder_) + "/" + pendingName_;
    case Target::existingFile:
      startWriting();
      return "/proc/self/fd/" + std::to_string(descriptor_);
    case Target::standardOutput:
    case Target::stream: return {};
  }
  return {};
}

std::string outputErrorText(int error) {
  if (error == OutputFile::isAnInput) return "the output is one of the input files";
  return errorText(error);
}

OutputFile::~OutputFile() {
  if (target_ != Target::standardOutput && descriptor_ >= 0) ::close(descriptor_);
  if (!pendingName_.empty()) ::unlinkat(folder_, pendingName_.c_str(), 0);
  forgetPending();
}

void OutputFile::forgetPending() {
  withdrawFromRemoval(removalSlot_);
  removalSlot_ = -1;
  pendingName_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

int OutputFile::open(std::string_view name, std::span<const std::string> inputs) {
  struct stat status {};
  if (name.empty() || name == "-") {
    target_ = Target::standardOutput;
    descriptor_ = STDOUT_FILENO;
    if (::isatty(STDOUT_FILENO) == 1) Progress::outputToTerminal();
    if (::fstat(STDOUT_FILENO, &status) == 0 && isOneOf(status, inputs)) return isAnInput;
    return 0;
  }
  const std::string path(name);
  shownName_ = path;
  const LinkEnd end = followLinks(path);
  if (end.descriptor >= 0) return openDescriptor(end.descriptor, inputs);
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return errno;
    return openThroughTemporary(end.path, nullptr);
  }
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (isOneOf(status, inputs)) return isAnInput;
  if (!S_ISREG(status.st_mode)) return openInPlace(path, Target::stream);
  // A file its owner made read-only is not replaced behind that owner's back, any more than a
  // shell redirection would write it.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  // A name that leads to the file other than by links of names (/proc/self/fd/N) has no folder
  // to put a temporary file in.
  struct stat found {};
  if (::lstat(end.path.c_str(), &found) != 0 || found.st_dev != status.st_dev ||
      found.st_ino != status.st_ino) {
    return openInPlace(path, Target::existingFile);
  }
  return openThroughTemporary(end.path, &status);
}

int OutputFile::openDescriptor(int descriptor, std::span<const std::string> inputs) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (isOneOf(status, inputs)) return isAnInput;
  descriptor_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (descriptor_ < 0) return errno;
  target_ = Target::stream;
  return 0;
}

int OutputFile::openThroughTemporary(const std::string& path, const struct ::stat* existing) {
  const std::string base = baseOf(path);
  if (base.empty()) return EISDIR;
  folder_ = openFolder(folderOf(path));
  if (folder_ < 0) return errno;
  // Never more open than the result: an existing file's owner bits until its owner and group
  // are set, a new file's mode as the umask makes it.
  const mode_t mode = existing != nullptr ? (existing->st_mode & 0700) : 0666;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    pendingName_ = "." + base + "." + randomSuffix();
    // Published before it is created, so that a signal cannot fall between the two and leave
    // the file behind; withdrawn again when the name could not be made ours. (The name is
    // random: that a signal in that moment finds another file of the same name is not a case.)
    removalSlot_ = publishForRemoval(folder_, pendingName_);
    descriptor_ = ::openat(folder_, pendingName_.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    error = descriptor_ < 0 ? errno : 0;
    if (error != 0) {
      withdrawFromRemoval(removalSlot_);
      removalSlot_ = -1;
    }
  }
  if (error != 0) {
    pendingName_.clear();
    if (error == ENAMETOOLONG) {
      return openInPlace(path, existing != nullptr ? Target::existingFile : Target::createdFile);
    }
    forgetPending();
    if (existing != nullptr && unwritableFolder(error)) {
      return openInPlace(path, Target::existingFile);
    }
    return error;
  }
  if (existing != nullptr && !takeOwnerAndMode(descriptor_, *existing)) {
    // Renaming would hand the file to this user: write it where it is, as its owner has it.
    ::close(descriptor_);
    descriptor_ = -1;
    ::unlinkat(folder_, pendingName_.c_str(), 0);
    forgetPending();
    return openInPlace(path, Target::existingFile);
  }
  target_ = Target::temporary;
  finalName_ = base;
  return 0;
}

int OutputFile::openInPlace(const std::string& path, Target target) {
  target_ = target;
  if (target == Target::createdFile) {
    if (folder_ < 0) folder_ = openFolder(folderOf(path));
    if (folder_ < 0) return errno;
    const std::string base = baseOf(path);
    descriptor_ =
        ::openat(folder_, base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
      const int error = errno;
      forgetPending();
      return error;
    }
    pendingName_ = base;
    removalSlot_ = publishForRemoval(folder_, pendingName_);
    return 0;
  }
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  truncatePending_ = target == Target::existingFile;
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

void OutputFile::startWriting() {
  if (!truncatePending_ || error_ != 0) return;
  truncatePending_ = false;
  if (::ftruncate(descriptor_, 0) != 0) error_ = errno;
}

void OutputFile::writeDirectly(std::string_view bytes) {
  if (!bytes.empty()) startWriting();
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

bool OutputFile::canStartOver() const {
  return target_ == Target::temporary || target_ == Target::createdFile ||
         target_ == Target::existingFile;
}

int OutputFile::startOver() {
  if (!canStartOver()) return ESPIPE;
  buffer_.clear();
  if (error_ != 0 || truncatePending_) return error_;  // (nothing reached the file yet)
  if (::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) != 0) error_ = errno;
  return error_;
}

int OutputFile::finish() {
  flush();
  startWriting();
  if (target_ == Target::standardOutput || target_ == Target::stream) return error_;
  // On disk before the name points at it, so that a crash cannot leave an empty file there.
  if (error_ == 0 && ::fsync(descriptor_) != 0 && errno != EINVAL) error_ = errno;
  if (descriptor_ >= 0 && ::close(descriptor_) != 0 && error_ == 0) error_ = errno;
  descriptor_ = -1;
  if (error_ != 0) return error_;
  if (target_ == Target::temporary &&
      ::renameat(folder_, pendingName_.c_str(), folder_, finalName_.c_str()) != 0) {
    error_ = errno;
    return error_;
  }
  // The new name itself on disk; a file system that cannot sync a folder has nothing to do.
  if (folder_ >= 0 && ::fsync(folder_) != 0 && errno != EINVAL && errno != EBADF) error_ = errno;
  target_ = Target::stream;  // finished: nothing left to remove or close
  pendingName_.clear();
  forgetPending();
  return error_;
}

}  // namespace specrange
