#pragma once

#include <string_view>

#include "data/spectrum_reader.h"

namespace specrange {

// One line on standard error: "spectra: NAME: TEXT".
void reportProblem(std::string_view name, std::string_view text);
// The same with the system's text for an error number.
void reportError(std::string_view name, int error);

// Opens the reader and checks the pass met no read error; says why on standard error if not.
bool openReader(std::string_view name, SpectrumReader& reader);

// The name shown for a file argument: "-" is standard input.
std::string_view shownName(std::string_view name);

}  // namespace specrange
