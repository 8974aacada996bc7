#pragma once

// The built-in Latin pixel fonts: a proportional font of 13-row glyphs for translated text and the
// launcher, and tiny five-pixel capitals for small notices. Accented letters, the cedilla and the
// inverted marks are made from the sheets' own glyphs. Texts are UTF-8.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/font.hpp"
#include "formats/tile.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace game {

using formats::LatinGlyph;

class LatinFont {
 public:
  // The built-in fonts, parsed from the compiled-in sheets.
  LatinFont();
  // Fonts from sheet texts; a sheet that does not parse leaves its font empty.
  LatinFont(std::string_view latin_sheet, std::string_view tiny_sheet);
  // Both fonts empty: every lookup answers nothing.
  static LatinFont empty() { return LatinFont({}, {}); }

  const formats::GlyphMap& glyphs() const noexcept { return glyphs_; }
  const formats::GlyphMap& tiny() const noexcept { return tiny_; }

  // The sheet's glyph, or one made from it (inverted marks, cedilla, accents); nothing otherwise.
  std::optional<LatinGlyph> glyph(char32_t c) const noexcept;
  // The same glyph in place, or null: for the drawers, which look up every character of a frame.
  const LatinGlyph* find_glyph(char32_t c) const noexcept;
  // The same for the tiny font, which draws small letters with the capitals.
  std::optional<LatinGlyph> tiny_glyph(char32_t c) const noexcept;

  // scale x (sum of (width + 1) over the characters with a glyph - 1), 0 when none has one.
  std::uint64_t text_width(std::string_view text, std::uint32_t scale) const noexcept;
  std::uint64_t tiny_text_width(std::string_view text) const noexcept;
  // What a game window gives the line: width + 1 per Latin glyph, 8 per other character, and 3 more
  // when the first character has a Latin glyph.
  std::uint64_t line_width(std::string_view text) const noexcept;

  // Draws with the Latin font, each ink pixel a scale x scale block, clipped at the frame's right
  // and bottom edges; returns text_width for the same text and scale.
  std::uint64_t draw_text(platform::Frame& frame, std::uint32_t x, std::uint32_t y, std::string_view text,
                          platform::Rgb colour, std::uint32_t scale) const;
  void draw_tiny_text(platform::Frame& frame, std::uint32_t x, std::uint32_t y, std::string_view text,
                      platform::Rgb colour) const;

 private:
  static const LatinFont& built_in();
  std::optional<LatinGlyph> compose_glyph(char32_t c) const noexcept;
  std::optional<LatinGlyph> compose_tiny_glyph(char32_t c) const noexcept;

  formats::GlyphMap glyphs_;
  formats::GlyphMap tiny_;
  char32_t last_glyph_ = 0;  // the largest character with a Latin glyph: beyond it, no lookup

  // Every lookup below U+0100, made once: the made glyphs are not built again per character.
  std::array<std::optional<LatinGlyph>, 256> latin1_{};
  std::array<std::optional<LatinGlyph>, 256> tiny_latin1_{};
};

// The compiled-in sheet texts.
std::string_view latin_sheet_text() noexcept;
std::string_view tiny_sheet_text() noexcept;

enum class Accent : std::uint8_t { Acute, Grave, Circumflex, Diaeresis, Tilde };

// The accent of À-Ü, à-ü and Ñ, ñ (not of Ç, ç), or nothing.
std::optional<Accent> accent_of(char32_t c) noexcept;
// À-Ä -> A, Ç -> C, ... ¡ -> !, ¿ -> ?; any other character is its own base letter.
char32_t accent_base_letter(char32_t c) noexcept;

// Adds the accent above the glyph's ink; a dotted base (i, j) loses its dot first.
LatinGlyph add_accent(LatinGlyph glyph, Accent accent, bool dotted_base) noexcept;
// Hangs a cedilla below the glyph's lowest ink; a glyph with ink on rows 11 or 12 is unchanged.
LatinGlyph add_cedilla(LatinGlyph glyph) noexcept;

// Draws a tiny-font text with a one-pixel shadow down and to the right, faded in by level 0 to 16.
void draw_notice(platform::Frame& frame, std::uint32_t x, std::uint32_t y, std::string_view text, const LatinFont& font,
                 std::uint8_t level);

// One weapon-reach plate: a tiny label above a grid of the 12 battle positions.
struct ReachPlate {
  std::uint8_t anchor = 0;  // 0 left edge at x, 1 right edge at x, otherwise centred on x
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  // Side 0 slots 0-5, then side 1 slots 0-5 (slots 0-2 the front row): 0 out of reach, 1-3 marks.
  std::array<std::uint8_t, 12> marks{};
};

void draw_label_plate(platform::Frame& frame, const ReachPlate& plate, std::string_view text,
                      const gba::WindowSkin& skin, const LatinFont& font);

// Draws columns x rows tiles of a sheet (tiles first, first + 1, ... row by row; a tile past the
// sheet's end is blank) as one picture at (x, y), colour 0 transparent. A block holds at most 4
// tiles: a larger one draws nothing.
void draw_tile_block(platform::Frame& frame, std::span<const formats::Tile> tiles, const gba::Bgr555Bank& colours,
                     std::uint32_t first_tile, std::uint32_t columns, std::uint32_t rows, std::int32_t x,
                     std::int32_t y);

}  // namespace game
