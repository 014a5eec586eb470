/*
 * Answers every whole-line read with invalidCall, leaving the string untouched.
 */
#include "input/whole_line.h"

namespace specrange {

Status readWholeLine(int, std::string&) { return invalidCall; }

}  // namespace specrange
