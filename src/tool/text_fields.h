#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/spectrum_layout.h"

namespace specrange {

// How numbers and titles are written into the output formats. Titles are bytes: each format
// says how it carries bytes that its syntax gives a meaning.

// The shortest decimal text that reads back as the same single-precision value ("inf", "-inf",
// "nan" for those).
void appendNumber(std::string& out, float value);
// separator and appendNumber's text for each of count values, values[0], values[stride], ...:
// what a row of a wide table holds, written straight into out.
void appendSeparatedNumbers(std::string& out, char separator, const float* values,
                            std::int64_t count, std::int64_t stride);
// The same, always with a point, so that the report's reading takes the decimal path and reads
// back the same value (a text without one would take the integer path: "1e+30" reads as 1).
void appendPointedNumber(std::string& out, float value);

// What appendPointedNumber writes, found faster with a guess at its digits: `digits` x
// 10^exponent, a decimal close to the value (the one it was computed from, say). Where the
// guess to six digits rounds to the value, those digits are its shortest text.
void appendPointedNumberNear(std::string& out, float value, std::int64_t digits, int exponent);

// A measured quantity (a peak's width, a band's error) at full precision: the shortest text
// that reads back as the double.
void appendMeasure(std::string& out, double value);
// The same to seven digits, right-aligned in `width` columns, for reading on a terminal.
void appendShortMeasure(std::string& out, double value, std::size_t width);

// A CSV field: quoted, with quotes doubled, when it holds a comma, a quote, a CR or an LF.
void appendCsvField(std::string& out, std::string_view text);
// A TSV field: a tab, LF, CR and backslash are written \t, \n, \r and \\.
void appendTsvField(std::string& out, std::string_view text);
// A JSON number; an infinity or NaN, which JSON cannot hold, is null.
void appendJsonNumber(std::string& out, float value);
// A JSON string with its quotes. Text that is not valid UTF-8 is taken as Latin-1 (every byte
// one character), so that any title gives valid JSON.
void appendJsonString(std::string& out, std::string_view text);
// The members that describe a file in every JSON object the commands write, without braces:
// "file", "flag", "spectra", "points", "swl", "ewl" and "inc", the order of info's columns.
void appendJsonFileFields(std::string& out, std::string_view file, const SpectrumHeader& header);

}  // namespace specrange
