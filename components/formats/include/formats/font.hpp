#pragma once

// The cartridge's 8 x 16 font and the text format of the built-in Latin glyph sheets.
//
// ROM font range table, one 8-byte entry per range of Shift_JIS codes:
//
//   offset  width  meaning
//   0       2      first code of the range (lead byte high)
//   2       2      number of codes
//   4       4      ROM pointer to the range's glyph sheet
//
// A glyph sheet holds its glyphs in rows of 32: glyph i's top 4-bpp tile lies at
// sheet + (i / 32) * 2048 + (i % 32) * 32, its bottom tile 1,024 bytes after the top tile.
//
// Glyph-sheet text, line by line (trailing white space never counts):
//   empty line           closes the open glyph
//   "#..." outside glyph a comment
//   "glyph X"            opens the glyph of the one character X ("glyph space" for U+0020)
//   "#..#." in a glyph   a pixel row, leftmost pixel first, 1 to 8 of "#" (ink) and "." (empty)
// A glyph has exactly 13 rows; its width is its longest row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"

namespace formats {

inline constexpr std::size_t kFontRangeBytes = 8;
inline constexpr std::size_t kFontGlyphBytes = 128;

struct FontRange {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::size_t offset = 0;  // the sheet's ROM offset
  friend bool operator==(const FontRange&, const FontRange&) = default;
};

struct RomFont {
  std::vector<FontRange> ranges;      // in table order
  std::array<Tile, 2> extra_tiles{};  // top, bottom
  friend bool operator==(const RomFont&, const RomFont&) = default;
};

// 8 columns x 16 rows of palette indexes, row-major: the top tile's 64 pixels, then the bottom's.
using FontGlyph = std::array<std::uint8_t, kFontGlyphBytes>;

struct FontError {
  struct BadTableLength {
    std::size_t len;
    friend bool operator==(const BadTableLength&, const BadTableLength&) = default;
  };
  struct BadSheetAddress {
    std::size_t index;
    std::uint32_t address;
    friend bool operator==(const BadSheetAddress&, const BadSheetAddress&) = default;
  };
  using Kind = std::variant<BadTableLength, BadSheetAddress>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> FontError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const FontError&, const FontError&) = default;
};
std::string to_string(const FontError& e);

[[nodiscard]] base::Expected<std::vector<FontRange>, FontError> parse_font_ranges(std::span<const std::uint8_t> table);

// The glyph of a Shift_JIS code from the first range that holds it; nothing when no range does or
// the glyph's two tiles do not lie inside the image.
std::optional<FontGlyph> find_font_glyph(std::span<const FontRange> ranges, RomImage rom, std::uint16_t code) noexcept;
std::optional<FontGlyph> find_font_glyph(const RomFont& font, RomImage rom, std::uint16_t code) noexcept;

// The two extra tiles as one glyph: what the text drawer shows for a character no font has.
FontGlyph extra_tiles_glyph(const RomFont& font) noexcept;

// One glyph of a built-in sheet: bit k of a row byte is column k, bit 0 the leftmost.
struct LatinGlyph {
  std::uint8_t width = 0;
  std::array<std::uint8_t, 13> rows{};
  friend bool operator==(const LatinGlyph&, const LatinGlyph&) = default;
};

inline constexpr std::size_t kLatinGlyphRows = 13;

using GlyphMap = std::map<char32_t, LatinGlyph>;

struct GlyphSheetError {
  struct BadLine {
    std::size_t line;  // from 1
    std::string text;  // without its line ending
    friend bool operator==(const BadLine&, const BadLine&) = default;
  };
  struct BadRow {
    std::size_t line;
    std::string text;
    friend bool operator==(const BadRow&, const BadRow&) = default;
  };
  struct BadGlyph {
    char32_t code;
    friend bool operator==(const BadGlyph&, const BadGlyph&) = default;
  };
  using Kind = std::variant<BadLine, BadRow, BadGlyph>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> GlyphSheetError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const GlyphSheetError&, const GlyphSheetError&) = default;
};
std::string to_string(const GlyphSheetError& e);

// A later glyph for the same character replaces the earlier one.
[[nodiscard]] base::Expected<GlyphMap, GlyphSheetError> parse_glyph_sheet(std::string_view text);

// The glyph turned a half turn inside its own box: row r is source row 12 - r and column k source
// column width - 1 - k (width 0 counts as 1; rows of a glyph wider than 8 are only reversed).
LatinGlyph mirror_glyph_rows(const LatinGlyph& glyph) noexcept;

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::FontError);
BASE_FORMAT_WITH_TO_STRING(formats::GlyphSheetError);
