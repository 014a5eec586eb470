/*
 * Turns a chart into the bytes that show it as a picture in a terminal. For kitty the chart is
 * drawn as a PNG, gathered whole, written in base64 and cut into escape sequences; otherwise it is
 * drawn as RGB pixels that libsixel encodes through a callback. Both ways append to the caller's
 * string, so what it already held stays in front.
 */
#include "plot/terminal_image.h"

#include <sixel.h>

#include <algorithm>
#include <memory>

#include "plot/file_chart.h"
#include "plot/graphics_library.h"

namespace specrange::plot {

namespace {

constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make four digits of six bits each; a short last group is filled up with '='. The
// single byte 77 gives 77 >> 2 = 19 (T) and (77 & 3) << 4 = 16 (Q), hence "TQ==".
std::string base64(const std::string& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
    // The cast to unsigned char keeps a byte of 128 or more from being sign-extended over the
    // other bits of the group.
    std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[at])} << 16;
    if (left > 1) group |= std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
    text += base64Digits[(group >> 18) & 63];
    text += base64Digits[(group >> 12) & 63];
    text += left > 1 ? base64Digits[(group >> 6) & 63] : '=';
    text += left > 2 ? base64Digits[group & 63] : '=';
  }
  return text;
}

// The write callback of libsixel: closure is the string given to sixel_output_new, which must
// outlive the output object.
int collectSixel(char* data, int size, void* closure) {
  static_cast<std::string*>(closure)->append(data, static_cast<std::size_t>(size));
  return 0;
}

}  // namespace

std::string kittyImage(const std::string& png) {
  // The protocol takes a payload in chunks of at most 4096 digits, each but the last marked
  // m=1; the first names the format (f=100, PNG) and the action (a=T: send and show).
  constexpr std::size_t chunk = 4096;
  const std::string digits = base64(png);
  std::string bytes;
  for (std::size_t at = 0; at < digits.size() || at == 0; at += chunk) {
    // 3072 bytes of PNG make exactly 4096 digits and go as one chunk with m=0; 3073 bytes make
    // 4100, so a second chunk carries the last four.
    const bool more = at + chunk < digits.size();
    bytes += "\x1b_G";
    // q=2 keeps the terminal from answering, as its reply would arrive as typed input.
    if (at == 0) bytes += "a=T,f=100,q=2,";
    bytes += more ? "m=1;" : "m=0;";
    bytes.append(digits, at, chunk);
    bytes += "\x1b\\";
    if (digits.empty()) break;
  }
  return bytes;
}

// rgb must hold width * height * 3 bytes, since only the pointer and the sides reach the encoder.
// Output arrives piece by piece, so after a failed encode bytes may already have grown.
bool sixelImage(const std::vector<std::uint8_t>& rgb, int width, int height, std::string& bytes,
                std::string& error) {
  // The library has to be loaded before the first call through graphics().
  if (const std::string& problem = loadGraphicsLibrary(); !problem.empty()) {
    error = problem;
    return false;
  }
  sixel_output_t* rawOutput = nullptr;
  if (SIXEL_FAILED(graphics().sixel_output_new(&rawOutput, collectSixel, &bytes, nullptr))) {
    error = "cannot start the Sixel encoder";
    return false;
  }
  // The owners release both objects on every return from here on, the dither first.
  const std::unique_ptr<sixel_output_t, decltype(GraphicsLibrary::sixel_output_unref)> output(
      rawOutput, graphics().sixel_output_unref);
  sixel_dither_t* rawDither = nullptr;
  if (SIXEL_FAILED(graphics().sixel_dither_new(&rawDither, 256, nullptr))) {
    error = "cannot start the Sixel encoder";
    return false;
  }
  const std::unique_ptr<sixel_dither_t, decltype(GraphicsLibrary::sixel_dither_unref)> dither(
      rawDither, graphics().sixel_dither_unref);
  // libsixel reads the pixels without changing them, but takes them as writable.
  std::vector<std::uint8_t> pixels = rgb;
  // The palette, of at most 256 colours, is taken from the pixels before they are encoded with it;
  // the || keeps that order and skips encoding when the first step fails.
  if (SIXEL_FAILED(graphics().sixel_dither_initialize(dither.get(), pixels.data(), width, height,
                                                      SIXEL_PIXELFORMAT_RGB888, SIXEL_LARGE_AUTO,
                                                      SIXEL_REP_AUTO, SIXEL_QUALITY_AUTO)) ||
      SIXEL_FAILED(
          graphics().sixel_encode(pixels.data(), width, height, 3, dither.get(), output.get()))) {
    error = "cannot encode the chart as Sixel";
    return false;
  }
  return true;
}

bool composeTerminalImage(const Chart& chart, TerminalImageKind kind, int width, int height,
                          std::string& bytes, std::string& error) {
  if (kind == TerminalImageKind::kitty) {
    std::string png;
    const FileChartStatus status = drawFileChart(
        chart, FileFormat::png, width, height,
        [&](std::string_view piece) {
          png += piece;
          return true;
        },
        error);
    // Nothing has been added to bytes yet, so a failed drawing leaves it as it was.
    if (status != FileChartStatus::drawn) return false;
    bytes += kittyImage(png);
  } else {
    std::vector<std::uint8_t> rgb;
    if (!drawChartPixels(chart, width, height, rgb, error)) return false;
    if (!sixelImage(rgb, width, height, bytes, error)) return false;
  }
  bytes += "\n";
  return true;
}

}  // namespace specrange::plot
