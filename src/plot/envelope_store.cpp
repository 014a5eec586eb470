/*
 * Keeps equal-sized spectra in the order they are appended: first in one vector, then, once the
 * next would exceed the budget, in a temporary file. Appends for the file gather in a pending
 * buffer that is written out a block at a time, and a read writes out what is pending before it
 * looks in the file. Reads from the file go through a cached block, so a const read still changes
 * the buffers and the file.
 */
#include "plot/envelope_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
    // mkostemp fills in the X's in place, so the unlink below sees the real name; the data lasts
    // until the descriptor is closed.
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
  // Once the file is open nothing more goes to memory, so spectra 0 to inMemory_ - 1 are in memory
  // and all later ones follow in the file in order.
  if (file_ < 0 && bytesOf(kept) <= memoryBudget_) {
    memory_.insert(memory_.end(), bins.begin(), bins.end());
    ++inMemory_;
    ++count_;
    return true;
  }
  if (file_ < 0 && !openTemporaryFile(error)) return false;
  pending_.insert(pending_.end(), bins.begin(), bins.end());
  ++count_;
  // True may mean only buffered: a write error can surface in a later append or read.
  return bytesOf(pending_.size()) < blockBytes || flush(error);
}

bool EnvelopeStore::flush(std::string& error) const {
  const auto* bytes = reinterpret_cast<const char*>(pending_.data());
  std::size_t left = bytesOf(pending_.size());
  while (left > 0) {
    // Writes continue at the descriptor's own position, which pread leaves alone, so reads between
    // appends do not disturb it.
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
  inFile_ = count_ - inMemory_;
  pending_.clear();
  return true;
}

bool EnvelopeStore::read(int index, std::vector<ColumnEnvelope>& bins, std::string& error) const {
  const auto perSpectrum = static_cast<std::size_t>(binsPerSpectrum_);
  bins.resize(perSpectrum);
  const auto copyFrom = [&](const std::vector<ColumnEnvelope>& from, int first) {
    const auto start = from.begin() + static_cast<std::ptrdiff_t>(
                                          static_cast<std::size_t>(index - first) * perSpectrum);
    std::copy(start, start + static_cast<std::ptrdiff_t>(perSpectrum), bins.begin());
    return true;
  };
  if (index < inMemory_) return copyFrom(memory_, 0);
  if (!pending_.empty() && !flush(error)) return false;
  const int inFile = index - inMemory_;
  if (inFile >= readFirst_ && inFile < readFirst_ + readCount_) {
    return copyFrom(readBlock_, readFirst_ + inMemory_);
  }
  // The block that starts at the wanted spectrum: the drawings read in ascending order.
  const std::size_t spectrumBytes = std::max<std::size_t>(bytesOf(perSpectrum), 1);
  // With 20-byte envelopes and 100 bins, a spectrum takes 2000 bytes and a block holds 65536 /
  // 2000 = 32 spectra; a spectrum larger than a block is read alone.
  const int spectraPerBlock =
      static_cast<int>(std::max<std::size_t>(1, blockBytes / spectrumBytes));
  readFirst_ = inFile;
  readCount_ = std::min(spectraPerBlock, inFile_ - inFile);
  readBlock_.resize(static_cast<std::size_t>(readCount_) * perSpectrum);
  auto* bytes = reinterpret_cast<char*>(readBlock_.data());
  std::size_t left = bytesOf(readBlock_.size());
  auto offset = static_cast<off_t>(bytesOf(static_cast<std::size_t>(inFile) * perSpectrum));
  while (left > 0) {
    const ssize_t got = ::pread(file_, bytes, left, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The block is partly overwritten by now, so it must not count as cached.
      readCount_ = 0;
      error = "cannot read a temporary file in " + folder_ + ": " +
              std::strerror(got < 0 ? errno : EIO);
      return false;
    }
    bytes += got;
    left -= static_cast<std::size_t>(got);
    offset += got;
  }
  return copyFrom(readBlock_, readFirst_ + inMemory_);
}

}  // namespace specrange::plot
