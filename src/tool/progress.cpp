/*
 * Keeps one status line up to date on a terminal from a background thread, while the work goes on
 * elsewhere and only bumps two atomic counters. The constructor starts that thread if the
 * descriptor is a terminal; show() waits, then redraws until the destructor sets the stop flag,
 * wakes it and joins. The mutex guards the flag and the waiting, not the counters.
 */
#include "tool/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace specrange {
namespace {

constexpr auto redraw = std::chrono::milliseconds(200);

std::string megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Goes on after a short write; an error drops the rest silently, so output trouble does not reach
// the caller.
void writeAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string Progress::line(std::int64_t filesDone, std::int64_t files, std::int64_t bytesDone,
                           std::int64_t bytes, double seconds) {
  std::string text = std::to_string(filesDone) + "/" + std::to_string(files) + " files, " +
                     megabytes(bytesDone) + " of " + megabytes(bytes);
  if (seconds > 0) {
    text += ", " + megabytes(static_cast<std::int64_t>(static_cast<double>(bytesDone) / seconds)) +
            "/s";
  }
  return text;
}

Progress::Progress(std::int64_t files, std::int64_t bytes, ProgressOutput output)
    : files_(files), bytes_(bytes), output_(output) {
  if (::isatty(output_.descriptor) == 1) thread_ = std::thread([this] { show(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> held(lock_);
    // Set under the lock, or show() could test the flag, miss the notification and sleep out its
    // whole interval.
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

void Progress::fileDone(std::int64_t bytes) {
  bytesDone_ += bytes;
  ++filesDone_;
}

void Progress::show() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> held(lock_);
  if (stop_.wait_for(held, output_.firstShow, [this] { return stopping_; })) return;
  do {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::string text = line(filesDone_, files_, bytesDone_, bytes_, elapsed.count());
    // Measured before padding, so that the next round compares against the text alone.
    const std::size_t length = text.size();
    // Spaces over what is left of a longer line before; no terminal capability needed.
    if (length < shownLength_) text.append(shownLength_ - length, ' ');
    writeAll(output_.descriptor, "\r" + text);
    shownLength_ = length;
  } while (!stop_.wait_for(held, redraw, [this] { return stopping_; }));
  // A 30-character line gives 32 bytes: return, 30 spaces, return.
  std::string wipe(shownLength_ + 2, ' ');
  wipe.front() = '\r';
  wipe.back() = '\r';
  writeAll(output_.descriptor, wipe);
}

}  // namespace specrange
