#pragma once

#include <string>
#include <string_view>

namespace specrange {

// The whole program logic, top to bottom: obtain the file name, echo it, read the header and
// the title lines, print the report line and the titles, wait at the final prompt.

// All arguments after the program name, joined by one space each, exactly as received.
std::string commandLineText(int argumentCount, const char* const* arguments);

void runReport(std::string_view commandLineText);

}  // namespace specrange
