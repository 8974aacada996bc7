/*
 * Tests the font readers: parse_font_ranges turning 8-byte range entries into ranges,
 * find_font_glyph locating a glyph's top and bottom tiles in a ROM image, extra_tiles_glyph, the
 * glyph sheet parser with its error kinds and texts, and mirror_glyph_rows. Helpers build range
 * entries, images holding one known glyph and sheet text, so each expected pixel, bit and error is
 * worked out from bytes the test wrote itself.
 */
#include "formats/font.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using formats::FontError;
using formats::FontRange;
using formats::GlyphSheetError;
using formats::LatinGlyph;

// One 8-byte range entry as the cartridge stores it: first, count, pointer, little-endian.
std::vector<std::uint8_t> entry(std::uint16_t first, std::uint16_t count, std::uint32_t pointer) {
  // Each field is stored lowest byte first: first 0x8140 becomes 0x40, 0x81.
  return {static_cast<std::uint8_t>(first),         static_cast<std::uint8_t>(first >> 8),
          static_cast<std::uint8_t>(count),         static_cast<std::uint8_t>(count >> 8),
          static_cast<std::uint8_t>(pointer),       static_cast<std::uint8_t>(pointer >> 8),
          static_cast<std::uint8_t>(pointer >> 16), static_cast<std::uint8_t>(pointer >> 24)};
}

TEST(FontRanges, ReadsEntriesInTableOrder) {
  std::vector<std::uint8_t> table = entry(0x8140, 0x20, 0x08001000);
  const auto second = entry(0x829F, 0x53, 0x09ABCDEF);
  table.insert(table.end(), second.begin(), second.end());
  const auto ranges = formats::parse_font_ranges(table);
  ASSERT_TRUE(ranges);
  ASSERT_EQ(ranges->size(), 2u);
  // The stored pointer loses 0x08000000: 0x08001000 becomes sheet offset 0x1000, and 0x09ABCDEF
  // becomes 0x1ABCDEF.
  EXPECT_EQ((*ranges)[0], (FontRange{0x8140, 0x20, 0x1000}));
  EXPECT_EQ((*ranges)[1], (FontRange{0x829F, 0x53, 0x1ABCDEF}));
  // An empty table gives a valid, empty list.
  EXPECT_TRUE(formats::parse_font_ranges({})->empty());
}

TEST(FontRanges, RefusesABadLengthAndAPointerBelowTheRom) {
  // 887 bytes is 110 entries with 7 bytes left over.
  const std::vector<std::uint8_t> odd(887, 0);
  const auto bad_length = formats::parse_font_ranges(odd);
  ASSERT_FALSE(bad_length);
  EXPECT_EQ(bad_length.error(), FontError(FontError::BadTableLength{887}));
  EXPECT_EQ(fmt::format("{}", bad_length.error()), "range table of 887 bytes is not a multiple of 8");

  std::vector<std::uint8_t> table;
  for (std::uint16_t i = 0; i < 7; ++i) {
    // Only entry 5 has pointer 0; the error names its index and its raw pointer.
    const auto e = entry(i, 1, i == 5 ? 0 : 0x08000000);
    table.insert(table.end(), e.begin(), e.end());
  }
  const auto bad_pointer = formats::parse_font_ranges(table);
  ASSERT_FALSE(bad_pointer);
  EXPECT_EQ(bad_pointer.error(), FontError(FontError::BadSheetAddress{5, 0}));
  EXPECT_EQ(fmt::format("{}", bad_pointer.error()), "range 5 points to 0x00000000, outside the ROM");
  // Bytes 4 and 7 are the pointer's lowest and highest bytes, which gives 0x07000012. That is
  // still below 0x08000000, and the message prints it raw in eight hex digits.
  table[5 * 8 + 4] = 0x12;
  table[5 * 8 + 7] = 0x07;
  EXPECT_EQ(fmt::format("{}", formats::parse_font_ranges(table).error()),
            "range 5 points to 0x07000012, outside the ROM");
}

// An image with one glyph's two tiles filled: every top-tile byte 0x21 (pixels 1, 2), every bottom
// byte 0x43 (pixels 3, 4).
std::vector<std::uint8_t> image_with_glyph(std::size_t size, std::size_t top) {
  std::vector<std::uint8_t> rom(size, 0);
  for (std::size_t k = 0; k < 32; ++k) {
    // Bytes past the image are skipped, so a glyph can hang over the image's end.
    if (top + k < size) rom[top + k] = 0x21;
    if (top + 1024 + k < size) rom[top + 1024 + k] = 0x43;
  }
  return rom;
}

TEST(FindFontGlyph, GlyphsLieInRowsOf32WithTheBottomTile1024BytesOn) {
  // Glyph 33 of a range whose sheet starts at 0x100: second row, second column.
  const std::size_t top = 0x100 + 2048 + 32;
  const auto rom = image_with_glyph(0x2000, top);
  const std::vector<FontRange> ranges{{0x8200, 64, 0x100}};
  const auto glyph = formats::find_font_glyph(ranges, rom, 0x8200 + 33);
  ASSERT_TRUE(glyph);
  // Byte 0x21 gives pixels 1 and 2, low nibble first, so the top tile's 64 pixels alternate 1 and
  // 2 and the bottom tile's alternate 3 and 4.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ((*glyph)[i], i % 2 == 0 ? 1 : 2) << i;
  for (std::size_t i = 64; i < 128; ++i) EXPECT_EQ((*glyph)[i], i % 2 == 0 ? 3 : 4) << i;
  EXPECT_EQ(top + 1024, 0x100u + 3104);

  // The neighbours read other (empty) places of the sheet.
  EXPECT_EQ(*formats::find_font_glyph(ranges, rom, 0x8200 + 32), formats::FontGlyph{});
  // Index 64 equals the count and so lies outside the range; 0x81FF comes before the range.
  EXPECT_FALSE(formats::find_font_glyph(ranges, rom, 0x8200 + 64));
  EXPECT_FALSE(formats::find_font_glyph(ranges, rom, 0x81FF));
}

TEST(FindFontGlyph, TheEarlierRangeWinsAndAWrappingRangeHoldsNothing) {
  const auto rom = image_with_glyph(0x4000, 0x2000);
  // Both ranges hold 0x8241; only the first one's sheet has the glyph at its place.
  const std::vector<FontRange> ranges{{0x8240, 16, 0x2000 - 32}, {0x8241, 1, 0x3000}};
  const auto glyph = formats::find_font_glyph(ranges, rom, 0x8241);
  ASSERT_TRUE(glyph);
  EXPECT_EQ((*glyph)[0], 1);
  const std::vector<FontRange> swapped{ranges[1], ranges[0]};
  // Swapped, the range at 0x3000 is found first, and its pixel is 0.
  EXPECT_EQ((*formats::find_font_glyph(swapped, rom, 0x8241))[0], 0);

  // 0xFFF0 plus 0x20 runs past 0xFFFF; neither its own codes nor the codes it would wrap to are
  // found.
  const std::vector<FontRange> wrapping{{0xFFF0, 0x20, 0}};
  for (const std::uint16_t code : {std::uint16_t{0xFFF0}, std::uint16_t{0xFFFF}, std::uint16_t{0}, std::uint16_t{15}}) {
    EXPECT_FALSE(formats::find_font_glyph(wrapping, rom, code)) << code;
  }
  const std::vector<FontRange> empty{{0x8140, 0, 0}};
  EXPECT_FALSE(formats::find_font_glyph(empty, rom, 0x8140));
}

TEST(FindFontGlyph, BothTilesMustLieInsideTheImage) {
  const std::vector<FontRange> ranges{{0x8140, 1, 0x40}};
  // The top tile starts at 0x40 and the bottom tile at 0x40 + 1024, ending at 0x40 + 1056, exactly
  // the image size.
  EXPECT_TRUE(formats::find_font_glyph(ranges, image_with_glyph(0x40 + 1056, 0x40), 0x8140));
  // The top tile fits, the bottom tile ends one byte past the image.
  EXPECT_FALSE(formats::find_font_glyph(ranges, image_with_glyph(0x40 + 1055, 0x40), 0x8140));
  // A sheet placed far beyond the 0x2000-byte image, close to the size_t limit, gives no glyph for
  // index 39.
  const std::vector<FontRange> far{{0x8140, 40, std::numeric_limits<std::size_t>::max() - 100}};
  EXPECT_FALSE(formats::find_font_glyph(far, image_with_glyph(0x2000, 0), 0x8140 + 39));
}

TEST(ExtraTilesGlyph, TopTileThenBottomTile) {
  formats::RomFont font;
  font.extra_tiles[0].pixels.fill(5);
  font.extra_tiles[1].pixels.fill(9);
  const auto glyph = formats::extra_tiles_glyph(font);
  // Pixel 63 is the last pixel of tile 0, and pixel 64 the first of tile 1.
  EXPECT_EQ(glyph[63], 5);
  EXPECT_EQ(glyph[64], 9);
}

// A glyph's 13 rows from text rows (shorter lists are padded with empty rows of the same width).
std::string glyph_text(std::string_view header, std::vector<std::string> rows) {
  std::string text = std::string(header) + "\n";
  for (const auto& r : rows) text += r + "\n";
  return text;
}

// Returns count rows: the given first row, followed by rows of dots as wide as it.
std::vector<std::string> rows_of(std::string first, std::size_t count = 13) {
  std::vector<std::string> rows(count, std::string(first.size(), '.'));
  rows[0] = std::move(first);
  return rows;
}

TEST(GlyphSheet, ParsesHeadersRowsCommentsAndLineEnds) {
  // CRLF and LF line ends, blank lines and # comments between glyphs are all accepted.
  const std::string sheet =
      "# A comment before any glyph\r\n"
      "\r\n"
      "glyph A\r\n"
      "..#..  \r\n"  // trailing spaces do not count
      ".#.#.\r\n"
      "#...#\r\n"
      "#####\r\n"
      "#...#\t\r\n"
      ".....\r\n.....\r\n.....\r\n.....\r\n.....\r\n.....\r\n.....\r\n.....\r\n"
      "\r\n"
      "# between glyphs\n"
      "glyph space\n...\n...\n...\n...\n...\n...\n...\n...\n...\n...\n...\n...\n...\n"
      "glyph \xC2\xAB\n#\n.\n.\n.\n.\n.\n.\n.\n.\n.\n.\n.\n.";  // no line end at the very end
  const auto glyphs = formats::parse_glyph_sheet(sheet);
  ASSERT_TRUE(glyphs) << fmt::format("{}", glyphs.error());
  ASSERT_EQ(glyphs->size(), 3u);
  const LatinGlyph a = glyphs->at(U'A');
  EXPECT_EQ(a.width, 5);
  EXPECT_EQ(a.rows[0], 0x04);  // column 2 at bit 2
  EXPECT_EQ(a.rows[1], 0x0A);
  // #...# sets bits 0 and 4, giving 0x11.
  EXPECT_EQ(a.rows[2], 0x11);
  EXPECT_EQ(a.rows[3], 0x1F);
  EXPECT_EQ(a.rows[12], 0x00);
  EXPECT_EQ(glyphs->at(U' ').width, 3);
  EXPECT_EQ(glyphs->at(U'\u00AB').width, 1);
  EXPECT_EQ(glyphs->at(U'\u00AB').rows[0], 1);

  // A later glyph for the same character replaces the earlier one; widening rows are fine.
  auto wide = rows_of("###");
  wide[1] = "#####";
  wide[2] = "#####";
  for (std::size_t r = 3; r < 13; ++r) wide[r] = ".....";
  // The second x has rows of widths 3 then 5; its width is that of the widest row, and its first
  // row ### is 0x07.
  const auto replaced =
      formats::parse_glyph_sheet(glyph_text("glyph x", rows_of("#")) + "\n" + glyph_text("glyph x", wide));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->at(U'x').width, 5);
  EXPECT_EQ(replaced->at(U'x').rows[0], 0x07);
}

TEST(GlyphSheet, RefusesWhatIsNotTheFormat) {
  struct Case {
    const char* name;
    std::string text;
    GlyphSheetError error;
  };
  auto comment_inside = rows_of("#..");
  comment_inside[4] = "# note";
  auto narrowing = rows_of("#####");
  narrowing[1] = "###";
  auto too_wide = rows_of("#");
  too_wide[2] = "#########";
  const Case cases[] = {
      {"a comment inside a glyph is a row", glyph_text("glyph c", comment_inside),
       GlyphSheetError::BadRow{6, "# note"}},
      {"twelve rows", glyph_text("glyph t", rows_of("#", 12)) + "\n", GlyphSheetError::BadGlyph{U't'}},
      {"fourteen rows", glyph_text("glyph f", rows_of("#", 14)), GlyphSheetError::BadGlyph{U'f'}},
      {"a row narrower than one before it", glyph_text("glyph n", narrowing), GlyphSheetError::BadGlyph{U'n'}},
      {"two characters after glyph", "\n\nglyph ab\n", GlyphSheetError::BadLine{3, "glyph ab"}},
      {"glyph and nothing", "glyph \n", GlyphSheetError::BadLine{1, "glyph "}},
      {"text outside a glyph", "# fine\nhello\n", GlyphSheetError::BadLine{2, "hello"}},
      {"a row of nine", glyph_text("glyph w", too_wide), GlyphSheetError::BadRow{4, "#########"}},
      {"a row with another character", "glyph o\n#o#\r\n", GlyphSheetError::BadRow{2, "#o#"}},
      {"invalid UTF-8 as the character", "glyph \xFF\n", GlyphSheetError::BadLine{1, "glyph \xFF"}},
  };
  for (const auto& c : cases) {
    const auto result = formats::parse_glyph_sheet(c.text);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name << ": " << fmt::format("{}", result.error());
  }
  // Rows may grow wider from one row to the next; only narrowing is refused.
  auto widening = rows_of("###");
  for (std::size_t r = 1; r < 13; ++r) widening[r] = ".....";
  EXPECT_TRUE(formats::parse_glyph_sheet(glyph_text("glyph v", widening))) << "rows of widths 3, 5, 5";
}

TEST(GlyphSheet, ErrorTexts) {
  EXPECT_EQ(fmt::format("{}", GlyphSheetError(GlyphSheetError::BadLine{3, "glyph ab"})),
            "line 3: `glyph ab` is neither a comment nor a glyph header");
  EXPECT_EQ(fmt::format("{}", GlyphSheetError(GlyphSheetError::BadRow{6, "# note"})),
            "line 6: `# note` is not a row of at most 8 \"#\" and \".\"");
  EXPECT_EQ(fmt::format("{}", GlyphSheetError(GlyphSheetError::BadGlyph{U'\u00E9'})),
            "glyph `\u00E9` (U+00E9) needs 13 rows of one width");
}

TEST(MirrorGlyphRows, TurnsAGlyphHalfWayInsideItsBox) {
  // "#.." of a width-3 glyph is 0x01; turned it is 0x04 and moves from row r to row 12 - r.
  LatinGlyph g{3, {}};
  g.rows[2] = 0x01;
  g.rows[5] = 0x06;  // ".##"
  const LatinGlyph turned = formats::mirror_glyph_rows(g);
  EXPECT_EQ(turned.width, 3);
  EXPECT_EQ(turned.rows[10], 0x04);
  EXPECT_EQ(turned.rows[7], 0x03);
  EXPECT_EQ(turned.rows[2], 0x00);
  // Turning a glyph twice gives back the original.
  EXPECT_EQ(formats::mirror_glyph_rows(turned), g);

  struct Case {
    std::uint8_t width;
    std::uint8_t row;
    std::uint8_t turned;
  };
  const Case cases[] = {
      {1, 0x01, 0x01}, {5, 0x01, 0x10}, {8, 0x01, 0x80}, {8, 0x81, 0x81}, {0, 0x01, 0x01},  // width 0 counts as 1
      {9, 0x01, 0x80},  // wider than a byte: only reversed
  };
  for (const auto& c : cases) {
    LatinGlyph one{c.width, {}};
    one.rows[0] = c.row;
    // Row 0 moves to row 12.
    EXPECT_EQ(formats::mirror_glyph_rows(one).rows[12], c.turned) << int{c.width};
  }
}

}  // namespace
