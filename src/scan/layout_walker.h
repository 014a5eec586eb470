#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scan/field_scanner.h"
#include "scan/spectrum_layout.h"

namespace specrange {

// The layout of a spectrum file, walked once for every reader of it: the flag; with the full
// layout N; M; the N x M values when both counts are at least 1; SWL; INC; and with the full
// layout N title lines. The walker knows the order and the conversions; a LayoutSource knows
// where the bytes come from (the report's spectrum file slot, a positioned file), and
// LayoutEvents hear what is met (the report keeps the header and the titles, the companion's
// reader the value positions, the check every oddity).

enum class LayoutField { flag, spectrumCount, pointCount, startWavelength, increment };

// One numeric field as it was cut: its text, NUL-terminated, and what the scanner noted.
struct CutNumber {
  char text[numericFieldMaximum + 1] = {};
  FieldResult field;
};

class LayoutSource {
 public:
  virtual ~LayoutSource() = default;
  // Cuts the next numeric field into number.
  virtual void cutNumber(LayoutField which, CutNumber& number) = 0;
  // Passes over count value fields (count is at least 1).
  virtual void passValues(std::int64_t count) = 0;
  // Replaces line with the next title line. False when the source can give none now or later,
  // so that every title still to come is empty.
  virtual bool readTitle(std::string& line) = 0;
};

class LayoutEvents {
 public:
  virtual ~LayoutEvents() = default;
  // A header number, converted; header holds every value read so far, this one included.
  virtual void number(LayoutField, const CutNumber&, const SpectrumHeader&) {}
  // SWL and INC are read and EWL derived; the titles follow in the full layout.
  virtual void headerRead(const SpectrumHeader&) {}
  virtual void title(std::string_view) {}
  // The source ran dry with count titles still to come: all of them are empty.
  virtual void emptyTitles(std::int64_t) {}
};

// Walks the whole layout; the header as read.
SpectrumHeader walkLayout(LayoutSource& source, LayoutEvents& events);

// N x M when both are at least 1, else 0: how many value fields the layout holds.
std::int64_t valueFieldCount(const SpectrumHeader& header);

}  // namespace specrange
