/*
 * Pulls the header fields from a LayoutSource in file order, storing each converted value in one
 * SpectrumHeader before reporting it to LayoutEvents. Values already stored steer the rest of the
 * walk: the flag decides whether a spectrum count is read, and the counts decide how many value
 * fields and titles follow.
 */
#include "scan/layout_walker.h"

#include "scan/numeric_conversion.h"

namespace specrange {
namespace {

void takeSingle(LayoutSource& source, LayoutEvents& events, LayoutField which,
                SpectrumHeader& header, float SpectrumHeader::*target) {
  CutNumber number;
  source.cutNumber(which, number);
  header.*target = convertSingle(number.text, number.field.length, number.field.hasPoint);
  events.number(which, number, header);
}

void takeInteger(LayoutSource& source, LayoutEvents& events, LayoutField which,
                 SpectrumHeader& header, std::int32_t SpectrumHeader::*target) {
  CutNumber number;
  source.cutNumber(which, number);
  header.*target = convertInteger(number.text, number.field.length, number.field.hasPoint);
  events.number(which, number, header);
}

}  // namespace

std::int64_t valueFieldCount(const SpectrumHeader& header) {
  // Both counts are 32-bit, so the product stays below 2^62.
  if (header.spectrumCount < 1 || header.pointCount < 1) return 0;
  // Widened before multiplying: 100000 x 100000 is 10^10, too large for 32 bits.
  return std::int64_t{header.spectrumCount} * header.pointCount;
}

SpectrumHeader walkLayout(LayoutSource& source, LayoutEvents& events) {
  SpectrumHeader header;
  takeSingle(source, events, LayoutField::flag, header, &SpectrumHeader::flag);
  // Any other flag, 2.5 or NaN included, leaves spectrumCount at 0, so no values are passed and no
  // titles read.
  const bool fullLayout = header.flag == fullLayoutFlag;
  if (fullLayout) {
    takeInteger(source, events, LayoutField::spectrumCount, header, &SpectrumHeader::spectrumCount);
  }
  takeInteger(source, events, LayoutField::pointCount, header, &SpectrumHeader::pointCount);
  if (const std::int64_t values = valueFieldCount(header); values > 0) source.passValues(values);
  takeSingle(source, events, LayoutField::startWavelength, header,
             &SpectrumHeader::startWavelength);
  takeSingle(source, events, LayoutField::increment, header, &SpectrumHeader::increment);
  // Until here the number events have seen an end wavelength of 0.
  header.endWavelength = endWavelength(header.startWavelength, header.pointCount, header.increment);
  events.headerRead(header);

  std::string line;
  for (std::int64_t title = 0; title < header.spectrumCount; ++title) {
    if (!source.readTitle(line)) {
      // The failed title counts too: with N = 5 and a failure at title 2, 3 are reported.
      events.emptyTitles(header.spectrumCount - title);
      break;
    }
    events.title(line);
  }
  return header;
}

}  // namespace specrange
