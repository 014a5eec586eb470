/*
 * Turns a source in one of several spectrum formats into something a SpectrumReader can read.
 * sourceFormatOf picks the format from a given name or the first bytes, and says whether that is
 * certain. In openSource a source of uncertain format goes to the reader as it is; JCAMP-DX, SPC
 * and OPUS are converted into a temporary file that the reader opens; the remaining formats are
 * read into a table and written as a spectrum file in memory. vendorInfoLayout and
 * listSourceBlocks reopen the source themselves and describe it without a reader. Functions that
 * return a string return an empty one on success and the problem otherwise.
 */
#include "tool/any_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/cgats_reader.h"
#include "formats/jcamp_reader.h"
#include "formats/netcdf_reader.h"
#include "formats/opus_reader.h"
#include "formats/spc_reader.h"
#include "scan/spectrum_layout.h"
#include "text/safe_text.h"
#include "tool/jcamp_import.h"
#include "tool/messages.h"
#include "tool/vendor_import.h"

namespace specrange {
namespace {

// 0, or the error number of the first write that failed.
int writeAll(int descriptor, std::string_view bytes) {
  // write may take fewer bytes than asked, so the view shrinks by what was taken until it is
  // empty. Empty input makes no call and gives 0.
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno; it counts as EIO, so the loop cannot spin without
    // progress.
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A named file in TMPDIR (or /tmp), removed when this goes: for the readers that take a path.
class TemporaryPath {
 public:
  // Not copyable, because two owners of one path would both unlink it, the first while the other
  // still needs the name.
  TemporaryPath() = default;
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  ~TemporaryPath() { forget(); }

  // 0 or the error number; `bytes` written into it.
  int make(std::string_view bytes) {
    // An empty TMPDIR counts as unset; otherwise the pattern would begin at the root folder.
    const char* folder = std::getenv("TMPDIR");
    const bool named = folder != nullptr && *folder != '\0';
    // Set before anything can fail, since callers put folder() into their error messages. With
    // TMPDIR=/scratch it reads "TMPDIR /scratch", which shows where the path came from.
    folder_ = named ? std::string("TMPDIR ") + folder : "/tmp";
    std::string pattern = std::string(named ? folder : "/tmp") + "/spectra-source.XXXXXX";
    // mkostemp replaces the X's in pattern with the name it created, so the buffer must be
    // writable and path_ is taken from it only afterwards. On failure path_ stays empty and forget
    // has nothing to unlink.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) return errno;
    path_ = pattern;
    int error = writeAll(descriptor, bytes);
    // close can report a write error that came late; an earlier error from writeAll is kept in
    // preference. The file stays on disk after either, until forget or the destructor removes it.
    if (::close(descriptor) != 0 && error == 0) error = errno;
    return error;
  }
  // The name goes; a reader that opened it keeps reading the unnamed file.
  void forget() {
    if (!path_.empty()) ::unlink(path_.c_str());
    // Clearing the path makes a second call, such as the destructor's, do nothing.
    path_.clear();
  }
  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string path_;
  std::string folder_;
};

// The name without its folders: "data/a.spc" gives "a.spc", and a name without a slash comes back
// whole. The result is a view into the argument, or a literal for "-", so the argument must
// outlive it.
std::string_view lastPart(std::string_view name) {
  if (name == "-") return "standard input";
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Gives readJcamp a sequential stream over a SourceFile by keeping its own offset for readAt. It
// holds a reference, so the file must outlive it.
class SourceInput final : public ByteInput {
 public:
  explicit SourceInput(const SourceFile& file) : file_(file) {}
  std::size_t read(char* into, std::size_t size) override {
    const std::int64_t got = file_.readAt(offset_, reinterpret_cast<unsigned char*>(into), size);
    // An error looks like the end of input here, so the caller must check the file's readError()
    // after reading.
    if (got <= 0) return 0;
    offset_ += got;
    return static_cast<std::size_t>(got);
  }

 private:
  const SourceFile& file_;
  std::int64_t offset_ = 0;
};

std::string formatList() {
  std::string names;
  for (const SourceFormat format : {SourceFormat::csv, SourceFormat::cgats, SourceFormat::jcamp,
                                    SourceFormat::netcdf, SourceFormat::spc, SourceFormat::opus}) {
    if (!names.empty()) names += ", ";
    names += sourceFormatName(format);
  }
  return names;
}

// The problem of a table whose X are off an even grid, for a command that reads it.
ImportProblem commandGridProblem(const ImportedSpectra& spectra) {
  // Only the problem matters here; the start and increment that gridOf fills in are dropped.
  float start = 0;
  float increment = 0;
  ImportProblem problem = gridOf(spectra.wavelengths, start, increment);
  // The case is recognised by the opening words of gridOf's message, so a change of that wording
  // must be made here too, or the advice is no longer added.
  if (problem.text.starts_with("the wavelengths are not equally spaced")) {
    problem.text += " (spectra import --step S interpolates onto an even grid)";
  }
  return problem;
}

}  // namespace

void SourceChoice::describe(CommandDescription& description) {
  description.text("--input-format", inputFormat,
                   "Read the file as this format (default: told from its first bytes)",
                   {"csv", "cgats", "jcamp", "netcdf", "spc", "opus"});
  description.text("--block", block,
                   "JCAMP-DX, SPC: take only spectrum or subfile K; OPUS: data block K or NAME");
}

std::string sourceFormatOf(const SourceFile& file, std::string_view fileName,
                           std::string_view named, SourceFormat& format, bool& certain) {
  // CSV is the fallback, which is why a detected CSV is not certain while one named by the user
  // is. openSource reads the named one as a table and hands the uncertain one to the reader
  // unconverted.
  format = SourceFormat::csv;
  certain = !named.empty();
  if (!named.empty()) {
    if (!sourceFormatNamed(named, format)) {
      return "the format '" + std::string(named) + "' is none of " + formatList();
    }
    return {};
  }
  unsigned char head[4096];
  const std::int64_t got = file.readAt(0, head, sizeof head);
  // A failed read gives a negative count; it is clamped to 0, because a cast to size_t would make
  // an enormous view.
  const std::string_view bytes(reinterpret_cast<const char*>(head),
                               static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  // Asked before detection, so that a reason given here ends the call and no format is chosen.
  if (std::string reason = notSpcReason(bytes, fileName); !reason.empty()) return reason;
  format = detectSourceFormat(bytes, file.size());
  // A damaged SPC file is better told what is wrong with it than read as text.
  if (format == SourceFormat::csv && namedLikeSpc(fileName) && bytes.size() >= 2 &&
      (bytes[1] == 0x4B || bytes[1] == 0x4C || bytes[1] == 0x4D)) {
    format = SourceFormat::spc;
  }
  certain = format != SourceFormat::csv;
  return {};
}

int readWholeFile(const SourceFile& file, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(file.size()));
  const std::int64_t got =
      file.readAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  // Cuts the buffer to what was read, so a short read leaves no zero bytes at the end and a failed
  // one leaves it empty.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return file.readError();
}

VendorContent readVendorSource(std::string_view bytes, SourceFormat format,
                               std::string_view fileName, std::string_view block) {
  const VendorRequest request{std::string(lastPart(fileName)), std::string(block)};
  // Everything but OPUS goes to readSpc, so callers must pass only these two formats.
  return format == SourceFormat::opus ? readOpus(bytes, request) : readSpc(bytes, request);
}

void reportSourceWarnings(std::string_view shownName, const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    std::string text;
    // The whole line is escaped, since both the file name and the warning may hold bytes from
    // outside. The newline is added afterwards; inside the escaped text it would be shown as \n.
    appendSafeText(text, std::string(shownName) + ": warning: " + warning, environmentEncoding());
    text += '\n';
    std::fputs(text.c_str(), stderr);
  }
}

ImportProblem readSourceTable(const SourceFile& file, const std::string& fileName,
                              SourceFormat format, std::string_view block,
                              ImportedSpectra& spectra) {
  const bool blocked = format == SourceFormat::spc || format == SourceFormat::opus;
  if (!block.empty() && !blocked)
    return {0, "--block takes a block of an SPC, OPUS or JCAMP-DX file"};
  std::string bytes;
  if (const int error = readWholeFile(file, bytes); error != 0) return {0, errorText(error)};
  if (blocked) {
    VendorContent content = readVendorSource(bytes, format, fileName, block);
    reportSourceWarnings(shownName(fileName), content.warnings);
    if (content.failed()) return {0, content.problem};
    spectra = std::move(content.table);
    return {};
  }
  if (format == SourceFormat::cgats) return readCgatsSpectra(bytes, spectra);
  // Any format left over is read as CSV, so JCAMP-DX must be dealt with before this function is
  // called, as openSource does.
  if (format != SourceFormat::netcdf) return readCsvSpectra(bytes, spectra);
  // The library reads a file by its name; standard input, already read, through a copy.
  if (fileName != "-") return readNetcdfSpectra(fileName, spectra);
  // The copy lives until the return below has finished reading, and is then unlinked.
  TemporaryPath copy;
  if (const int error = copy.make(bytes); error != 0) {
    return {0, "cannot keep a copy of standard input in " + copy.folder() + ": " +
                   std::strerror(error)};
  }
  return readNetcdfSpectra(copy.path(), spectra);
}

OpenedSource openSource(std::string_view name, SpectrumReader& reader, const SourceChoice& choice,
                        int countingThreads) {
  OpenedSource opened;
  opened.at = shownName(name);
  // Returns a copy of opened as it stands, so fields such as at and reported must be set before
  // the call.
  const auto fail = [&](std::string text) {
    opened.problem = std::move(text);
    return opened;
  };
  SourceFile source;
  if (const int error = source.open(name); error != 0) return fail(errorText(error));
  SourceFormat format = SourceFormat::csv;
  bool certain = false;
  if (std::string problem = sourceFormatOf(source, name, choice.inputFormat, format, certain);
      !problem.empty()) {
    return fail(problem);
  }
  // Runs inside the return statements below, before the TemporaryPath is destroyed: the reader has
  // the file open by the time its name is removed.
  const auto openFile = [&](std::string_view path) {
    const int error = reader.open(path, countingThreads);
    if (error != 0) return fail(errorText(error));
    if (reader.file().readError() != 0) return fail(errorText(reader.file().readError()));
    return opened;
  };
  if (!certain) {
    if (!choice.block.empty())
      return fail("--block takes a block of an SPC, OPUS or JCAMP-DX file");
    // The file already opened, not its name again: a pipe gives its bytes once.
    reader.adopt(std::move(source), countingThreads);
    if (reader.file().readError() != 0) return fail(errorText(reader.file().readError()));
    return opened;
  }
  opened.format = std::string(sourceFormatName(format));
  if (format == SourceFormat::jcamp) {
    // 0 stands for no choice, so a text that blockNumber turns into 0 must be refused here, or it
    // would pass as if --block had not been given.
    std::int64_t block = 0;
    if (!choice.block.empty() && (block = blockNumber(choice.block)) == 0) {
      return fail("--block '" + choice.block + "' is not a spectrum number (1, 2, ...)");
    }
    TemporaryPath converted;
    if (const int error = converted.make({}); error != 0) {
      return fail("cannot make a temporary file in " + converted.folder() + ": " +
                  std::strerror(error));
    }
    const std::vector<std::string> inputs{std::string(name)};
    if (importJcamp(source, {opened.at, block, 0, converted.path(), inputs}) != 0) {
      // Keeps openAnySource from printing a second message, which would have an empty text.
      opened.reported = true;
      return fail("");
    }
    return openFile(converted.path());
  }
  if (format == SourceFormat::spc || format == SourceFormat::opus) {
    // Written a stretch at a time into the file the command reads, in bounded memory.
    TemporaryPath converted;
    int error = converted.make({});
    // make has closed its own descriptor, so the file is opened again for writing. When make
    // failed nothing is opened, and its error is kept.
    const int descriptor = error == 0 ? ::open(converted.path().c_str(), O_WRONLY | O_CLOEXEC) : -1;
    if (error == 0 && descriptor < 0) error = errno;
    if (error != 0) {
      return fail("cannot make a temporary file in " + converted.folder() + ": " +
                  std::strerror(error));
    }
    // The callback stores the write error in the outer variable and returns false on failure, so
    // the error can be reported after the stream ends.
    const ImportProblem problem = streamVendorSpectrumFile(
        source, {std::string(name), format, choice.block, GridAdvice::command},
        [&](std::string_view bytes) { return (error = writeAll(descriptor, bytes)) == 0; });
    // Closed before either result is examined, so that no return below leaks the descriptor. A
    // problem in the source is reported ahead of a write error.
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (!problem.text.empty()) return fail(problem.text);
    if (error != 0) {
      return fail("cannot write a temporary file in " + converted.folder() + ": " +
                  std::strerror(error));
    }
    return openFile(converted.path());
  }
  ImportedSpectra spectra;
  ImportProblem problem = readSourceTable(source, std::string(name), format, choice.block, spectra);
  // Each step runs only if the one before left no problem, so the first problem is the one
  // reported.
  if (problem.text.empty()) problem = commandGridProblem(spectra);
  std::string text;
  if (problem.text.empty()) problem = writeSpectrumFile(spectra, text);
  if (!problem.text.empty()) {
    if (problem.line > 0) opened.at += ":" + std::to_string(problem.line);
    return fail(problem.text);
  }
  if (const int error = reader.openBytes(text, countingThreads); error != 0) {
    return fail(errorText(error));
  }
  return opened;
}

bool openAnySource(std::string_view name, SpectrumReader& reader, const SourceChoice& choice) {
  const OpenedSource opened = openSource(name, reader, choice);
  if (opened.failed() && !opened.reported) reportProblem(opened.at, opened.problem);
  return !opened.failed();
}

std::string vendorInfoLayout(std::string_view name, SourceFormat format, const SourceChoice& choice,
                             SpectrumLayout& layout) {
  SourceFile source;
  if (const int error = source.open(name); error != 0) return errorText(error);
  std::string bytes;
  if (const int error = readWholeFile(source, bytes); error != 0) return errorText(error);
  // Built here because readVendorSource leaves the third field of the request at its default.
  VendorRequest request{std::string(lastPart(name)), choice.block, true};
  const VendorContent content =
      format == SourceFormat::opus ? readOpus(bytes, request) : readSpc(bytes, request);
  // Also told by the opening words of the message. This one failure is accepted, because the
  // blocks alone are enough to describe the file.
  const bool severalGrids = content.problem.starts_with("the subfiles lie on ");
  if ((content.failed() && !severalGrids) || content.blocks.empty()) return content.problem;
  // taken holds block numbers counted from 1: a front of 3 selects blocks[2], and with none taken
  // the first block is used.
  const VendorBlock& first =
      content
          .blocks[static_cast<std::size_t>(content.taken.empty() ? 0 : content.taken.front() - 1)];
  // With several grids the count becomes the largest of all blocks (100, 250 and 80 points give
  // 250), while the wavelengths below still come from the first block alone.
  std::int64_t points = first.points;
  for (const VendorBlock& block : content.blocks) {
    if (severalGrids) points = std::max(points, block.points);
  }
  SpectrumHeader& header = layout.header;
  header.flag = fullLayoutFlag;
  // Must count the same list that the titles are taken from below, so that each spectrum has its
  // title.
  header.spectrumCount =
      static_cast<std::int32_t>(severalGrids ? content.blocks.size() : content.table.titles.size());
  header.pointCount = static_cast<std::int32_t>(points);
  header.startWavelength = static_cast<float>(first.firstX);
  header.endWavelength = static_cast<float>(first.lastX);
  // 31 points from 400 to 700 give 300 / 30 = 10. A single point has no step and would divide by
  // zero, so it gets 0.
  header.increment =
      first.points > 1
          ? static_cast<float>((first.lastX - first.firstX) / static_cast<double>(first.points - 1))
          : 0.0f;
  if (severalGrids) {
    for (const VendorBlock& block : content.blocks) layout.titles.add(block.name);
  } else {
    for (const std::string& title : content.table.titles) layout.titles.add(title);
  }
  return {};
}

std::string listSourceBlocks(std::string_view name, const SourceChoice& choice,
                             SourceBlockList& list) {
  SourceFile source;
  if (const int error = source.open(name); error != 0) return errorText(error);
  SourceFormat format = SourceFormat::csv;
  bool certain = false;
  if (std::string problem = sourceFormatOf(source, name, choice.inputFormat, format, certain);
      !problem.empty()) {
    return problem;
  }
  list.format = certain ? std::string(sourceFormatName(format)) : "spectrum";
  if (format == SourceFormat::jcamp) {
    SourceInput input(source);
    const JcampContent content = readJcamp(input, nullptr);
    // Checked before the content's own problem, because SourceInput ends the stream on a read
    // error and the parser would see only a file cut short.
    if (source.readError() != 0) return errorText(source.readError());
    if (content.failed()) return content.problem.text;
    for (std::size_t k = 0; k < content.spectra.size(); ++k) {
      const JcampSpectrum& spectrum = content.spectra[k];
      // Numbered from 1, as --block counts spectra.
      list.blocks.push_back({static_cast<std::int64_t>(k + 1), spectrum.title, spectrum.points,
                             spectrum.firstX, spectrum.lastX, spectrum.xUnits, ""});
    }
    return {};
  }
  if (format != SourceFormat::spc && format != SourceFormat::opus) {
    return "--blocks lists the subfiles or blocks of SPC, OPUS and JCAMP-DX files; this is " +
           (certain ? "a " + list.format + " file" : std::string("not one of them"));
  }
  std::string bytes;
  if (const int error = readWholeFile(source, bytes); error != 0) return errorText(error);
  // An empty block asks for no particular one: the listing does not depend on choice.block.
  VendorContent content = readVendorSource(bytes, format, name, "");
  // A file that cannot be read whole (several grids, a block refused) still lists its blocks.
  if (content.blocks.empty() && content.failed()) return content.problem;
  list.blocks = std::move(content.blocks);
  return {};
}

}  // namespace specrange
