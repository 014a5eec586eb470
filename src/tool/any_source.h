#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/source_file.h"
#include "data/spectrum_reader.h"
#include "formats/source_format.h"
#include "formats/vendor_file.h"
#include "tool/command.h"
#include "tool/spectrum_import.h"

namespace specrange {

// Opening any input for a command. A file whose first bytes say for certain that it is
// another format (netCDF/HDF5, JCAMP-DX, CGATS, Galactic SPC, Bruker OPUS; or the format
// --input-format names) is imported first, exactly as `spectra import` would write it, into
// an unnamed temporary spectrum file, and the command reads that: so every command gives on
// such a file what it gives on the file imported first. Anything else is read as the spectrum
// file it is meant to be.

// --input-format and --block as a command was given them ("" where not).
struct SourceChoice {
  std::string inputFormat;
  std::string block;

  // Declares --input-format and --block.
  void describe(CommandDescription& description);
};

// The format to read an opened file as: the named one, else what its first bytes and size
// tell. A problem (one line) where the name is none, or where the file is an OLE2 compound
// document or is named .spc without being Galactic SPC.
// `certain` is false where nothing but the absence of other signatures says CSV/ASCII.
std::string sourceFormatOf(const SourceFile& file, std::string_view fileName,
                           std::string_view named, SourceFormat& format, bool& certain);

// The whole file's bytes; 0 or the error number.
int readWholeFile(const SourceFile& file, std::string& bytes);

// An SPC or OPUS file read; the request's file name is the name's last part.
VendorContent readVendorSource(std::string_view bytes, SourceFormat format,
                               std::string_view fileName, std::string_view block);

// "NAME: warning: TEXT" on standard error for each.
void reportSourceWarnings(std::string_view shownName, const std::vector<std::string>& warnings);

// The spectra of a CGATS, netCDF, SPC or OPUS file as a table (warnings reported), --block
// applied where the format has blocks; the problem, or none.
ImportProblem readSourceTable(const SourceFile& file, const std::string& fileName,
                              SourceFormat format, std::string_view block,
                              ImportedSpectra& spectra);

// The reader opened on `name`, imported first where it is another format; with more than one
// counting thread as SpectrumReader::open takes them. The problem, where the file could not be
// read, for the caller to report against `at` (the file's name, and a line where there is
// one); `reported` where it already was (the JCAMP-DX import says its own). Warnings of the
// file's own are said on standard error as they are found.
struct OpenedSource {
  std::string at;
  std::string problem;
  bool reported = false;
  std::string format;  // the --input-format name of what was imported; "" for a spectrum file

  bool failed() const { return reported || !problem.empty(); }
};
OpenedSource openSource(std::string_view name, SpectrumReader& reader, const SourceChoice& choice,
                        int countingThreads = 1);

// The command's hook: `name` opened into the reader, imported first where it is another
// format. False after saying why on standard error.
bool openAnySource(std::string_view name, SpectrumReader& reader, const SourceChoice& choice);

// For `info`, an SPC or OPUS file that no spectrum file can hold as it stands (X off an even
// grid, subfiles on several grids): its row as a layout, SWL and EWL the first spectrum's first
// and last X and INC their mean step, its titles (the subfiles' names where they lie on
// several grids). The problem where the file cannot be read even so.
std::string vendorInfoLayout(std::string_view name, SourceFormat format, const SourceChoice& choice,
                             SpectrumLayout& layout);

// One subfile or block per row, for `info --blocks`: what a file of several holds.
struct SourceBlockList {
  std::string format;
  std::vector<VendorBlock> blocks;
};
// The blocks of an SPC, OPUS or JCAMP-DX file (a spectrum file and the others: one block of
// the whole file); the problem, or "".
std::string listSourceBlocks(std::string_view name, const SourceChoice& choice,
                             SourceBlockList& list);

}  // namespace specrange
