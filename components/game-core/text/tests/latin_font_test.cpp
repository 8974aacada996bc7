/*
 * Exercises LatinFont, which is built from two glyph sheets, a main one and a tiny one. The tests
 * cover the sheets' coverage, widths and ink rows, the accented glyphs the font makes by adding
 * pixels to base glyphs, text measurement, and drawing into a platform::Frame with clipping.
 * Further tests cover draw_notice fading, draw_label_plate sizing and anchoring, and
 * draw_tile_block. A glyph holds 13 row bitmasks in which bit n is column n, and the helpers here
 * read and build glyphs in that form.
 */
#include "game-core/text/latin_font.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text-support/support.hpp"
#include "text_fixtures.hpp"

namespace {

using text_test::latin_font;

using game::LatinFont;
using game::LatinGlyph;
using platform::Frame;
using platform::Rgb;
using text_test::kBackdrop;

// Lists the rows 0 to 12 that hold any ink, which describes a glyph's vertical extent.
std::vector<int> ink_rows(const LatinGlyph& g) {
  std::vector<int> rows;
  for (int r = 0; r < 13; ++r) {
    if (g.rows[static_cast<std::size_t>(r)] != 0) rows.push_back(r);
  }
  return rows;
}

// Inclusive on both ends, so range(2, 4) gives {2, 3, 4}.
std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int r = first; r <= last; ++r) v.push_back(r);
  return v;
}

// Sets bit `column` in row `row` for each pair and leaves every other pixel as it was. Expected
// accented glyphs are built by adding marks onto a base glyph.
LatinGlyph with_pixels(LatinGlyph g, std::initializer_list<std::pair<int, int>> pixels) {
  for (const auto& [column, row] : pixels) {
    g.rows[static_cast<std::size_t>(row)] =
        static_cast<std::uint8_t>(g.rows[static_cast<std::size_t>(row)] | 1u << column);
  }
  return g;
}

TEST(LatinSheets, TheBuiltInSheetsParseToTheirWholeCoverage) {
  const auto latin = formats::parse_glyph_sheet(game::latin_sheet_text());
  const auto tiny = formats::parse_glyph_sheet(game::tiny_sheet_text());
  ASSERT_TRUE(latin) << fmt::format("{}", latin.error());
  ASSERT_TRUE(tiny) << fmt::format("{}", tiny.error());
  EXPECT_EQ(latin->size(), 92u);
  EXPECT_EQ(tiny->size(), 49u);
  // The font must hold exactly the glyphs that the built-in sheets parse to.
  EXPECT_EQ(latin_font().glyphs(), *latin);
  EXPECT_EQ(latin_font().tiny(), *tiny);

  // The main sheet holds space, « and », plus printable ASCII without $^`{}, giving 3 + 94 − 5 =
  // 92.
  std::u32string expected = U" \u00AB\u00BB";
  for (char32_t c = U'!'; c <= U'~'; ++c) {
    if (std::u32string_view(U"$^`{}").find(c) == std::u32string_view::npos) expected += c;
  }
  for (const char32_t c : expected) EXPECT_TRUE(latin->contains(c)) << static_cast<std::uint32_t>(c);
  EXPECT_EQ(expected.size(), 92u);

  // The tiny sheet holds 13 punctuation marks, 26 capitals and 10 digits, 49 in all, and no lower
  // case.
  std::u32string tiny_expected = U" .!?:'-/()\u2026,>";
  for (char32_t c = U'A'; c <= U'Z'; ++c) tiny_expected += c;
  for (char32_t c = U'0'; c <= U'9'; ++c) tiny_expected += c;
  for (const char32_t c : tiny_expected) EXPECT_TRUE(tiny->contains(c)) << static_cast<std::uint32_t>(c);
  EXPECT_EQ(tiny_expected.size(), 49u);
  // The sheet text uses CRLF line endings and must still parse.
  EXPECT_NE(game::latin_sheet_text().find("\r\n"), std::string_view::npos);
}

TEST(LatinSheets, WidthsFollowTheListedGroups) {
  // Main glyphs not listed in the groups are 5 wide.
  const auto latin_width = [](char32_t c) {
    const std::u32string_view one = U"!'.:|", two = U"(),;[]", three = U" \"1Iil", four = U"-<>ftjr";
    if (one.find(c) != one.npos) return 1;
    if (two.find(c) != two.npos) return 2;
    if (three.find(c) != three.npos) return 3;
    if (four.find(c) != four.npos) return 4;
    return 5;
  };
  for (const auto& [c, g] : latin_font().glyphs()) EXPECT_EQ(g.width, latin_width(c)) << static_cast<std::uint32_t>(c);

  // Tiny glyphs default to 3 wide. N is 4, and M, W and … are 5.
  const auto tiny_width = [](char32_t c) {
    const std::u32string_view one = U".!:',", two = U" -()", five = U"MW\u2026";
    if (one.find(c) != one.npos) return 1;
    if (two.find(c) != two.npos) return 2;
    if (c == U'N') return 4;
    if (five.find(c) != five.npos) return 5;
    return 3;
  };
  for (const auto& [c, g] : latin_font().tiny()) EXPECT_EQ(g.width, tiny_width(c)) << static_cast<std::uint32_t>(c);
}

TEST(LatinSheets, GlyphsKeepTheMetrics) {
  const auto rows_of = [](char32_t c) { return ink_rows(latin_font().glyphs().at(c)); };
  // Capitals other than Q span rows 2 to 9. Letters of x-height span rows 5 to 9, letters with
  // ascenders span rows 2 to 9, and those with descenders start at row 5, with g reaching row 11.
  for (char32_t c = U'A'; c <= U'Z'; ++c) {
    if (c != U'Q') {
      EXPECT_EQ(rows_of(c), range(2, 9)) << static_cast<char>(c);
    }
  }
  for (const char32_t c : std::u32string_view(U"acemnorsuvwxz")) EXPECT_EQ(rows_of(c), range(5, 9));
  for (const char32_t c : std::u32string_view(U"bdhkl")) EXPECT_EQ(rows_of(c), range(2, 9));
  for (const char32_t c : std::u32string_view(U"gpqy")) EXPECT_EQ(rows_of(c).front(), 5);
  EXPECT_EQ(rows_of(U'g'), range(5, 11));
  // i has its dot on row 3 and a gap on row 4. ! has its dot on row 9 and a gap on row 8.
  EXPECT_EQ(rows_of(U'i'), (std::vector<int>{3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rows_of(U'!'), (std::vector<int>{2, 3, 4, 5, 6, 7, 9}));
  for (const auto& [c, g] : latin_font().glyphs()) {
    if (c != U' ') {
      EXPECT_FALSE(ink_rows(g).empty()) << static_cast<std::uint32_t>(c);
    }
    EXPECT_TRUE(c == U' ' || ink_rows(g).front() >= 2) << static_cast<std::uint32_t>(c);  // rows 0-1 stay free
  }
  for (const auto& [c, g] : latin_font().tiny()) {
    const auto rows = ink_rows(g);
    if (c == U' ') continue;
    // Tiny ink stays within rows 4 to 8, and only the comma reaches row 9.
    EXPECT_GE(rows.front(), 4) << static_cast<std::uint32_t>(c);
    EXPECT_LE(rows.back(), c == U',' ? 9 : 8) << static_cast<std::uint32_t>(c);
    if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) {
      EXPECT_EQ(rows, range(4, 8)) << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_EQ(ink_rows(latin_font().tiny().at(U',')).back(), 9);
}

TEST(LatinFontGlyphs, MadeGlyphs) {
  const auto& g = latin_font().glyphs();
  struct Case {
    char32_t c;
    LatinGlyph expected;
  };
  LatinGlyph dotless_i = g.at(U'i');
  // í first loses i's dot on row 3 so that the accent replaces it.
  dotless_i.rows[3] = 0;
  LatinGlyph inverted_bang = g.at(U'!');
  inverted_bang.rows = {};
  // ¡ is a column-0 bar: a dot on row 3, a gap on row 4, then rows 5 to 10. This is ! upside down
  // and one row lower.
  for (const int r : {3, 5, 6, 7, 8, 9, 10}) inverted_bang.rows[static_cast<std::size_t>(r)] = 1;
  // Each pair is (column, row). Lower-case marks sit on rows 2 and 3 above the x-height at row 5,
  // and capital marks sit on rows 0 and 1 above the cap line at row 2.
  const Case cases[] = {
      {U'\u00E9', with_pixels(g.at(U'e'), {{3, 2}, {2, 3}})},                  // é
      {U'\u00C9', with_pixels(g.at(U'E'), {{3, 0}, {2, 1}})},                  // É
      {U'\u00ED', with_pixels(dotless_i, {{2, 2}, {2, 3}})},                   // í: no dot, columns clamped
      {U'\u00CD', with_pixels(g.at(U'I'), {{2, 0}, {2, 1}})},                  // Í
      {U'\u00E7', with_pixels(g.at(U'c'), {{2, 10}, {2, 11}, {1, 11}})},       // ç
      {U'\u00C7', with_pixels(g.at(U'C'), {{2, 10}, {2, 11}, {1, 11}})},       // Ç
      {U'\u00E3', with_pixels(g.at(U'a'), {{1, 2}, {3, 2}, {0, 3}, {2, 3}})},  // ã
      {U'\u00F1', with_pixels(g.at(U'n'), {{1, 2}, {3, 2}, {0, 3}, {2, 3}})},  // ñ
      {U'\u00E8', with_pixels(g.at(U'e'), {{1, 2}, {2, 3}})},                  // è
      {U'\u00F4', with_pixels(g.at(U'o'), {{2, 2}, {1, 3}, {3, 3}})},          // ô
      {U'\u00DC', with_pixels(g.at(U'U'), {{1, 1}, {3, 1}})},                  // Ü
      {U'\u00A1', inverted_bang},                                              // ¡
      {U'\u00BF', formats::mirror_glyph_rows(g.at(U'?'))},                     // ¿
      {U'A', g.at(U'A')},
  };
  for (const auto& c : cases) {
    const auto made = latin_font().glyph(c.c);
    ASSERT_TRUE(made) << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(*made, c.expected) << static_cast<std::uint32_t>(c.c);
  }
  // Letters without a made form, $, and a kana all give no glyph.
  for (const char32_t c : std::u32string_view(U"\u00C5\u00DF\u20AC\u00C6\u00D8\u00FF$\u3042")) {
    EXPECT_FALSE(latin_font().glyph(c)) << static_cast<std::uint32_t>(c);
  }
}

TEST(LatinFontGlyphs, TinyLooksUpCapitals) {
  const auto& t = latin_font().tiny();
  // The tiny sheet has only capitals, so lower case maps to them. ß and ſ map to S, and ﬁ maps to
  // F.
  EXPECT_EQ(latin_font().tiny_glyph(U'a'), t.at(U'A'));
  EXPECT_EQ(latin_font().tiny_glyph(U'\u00DF'), t.at(U'S'));  // ß: the first letter of SS
  EXPECT_EQ(latin_font().tiny_glyph(U'\u017F'), t.at(U'S'));
  EXPECT_EQ(latin_font().tiny_glyph(U'\uFB01'), t.at(U'F'));
  // Tiny capitals start at row 4, so their marks go on rows 1 and 2.
  EXPECT_EQ(latin_font().tiny_glyph(U'\u00E9'),
            with_pixels(t.at(U'E'), {{2, 1}, {2, 2}}));  // acute on rows 1-2, clamped
  EXPECT_EQ(latin_font().tiny_glyph(U'\u00F1'), with_pixels(t.at(U'N'), {{1, 1}, {3, 1}, {0, 2}, {2, 2}}));
  EXPECT_EQ(latin_font().tiny_glyph(U'\u00ED'), with_pixels(t.at(U'I'), {{2, 1}, {2, 2}}));  // the dot is never removed
  EXPECT_EQ(latin_font().tiny_glyph(U'\u00E7'), game::add_cedilla(t.at(U'C')));
  EXPECT_EQ(latin_font().tiny_glyph(U'\u00BF'), formats::mirror_glyph_rows(t.at(U'?')));
  EXPECT_FALSE(latin_font().tiny_glyph(U'$'));
  EXPECT_FALSE(latin_font().tiny_glyph(U'\u00C5'));
  EXPECT_FALSE(latin_font().tiny_glyph(U'\u00E5'));
}

TEST(LatinFontGlyphs, AnEmptyOrBrokenSheetGivesAnEmptyFont) {
  // Both sheets fail to parse, and the font is empty rather than failing.
  const LatinFont broken("glyph A\n#\n", "not a sheet");
  EXPECT_TRUE(broken.glyphs().empty());
  EXPECT_TRUE(broken.tiny().empty());
  EXPECT_FALSE(broken.glyph(U'A'));
  EXPECT_FALSE(broken.glyph(U'\u00E9'));
  // text_width counts nothing for a missing glyph, but line_width counts 8 for each character
  // without a glyph, so "Hi" is 16.
  EXPECT_EQ(broken.text_width("Hello", 1), 0u);
  EXPECT_EQ(broken.line_width("Hi"), 16u);  // 8 a character without a glyph
  EXPECT_FALSE(LatinFont::empty().tiny_glyph(U'A'));
}

TEST(LatinFontMeasures, WidthsOfTexts) {
  struct Case {
    const char* text;
    std::uint32_t scale;
    std::uint64_t width;
  };
  // Each glyph counts its width plus a 1-pixel gap, the last gap is dropped, and the total is
  // multiplied by scale. For example, "AA" at scale 2 is (5 + 1 + 5) × 2 = 22, and "A$A" is 11
  // because $ adds neither width nor gap. Scale 0 gives 0, and so does the invalid UTF-8 byte
  // 0xFF.
  const Case cases[] = {
      {"A", 1, 5}, {"AA", 2, 22},  {"", 1, 0},     {"", 3, 0},
      {"$", 1, 0}, {"$", 4, 0},    {"A$A", 1, 11}, {"Hi!", 1, 6 + 4 + 2 - 1},
      {"A", 0, 0}, {"\xFF", 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(latin_font().text_width(c.text, c.scale), c.width) << c.text << " x" << c.scale;

  EXPECT_EQ(latin_font().line_width("Ab"), 15u);
  EXPECT_EQ(latin_font().line_width("\u3042A"), 14u);  // no 3-pixel start after a kana
  EXPECT_EQ(latin_font().line_width(""), 0u);
  // A character with no glyph counts 8 in line_width.
  EXPECT_EQ(latin_font().line_width("$"), 8u);

  // Lower case is measured as the capitals, so "ab" and "AB" are both 3 + 1 + 3 = 7. "BACK" is 4 ×
  // 3 + 3 = 15, and $ adds nothing.
  EXPECT_EQ(latin_font().tiny_text_width("ab"), 7u);
  EXPECT_EQ(latin_font().tiny_text_width("AB"), 7u);
  EXPECT_EQ(latin_font().tiny_text_width("\u2026"), 5u);
  EXPECT_EQ(latin_font().tiny_text_width("A$B"), 7u);
  EXPECT_EQ(latin_font().tiny_text_width("BACK"), 15u);
  EXPECT_EQ(latin_font().tiny_text_width(""), 0u);
}

TEST(LatinFontDrawing, DrawsInkAtEveryScaleAndClipsAtTheEdges) {
  const LatinGlyph a = latin_font().glyphs().at(U'A');
  // At scale 1 and at scale 3, each set bit of A becomes a scale × scale block with its corner at
  // (2, 1), and every other pixel stays backdrop. The return value is the advance, 5 × scale.
  for (const std::uint32_t scale : {1u, 3u}) {
    Frame frame(60, 50, kBackdrop);
    EXPECT_EQ(latin_font().draw_text(frame, 2, 1, "A", Rgb{1, 2, 3}, scale), 5u * scale);
    for (std::size_t y = 0; y < frame.height; ++y) {
      for (std::size_t x = 0; x < frame.width; ++x) {
        // Pixel (x, y) maps back to glyph column (x − 2) / scale and row (y − 1) / scale.
        const bool inside = x >= 2 && y >= 1 && (x - 2) / scale < 5 && (y - 1) / scale < 13;
        const bool ink = inside && (unsigned{a.rows[(y - 1) / scale]} >> ((x - 2) / scale) & 1u) != 0;
        const Rgb expected = ink ? Rgb{1, 2, 3} : kBackdrop;
        ASSERT_EQ(frame.at(x, y), expected) << x << "," << y << " x" << scale;
      }
    }
  }

  // At x = 238 of a 240-wide frame only columns 238 and 239 are drawn; the width counts the glyph.
  Frame frame(240, 160, kBackdrop);
  EXPECT_EQ(latin_font().draw_text(frame, 238, 155, "W", Rgb{9, 9, 9}, 1), 5u);
  std::size_t inked = 0;
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      if (frame.at(x, y) == kBackdrop) continue;
      EXPECT_GE(x, 238u);
      EXPECT_GE(y, 155u);
      ++inked;
    }
  }
  EXPECT_GT(inked, 0u);
  // Scale 0 draws nothing and returns 0.
  EXPECT_EQ(latin_font().draw_text(frame, 0, 0, "A", Rgb{}, 0), 0u);
  // Nothing lands in the frame at this position, yet the width is still returned: (5 + 1 + 5) ×
  // 70000.
  EXPECT_EQ(latin_font().draw_text(frame, 4000000000u, 4000000000u, "AB", Rgb{}, 70000), 70000u * 11);

  Frame tiny(20, 20, kBackdrop);
  latin_font().draw_tiny_text(tiny, 0, 0, "i", Rgb{5, 5, 5});  // drawn as I
  EXPECT_EQ(tiny.at(0, 4), (Rgb{5, 5, 5}));
  EXPECT_EQ(tiny.at(1, 5), (Rgb{5, 5, 5}));
  EXPECT_EQ(tiny.at(0, 5), kBackdrop);
  latin_font().draw_tiny_text(tiny, 19, 19, "MW", Rgb{5, 5, 5});  // entirely clipped but harmless
}

TEST(DrawNotice, FadesTextAndShadowIn) {
  Frame before(40, 20, Rgb{0, 100, 255});
  Frame frame = before;
  // At level 0 the frame is left exactly as it was.
  game::draw_notice(frame, 1, 1, "I.", latin_font(), 0);
  EXPECT_EQ(frame, before);

  game::draw_notice(frame, 1, 1, "I.", latin_font(), 16);
  // "I" is 3 wide with a full top row at row 4; its shadow falls one pixel down and right.
  EXPECT_EQ(frame.at(1, 5), (Rgb{170, (100 * 80 + 248 * 176) >> 8, (255 * 80 + 248 * 176) >> 8}));
  // A shadow pixel halves the backdrop, turning 100 into 50 and 255 into 127.
  EXPECT_EQ(frame.at(4, 6), (Rgb{0, 50, 127}));  // below-right of the top bar's end, not ink
  EXPECT_EQ(frame.at(0, 0), before.at(0, 0));
  EXPECT_EQ(frame.at(30, 10), before.at(30, 10));

  Frame levels = before;
  game::draw_notice(levels, 1, 1, "I.", latin_font(), 200);  // above 16 counts as 16
  EXPECT_EQ(levels, frame);

  // At the frame's corner: clipped pixel by pixel, and reading beside the scratch picture is no ink.
  Frame corner(6, 6, Rgb{0, 0, 0});
  game::draw_notice(corner, 3, 0, "...", latin_font(), 16);
  game::draw_notice(corner, 0, 0, "", latin_font(), 16);
  // Nothing may land on the corner's top-left pixel.
  EXPECT_EQ(corner.at(0, 0), (Rgb{0, 0, 0}));
}

TEST(DrawLabelPlate, PlateSizeAnchorsAndMarks) {
  const gba::WindowSkin skin = text_test::skin_of(64);
  const Rgb border = skin.palette.colours[15];
  const Rgb inside = skin.palette.colours[1];
  const auto plate_span = [&](const Frame& f, std::size_t row) {
    std::size_t first = f.width, last = 0;
    for (std::size_t x = 0; x < f.width; ++x) {
      if (f.at(x, row) == border) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    return std::pair{first, last};
  };
  struct Case {
    std::uint8_t anchor;
    std::uint32_t x;
    const char* label;
    std::size_t left;
    std::size_t width;
  };
  const Case cases[] = {
      {0, 10, "BACK", 10, 33}, {1, 100, "BACK", 67, 33}, {2, 100, "BACK", 84, 33},
      {1, 20, "BACK", 0, 33},  {2, 10, "BACK", 0, 33},   {0, 10, "FRONT ROW MMM", 10, 0},
  };
  for (const auto& c : cases) {
    Frame frame(200, 60, kBackdrop);
    const std::uint64_t label_width = latin_font().tiny_text_width(c.label);
    const std::size_t width = c.width != 0 ? c.width : static_cast<std::size_t>(label_width) + 6;
    game::draw_label_plate(frame, game::ReachPlate{c.anchor, c.x, 20, {}}, c.label, skin, latin_font());
    // The left and right borders of the plate bound the span of border colour on row 49.
    EXPECT_EQ(plate_span(frame, 49), (std::pair{c.left, c.left + width - 1})) << c.label << " " << int{c.anchor};
    // The column just inside the left border is the plate's inside colour.
    EXPECT_EQ(frame.at(c.left + 1, 48), inside);
  }

  // A label of tiny width 31 makes a 37-pixel plate and moves the grid right by 2.
  const std::string label = "MMMMM.";  // 5 x 6 + 2 - 1
  ASSERT_EQ(latin_font().tiny_text_width(label), 31u);
  Frame frame(100, 60, kBackdrop);
  game::ReachPlate plate{0, 5, 10, {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 9}};
  game::draw_label_plate(frame, plate, label, skin, latin_font());
  EXPECT_EQ(plate_span(frame, 39), (std::pair<std::size_t, std::size_t>{5, 41}));
  const std::size_t grid = 5 + 2;
  // An empty slot is drawn in the inside colour scaled by 184/256.
  const auto dim = [](std::uint8_t c) { return static_cast<std::uint8_t>(c * 184 >> 8); };
  EXPECT_EQ(frame.at(grid + 19, 10 + 22), (Rgb{dim(inside.r), dim(inside.g), dim(inside.b)}));  // side 0 slot 0
  EXPECT_EQ(frame.at(grid + 19 + 4, 10 + 16 + 4), (Rgb{96, 160, 248}));                         // slot 1, mark 1
  EXPECT_EQ(frame.at(grid + 19, 10 + 10), (Rgb{248, 208, 112}));                                // slot 2, mark 2
  EXPECT_EQ(frame.at(grid + 25, 10 + 22), (Rgb{248, 112, 40}));                                 // slot 3, mark 3
  EXPECT_EQ(frame.at(grid + 3, 10 + 10), (Rgb{96, 160, 248}));                                  // side 1 slot 5, mark 9
  // The pixel just left of slot 0 keeps the plain inside colour.
  EXPECT_EQ(frame.at(grid + 18, 10 + 22), inside);

  // The label stands one row above the plate; at y 0 it stays at row 0.
  Frame top(80, 40, kBackdrop);
  game::draw_label_plate(top, game::ReachPlate{0, 0, 0, {}}, "T", skin, latin_font());
  // The label starts 3 pixels in, so x 4 is the T's column 1.
  EXPECT_EQ(top.at(3 + 1, 4), border);  // T's stem, row 4 of the glyph at y 0
  EXPECT_EQ(top.at(3 + 1, 3), inside);
  Frame lower(80, 40, kBackdrop);
  game::draw_label_plate(lower, game::ReachPlate{0, 0, 5, {}}, "T", skin, latin_font());
  EXPECT_EQ(lower.at(3 + 1, 5 - 1 + 5), border);
}

TEST(DrawTileBlock, TilesInOrderBlankPastTheSheetAndAtMostFour) {
  std::vector<formats::Tile> sheet(3);
  // Tile n is filled with colour index n + 1. Pixel 17 of an 8-wide tile is row 2, column 1.
  for (std::size_t n = 0; n < sheet.size(); ++n) sheet[n].pixels.fill(static_cast<std::uint8_t>(n + 1));
  sheet[1].pixels[17] = 0;  // transparent: row 2, column 1
  gba::Bgr555Bank colours{};
  // Entry i puts i in all three 5-bit channels, which gives a grey ramp.
  for (std::uint16_t i = 0; i < 16; ++i) colours[i] = static_cast<std::uint16_t>(i | i << 5 | i << 10);
  const gba::Palette16 palette = gba::Palette16::from_bgr555(colours);

  Frame frame(40, 40, kBackdrop);
  // The block starts at tile 1, is 2 tiles wide and 2 tall, and sits at x 4, y −2. Rows that fall
  // above the frame are cut off.
  game::draw_tile_block(frame, sheet, colours, 1, 2, 2, 4, -2);
  EXPECT_EQ(frame.at(4, 0), palette.colours[2]);   // tile 1's row 2 (rows 0 and 1 lie above the frame)
  EXPECT_EQ(frame.at(5, 0), kBackdrop);            // its transparent pixel
  EXPECT_EQ(frame.at(12, 5), palette.colours[3]);  // tile 2 to its right
  EXPECT_EQ(frame.at(4, 6), kBackdrop);            // tiles 3 and 4 lie past the sheet's end: blank
  EXPECT_EQ(frame.at(19, 13), kBackdrop);
  EXPECT_EQ(frame.at(20, 0), kBackdrop);

  Frame untouched(40, 40, kBackdrop);
  // A block of 5 tiles, which is more than four, draws nothing. So does a block with no columns.
  game::draw_tile_block(untouched, sheet, colours, 0, 5, 1, 0, 0);
  game::draw_tile_block(untouched, sheet, colours, 0, 0, 3, 0, 0);
  EXPECT_EQ(untouched, Frame(40, 40, kBackdrop));
}

}  // namespace
