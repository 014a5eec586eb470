// The Bruker OPUS reader on any bytes. The first byte chooses --block (0: the default choice,
// 255: the name AB, K: block K); the rest is the file. Whatever the bytes, the reader ends,
// holds no more values or X than the bytes could store (four bytes a value, every count
// bounded by the file before anything is allocated), and a table it hands over is whole: one
// title, one value per X, the block taken listed with the points read.
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/opus_reader.h"
#include "property_check.h"

using specrange::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string block = data[0] == 0 ? "" : data[0] == 255 ? "AB" : std::to_string(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const specrange::VendorContent content = specrange::readOpus(bytes, {"fuzz.0", block});
  const std::string detail = content.problem;
  check(content.table.values.size() <= bytes.size() / 4, "values bounded by the bytes", detail);
  check(content.table.wavelengths.size() <= bytes.size() / 4, "X bounded by the bytes", detail);
  check(content.blocks.size() <= bytes.size() / 12, "blocks bounded by the bytes", detail);
  (void)specrange::looksLikeOpus(bytes.substr(0, 24), static_cast<std::int64_t>(bytes.size()));
  if (content.failed()) {
    check(content.table.values.empty() && content.taken.empty(), "a refusal hands over nothing",
          detail);
    return 0;
  }
  const specrange::SpectrumTable& table = content.table;
  check(!table.wavelengths.empty(), "a table read has points");
  check(table.values.size() == table.titles.size() * table.wavelengths.size(),
        "one value per title and X");
  check(content.taken.size() == 1 && table.titles.size() == 1, "one block taken, one title");
  for (const std::int64_t k : content.taken) {
    check(k >= 1 && k <= static_cast<std::int64_t>(content.blocks.size()),
          "the taken block is listed");
    check(content.blocks[static_cast<std::size_t>(k - 1)].points ==
              static_cast<std::int64_t>(table.wavelengths.size()),
          "the listed points are the points read");
  }
  return 0;
}
