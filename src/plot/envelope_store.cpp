#include "plot/envelope_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace specrange::plot {

namespace {

std::size_t bytesOf(std::size_t bins) { return bins * sizeof(ColumnEnvelope); }

}  // namespace

EnvelopeStore::EnvelopeStore(int binsPerSpectrum, std::size_t memoryBudget, std::string folder)
    : binsPerSpectrum_(binsPerSpectrum), memoryBudget_(memoryBudget), folder_(std::move(folder)) {
  if (folder_.empty()) {
    const char* temporary = std::getenv("TMPDIR");
    folder_ = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  }
}

EnvelopeStore::~EnvelopeStore() {
  if (file_ >= 0) ::close(file_);
}

bool EnvelopeStore::openTemporaryFile(std::string& error) {
  file_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, removed at once.
    std::string name = folder_ + "/spectra-plot-XXXXXX";
    file_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (file_ >= 0) ::unlink(name.c_str());
  }
  if (file_ < 0) {
    error = "cannot make a temporary file in " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool EnvelopeStore::append(std::span<const ColumnEnvelope> bins, std::string& error) {
  const std::size_t kept =
      static_cast<std::size_t>(inMemory_ + 1) * static_cast<std::size_t>(binsPerSpectrum_);
  if (file_ < 0 && bytesOf(kept) <= memoryBudget_) {
    memory_.insert(memory_.end(), bins.begin(), bins.end());
    ++inMemory_;
    ++count_;
    return true;
  }
  if (file_ < 0 && !openTemporaryFile(error)) return false;
  const auto* bytes = reinterpret_cast<const char*>(bins.data());
  std::size_t left = bytesOf(bins.size());
  while (left > 0) {
    const ssize_t written = ::write(file_, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = "cannot write a temporary file in " + folder_ + ": " +
              std::strerror(written < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  ++count_;
  return true;
}

bool EnvelopeStore::read(int index, std::vector<ColumnEnvelope>& bins, std::string& error) const {
  const auto perSpectrum = static_cast<std::size_t>(binsPerSpectrum_);
  bins.resize(perSpectrum);
  if (index < inMemory_) {
    const auto first = memory_.begin() +
                       static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * perSpectrum);
    std::copy(first, first + static_cast<std::ptrdiff_t>(perSpectrum), bins.begin());
    return true;
  }
  auto* bytes = reinterpret_cast<char*>(bins.data());
  std::size_t left = bytesOf(perSpectrum);
  auto offset =
      static_cast<off_t>(bytesOf(static_cast<std::size_t>(index - inMemory_) * perSpectrum));
  while (left > 0) {
    const ssize_t got = ::pread(file_, bytes, left, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = "cannot read a temporary file in " + folder_ + ": " +
              std::strerror(got < 0 ? errno : EIO);
      return false;
    }
    bytes += got;
    left -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

}  // namespace specrange::plot
