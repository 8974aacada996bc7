#include "romkit/window_skin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "romkit/font.hpp"

namespace {

TEST(WindowSkin, EveryTileDiffersFromEveryOther) {
  const auto tiles = romkit::window_skin_tiles();
  ASSERT_EQ(tiles.size(), 64u);
  const std::set<romkit::TilePixels> distinct(tiles.begin(), tiles.end());
  EXPECT_EQ(distinct.size(), tiles.size());
  // Distinct colours too: no two palette entries coincide, so drawn tiles stay apart.
  const auto colours = romkit::window_skin_colours();
  EXPECT_EQ(std::set<std::uint16_t>(colours.begin(), colours.end()).size(), colours.size());
  for (const std::size_t count : {59u, 60u, 61u, 63u}) {
    const auto fewer = romkit::window_skin_tiles(count);
    ASSERT_EQ(fewer.size(), count);
    EXPECT_TRUE(std::equal(fewer.begin(), fewer.end(), tiles.begin()));
  }
}

TEST(FixtureFont, DesignedGlyphsAndTheMissingCharacter) {
  const auto font = romkit::font_fixture();
  // Ideographic space, full-width A, e, i, !, ? and a few kana have glyphs with ink (but the space).
  for (const int code : {0x8260, 0x8285, 0x8289, 0x8149, 0x8148, 0x82A0, 0x82A2, 0x82A4, 0x8341}) {
    const auto* glyph = romkit::fixture_glyph(font, static_cast<std::uint16_t>(code));
    ASSERT_NE(glyph, nullptr) << std::hex << code;
    EXPECT_NE(std::count(glyph->begin(), glyph->end(), 15), 0) << std::hex << code;
  }
  const auto* space = romkit::fixture_glyph(font, 0x8140);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(std::count(space->begin(), space->end(), 1), 128);
  EXPECT_EQ(romkit::fixture_glyph(font, font.missing_code), nullptr);
  for (const auto& range : font.ranges) EXPECT_EQ(range.glyphs.size(), range.count);
}

}  // namespace
