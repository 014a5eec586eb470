/*
 * Keeps one line of progress on a terminal, rewriting it in place with carriage returns. Workers
 * bump atomic counters through fileDone or the static unitDone; the line is drawn and wiped only
 * under lock_, either by a clock thread running show or, with drawOnReport, by the reporting call
 * itself. The static calls reach the command's object through current_ and do nothing when it is
 * null. Stages do not nest, and their calls must be over before that object is destroyed, since
 * the loaded pointer does not keep it alive.
 */
#include "tool/progress.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace specrange {
namespace {

constexpr auto redraw = std::chrono::milliseconds(100);

std::string megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// A partial write is continued from where it stopped; a failed one drops the rest without telling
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

std::atomic<Progress*> Progress::current_ = nullptr;

ProgressOutput progressOutput() {
  ProgressOutput output;
  const char* after = std::getenv("SPECTRA_PROGRESS_AFTER");
  if (after == nullptr) return output;
  const std::string_view text(after);
  int milliseconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  // The whole variable must be a number: 250 is taken, while 250ms, -5 or a number too large for
  // an int leaves the defaults. Zero is accepted and shows the line from the first report.
  if (error != std::errc() || end != text.data() + text.size() || milliseconds < 0) return output;
  output.firstShow = std::chrono::milliseconds(milliseconds);
  output.drawOnReport = true;
  return output;
}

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

std::string Progress::workLine(std::int64_t done, std::int64_t units, double seconds) {
  const double share =
      units > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(units) : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f%% done, %.1f s", share, seconds);
  return text;
}

Progress::Progress(std::int64_t files, std::int64_t bytes, ProgressOutput output)
    : work_(false), files_(files), bytes_(bytes), output_(output) {
  terminal_ = ::isatty(output_.descriptor) == 1;
  inStage_ = true;
  start_ = std::chrono::steady_clock::now();
  if (terminal_ && !output_.drawOnReport) thread_ = std::thread([this] { show(); });
}

Progress::Progress(bool outputAfterWork, ProgressOutput output)
    : work_(true), outputAfterWork_(outputAfterWork), output_(output) {
  terminal_ = ::isatty(output_.descriptor) == 1;
  if (!terminal_) return;  // nothing to show: the reports find no command's Progress
  Progress* none = nullptr;
  // Only one command Progress is registered at a time; a second gets no reports and no thread, and
  // its destructor leaves the first one registered.
  if (!current_.compare_exchange_strong(none, this)) return;
  if (!output_.drawOnReport) thread_ = std::thread([this] { show(); });
}

Progress::~Progress() {
  if (work_) {
    Progress* self = this;
    current_.compare_exchange_strong(self, nullptr);
  }
  std::unique_lock<std::mutex> held(lock_);
  stopping_ = true;
  changed_.notify_all();
  if (thread_.joinable()) {
    // show needs lock_ to wake and see stopping_, so joining with it held would deadlock.
    held.unlock();
    thread_.join();
    held.lock();
  }
  wipe(held);
}

std::string Progress::text() const {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  if (work_) return workLine(unitsDone_, units_, elapsed.count());
  return line(filesDone_, files_, bytesDone_, bytes_, elapsed.count());
}

void Progress::draw(std::unique_lock<std::mutex>&) {
  if (silenced_) return;
  std::string shown = text();
  const std::size_t length = shown.size();
  // Spaces over what is left of a longer line before; no terminal capability needed.
  if (length < shownLength_) shown.append(shownLength_ - length, ' ');
  writeAll(output_.descriptor, "\r" + shown);
  // The padding is not counted: after a line of 20 characters, one of 18 goes out with two spaces
  // and 18 is kept, because the rest is already blank.
  shownLength_ = length;
}

void Progress::wipe(std::unique_lock<std::mutex>&) {
  if (shownLength_ == 0) return;
  // The two extra places hold the carriage returns around exactly shownLength_ spaces, which
  // leaves the cursor at the line's start.
  std::string blanks(shownLength_ + 2, ' ');
  blanks.front() = '\r';
  blanks.back() = '\r';
  writeAll(output_.descriptor, blanks);
  shownLength_ = 0;
}

void Progress::report() {
  if (!output_.drawOnReport || !terminal_) return;
  std::unique_lock<std::mutex> held(lock_);
  if (inStage_ && std::chrono::steady_clock::now() - start_ >= output_.firstShow) draw(held);
}

void Progress::fileDone(std::int64_t bytes) {
  bytesDone_ += bytes;
  ++filesDone_;
  report();
}

void Progress::stageBegins(std::int64_t units) {
  Progress* progress = current_.load();
  if (progress == nullptr) return;
  std::unique_lock<std::mutex> held(progress->lock_);
  progress->units_ = units;
  progress->unitsDone_ = 0;
  progress->start_ = std::chrono::steady_clock::now();
  progress->inStage_ = true;
  // The new number tells show that its stage is over even if that stage's end and this start both
  // came before it woke; it then waits firstShow afresh.
  ++progress->stage_;
  progress->changed_.notify_all();
}

void Progress::unitDone() {
  Progress* progress = current_.load();
  if (progress == nullptr) return;
  ++progress->unitsDone_;
  progress->report();
}

void Progress::stageEnds() {
  Progress* progress = current_.load();
  if (progress == nullptr) return;
  std::unique_lock<std::mutex> held(progress->lock_);
  // Cleared under the same lock as the wipe, so no redraw can follow it and the caller may write
  // to the terminal once this returns.
  progress->inStage_ = false;
  progress->wipe(held);
  progress->changed_.notify_all();
}

void Progress::outputToTerminal() {
  Progress* progress = current_.load();
  if (progress == nullptr || progress->outputAfterWork_) return;
  std::unique_lock<std::mutex> held(progress->lock_);
  progress->wipe(held);
  progress->silenced_ = true;
}

// On its own thread: waits for a stage, shows its line once it has run for firstShow, redraws it
// until the stage ends, and waits for the next.
void Progress::show() {
  std::unique_lock<std::mutex> held(lock_);
  while (!stopping_) {
    changed_.wait(held, [this] { return stopping_ || inStage_; });
    const std::int64_t stage = stage_;
    const auto running = [&] { return !stopping_ && inStage_ && stage_ == stage; };
    // False means the stage was still running at the deadline. With firstShow at 500 ms, a stage
    // of 620 ms is drawn at about 500 and 600 ms and then wiped by stageEnds; one of 400 ms is not
    // shown.
    if (!changed_.wait_until(held, start_ + output_.firstShow, [&] { return !running(); })) {
      do {
        draw(held);
      } while (!changed_.wait_for(held, redraw, [&] { return !running(); }));
    }
    // The stage ended (and was wiped), or another began: round again for it.
  }
}

}  // namespace specrange
