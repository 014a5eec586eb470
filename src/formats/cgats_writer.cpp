#include "formats/cgats_writer.h"

#include <charconv>
#include <cmath>

namespace specrange {
namespace {

// Largest whole number of nm that a single holds exactly with all below it.
constexpr float largestWholeWavelength = 16777216.0f;

bool isWhole(float value) { return std::isfinite(value) && std::nearbyint(value) == value; }

// Whole numbers of nanometres below 2^24 have exact single-precision texts.
void appendWhole(std::string& out, float value) {
  out += std::to_string(static_cast<std::int64_t>(value));
}

}  // namespace

std::string cgatsObstacle(std::int64_t spectra, const CgatsGrid& grid) {
  if (spectra < 1 || grid.bands < 1) {
    // NUMBER_OF_SETS 0 or a data format without bands is no spectral file: the readers refuse
    // the one and find nothing in the other.
    return "CGATS needs at least one spectrum of at least one point; this file has " +
           std::to_string(spectra) + " of " + std::to_string(grid.bands) + " (use --format csv)";
  }
  // One band needs no step.
  const bool stepFits = grid.bands == 1 || (isWhole(grid.increment) && grid.increment > 0);
  if (!isWhole(grid.startNanometres) || !stepFits || grid.startNanometres < 0 ||
      !(grid.endNanometres < largestWholeWavelength)) {
    std::string why = "CGATS spectral columns need whole nanometres rising in whole steps; "
                      "this file starts at ";
    char digits[32];
    why.append(digits, std::to_chars(digits, digits + sizeof digits, grid.startNanometres).ptr);
    why += " in steps of ";
    why.append(digits, std::to_chars(digits, digits + sizeof digits, grid.increment).ptr);
    why += " (use --format csv)";
    return why;
  }
  return {};
}

void appendCgatsString(std::string& out, std::string_view text) {
  out += '"';
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '"') {
      out += '\'';
    } else if (code < 0x20 || code == 0x7f) {
      out += ' ';
    } else {
      out += byte;
    }
  }
  out += '"';
}

void appendCgatsKeywords(std::string& out, std::string_view descriptor, const CgatsGrid& grid) {
  out += "CGATS.17\nORIGINATOR\t\"spectra\"\nDESCRIPTOR\t";
  appendCgatsString(out, descriptor);
  out += "\nKEYWORD\t\"SPECTRAL_BANDS\"\nKEYWORD\t\"SPECTRAL_START_NM\"\n"
         "KEYWORD\t\"SPECTRAL_END_NM\"\nKEYWORD\t\"SPECTRAL_NORM\"\n";
  out += "SPECTRAL_BANDS\t" + std::to_string(grid.bands) + "\nSPECTRAL_START_NM\t";
  appendWhole(out, grid.startNanometres);
  out += "\nSPECTRAL_END_NM\t";
  appendWhole(out, grid.endNanometres);
  out += "\nSPECTRAL_NORM\t1\nNUMBER_OF_FIELDS\t" + std::to_string(grid.bands + 2);
  out += "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_NAME";
}

void appendCgatsBandName(std::string& out, const CgatsGrid& grid, std::int64_t band) {
  const auto nanometres = static_cast<std::int64_t>(grid.startNanometres) +
                          band * static_cast<std::int64_t>(grid.increment);
  std::string digits = std::to_string(nanometres);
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
