/*
 * Builds small OPUS files in memory and checks which data block readOpus takes, how it scales the
 * values and spreads X, and what it says about damaged files. The builders work from the inside
 * out: parameters() encodes name and value pairs, status() and floats() make the contents of a
 * data block and its status block, and opusFile() lays the blocks behind a header and a directory.
 * A data block and its status block are tied together by their type codes. The last test reads a
 * shared sample file if there is one.
 */
#include "formats/opus_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vendor_fixture.h"

namespace specrange {
namespace {

using test::Fixture;

// Type codes from their fields: complex part 3 (amplitude), the channel (1 sample, 2 reference,
// 3 ratioed), the data kind (1 single channel, 2 interferogram, 4 absorbance, 5 transmittance).
constexpr std::uint32_t dataType(std::uint32_t channel, std::uint32_t kind,
                                 std::uint32_t extension = 0) {
  return 3 | channel << 2 | kind << 10 | extension << 19;
}
// A status block has the type of the data block it describes with bit 4 added: ab is 0x100F, its
// status 0x101F.
constexpr std::uint32_t statusOf(std::uint32_t type) { return type | 1 << 4; }
constexpr std::uint32_t sampleOrigin = 10 << 4;
constexpr std::uint32_t ab = dataType(3, 4), tr = dataType(3, 5), scSm = dataType(1, 1),
                        scRf = dataType(2, 1), igSm = dataType(1, 2), igRf = dataType(2, 2);

using Value = std::variant<std::int32_t, double, std::string>;
// The alternative that the variant holds decides which type code and length parameters() writes,
// so a value meant as a double must be given as one: 3 and 3.0 are stored differently.
struct Parameter {
  const char* name;
  Value value;
};

// A parameter block: NAME\0, type, size in 16-bit words, value; then END.
std::string parameters(const std::vector<Parameter>& list) {
  Fixture f;
  std::size_t at = 0;
  for (const Parameter& p : list) {
    f.text(at, p.name);
    if (const auto* i = std::get_if<std::int32_t>(&p.value)) {
      // Type 0 is a 32-bit integer, two 16-bit words long. Name, type and size take 8 bytes and
      // the value 4, which makes 12.
      f.u16(at + 4, 0).u16(at + 6, 2).i32(at + 8, *i);
      at += 12;
    } else if (const auto* d = std::get_if<double>(&p.value)) {
      f.u16(at + 4, 1).u16(at + 6, 4).f64(at + 8, *d);
      at += 16;
    } else {
      const std::string& text = std::get<std::string>(p.value);
      // Counts the closing NUL and rounds up to whole 16-bit words: "WN" takes (2 + 2) / 2 = 2
      // words, a text of three letters also 2, and the ten characters of the date 6.
      const std::size_t words = (text.size() + 2) / 2;
      f.u16(at + 4, 2).u16(at + 6, static_cast<std::uint16_t>(words)).text(at + 8, text);
      at += 8 + 2 * words;
    }
  }
  f.text(at, "END").u32(at + 4, 0);
  return f.bytes();
}

// Makes the status block for a data block: the value format (1 float32, 2 int32), the point count,
// X at the first and last point, and the factor on the stored values. The X unit is fixed at WN,
// which the reader reports as cm-1.
std::string status(std::int32_t points, double first, double last, double scale = 1,
                   std::int32_t format = 1) {
  return parameters({{"DPF", format},
                     {"NPT", points},
                     {"FXV", first},
                     {"LXV", last},
                     {"CSF", scale},
                     {"DXU", std::string("WN")},
                     {"DAT", std::string("03/05/2019")}});
}

std::string floats(const std::vector<float>& values) {
  Fixture f;
  for (std::size_t k = 0; k < values.size(); ++k) f.f32(4 * k, values[k]);
  return f.bytes();
}

// A block to lay down in a test file. Setting offset or words changes what the directory says and
// not where the bytes go, so a test can make an entry disagree with the contents.
struct Block {
  std::uint32_t type;
  std::string bytes;
  std::int64_t offset = -1;  // where the entry points, -1 for where it is laid
  std::int32_t words = -1;   // the length it states, -1 for its own
};

// The 24-byte header, the directory (listing itself first) and the blocks one after another.
std::string opusFile(const std::vector<Block>& blocks, std::int32_t capacity = 12) {
  Fixture f(24);
  // The header points to the directory at byte 24 and states its capacity. The number of entries
  // in use is one more than the blocks, because the directory has an entry for itself.
  f.text(0, "\x0A\x0A\xFE\xFE").f64(4, 920622.0).i32(12, 24).i32(16, capacity);
  f.i32(20, static_cast<std::int32_t>(blocks.size() + 1));
  // Lengths in the directory are in 32-bit words, so an entry of 12 bytes counts as three.
  f.u32(24, 13 << 10).i32(28, capacity * 3).i32(32, 24);
  // Blocks start behind the full capacity, used or not: 24 + 12 x 12 = 168 by default. With more
  // than capacity - 1 blocks, the entries would run into the first block.
  std::size_t at = 24 + 12 * static_cast<std::size_t>(capacity);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const Block& b = blocks[k];
    const std::size_t entry = 24 + 12 * (k + 1);
    const auto words = static_cast<std::int32_t>((b.bytes.size() + 3) / 4);
    f.u32(entry, b.type | 0x40000000);  // bit 30, set by writers, is no part of the type
    f.i32(entry + 4, b.words >= 0 ? b.words : words);
    f.i32(entry + 8,
          static_cast<std::int32_t>(b.offset >= 0 ? b.offset : static_cast<std::int64_t>(at)));
    f.text(at, b.bytes);
    at += 4 * static_cast<std::size_t>(words);
    // Pads the block to the whole words its entry states. Without this a last block of uneven
    // length would make a complete file look cut.
    if (f.size() < at) f.u8(at - 1, 0);
  }
  return f.bytes();
}

// The name sample.0 matters to the tests: it is the title expected where a file has no SNM.
VendorContent read(const std::string& bytes, std::string block = "") {
  return readOpus(bytes, {"sample.0", std::move(block)});
}

// A measurement as written: sample and reference channels, then two absorbance results.
std::string measurement() {
  // Data blocks are numbered from 1 in directory order, and status and parameter blocks do not
  // count: ScSm is 1, AB 2, ScRf 3 and the later AB 4. The two AB blocks differ in values and in
  // CSF, so the result shows which one was taken.
  return opusFile({
      {scSm, floats({10, 11, 12})},
      {statusOf(scSm), status(3, 4000, 3000)},
      {ab, floats({1, 2, 3, 0})},  // padded past NPT
      {statusOf(ab), status(3, 4000, 3000)},
      {scRf, floats({20, 21, 22, 23})},
      {statusOf(scRf), status(4, 4100, 2900)},
      {ab, floats({4, 5, 6})},
      {statusOf(ab), status(3, 4000, 3000, 0.5)},
      {sampleOrigin, parameters({{"SNM", std::string("Soil 7;;;soil")}})},
  });
}

TEST(OpusReader, TakesTheLastRatioedBlockOrTheOneNamed) {
  struct Case {
    const char* block;
    std::vector<float> values;
    std::vector<double> x;
  };
  // The later AB stores 4, 5, 6 and its CSF halves them. X runs evenly from FXV to LXV over NPT
  // points: for ScRf from 4100 to 2900 in three steps of -400.
  const Case cases[] = {
      {"", {2, 2.5f, 3}, {4000, 3500, 3000}},  // the later AB, CSF 0.5
      {"AB", {2, 2.5f, 3}, {4000, 3500, 3000}},
      {"2", {1, 2, 3}, {4000, 3500, 3000}},  // the earlier AB, cut at NPT
      {"ScSm", {10, 11, 12}, {4000, 3500, 3000}},
      {"ScRf", {20, 21, 22, 23}, {4100, 3700, 3300, 2900}},
  };
  const std::string file = measurement();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const VendorContent content = read(file, c.block);
    ASSERT_FALSE(content.failed()) << content.problem;
    EXPECT_EQ(content.table.values, c.values);
    EXPECT_EQ(content.table.wavelengths, c.x);
    EXPECT_EQ(content.table.titles, std::vector<std::string>{"Soil 7;;;soil"});
    EXPECT_EQ(content.table.xUnits, "cm-1");
  }
  // The list holds the data blocks that were not taken as well, and repeats a name that occurs
  // twice; the message for an unknown name gives AB once.
  const VendorContent listed = read(file);
  ASSERT_EQ(listed.blocks.size(), 4u);
  const char* const names[] = {"ScSm", "AB", "ScRf", "AB"};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(listed.blocks[k].name, names[k]);
  EXPECT_EQ(listed.blocks[2].points, 4);
  EXPECT_EQ(listed.table.yUnits, "absorbance");
  EXPECT_EQ(read(file, "TR").problem,
            "--block 'TR' names no data block of the file (1 to 4, ScSm, AB, ScRf)");
}

// Pins the order of choice where nothing is ratioed. A sample single channel is taken even behind
// an interferogram, and among interferograms alone the first in the directory is taken, here the
// reference one.
TEST(OpusReader, WithoutARatioedBlockTheSampleChannelThenTheFirst) {
  const std::string channels = opusFile({
      {igSm, floats({1, 2})},
      {statusOf(igSm), status(2, 0, 1)},
      {scSm, floats({3, 4})},
      {statusOf(scSm), status(2, 10, 5)},
      {scRf, floats({5, 6})},
      {statusOf(scRf), status(2, 10, 5)},
  });
  EXPECT_EQ(read(channels).table.values, (std::vector<float>{3, 4}));
  const std::string interferograms = opusFile({
      {igRf, floats({1, 2})},
      {statusOf(igRf), status(2, 0, 1)},
      {igSm, floats({3, 4})},
      {statusOf(igSm), status(2, 0, 1)},
  });
  const VendorContent content = read(interferograms);
  EXPECT_EQ(content.table.values, (std::vector<float>{1, 2}));
  EXPECT_EQ(content.table.titles, std::vector<std::string>{"sample.0"});
  // A later transmittance is the result over an earlier absorbance.
  const std::string both = opusFile({
      {ab, floats({1})},
      {statusOf(ab), status(1, 5, 5)},
      {tr, floats({2})},
      {statusOf(tr), status(1, 5, 5)},
  });
  EXPECT_EQ(read(both).table.values, std::vector<float>{2});
}

TEST(OpusReader, IntegerValuesScaledOnce) {
  Fixture ints;
  ints.i32(0, 3).i32(4, -4).i32(8, 7);
  // DPF 2 makes the words int32, and CSF applies one time: 3 x 0.5 = 1.5, where applying it twice
  // would give 0.75.
  const std::string file = opusFile({{ab, ints.bytes()}, {statusOf(ab), status(3, 1, 3, 0.5, 2)}});
  EXPECT_EQ(read(file).table.values, (std::vector<float>{1.5f, -2, 3.5f}));
  // DPF 3 must be refused, not read as one of the two known formats.
  const std::string unknown = opusFile({{ab, ints.bytes()}, {statusOf(ab), status(3, 1, 3, 1, 3)}});
  EXPECT_EQ(read(unknown).problem, "block 1 (AB): DPF 3 is neither 1 (float32) nor 2 (int32)");
}

// A compact block keeps metadata before its values: they are its last NPT words.
TEST(OpusReader, CompactBlockValuesAreItsLastWords) {
  const std::uint32_t compact = dataType(3, 4, 4);
  // Five words with NPT 3: the first 5 - 3 = 2 are skipped, so 99 and 98 must not appear among the
  // values.
  const std::string file =
      opusFile({{compact, floats({99, 98, 1, 2, 3})}, {statusOf(compact), status(3, 1, 3)}});
  EXPECT_EQ(read(file).table.values, (std::vector<float>{1, 2, 3}));
}

TEST(OpusReader, DamageIsOneLineNamingTheBlock) {
  struct Case {
    const char* name;
    std::string file;
    std::string problem;
  };
  const Block abStatus{statusOf(ab), status(3, 1, 3)};
  // Entries are counted from 1 with the directory's own first, so the AB data is entry 2; blocks
  // count data blocks alone, so the same data is block 1. Offsets 8 and 36 fall in the header
  // (bytes 0 to 23) and in the directory (24 to 167).
  const Case cases[] = {
      {"an entry past the end", opusFile({{ab, floats({1, 2, 3}), -1, 1000}, abStatus}),
       "directory entry 2 (AB data) at byte 168, 1000 words, runs past the end of the file"},
      {"an entry in the header", opusFile({{ab, floats({1, 2, 3}), 8}, abStatus}),
       "directory entry 2 (AB data) at byte 8 overlaps the file header"},
      {"an entry in the directory", opusFile({{ab, floats({1, 2, 3}), 36}, abStatus}),
       "directory entry 2 (AB data) at byte 36 overlaps the directory"},
      {"a block shorter than NPT", opusFile({{ab, floats({1, 2})}, abStatus}),
       "block 1 (AB) holds 2 values, its NPT claims 3"},
      {"no status block", opusFile({{ab, floats({1, 2, 3})}}),
       "block 1 (AB) has no data status block (NPT, FXV, LXV)"},
      {"a series block",
       opusFile({{dataType(3, 4, 2), floats({1, 2, 3})},
                 {statusOf(dataType(3, 4, 2)), status(3, 1, 3)}}),
       "block 1 (AB) is a series of spectra (3-D data), which is not read"},
      {"no data block", opusFile({{sampleOrigin, parameters({})}}),
       "the directory lists no data block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(read(c.file).problem.starts_with(c.problem)) << read(c.file).problem;
  }
  std::string directoryPast = measurement();
  // This is the low byte of the capacity, so the directory would end at 24 + 127 x 12 = 1548,
  // while at most 1000 bytes are kept.
  directoryPast[16] = '\x7F';  // a capacity of 127 entries: the directory ends past the file
  EXPECT_TRUE(read(directoryPast.substr(0, 1000)).problem.starts_with("the directory at byte 24"));
  // Cut anywhere, the file is refused: some block it lists is no longer there.
  const std::string whole = measurement();
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(read(whole.substr(0, size)).failed());
  }
}

TEST(OpusReader, ToldFromMagicAndDirectory) {
  const std::string file = measurement();
  EXPECT_TRUE(looksLikeOpus(file, static_cast<std::int64_t>(file.size())));
  // The 24 header bytes are intact here, but 12 entries need the file to reach byte 168 and the
  // stated size is 100.
  EXPECT_FALSE(looksLikeOpus(file.substr(0, 24), 100));
  EXPECT_FALSE(looksLikeOpus("2\n1 3\n1 2 3\n400 10\nA\n", 22));
}

TEST(OpusReader, SampleFile) {
  const std::optional<std::string> bytes = test::vendorSample("opus/file.0");
  // Without the sample files the test is skipped and does not fail.
  if (!bytes) GTEST_SKIP() << "no shared sample files beside the source tree";
  const VendorContent content = readOpus(*bytes, {"file.0", ""});
  ASSERT_FALSE(content.failed()) << content.problem;
  struct Listed {
    const char* name;
    std::int64_t points;
    double first, last;
    const char* units;
  };
  const Listed listed[] = {
      {"IgSm", 29456, 0, 29455, "points"},      {"PhSm", 512, 15764.97, 0, "cm-1"},
      {"ScSm", 4927, 9997.72, 499.404, "cm-1"}, {"AB", 4927, 9997.72, 499.404, "cm-1"},
      {"IgRf", 14728, 0, 14727, "points"},      {"ScRf", 4933, 10005.43, 495.548, "cm-1"}};
  // ASSERT, because the loop below indexes the blocks by position.
  ASSERT_EQ(content.blocks.size(), std::size(listed));
  for (std::size_t k = 0; k < std::size(listed); ++k) {
    SCOPED_TRACE(listed[k].name);
    EXPECT_EQ(content.blocks[k].name, listed[k].name);
    EXPECT_EQ(content.blocks[k].points, listed[k].points);
    // The ends of X are written above with few decimals, hence the tolerance of 0.01.
    EXPECT_NEAR(content.blocks[k].firstX, listed[k].first, 0.01);
    EXPECT_NEAR(content.blocks[k].lastX, listed[k].last, 0.01);
    EXPECT_EQ(content.blocks[k].xUnits, listed[k].units);
  }
  // Block numbers start at 1, and AB is the fourth in the list above.
  EXPECT_EQ(content.taken, std::vector<std::int64_t>{4});
  EXPECT_EQ(content.table.titles, std::vector<std::string>{"File Test"});
  EXPECT_EQ(content.table.values.size(), 4927u);
  // The interferogram's CSF (0.04) scales its stored values.
  const VendorContent interferogram = readOpus(*bytes, {"file.0", "IgSm"});
  ASSERT_FALSE(interferogram.failed()) << interferogram.problem;
  // Left unscaled, the maximum would be about 1.075 (0.043005578 / 0.04), far outside the
  // tolerance.
  EXPECT_NEAR(
      *std::max_element(interferogram.table.values.begin(), interferogram.table.values.end()),
      0.043005578, 1e-8);
}

}  // namespace
}  // namespace specrange
