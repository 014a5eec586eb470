#pragma once

#include <string_view>

#include "files/status.h"

namespace specrange {

// Asking for one line at a prompt. On a terminal the prompt is written, the line is edited and
// becomes the InputSource; with standard input not a terminal nothing is written and the
// console (standard input) becomes the InputSource. The answer is then cut out with
// readStringField, so the field rules for blanks, commas and quotes apply to it.
// On a terminal: whether "? " follows the prompt, and whether a line end follows the answer.
enum class QuestionMark { omitted, shown };
enum class AnswerLineEnd { omitted, written };

Status promptedEntry(std::string_view promptText, QuestionMark questionMark, AnswerLineEnd lineEnd);

}  // namespace specrange
