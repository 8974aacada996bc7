/*
 * Tests read_rom_font, which reads a table of 111 ranges of 8 bytes (888 bytes) plus two extra
 * tiles, and hands glyph lookup to formats::find_font_glyph with the font and the image. It checks
 * the fixture in both revisions, the exact length the table needs, a range address below the ROM
 * and a table written byte by byte at the revision-one offsets.
 */
#include "extraction/rom_font.hpp"

#include <gtest/gtest.h>

#include "romkit/font.hpp"
#include "support.hpp"

namespace {

using extraction::FontTablesError;
using formats::FontError;
using romkit::RomBuilder;
using namespace extraction_test;
namespace font_offsets = romkit::font_offsets;

TEST(RomFont, ReadsTheFixtureFontInBothRevisions) {
  const auto f = romkit::font_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = romkit::make_fixture_rom(revision);
    const auto font = extraction::read_rom_font(rom);
    ASSERT_TRUE(font) << fmt::format("{}", font.error());
    // The table always gives 111 ranges; those past the fixture's own ranges read as zero.
    ASSERT_EQ(font->ranges.size(), 111u);
    for (std::size_t i = 0; i < font->ranges.size(); ++i) {
      const bool used = i < f.ranges.size();
      EXPECT_EQ(font->ranges[i].first, used ? f.ranges[i].first : 0) << i;
      EXPECT_EQ(font->ranges[i].count, used ? f.ranges[i].count : 0) << i;
      // Even zero ranges must carry an offset inside the image.
      EXPECT_LT(font->ranges[i].offset, rom.size()) << i;
    }
    for (const auto& range : f.ranges) {
      for (std::uint16_t k = 0; k < range.count; ++k) {
        const auto glyph = formats::find_font_glyph(*font, rom, static_cast<std::uint16_t>(range.first + k));
        ASSERT_TRUE(glyph) << std::hex << range.first + k;
        EXPECT_EQ(*glyph, range.glyphs[k]) << std::hex << range.first + k;
      }
    }
    EXPECT_FALSE(formats::find_font_glyph(*font, rom, f.missing_code));
    EXPECT_EQ(formats::extra_tiles_glyph(*font), f.extra);
  }
}

TEST(RomFont, AnImageEndingInsideTheTableIsTooShort) {
  for (const auto revision : kRevisions) {
    RomBuilder builder(revision);
    romkit::build_fixture(builder);
    // An image ending exactly at the table's end reads; one byte less fails, and TooShort carries
    // that actual size.
    const std::size_t end = builder.offset_for(font_offsets::kRangeTable) + 888;
    EXPECT_TRUE(extraction::read_rom_font(truncated(builder.bytes(), end)));
    const auto cut = extraction::read_rom_font(truncated(builder.bytes(), end - 1));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), FontTablesError(FontTablesError::TooShort{end - 1}));
    EXPECT_EQ(fmt::format("{}", cut.error()), fmt::format("ROM of {} bytes is too short for the font tables", end - 1));
  }
  EXPECT_EQ(extraction::read_rom_font(std::vector<std::uint8_t>(100)).error(),
            FontTablesError(FontTablesError::TooShort{100}));
}

TEST(RomFont, ARangePointingBelowTheRomIsAFontError) {
  RomBuilder builder(romkit::Revision::R0);
  romkit::build_fixture(builder);
  // The word 4 bytes into entry 7 is its sheet address; 0x07FFFFFF lies just below the 0x08000000
  // ROM base, so the error names range 7 and the raw address.
  builder.write_u32(builder.offset_for(font_offsets::kRangeTable) + 7 * 8 + 4, 0x07FFFFFF);
  const auto font = extraction::read_rom_font(builder.bytes());
  ASSERT_FALSE(font);
  EXPECT_EQ(font.error(), FontTablesError(FontTablesError::Font{FontError::BadSheetAddress{7, 0x07FFFFFF}}));
  EXPECT_EQ(fmt::format("{}", font.error()), "range 7 points to 0x07ffffff, outside the ROM");
}

TEST(RomFont, HandBuiltTableAndExtraTilesAtTheRevisionOneOffsets) {
  // Not through romkit: the table's first entry and the two tiles written byte by byte.
  std::vector<std::uint8_t> rom(0x6BFAC8 + 888, 0);
  const std::uint8_t first_entry[] = {0x9F, 0x82, 0x53, 0x00, 0x00, 0x10, 0x00, 0x08};
  std::copy(std::begin(first_entry), std::end(first_entry), rom.begin() + 0x6BFAC8);
  // Each other entry gets the address 0x08000000, inside ROM space, so it reads as an empty range
  // at offset 0 instead of failing as in the test above.
  for (std::size_t i = 1; i < 111; ++i) rom[0x6BFAC8 + 8 * i + 7] = 0x08;
  rom[0x683D58] = 0x21;       // top tile, first two pixels 1 and 2
  rom[0x683D78 + 31] = 0xF0;  // bottom tile, last pixel 15
  const auto font = extraction::read_rom_font(rom);
  ASSERT_TRUE(font) << fmt::format("{}", font.error());
  EXPECT_EQ(font->ranges[0], (formats::FontRange{0x829F, 0x53, 0x1000}));
  EXPECT_EQ(font->ranges[1], (formats::FontRange{0, 0, 0}));
  EXPECT_EQ(font->extra_tiles[0].pixels[0], 1);
  EXPECT_EQ(font->extra_tiles[0].pixels[1], 2);
  EXPECT_EQ(font->extra_tiles[1].pixels[63], 15);
}

}  // namespace
