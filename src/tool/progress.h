#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace specrange {

// A one-line progress report on standard error. Shown only when standard error is a terminal
// and the work has taken more than half a second, redrawn at most ten times a second; the line
// is wiped when the work ends, so that nothing of it stays in the terminal.
//
// Two kinds: info's, of files and bytes; and every other command's, of the work its shared
// paths (the ordered work of exports, processing, peaks, charts and imports, and the streamed
// spectra) report as it goes: each of them is a stage whose line is wiped when it ends, before
// the command writes anything else to the terminal.
struct ProgressOutput {
  int descriptor = STDERR_FILENO;            // shown only where this is a terminal
  std::chrono::milliseconds firstShow{500};  // work shorter than this shows nothing
  // Drawn at every report rather than on a clock: what the tests see does not hang on timing.
  bool drawOnReport = false;
};

// The output as the environment sets it: SPECTRA_PROGRESS_AFTER=MS (a whole number of
// milliseconds, for tests) shows the line after MS and draws it at every report.
ProgressOutput progressOutput();

class Progress {
 public:
  // info's: files and their bytes.
  Progress(std::int64_t files, std::int64_t bytes, ProgressOutput output = progressOutput());
  // A command's: the shared paths report into it while it lives (one at a time).
  // outputAfterWork: the command writes standard output only once its stages are done (a
  // chart), so that a terminal there does not silence the line.
  explicit Progress(bool outputAfterWork, ProgressOutput output = progressOutput());
  ~Progress();  // stops and wipes the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void fileDone(std::int64_t bytes);

  // For the shared paths: a stage of `units` units begins, one more is done, the stage ends
  // (its line wiped). Nothing where no command's Progress lives.
  static void stageBegins(std::int64_t units);
  static void unitDone();
  static void stageEnds();
  // Standard output is the terminal and is written as the work goes: the command's line, which
  // it would run into, is wiped and drawn no more.
  static void outputToTerminal();

  // The texts of the lines, for tests.
  static std::string line(std::int64_t filesDone, std::int64_t files, std::int64_t bytesDone,
                          std::int64_t bytes, double seconds);
  static std::string workLine(std::int64_t done, std::int64_t units, double seconds);

 private:
  void show();
  std::string text() const;
  void draw(std::unique_lock<std::mutex>& held);  // under lock_
  void wipe(std::unique_lock<std::mutex>& held);
  void report();  // after a file or unit: draws when drawOnReport

  bool work_;
  bool outputAfterWork_ = false;
  bool silenced_ = false;
  std::int64_t files_ = 0;
  std::int64_t bytes_ = 0;
  ProgressOutput output_;
  bool terminal_ = false;
  std::atomic<std::int64_t> filesDone_ = 0;
  std::atomic<std::int64_t> bytesDone_ = 0;
  std::atomic<std::int64_t> units_ = 0;
  std::atomic<std::int64_t> unitsDone_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool inStage_ = false;    // files: always
  std::int64_t stage_ = 0;  // stages begun
  std::chrono::steady_clock::time_point start_;
  std::size_t shownLength_ = 0;
  std::thread thread_;

  static std::atomic<Progress*> current_;
};

// A stage for the life of a scope: begun with its units, ended (and the line wiped) however the
// scope is left.
class ProgressStage {
 public:
  explicit ProgressStage(std::int64_t units) { Progress::stageBegins(units); }
  ~ProgressStage() { Progress::stageEnds(); }
  ProgressStage(const ProgressStage&) = delete;
  ProgressStage& operator=(const ProgressStage&) = delete;
  void unitDone() const { Progress::unitDone(); }
};

}  // namespace specrange
