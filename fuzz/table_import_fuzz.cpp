// The import of tables: the same bytes as a wide CSV (also with the delimiter, decimal mark and
// x column the first byte chooses, over the rest) and as a CGATS file (LittleCMS's parser,
// with the counts stated for it first), and, where either reads, the spectrum file written
// from it. Properties: a read table has one row of values per title and one value per
// wavelength in each, and a written file's header states what was read. A crash, a hang or a
// broken property is a finding; memory stays within the fuzzer's limit because a table that
// claims more cells than its bytes is refused before the parser allocates for it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cgats_reader.h"
#include "tool/spectrum_import.h"

namespace {

using namespace specrange;

void check(bool holds) {
  if (!holds) std::abort();
}

void writeBack(const SpectrumTable& spectra) {
  check(spectra.values.size() == spectra.titles.size() * spectra.wavelengths.size());
  std::string out;
  if (!writeSpectrumFile(spectra, out).text.empty()) return;
  const std::string head = "2\n" + std::to_string(spectra.titles.size()) + " " +
                           std::to_string(spectra.wavelengths.size()) + "\n";
  check(std::string_view(out).starts_with(head));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SpectrumTable spectra;
  if (readCsvSpectra(bytes, spectra).text.empty()) writeBack(spectra);
  // The options a command line may give, chosen by the first byte, over the rest.
  if (!bytes.empty()) {
    const auto choice = static_cast<unsigned char>(bytes.front());
    TableOptions options;
    options.delimiter = "\0\t;,|"[choice % 5];
    options.decimal = "\0.,"[(choice / 5) % 3];
    if (choice / 15 % 3 == 1) options.xColumn = std::to_string(choice / 45 + 1);
    if (choice / 15 % 3 == 2) options.xColumn = "A";
    if (options.decimal == options.delimiter) options.decimal = 0;
    std::vector<std::string> warnings;
    if (readCsvSpectra(bytes.substr(1), spectra, options, &warnings).text.empty()) {
      writeBack(spectra);
    }
  }
  if (readCgatsSpectra(bytes, spectra).text.empty()) writeBack(spectra);
  return 0;
}
