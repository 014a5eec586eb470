// Writes a benchmark spectrum file: generate_spectra SHAPE SPECTRA POINTS FILE
// SHAPE is one of the names in spectrum_shapes.h.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "spectrum_shapes.h"

// Settles the shape before opening the file, so a bad command line truncates nothing; exits with 2
// for usage, 1 for a file error.
int main(int argumentCount, char** arguments) {
  using namespace specrange::bench;
  // A wrong argument count and an unknown name both end up empty here, sharing the usage branch.
  const auto shape = argumentCount == 5 ? shapeNamed(arguments[1]) : std::nullopt;
  if (!shape) {
    std::fprintf(stderr, "usage: %s SHAPE SPECTRA POINTS FILE\nSHAPE:", arguments[0]);
    for (const Shape& known : shapes) std::fprintf(stderr, " %s", known.name);
    std::fputc('\n', stderr);
    return 2;
  }
  std::FILE* file = std::fopen(arguments[4], "wb");
  if (file == nullptr) {
    std::perror(arguments[4]);
    return 1;
  }
  const auto spectra = static_cast<std::int32_t>(std::atol(arguments[2]));
  const auto points = static_cast<std::int32_t>(std::atol(arguments[3]));
  bool written = true;
  generateSpectra(*shape, spectra, points, [&](std::string_view text) {
    // After one short write, && skips every later fwrite, though generation still runs to its end.
    written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  });
  // fclose comes first so that it runs even after a failed write; it also flushes buffered bytes,
  // which can fail.
  if (std::fclose(file) != 0 || !written) {
    std::perror(arguments[4]);
    return 1;
  }
  return 0;
}
