#pragma once

#include <string>
#include <string_view>

namespace specrange {

// Where a command's output goes: standard output, or the file named by -o, written to a
// temporary file in the same folder and renamed over the name only when everything was
// written, so that a failed run never leaves a partial file. A name that already exists and is
// not a regular file (/dev/null, a FIFO, a terminal) is written directly.
//
// A reader that goes away (`spectra export big.txt | head`) ends the process quietly, by the
// broken-pipe signal as the standard tools end; the program ignores that signal so that the
// temporary file and the terminal are never left behind mid-write.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an unfinished temporary file is removed

  // "" and "-" are standard output. 0, or the system's error number.
  int open(std::string_view name);
  // Buffered; the first error is kept and reported by finish.
  void write(std::string_view bytes);
  bool failed() const { return error_ != 0; }
  // Everything written and, for -o, renamed into place. 0 or the system's error number.
  int finish();

  // The name to use in messages.
  const std::string& name() const { return shownName_; }
  // The temporary file, for a library that writes a file by its name (and seeks in it); empty
  // when the output is written directly. finish() puts it in place as for any other output.
  const std::string& temporaryPath() const { return temporary_; }

 private:
  void flush();
  void writeDirectly(std::string_view bytes);

  int descriptor_ = -1;
  bool ownsDescriptor_ = false;
  std::string target_;     // the final name, when written through a temporary file
  std::string temporary_;  // empty when written directly
  std::string shownName_ = "standard output";
  std::string buffer_;
  int error_ = 0;
};

}  // namespace specrange
