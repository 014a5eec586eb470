#pragma once

#include <string>
#include <string_view>

#include "term/terminal_takeover.h"

namespace specrange {

// What a taken-over terminal receives for a run of console bytes. NUL becomes a space; the
// bytes a Linux console would act on (backspace, form feed, shift out, shift in, escape) become
// their font glyphs through a private-use code point wrapped in a UTF-8 switch; everything else
// passes. The cursor record advances one cell per input byte, wrapping at the width.
void translateForConsole(std::string_view bytes, CursorRecord& cursor, std::string& out);

}  // namespace specrange
