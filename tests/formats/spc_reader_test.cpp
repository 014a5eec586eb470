/*
 * Builds Galactic SPC files byte by byte and checks what readSpc makes of them: value scaling,
 * byte orders, X arrays, titles, logs and damage. newHeader() writes the 512-byte main header from
 * a Header and subfile() a subfile header; the tests then place the values at absolute offsets, so
 * each offset follows from the sizes of what lies before it. Files in the old layout are written
 * by hand. The final test compares shared sample files with known figures, where those files are
 * present.
 */
#include "formats/spc_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vendor_fixture.h"

namespace specrange {
namespace {

using test::Fixture;

// Bits of the header's first byte. tsprec makes the values 16-bit, tmulti marks a file of several
// subfiles, txvals says that X values are stored, and txyxys gives each subfile its own.
constexpr std::uint8_t tsprec = 0x01, tmulti = 0x04, tordrd = 0x10, txyxys = 0x40, txvals = 0x80;
// As an unsigned byte this is 0x80, the exponent that marks float32 values in place of scaled
// integers.
constexpr std::int8_t floatY = -128;

// The defaults describe one float subfile of three points at 400, 410 and 420, and a test names
// just the fields it changes. The values are not part of it: they have to be written behind the
// header.
struct Header {
  std::uint8_t flags = 0;
  std::int8_t exponent = floatY;
  std::uint32_t points = 3;
  double first = 400;
  double last = 420;
  std::uint32_t subfiles = 1;
  bool bigEndian = false;
  std::string comment = "c";
  std::uint32_t logOffset = 0;
};

// The 512-byte main header of the new format (X in nanometres).
Fixture newHeader(const Header& h) {
  Fixture f(512, h.bigEndian);
  // The version byte also tells the byte order, 0x4B for little-endian and 0x4C for big-endian, so
  // it must agree with the order in which the Fixture writes.
  f.u8(0, h.flags).u8(1, h.bigEndian ? 0x4C : 0x4B).u8(3, static_cast<std::uint8_t>(h.exponent));
  // The unit codes 3 and 2 at bytes 28 and 29 are those the tests expect back as nm and
  // absorbance.
  f.u32(4, h.points).f64(8, h.first).f64(16, h.last).u32(24, h.subfiles).u8(28, 3).u8(29, 2);
  f.text(88, h.comment).u32(248, h.logOffset);
  return f;
}

// A subfile header at `at`.
void subfile(Fixture& f, std::size_t at, std::int8_t exponent, float z = 0,
             std::uint32_t points = 0) {
  // A subfile header takes 32 bytes, so its data starts at `at` + 32. The point count is needed
  // where subfiles have their own X; elsewhere the main header gives it and 0 is left here.
  f.u8(at + 1, static_cast<std::uint8_t>(exponent))
      .f32(at + 4, z)
      .f32(at + 8, z)
      .u32(at + 16, points);
}

VendorContent read(const Fixture& f, std::string block = "") {
  return readSpc(f.bytes(), {"file.spc", std::move(block)});
}

TEST(SpcReader, YValuesInEveryStoredForm) {
  struct Case {
    const char* name;
    std::uint8_t flags;
    std::int8_t fexp, subexp;
    std::vector<std::int32_t> stored;  // as i32, i16 (TSPREC) or float bits
    std::vector<float> values;
  };
  // Integers are fixed-point: the value is stored x 2^(exponent - 32), or 2^(exponent - 16) for
  // 16-bit ones. 0x40000000 is 2^30, so exponent 0 gives 2^-2 = 0.25 and exponent 2 gives 1.
  const Case cases[] = {
      {"i32, exponent 0: 2^-32 each",
       0,
       0,
       0,
       {0x40000000, -0x40000000, 1},
       {0.25f, -0.25f, 0x1p-32f}},
      {"i32, the single subfile's subexp 0 takes fexp",
       0,
       2,
       0,
       {0x40000000, -0x40000000, 1},
       {1, -1, 0x1p-30f}},
      {"i32, subexp set", 0, 0, 2, {0x40000000, -0x40000000, 1}, {1, -1, 0x1p-30f}},
      {"i16 (TSPREC): 2^(e-16)", tsprec, 0, 0, {0x4000, -0x8000, 3}, {0.25f, -0.5f, 0x3p-16f}},
      {"i16 (TSPREC), exponent 1", tsprec, 1, 1, {0x4000, -0x8000, 3}, {0.5f, -1, 0x3p-15f}},
      {"float32",
       0,
       floatY,
       floatY,
       {std::bit_cast<std::int32_t>(1.5f), std::bit_cast<std::int32_t>(-2.0f), 0},
       {1.5f, -2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f = newHeader({.flags = c.flags, .exponent = c.fexp});
    subfile(f, 512, c.subexp);
    for (std::size_t k = 0; k < c.stored.size(); ++k) {
      // Values start at 512 + 32 = 544, two bytes apart with TSPREC and four without.
      if ((c.flags & tsprec) != 0) {
        f.u16(544 + 2 * k, static_cast<std::uint16_t>(c.stored[k]));
      } else {
        f.i32(544 + 4 * k, c.stored[k]);
      }
    }
    const VendorContent content = read(f);
    ASSERT_FALSE(content.failed()) << content.problem;
    EXPECT_EQ(content.table.values, c.values);
    EXPECT_EQ(content.table.wavelengths, (std::vector<double>{400, 410, 420}));
    EXPECT_EQ(content.table.titles, std::vector<std::string>{"c"});
    EXPECT_EQ(content.table.xUnits, "nm");
    EXPECT_EQ(content.table.yUnits, "absorbance");
  }
}

TEST(SpcReader, BigEndianTwinAndOldFormatWithSwappedWords) {
  // X may run downwards: from 4000 to 3990 over three points the step is -5.
  Fixture big = newHeader({.exponent = 2, .first = 4000, .last = 3990, .bigEndian = true});
  subfile(big, 512, 2);
  big.i32(544, 0x40000000).i32(548, 1).i32(552, -0x40000000);
  const VendorContent bigRead = read(big);
  ASSERT_FALSE(bigRead.failed()) << bigRead.problem;
  EXPECT_EQ(bigRead.table.values, (std::vector<float>{1, 0x1p-30f, -1}));
  EXPECT_EQ(bigRead.table.wavelengths, (std::vector<double>{4000, 3995, 3990}));

  // Old format: 256-byte header, the first subfile header at 224, words of an i32 high first:
  // bytes 01 00 02 00 are 0x00010002 (65538), not 0x00020001.
  Fixture old(256 + 8);
  // The old header holds the point count and both ends of X as float32. Exponent 32 makes the
  // factor 2^0 = 1, so the integers of the first subfile come out as they are, which shows the
  // word order plainly.
  old.u8(0, tmulti).u8(1, 0x4D).u16(2, 32).f32(4, 2).f32(8, 1).f32(12, 2).text(64, "old");
  subfile(old, 224, 32);
  old.u16(256, 1).u16(258, 2).u16(260, 0x4000).u16(262, 0);
  // A second subfile of the multifile: its own exponent (2) scales it.
  old.u8(264 + 1, 2).f32(264 + 4, 7).u16(296, 0x4000).u16(298, 0).u16(300, 0xFFFF).u16(302, 0xFFFF);
  const VendorContent oldRead = read(old);
  ASSERT_FALSE(oldRead.failed()) << oldRead.problem;
  EXPECT_EQ(oldRead.table.values, (std::vector<float>{65538, 1073741824, 1, -0x1p-30f}));
  EXPECT_EQ(oldRead.table.wavelengths, (std::vector<double>{1, 2}));
  EXPECT_EQ(oldRead.table.titles, (std::vector<std::string>{"old z=0", "old z=7"}));
}

TEST(SpcReader, SharedAndOwnXArrays) {
  // TXVALS: one float32 array after the header, shared by both subfiles, uneven as stored.
  Fixture listed = newHeader({.flags = txvals | tmulti, .first = 1, .last = 4, .subfiles = 2});
  // The X array takes 12 bytes, and each subfile 32 + 12 = 44, which puts their headers at 524 and
  // 568. The stored X must win over an even spread from 1 to 4, which would have 2.5 in the
  // middle.
  listed.f32(512, 1).f32(516, 2).f32(520, 4);
  subfile(listed, 524, floatY, 10);
  listed.f32(556, 5).f32(560, 6).f32(564, 7);
  subfile(listed, 568, floatY, 20);
  listed.f32(600, 8).f32(604, 9).f32(608, 10);
  const VendorContent shared = read(listed);
  ASSERT_FALSE(shared.failed()) << shared.problem;
  EXPECT_EQ(shared.table.wavelengths, (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(shared.table.values, (std::vector<float>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(shared.table.titles, (std::vector<std::string>{"c z=10", "c z=20"}));
  EXPECT_TRUE(shared.warnings.empty());

  // TXYXYS: each subfile its own X; two grids are refused unless --block takes one.
  const auto xyxy = [](float secondLast) {
    // fnpts is 0 because each subfile states its own count. A subfile takes 32 bytes of header,
    // two X and two Y values, 48 in all, so the second starts at 560. secondLast decides whether
    // the two grids agree.
    Fixture f = newHeader({.flags = txvals | txyxys | tmulti, .points = 0, .subfiles = 2});
    subfile(f, 512, floatY, 0, 2);
    f.f32(544, 1).f32(548, 2).f32(552, 3).f32(556, 4);
    subfile(f, 560, floatY, 0, 2);
    f.f32(592, 1).f32(596, secondLast).f32(600, 5).f32(604, 6);
    return f;
  };
  // Equal grids go into one table with one X. Z is 0 in both subfiles and no increment is set, so
  // the titles number them instead.
  const VendorContent oneGrid = read(xyxy(2));
  ASSERT_FALSE(oneGrid.failed()) << oneGrid.problem;
  EXPECT_EQ(oneGrid.table.values, (std::vector<float>{3, 4, 5, 6}));
  EXPECT_EQ(oneGrid.table.titles, (std::vector<std::string>{"c #1", "c #2"}));
  const VendorContent twoGrids = read(xyxy(2.5f));
  EXPECT_EQ(twoGrids.problem,
            "the subfiles lie on 2 grids (subfile 1: 2 points 1..2; subfile 2: 2 points 1..2.5): "
            "--block K takes subfile K");
  // The blocks are listed even though the read is refused, so a caller can still see which K to
  // ask for.
  ASSERT_EQ(twoGrids.blocks.size(), 2u);
  EXPECT_EQ(twoGrids.blocks[1].lastX, 2.5);
  const VendorContent second = read(xyxy(2.5f), "2");
  ASSERT_FALSE(second.failed()) << second.problem;
  EXPECT_EQ(second.table.wavelengths, (std::vector<double>{1, 2.5}));
  EXPECT_EQ(second.table.values, (std::vector<float>{5, 6}));
  EXPECT_EQ(read(xyxy(2.5f), "3").problem, "--block '3' is not a subfile of the file (1 to 2)");

  // The directory (at fnpts) listing them the other way round: a warning, stored order read.
  for (const bool swapped : {false, true}) {
    Fixture f = xyxy(2);
    // With TXYXYS the field at byte 4 is the offset of the directory, here 608, where the second
    // subfile ends. Entries are 12 bytes long and begin with a subfile's offset; the write at 628
    // completes the second one.
    f.u32(4, 608).i32(608, swapped ? 560 : 512).i32(620, swapped ? 512 : 560).f32(628, 0);
    const VendorContent content = read(f);
    ASSERT_FALSE(content.failed()) << content.problem;
    EXPECT_EQ(content.warnings.size(), swapped ? 1u : 0u);
    EXPECT_EQ(content.table.values, (std::vector<float>{3, 4, 5, 6}));
  }
}

TEST(SpcReader, MultifileExponentsAndZ) {
  // fexp 4, but each subfile scales by its own: the second, subexp 0, by 2^-32; the third is
  // float. Z from fzinc where the subfiles do not tell theirs apart.
  Fixture f = newHeader({.flags = tmulti, .exponent = 4, .points = 1, .subfiles = 3});
  // The Z increment: subfile k gets k x 0.5, counted from 0, since all three headers state z 0.
  // With one value each the subfiles take 36 bytes, hence 512, 548 and 584.
  f.f32(312, 0.5f);
  subfile(f, 512, 4);
  f.i32(544, 0x10000000);
  subfile(f, 548, 0);
  f.i32(580, 0x40000000);
  subfile(f, 584, floatY);
  f.f32(616, 7.5f);
  const VendorContent content = read(f);
  ASSERT_FALSE(content.failed()) << content.problem;
  // 0x10000000 is 2^28, and times 2^(4 - 32) that is 1. Had the second subfile taken fexp 4, it
  // would read 4 and not 0.25.
  EXPECT_EQ(content.table.values, (std::vector<float>{1, 0.25f, 7.5f}));
  EXPECT_EQ(content.table.titles, (std::vector<std::string>{"c z=0", "c z=0.5", "c z=1"}));

  // 16-bit values cannot be float: refused rather than guessed.
  Fixture contradiction = newHeader({.flags = tsprec, .exponent = floatY});
  // Writes the last of the three 16-bit values (bytes 544 to 549), so the file is complete and the
  // contradiction is what gets it refused.
  contradiction.u16(548, 0);
  EXPECT_EQ(read(contradiction).problem,
            "subfile 1: 16-bit values (flag TSPREC) with the float exponent 0x80");
}

// Custom axis labels (TALABS): NUL-separated texts, an empty one keeping the enumerated unit.
TEST(SpcReader, AxisLabelsOverrideTheUnitCodes) {
  Fixture f = newHeader({.flags = 0x20});
  // The write at 552 brings the file to its full length of 556. The explicit length 11 keeps the
  // leading NUL, which is the empty X label; a plain literal would end there and give no labels.
  f.f32(552, 0).text(218, std::string("\0Abundance\0", 11));
  const VendorContent content = read(f);
  ASSERT_FALSE(content.failed()) << content.problem;
  EXPECT_EQ(content.table.xUnits, "nm");
  EXPECT_EQ(content.table.yUnits, "Abundance");
}

TEST(SpcReader, TitleFallsBackToTheFileName) {
  Fixture f = newHeader({.comment = ""});
  f.f32(552, 0);
  EXPECT_EQ(read(f).table.titles, std::vector<std::string>{"file.spc"});
}

TEST(SpcReader, LogBlockIsMetadataAndItsDamageOnlyAWarning) {
  // Puts a log block at 556, right behind the values. Its first field is its size, 64 bytes of
  // header and 23 of text, and the field at +8 tells where the text starts within it. Other
  // arguments break one of the two offsets and leave the spectrum whole.
  const auto withLog = [](std::uint32_t logOffset, std::uint32_t textOffset) {
    Fixture f = newHeader({.logOffset = logOffset});
    f.f32(544, 1).f32(548, 2).f32(552, 3);
    f.u32(556, 64 + 23).u32(556 + 8, textOffset).text(556 + 64, "Operator=Ann\r\nRun = 4\r\n");
    return f;
  };
  const VendorContent good = read(withLog(556, 64));
  ASSERT_FALSE(good.failed()) << good.problem;
  EXPECT_TRUE(good.warnings.empty());
  // The spaces around the equals sign in "Run = 4" are not part of the key or the value.
  EXPECT_EQ(good.table.metadata,
            (std::vector<std::pair<std::string, std::string>>{{"Operator", "Ann"}, {"Run", "4"}}));
  // 9000 lies past the end of the file and 5000 past the end of the log block. Both must cost the
  // metadata and one warning, but not the spectrum.
  for (const auto& [logOffset, textOffset] : {std::pair{9000u, 64u}, std::pair{556u, 5000u}}) {
    const VendorContent damaged = read(withLog(logOffset, textOffset));
    ASSERT_FALSE(damaged.failed()) << damaged.problem;
    EXPECT_EQ(damaged.warnings.size(), 1u);
    EXPECT_TRUE(damaged.table.metadata.empty());
    EXPECT_EQ(damaged.table.values, (std::vector<float>{1, 2, 3}));
  }
}

TEST(SpcReader, CutOrOverclaimingFilesNameTheField) {
  // Cut anywhere, every layout is refused in a line (never read past its end).
  Fixture single = newHeader({});
  single.f32(544, 1).f32(548, 2).f32(552, 3);
  // Two subfiles of one point each: 32 + 4 + 4 = 40 bytes, so the second starts at 552 and the
  // file ends at 592.
  Fixture xyxy = newHeader({.flags = txvals | txyxys | tmulti, .points = 0, .subfiles = 2});
  subfile(xyxy, 512, floatY, 0, 1);
  subfile(xyxy, 552, floatY, 0, 1);
  xyxy.f32(584, 0).f32(588, 0);
  Fixture old(256 + 12);
  // Needs no subfile header of its own: the first one lies inside the 256 bytes, at 224, and three
  // 4-byte values follow.
  old.u8(1, 0x4D).f32(4, 3).f32(8, 1).f32(12, 3);
  for (const Fixture* f : {&single, &xyxy, &old}) {
    for (std::size_t size = 0; size < f->size(); ++size) {
      SCOPED_TRACE(size);
      EXPECT_TRUE(readSpc(f->bytes().substr(0, size), {}).failed());
    }
    // The whole file is read, which shows that the cuts caused the refusals above.
    EXPECT_FALSE(readSpc(f->bytes(), {}).failed());
  }
  struct Case {
    Fixture file;
    const char* field;
  };
  // Each of these files claims far more than its few hundred bytes. The claim must be refused
  // under the name of its field, with the number that was read.
  Fixture manyPoints = newHeader({.points = 0xFFFFFFFF});
  Fixture manySubfiles = newHeader({.flags = tmulti, .subfiles = 0xFFFFFFFF});
  manySubfiles.f32(544, 1).f32(548, 2).f32(552, 3);
  Fixture ownPoints = xyxy;
  // Changes the second subfile, whose point count is at its byte 16, and so the message must say
  // subfile 2.
  ownPoints.u32(552 + 16, 0x7FFFFFFF);
  Fixture oldPoints = old;
  oldPoints.f32(4, 1e9f);
  const Case cases[] = {{manyPoints, "fnpts 4294967295"},
                        {manySubfiles, "fnsub 4294967295"},
                        {ownPoints, "subfile 2: subnpts 2147483647"},
                        {oldPoints, "onpts (1e+09)"}};
  for (const Case& c : cases) {
    const VendorContent content = readSpc(c.file.bytes(), {});
    EXPECT_TRUE(content.problem.starts_with(c.field)) << content.problem;
  }
}

TEST(SpcReader, ToldFromVersionByteAndSizes) {
  Fixture f = newHeader({});
  f.f32(544, 1).f32(548, 2).f32(552, 3);
  const auto size = static_cast<std::int64_t>(f.size());
  EXPECT_TRUE(looksLikeSpc(f.bytes(), size));
  EXPECT_FALSE(looksLikeSpc(f.bytes().substr(0, 512), 540));  // the values cannot fit
  // Text whose second byte is 'K' or 'M': its "counts" are text bytes no file could hold.
  std::string text = "OK,1\n400,1\n";
  text.resize(600, '1');
  EXPECT_FALSE(looksLikeSpc(text, static_cast<std::int64_t>(text.size())));
  text[1] = 'M';
  EXPECT_FALSE(looksLikeSpc(text, static_cast<std::int64_t>(text.size())));

  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // The OLE2 signature gets a reason even under another name. Otherwise it takes a name ending in
  // .spc, in capitals too, over data without a version byte; a text file or a real SPC file gives
  // an empty string.
  EXPECT_EQ(notSpcReason(ole, "x.dat"),
            "an OLE2 compound document (as Shimadzu writes .spc files), not a Galactic SPC file");
  EXPECT_EQ(notSpcReason("2\n1 3\n", "a.SPC"),
            "named .spc, but the version byte is 0x0A, none of 0x4B, 0x4C and 0x4D: not a "
            "Galactic SPC file");
  EXPECT_EQ(notSpcReason("2\n1 3\n", "a.txt"), "");
  EXPECT_EQ(notSpcReason(f.bytes(), "a.spc"), "");
}

// The shared sample files: what an independent reading gives (points, ends of X, the scale
// that the exponent rules decide).
TEST(SpcReader, SampleFiles) {
  struct Case {
    const char* file;
    std::size_t spectra, points;
    double firstX, lastX;
    std::size_t spectrum;  // whose largest value is checked
    float largest;
  };
  const Case cases[] = {
      {"s_evenx.spc", 1, 1844, 447.484, 4002.28, 0, 0.465f},
      {"Ft-ir.spc", 1, 1776, 4000, 450, 0, 100},
      {"NDR0002.SPC", 1, 4069, 4011.20, 88.637, 0, 1},  // by fexp 2, not subexp 0
      {"m_evenz.spc", 32, 171, 200, 800, 1, 0.476f},    // subexp 0 read as 0
      {"raman-sion.spc", 36, 1015, 2801.46, 1218.43, 0, 7594.41f},
      {"m_ordz.spc", 10, 857, 698.230, 4000.35, 0, 4.816f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<std::string> bytes = test::vendorSample(std::string("spc/") + c.file);
    if (!bytes) GTEST_SKIP() << "no shared sample files beside the source tree";
    const VendorContent content = readSpc(*bytes, {c.file, ""});
    ASSERT_FALSE(content.failed()) << content.problem;
    EXPECT_EQ(content.table.titles.size(), c.spectra);
    ASSERT_EQ(content.table.wavelengths.size(), c.points);
    EXPECT_NEAR(content.table.wavelengths.front(), c.firstX, 5e-3);
    EXPECT_NEAR(content.table.wavelengths.back(), c.lastX, 5e-3);
    // Values lie spectrum after spectrum, so spectrum 1 of m_evenz.spc covers indices 171 to 341.
    const auto from =
        content.table.values.begin() + static_cast<std::ptrdiff_t>(c.spectrum * c.points);
    // The tolerance is relative, a thousandth of the largest value: 0.1 for 100 and about 7.6 for
    // 7594.41. A wrong exponent is off by at least a factor of two and cannot pass.
    EXPECT_NEAR(*std::max_element(from, from + static_cast<std::ptrdiff_t>(c.points)), c.largest,
                static_cast<double>(c.largest) * 1e-3);
  }
  // Sticks off any grid, one spectrum of 128 points; 512 subfiles on 274 grids.
  if (const auto ms = test::vendorSample("spc/ms.spc")) {
    const VendorContent content = readSpc(*ms, {});
    ASSERT_FALSE(content.failed()) << content.problem;
    EXPECT_EQ(content.table.wavelengths.size(), 128u);
    EXPECT_EQ(content.table.wavelengths.front(), 42);
    EXPECT_EQ(content.table.wavelengths.back(), 413);
  }
  if (const auto xyxy = test::vendorSample("spc/m_xyxy.spc")) {
    const VendorContent content = readSpc(*xyxy, {});
    EXPECT_TRUE(content.problem.starts_with("the subfiles lie on ")) << content.problem;
    // ASSERT, because the first block is indexed next. Its X runs downwards, from 43.9 to 25.85.
    ASSERT_EQ(content.blocks.size(), 512u);
    EXPECT_EQ(content.blocks[0].points, 8);
    EXPECT_NEAR(content.blocks[0].firstX, 43.9, 1e-4);
    EXPECT_NEAR(content.blocks[0].lastX, 25.85, 1e-4);
    EXPECT_EQ(content.warnings.size(), 1u);  // the directory's first entry: not stored order
  }
}

}  // namespace
}  // namespace specrange
