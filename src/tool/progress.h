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

// A one-line progress report on standard error: files done, bytes done and the rate. Shown
// only when standard error is a terminal and the work has taken more than half a second; the
// line is wiped when the work ends, so that nothing of it stays in the terminal.
struct ProgressOutput {
  int descriptor = STDERR_FILENO;            // shown only where this is a terminal
  std::chrono::milliseconds firstShow{500};  // work shorter than this shows nothing
};

class Progress {
 public:
  Progress(std::int64_t files, std::int64_t bytes, ProgressOutput output = {});
  ~Progress();  // stops and wipes the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void fileDone(std::int64_t bytes);

  // The text of the line, for tests.
  static std::string line(std::int64_t filesDone, std::int64_t files, std::int64_t bytesDone,
                          std::int64_t bytes, double seconds);

 private:
  void show();

  std::int64_t files_;
  std::int64_t bytes_;
  ProgressOutput output_;
  std::atomic<std::int64_t> filesDone_ = 0;
  std::atomic<std::int64_t> bytesDone_ = 0;
  std::mutex lock_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::size_t shownLength_ = 0;
  std::thread thread_;
};

}  // namespace specrange
