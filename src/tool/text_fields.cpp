#include "tool/text_fields.h"

#include <charconv>
#include <cmath>

namespace specrange {

void appendNumber(std::string& out, float value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void appendPointedNumber(std::string& out, float value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
  if (written.find('.') != std::string_view::npos) {
    out.append(written);
    return;
  }
  // "1e+30" becomes "1.e+30", "4010" becomes "4010.", "inf" "inf.": the point ends the number
  // for the decimal conversion without changing it.
  const std::size_t exponent = written.find('e');
  out.append(written.substr(0, exponent));
  out += '.';
  if (exponent != std::string_view::npos) out.append(written.substr(exponent));
}

void appendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out += '"';
  for (char byte : text) {
    if (byte == '"') out += '"';
    out += byte;
  }
  out += '"';
}

void appendTsvField(std::string& out, std::string_view text) {
  for (char byte : text) {
    switch (byte) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += byte;
    }
  }
}

void appendJsonNumber(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  appendNumber(out, value);
}

void appendJsonFileFields(std::string& out, std::string_view file, const SpectrumHeader& header) {
  out += "\"file\":";
  appendJsonString(out, file);
  out += ",\"flag\":";
  appendJsonNumber(out, header.flag);
  out += ",\"spectra\":";
  out += std::to_string(header.spectrumCount);
  out += ",\"points\":";
  out += std::to_string(header.pointCount);
  out += ",\"swl\":";
  appendJsonNumber(out, header.startWavelength);
  out += ",\"ewl\":";
  appendJsonNumber(out, header.endWavelength);
  out += ",\"inc\":";
  appendJsonNumber(out, header.increment);
}

}  // namespace specrange
