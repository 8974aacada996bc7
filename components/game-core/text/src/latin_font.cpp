/*
 * Builds a bitmap font for Latin text from two glyph sheets, a full-size one and a tiny one whose
 * letters are all capitals. At construction every code point below the size of the `latin1_` table
 * gets its glyph worked out ahead of time. Such a glyph is taken from the sheet, or made from a
 * base glyph by adding an accent or cedilla, or for inverted punctuation by passing `!` or `?`
 * through `formats::mirror_glyph_rows`. Measuring and drawing functions walk the UTF-8 text with
 * `detail::for_each_char` and use those glyphs. Free functions use the font to draw a shadowed
 * notice and a framed label plate with a grid of marks, and a separate helper blits a small block
 * of tiles.
 */
#include "game-core/text/latin_font.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "gba-runtime/ppu/indexed.hpp"
#include "latin_sheets.hpp"
#include "game-core/text/utf8_walk.hpp"

namespace game {

namespace {

using formats::kLatinGlyphRows;
using platform::Frame;
using platform::Rgb;

// One ink pixel of an accent: `column` is the glyph column (bit index in a row) and `row` is the
// offset below the accent's top.
struct AccentPixel {
  std::uint8_t column;
  std::uint8_t row;
};

// Pixels of each accent, (column, row below the accent's top), in the order of `Accent`.
constexpr std::array<std::array<AccentPixel, 4>, 5> kAccentPixels{{
    {{{3, 0}, {2, 1}}},                  // acute
    {{{1, 0}, {2, 1}}},                  // grave
    {{{2, 0}, {1, 1}, {3, 1}}},          // circumflex
    {{{1, 1}, {3, 1}}},                  // diaeresis
    {{{1, 0}, {3, 0}, {0, 1}, {2, 1}}},  // tilde
}};
// The number of pixels in use in each row of `kAccentPixels`. Entries past it are zero-filled
// padding and are never read, so the two tables must be kept in step.
constexpr std::array<std::size_t, 5> kAccentPixelCount{2, 2, 3, 2, 4};

// A sheet that fails to parse leaves that font with no glyphs instead of failing construction.
formats::GlyphMap parse_or_empty(std::string_view sheet) {
  auto parsed = formats::parse_glyph_sheet(sheet);
  return parsed ? std::move(*parsed) : formats::GlyphMap{};
}

std::optional<LatinGlyph> find(const formats::GlyphMap& map, char32_t c) {
  const auto it = map.find(c);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The capital of the tiny font that begins the character's upper-case form (ß and ſ -> S, the
// ligatures ﬀ-ﬄ -> F, ...). Other characters with upper-case forms (à -> À, ÿ -> Ÿ) map to
// characters the tiny font does not have, so they can stand for themselves.
char32_t tiny_key(char32_t c) {
  // ASCII lower case becomes its capital; for example, 'g' (0x67) becomes 'G' (0x47).
  if (c >= U'a' && c <= U'z') return c - 0x20;
  switch (c) {
    case U'\u00DF':  // ß
    case U'\u017F':  // ſ
    case U'\uFB05':
    case U'\uFB06':
      return U'S';
    case U'\u0131':  // dotless i
      return U'I';
    case U'\u01F0':
      return U'J';
    case U'\u1E96':
      return U'H';
    case U'\u1E97':
      return U'T';
    case U'\u1E98':
      return U'W';
    case U'\u1E99':
      return U'Y';
    case U'\u1E9A':
      return U'A';
    default:
      break;
  }
  // U+FB00 to U+FB04 are the ligatures that begin with f.
  if (c >= U'\uFB00' && c <= U'\uFB04') return U'F';
  return c;
}

// Gives the first row at or after `from` that has any ink, or -1 when the rest of the glyph is
// blank.
int first_ink_row(const LatinGlyph& g, int from) {
  for (int r = from; r < static_cast<int>(kLatinGlyphRows); ++r) {
    if (g.rows[static_cast<std::size_t>(r)] != 0) return r;
  }
  return -1;
}

void set_pixel(LatinGlyph& g, std::size_t column, std::size_t row) {
  // Bit k of a row is column k. A pixel outside the 8 columns or below the last row is dropped, so
  // accents that reach past the edges are clipped.
  if (column < 8 && row < kLatinGlyphRows) g.rows[row] = static_cast<std::uint8_t>(g.rows[row] | 1u << column);
}

void put(Frame& frame, std::uint64_t x, std::uint64_t y, Rgb colour) {
  // A pixel outside the frame is skipped.
  if (x < frame.width && y < frame.height) frame.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)) = colour;
}

// Paints a glyph's ink as scale x scale blocks, clipped at the frame's right and bottom edges.
void paint_glyph(Frame& frame, const LatinGlyph& g, std::uint64_t x, std::uint64_t y, std::uint64_t scale, Rgb colour) {
  // A row is one byte, so no glyph can show more than 8 columns, whatever its width says.
  const std::size_t columns = std::min<std::size_t>(g.width, 8);
  for (std::size_t r = 0; r < kLatinGlyphRows; ++r) {
    const std::uint64_t top = y + r * scale;
    // Later rows only lie lower, so the first row below the frame ends the loop; the same holds
    // for columns further right.
    if (top >= frame.height) break;
    const std::uint64_t bottom = std::min<std::uint64_t>(top + scale, frame.height);
    for (std::size_t k = 0; k < columns; ++k) {
      if ((unsigned{g.rows[r]} >> k & 1u) == 0) continue;
      const std::uint64_t left = x + k * scale;
      if (left >= frame.width) break;
      const std::uint64_t right = std::min<std::uint64_t>(left + scale, frame.width);
      for (std::uint64_t py = top; py < bottom; ++py) {
        for (std::uint64_t px = left; px < right; ++px) {
          frame.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py)) = colour;
        }
      }
    }
  }
}

}  // namespace

std::string_view latin_sheet_text() noexcept { return detail::latin_sheet(); }
std::string_view tiny_sheet_text() noexcept { return detail::tiny_sheet(); }

std::optional<Accent> accent_of(char32_t c) noexcept {
  // Lower-case letters sit 0x20 above their capitals.
  if (c >= U'\u00E0' && c <= U'\u00FF') c -= 0x20;
  switch (c) {
    case U'\u00C1':
    case U'\u00C9':
    case U'\u00CD':
    case U'\u00D3':
    case U'\u00DA':
      return Accent::Acute;
    case U'\u00C0':
    case U'\u00C8':
    case U'\u00CC':
    case U'\u00D2':
    case U'\u00D9':
      return Accent::Grave;
    case U'\u00C2':
    case U'\u00CA':
    case U'\u00CE':
    case U'\u00D4':
    case U'\u00DB':
      return Accent::Circumflex;
    case U'\u00C4':
    case U'\u00CB':
    case U'\u00CF':
    case U'\u00D6':
    case U'\u00DC':
      return Accent::Diaeresis;
    case U'\u00C3':
    case U'\u00D1':
    case U'\u00D5':
      return Accent::Tilde;
    default:
      return std::nullopt;
  }
}

char32_t accent_base_letter(char32_t c) noexcept {
  // Inverted ¡ and ¿ map to ! and ?, the glyphs `compose_glyph` builds them from.
  if (c == U'\u00A1') return U'!';
  if (c == U'\u00BF') return U'?';
  const bool lower = c >= U'\u00E0' && c <= U'\u00FF';
  // For example, ö (U+00F6) has the capital U+00D6, which lies in the O range, so the result is
  // 'o'.
  const char32_t capital = lower ? c - 0x20 : c;
  char32_t base = 0;
  if (capital >= U'\u00C0' && capital <= U'\u00C4') base = U'A';
  if (capital == U'\u00C7') base = U'C';
  if (capital >= U'\u00C8' && capital <= U'\u00CB') base = U'E';
  if (capital >= U'\u00CC' && capital <= U'\u00CF') base = U'I';
  if (capital == U'\u00D1') base = U'N';
  if (capital >= U'\u00D2' && capital <= U'\u00D6') base = U'O';
  if (capital >= U'\u00D9' && capital <= U'\u00DC') base = U'U';
  // A character outside these ranges, such as Å (U+00C5), is returned unchanged.
  if (base == 0) return c;
  return lower ? base + 0x20 : base;
}

LatinGlyph add_accent(LatinGlyph glyph, Accent accent, bool dotted_base) noexcept {
  // `d` is the top row of ink. A blank glyph counts as if its ink began just below the last row.
  int d = first_ink_row(glyph, 0);
  if (d < 0) d = static_cast<int>(kLatinGlyphRows);
  // For i and j the dot is removed first: the rows from the dot's top to the first blank row are
  // cleared, and `d` moves down to the stem. Without a blank row under the dot, nothing is
  // removed.
  if (dotted_base && d < static_cast<int>(kLatinGlyphRows)) {
    // The dot is the ink from d down to the first empty row; the accent takes its place.
    int gap = -1;
    for (int r = d + 1; r < static_cast<int>(kLatinGlyphRows); ++r) {
      if (glyph.rows[static_cast<std::size_t>(r)] == 0) {
        gap = r;
        break;
      }
    }
    if (gap >= 0) {
      for (int r = d; r < gap; ++r) glyph.rows[static_cast<std::size_t>(r)] = 0;
      if (const int below = first_ink_row(glyph, gap); below >= 0) d = below;
    }
  }
  // Pixel rows 0 and 1 of the accent land three and two rows above the ink, which leaves one blank
  // row between them. For example, d = 5 gives top = 2, so an acute sets (3,2) and (2,3). Ink that
  // starts within 3 rows of the top clamps the accent to row 0, where it may touch the letter.
  const auto top = static_cast<std::size_t>(std::max(d - 3, 0));
  const auto index = static_cast<std::size_t>(accent);
  for (std::size_t k = 0; k < kAccentPixelCount[index]; ++k) {
    const AccentPixel p = kAccentPixels[index][k];
    // Columns are clamped to the glyph's last column so the accent stays over a narrow letter; a
    // zero-width glyph puts every accent pixel in column 0.
    const std::size_t column = glyph.width == 0 ? 0 : std::min<std::size_t>(p.column, glyph.width - 1u);
    set_pixel(glyph, column, top + p.row);
  }
  return glyph;
}

LatinGlyph add_cedilla(LatinGlyph glyph) noexcept {
  // A glyph that already has ink in rows 11 or 12 is returned unchanged, because the tail needs
  // those rows.
  if (glyph.rows[11] != 0 || glyph.rows[12] != 0) return glyph;
  std::size_t b = 0;
  // `b` ends as the lowest ink row from 0 to 10, or 0 when those rows are blank.
  for (std::size_t r = 0; r <= 10; ++r) {
    if (glyph.rows[r] != 0) b = r;
  }
  // The tail hangs from the middle column: two pixels under `b`, and one more to their left on the
  // lower row. For example, width 5 and b = 9 set (2,10), (2,11) and (1,11).
  const std::size_t m = glyph.width / 2u;
  set_pixel(glyph, m, b + 1);
  set_pixel(glyph, m, b + 2);
  if (glyph.width > 1) set_pixel(glyph, m - 1, b + 2);
  return glyph;
}

// The built-in sheets are parsed once; every game and screen takes a copy.
LatinFont::LatinFont() : LatinFont(built_in()) {}

const LatinFont& LatinFont::built_in() {
  // A function-local static, so the built-in sheets are parsed only on the first call and every
  // later call shares the result.
  static const LatinFont font(detail::latin_sheet(), detail::tiny_sheet());
  return font;
}

LatinFont::LatinFont(std::string_view latin_sheet, std::string_view tiny_sheet)
    : glyphs_(parse_or_empty(latin_sheet)), tiny_(parse_or_empty(tiny_sheet)) {
  // `last_glyph_` is the key at `rbegin`, which `find_glyph` treats as the highest code point in
  // the sheet so it can skip searching above it.
  if (!glyphs_.empty()) last_glyph_ = glyphs_.rbegin()->first;
  // Each code point below the table size is resolved here once, including composed ones, so that
  // lookups in that range become a single array index.
  for (char32_t c = 0; c < latin1_.size(); ++c) {
    latin1_[c] = compose_glyph(c);
    tiny_latin1_[c] = compose_tiny_glyph(c);
  }
}

std::optional<LatinGlyph> LatinFont::compose_glyph(char32_t c) const noexcept {
  // A glyph drawn in the sheet always wins over one that could be composed.
  if (auto own = find(glyphs_, c)) return own;
  if (c == U'\u00A1' || c == U'\u00BF') {
    const auto source = find(glyphs_, accent_base_letter(c));
    if (!source) return std::nullopt;
    return formats::mirror_glyph_rows(*source);
  }
  if (c == U'\u00C7' || c == U'\u00E7') {
    const auto base = find(glyphs_, accent_base_letter(c));
    if (!base) return std::nullopt;
    return add_cedilla(*base);
  }
  if (const auto accent = accent_of(c)) {
    const char32_t letter = accent_base_letter(c);
    const auto base = find(glyphs_, letter);
    if (!base) return std::nullopt;
    return add_accent(*base, *accent, letter == U'i' || letter == U'j');
  }
  return std::nullopt;
}

std::optional<LatinGlyph> LatinFont::compose_tiny_glyph(char32_t c) const noexcept {
  // The tiny sheet is looked up through `tiny_key`, so 'q' and 'Q' share the same glyph.
  if (auto own = find(tiny_, tiny_key(c))) return own;
  if (c == U'\u00A1' || c == U'\u00BF') {
    const auto source = find(tiny_, accent_base_letter(c));
    if (!source) return std::nullopt;
    return formats::mirror_glyph_rows(*source);
  }
  if (c == U'\u00C7' || c == U'\u00E7') {
    // Ç and ç both use the tiny C.
    const auto base = find(tiny_, U'C');
    if (!base) return std::nullopt;
    return add_cedilla(*base);
  }
  if (const auto accent = accent_of(c)) {
    // For example, é goes to 'e' and then to 'E', and that tiny glyph gets an acute. The base is
    // never treated as dotted here.
    const auto base = find(tiny_, tiny_key(accent_base_letter(c)));
    if (!base) return std::nullopt;
    return add_accent(*base, *accent, false);
  }
  return std::nullopt;
}

const LatinGlyph* LatinFont::find_glyph(char32_t c) const noexcept {
  // Below the table size the answer comes from the precomputed table, composed glyphs included.
  // Above `last_glyph_` there can be no glyph, so no search is made.
  if (c < latin1_.size()) return latin1_[c] ? &*latin1_[c] : nullptr;
  if (c > last_glyph_) return nullptr;
  const auto it = glyphs_.find(c);
  return it == glyphs_.end() ? nullptr : &it->second;
}

std::optional<LatinGlyph> LatinFont::glyph(char32_t c) const noexcept {
  const LatinGlyph* g = find_glyph(c);
  if (g == nullptr) return std::nullopt;
  return *g;
}

std::optional<LatinGlyph> LatinFont::tiny_glyph(char32_t c) const noexcept {
  if (c < tiny_latin1_.size()) return tiny_latin1_[c];
  // Beyond the table tiny glyphs are not composed, only found through `tiny_key`; for example, ﬀ
  // (U+FB00) uses the tiny F.
  return find(tiny_, tiny_key(c));
}

std::uint64_t LatinFont::text_width(std::string_view text, std::uint32_t scale) const noexcept {
  std::uint64_t sum = 0;
  detail::for_each_char(text, [&](char32_t c) {
    // Each glyph adds its width plus one column of spacing, and characters without a glyph add
    // nothing. The final spacing is removed: widths 5 and 3 give a sum of 10, which is 9 times
    // `scale`.
    if (const auto g = glyph(c)) sum += g->width + 1u;
  });
  return sum == 0 ? 0 : scale * (sum - 1);
}

std::uint64_t LatinFont::tiny_text_width(std::string_view text) const noexcept {
  std::uint64_t sum = 0;
  detail::for_each_char(text, [&](char32_t c) {
    if (const auto g = tiny_glyph(c)) sum += g->width + 1u;
  });
  return sum == 0 ? 0 : sum - 1;
}

std::uint64_t LatinFont::line_width(std::string_view text) const noexcept {
  std::uint64_t width = 0;
  bool first = true;
  detail::for_each_char(text, [&](char32_t c) {
    const auto g = glyph(c);
    // Unlike `text_width`, this adds 3 once when the first character has a glyph, counts 8 for
    // each character without a glyph, and keeps the final spacing. For example, widths 5 and 4
    // give 3 + 6 + 5 = 14.
    if (first && g) width += 3;
    first = false;
    width += g ? g->width + 1u : 8u;
  });
  return width;
}

std::uint64_t LatinFont::draw_text(Frame& frame, std::uint32_t x, std::uint32_t y, std::string_view text, Rgb colour,
                                   std::uint32_t scale) const {
  // Scale 0 draws nothing and reports a width of 0.
  if (scale == 0) return 0;
  std::uint64_t pen = x;
  detail::for_each_char(text, [&](char32_t c) {
    const auto g = glyph(c);
    if (!g) return;
    // The pen keeps moving even after it leaves the frame, so the returned width is the text's
    // full width and not the part that was drawn.
    if (pen < frame.width) paint_glyph(frame, *g, pen, y, scale, colour);
    pen += std::uint64_t{scale} * (g->width + 1u);
  });
  const std::uint64_t drawn = pen - x;
  // The last glyph's scaled spacing column is removed, which matches `text_width`. For example,
  // scale 2 and widths 5 and 3 move the pen 12 + 8 = 20, which gives 18. Text with no glyphs
  // returns 0.
  return drawn > scale ? drawn - scale : 0;
}

void LatinFont::draw_tiny_text(Frame& frame, std::uint32_t x, std::uint32_t y, std::string_view text,
                               Rgb colour) const {
  // Tiny text is always drawn at scale 1 and reports no width.
  std::uint64_t pen = x;
  detail::for_each_char(text, [&](char32_t c) {
    const auto g = tiny_glyph(c);
    if (!g) return;
    if (pen < frame.width) paint_glyph(frame, *g, pen, y, 1, colour);
    pen += g->width + 1u;
  });
}

void draw_notice(Frame& frame, std::uint32_t x, std::uint32_t y, std::string_view text, const LatinFont& font,
                 std::uint8_t level) {
  // The text is first drawn into a scratch mask in colour (1,1,1), so any red value above zero
  // marks ink. The frame is then blended from the mask, pixel by pixel.
  const std::uint64_t w = font.tiny_text_width(text);
  // The text's ink on a scratch picture of w + 1 x 13 pixels.
  const std::size_t mask_width = static_cast<std::size_t>(w) + 1;
  Frame mask(mask_width, kLatinGlyphRows, Rgb{});
  font.draw_tiny_text(mask, 0, 0, text, Rgb{1, 1, 1});
  // Outside the scratch picture there is no ink.
  const auto ink = [&mask](std::int64_t j, std::int64_t i) {
    if (j < 0 || i < 0 || j >= static_cast<std::int64_t>(mask.width) || i >= static_cast<std::int64_t>(mask.height)) {
      return false;
    }
    return mask.at(static_cast<std::size_t>(j), static_cast<std::size_t>(i)).r != 0;
  };
  // `level` is clamped to 16. At 16 the text is pulled 176/256 of the way towards 248, and the
  // shadow keeps 128/256 of the colour beneath it; at 0 the frame is left unchanged.
  const unsigned l = std::min<unsigned>(level, 16);
  const unsigned text_weight = 11 * l;
  const unsigned shadow_keep = 256 - 8 * l;
  // Both loops run one step past the text, to row `kLatinGlyphRows` and column `w`, so that the
  // shadow below and right of the last ink is still drawn.
  for (std::int64_t i = 0; i <= static_cast<std::int64_t>(kLatinGlyphRows); ++i) {
    for (std::int64_t j = 0; j <= static_cast<std::int64_t>(w); ++j) {
      const std::uint64_t fx = std::uint64_t{x} + static_cast<std::uint64_t>(j);
      const std::uint64_t fy = std::uint64_t{y} + static_cast<std::uint64_t>(i);
      if (fx >= frame.width || fy >= frame.height) continue;
      Rgb& p = frame.at(static_cast<std::size_t>(fx), static_cast<std::size_t>(fy));
      const auto towards_text = [text_weight](std::uint8_t c) {
        // For example, at level 16 a channel value of 0 becomes (0 * 80 + 248 * 176) >> 8 = 170.
        return static_cast<std::uint8_t>((c * (256 - text_weight) + 248 * text_weight) >> 8);
      };
      const auto shadowed = [shadow_keep](std::uint8_t c) { return static_cast<std::uint8_t>((c * shadow_keep) >> 8); };
      // Ink wins over shadow. A pixel without ink is shadowed when the pixel up and to the left of
      // it has ink, which casts the shadow one pixel down and right.
      if (ink(j, i)) {
        p = Rgb{towards_text(p.r), towards_text(p.g), towards_text(p.b)};
      } else if (ink(j - 1, i - 1)) {
        p = Rgb{shadowed(p.r), shadowed(p.g), shadowed(p.b)};
      }
    }
  }
}

namespace {

// Each square is 5 by 5 pixels, and `put` clips the parts outside the frame.
void fill_mark_square(Frame& frame, std::uint64_t x, std::uint64_t y, Rgb colour) {
  for (std::uint64_t dy = 0; dy < 5; ++dy) {
    for (std::uint64_t dx = 0; dx < 5; ++dx) put(frame, x + dx, y + dy, colour);
  }
}

// The offset of one mark square from the left of the grid and from the plate's top.
struct MarkPlace {
  std::uint8_t x;
  std::uint8_t y;
};

// Side 0 slots 0-5, then side 1 slots 0-5: the sides face each other, front rows inside.
constexpr std::array<MarkPlace, 12> kMarkPlaces{{
    {19, 22},
    {19, 16},
    {19, 10},
    {25, 22},
    {25, 16},
    {25, 10},
    {9, 22},
    {9, 16},
    {9, 10},
    {3, 22},
    {3, 16},
    {3, 10},
}};

}  // namespace

void draw_label_plate(Frame& frame, const ReachPlate& plate, std::string_view text, const gba::WindowSkin& skin,
                      const LatinFont& font) {
  // The plate is at least 27 pixels wide inside, because the mark grid needs it, and 6 wider than
  // its text or grid. Anchor 0 puts the left edge at `x`, 1 puts the right edge there, and any
  // other value centres the plate on `x`. A plate that would reach past 0 is clamped at 0.
  const std::uint64_t f = std::max<std::uint64_t>(27, font.tiny_text_width(text));
  const std::uint64_t width = f + 6;
  const std::uint64_t x = plate.x;
  const std::uint64_t left = plate.anchor == 0   ? x
                             : plate.anchor == 1 ? (x > width ? x - width : 0)
                                                 : (x > width / 2 ? x - width / 2 : 0);
  const std::uint64_t top = plate.y;
  const Rgb border = skin.palette.colours[15];
  const Rgb inside = skin.palette.colours[1];
  // The plate is 30 rows tall, with a one-pixel border in palette colour 15 and an inside in
  // colour 1; rows below the frame end the loop.
  for (std::uint64_t dy = 0; dy < 30; ++dy) {
    if (top + dy >= frame.height) break;
    for (std::uint64_t dx = 0; dx < width; ++dx) {
      const bool edge = dy == 0 || dy == 29 || dx == 0 || dx == width - 1;
      put(frame, left + dx, top + dy, edge ? border : inside);
    }
  }
  const std::uint64_t label_x = left + 3;
  // The label starts one row above the plate's top, or at row 0. It is drawn only when both
  // coordinates fit the 32-bit parameters of `draw_tiny_text`.
  const std::uint64_t label_y = top > 0 ? top - 1 : 0;
  if (label_x <= UINT32_MAX && label_y <= UINT32_MAX) {
    font.draw_tiny_text(frame, static_cast<std::uint32_t>(label_x), static_cast<std::uint32_t>(label_y), text, border);
  }
  // Centres the grid in the plate; for example, f = 33 shifts it 3 pixels right.
  const std::uint64_t grid = left + (f - 27) / 2;
  const auto dim = [](std::uint8_t c) { return static_cast<std::uint8_t>((c * 184u) >> 8); };
  for (std::size_t k = 0; k < kMarkPlaces.size(); ++k) {
    // Mark 0 dims the inside colour to 184/256 (a channel of 200 becomes 143), 2 and 3 have their
    // own colours, and any other value stays this blue.
    Rgb colour{96, 160, 248};
    if (plate.marks[k] == 0) colour = Rgb{dim(inside.r), dim(inside.g), dim(inside.b)};
    if (plate.marks[k] == 2) colour = Rgb{248, 208, 112};
    if (plate.marks[k] == 3) colour = Rgb{248, 112, 40};
    fill_mark_square(frame, grid + kMarkPlaces[k].x, top + kMarkPlaces[k].y, colour);
  }
}

void draw_tile_block(Frame& frame, std::span<const formats::Tile> tiles, const gba::Bgr555Bank& colours,
                     std::uint32_t first_tile, std::uint32_t columns, std::uint32_t rows, std::int32_t x,
                     std::int32_t y) {
  const std::uint64_t count = std::uint64_t{columns} * rows;
  // Nothing is drawn for zero tiles or for more than four.
  if (count == 0 || count > 4) return;
  std::vector<formats::Tile> block;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t n = first_tile + k;
    // An index past the end of `tiles` gives a default-constructed tile instead of failing.
    block.push_back(n < tiles.size() ? tiles[static_cast<std::size_t>(n)] : formats::Tile{});
  }
  // A single placement made from `columns` and `rows` lays out the whole block.
  const formats::TilePlacement placement{0, 0, columns, rows};
  // At most four tiles: the placement always fits.
  const std::optional<formats::Picture> picture = formats::tiles_to_picture(block, std::span(&placement, 1));
  if (!picture) return;
  gba::blit_indexed(frame, x, y, gba::ImageView(picture->pixels, picture->width, picture->height),
                    gba::Palette16::from_bgr555(colours), true, 0);
}

}  // namespace game
