#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/spectrum_reader.h"

namespace specrange {

// One line on standard error, "spectra: TEXT", escaped for the terminal.
void reportLine(std::string_view text);
// The same for "spectra: NAME: TEXT".
void reportProblem(std::string_view name, std::string_view text);
// The same with the system's text for an error number.
void reportError(std::string_view name, int error);

// Opens the reader and checks the pass met no read error; says why on standard error if not.
// A file of another format (any_source.h) is imported first, as --input-format and --block
// say.
struct SourceChoice;
bool openReader(std::string_view name, SpectrumReader& reader);
bool openReader(std::string_view name, SpectrumReader& reader, const SourceChoice& choice);

// A command's whole output made in memory, written to -o (or standard output) as an OutputFile
// writes it, refused where the output is one of the inputs; why not on standard error. The exit
// status.
int writeWholeOutput(const std::string& output, std::span<const std::string> inputs,
                     std::string_view text);

// Why the spectra of a file cannot be taken as they stand, or "": it holds none (its first
// value is not 2, or N < 1), their points are none (M < 1), or it holds fewer values than its
// header claims (which spectrum and point would be the first to read as 0) unless allowShort;
// `allowed` tells what --allow-short does with them instead ("writes them so"). Even with
// allowShort, the values filled in as 0 are bounded by the file's size (shortFillLimit), so
// that a header of a few bytes cannot claim an output of gigabytes.
std::string spectraObstacle(const SpectrumReader& reader, bool allowShort,
                            std::string_view allowed);

// The most values --allow-short fills in as 0 for a file of fileBytes bytes.
std::int64_t shortFillLimit(std::int64_t fileBytes);

// The name shown for a file argument: "-" is standard input.
std::string_view shownName(std::string_view name);

}  // namespace specrange
