#include "formats/cgats_writer.h"

#include <charconv>
#include <cmath>

namespace specrange {
namespace {

// The names stay below a billion nanometres, where single precision has long stopped holding
// whole numbers.
constexpr float largestWavelength = 16777216.0f;

void appendShortest(std::string& out, float value) {
  char digits[32];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

void appendCgatsNumber(std::string& out, float value) {
  char digits[32];
  const std::string_view written(
      digits,
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
  const std::size_t exponent = written.find('e');
  if (exponent == std::string_view::npos || written.find('.') != std::string_view::npos) {
    out.append(written);
    return;
  }
  out.append(written.substr(0, exponent));
  out += ".0";
  out.append(written.substr(exponent));
}

std::string cgatsObstacle(std::int64_t spectra, const CgatsGrid& grid) {
  if (spectra < 1 || grid.bands < 1) {
    // NUMBER_OF_SETS 0 or a data format without bands is no spectral file: the readers refuse
    // the one and find nothing in the other.
    return "CGATS needs at least one spectrum of at least one point; this file has " +
           std::to_string(spectra) + " of " + std::to_string(grid.bands) + " (use --format csv)";
  }
  // Steps of a nanometre or more keep the rounded names apart; one band needs no step.
  const bool stepFits = grid.bands == 1 || (std::isfinite(grid.increment) && grid.increment >= 1);
  if (!stepFits || !std::isfinite(grid.startNanometres) || grid.startNanometres < 0 ||
      !(grid.endNanometres < largestWavelength)) {
    std::string why =
        "CGATS spectral columns need nanometres rising in steps of 1 or more; "
        "this file starts at ";
    appendShortest(why, grid.startNanometres);
    why += " in steps of ";
    appendShortest(why, grid.increment);
    why += " (use --format csv)";
    return why;
  }
  return {};
}

void appendCgatsString(std::string& out, std::string_view text) {
  // Either quote may delimit a string; only a text that holds both loses one.
  const bool doubles = text.find('"') != std::string_view::npos;
  const bool singles = text.find('\'') != std::string_view::npos;
  const char quote = doubles && !singles ? '\'' : '"';
  out += quote;
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == quote) {
      out += '\'';
    } else if (code < 0x20 || code == 0x7f) {
      out += ' ';
    } else {
      out += byte;
    }
  }
  out += quote;
}

void appendCgatsKeywords(std::string& out, std::string_view descriptor, const CgatsGrid& grid) {
  out += "CGATS.17\nORIGINATOR\t\"spectra\"\nDESCRIPTOR\t";
  appendCgatsString(out, descriptor);
  out +=
      "\nKEYWORD\t\"SPECTRAL_BANDS\"\nKEYWORD\t\"SPECTRAL_START_NM\"\n"
      "KEYWORD\t\"SPECTRAL_END_NM\"\nKEYWORD\t\"SPECTRAL_NORM\"\n";
  out += "SPECTRAL_BANDS\t" + std::to_string(grid.bands) + "\nSPECTRAL_START_NM\t";
  appendCgatsNumber(out, grid.startNanometres);
  out += "\nSPECTRAL_END_NM\t";
  appendCgatsNumber(out, grid.endNanometres);
  out += "\nSPECTRAL_NORM\t1\nNUMBER_OF_FIELDS\t" + std::to_string(grid.bands + 2);
  out += "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_NAME";
}

void appendCgatsBandName(std::string& out, float nanometres) {
  std::string digits = std::to_string(std::lround(nanometres));
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  out += "\tSPEC_";
  out += digits;
}

void appendCgatsDataStart(std::string& out, std::int64_t spectra) {
  out += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" + std::to_string(spectra) + "\nBEGIN_DATA\n";
}

void appendCgatsRowStart(std::string& out, std::int64_t spectrum, std::string_view title) {
  out += std::to_string(spectrum + 1);
  out += '\t';
  appendCgatsString(out, title);
}

void appendCgatsEnd(std::string& out) { out += "END_DATA\n"; }

}  // namespace specrange
