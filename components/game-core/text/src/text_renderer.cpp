/*
 * Draws lines of text into a frame, mixing a proportional Latin font held in memory with 8 x 16
 * indexed glyphs looked up in the ROM through Shift JIS codes. draw_text splits text at newlines
 * and hands each line to draw_line. For each character that is not a tab stop, draw_line first
 * tries the Latin font and then rom_glyph. rom_glyph falls back through the full-width form,
 * turned and accented glyphs it builds itself, the bare base letter and finally the fallback
 * glyph, if any. Helpers also write digits and text as full-width UTF-8 and pick a list entry by
 * largest key.
 */
#include "game-core/text/text_renderer.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "base/utf8.hpp"
#include "formats/progress.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "gba-runtime/ppu/indexed.hpp"

namespace game {

namespace {

using formats::FontGlyph;
using formats::LatinGlyph;

// Pixel value that counts as background in a ROM glyph: it is never drawn, and add_rom_accent
// treats a row made only of it as blank.
constexpr std::uint8_t kGlyphPaper = 1;
constexpr std::int64_t kLineHeight = 16;
constexpr std::int64_t kLatinTop = 4;  // a Latin glyph's row 0 lies 4 pixels below the line's top

struct RomAccentPixel {
  std::uint8_t column;
  std::uint8_t row;
};

// Accents drawn onto 8 x 16 ROM glyphs, (column, row below the accent's top), in `Accent` order.
constexpr std::array<std::array<RomAccentPixel, 4>, 5> kRomAccentPixels{{
    {{{4, 0}, {3, 1}}},                  // acute
    {{{3, 0}, {4, 1}}},                  // grave
    {{{3, 0}, {2, 1}, {4, 1}}},          // circumflex
    {{{2, 0}, {5, 0}, {2, 1}, {5, 1}}},  // diaeresis
    {{{3, 0}, {4, 0}, {2, 1}, {5, 1}}},  // tilde
}};
// How many of the four slots in each row of kRomAccentPixels are used; slots past the count are
// never read.
constexpr std::array<std::size_t, 5> kRomAccentPixelCount{2, 2, 3, 4, 4};

// A space becomes U+3000, "!" to "~" their full-width forms; anything else stays.
char32_t full_width_form(char32_t c) noexcept {
  if (c == U' ') return U'\u3000';
  // Adds the fixed offset between ASCII and the full-width block, e.g. 'A' (0x41) becomes U+FF21.
  if (c >= 0x21 && c <= 0x7E) return c + 0xFEE0;
  return c;
}

bool blank_row(const FontGlyph& g, std::size_t row) {
  for (std::size_t x = 0; x < 8; ++x) {
    if (g[row * 8 + x] != kGlyphPaper) return false;
  }
  return true;
}

// Works on a copy: finds d, the first row with ink, and draws the accent in the glyph's first ink
// colour with its top three rows above d, so one blank row separates them; e.g. d = 5 puts the
// accent on rows 2 and 3. When d < 3 the accent starts at row 0 and may touch the letter; a glyph
// with no ink gets d = 16, top 13 and ink 0.
FontGlyph add_rom_accent(FontGlyph g, Accent accent, bool dotted_base) {
  constexpr std::size_t kRows = 16;
  std::size_t d = 0;
  while (d < kRows && blank_row(g, d)) ++d;
  // For i and j the dot is erased first and d moves to the body's first row, so the accent
  // replaces the dot; if no blank row follows the dot, nothing is erased.
  if (dotted_base && d < kRows) {
    // The dot: from d down to the next blank row.
    std::size_t gap = d + 1;
    while (gap < kRows && !blank_row(g, gap)) ++gap;
    if (gap < kRows) {
      for (std::size_t r = d; r < gap; ++r) std::fill_n(g.begin() + static_cast<std::ptrdiff_t>(r * 8), 8, kGlyphPaper);
      std::size_t below = gap;
      while (below < kRows && blank_row(g, below)) ++below;
      if (below < kRows) d = below;
    }
  }
  const auto ink_at = std::find_if(g.begin(), g.end(), [](std::uint8_t p) { return p != kGlyphPaper; });
  const std::uint8_t ink = ink_at == g.end() ? 0 : *ink_at;
  const std::size_t top = d >= 3 ? d - 3 : 0;
  const auto index = static_cast<std::size_t>(accent);
  for (std::size_t k = 0; k < kRomAccentPixelCount[index]; ++k) {
    const RomAccentPixel p = kRomAccentPixels[index][k];
    g[(top + p.row) * 8 + p.column] = ink;
  }
  return g;
}

// Saturates instead of wrapping, so far-off pen positions and tall texts stay in range.
std::int32_t clamp_to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TextRenderer::TextRenderer(formats::RomImage rom, std::vector<formats::FontRange> ranges,
                           std::optional<formats::FontGlyph> fallback)
    : TextRenderer(rom, std::move(ranges), fallback, LatinFont()) {}

TextRenderer::TextRenderer(formats::RomImage rom, std::vector<formats::FontRange> ranges,
                           std::optional<formats::FontGlyph> fallback, LatinFont latin)
    : rom_(rom), ranges_(std::move(ranges)), latin_(std::move(latin)), fallback_(fallback) {}

// A character with no Shift JIS code gets no glyph; otherwise the code is looked up in the ROM's
// font ranges.
std::optional<FontGlyph> TextRenderer::glyph_for(char32_t c) const {
  const auto code = formats::shift_jis_code(c);
  if (!code) return std::nullopt;
  return formats::find_font_glyph(ranges_, rom_, *code);
}

std::optional<FontGlyph> TextRenderer::rom_glyph(char32_t c) const {
  if (auto own = glyph_for(c)) return own;
  if (const char32_t wide = full_width_form(c); wide != c) {
    if (auto g = glyph_for(wide)) return g;
  }
  bool made = false;
  // ¡ and ¿ are the full-width ! and ? turned over: reversing the 128 pixels of an 8 x 16 glyph
  // rotates it a half turn. Once either reaches this step, made keeps the accent step from running
  // even if the turned glyph is missing.
  if (c == U'\u00A1' || c == U'\u00BF') {
    made = true;
    if (auto g = glyph_for(c == U'\u00A1' ? U'\uFF01' : U'\uFF1F')) {
      std::reverse(g->begin(), g->end());  // a half turn
      return g;
    }
  }
  // An accented letter becomes its base letter's full-width glyph with the accent added; i and j
  // count as dotted, so their dot is removed first.
  if (const auto accent = accent_of(c); !made && accent) {
    const char32_t base = accent_base_letter(c);
    if (auto g = glyph_for(full_width_form(base))) return add_rom_accent(*g, *accent, base == U'i' || base == U'j');
  }
  // When no accent can be drawn, the bare base letter is shown rather than the fallback.
  if (const char32_t base = accent_base_letter(c); base != c) {
    if (auto g = glyph_for(full_width_form(base))) return g;
  }
  return fallback_;
}

void TextRenderer::draw_line(platform::Frame& frame, std::int64_t x, std::int64_t y, std::u32string_view line,
                             const gba::Palette16& palette, bool fixed_pitch) const {
  const auto frame_width = static_cast<std::int64_t>(frame.width);
  const auto frame_height = static_cast<std::int64_t>(frame.height);
  // Returns early for an empty line, or one wholly below the frame or wholly above it, allowing
  // for the 4-pixel drop of Latin glyphs (16 + 4 = 20 rows).
  if (line.empty() || y >= frame_height || y + kLineHeight + kLatinTop <= 0) return;
  // Latin glyphs are one bit per pixel, all drawn in palette entry 15.
  const platform::Rgb ink = palette.colours[15];
  // A proportional line that begins with a Latin glyph starts 3 pixels in; measure_translated_text
  // adds the same 3 pixels to a line's width.
  std::int64_t pen = !fixed_pitch && latin_.find_glyph(line.front()) != nullptr ? 3 : 0;
  for (const char32_t c : line) {
    if (x + pen >= frame_width) return;  // the pen only moves right
    // U+E000 to U+E0FF are tab stops, not glyphs: each moves the pen to at least (c - 0xE000) * 8
    // pixels, e.g. U+E00A to 80, and never moves it left.
    if (c >= U'\uE000' && c <= U'\uE0FF') {
      pen = std::max<std::int64_t>(pen, static_cast<std::int64_t>(c - U'\uE000') * 8);
      continue;
    }
    if (const LatinGlyph* g = latin_.find_glyph(c)) {
      // In fixed pitch a glyph up to 8 wide is centred in an 8-pixel cell, e.g. width 5 gives
      // offset 1; only the first 8 columns are ever drawn.
      const std::int64_t offset = fixed_pitch && g->width <= 8 ? (8 - g->width) / 2 : 0;
      const std::size_t columns = std::min<std::size_t>(g->width, 8);
      for (std::size_t r = 0; r < formats::kLatinGlyphRows; ++r) {
        const std::int64_t py = y + kLatinTop + static_cast<std::int64_t>(r);
        if (py < 0 || py >= frame_height || g->rows[r] == 0) continue;
        for (std::size_t j = 0; j < columns; ++j) {
          const std::int64_t px = x + pen + offset + static_cast<std::int64_t>(j);
          // Bit j of a row is column j from the left, so the low bit is the leftmost pixel.
          if ((unsigned{g->rows[r]} >> j & 1u) == 0 || px < 0 || px >= frame_width) continue;
          frame.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py)) = ink;
        }
      }
      // Proportional advance is the glyph's width plus one pixel of spacing.
      pen += fixed_pitch ? 8 : g->width + 1;
      continue;
    }
    if (const auto g = rom_glyph(c)) {
      const std::int64_t gx = x + pen;
      if (gx >= 0 && y >= 0 && gx + 8 <= frame_width && y + kLineHeight <= frame_height) {
        // Wholly inside: every pixel but the paper, without clipping.
        for (std::size_t r = 0; r < 16; ++r) {
          platform::Rgb* out = &frame.at(static_cast<std::size_t>(gx), static_cast<std::size_t>(y) + r);
          for (std::size_t j = 0; j < 8; ++j) {
            const std::uint8_t p = (*g)[r * 8 + j];
            // The low four bits of a pixel pick the palette entry.
            if (p != kGlyphPaper) out[j] = palette.colours[p & 15u];
          }
        }
      } else if (gx > -8) {
        gba::blit_indexed(frame, clamp_to_i32(gx), clamp_to_i32(y), gba::ImageView(*g, 8, 16), palette, true,
                          kGlyphPaper);
      }
    }
    // A character with no ROM glyph and no fallback still advances 8 pixels, leaving a gap.
    pen += 8;
  }
}

std::int32_t TextRenderer::draw_text(platform::Frame& frame, std::int32_t x, std::int32_t y, std::u32string_view text,
                                     const gba::Palette16& palette, bool fixed_pitch) const {
  std::int64_t lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // Lines end at '\n'; one '\r' just before a newline is dropped, so "a\r\nb" draws "a" and "b",
    // while a '\r' at the very end stays.
    std::size_t end = std::min(text.find(U'\n', start), text.size());
    std::u32string_view line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == U'\r') line.remove_suffix(1);
    draw_line(frame, x, std::int64_t{y} + kLineHeight * lines, line, palette, fixed_pitch);
    ++lines;
    start = end + 1;
  }
  // Height used, 16 pixels per line: "a\n\nb" is three lines, 48; a trailing newline adds no line,
  // and empty text gives 0.
  return clamp_to_i32(kLineHeight * lines);
}

std::int32_t TextRenderer::draw_text(platform::Frame& frame, std::int32_t x, std::int32_t y, std::string_view text,
                                     const gba::Palette16& palette, bool fixed_pitch) const {
  std::u32string wide;
  wide.reserve(text.size());
  // Decodes the UTF-8 into code points and draws them through the UTF-32 overload.
  detail::for_each_char(text, [&wide](char32_t c) { wide.push_back(c); });
  return draw_text(frame, x, y, std::u32string_view(wide), palette, fixed_pitch);
}

std::string full_width_number(std::uint32_t value) {
  std::string out;
  // E.g. 42 becomes U+FF14 U+FF12 encoded as UTF-8.
  push_full_width_digits(std::to_string(value), out);
  return out;
}

std::string to_full_width(std::string_view text) {
  std::string out;
  detail::for_each_char(text, [&out](char32_t c) {
    // Every code point is shifted by 0xFEE0; a result past U+10FFFF or in the surrogate range is
    // dropped rather than written.
    const char32_t wide = c + 0xFEE0;
    if (wide > 0x10FFFF || (wide >= 0xD800 && wide <= 0xDFFF)) return;
    base::utf8_append(out, wide);
  });
  return out;
}

void push_full_width_digits(std::string_view digits, std::string& out) {
  // Expects only '0' to '9', each mapping to U+FF10 plus its value.
  for (const char d : digits) base::utf8_append(out, U'\uFF10' + static_cast<char32_t>(d - '0'));
}

// Picks the present entry with the largest key, the earliest on a tie since the comparison is
// strict; failing that, the first present entry; with none present, nothing. E.g. keys {5, none,
// 9} with present {true, true, false} picks 0.
std::optional<std::size_t> select_list_entry(std::span<const std::optional<std::uint64_t>> keys,
                                             std::span<const bool> present) {
  std::optional<std::size_t> best;
  std::int64_t best_key = 0;
  // Only indices inside both spans are compared, while the fallback searches all of present.
  for (std::size_t i = 0; i < keys.size() && i < present.size(); ++i) {
    if (!present[i] || !keys[i]) continue;
    const auto key = static_cast<std::int64_t>(*keys[i]);
    if (!best || key > best_key) {
      best = i;
      best_key = key;
    }
  }
  if (best) return best;
  const auto first = std::find(present.begin(), present.end(), true);
  if (first == present.end()) return std::nullopt;
  return static_cast<std::size_t>(first - present.begin());
}

}  // namespace game
