#pragma once

#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace specrange::test {

// Puts the read end of a fresh pipe on descriptor 0 for the life of the object, so that a test
// can play a writer that sends its answers one at a time; the old standard input comes back at
// destruction.
class StandardInputPipe {
 public:
  StandardInputPipe() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    savedInput_ = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    writeEnd_ = ends[1];
  }
  ~StandardInputPipe() {
    closeWriter();
    if (savedInput_ >= 0) {
      ::dup2(savedInput_, STDIN_FILENO);
      ::close(savedInput_);
    }
    std::clearerr(stdin);
  }
  StandardInputPipe(const StandardInputPipe&) = delete;
  StandardInputPipe& operator=(const StandardInputPipe&) = delete;

  bool ready() const { return writeEnd_ >= 0; }
  bool send(std::string_view bytes) const {
    return ::write(writeEnd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void closeWriter() {
    if (writeEnd_ >= 0) ::close(writeEnd_);
    writeEnd_ = -1;
  }

 private:
  int savedInput_ = -1;
  int writeEnd_ = -1;
};

}  // namespace specrange::test
