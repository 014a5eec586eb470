/*
 * Turns terminal image bytes back into pictures that tests can measure. For kitty, the escape
 * sequences are split into chunks, their payloads joined in order, and the base64 decoded to a PNG
 * for decodePng. For Sixel, the first image is cut out and handed to libsixel, whose palette
 * indices become packed colours.
 */
#pragma once

#include <sixel.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "plot/file_checks.h"

namespace specrange::plot::test {

// Pictures read back from what a terminal would be sent.

inline std::string fromBase64(const std::string& digits) {
  std::string bytes;
  // Old bits shift out at the top of the group; bits counts those not yet written. "TQ==" gives 12
  // bits: 8 become 'M' and the 4 left over are dropped.
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : digits) {
    const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(table, c);
    // strchr also finds the table's terminator, so a null character needs its own test.
    if (c == '=' || at == nullptr || c == '\0') continue;
    group = (group << 6) | static_cast<std::uint32_t>(at - table);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

// The kitty protocol's chunks: their keys and payloads, in order.
struct KittyChunk {
  std::string keys;
  std::string payload;
};

inline std::vector<KittyChunk> kittyChunks(const std::string& bytes) {
  const std::regex chunk("\x1b_G([^;]*);([^\x1b]*)\x1b\\\\");
  std::vector<KittyChunk> chunks;
  for (auto match = std::sregex_iterator(bytes.begin(), bytes.end(), chunk);
       match != std::sregex_iterator(); ++match) {
    chunks.push_back({(*match)[1].str(), (*match)[2].str()});
  }
  return chunks;
}

inline Picture kittyPicture(const std::string& bytes) {
  std::string digits;
  for (const KittyChunk& chunk : kittyChunks(bytes)) digits += chunk.payload;
  return decodePng(fromBase64(digits));
}

// The first Sixel image in the bytes, its palette applied.
inline Picture sixelPicture(const std::string& bytes) {
  Picture picture;
  const std::size_t start = bytes.find("\x1bP");
  // Without a start this searches from npos and finds nothing either.
  const std::size_t end = bytes.find("\x1b\\", start);
  if (start == std::string::npos || end == std::string::npos) return picture;
  // The 2 keeps the closing escape and backslash in the copy.
  std::string sixel = bytes.substr(start, end + 2 - start);
  unsigned char* indices = nullptr;
  unsigned char* palette = nullptr;
  int colours = 0;
  if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()),
                                    static_cast<int>(sixel.size()), &indices, &picture.width,
                                    &picture.height, &palette, &colours, nullptr))) {
    // A fresh picture, because the decoder may already have written a size.
    return {};
  }
  for (int at = 0; at < picture.width * picture.height; ++at) {
    // A palette entry is three bytes, red first; they are packed as 0xRRGGBB.
    const unsigned char* rgb = palette + 3 * indices[at];
    picture.pixels.push_back(std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2]);
  }
  // The decoder allocated both buffers and leaves them to its caller to free.
  std::free(indices);
  std::free(palette);
  return picture;
}

}  // namespace specrange::plot::test
