/*
 * Composes a chart into the bytes a terminal would be sent, then reads them back with the decoders
 * of the test helpers, so size and colours are judged on the picture and not on the encoding. The
 * kitty chunking is tested apart, on bytes that are no real PNG, since splitting works on the
 * base64 digits alone.
 */
#include "plot/terminal_image.h"

#include <gtest/gtest.h>

#include <string>

#include "chart_fixture.h"
#include "terminal_images.h"

namespace specrange::plot {
namespace {

using test::band;
using test::fixtureChart;

Chart twoBands() {
  return fixtureChart(
      {{"Sample A", band(601, 0.3, 0.1, 1.0)}, {"Sample B", band(601, 0.6, 0.05, 0.6)}}, 400, 0.5,
      1600, "uv.txt");
}

TEST(TerminalImage, DecodesToAPictureOfTheSizeWithTheSpectrasColours) {
  const Chart chart = twoBands();
  for (const TerminalImageKind kind : {TerminalImageKind::sixel, TerminalImageKind::kitty}) {
    SCOPED_TRACE(kind == TerminalImageKind::sixel ? "sixel" : "kitty");
    std::string bytes, error;
    ASSERT_TRUE(composeTerminalImage(chart, kind, 640, 380, bytes, error)) << error;
    const test::Picture picture =
        kind == TerminalImageKind::sixel ? test::sixelPicture(bytes) : test::kittyPicture(bytes);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 380);
    for (int series = 0; series < 2; ++series) {
      // A floor instead of an exact count, so the test does not depend on how the curve is
      // rasterised.
      EXPECT_GE(picture.pixelsOfColour(seriesColour(series)), 30) << "series " << series;
    }
    // The cursor ends under the picture, at the start of a line.
    EXPECT_TRUE(bytes.ends_with("\x1b\\\n"));
  }
}

TEST(TerminalImage, KittyChunksCarryAtMost4096DigitsAndSayWhetherMoreFollow) {
  // Base64 turns 3 bytes into 4 digits: 3333 full groups and one padded group give 3334 * 4 =
  // 13336.
  const std::string png(10000, 'x');  // 13336 digits: three full chunks and a short one
  const auto chunks = test::kittyChunks(kittyImage(png));
  ASSERT_EQ(chunks.size(), 4u);
  for (std::size_t at = 0; at < chunks.size(); ++at) {
    SCOPED_TRACE(at);
    const bool last = at + 1 == chunks.size();
    EXPECT_EQ(chunks[at].keys,
              std::string(at == 0 ? "a=T,f=100,q=2," : "") + (last ? "m=0" : "m=1"));
    // The last chunk holds 13336 - 12288 = 1048 digits.
    EXPECT_EQ(chunks[at].payload.size(), last ? 13336u - 3 * 4096 : 4096u);
  }
  EXPECT_EQ(test::fromBase64(chunks[0].payload + chunks[1].payload + chunks[2].payload +
                             chunks[3].payload),
            png);
}

}  // namespace
}  // namespace specrange::plot
