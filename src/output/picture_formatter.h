#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace specrange {

// Formatting single-precision values against a picture mask such as "SWL=####.# EWL=####.#":
// literal text is written as it stands, each run of "#" with a "." receives the next value,
// right-aligned, rounded to its decimals, with the overflow form "%e+K" when too wide.

inline constexpr std::uint32_t lastItem = 0x80000000u;  // the statement ends after this value
inline constexpr std::uint32_t endTheLine = 0x1u;       // with lastItem: end the output line

void startPicture(std::string_view mask);
void formatSingle(int fileNumber, float value, std::uint32_t itemFlags);

// The text of one numeric field with integerWidth "#" before the point and decimals after it.
std::string formatField(float value, int integerWidth, int decimals);

}  // namespace specrange
