#include "game-core/text/text_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "text-support/support.hpp"
#include "text_fixtures.hpp"

namespace {

using text_test::fixture;

using formats::FontGlyph;
using platform::Frame;
using platform::Rgb;
using text_test::FixtureFont;
using text_test::glyph_drawn_at;
using text_test::kBackdrop;

gba::Palette16 palette() {
  gba::Palette16 p;
  for (std::size_t i = 0; i < 16; ++i) p.colours[i] = Rgb{static_cast<std::uint8_t>(i * 16), 1, 2};
  return p;
}

// Columns with any pixel other than the backdrop, from the left.
std::size_t first_inked_column(const Frame& frame) {
  for (std::size_t x = 0; x < frame.width; ++x) {
    for (std::size_t y = 0; y < frame.height; ++y) {
      if (frame.at(x, y) != kBackdrop) return x;
    }
  }
  return frame.width;
}

TEST(TextRendererDraw, LinesAreSixteenPixelsApart) {
  const auto renderer = fixture().renderer();
  struct Case {
    std::u32string text;
    std::int32_t height;
  };
  const Case cases[] = {
      {U"\u3042\n\u3044", 32}, {U"\u3042\n", 16}, {U"", 0}, {U"\n", 16}, {U"\n\n", 32}, {U"a\r\nb\r\n", 32},
  };
  for (const auto& c : cases) {
    Frame frame(100, 60, kBackdrop);
    EXPECT_EQ(renderer.draw_text(frame, 0, 0, c.text, palette(), false), c.height);
  }
  Frame frame(100, 60, kBackdrop);
  renderer.draw_text(frame, 10, 5, std::u32string_view(U"\u3042\n\u3044"), palette(), false);
  EXPECT_TRUE(glyph_drawn_at(frame, fixture().glyph(0x82A0), palette(), 10, 5));
  EXPECT_TRUE(glyph_drawn_at(frame, fixture().glyph(0x82A2), palette(), 10, 21));
  // A carriage return before a line feed is no character: nothing is drawn for it.
  Frame with_cr(100, 60, kBackdrop);
  renderer.draw_text(with_cr, 0, 0, std::u32string_view(U"\u3042\r\n"), palette(), false);
  Frame without_cr(100, 60, kBackdrop);
  renderer.draw_text(without_cr, 0, 0, std::u32string_view(U"\u3042"), palette(), false);
  EXPECT_EQ(with_cr, without_cr);
  EXPECT_EQ(renderer.draw_text(frame, 0, 0, std::string_view("ab\ncd"), palette(), false), 32);
}

TEST(TextRendererDraw, LatinLinesStartThreeInOrCentreInFixedPitch) {
  const auto renderer = fixture().renderer();
  const auto l = renderer.latin().glyph(U'l');
  ASSERT_TRUE(l);
  Frame proportional(60, 30, kBackdrop);
  renderer.draw_text(proportional, 10, 0, std::u32string_view(U"l"), palette(), false);
  Frame fixed(60, 30, kBackdrop);
  renderer.draw_text(fixed, 10, 0, std::u32string_view(U"l"), palette(), true);
  EXPECT_EQ(first_inked_column(proportional), 10u + 3);
  EXPECT_EQ(first_inked_column(fixed), 10u + (8u - l->width) / 2);
  // Ink in palette entry 15, glyph row r at y + 4 + r.
  EXPECT_EQ(proportional.at(13, 0 + 4 + 2), palette().colours[15]);

  // Advances: w + 1 proportional, 8 in fixed pitch; a kana first means no 3-pixel start.
  Frame two(60, 30, kBackdrop);
  renderer.draw_text(two, 0, 0, std::u32string_view(U"\u3042l"), palette(), false);
  EXPECT_TRUE(glyph_drawn_at(two, fixture().glyph(0x82A0), palette(), 0, 0));
  EXPECT_EQ(two.at(8, 6), palette().colours[15]);  // l's top-left ink at x 8
}

TEST(TextRendererDraw, SpacersMoveThePenToTheirCell) {
  const auto renderer = fixture().renderer();
  Frame moved(100, 30, kBackdrop);
  renderer.draw_text(moved, 0, 0, std::u32string_view(U"\u3042\uE005\u3042"), palette(), false);
  EXPECT_TRUE(glyph_drawn_at(moved, fixture().glyph(0x82A0), palette(), 40, 0));
  Frame beyond(100, 30, kBackdrop);
  renderer.draw_text(beyond, 0, 0, std::u32string_view(U"\u3042\u3042\u3042\u3042\u3042\u3042\uE005\u3044"), palette(),
                     false);
  EXPECT_TRUE(glyph_drawn_at(beyond, fixture().glyph(0x82A2), palette(), 48, 0));
}

TEST(TextRendererGlyphs, FallBackInOrder) {
  const auto& f = fixture();
  const auto renderer = f.renderer();
  const auto ink_top = [](const FontGlyph& g) {
    for (std::size_t r = 0; r < 16; ++r) {
      if (std::any_of(g.begin() + static_cast<std::ptrdiff_t>(r * 8),
                      g.begin() + static_cast<std::ptrdiff_t>(r * 8 + 8), [](std::uint8_t p) { return p != 1; })) {
        return r;
      }
    }
    return std::size_t{16};
  };
  EXPECT_EQ(renderer.rom_glyph(U'\u3042'), f.glyph(0x82A0));      // its own code
  EXPECT_EQ(renderer.rom_glyph(U'A'), f.glyph(0x8260));           // the full-width form
  EXPECT_EQ(renderer.rom_glyph(U' '), f.glyph(0x8140));           // a space is U+3000
  EXPECT_EQ(renderer.rom_glyph(U'\U000F8260'), f.glyph(0x8260));  // a private character names its code

  // é: ｅ with the acute three rows above its ink, in the ink's colour.
  FontGlyph e_acute = f.glyph(0x8285);
  const std::size_t top = ink_top(e_acute) - 3;
  e_acute[top * 8 + 4] = 15;
  e_acute[(top + 1) * 8 + 3] = 15;
  EXPECT_EQ(renderer.rom_glyph(U'\u00E9'), e_acute);

  // í: ｉ loses its dot first, then the accent sits three rows above the stem.
  FontGlyph i_acute = f.glyph(0x8289);
  const std::size_t dot = ink_top(i_acute);
  std::fill_n(i_acute.begin() + static_cast<std::ptrdiff_t>(dot * 8), 8, 1);
  const std::size_t stem = ink_top(i_acute);
  ASSERT_GT(stem, dot + 1);
  i_acute[(stem - 3) * 8 + 4] = 15;
  i_acute[(stem - 2) * 8 + 3] = 15;
  EXPECT_EQ(renderer.rom_glyph(U'\u00ED'), i_acute);

  // ¿ and ¡ turn ？ and ！ a half turn.
  FontGlyph turned = f.glyph(0x8148);
  std::reverse(turned.begin(), turned.end());
  EXPECT_EQ(renderer.rom_glyph(U'\u00BF'), turned);
  turned = f.glyph(0x8149);
  std::reverse(turned.begin(), turned.end());
  EXPECT_EQ(renderer.rom_glyph(U'\u00A1'), turned);

  // ç has no accent of its own: the base letter's full-width glyph.
  EXPECT_EQ(renderer.rom_glyph(U'\u00E7'), f.glyph(0x8283));
  // Nothing has ＄ or 漢: the fallback, or nothing without one.
  EXPECT_EQ(renderer.rom_glyph(U'$'), formats::extra_tiles_glyph(f.font));
  EXPECT_EQ(renderer.rom_glyph(f.design.missing), formats::extra_tiles_glyph(f.font));
  EXPECT_EQ(f.renderer(false).rom_glyph(f.design.missing), std::nullopt);
}

TEST(TextRendererGlyphs, HandBuiltSheetsAreLookedUpByDoubleByteCodes) {
  // Not through romkit: two sheets written byte by byte. Range 0 holds the single-byte codes 0x20
  // to 0xBF, which no character reaches (they have no double-byte code) except through a private
  // character; range 1 holds Ａ alone.
  std::vector<std::uint8_t> rom(0x5000, 0x11);  // paper everywhere
  // Glyph 33 of range 0 (code 0x41): top tile at 0x1000 + 2048 + 32, bottom tile at 0x1000 + 3104.
  std::fill_n(rom.begin() + 0x1000 + 2048 + 32, 32, 0x22);
  std::fill_n(rom.begin() + 0x1000 + 3104, 32, 0x55);
  std::fill_n(rom.begin() + 0x4000, 32, 0x33);
  std::fill_n(rom.begin() + 0x4000 + 1024, 32, 0x33);
  const std::vector<formats::FontRange> ranges{{0x0020, 0xA0, 0x1000}, {0x8260, 1, 0x4000}};
  const game::TextRenderer renderer(rom, ranges, std::nullopt);

  FontGlyph single{};
  std::fill_n(single.begin(), 64, 2);
  std::fill_n(single.begin() + 64, 64, 5);
  FontGlyph full_width_a{};
  full_width_a.fill(3);
  EXPECT_EQ(renderer.rom_glyph(U'A'), full_width_a);           // no code of its own: its full-width form
  EXPECT_EQ(renderer.rom_glyph(U'\U000F8260'), full_width_a);  // a private character names its code
  EXPECT_EQ(renderer.rom_glyph(U'\U000F0041'), single);        // even a single-byte one
  EXPECT_EQ(renderer.rom_glyph(U'\uFF71'), std::nullopt);      // half-width katakana: single byte 0xB1
  EXPECT_EQ(renderer.rom_glyph(U'\u3042'), std::nullopt);      // 0x82A0: no range
}

TEST(TextRendererGlyphs, MadeGlyphsFallThroughWhenTheirSourceIsMissing) {
  // A font with only one range: the fallback is the last word.
  const auto& f = fixture();
  std::vector<formats::FontRange> hiragana_only;
  for (const auto& r : f.font.ranges) {
    if (r.first == 0x829F) hiragana_only.push_back(r);
  }
  const FontGlyph fallback = formats::extra_tiles_glyph(f.font);
  const game::TextRenderer renderer(f.rom, hiragana_only, fallback);
  for (const char32_t c : std::u32string_view(U"\u00A1\u00BF\u00E9\u00ED\u00E7A ")) {
    EXPECT_EQ(renderer.rom_glyph(c), fallback) << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(renderer.rom_glyph(U'\u3042'), f.glyph(0x82A0));
}

TEST(TextRendererDraw, MissingCharactersStillAdvanceEightPixels) {
  const auto& f = fixture();
  for (const bool with_fallback : {true, false}) {
    const auto renderer = f.renderer(with_fallback);
    Frame frame(60, 30, kBackdrop);
    const std::u32string text = std::u32string(1, f.design.missing) + U"\u3042";
    renderer.draw_text(frame, 0, 0, text, palette(), false);
    EXPECT_EQ(glyph_drawn_at(frame, formats::extra_tiles_glyph(f.font), palette(), 0, 0), with_fallback);
    EXPECT_TRUE(glyph_drawn_at(frame, f.glyph(0x82A0), palette(), 8, 0));
  }
}

TEST(TextRendererDraw, FarOutsideTheFrameDrawsNothing) {
  const auto renderer = fixture().renderer();
  for (const auto& [x, y] :
       std::initializer_list<std::pair<std::int32_t, std::int32_t>>{{std::numeric_limits<std::int32_t>::max(), 0},
                                                                    {std::numeric_limits<std::int32_t>::min(), 0},
                                                                    {0, std::numeric_limits<std::int32_t>::max() - 3},
                                                                    {-400, -17},
                                                                    {240, 0}}) {
    Frame frame(240, 160, kBackdrop);
    renderer.draw_text(frame, x, y, std::u32string_view(U"\u3042Ab\uE0FF\u3044\n\u3046"), palette(), false);
    EXPECT_EQ(frame, Frame(240, 160, kBackdrop)) << x << "," << y;
  }
}

TEST(TextHelpers, FullWidthForms) {
  EXPECT_EQ(game::full_width_number(305), "\uFF13\uFF10\uFF15");
  EXPECT_EQ(game::full_width_number(0), "\uFF10");
  EXPECT_EQ(game::to_full_width("A1"), "\uFF21\uFF11");
  EXPECT_EQ(game::to_full_width("~!"), "\uFF5E\uFF01");
  EXPECT_EQ(game::to_full_width("\U0010FFFF"), "");  // past the last character
  EXPECT_EQ(game::to_full_width("\U00100000"), "\U0010FEE0");
  std::string out = "x";
  game::push_full_width_digits("2024", out);
  EXPECT_EQ(out, "x\uFF12\uFF10\uFF12\uFF14");
}

TEST(TextHelpers, SelectListEntry) {
  using Keys = std::vector<std::optional<std::uint64_t>>;
  struct Case {
    const char* name;
    Keys keys;
    std::vector<char> present;
    std::optional<std::size_t> chosen;
  };
  const Case cases[] = {
      {"largest key", {5, std::nullopt, 2}, {1, 1, 1}, 0},
      {"largest key last", {2, std::nullopt, 5}, {1, 1, 1}, 2},
      {"no key known: the first present entry", {std::nullopt, std::nullopt, std::nullopt}, {0, 1, 1}, 1},
      {"nothing present", {1, 2, 3}, {0, 0, 0}, std::nullopt},
      {"ties go to the lower index", {4, 4}, {1, 1}, 0},
      {"keys compare as signed numbers", {1, 0xFFFFFFFFFFFFFFFF}, {1, 1}, 0},
      {"an absent entry's key does not count", {9, 1}, {0, 1}, 1},
      {"keys past the entries are ignored", {1, 2, 99}, {1, 1}, 1},
      {"entries past the keys count as unknown", {std::nullopt}, {0, 1}, 1},
  };
  for (const auto& c : cases) {
    const auto present = std::make_unique<bool[]>(c.present.size());
    for (std::size_t i = 0; i < c.present.size(); ++i) present[i] = c.present[i] != 0;
    EXPECT_EQ(game::select_list_entry(c.keys, std::span<const bool>(present.get(), c.present.size())), c.chosen)
        << c.name;
  }
}

}  // namespace
