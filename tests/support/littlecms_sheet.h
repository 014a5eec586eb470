#pragma once

#include <lcms2.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace specrange::test {

// A CGATS text as LittleCMS alone reads it, with none of the reader's help: the first table's
// SAMPLE_NAME cells and its SPEC_nnn columns, each value through LittleCMS's own number
// reading (a number it cannot read comes back as 0, its cell glued to the text before it),
// except nan, inf and -inf, which it keeps as words and which come back as themselves.
struct LittleCmsSheet {
  bool loaded = false;
  std::string message;
  std::vector<std::string> names;
  std::vector<float> values;
  std::string startNanometres;
  std::string endNanometres;
};

inline void keepLittleCmsMessage(cmsContext context, cmsUInt32Number, const char* text) {
  auto* message = static_cast<std::string*>(cmsGetContextUserData(context));
  if (message->empty()) *message = text;
}

inline LittleCmsSheet readWithLittleCms(const std::string& text) {
  LittleCmsSheet read;
  cmsContext context = cmsCreateContext(nullptr, &read.message);
  cmsSetLogErrorHandlerTHR(context, keepLittleCmsMessage);
  cmsHANDLE sheet =
      cmsIT8LoadFromMem(context, text.data(), static_cast<cmsUInt32Number>(text.size()));
  if (sheet != nullptr) {
    read.loaded = true;
    if (const char* start = cmsIT8GetProperty(sheet, "SPECTRAL_START_NM"))
      read.startNanometres = start;
    if (const char* end = cmsIT8GetProperty(sheet, "SPECTRAL_END_NM")) read.endNanometres = end;
    char** fields = nullptr;
    const int count = cmsIT8EnumDataFormat(sheet, &fields);
    const int sets = static_cast<int>(cmsIT8GetPropertyDbl(sheet, "NUMBER_OF_SETS"));
    for (int row = 0; row < sets; ++row) {
      for (int column = 0; column < count; ++column) {
        const std::string field = fields[column];
        const char* cell = cmsIT8GetDataRowCol(sheet, row, column);
        const std::string word = cell == nullptr ? "" : cell;
        if (field == "SAMPLE_NAME") read.names.push_back(word);
        if (!field.starts_with("SPEC_")) continue;
        if (word == "nan" || word == "inf" || word == "-inf") {
          read.values.push_back(word == "nan" ? NAN : word == "inf" ? INFINITY : -INFINITY);
          continue;
        }
        read.values.push_back(static_cast<float>(cmsIT8GetDataRowColDbl(sheet, row, column)));
      }
    }
    cmsIT8Free(sheet);
  }
  cmsDeleteContext(context);
  return read;
}

inline std::vector<std::uint32_t> floatBits(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits;
  for (const float value : values) {
    bits.push_back(std::isnan(value) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(value));
  }
  return bits;
}

}  // namespace specrange::test
