#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/disk_file.h"
#include "files/file_table.h"
#include "files/positioned_file.h"
#include "files/slot_reader.h"
#include "support/scratch_directory.h"
#include "support/status_printer.h"

namespace specrange {
namespace {

constexpr int spectrumFile = 2;

class SlotPosition : public ::testing::Test {
 protected:
  void TearDown() override { closeAllFiles(); }

  // The spectrum file opened on name with a read window of windowSize bytes.
  FileSlot& open(const std::string& name, std::size_t windowSize) {
    EXPECT_EQ(openForReading(spectrumFile, name), Status::ok);
    FileSlot& slot = *slotForNumber(spectrumFile);
    slot.window.reset(new unsigned char[windowSize]);
    slot.reader = FileCursor(*slot.file, 0, slot.window.get(), windowSize);
    return slot;
  }

  // Everything a reader could see of the slot from here: where its next byte lies, where its
  // window was read from, whether it has met the end, and the rest of the bytes.
  static std::vector<long> look(FileSlot& slot) {
    std::vector<long> seen = {static_cast<long>(nextByteOffset(slot)),
                              static_cast<long>(slot.reader.windowOffset()), slotExhausted(slot)};
    for (int byte = readSlotByte(slot); byte != noMoreBytes; byte = readSlotByte(slot)) {
      seen.push_back(byte);
    }
    seen.push_back(slotExhausted(slot));
    return seen;
  }

  test::ScratchDirectory scratch;
};

// Placing a slot at an offset leaves it as taking every byte before it in order does: the same
// offset, window and end, and the same bytes after, at window edges and the file's end.
TEST_F(SlotPosition, PlacingIsReadingInOrder) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
  const std::string name = scratch.write("bytes.txt", bytes);
  const std::size_t windows[] = {1, 7, 64, 100, 500, 999, 4096};
  const std::size_t starts[] = {0, 3, 64, 130};
  const std::size_t offsets[] = {0, 1, 6, 7, 8, 63, 64, 65, 99, 100, 101, 130, 500, 999, 1000};
  for (const std::size_t window : windows) {
    for (const std::size_t from : starts) {
      for (const std::size_t offset : offsets) {
        if (offset < from) continue;
        SCOPED_TRACE("window " + std::to_string(window) + ", from " + std::to_string(from) +
                     " to " + std::to_string(offset));
        FileSlot& inOrder = open(name, window);
        for (std::size_t i = 0; i < offset; ++i) readSlotByte(inOrder);
        const std::vector<long> expected = look(inOrder);
        closeFile(spectrumFile);

        FileSlot& placed = open(name, window);
        for (std::size_t i = 0; i < from; ++i) readSlotByte(placed);
        EXPECT_EQ(nextByteOffset(placed), static_cast<std::int64_t>(from));
        ASSERT_EQ(placeSlotAt(placed, static_cast<std::int64_t>(offset)), Status::ok);
        EXPECT_EQ(look(placed), expected);
        closeFile(spectrumFile);
      }
    }
  }
}

// Where the slot cannot tell where its next byte lies, nothing is placed.
TEST_F(SlotPosition, NoOffsetWhereTheSlotCannotTellIt) {
  const std::string name = scratch.write("bytes.txt", "12345");
  FileSlot& slot = open(name, 2);
  readSlotByte(slot);
  EXPECT_EQ(nextByteOffset(slot), 1);
  EXPECT_EQ(placeSlotAt(slot, 0), Status::invalidCall);  // behind the slot: reading never goes back
  putBackSlotByte(slot, '1');
  EXPECT_EQ(nextByteOffset(slot), -1);  // a byte put back belongs to no offset
  EXPECT_EQ(placeSlotAt(slot, 3), Status::invalidCall);
  EXPECT_EQ(readSlotByte(slot), '1');
  while (readSlotByte(slot) != noMoreBytes) {
  }
  EXPECT_EQ(nextByteOffset(slot), -1);               // at the end
  EXPECT_EQ(nextByteOffset(*slotForNumber(7)), -1);  // not open
}

// The reads at any offset of a disk slot's file: its bytes wherever asked, fewer at its end.
TEST_F(SlotPosition, DiskFileIsReadAtAnyOffset) {
  const std::string name = scratch.write("bytes.txt", "0123456789");
  FileSlot& slot = open(name, 4);
  EXPECT_EQ(diskFile(*slotForNumber(consoleFileNumber)), nullptr);
  ASSERT_NE(diskFile(slot), nullptr);
  const PositionedFile& file = *diskFile(slot);
  EXPECT_EQ(file.size(), 10);
  unsigned char buffer[8] = {};
  EXPECT_EQ(file.readAt(3, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, buffer + 4), "3456");
  EXPECT_EQ(file.readAt(8, buffer, 8), 2);
  EXPECT_EQ(file.readAt(10, buffer, 8), 0);
  EXPECT_EQ(readSlotByte(slot), '0');  // the slot has not moved
  EXPECT_EQ(DescriptorFile(-1).readAt(0, buffer, 8), -1);
}

}  // namespace
}  // namespace specrange
