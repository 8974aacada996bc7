/*
 * Reads the ROM font and parses text glyph sheets. parse_font_ranges turns a table of fixed-size
 * entries into code ranges with ROM offsets. find_font_glyph looks a character code up in those
 * ranges and builds a glyph from two tiles: the upper tile's 64 pixels, then those of a lower tile
 * 1024 bytes further on. parse_glyph_sheet reads a line-based text of glyph headers and rows of
 * "#" and "." into LatinGlyph bitmaps, and mirror_glyph_rows turns such a bitmap half a turn.
 */
#include "formats/font.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "base/utf8.hpp"

namespace formats {

namespace {

// A sheet row holds 32 glyphs: their 32 upper tiles fill the first 1024 bytes and their lower
// tiles the next 1024. So a glyph's lower tile lies kBottomTileDistance past its upper one, and
// kGlyphSpan (1056 bytes) covers both tiles.
constexpr std::size_t kSheetRowBytes = 2048;
constexpr std::size_t kBottomTileDistance = 1024;
constexpr std::size_t kGlyphSpan = kBottomTileDistance + kTileBytes;

// Encodes one code point as UTF-8 so an error message can show the character itself.
std::string printable_code(char32_t code) {
  std::string out;
  base::utf8_append(out, code);
  return out;
}

}  // namespace

std::string to_string(const FontError& e) {
  return std::visit(base::Overloaded{
                        [](const FontError::BadTableLength& c) {
                          return fmt::format("range table of {} bytes is not a multiple of {}", c.len, kFontRangeBytes);
                        },
                        [](const FontError::BadSheetAddress& c) {
                          return fmt::format("range {} points to {:#010x}, outside the ROM", c.index, c.address);
                        },
                    },
                    e.kind);
}

// Each entry holds a 16-bit first code at +0, a 16-bit count at +2 and a 32-bit sheet pointer at
// +4. An empty table gives no ranges. The first pointer that maps to no ROM offset fails the whole
// table and reports that entry's index.
base::Expected<std::vector<FontRange>, FontError> parse_font_ranges(std::span<const std::uint8_t> table) {
  if (table.size() % kFontRangeBytes != 0) return base::unexpected(FontError::BadTableLength{table.size()});
  const base::ByteReader reader(table);
  std::vector<FontRange> ranges;
  ranges.reserve(table.size() / kFontRangeBytes);
  for (std::size_t index = 0; index * kFontRangeBytes < table.size(); ++index) {
    const std::size_t at = index * kFontRangeBytes;
    const std::uint32_t pointer = *reader.u32(at + 4);
    const auto offset = rom_offset_of_pointer(pointer);
    if (!offset) return base::unexpected(FontError::BadSheetAddress{index, pointer});
    ranges.push_back(FontRange{*reader.u16(at), *reader.u16(at + 2), *offset});
  }
  return ranges;
}

std::optional<FontGlyph> find_font_glyph(std::span<const FontRange> ranges, RomImage rom, std::uint16_t code) noexcept {
  // The first range in table order that holds the code wins, so an earlier overlapping range hides
  // a later one.
  const auto range = std::find_if(ranges.begin(), ranges.end(), [code](const FontRange& r) {
    // The end is a 16-bit value: a range that runs past 0xFFFF wraps and holds nothing.
    const auto end = static_cast<std::uint16_t>(r.first + r.count);
    return r.first <= code && code < end;
  });
  if (range == ranges.end()) return std::nullopt;
  // i is the code's place in its range, with 32 glyphs to a sheet row: i = 33 gives row 1, column
  // 1, a top tile at offset + 2048 + 32, and the lower tile 1024 bytes after that.
  const std::size_t i = code - range->first;
  const auto top = base::checked_add(range->offset, (i / 32) * kSheetRowBytes + (i % 32) * kTileBytes);
  // An offset sum that overflows, or a glyph whose two tiles do not both fit inside the ROM, gives
  // nothing rather than a partial glyph.
  if (!top || !base::ByteReader(rom).contains(*top, kGlyphSpan)) return std::nullopt;

  // Upper tile pixels fill the first 64 entries and lower tile pixels the next 64, so the glyph
  // reads as 8 x 16 row-major.
  FontGlyph glyph{};
  const Tile upper = decode_tile(rom.subspan(*top).first<kTileBytes>());
  const Tile lower = decode_tile(rom.subspan(*top + kBottomTileDistance).first<kTileBytes>());
  std::copy(upper.pixels.begin(), upper.pixels.end(), glyph.begin());
  std::copy(lower.pixels.begin(), lower.pixels.end(), glyph.begin() + 64);
  return glyph;
}

std::optional<FontGlyph> find_font_glyph(const RomFont& font, RomImage rom, std::uint16_t code) noexcept {
  return find_font_glyph(font.ranges, rom, code);
}

// Same upper-then-lower layout as find_font_glyph, taken from the font's two extra tiles instead
// of the ROM.
FontGlyph extra_tiles_glyph(const RomFont& font) noexcept {
  FontGlyph glyph{};
  std::copy(font.extra_tiles[0].pixels.begin(), font.extra_tiles[0].pixels.end(), glyph.begin());
  std::copy(font.extra_tiles[1].pixels.begin(), font.extra_tiles[1].pixels.end(), glyph.begin() + 64);
  return glyph;
}

std::string to_string(const GlyphSheetError& e) {
  return std::visit(base::Overloaded{
                        [](const GlyphSheetError::BadLine& c) {
                          return fmt::format("line {}: `{}` is neither a comment nor a glyph header", c.line, c.text);
                        },
                        [](const GlyphSheetError::BadRow& c) {
                          return fmt::format("line {}: `{}` is not a row of at most 8 \"#\" and \".\"", c.line, c.text);
                        },
                        [](const GlyphSheetError::BadGlyph& c) {
                          return fmt::format("glyph `{}` (U+{:04X}) needs 13 rows of one width", printable_code(c.code),
                                             static_cast<std::uint32_t>(c.code));
                        },
                    },
                    e.kind);
}

namespace {

constexpr bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Only the end is trimmed; a leading space makes a row or header line invalid.
std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_trailing_space(s.back())) s.remove_suffix(1);
  return s;
}

// The single character a header names, or nothing when it is not exactly one valid character.
std::optional<char32_t> header_character(std::string_view name) {
  // Trimming would cut a literal space after "glyph ", so the word space names that character
  // instead.
  if (name == "space") return U' ';
  const auto decoded = base::utf8_decode(name);
  if (!decoded || decoded->size() != 1) return std::nullopt;
  return (*decoded)[0];
}

// Rows past kLatinGlyphRows are counted but not stored, so a glyph with too many rows can still be
// rejected. widest is the longest row so far and becomes the glyph's width.
struct OpenGlyph {
  char32_t code = 0;
  std::array<std::uint8_t, kLatinGlyphRows> rows{};
  std::size_t row_count = 0;
  std::size_t widest = 0;
};

}  // namespace

// A glyph ends at a blank line, at the next header or at the end of the text. It must then have
// exactly kLatinGlyphRows rows and a width of 1 to 255. A later glyph for the same character
// replaces an earlier one.
base::Expected<GlyphMap, GlyphSheetError> parse_glyph_sheet(std::string_view text) {
  GlyphMap glyphs;
  std::optional<OpenGlyph> open;
  // open is reset before the checks, so a second close, such as the one after the loop, is a no-op
  // instead of adding the glyph twice.
  const auto close = [&]() -> std::optional<GlyphSheetError> {
    if (!open) return std::nullopt;
    const OpenGlyph g = *open;
    open.reset();
    if (g.row_count != kLatinGlyphRows || g.widest < 1 || g.widest > 255) return GlyphSheetError::BadGlyph{g.code};
    glyphs[g.code] = LatinGlyph{static_cast<std::uint8_t>(g.widest), g.rows};
    return std::nullopt;
  };

  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline still counts. A text that ends in a newline gives no extra
    // empty line, because start then equals the size.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // The carriage return is taken off raw itself, so error messages quote the line without it.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = trim_end(raw);

    if (line.empty()) {
      if (auto error = close()) return base::unexpected(std::move(*error));
      continue;
    }
    // "#" starts a comment only between glyphs; inside a glyph the same character begins a pixel
    // row.
    if (!open && line.front() == '#') continue;
    // Headers are tested before the open check, so a header inside a glyph closes it and starts
    // the next one without a blank line.
    if (line.starts_with("glyph ")) {
      if (auto error = close()) return base::unexpected(std::move(*error));
      const auto code = header_character(line.substr(6));
      if (!code) return base::unexpected(GlyphSheetError::BadLine{line_number, std::string(raw)});
      open = OpenGlyph{.code = *code};
      continue;
    }
    if (!open) return base::unexpected(GlyphSheetError::BadLine{line_number, std::string(raw)});

    const bool only_pixels = std::all_of(line.begin(), line.end(), [](char c) { return c == '#' || c == '.'; });
    if (line.size() > 8 || !only_pixels)
      return base::unexpected(GlyphSheetError::BadRow{line_number, std::string(raw)});
    std::uint8_t row = 0;
    // Column k sets bit k, so the leftmost pixel is bit 0: "#..#" gives 0x09.
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '#') row = static_cast<std::uint8_t>(row | 1u << k);
    }
    // A row narrower than the widest earlier row is refused. The first row sets the width, and a
    // wider later row raises it.
    if (open->row_count > 0 && line.size() < open->widest)
      return base::unexpected(GlyphSheetError::BadGlyph{open->code});
    if (open->row_count < kLatinGlyphRows) open->rows[open->row_count] = row;
    ++open->row_count;
    open->widest = std::max(open->widest, line.size());
  }
  if (auto error = close()) return base::unexpected(std::move(*error));
  return glyphs;
}

// Rows are taken in reverse order and each row's bits are reversed, then shifted right by 8 -
// width to keep the pixels inside the glyph's width. For width 5, a row of 0x03 (columns 0 and 1)
// reverses to 0xC0 and shifts by 3 to 0x18 (columns 3 and 4). Width 0 shifts by 7, and widths
// above 8 do not shift.
LatinGlyph mirror_glyph_rows(const LatinGlyph& glyph) noexcept {
  const unsigned shift = glyph.width == 0 ? 7u : glyph.width <= 8 ? 8u - glyph.width : 0u;
  LatinGlyph turned{glyph.width, {}};
  for (std::size_t r = 0; r < kLatinGlyphRows; ++r) {
    std::uint8_t reversed = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((unsigned{glyph.rows[r]} >> bit & 1u) != 0) reversed = static_cast<std::uint8_t>(reversed | 1u << (7 - bit));
    }
    turned.rows[kLatinGlyphRows - 1 - r] = static_cast<std::uint8_t>(reversed >> shift);
  }
  return turned;
}

}  // namespace formats
