#pragma once

#include <string>

namespace specrange {

// LittleCMS, whose CGATS parser reads CGATS files, loaded when a CGATS file is first read
// rather than at every start of `spectra`. The parser's functions that the reader calls are
// defined here under their own names (hidden from other modules), each passing the call on to
// the loaded library; the reader calls them as if the library were linked. Without the library
// they do nothing and give null, so that the reader says its parser could not start. A function
// the reader comes to call that is not here fails the link.

// Loads the library once; "" when every function is there, else why not. Safe to call from
// several threads.
[[nodiscard]] const std::string& loadCgatsParserLibrary();

}  // namespace specrange
