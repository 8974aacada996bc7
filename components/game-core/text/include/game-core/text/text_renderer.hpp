#pragma once

// Game text on screen: Japanese characters with the cartridge's 8 x 16 font, Latin letters with the
// built-in Latin font, accented and inverted Latin characters that neither has made from ROM
// glyphs, in cells of 8 pixels and lines of 16. Beside it, three small text helpers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/font.hpp"
#include "formats/rom.hpp"
#include "game-core/text/latin_font.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace game {

class TextRenderer {
 public:
  // The ranges point into `rom`, which must outlive the renderer. The fallback glyph is drawn for a
  // character no font can show (the launcher passes the ROM font's two extra tiles).
  TextRenderer(formats::RomImage rom, std::vector<formats::FontRange> ranges,
               std::optional<formats::FontGlyph> fallback);
  // The same with a Latin font built already (it never changes, so one can serve several renderers).
  TextRenderer(formats::RomImage rom, std::vector<formats::FontRange> ranges,
               std::optional<formats::FontGlyph> fallback, LatinFont latin);

  // Draws lines split at line feeds (a carriage return before one belongs to the line end), line i
  // with its top at y + 16 i; returns 16 x the number of lines. The spacers U+E000-U+E0FF move the
  // pen to at least (c - U+E000) x 8. Latin ink uses palette entry 15; ROM glyphs draw through the
  // palette with index 1 transparent.
  std::int32_t draw_text(platform::Frame& frame, std::int32_t x, std::int32_t y, std::u32string_view text,
                         const gba::Palette16& palette, bool fixed_pitch) const;
  std::int32_t draw_text(platform::Frame& frame, std::int32_t x, std::int32_t y, std::string_view text,
                         const gba::Palette16& palette, bool fixed_pitch) const;

  // The character's ROM glyph, else its full-width form's, else one made for ¡ ¿ and accented
  // letters, else the base letter's full-width glyph, else the fallback.
  std::optional<formats::FontGlyph> rom_glyph(char32_t c) const;

  const LatinFont& latin() const noexcept { return latin_; }
  std::span<const formats::FontRange> ranges() const noexcept { return ranges_; }

 private:
  std::optional<formats::FontGlyph> glyph_for(char32_t c) const;
  void draw_line(platform::Frame& frame, std::int64_t x, std::int64_t y, std::u32string_view line,
                 const gba::Palette16& palette, bool fixed_pitch) const;

  formats::RomImage rom_;
  std::vector<formats::FontRange> ranges_;
  LatinFont latin_;
  std::optional<formats::FontGlyph> fallback_;
};

// The decimal digits of the value in full-width forms (U+FF10 + digit).
std::string full_width_number(std::uint32_t value);
// Every character c as c + 0xFEE0, leaving out those for which that is no character.
std::string to_full_width(std::string_view text);
// Appends each digit of a string of ASCII digits as its full-width form.
void push_full_width_digits(std::string_view digits, std::string& out);

// Among the present entries with a known key, the one with the largest key (compared as signed
// numbers; the lower index on ties); else the first present entry; else nothing.
std::optional<std::size_t> select_list_entry(std::span<const std::optional<std::uint64_t>> keys,
                                             std::span<const bool> present);

}  // namespace game
