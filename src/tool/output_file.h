#pragma once

#include <sys/stat.h>

#include <span>
#include <string>
#include <string_view>

namespace specrange {

// Where a command's output goes: standard output, or the file named by -o.
//
// A regular file (an existing one, or a name that does not exist yet) is written to a
// temporary file `.NAME.XXXXXX` in the folder that holds it, synced, and renamed over the name
// only when everything was written, so that a failed or interrupted run never leaves a partial
// file and a crash never leaves an empty one. Symbolic links are followed: the file they lead
// to is what is written, in its own folder; a link to a descriptor's name (/dev/stdout) writes
// to that descriptor as it stands. The new file gets the old one's mode, owner and
// group; where the owner or group cannot be kept, or the folder does not let a temporary file
// be made beside it, the existing file is written in place instead (not atomically). A file the
// user may not write is refused, as a shell redirection refuses it. Anything else (/dev/null, a
// FIFO, a terminal) is written directly.
//
// SIGINT, SIGTERM and SIGHUP remove the temporary file and then end the process by the same
// signal. A reader that goes away (`spectra export big.txt | head`) ends the process quietly,
// by the broken-pipe signal as the standard tools end; the program ignores that signal so that
// the temporary file and the terminal are never left behind mid-write.
class OutputFile {
 public:
  // open's answer when the output is one of the inputs (the same file through any name).
  static constexpr int isAnInput = -100;
  // The most outputs a process has open at once for which a signal still removes every
  // temporary file.
  static constexpr std::size_t maxOutputsAtOnce = 60;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an unfinished temporary file is removed

  // "" and "-" are standard output. `inputs` are the command's file arguments ("-" standard
  // input): an output that would overwrite one of them is refused. 0, isAnInput, or the
  // system's error number.
  int open(std::string_view name, std::span<const std::string> inputs = {});
  // Buffered; the first error is kept and reported by finish.
  void write(std::string_view bytes);
  bool failed() const { return error_ != 0; }
  // Everything written, synced and, for a temporary file, renamed into place. 0 or the
  // system's error number.
  int finish();
  // Whether what was written can still be taken back: a file, not standard output or a stream.
  bool canStartOver() const;
  // What was written taken back, to write the output again from its start. 0 or the system's
  // error number.
  int startOver();

  // The name to use in messages.
  const std::string& name() const { return shownName_; }
  // A name for the file being written, for a library that opens a file by its name (and seeks
  // in it): the temporary file, or the file written in place, through this process's
  // descriptors. Empty for standard output and streams. A file written in place is emptied
  // now, since the library writes it next. finish() syncs it and puts it in place as any other
  // output.
  std::string libraryPath();

 private:
  enum class Target {
    standardOutput,
    stream,        // a device or FIFO: written as it comes
    temporary,     // renamed over the target by finish
    createdFile,   // made by us, written in place; removed unless finished
    existingFile,  // written in place; emptied at the first write, so a run that fails
                   // before it leaves the file as it was
  };

  int openDescriptor(int descriptor, std::span<const std::string> inputs);
  int openThroughTemporary(const std::string& path, const struct ::stat* existing);
  int openInPlace(const std::string& path, Target target);
  void flush();
  void writeDirectly(std::string_view bytes);
  void startWriting();
  void forgetPending();

  Target target_ = Target::standardOutput;
  int descriptor_ = -1;
  int folder_ = -1;          // the folder of a temporary or created file
  std::string pendingName_;  // that file's name in its folder
  std::string finalName_;    // the name the temporary file is renamed to
  int removalSlot_ = -1;     // where the signal handlers find pendingName_
  bool truncatePending_ = false;
  std::string shownName_ = "standard output";
  std::string buffer_;
  int error_ = 0;
};

// The text for an error of open or finish, as a message names it.
std::string outputErrorText(int error);

}  // namespace specrange
