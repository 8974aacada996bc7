#include "romkit/font.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "romkit/graphics.hpp"

namespace romkit {
namespace {

constexpr std::uint8_t kPaper = 1;
constexpr std::uint8_t kInk = 15;
constexpr std::uint8_t kShadow = 14;

// Rows of 8 characters from `top` down: "#" ink, "+" shadow, anything else paper.
GlyphPixels art(std::size_t top, std::initializer_list<std::string_view> rows) {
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

// The box shown for the codes of a range that have no design of their own.
GlyphPixels undesigned_box() {
  return art(3, {".++++++.", ".+....+.", ".+....+.", ".+....+.", ".+....+.", ".+....+.", ".+....+.", ".+....+.",
                 ".+....+.", ".++++++."});
}

struct Design {
  std::uint16_t code;
  GlyphPixels pixels;
};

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
  for (std::uint16_t k = 0; k < 10; ++k) d.push_back({static_cast<std::uint16_t>(0x824F + k), art(3, digits[k])});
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

FontRangeRecord make_range(std::uint16_t first, std::uint16_t count, const std::vector<Design>& designed) {
  FontRangeRecord range{first, count, std::vector<GlyphPixels>(count, undesigned_box())};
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
  // The extra glyph: a solid block with a question mark cut out, unlike any glyph of the ranges.
  f.extra = art(2, {"#######.", "##....#.", "#.####..", "#####.#.", "####.##.", "###.###.", "###.###.", "#######.",
                    "###.###.", "#######.", "#######.", "#######."});
  return f;
}

const GlyphPixels* fixture_glyph(const FontFixture& font, std::uint16_t code) {
  for (const auto& range : font.ranges) {
    if (code >= range.first && code - range.first < range.count) return &range.glyphs[code - range.first];
  }
  return nullptr;
}

std::vector<std::uint8_t> encode_glyph_sheet(std::span<const GlyphPixels> glyphs) {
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
  for (const auto& range : f.ranges) sheets.push_back(builder.add(encode_glyph_sheet(range.glyphs)));

  std::vector<std::uint8_t> table(font_offsets::kRangeCount * 8, 0);
  const auto put = [&table](std::size_t at, std::uint32_t value, std::size_t bytes) {
    for (std::size_t k = 0; k < bytes; ++k) table[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
  };
  for (std::size_t i = 0; i < font_offsets::kRangeCount; ++i) {
    // Unused entries hold no codes but still point at a real sheet.
    const bool used = i < f.ranges.size();
    put(i * 8, used ? f.ranges[i].first : 0, 2);
    put(i * 8 + 2, used ? f.ranges[i].count : 0, 2);
    put(i * 8 + 4, static_cast<std::uint32_t>(kRomBase + sheets[used ? i : 0]), 4);
  }
  builder.place(font_offsets::kRangeTable, table);

  TilePixels top{};
  TilePixels bottom{};
  std::copy_n(f.extra.begin(), 64, top.begin());
  std::copy_n(f.extra.begin() + 64, 64, bottom.begin());
  builder.place(font_offsets::kExtraTileTop, encode_tile(top));
  builder.place(font_offsets::kExtraTileBottom, encode_tile(bottom));
}

}  // namespace romkit
