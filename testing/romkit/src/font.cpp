/*
 * Builds a test font of 8-by-16 glyphs, stored as 128 pixel indices of paper, ink or shadow. A
 * handful of codes get drawn designs and every other code in each range gets a glyph generated
 * from its bits. font_fixture groups codes into ranges. add_font_fixture encodes each range as a
 * sheet of tiles appended to the image, then places a table of (first code, count, sheet address)
 * entries and the two tiles of an extra glyph at fixed offsets. fixture_glyph answers lookups
 * against the same ranges.
 */
#include "romkit/font.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "romkit/graphics.hpp"

namespace romkit {
namespace {

// Pixel values written into GlyphPixels, one per pixel.
constexpr std::uint8_t kPaper = 1;
constexpr std::uint8_t kInk = 15;
constexpr std::uint8_t kShadow = 14;

// Rows of 8 characters from `top` down: "#" ink, "+" shadow, anything else paper.
GlyphPixels art(std::size_t top, std::initializer_list<std::string_view> rows) {
  // Characters past the eighth in a row are ignored, and rows not given stay paper.
  GlyphPixels g;
  g.fill(kPaper);
  std::size_t y = top;
  for (const std::string_view row : rows) {
    for (std::size_t x = 0; x < 8 && x < row.size(); ++x) {
      if (row[x] == '#') g[y * 8 + x] = kInk;
      if (row[x] == '+') g[y * 8 + x] = kShadow;
    }
    ++y;
  }
  return g;
}

// The glyph of a code without a design of its own: strokes chosen by the code's bits, so that
// every character reads as a character of its own (never the empty box of a missing glyph).
GlyphPixels generated_glyph(std::uint16_t code) {
  // Bits of h place each stroke. Every ink stays within columns 0 to 6 and rows 3 to 12, so column
  // 7 and the top and bottom rows stay paper. Example: code 0 gives h = 0, which draws a bar on
  // row 3 from x 1 to 6, a bar on row 7 from x 1 to 5, no foot, a stem at x 2, and a slant at
  // (3,8), (4,9), (5,10).
  GlyphPixels g;
  g.fill(kPaper);
  const std::uint32_t h = (code * 2654435761u) ^ (code >> 3);
  const auto ink = [&g](std::size_t x, std::size_t y) { g[y * 8 + x] = kInk; };
  // A top bar, a middle bar and a foot, each present or short by the bits.
  const std::size_t top = 3 + (h & 1);
  for (std::size_t x = 1 + ((h >> 1) & 1); x < 7; ++x) ink(x, top);
  const std::size_t middle = 7 + ((h >> 2) & 1);
  for (std::size_t x = 1; x < 6 + ((h >> 3) & 1); ++x) ink(x, middle);
  if (((h >> 4) & 1) != 0) {
    for (std::size_t x = 2; x < 6; ++x) ink(x, 12);
  }
  // One or two stems.
  const std::size_t stem = 2 + ((h >> 5) % 4);
  for (std::size_t y = top; y < 13; ++y) ink(stem, y);
  if (((h >> 8) & 1) != 0) {
    // A stem at 5 would put the second stem at 7, outside the inked columns, so it moves to column
    // 1 instead.
    const std::size_t second = stem + 2 < 7 ? stem + 2 : 1;
    for (std::size_t y = middle; y < 13; ++y) ink(second, y);
  }
  // A slanted stroke from the middle bar down-left or down-right.
  const bool left = ((h >> 9) & 1) != 0;
  for (std::size_t k = 1; k < 4; ++k)
    ink(left ? (stem >= k ? stem - k : 0) : std::min<std::size_t>(stem + k, 6), middle + k);
  return g;
}

struct Design {
  std::uint16_t code;
  GlyphPixels pixels;
};

// Each code drawn here lies inside one of the ranges built in font_fixture. A design whose code no
// range covers would be dropped without notice.
std::vector<Design> designs() {
  std::vector<Design> d;
  d.push_back({0x8140, art(0, {})});  // ideographic space
  d.push_back({0x8148, art(2, {"..####..", ".#....#.", "......#.", ".....#..", "....#...", "...#....", "...#....",
                               "........", "...#...."})});  // ？
  d.push_back({0x8149, art(2, {"...#....", "...#....", "...#....", "...#....", "...#....", "...#....", "...#....",
                               "........", "...#...."})});                                      // ！
  d.push_back({0x817B, art(4, {"...#....", "...#....", ".#####..", "...#....", "...#...."})});  // ＋
  d.push_back({0x817C, art(6, {".#####.."})});                                                  // －
  const std::initializer_list<std::string_view> digits[10] = {
      {"..###...", ".#...#..", ".#..##..", ".#.#.#..", ".#.#.#..", ".##..#..", ".#...#..", ".#...#..", "..###..."},
      {"...#....", "..##....", "...#....", "...#....", "...#....", "...#....", "...#....", "...#....", "..###..."},
      {"..###...", ".#...#..", ".....#..", "....#...", "...#....", "..#.....", ".#......", ".#......", ".#####.."},
      {"..###...", ".#...#..", ".....#..", ".....#..", "...##...", ".....#..", ".....#..", ".#...#..", "..###..."},
      {"....#...", "...##...", "..#.#...", ".#..#...", ".#..#...", ".#####..", "....#...", "....#...", "....#..."},
      {".#####..", ".#......", ".#......", ".####...", ".....#..", ".....#..", ".....#..", ".#...#..", "..###..."},
      {"..###...", ".#......", ".#......", ".####...", ".#...#..", ".#...#..", ".#...#..", ".#...#..", "..###..."},
      {".#####..", ".....#..", ".....#..", "....#...", "....#...", "...#....", "...#....", "...#....", "...#...."},
      {"..###...", ".#...#..", ".#...#..", ".#...#..", "..###...", ".#...#..", ".#...#..", ".#...#..", "..###..."},
      {"..###...", ".#...#..", ".#...#..", ".#...#..", "..####..", ".....#..", ".....#..", ".....#..", "..###..."},
  };
  // The ten digit codes run upward from 0x824F, all drawn from row 3.
  for (std::uint16_t k = 0; k < 10; ++k) d.push_back({static_cast<std::uint16_t>(0x824F + k), art(3, digits[k])});
  d.push_back({0x8199, art(3, {"...#....", "...#....", "..#.#...", "##...##.", ".#...#..", "..#.#...", ".#.#.#..",
                               ".##.##..", "#.....#."})});  // ☆
  d.push_back({0x819A, art(3, {"...#....", "...#....", "..###...", "#######.", ".#####..", "..###...", ".#####..",
                               ".##.##..", "#.....#."})});  // ★
  d.push_back({0x8260, art(3, {"...#....", "..#.#...", "..#.#...", ".#...#..", ".#...#..", ".#####..", ".#...#..",
                               ".#...#..", ".#...#.."})});                                                  // Ａ
  d.push_back({0x8285, art(6, {"..###...", ".#...#..", ".#####..", ".#......", ".#...#..", "..###..."})});  // ｅ
  d.push_back({0x8289, art(3, {"...#....", "........", "..##....", "...#....", "...#....", "...#....", "...#....",
                               "...#....", "..###..."})});  // ｉ: a dot, a blank row, the stem
  d.push_back({0x82A0, art(3, {"..#.....", "#######.", "..#.....", "..#.###.", ".####..#", "#.##...#", "#.#.#..#",
                               "#.#.#..#", ".#..#..#", "...#.##."})});  // あ
  d.push_back({0x82A2, art(4, {".#......", ".#....#.", "#......#", "#......#", "#......#", "#...#..#", ".#.#....",
                               "..#....."})});  // い
  d.push_back({0x82A4, art(3, {"..###...", "........", ".####...", "#....#..", ".....#..", ".....#..", ".....#..",
                               "....#...", "...#....", "..#....."})});  // う
  d.push_back({0x82A6, art(3, {"..###...", "........", "######..", "....#...", "...#....", "..###...", ".#..#...",
                               "#...#...", "#....##."})});  // え
  d.push_back({0x82A8, art(3, {"..#.....", "#####.#.", "..#....#", "..#.....", "..####..", ".##...#.", "#.#...#.",
                               "#.#...#.", ".##..#.."})});  // お
  d.push_back({0x82F1, art(4, {"...#....", "...#....", "..#.....", "..#.....", ".#.##...", ".##..#..", "#....#.#",
                               "#.....#."})});  // ん
  d.push_back({0x8341, art(4, {"#######.", "......#.", "...#.#..", "...##...", "...#....", "...#....", "..#.....",
                               ".#......"})});  // ア
  return d;
}

// Every glyph starts as its generated form and is then replaced by any design with a code in the
// range. If two designs shared a code, the later one in the list would win.
FontRangeRecord make_range(std::uint16_t first, std::uint16_t count, const std::vector<Design>& designed) {
  FontRangeRecord range{first, count, {}};
  for (std::uint16_t k = 0; k < count; ++k)
    range.glyphs.push_back(generated_glyph(static_cast<std::uint16_t>(first + k)));
  for (const Design& d : designed) {
    if (d.code >= first && d.code - first < count) range.glyphs[d.code - first] = d.pixels;
  }
  return range;
}

}  // namespace

FontFixture font_fixture() {
  const auto designed = designs();
  FontFixture f;
  f.ranges.push_back(make_range(0x8140, 0x3F, designed));  // ideographic space and punctuation
  f.ranges.push_back(make_range(0x824F, 0x4C, designed));  // full-width digits and letters
  f.ranges.push_back(make_range(0x829F, 0x53, designed));  // hiragana
  f.ranges.push_back(make_range(0x8340, 0x57, designed));  // katakana
  f.ranges.push_back(make_range(0x8193, 8, designed));     // ％ to ★
  // The kanji that the fixture's scripts and the port's texts show, a stretch of each row; the
  // missing character's code stays outside them.
  constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 18> kKanji{{
      {0x88C8, 0x88F5},
      {0x8945, 0x89F3},
      {0x8A4A, 0x8ABE},
      {0x8AC0, 0x8AED},
      {0x8B4C, 0x8BE0},
      {0x8C82, 0x8CF5},
      {0x8D44, 0x8DC5},
      {0x8E6D, 0x8EFB},
      {0x8F49, 0x8FEA},
      {0x9053, 0x90ED},
      {0x9153, 0x91E6},
      {0x9242, 0x92F6},
      {0x9347, 0x93FC},
      {0x945B, 0x94BD},
      {0x955C, 0x95FB},
      {0x966B, 0x96F1},
      {0x9745, 0x97F1},
      {0x985E, 0x9862},
  }};
  for (const auto& [first, last] : kKanji) {
    // Both ends are inclusive: {0x985E, 0x9862} gives five glyphs.
    f.ranges.push_back(make_range(first, static_cast<std::uint16_t>(last - first + 1), designed));
  }
  // The extra glyph: a solid block with a question mark cut out, unlike any glyph of the ranges.
  f.extra = art(2, {"#######.", "##....#.", "#.####..", "#####.#.", "####.##.", "###.###.", "###.###.", "#######.",
                    "###.###.", "#######.", "#######.", "#######."});
  return f;
}

// Ranges are searched in order and the first that covers the code wins. nullptr means no range
// holds the code. The pointer stays valid only as long as font does.
const GlyphPixels* fixture_glyph(const FontFixture& font, std::uint16_t code) {
  for (const auto& range : font.ranges) {
    if (code >= range.first && code - range.first < range.count) return &range.glyphs[code - range.first];
  }
  return nullptr;
}

std::vector<std::uint8_t> encode_glyph_sheet(std::span<const GlyphPixels> glyphs) {
  // Glyphs go 32 to a row of 2048 bytes. A glyph's top tile sits at 32-byte steps across the row
  // and its bottom tile 1024 bytes further on. Example: glyph 33 is row 1, column 1, so its top is
  // at 2080 and its bottom at 3104. Cells past the last glyph keep the 0x11 fill.
  const std::size_t rows = (glyphs.size() + 31) / 32;
  std::vector<std::uint8_t> sheet(rows * 2048, 0x11);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    TilePixels top{};
    TilePixels bottom{};
    std::copy_n(glyphs[i].begin(), 64, top.begin());
    std::copy_n(glyphs[i].begin() + 64, 64, bottom.begin());
    const std::size_t at_top = (i / 32) * 2048 + (i % 32) * 32;
    const auto top_bytes = encode_tile(top);
    const auto bottom_bytes = encode_tile(bottom);
    std::copy(top_bytes.begin(), top_bytes.end(), sheet.begin() + static_cast<std::ptrdiff_t>(at_top));
    std::copy(bottom_bytes.begin(), bottom_bytes.end(), sheet.begin() + static_cast<std::ptrdiff_t>(at_top + 1024));
  }
  return sheet;
}

void add_font_fixture(RomBuilder& builder) {
  const FontFixture f = font_fixture();
  std::vector<std::size_t> sheets;
  // Sheets are appended in range order, so sheets[i] belongs to f.ranges[i].
  for (const auto& range : f.ranges) sheets.push_back(builder.add(encode_glyph_sheet(range.glyphs)));

  std::vector<std::uint8_t> table(font_offsets::kRangeCount * 8, 0);
  // Writes value lowest byte first into bytes at through at + bytes - 1 of the table.
  const auto put = [&table](std::size_t at, std::uint32_t value, std::size_t bytes) {
    for (std::size_t k = 0; k < bytes; ++k) table[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
  };
  for (std::size_t i = 0; i < font_offsets::kRangeCount; ++i) {
    // Unused entries hold no codes but still point at a real sheet.
    const bool used = i < f.ranges.size();
    put(i * 8, used ? f.ranges[i].first : 0, 2);
    put(i * 8 + 2, used ? f.ranges[i].count : 0, 2);
    // Addresses are stored as kRomBase plus the sheet's image offset. Unused entries reuse the
    // first range's sheet.
    put(i * 8 + 4, static_cast<std::uint32_t>(kRomBase + sheets[used ? i : 0]), 4);
  }
  builder.place(font_offsets::kRangeTable, table);

  // The extra glyph is split into its upper and lower 64 pixels and placed as two separate tiles.
  TilePixels top{};
  TilePixels bottom{};
  std::copy_n(f.extra.begin(), 64, top.begin());
  std::copy_n(f.extra.begin() + 64, 64, bottom.begin());
  builder.place(font_offsets::kExtraTileTop, encode_tile(top));
  builder.place(font_offsets::kExtraTileBottom, encode_tile(bottom));
}

}  // namespace romkit
