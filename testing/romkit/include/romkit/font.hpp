#pragma once

// The fixture cartridge's 8 x 16 font: a range table of 111 entries (the first ones used, every
// other one a valid empty range), glyph sheets for punctuation, full-width digits and letters,
// hiragana, katakana and the kanji the fixture shows (codes without a design get generated
// strokes), and the two extra tiles. Glyph pixels are palette indexes: 1 the background, 15 the
// ink, 14 its shadow.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "romkit/builder.hpp"

namespace romkit {

namespace font_offsets {
inline constexpr std::size_t kRangeTable = 0x6BFAC8;  // 111 entries of 8 bytes
inline constexpr std::size_t kRangeCount = 111;
inline constexpr std::size_t kExtraTileTop = 0x683D58;
inline constexpr std::size_t kExtraTileBottom = 0x683D78;
}  // namespace font_offsets

// 8 columns x 16 rows, row-major.
using GlyphPixels = std::array<std::uint8_t, 128>;

struct FontRangeRecord {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::vector<GlyphPixels> glyphs;  // `count` glyphs, code first + i at i
};

struct FontFixture {
  std::vector<FontRangeRecord> ranges;  // table entries 0.. in order; the rest of the table is empty
  GlyphPixels extra{};                  // the two extra tiles: top tile's 64 pixels, then the bottom's
  // A character the font has no glyph for (its code lies in no range).
  char32_t missing = U'\u6F22';
  std::uint16_t missing_code = 0x8ABF;
};

FontFixture font_fixture();
void add_font_fixture(RomBuilder& builder);

// The glyph the fixture font draws for a code (its designed glyph, or the strokes generated for
// codes of a range that were not designed); nothing for a code outside the ranges.
const GlyphPixels* fixture_glyph(const FontFixture& font, std::uint16_t code);

// A glyph sheet: the glyphs in rows of 32 (2,048 bytes a row), each the top tile, its bottom tile
// 1,024 bytes further on.
std::vector<std::uint8_t> encode_glyph_sheet(std::span<const GlyphPixels> glyphs);

}  // namespace romkit
