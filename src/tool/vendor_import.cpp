/*
 * Turns a vendor file into spectrum file text and passes it to the caller's write function piece
 * by piece. The bytes come from a read-only mapping or, failing that, a whole read, and a format
 * reader turns them into a table and a list of stored value blocks. The grid, titles and size are
 * checked before the header goes out, so a file refused there leaves no partial output. Workers
 * then decode stretches of the blocks in parallel, the text is written in order, and the grid and
 * titles close the output.
 */
#include "tool/vendor_import.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "files/disk_file.h"
#include "formats/opus_reader.h"
#include "formats/spc_reader.h"
#include "tool/any_source.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"

namespace specrange {
namespace {

// A regular file's bytes mapped read-only; the pages already decoded are let go, so that they
// do not stay in the process's memory.
class MappedFile {
 public:
  MappedFile() = default;
  // The destructor unmaps the range, so a copy would unmap it twice.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (base_ != nullptr) ::munmap(base_, size_);
  }

  // False where the name cannot be mapped as the file of `size` bytes it was opened as.
  bool map(std::string_view name, std::int64_t size) {
    // A false result sends the caller to the whole read; mmap itself refuses a length of zero.
    if (name == "-" || size <= 0) return false;
    const int descriptor =
        ::open(diskPath(name).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    // The name is opened a second time and may lead elsewhere by now, so a different type or size
    // is refused.
    struct stat status {};
    const bool same =
        ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == size;
    // A mismatch takes the same path as a failed mmap, so the descriptor is closed once either
    // way; a mapping outlives its descriptor.
    void* base = same ? ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE,
                               descriptor, 0)
                      : MAP_FAILED;
    ::close(descriptor);
    if (base == MAP_FAILED) return false;
    base_ = base;
    size_ = static_cast<std::size_t>(size);
    return true;
  }
  std::string_view bytes() const { return {static_cast<const char*>(base_), size_}; }
  // The whole pages inside [from, to).
  void release(std::uint64_t from, std::uint64_t to) const {
    // Nothing is mapped when the bytes were read whole.
    if (base_ == nullptr) return;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Rounds inward, so pages shared with a neighbouring stretch stay: with 4096-byte pages, 5000
    // to 13000 becomes 8192 to 12288, one page. A released page that is touched again is reloaded
    // from the file.
    from = (from + page - 1) / page * page;
    to = std::min<std::uint64_t>(to, size_) / page * page;
    if (to > from) {
      ::madvise(static_cast<char*>(base_) + from, static_cast<std::size_t>(to - from),
                MADV_DONTNEED);
    }
  }

 private:
  void* base_ = nullptr;
  std::size_t size_ = 0;
};

constexpr std::uint64_t stretchPoints = 1 << 16;

}  // namespace

ImportProblem streamVendorSpectrumFile(const SourceFile& file, const VendorImportRequest& request,
                                       const std::function<bool(std::string_view)>& write) {
  // One of these two owns the memory that bytes views, so both must outlive the decoding.
  MappedFile mapped;
  std::string whole;
  std::string_view bytes;
  if (mapped.map(request.name, file.size())) {
    bytes = mapped.bytes();
  } else {
    if (const int error = readWholeFile(file, whole); error != 0) return {0, errorText(error)};
    bytes = whole;
  }
  VendorRequest vendor{std::string(request.name == "-" ? "standard input" : request.name),
                       request.block, true};
  // Only the part after the last slash is kept: "data/a.spc" becomes "a.spc".
  if (const std::size_t slash = vendor.fileName.find_last_of('/'); slash != std::string::npos) {
    vendor.fileName.erase(0, slash + 1);
  }
  VendorContent content =
      request.format == SourceFormat::opus ? readOpus(bytes, vendor) : readSpc(bytes, vendor);
  // Told before the failure check, so that warnings appear even when the reading fails.
  reportSourceWarnings(shownName(request.name), content.warnings);
  if (content.failed()) return {0, content.problem};
  const SpectrumTable& table = content.table;
  float start = 0;
  float increment = 0;
  if (ImportProblem problem = gridOf(table.wavelengths, start, increment); !problem.text.empty()) {
    // Matched by wording: if gridOf's message changes, this prefix must change with it or the
    // advice is lost.
    if (problem.text.starts_with("the wavelengths are not equally spaced")) {
      problem.text += request.advice == GridAdvice::import
                          ? " (--step S interpolates onto an even grid)"
                          : " (spectra import --step S interpolates onto an even grid)";
    }
    return problem;
  }
  for (std::size_t i = 0; i < table.titles.size(); ++i) {
    if (std::string problem = titleObstacle(static_cast<std::int64_t>(i + 1), table.titles[i]);
        !problem.empty()) {
      return {0, problem};
    }
  }
  const auto points = static_cast<std::int64_t>(table.wavelengths.size());
  if (std::string problem =
          spectrumFileObstacle(static_cast<std::int64_t>(table.titles.size()), points);
      !problem.empty()) {
    return {0, problem};
  }
  std::string text;
  appendSpectrumFileHeader(text, static_cast<std::int64_t>(table.titles.size()), points);
  // A refused write gives an empty problem, so the caller must remember the failure itself.
  if (!write(text)) return {};
  // The values in stretches, decoded and written as text side by side and handed on in order.
  struct Part {
    std::size_t spectrum;
    std::uint64_t first;
  };
  std::vector<Part> parts;
  // A spectrum of 150000 points gives parts at 0, 65536 and 131072, the last holding 18928.
  for (std::size_t i = 0; i < content.stored.size(); ++i) {
    for (std::uint64_t first = 0; first < content.stored[i].count; first += stretchPoints) {
      parts.push_back({i, first});
    }
  }
  const int threads = workerThreads();
  // One buffer per worker, reused for each of its parts, so workers share no decoded values.
  std::vector<std::vector<float>> values(static_cast<std::size_t>(threads),
                                         std::vector<float>(stretchPoints));
  bool written = true;
  runOrdered(
      {static_cast<std::int64_t>(parts.size()), threads, 1},
      [&](int worker, std::int64_t unit, std::string& piece) {
        const Part& part = parts[static_cast<std::size_t>(unit)];
        const StoredValues& stored = content.stored[part.spectrum];
        const std::uint64_t count = std::min(stretchPoints, stored.count - part.first);
        std::vector<float>& decoded = values[static_cast<std::size_t>(worker)];
        decodeStoredValues(bytes, 0, stored, part.first, count, decoded.data());
        // The last stretch is the last of its own spectrum, even when more spectra follow.
        appendSpectrumValues(piece, std::span<const float>(decoded.data(), count),
                             static_cast<std::int64_t>(part.first),
                             part.first + count == stored.count ? Stretch::last : Stretch::more);
        const std::uint64_t size = storedValueBytes(stored.form);
        mapped.release(stored.at + part.first * size, stored.at + (part.first + count) * size);
      },
      [&](std::string& piece) { return written = write(piece); });
  if (!written) return {};
  text.clear();
  appendSpectrumFileEnd(text, start, increment);
  for (const std::string& title : table.titles) text += title + '\n';
  (void)write(text);
  return {};
}

}  // namespace specrange
