// Usage: cgats_littlecms_check FILE...
// Each CGATS file as LittleCMS alone reads it, against the reader: every value bit for bit and
// every title that is not empty (LittleCMS alone gives an empty string the text before it).
// Exit 1 naming the first file and value that differ.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/cgats_reader.h"
#include "support/littlecms_sheet.h"

namespace {

bool check(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  specrange::SpectrumTable spectra;
  const specrange::ImportProblem problem = specrange::readCgatsSpectra(bytes, spectra);
  if (!problem.text.empty()) {
    std::fprintf(stderr, "%s: the reader says: %s\n", path, problem.text.c_str());
    return false;
  }
  const specrange::test::LittleCmsSheet sheet = specrange::test::readWithLittleCms(bytes);
  if (!sheet.loaded) {
    std::fprintf(stderr, "%s: LittleCMS says: %s\n", path, sheet.message.c_str());
    return false;
  }
  const auto want = specrange::test::floatBits(spectra.values);
  const auto got = specrange::test::floatBits(sheet.values);
  for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
    if (i >= want.size() || i >= got.size() || want[i] != got[i]) {
      std::fprintf(stderr, "%s: value %zu reads otherwise in LittleCMS (%zu values, not %zu)\n",
                   path, i + 1, got.size(), want.size());
      return false;
    }
  }
  for (std::size_t i = 0; i < spectra.titles.size(); ++i) {
    if (!spectra.titles[i].empty() &&
        (i >= sheet.names.size() || sheet.names[i] != spectra.titles[i])) {
      std::fprintf(stderr, "%s: title %zu reads otherwise in LittleCMS\n", path, i + 1);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!check(argv[i])) return 1;
  }
  return argc > 1 ? 0 : 2;
}
