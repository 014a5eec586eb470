/*
 * Checks the numbered file slots from the outside: a scratch file is opened on a number, read by
 * byte or by line, perhaps has bytes put back, and is closed, with the returned status and the
 * slot's own fields compared after each step. The slots belong to a table that outlives a single
 * test, so every test relies on the fixture to leave the numbered slots closed for the next one.
 * Refusals matter as much as successes here: a refused open must leave a closed slot cleared and
 * an already open one untouched. The last test turns to the console slot, which stays open through
 * every close.
 */
#include "files/file_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "files/disk_file.h"
#include "files/slot_reader.h"
#include "support/scratch_directory.h"
#include "support/standard_input_pipe.h"
#include "support/status_printer.h"

namespace specrange {
namespace {

constexpr int spectrumFile = 2;

class FileTableTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, and before the scratch member is destroyed.
  // A descriptor of -1 may be in the list, because one test stores the result of open before
  // checking it; close merely fails on it.
  void TearDown() override {
    closeAllFiles();
    for (int descriptor : descriptors) ::close(descriptor);
  }

  // Passes no record length, access or lock, so the slot takes the defaults: 128, read and shared.
  Status openInput(const std::string& name, int fileNumber = spectrumFile) {
    return openFile("I", fileNumber, name, 0, "", "");
  }

  // Dereferences without a check, so the number must be one that has a slot, -1 to 254. The
  // reference is to the table's own slot and therefore shows later opens and closes.
  FileSlot& slot(int fileNumber = spectrumFile) { return *slotForNumber(fileNumber); }

  // Stops early at the end of the file, so asking for more bytes than remain returns just the
  // rest. Tests use a generous count to show that nothing unexpected follows.
  std::string readBytes(int count, int fileNumber = spectrumFile) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      const int byte = readSlotByte(slot(fileNumber));
      if (byte == noMoreBytes) break;
      bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
  }

  test::ScratchDirectory scratch;
  std::vector<int> descriptors;  // kept open during the test, closed at its end
};

// Uses EXPECT throughout, so one run reports every field that a close or a refused open left
// behind, not just the first.
void expectCleared(const FileSlot& slot) {
  EXPECT_FALSE(isOpen(&slot));
  EXPECT_EQ(slot.mode, FileMode::none);
  EXPECT_EQ(slot.recordLength, 0);
  EXPECT_EQ(slot.size, 0);
  EXPECT_EQ(slot.access, FileAccess::none);
  EXPECT_EQ(slot.lock, FileLock::none);
  EXPECT_EQ(slot.putBack.count, 0);
  EXPECT_EQ(slot.window, nullptr);
}

TEST_F(FileTableTest, SlotsExistForTheConsoleTheReservedNumberAndTheNumberedSlots) {
  // Both ends of the range are probed with their outside neighbours: -1 and 254 have slots, -2 and
  // 255 have none.
  for (int fileNumber : {-1, 0, 1, 254}) {
    EXPECT_NE(slotForNumber(fileNumber), nullptr) << fileNumber;
  }
  for (int fileNumber : {-2, 255, 1000}) {
    EXPECT_EQ(slotForNumber(fileNumber), nullptr) << fileNumber;
  }
  EXPECT_FALSE(isOpen(slotForNumber(reservedFileNumber)));
}

TEST_F(FileTableTest, OpenChecksNumberAndTexts) {
  const std::string name = scratch.write("spec.txt", "2 1 3\n");
  struct Case {
    std::string_view mode;
    int fileNumber;
    std::string_view access;
    std::string_view lock;
    Status status;
  };
  // Letters match in either case, but order counts: "Rw" is accepted as access and "WR" is not.
  // Numbers 0 and -1 have slots, yet openFile refuses them.
  const Case cases[] = {
      {"I", 2, "", "", Status::ok},
      {"i", 2, "", "", Status::ok},
      {"I", 1, "", "", Status::ok},
      {"I", 254, "", "", Status::ok},
      {"I", 0, "", "", Status::invalidCall},
      {"I", -1, "", "", Status::invalidCall},
      {"I", 255, "", "", Status::invalidCall},
      {"I", -2, "", "", Status::invalidCall},
      {"IN", 2, "", "", Status::invalidCall},
      {"", 2, "", "", Status::invalidCall},
      {"X", 2, "", "", Status::invalidCall},
      {"I", 2, "r", "", Status::ok},
      {"I", 2, "Rw", "", Status::ok},
      {"I", 2, "w", "", Status::ok},
      {"I", 2, "RWX", "", Status::invalidCall},
      {"I", 2, "X", "", Status::invalidCall},
      {"I", 2, "WR", "", Status::invalidCall},
      {"I", 2, "", "s", Status::ok},
      {"I", 2, "", "r", Status::ok},
      {"I", 2, "", "W", Status::ok},
      {"I", 2, "", "rW", Status::ok},
      {"I", 2, "", "SR", Status::invalidCall},
      {"I", 2, "", "x", Status::invalidCall},
      {"I", 2, "", "RWS", Status::invalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.mode << "\" " << c.fileNumber << " \"" << c.access
                                      << "\" \"" << c.lock << '"');
    EXPECT_EQ(openFile(c.mode, c.fileNumber, name, 0, c.access, c.lock), c.status);
    // For 255 and -2 the pointer is null, so isOpen has to answer false for a null slot.
    EXPECT_EQ(isOpen(slotForNumber(c.fileNumber)), c.status == Status::ok);
    // Without this close the next row using the same number would be refused because the slot is
    // still open, whatever its texts say.
    if (c.status == Status::ok) closeFile(c.fileNumber);
  }
}

TEST_F(FileTableTest, OpenRecordsModeAccessLockSizeAndRecordLength) {
  const std::string name = scratch.write("spec.txt", "2 1 3\n");
  struct Case {
    std::int32_t recordLength;
    std::string_view access;
    std::string_view lock;
    std::int32_t recorded;
    FileAccess recordedAccess;
    FileLock recordedLock;
  };
  // A record length of zero or less is recorded as 128, while a positive one such as 77 is kept.
  const Case cases[] = {
      {0, "", "", 128, FileAccess::read, FileLock::shared},
      {-5, "", "", 128, FileAccess::read, FileLock::shared},
      {77, "rw", "w", 77, FileAccess::readWrite, FileLock::write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordLength);
    ASSERT_EQ(openFile("I", spectrumFile, name, c.recordLength, c.access, c.lock), Status::ok);
    EXPECT_EQ(slot().mode, FileMode::input);
    EXPECT_EQ(slot().recordLength, c.recorded);
    EXPECT_EQ(slot().access, c.recordedAccess);
    EXPECT_EQ(slot().lock, c.recordedLock);
    EXPECT_EQ(slot().size, 6);
    closeFile(spectrumFile);
  }
}

// Only reading is ever done: the other mode letters are accepted as texts but open nothing, so
// nothing can be created or truncated through the table.
TEST_F(FileTableTest, WritingAndRecordModesOpenNothing) {
  const std::string existing = scratch.write("keep.txt", "data\n");
  // Each letter is tried on an existing file, which an open for writing could truncate, and on an
  // absent name, which it could create. Afterwards the five bytes of "data\n" must remain and the
  // new name must still be absent.
  for (std::string_view mode : {"O", "a", "B", "r"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(openFile(mode, spectrumFile, existing, 0, "", ""), Status::invalidCall);
    EXPECT_EQ(openFile(mode, spectrumFile, scratch.path("new.txt"), 0, "", ""),
              Status::invalidCall);
    expectCleared(slot());
  }
  EXPECT_EQ(std::filesystem::file_size(existing), 5u);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("new.txt")));
}

TEST_F(FileTableTest, SecondOpenOfAnOpenSlotLeavesTheFirstFileIntact) {
  const std::string first = scratch.write("first.txt", "12 34\n");
  const std::string second = scratch.write("second.txt", "second file, longer\n");
  ASSERT_EQ(openInput(first), Status::ok);
  EXPECT_EQ(readBytes(3), "12 ");
  // The slot now holds one byte put back, with "34\n" still to come from the file. The refused
  // open must disturb neither, so the last read gives " 34\n", and the size stays 6 rather than
  // the second file's 20.
  ASSERT_EQ(putBackSlotByte(slot(), ' '), Status::ok);

  EXPECT_EQ(openInput(second), Status::invalidCall);
  EXPECT_TRUE(isOpen(&slot()));
  EXPECT_EQ(slot().size, 6);
  EXPECT_EQ(slot().putBack.count, 1);
  EXPECT_EQ(readBytes(10), " 34\n");
}

TEST_F(FileTableTest, RefusedOrUnseekableNamesLeaveTheSlotCleared) {
  const test::Watchdog watchdog;  // a FIFO without a writer must not block the open
  const std::string fifoAlone = scratch.path("alone.fifo");
  const std::string fifoWritten = scratch.path("written.fifo");
  ASSERT_EQ(::mkfifo(fifoAlone.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifoWritten.c_str(), 0600), 0);
  // Opened for reading and writing, so the FIFO has a writer (and bytes waiting).
  descriptors.push_back(::open(fifoWritten.c_str(), O_RDWR | O_NONBLOCK));
  ASSERT_GE(descriptors.back(), 0);
  ASSERT_EQ(::write(descriptors.back(), "2 1 3\n", 6), 6);

  // The terminal's other side can be opened by name only after grantpt and unlockpt. This side
  // stays open in descriptors so that the name remains usable throughout the cases, and O_NOCTTY
  // keeps it from becoming the controlling terminal.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  descriptors.push_back(terminal);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string terminalName = ::ptsname(terminal);

  std::filesystem::create_directory(scratch.path("folder"));

  struct Case {
    std::string name;
    Status status;
  };
  // A missing name is openRefused because the platform's own open fails. The other names exist but
  // are not regular files, and they give invalidCall.
  const Case cases[] = {
      {scratch.path("missing.txt"), Status::openRefused},
      {scratch.path("folder"), Status::invalidCall},
      {fifoAlone, Status::invalidCall},
      {fifoWritten, Status::invalidCall},
      {terminalName, Status::invalidCall},
      {"/dev/null", Status::invalidCall},
      {"/dev/zero", Status::invalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record length of 40 would show up in expectCleared if it were stored before the refusal
    // and left there.
    EXPECT_EQ(openFile("I", spectrumFile, c.name, 40, "", ""), c.status);
    expectCleared(slot());
    closeFile(spectrumFile);  // so that a wrong open cannot mask the next case
  }
}

// The name is opened once: a FIFO put in the file's place right after that open changes
// nothing, neither the size measured nor the bytes read, and nothing waits for the FIFO's
// writer. The next open of the name finds the FIFO and refuses it at once.
TEST_F(FileTableTest, NameTakenOverAfterTheOpenChangesNothing) {
  const test::Watchdog watchdog;
  // The hook's lambda captures nothing and can use these names only because they are static. They
  // are assigned below rather than initialised here, so a repeated run in the same process gets
  // its own scratch paths.
  static std::string name;
  static std::string fifo;
  name = scratch.write("spec.txt", "2 1 3\n");
  fifo = scratch.path("swap.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  afterNameOpened = [] { std::filesystem::rename(fifo, name); };
  const Status opened = openInput(name);
  // Reset before the ASSERT, which could otherwise leave the hook installed and make later opens
  // rename files.
  afterNameOpened = nullptr;
  ASSERT_EQ(opened, Status::ok);
  EXPECT_EQ(slot().size, 6);
  EXPECT_EQ(readBytes(10), "2 1 3\n");
  closeFile(spectrumFile);
  EXPECT_EQ(openInput(name), Status::invalidCall);
}

// Without a controlling terminal the platform refuses the name outright.
TEST_F(FileTableTest, ControllingTerminalAsNameDoesNotOpen) {
  const test::Watchdog watchdog;
  // Whether the process has a controlling terminal depends on where the tests run, so the probe
  // finds out first and the expected status follows from it.
  const int probe = ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (probe >= 0) ::close(probe);
  EXPECT_EQ(openInput("/dev/tty"), probe >= 0 ? Status::invalidCall : Status::openRefused);
  expectCleared(slot());
}

TEST_F(FileTableTest, UnreadableFileIsRefused) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads a file of mode 000; its unprivileged twin "
                    "RedirectedReport.UnreadableFileGivesTheZeroReport runs as uid 65534";
  }
  const std::string name = scratch.write("locked.txt", "2 1 3\n");
  ASSERT_EQ(::chmod(name.c_str(), 0), 0);
  // A file that exists but denies reading gives the same status as a missing one.
  EXPECT_EQ(openInput(name), Status::openRefused);
  expectCleared(slot());
}

TEST_F(FileTableTest, NameIsTakenUpToItsFirstNulWithBackslashesAsSlashes) {
  std::filesystem::create_directory(scratch.path("sub"));
  const std::string name = scratch.write("sub/spec.txt", "2 1 3\n");
  std::string backslashed = name;
  for (char& byte : backslashed) {
    if (byte == '/') byte = '\\';
  }
  // The explicit length of 6 keeps the NUL and the five characters after it; built from the bare
  // literal, the string would end at the NUL and be empty.
  const std::string cases[] = {backslashed, name + std::string("\0 junk", 6)};
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    ASSERT_EQ(openInput(c), Status::ok);
    EXPECT_EQ(readBytes(5), "2 1 3");
    closeFile(spectrumFile);
  }
}

TEST_F(FileTableTest, BytesArriveExactlyAsStored) {
  struct Case {
    std::string_view bytes;
  };
  // The first literal is split after \xBF because the digit 2 would otherwise be read as part of
  // the hex escape. The explicit 4 keeps the bytes after the NUL in the view.
  const Case cases[] = {
      {""},  // an empty file opens and is at its end
      {"\xEF\xBB\xBF"
       "2\r\n1\r\n"},                        // the byte-order mark and CRs are data
      {std::string_view("a\0\x1A\xFF", 4)},  // NUL, the old end-of-text mark, 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    const std::string name = scratch.write("bytes.txt", c.bytes);
    ASSERT_EQ(openInput(name), Status::ok);
    EXPECT_EQ(slot().size, static_cast<std::int64_t>(c.bytes.size()));
    // The byte 255 must arrive as data and not be mistaken for noMoreBytes, which would cut the
    // last case short at three bytes.
    EXPECT_EQ(readBytes(100), c.bytes);
    EXPECT_EQ(readSlotByte(slot()), noMoreBytes);
    closeFile(spectrumFile);
  }
}

TEST_F(FileTableTest, SparseFileBeyondFourGibibytesOpensWithItsSize) {
  const std::string name = scratch.write("huge.txt", "2 1 3\n4000.0\n");
  // The size is 5368709127, too large for 32 bits; cut to 32 bits it would read 1073741831.
  // Starting from off_t{5} makes the shift happen in off_t rather than int.
  constexpr off_t size = (off_t{5} << 30) + 7;
  const int descriptor = ::open(name.c_str(), O_WRONLY);
  ASSERT_GE(descriptor, 0);
  const int truncated = ::ftruncate(descriptor, size);
  ::close(descriptor);
  if (truncated != 0) GTEST_SKIP() << "the temporary directory cannot hold a sparse 5 GiB file";

  ASSERT_EQ(openInput(name), Status::ok);
  EXPECT_EQ(slot().size, size);
  EXPECT_EQ(readBytes(13), "2 1 3\n4000.0\n");
}

TEST_F(FileTableTest, CloseChecksTheNumber) {
  const std::string name = scratch.write("spec.txt", "2 1 3\n");
  // Number 2 has a slot but nothing open on it, and that is refused just like a number without a
  // slot. Closing twice is therefore an error, as the end of the test shows.
  for (int fileNumber : {2, 255, -1, -2}) {
    EXPECT_EQ(closeFile(fileNumber), Status::invalidCall) << fileNumber;
  }

  ASSERT_EQ(openInput(name), Status::ok);
  EXPECT_EQ(closeFile(spectrumFile), Status::ok);
  expectCleared(slot());
  EXPECT_EQ(closeFile(spectrumFile), Status::invalidCall);
}

TEST_F(FileTableTest, ClosingTheConsoleNumberOrAllClosesEveryNumberedFile) {
  const std::string name = scratch.write("spec.txt", "2 1 3\n");
  // Closing the console number acts on the numbered files as closeAllFiles does, so both go
  // through the same checks.
  const std::function<void()> closers[] = {
      [] { EXPECT_EQ(closeFile(consoleFileNumber), Status::ok); }, [] { closeAllFiles(); }};
  for (const auto& closeAll : closers) {
    for (int fileNumber : {1, 2, 254}) ASSERT_EQ(openInput(name, fileNumber), Status::ok);
    closeAll();
    for (int fileNumber : {1, 2, 254}) {
      SCOPED_TRACE(fileNumber);
      expectCleared(slot(fileNumber));
      EXPECT_EQ(openInput(name, fileNumber), Status::ok);  // the number can be opened again
    }
    // Closes the files just reopened; otherwise the next closer's opens would be refused.
    closeAllFiles();
  }
}

TEST_F(FileTableTest, CloseEmptiesThePutBackStoreAndReopenStartsAtTheFirstByte) {
  const std::string name = scratch.write("spec.txt", "2 1 3\n");
  ASSERT_EQ(openInput(name), Status::ok);
  EXPECT_EQ(readBytes(2), "2 ");
  // The file contains no 'x', so one surviving the close would appear as the first byte after the
  // reopen.
  ASSERT_EQ(putBackSlotByte(slot(), 'x'), Status::ok);
  ASSERT_EQ(closeFile(spectrumFile), Status::ok);
  EXPECT_EQ(slot().putBack.count, 0);
  EXPECT_EQ(readSlotByte(slot()), noMoreBytes);  // a reader left on the closed slot finds nothing

  ASSERT_EQ(openInput(name), Status::ok);
  EXPECT_EQ(readBytes(6), "2 1 3\n");
}

TEST_F(FileTableTest, PutBackStoreHoldsFourBytesLastInFirstOut) {
  const std::string name = scratch.write("spec.txt", "file");
  ASSERT_EQ(openInput(name), Status::ok);
  // Bytes can be put back before anything is read and need not come from the file. The refused
  // fifth byte leaves the four in place: they return as "dcba", then the file starts at its first
  // byte.
  const unsigned char stored[] = {'a', 'b', 'c', 'd'};
  for (unsigned char byte : stored) EXPECT_EQ(putBackSlotByte(slot(), byte), Status::ok);
  EXPECT_EQ(putBackSlotByte(slot(), 'e'), Status::storeFull);
  EXPECT_EQ(readBytes(20), "dcbafile");
}

// Byte reads and line reads share one window: each must resume exactly where the other stopped,
// also where the window is refilled (after diskWindowSize bytes) in the middle of a line.
TEST_F(FileTableTest, ByteAndLineReadsContinueEachOtherAcrossRefills) {
  // The first newline lies at offset window - 2 and 'b' at window - 1, so "cdef" begins with a
  // refill. The long line exceeds a whole window and needs at least one more refill before its
  // newline.
  const std::size_t window = diskWindowSize;
  const std::string longLine(window + 808, 'x');
  const std::string name =
      scratch.write("lines.txt", std::string(window - 2, 'a') + "\nbcdef\n" + longLine + "\ntail");
  ASSERT_EQ(openInput(name), Status::ok);
  std::string line;
  EXPECT_EQ(readBytes(static_cast<int>(window) - 3), std::string(window - 3, 'a'));
  EXPECT_EQ(readSlotLine(slot(), line), Status::ok);
  EXPECT_EQ(line, "a");
  EXPECT_EQ(readBytes(1), "b");  // the window's last byte
  EXPECT_EQ(readSlotLine(slot(), line), Status::ok);
  EXPECT_EQ(line, "cdef");
  EXPECT_EQ(readSlotLine(slot(), line), Status::ok);
  EXPECT_EQ(line, longLine);
  EXPECT_EQ(readSlotLine(slot(), line), Status::endInsideLine);
  EXPECT_EQ(line, "tail");
  // At the end the line is emptied rather than left holding "tail", so the status alone does not
  // tell a last line without a newline from no line at all.
  EXPECT_EQ(readSlotLine(slot(), line), Status::endInsideLine);
  EXPECT_EQ(line, "");
}

// The console reads standard input one byte at a time: a pipe's writer that waits for our
// output before it sends more must not leave a read blocked on bytes that are not needed yet.
TEST_F(FileTableTest, ConsoleReadsStandardInputWithoutReadingAhead) {
  const test::Watchdog watchdog;
  test::StandardInputPipe input;
  ASSERT_TRUE(input.ready());

  useStandardInputForConsole();
  FileSlot& console = slot(consoleFileNumber);
  EXPECT_TRUE(isOpen(&console));
  ASSERT_TRUE(input.send("ab"));
  EXPECT_EQ(readBytes(2, consoleFileNumber), "ab");  // the writer is still open
  closeAllFiles();
  // Closing the console number reports ok even with no numbered file open.
  EXPECT_EQ(closeFile(consoleFileNumber), Status::ok);
  EXPECT_TRUE(isOpen(&console));  // the console is never closed
  // A pipe reports its end only once its writer is closed; before this the next read would wait.
  input.closeWriter();
  EXPECT_EQ(readSlotByte(console), noMoreBytes);
}

}  // namespace
}  // namespace specrange
