#pragma once

#include <cstddef>
#include <cstdint>

#include "files/status.h"

namespace specrange {

// Turning a numeric field's text into a single-precision value or a 32-bit integer. Never fails:
// text that is not a number gives 0 and text after the number is ignored. A field without a
// point takes the integer path, so an exponent needs a point ("4e3" is 4).

// Read one numeric field from the current InputSource and convert it. Always ok.
Status readSingle(float& target);
Status readInteger(std::int32_t& target);

// The conversions themselves, on a field's text: length bytes, NUL-terminated at text[length].
// The length picks the path; a NUL byte earlier in the text still ends the number there.
float convertSingle(const char* text, int length, bool hasPoint);
std::int32_t convertInteger(const char* text, int length, bool hasPoint);

// Up to this many bytes a field without a point is read through a 32-bit integer (a count of
// more digits keeps only its low 32 bits); from one more byte on through a 64-bit one.
inline constexpr int longestInteger32Text = 11;

// Which of the two conversions a field goes through.
enum class NumberKind { single, integer };

// How many bytes of a field's text (as for convertSingle and convertInteger) that conversion
// takes as the number: 0 when it takes none and the value is 0, fewer than length when text
// follows the number and is ignored.
int convertedLength(const char* text, int length, bool hasPoint, NumberKind kind);

// The common decimal, an optional '-', digits and a point (digits on at least one side of it),
// nothing else, of at most seven significant digits and ten after the point: its value as
// convertSingle gives it, much faster. False, with value untouched, for any other text, which
// is then convertSingle's.
bool convertShortDecimal(const char* text, std::size_t length, float& value);

std::int32_t parseInteger32(const char* text, int length);
std::int64_t parseInteger64(const char* text, int length);
double parseDouble(const char* text, int length);
// Digits of base 2, 8 or 16, at most count of them; no sign, and beyond 32 bits the value wraps.
std::int32_t parseRadixDigits(const char* text, int count, int base);

}  // namespace specrange
