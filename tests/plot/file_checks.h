/*
 * Reads drawn charts back so that tests can ask about size, structure and colour. PNG bytes are
 * decoded through Cairo into a Picture, which counts pixels of a colour. SVG and PDF files are
 * examined by xmllint, pdfinfo and pdftotext, whose output commandOutput collects and regular
 * expressions take apart. The file names are put between single quotes for the shell, so a path
 * must not contain one.
 */
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "plot/file_chart.h"

namespace specrange::plot::test {

// Checks of drawn files that hold across Cairo versions: sizes, structure and colours present,
// never exact pixels.

// What a command writes to standard output.
inline std::string commandOutput(const std::string& command) {
  // The exit status is not passed on: a command that cannot run yields an empty string, which
  // callers turn into empty fields or a count of 0.
  std::string output;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    // Appends by length, so zero bytes in the output are kept.
    output.append(buffer, got);
  }
  return output;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row

  // Pixels of the colour laid on white at 60 % cover or more (anti-aliased edges are blends).
  int pixelsOfColour(Rgb colour) const {
    const double target[3] = {colour.red * 255, colour.green * 255, colour.blue * 255};
    // The channel where the colour lies farthest from white gives the most precise estimate of
    // cover. The colour must not be pure white, or the division below would be by zero.
    int strongest = 0;
    for (int channel = 1; channel < 3; ++channel) {
      if (255 - target[channel] > 255 - target[strongest]) strongest = channel;
    }
    int count = 0;
    for (const std::uint32_t pixel : pixels) {
      const double channels[3] = {static_cast<double>((pixel >> 16) & 0xFF),
                                  static_cast<double>((pixel >> 8) & 0xFF),
                                  static_cast<double>(pixel & 0xFF)};
      // With a target of 55 in the strongest channel, a pixel value of 95 gives (255 - 95) / (255
      // - 55) = 0.8. A second channel with target 155 is then expected at 255 - 0.8 * 100 = 175,
      // and 169 to 181 passes.
      const double cover = (255 - channels[strongest]) / (255 - target[strongest]);
      // The upper limit is a little above 1 because rounding to whole levels can make a fully
      // covered pixel slightly darker than the target.
      if (cover < 0.6 || cover > 1.02) continue;
      bool matches = true;
      for (int channel = 0; channel < 3; ++channel) {
        const double expected = 255 + cover * (target[channel] - 255);
        matches = matches && std::abs(channels[channel] - expected) <= 6;
      }
      count += matches ? 1 : 0;
    }
    return count;
  }
};

inline Picture decodePng(const std::string& bytes) {
  // Cairo pulls the data through a plain C callback, so the position travels in this struct behind
  // the closure pointer and the lambda captures nothing.
  struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
  } reader{&bytes};
  const auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<Reader*>(closure);
    // The callback must deliver exactly the length asked for, so a truncated file becomes a read
    // error. The position never passes the size, which keeps the unsigned subtraction from
    // wrapping.
    if (source->bytes->size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(source->bytes->data() + source->at, length, data);
    source->at += length;
    return CAIRO_STATUS_SUCCESS;
  };
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create_from_png_stream(read, &reader), &cairo_surface_destroy);
  Picture picture;
  // Cairo reports failure through a surface in an error state, not a null pointer. The caller then
  // gets a picture of 0 x 0 without pixels.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return picture;
  picture.width = cairo_image_surface_get_width(surface.get());
  picture.height = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < picture.height; ++y) {
    // Rows are stride bytes apart, which can be more than four times the width, so the step is
    // taken in bytes before the cast.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    // Cairo's 32-bit pixels are native-endian integers with alpha or unused bits in the top byte;
    // the mask leaves 0xRRGGBB.
    for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(row[x] & 0xFFFFFF);
  }
  return picture;
}

inline bool isWellFormedXml(const std::string& file) {
  // xmllint exits with 0 only when the file parses; --noout keeps it from printing the document.
  return std::system(("xmllint --noout '" + file + "'").c_str()) == 0;
}

// The paths stroked in the colour: the spectra's (everything else of a colour is filled).
inline int svgSpectrumPaths(const std::string& file, Rgb colour) {
  // SVG elements are in a namespace, which a bare //path would not match, hence the test on
  // local-name().
  const std::string styles = commandOutput("xmllint --xpath '//*[local-name()=\"path\"]/@style' '" +
                                           file + "' 2>/dev/null");
  const std::regex stroke(R"(stroke:rgb\(([0-9.]+)%,([0-9.]+)%,([0-9.]+)%\))");
  int count = 0;
  for (auto match = std::sregex_iterator(styles.begin(), styles.end(), stroke);
       match != std::sregex_iterator(); ++match) {
    const double channels[3] = {std::stod((*match)[1]) / 100, std::stod((*match)[2]) / 100,
                                std::stod((*match)[3]) / 100};
    // Percentages are compared as fractions of 1. The tolerance of 0.003 absorbs printed rounding
    // yet stays below one 8-bit level, 1/255 or about 0.0039.
    count += std::abs(channels[0] - colour.red) < 0.003 &&
                     std::abs(channels[1] - colour.green) < 0.003 &&
                     std::abs(channels[2] - colour.blue) < 0.003
                 ? 1
                 : 0;
  }
  return count;
}

inline std::string svgSize(const std::string& file) {
  const auto attribute = [&](const char* name) {
    std::string value = commandOutput("xmllint --xpath 'string(/*/@" + std::string(name) + ")' '" +
                                      file + "' 2>/dev/null");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  return attribute("width") + " x " + attribute("height");
}

struct PdfInfo {
  std::string pages;
  std::string pageSize;
  std::string title;
};

inline PdfInfo pdfInfo(const std::string& file) {
  const std::string output = commandOutput("pdfinfo '" + file + "' 2>/dev/null");
  const auto field = [&](const std::string& name) {
    // The name must start a line, either the first or one after a newline, so the value is in the
    // second group. "Pages:    1" gives "1" because the blanks are skipped; a field that is absent
    // gives an empty string.
    const std::regex line("(^|\n)" + name + ": *([^\n]*)");
    std::smatch match;
    return std::regex_search(output, match, line) ? match[2].str() : std::string();
  };
  return {field("Pages"), field("Page size"), field("Title")};
}

// The words of a PDF's first page with their boxes, as pdftotext places them (points, from the
// top left).
struct PdfWord {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
  double middleX() const { return (left + right) / 2; }
  double middleY() const { return (top + bottom) / 2; }
};

inline std::vector<PdfWord> pdfWords(const std::string& file) {
  const std::string output = commandOutput("pdftotext -bbox '" + file + "' - 2>/dev/null");
  // Groups 1 to 4 are the box and group 5 the text, which stays as escaped in the tool's XHTML: an
  // ampersand reads as &amp;.
  const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<PdfWord> words;
  for (auto match = std::sregex_iterator(output.begin(), output.end(), word);
       match != std::sregex_iterator(); ++match) {
    words.push_back({std::stod((*match)[1]), std::stod((*match)[2]), std::stod((*match)[3]),
                     std::stod((*match)[4]), (*match)[5].str()});
  }
  return words;
}

}  // namespace specrange::plot::test
