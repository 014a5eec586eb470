/*
 * Converts a batch of spectrum files into one format, several at a time. run() checks the options,
 * plan() pairs every input with an output and refuses the whole batch on a clash before anything
 * is written, and convert() shares the pairs out among workers. Those are threads taking the next
 * file from a shared counter, or forked processes with a fixed share each when netCDF is involved.
 * Both call convertOne() for a file and add its Outcome to a total, from which the summary line
 * and exit status come.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/ordered_work.h"
#include "tool/output_file.h"
#include "tool/progress.h"
#include "tool/spectra_files.h"

namespace specrange {
namespace {

namespace fs = std::filesystem;

// One file to convert: as named (for messages and the output's name) and where it goes.
struct Conversion {
  std::string input;
  std::string output;
  // Filled in by plan() from the file's size, and left 0 if that can't be read; it feeds the
  // progress line.
  std::int64_t bytes = 0;
};

std::string joined(const std::string& folder, const std::string& name) {
  // Leaving out "." keeps output names as plain as the inputs were given: "a.txt" does not turn
  // into "./a.txt".
  if (folder.empty() || folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The input's name with the format's extension in place of its own (a name without one gets it
// added).
std::string outputName(const std::string& name, SaveFormat format) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A dot counts only in the last part of the path: in "run.1/scan" the dot is before the slash,
  // so the new extension is added to the full name.
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (extension ? name.substr(0, dot) : name) + std::string(saveFormatExtension(format));
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every regular file under `root`, by name, but hidden ones (an output's temporary file among
// them): the tree as it stands when the command starts.
std::string filesUnder(const std::string& root, std::vector<std::string>& found) {
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
  if (error) return root + ": " + error.message();
  std::vector<std::string> names;
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) return root + ": " + error.message();
    const std::string name = walk->path().filename().string();
    if (name.starts_with(".")) {
      // Skipping the entry alone would still descend into it, so a hidden folder's whole subtree
      // is left out here.
      if (walk->is_directory(error)) walk.disable_recursion_pending();
      continue;
    }
    // Names are kept relative to the root so that plan() can rebuild the same tree under another
    // folder.
    if (walk->is_regular_file(error)) names.push_back(walk->path().lexically_relative(root).string());
  }
  // The directory walk has no defined order; sorting makes the order of work and of the first
  // clash reported repeatable.
  std::sort(names.begin(), names.end());
  found.insert(found.end(), names.begin(), names.end());
  return {};
}

bool parseJobs(const std::string& text, int& jobs) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // The whole text must be consumed, so "4x" is refused although from_chars() reads 4 from it;
  // "0", an empty text and a number too large for int are refused too.
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && jobs >= 1;
}

std::string megabytes(std::int64_t bytes) {
  char text[32];
  // A megabyte is a million bytes here, so 2500000 gives "2.5 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

class ConvertCommand final : public Command {
 public:
  std::string name() const override { return "convert"; }
  CommandGroup group() const override { return CommandGroup::exchange; }
  std::string summary() const override {
    return "Convert many files at once, side by side, into one format";
  }

  void describe(CommandDescription& description) override {
    description.text("--to", to_, "The format written: spectrum (the spectrum file) or an export's",
                     {"spectrum", "csv", "tsv", "json", "cgats", "jcamp", "netcdf"});
    // Option choices are held as strings, while the reader names come as views, hence the copy.
    std::vector<std::string> readers;
    for (const std::string_view reader : readerNames()) readers.emplace_back(reader);
    description.text("--from", from_, "Input format (default: told from each file)", readers);
    description.text("--output-dir", outputDir_,
                     "Write the outputs into DIR (default: beside each input)");
    description.text("--jobs", jobs_, "Convert N files at once (default: one per processor)");
    description.flag("-r,--recursive", recursive_,
                     "The FILE arguments are folders: convert every file in them, the tree kept");
    description.files(files_, true, "The files to convert (folders with --recursive)");
  }

  int run() override {
    SaveFormat format = SaveFormat::csv;
    if (to_.empty() || !saveFormatNamed(to_, format)) {
      reportLine("convert needs --to FORMAT (spectrum, csv, tsv, json, cgats, jcamp, netcdf)");
      return exitFailure;
    }
    // The default stands unless --jobs is given; parseJobs() may change it even when it fails, but
    // then the command stops.
    int jobs = workerThreads();
    if (!jobs_.empty() && !parseJobs(jobs_, jobs)) {
      reportLine("--jobs '" + jobs_ + "' is not a number of jobs (1, 2, ...)");
      return exitFailure;
    }
    std::vector<Conversion> work;
    if (!plan(format, work)) return exitFailure;
    return convert(format, jobs, work);
  }

 private:
  // Every input and its output, refused as a whole where two outputs would share a name or an
  // output would overwrite an input.
  bool plan(SaveFormat format, std::vector<Conversion>& work) {
    for (const std::string& argument : files_) {
      if (!recursive_) {
        // Without --recursive only the base name is carried into the output folder, so "a/x.txt"
        // and "b/x.txt" clash there and are refused below.
        const std::string folder = outputDir_.empty() ? folderOf(argument) : outputDir_;
        work.push_back({argument, joined(folder, outputName(baseName(argument), format))});
        continue;
      }
      std::vector<std::string> names;
      if (const std::string problem = filesUnder(argument, names); !problem.empty()) {
        reportLine(problem);
        return false;
      }
      for (const std::string& name : names) {
        const std::string folder = outputDir_.empty() ? argument : outputDir_;
        // The relative name keeps its subfolders: "a/x.txt" found under the argument goes into "a"
        // under the output folder.
        work.push_back({joined(argument, name), joined(folder, outputName(name, format))});
      }
    }
    std::map<std::string, std::string> outputs;
    std::set<std::pair<dev_t, ino_t>> inputFiles;
    // All inputs are recorded before any output is checked, since an output may overwrite an input
    // that comes later in the list.
    for (Conversion& conversion : work) {
      struct ::stat status {};
      if (::stat(conversion.input.c_str(), &status) == 0) {
        // Device and inode identify the file itself, so another spelling of its path, a symbolic
        // link or a hard link is still recognised.
        inputFiles.insert({status.st_dev, status.st_ino});
        conversion.bytes = status.st_size;
      }
    }
    for (const Conversion& conversion : work) {
      // Normalising makes "out/./x.csv" and "out/x.csv" the same key; it works on the text alone,
      // as the outputs may not exist yet.
      const std::string key = fs::path(conversion.output).lexically_normal().string();
      if (const auto [at, added] = outputs.emplace(key, conversion.input); !added) {
        reportProblem(conversion.output, "both " + at->second + " and " + conversion.input +
                                             " would be written here: nothing was converted");
        return false;
      }
      struct ::stat status {};
      // An output that does not exist yet can't be an input, so a failed stat() passes.
      if (::stat(conversion.output.c_str(), &status) == 0 &&
          inputFiles.contains({status.st_dev, status.st_ino})) {
        reportProblem(conversion.output,
                      "is an input, which converting " + conversion.input +
                          " would overwrite: nothing was converted (--output-dir DIR)");
        return false;
      }
    }
    return true;
  }

  // One file converted: its failure reported, or the bytes written.
  struct Outcome {
    // Worker processes send this struct through a pipe as raw bytes, so it must hold plain values
    // only, with no strings or pointers.
    std::int64_t inputBytes = 0;
    std::int64_t written = 0;
    // 0 or 1 for a single file; a count in the total.
    std::int64_t failed = 0;
  };
  // Runs in several threads or processes at once, so it changes no member and reports a failure
  // only through its result and one message line.
  Outcome convertOne(const Conversion& conversion, SaveFormat format,
                     const std::vector<std::string>& inputs, int threads) const {
    LoadRequest load;
    load.format = from_;
    SaveRequest save;
    save.format = format;
    save.source = conversion.input;
    save.inputs = inputs;
    save.threads = threads;
    std::error_code error;
    if (const std::string folder = folderOf(conversion.output); !folder.empty()) {
      // An existing folder is no error here, which lets workers share one; a real failure skips
      // the conversion and becomes the file's problem.
      fs::create_directories(folder, error);
    }
    const FileProblem problem =
        error ? FileProblem{error.value(), folderOf(conversion.output) + ": " + error.message()}
              : convertSpectra(conversion.input, load, conversion.output, save);
    Outcome outcome{conversion.bytes, 0, 0};
    if (problem.failed()) {
      outcome.failed = 1;
      reportLine(problem.text);  // one write of one line, whole among the other workers'
    } else {
      struct ::stat status {};
      if (::stat(conversion.output.c_str(), &status) == 0) outcome.written = status.st_size;
    }
    return outcome;
  }

  // The netCDF library works on one thread at a time in a process, so netCDF files are
  // converted in worker processes instead of threads: each takes every workers-th file and
  // sends back what became of each. A worker ends when the command does (a signal included:
  // its output's temporary file goes with it).
  void convertInProcesses(SaveFormat format, const std::vector<Conversion>& work, int workers,
                          const std::vector<std::string>& inputs, std::int64_t totalBytes,
                          Outcome& total) const {
    const pid_t parent = ::getpid();
    std::vector<pid_t> children;
    std::vector<pollfd> pipes;
    for (int w = 0; w < workers; ++w) {
      int ends[2];
      // Giving up on a pipe or a fork is not fatal: the workers already started carry on, and the
      // files of the others are reported at the end.
      if (::pipe2(ends, O_CLOEXEC) != 0) break;
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(ends[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
        // If the parent died before prctl() took effect, no signal would come, so the worker
        // checks for itself that its parent is still the same.
        if (::getppid() != parent) ::_exit(exitFailure);
        // With 3 workers and 8 files, worker 1 takes files 1, 4 and 7. The shares are fixed, so
        // the processes need no shared counter.
        for (std::size_t k = static_cast<std::size_t>(w); k < work.size();
             k += static_cast<std::size_t>(workers)) {
          const Outcome outcome = convertOne(work[k], format, inputs, 1);
          if (::write(ends[1], &outcome, sizeof outcome) != sizeof outcome) ::_exit(exitFailure);
        }
        ::_exit(exitClean);
      }
      ::close(ends[1]);
      // The parent has just closed its copy of the write end; otherwise read() would never see the
      // end of the pipe, and later workers would inherit that copy.
      if (child < 0) {
        ::close(ends[0]);
        break;
      }
      children.push_back(child);
      // children, pipes and reported share one index, the worker's number, which the loops below
      // rely on.
      pipes.push_back({ends[0], POLLIN, 0});
    }
    // The progress line's thread starts once the workers are forked.
    std::optional<Progress> progress;
    progress.emplace(static_cast<std::int64_t>(work.size()), totalBytes);
    std::vector<std::int64_t> reported(children.size(), 0);
    for (std::size_t open = pipes.size(); open > 0;) {
      if (::poll(pipes.data(), pipes.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (std::size_t w = 0; w < pipes.size(); ++w) {
        if (pipes[w].fd < 0 || pipes[w].revents == 0) continue;
        Outcome outcomes[64];
        // Each outcome is written in one piece, smaller than a pipe's atomic write.
        const ssize_t got = ::read(pipes[w].fd, outcomes, sizeof outcomes);
        // The pipe stays in the set, so the next poll() offers it again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          ::close(pipes[w].fd);
          // poll() ignores negative descriptors, so the entry can stay and the indexes don't
          // shift.
          pipes[w].fd = -1;
          --open;
          continue;
        }
        // The buffer holds a whole number of outcomes and each is written whole, so a read ends
        // between two of them; 72 bytes are three outcomes of 24.
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(Outcome); ++i) {
          total.written += outcomes[i].written;
          total.failed += outcomes[i].failed;
          progress->fileDone(outcomes[i].inputBytes);
          ++reported[w];
        }
      }
    }
    progress.reset();
    // A worker that ended before its last file (a crash): its files not reported failed.
    for (std::size_t w = 0; w < children.size(); ++w) {
      int status = 0;
      while (::waitpid(children[w], &status, 0) < 0 && errno == EINTR) {
      }
      // A worker goes through its files in order, so the number reported gives the first one
      // missing: worker 1 of 3 with 2 reported has done files 1 and 4, and file 7 is next. After a
      // full share this is already past the end.
      std::int64_t k = static_cast<std::int64_t>(w) + reported[w] * workers;
      for (; k < static_cast<std::int64_t>(work.size()); k += workers) {
        reportProblem(work[static_cast<std::size_t>(k)].input,
                      "not converted: its worker process ended early");
        ++total.failed;
      }
    }
    const std::int64_t started = static_cast<std::int64_t>(children.size());
    // Files no worker could be started for.
    for (std::size_t k = 0; k < work.size(); ++k) {
      // With 4 workers planned and 2 started, files 2, 3, 6 and 7 fall to workers that don't
      // exist.
      if (static_cast<std::int64_t>(k % static_cast<std::size_t>(workers)) < started) continue;
      reportProblem(work[k].input, "not converted: no worker process could be started");
      ++total.failed;
    }
  }

  int convert(SaveFormat format, int jobs, const std::vector<Conversion>& work) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t totalBytes = 0;
    // One netCDF file, by output format, --from or an input's name, sends the whole batch to
    // processes. The exact comparison works because the parser has already replaced the given word
    // by the listed choice.
    bool netcdf = format == SaveFormat::netcdf || from_ == "netcdf";
    for (const Conversion& conversion : work) {
      totalBytes += conversion.bytes;
      SaveFormat named = SaveFormat::csv;
      netcdf = netcdf || (saveFormatOfPath(conversion.input, named) && named == SaveFormat::netcdf);
    }
    // More workers than files would have nothing to do, so 8 jobs for 3 files give at most 3
    // workers; an empty folder gives 0.
    const auto workers = static_cast<int>(std::min<std::size_t>(
        {static_cast<std::size_t>(jobs), work.size(), OutputFile::maxOutputsAtOnce}));
    // A file's own work is shared among the processors that no other file is using.
    const int threadsPerFile = std::max(1, workerThreads() / std::max(workers, 1));
    std::vector<std::string> inputs;
    for (const Conversion& conversion : work) inputs.push_back(conversion.input);

    Outcome total;
    // A single worker runs on the calling thread below, so it needs no separate process.
    if (netcdf && workers > 1) {
      convertInProcesses(format, work, workers, inputs, totalBytes, total);
    } else {
      std::atomic<std::size_t> next = 0;
      std::atomic<std::int64_t> failed = 0;
      std::atomic<std::int64_t> written = 0;
      std::optional<Progress> progress;
      progress.emplace(static_cast<std::int64_t>(work.size()), totalBytes);
      auto worker = [&] {
        // The atomic increment hands each index to one thread only, and a thread that finishes a
        // small file early simply takes the next.
        for (std::size_t k = next++; k < work.size(); k = next++) {
          const Outcome outcome = convertOne(work[k], format, inputs, threadsPerFile);
          failed += outcome.failed;
          written += outcome.written;
          progress->fileDone(outcome.inputBytes);
        }
      };
      std::vector<std::thread> threads;
      // Counting starts at 1 because the calling thread is a worker too.
      for (int w = 1; w < workers; ++w) threads.emplace_back(worker);
      worker();
      // All threads must end before the progress line is destroyed and the counters are read, as
      // they use both by reference.
      for (std::thread& thread : threads) thread.join();
      progress.reset();  // its line wiped before the summary
      total.failed = failed;
      total.written = written;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", elapsed.count());
    reportLine("converted " + std::to_string(static_cast<std::int64_t>(work.size()) - total.failed) +
               " of " + std::to_string(work.size()) + " files to " + to_ + ", " +
               std::to_string(total.failed) + " failed, " + megabytes(total.written) +
               " written in " + seconds);
    // Any failed file gives 1, even if all failed; 2 is kept for a batch refused before
    // converting.
    return total.failed > 0 ? exitWarnings : exitClean;
  }

  // describe() registers the addresses of these fields with the parser, so the command must stay
  // in place until run().
  std::string to_;
  std::string from_;
  std::string outputDir_;
  std::string jobs_;
  bool recursive_ = false;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeConvertCommand() { return std::make_unique<ConvertCommand>(); }

}  // namespace specrange
