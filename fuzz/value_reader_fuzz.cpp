// The companion's reader against the field scanner and conversion applied one field at a time
// to the same bytes: the header, and the values from a chosen start (through the reader's marks
// and bulk skip, with a chosen window) one at a time and in runs converted from the blocks, bit
// for bit; and every field's text through the fast conversion against the reference one. The
// first two bytes choose the start, the window and the length of the runs; the rest is the
// file. Any difference aborts.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "data/block_values.h"
#include "data/spectrum_reader.h"
#include "scan/field_scanner.h"
#include "scan/numeric_conversion.h"
#include "support/strict_byte_source.h"

namespace {

using namespace specrange;

using test::StrictByteSource;

struct Cut {
  char text[numericFieldMaximum + 1];
  FieldResult field;
};

Cut cut(StrictByteSource& source) {
  Cut result{};
  result.field = cutField(source, result.text, numericFieldMaximum, FieldKind::numeric, false);
  return result;
}

void require(bool holds) {
  if (!holds) std::abort();
}

bool sameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The reference value of the next field; the fast conversion of the same text must agree.
float single(StrictByteSource& source) {
  const Cut c = cut(source);
  const float value = convertSingle(c.text, c.field.length, c.field.hasPoint);
  require(sameBits(convertFieldText(c.text, static_cast<std::size_t>(c.field.length)), value));
  return value;
}

constexpr std::size_t windows[] = {1, 2, 3, 7, 22, 23, 64, 100, 4096};
constexpr std::int64_t runLengths[] = {1, 2, 5, 64, 4096};
constexpr std::int64_t mostCompared = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t window = windows[data[0] % std::size(windows)];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  SpectrumReader reader;
  if (reader.openBytes(bytes) != 0) return 0;
  const SpectrumLayout& layout = reader.layout();

  StrictByteSource source(bytes);
  const float flag = single(source);
  require(sameBits(flag, layout.header.flag));
  std::int32_t spectra = 0;
  if (flag == fullLayoutFlag) {
    const Cut c = cut(source);
    spectra = convertInteger(c.text, c.field.length, c.field.hasPoint);
  }
  const Cut points = cut(source);
  require(convertInteger(points.text, points.field.length, points.field.hasPoint) ==
          layout.points());
  if (flag != fullLayoutFlag) {
    // Without the full layout, SWL and INC follow M, and the values of the one spectrum, where
    // the file holds one (the data tests' own reading decides that), follow INC.
    cut(source);
    cut(source);
    require(layout.spectra() == 0 || (layout.spectra() == 1 && layout.points() >= 1));
    spectra = layout.spectra();
  }
  require(spectra == layout.spectra());

  const std::int64_t count = layout.valueCount;
  const std::int64_t start = count > 0 ? data[1] % (std::min(count, mostCompared)) : 0;
  for (std::int64_t i = 0; i < start; ++i) cut(source);
  const std::int64_t end = std::min(count, start + mostCompared);
  std::vector<float> expected;
  for (std::int64_t i = start; i < end; ++i) expected.push_back(single(source));

  ValueCursor cursor = reader.valuesFrom(start, window);
  for (const float value : expected) require(sameBits(cursor.next(), value));
  const std::int64_t run = runLengths[(data[0] / std::size(windows)) % std::size(runLengths)];
  ValueCursor runs = reader.valuesFrom(start, window);
  std::vector<float> read(expected.size());
  for (std::int64_t at = 0; at < end - start; at += run) {
    runs.read(read.data() + at, std::min(run, end - start - at));
  }
  for (std::size_t i = 0; i < expected.size(); ++i) require(sameBits(read[i], expected[i]));
  return 0;
}
