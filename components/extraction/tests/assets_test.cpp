/*
 * Tests the asset readers: error display texts and debug forms, the mapping from revision-1 to
 * revision-0 offsets, palette reads ending exactly at the image end, and the bounds of the level
 * and reward tables. Readers run on fixture ROMs of both revisions and on images cut one byte
 * short of an entry.
 */
#include "extraction/assets.hpp"

#include <gtest/gtest.h>

#include "extraction/screen_graphics.hpp"
#include "romkit/pictures.hpp"
#include "support.hpp"

namespace {

using extraction::AssetError;
using extraction::WindowSkinError;
using formats::Lz77Error;
using namespace extraction_test;
namespace picture_offsets = romkit::picture_offsets;

TEST(AssetErrors, ShowTheirTextsAndDebugForms) {
  struct Case {
    AssetError error;
    const char* text;
    const char* debug;
  };
  // Each case pairs an error with its display text and its debug form.
  const Case cases[] = {
      {AssetError::TooShort{175, "title palettes"}, "ROM of 175 bytes is too short for the title palettes",
       R"(TooShort { len: 175, what: "title palettes" })"},
      {AssetError::Lz77{Lz77Error::BadMagic{0xFF}}, "block starts with 0xff, expected 0x10",
       "Lz77(BadMagic { actual: 255 })"},
      {AssetError::Lz77{Lz77Error::Truncated{9}}, "compressed data ends at byte 9 before the block is complete",
       "Lz77(Truncated { offset: 9 })"},
      {AssetError::Lz77{Lz77Error::BadReference{4}}, "back-reference at byte 4 reaches before the output start",
       "Lz77(BadReference { offset: 4 })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
    EXPECT_EQ(extraction::debug_string(c.error), c.debug);
  }
  // Window-skin errors use the same two forms, wrapping the LZ77 error as Tiles.
  const WindowSkinError short_skin = WindowSkinError::TooShort{175};
  EXPECT_EQ(fmt::format("{}", short_skin), "ROM of 175 bytes is too short for the window skin");
  EXPECT_EQ(extraction::debug_string(short_skin), "TooShort { len: 175 }");
  const WindowSkinError tiles = WindowSkinError::Tiles{Lz77Error::BadMagic{0}};
  EXPECT_EQ(fmt::format("{}", tiles), "block starts with 0x00, expected 0x10");
  EXPECT_EQ(extraction::debug_string(tiles), "Tiles(BadMagic { actual: 0 })");
}

// The revision-0 places of the assets, as the cartridge has them.
TEST(AssetOffsets, MoveToTheirRevisionZeroPlaces) {
  // Each pair maps a revision-1 offset to its revision-0 offset, checked against both formats and
  // romkit.
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0x3B9428, 0x3B9310}, {0x6BF9F8, 0x6BF850}, {0x612A0, 0x61188},   {0x5EFE0, 0x5EEC8},   {0x63414, 0x632FC},
      {0x6310C, 0x62FF4},   {0x678C0, 0x677A8},   {0x6640D4, 0x663F30}, {0x663F60, 0x663DBC}, {0x4142B8, 0x4141A0},
      {0x425D58, 0x425C40}, {0x6D4884, 0x6D46E0}, {0x564748, 0x5645A4}, {0x5660C4, 0x565F20}, {0x565F40, 0x565D9C},
      {0x564548, 0x5643A4}, {0x6F6934, 0x6F6790}, {0x6F6BC0, 0x6F6A1C}, {0x6F6BBC, 0x6F6A18}, {0x6D0A64, 0x6D08C0},
      {0x66BB58, 0x66B9B4},
  };
  const auto rom = romkit::make_fixture_rom(romkit::Revision::R0);
  for (const auto& [revision1, revision0] : cases) {
    EXPECT_EQ(formats::rom_offset_for_revision(rom, revision1), revision0) << std::hex << revision1;
    EXPECT_EQ(romkit::revision0_offset(revision1), revision0) << std::hex << revision1;
  }
}

TEST(PaletteAt, ReadsUpToTheImageEndAndNamesWhatDidNotFit) {
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    const auto expected = as_palette(romkit::pictures_fixture().window_skin_colours);
    // This is where the palette lies in this revision's image.
    const std::size_t image_offset =
        romkit::RomBuilder(revision, 0x100).offset_for(picture_offsets::kWindowSkinPalette);

    // The palette read needs 32 bytes, so a cut at +32 still reads and a cut at +31 reports
    // TooShort with the image length and the given name.
    const auto exact = truncated(rom, image_offset + 32);
    EXPECT_EQ(extraction::read_palette_at(exact, picture_offsets::kWindowSkinPalette, "skin").value(), expected);
    const auto short_by_one = truncated(rom, image_offset + 31);
    const auto result = extraction::read_palette_at(short_by_one, picture_offsets::kWindowSkinPalette, "skin");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (AssetError::TooShort{image_offset + 31, "skin"}));
  }
}

TEST(LevelTable, ReadsNinetyNineEntriesInBothRevisions) {
  const auto fixture = romkit::pictures_fixture();
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    // The table has entries 0 to 98, which is 99 in all.
    for (const std::size_t n : {0u, 1u, 50u, 98u})
      EXPECT_EQ(extraction::read_level_experience(rom, n), fixture.levels[n]);
    EXPECT_EQ(extraction::read_level_experience(rom, 99), std::nullopt);  // the image goes on; the table does not
    EXPECT_EQ(extraction::read_level_experience(rom, SIZE_MAX), std::nullopt);
  }
  const auto rom = romkit::make_fixture_rom();
  // Entry 98 takes 4 bytes and ends at kLevelTable + 396. A cut at +395 fails and a cut at +396
  // reads it.
  EXPECT_EQ(extraction::read_level_experience(truncated(rom, picture_offsets::kLevelTable + 4 * 98 + 3), 98),
            std::nullopt);
  EXPECT_EQ(extraction::read_level_experience(truncated(rom, picture_offsets::kLevelTable + 4 * 98 + 4), 98),
            fixture.levels[98]);
}

TEST(RewardTable, TurnsMarkersIntoNothing) {
  using extraction::Reward;
  // Marker values in the fixture read as nullopt fields, while ordinary values, negative money
  // included, come through.
  const Reward expected[] = {
      {.money = 500,
       .name_index = std::nullopt,
       .part = std::nullopt,
       .second_name_index = std::nullopt,
       .item = std::nullopt},
      {.money = -20, .name_index = 255, .part = 7, .second_name_index = 0, .item = 3},
      {.money = 1234, .name_index = 5, .part = 0x0102, .second_name_index = 9, .item = std::nullopt},
  };
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(extraction::read_reward(rom, n), expected[n]) << n;
    EXPECT_EQ(extraction::read_reward(rom, SIZE_MAX / 6), std::nullopt);  // 12n wraps
    // An index a whole image past the start has no entry.
    EXPECT_EQ(extraction::read_reward(rom, rom.size() / 12), std::nullopt);
  }
  const auto rom = romkit::make_fixture_rom();
  // Entry 2 takes 12 bytes and ends at kRewardTable + 36, so a cut at +35 fails.
  EXPECT_EQ(extraction::read_reward(truncated(rom, picture_offsets::kRewardTable + 12 * 2 + 11), 2), std::nullopt);
  EXPECT_EQ(extraction::read_reward(truncated(rom, picture_offsets::kRewardTable + 12 * 2 + 12), 2), expected[2]);
}

}  // namespace
