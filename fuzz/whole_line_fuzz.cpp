// Whole-line reading on any bytes, mixed with field reads on the same file as the report does
// it: every line read must return exactly the rest of the current line (put-back byte first,
// the LF and a CR before it dropped, a CR that ends the file dropped), whatever piece sizes the
// window is refilled with, and a disk file holding the same bytes must give the same lines and
// fields as the slot served from memory.
//
// Input: one byte choosing the window size, a 32-bit plan of up to 16 reads (two bits each:
// line, numeric field, string field, line), a count of reads, a count and that many piece
// sizes, then the file's bytes.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "field_cut.h"
#include "files/file_table.h"
#include "fuzz_input.h"
#include "memory_slot.h"
#include "property_check.h"
#include "scan/field_scanner.h"
#include "scan/whole_line.h"
#include "support/strict_byte_source.h"

namespace specrange::fuzz {
namespace {

constexpr int diskSlot = 2;
constexpr int memorySlot = 3;
constexpr int closedSlot = 4;

enum class Read { line, numericField, stringField };

Read readFor(std::uint32_t plan, std::size_t index) {
  switch ((plan >> (2 * index)) & 3u) {
    case 1: return Read::numericField;
    case 2: return Read::stringField;
    default: return Read::line;
  }
}

FieldRequest requestFor(Read read) {
  return read == Read::numericField ? FieldRequest{FieldKind::numeric, false}
                                    : FieldRequest{FieldKind::string, true};
}

// The line that starts at position: up to the next LF, without it and without a CR right
// before it; at the end of the file a final CR goes too.
std::string expectedLine(std::string_view bytes, std::size_t position, std::size_t& after) {
  const std::size_t lineFeed = bytes.find('\n', position);
  std::string line(bytes.substr(
      position, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - position));
  after = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Runs the reads on the memory slot, checks each against what the bytes say, and returns what
// every read gave: the plan's reads, then lines until the end and one more.
std::vector<std::string> readFromMemory(std::string_view bytes, std::uint32_t plan,
                                        std::size_t readCount, MemorySlot& memory) {
  std::vector<std::string> results;
  const auto readAt = [&](Read read) {
    const std::size_t position = memory.position();
    if (memory.slot().putBack.count == 1) {
      check(static_cast<char>(memory.slot().putBack.bytes[0]) == bytes[position],
            "the byte put back is the next byte of the file");
    }
    if (read == Read::line) {
      std::size_t after = 0;
      const std::string expected = expectedLine(bytes, position, after);
      std::string line = "previous";
      check(readWholeLine(memorySlot, line) == Status::ok, "a line read on an open slot is ok");
      check(line == expected, "a line read gives the rest of the current line",
            [&] { return visible(expected) + " expected, got " + visible(line); });
      check(memory.position() == after, "a line read ends after the line's LF");
      check(memory.slot().putBack.count == 0, "a line read empties the put-back store");
      results.push_back(std::move(line));
      return;
    }
    // A field read here takes the same bytes as the scanner takes from the rest of the file.
    const FieldRequest request = requestFor(read);
    test::StrictByteSource rest(bytes.substr(position));
    const CutField expected = cutInto(request, [&](char* buffer) {
      return cutField(rest, buffer, request.maximum(), request.kind, request.keepBlanks);
    });
    check(startFileInput(memorySlot) == Status::ok, "an open slot starts");
    const CutField field = cutInto(request, [&](char* buffer) {
      return readField(buffer, request.maximum(), request.kind, request.keepBlanks);
    });
    check(field.text == expected.text, "a field read after a line read cuts the next field");
    check(memory.position() == position + rest.position(),
          "a field read after a line read stops where the scanner stops");
    results.push_back(field.text);
  };

  for (std::size_t i = 0; i < readCount; ++i) readAt(readFor(plan, i));
  for (std::size_t guard = 0; memory.position() < bytes.size(); ++guard) {
    check(guard <= bytes.size(), "every line read takes at least one byte until the end");
    readAt(Read::line);
  }
  readAt(Read::line);
  check(results.back().empty(), "at the end of the file a line read gives the empty line");
  return results;
}

// The same reads through a disk file in a slot of the file table.
std::vector<std::string> readFromDisk(const char* path, std::uint32_t plan, std::size_t readCount,
                                      std::size_t total) {
  check(openForReading(diskSlot, path) == Status::ok, "a regular file opens");
  std::vector<std::string> results;
  for (std::size_t i = 0; i < total; ++i) {
    const Read read = i < readCount ? readFor(plan, i) : Read::line;
    if (read == Read::line) {
      std::string line;
      readWholeLine(diskSlot, line);
      results.push_back(std::move(line));
    } else {
      startFileInput(diskSlot);
      const FieldRequest request = requestFor(read);
      results.push_back(cutInto(request, [&](char* buffer) {
                          return readField(buffer, request.maximum(), request.kind,
                                           request.keepBlanks);
                        }).text);
    }
  }
  closeFile(diskSlot);
  return results;
}

const char* scratchFile() {
  static const std::string path = [] {
    std::string pattern = "/tmp/specrange-whole-line-XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    check(descriptor >= 0, "a scratch file can be made");
    close(descriptor);
    std::atexit([] { unlink(scratchFile()); });
    return pattern;
  }();
  return path.c_str();
}

void writeScratch(std::string_view bytes) {
  const int descriptor = open(scratchFile(), O_WRONLY | O_TRUNC);
  check(descriptor >= 0, "the scratch file opens for writing");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    check(count > 0, "the scratch file takes the bytes");
    written += static_cast<std::size_t>(count);
  }
  close(descriptor);
}

}  // namespace
}  // namespace specrange::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace specrange;
  using namespace specrange::fuzz;
  static constexpr std::array<std::size_t, 8> windowSizes = {1, 2, 3, 5, 8, 64, 511, 8192};
  FuzzInput input(data, size);
  const std::size_t windowSize = windowSizes[input.takeByte() % windowSizes.size()];
  const std::uint32_t plan = input.takeWord();
  const std::size_t readCount = input.takeByte() % 17;
  const std::vector<std::size_t> pieces =
      pieceSizesFrom(input.takeBytes(input.takeByte() % 5), windowSize);
  const std::string_view bytes = input.rest();

  std::string untouched = "kept";
  check(readWholeLine(closedSlot, untouched) == Status::invalidCall && untouched == "kept",
        "a line read on a slot that is not open fails and leaves the target");

  std::vector<std::string> fromMemory;
  {
    MemorySlot memory(memorySlot, bytes, pieces, windowSize);
    fromMemory = readFromMemory(bytes, plan, readCount, memory);
  }
  writeScratch(bytes);
  const std::vector<std::string> fromDisk =
      readFromDisk(scratchFile(), plan, readCount, fromMemory.size());
  for (std::size_t i = 0; i < fromMemory.size(); ++i) {
    check(fromDisk[i] == fromMemory[i], "a disk file reads like the same bytes in memory", [&] {
      return "read " + std::to_string(i) + ": " + visible(fromMemory[i]) + " and " +
             visible(fromDisk[i]);
    });
  }
  return 0;
}
