#include "game-core/game/field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "field_test_support.hpp"
#include "gba-runtime/ppu/background.hpp"
#include "romkit/fixture.hpp"
#include "romkit/world.hpp"

namespace {

using namespace field_test;
using game::Field;

constexpr platform::Rgb kRed{255, 0, 0};
constexpr platform::Rgb kBlue{0, 0, 255};

std::vector<std::uint8_t> fresh_fixture(romkit::Revision revision = romkit::Revision::R1) {
  return romkit::make_fixture_rom(revision);
}

// A field `columns` x `rows` cells of open ground, the player (a dot) on cell (x, y).
Field open_field(std::size_t columns, std::size_t rows, std::uint64_t x, std::uint64_t y) {
  Field field = grid_field({});
  field.scene.cells.assign(columns * rows, 0);
  field.scene.map = formats::TileMap{std::vector<std::uint16_t>(columns * rows * 4, 0), columns * 2, rows * 2};
  field.objects = {object_at(x, y, 1, game::ObjectBehaviour::PlayerControl)};
  field.sort_objects();
  return field;
}

TEST(FieldCamera, FollowsThePlayerWithinTheMap) {
  struct Case {
    const char* name;
    std::size_t columns, rows;  // cells of 16 pixels
    std::uint64_t x, y;
    std::int32_t offset_x;
    game::CameraPosition expected;
  };
  const Case cases[] = {
      {"a map smaller than the screen stays at (0, 0)", 10, 6, 9, 5, 0, {0, 0}},
      {"8 tiles wider scrolls at most 64 pixels", 19, 10, 18, 0, 0, {64, 0}},
      {"the player 104 pixels from the left edge", 40, 40, 12, 8, 0, {184 - 104, 128 - 64}},
      {"near the top-left corner", 40, 40, 2, 1, 0, {0, 0}},
      {"an offset moves it, held within the map", 40, 40, 12, 8, 0x7FFF0000, {640 - 240, 64}},
      {"a negative offset saturates at 0", 40, 40, 12, 8, -0x7FFF0000, {0, 64}},
  };
  for (const Case& c : cases) {
    Field field = open_field(c.columns, c.rows, c.x, c.y);
    field.camera_offset_x = c.offset_x;
    EXPECT_EQ(field.camera(), c.expected) << c.name;
  }
}

TEST(FieldDraw, BackgroundWrapsAndShowsThroughIndexZero) {
  Field field = grid_field({"..", ".."});
  // Background columns alternate tiles 1 and 2 (bank 0); the main map shows tile 5 in its
  // top-left tile only, elsewhere tile 0 (all index 0).
  for (std::size_t i = 0; i < field.scene.map32.entries.size(); ++i) {
    field.scene.map32.entries[i] = static_cast<std::uint16_t>(i % 2 == 0 ? 1 : 2);
  }
  field.scene.map.entries[0] = 5;
  field.objects = {object_at(0, 0)};
  field.objects[0].active = 0;
  field.background_x = 260 << 16;
  field.sort_objects();
  platform::Frame frame(240, 160, platform::Rgb{9, 9, 9});
  field.draw(frame);
  const auto red = [](unsigned i) { return gba::bgr555_to_rgb(static_cast<std::uint16_t>(i * 2)); };
  // 260 mod 256 = 4: background column 0 starts at -4, column 1 at 4.
  EXPECT_EQ(frame.at(0, 20), red(1));
  EXPECT_EQ(frame.at(3, 20), red(1));
  EXPECT_EQ(frame.at(4, 20), red(2));
  EXPECT_EQ(frame.at(11, 20), red(2));
  EXPECT_EQ(frame.at(12, 20), red(1));
  EXPECT_EQ(frame.at(239, 159), red(1));  // every pixel written, up to the last column
  // The main map's tile 5 covers (0..7, 0..7); the rest shows the background through index 0.
  EXPECT_EQ(frame.at(7, 7), red(5));
  EXPECT_EQ(frame.at(8, 7), red(2));
}

// Where the map's opaque tiles cover the background it is not drawn; the picture must be the one
// both whole layers give.
TEST(FieldDraw, SkippingCoveredBackgroundChangesNothing) {
  Field field = open_field(30, 20, 1, 1);
  field.objects[0].active = 0;
  field.scene.tiles[6].pixels[9] = 0;  // tile 6 has one hole
  for (std::size_t i = 0; i < field.scene.map.entries.size(); ++i) {
    field.scene.map.entries[i] = static_cast<std::uint16_t>(i % 7 == 0 ? 0 : (i % 5 == 0 ? 6 : 5));
  }
  for (std::size_t i = 0; i < field.scene.map32.entries.size(); ++i) {
    field.scene.map32.entries[i] = static_cast<std::uint16_t>((1 + i % 3) | (i % 2) << 12);
  }
  std::vector<std::uint8_t> tile_bytes;
  for (const auto& tile : field.scene.tiles)
    tile_bytes.insert(tile_bytes.end(), tile.pixels.begin(), tile.pixels.end());
  for (const std::int32_t background : {0, 3, 260, 0x7FFF}) {
    for (const std::uint64_t x : {1u, 9u, 17u, 29u}) {
      field.objects[0].stand_on(x, x / 2);
      field.camera_offset_x = static_cast<std::int32_t>(x % 5) << 16;  // cameras off the 8-pixel grid
      field.camera_offset_y = static_cast<std::int32_t>(x % 3) << 16;
      field.background_x = background << 16;
      field.background_y = (background / 3) << 16;
      field.sort_objects();
      platform::Frame drawn(240, 160, platform::Rgb{});
      field.draw(drawn);
      platform::Frame both(240, 160, platform::Rgb{});
      const auto list = field.draw_list();
      gba::draw_background_16(both, field.scene.map32, tile_bytes, field.banks,
                              static_cast<std::uint32_t>(list.background_x),
                              static_cast<std::uint32_t>(list.background_y), false);
      gba::draw_background_16(both, field.scene.map, tile_bytes, field.banks, static_cast<std::uint32_t>(list.camera_x),
                              static_cast<std::uint32_t>(list.camera_y), true);
      EXPECT_EQ(drawn, both) << background << " " << x;
    }
  }
}

TEST(FieldSort, FallingYWithEqualYKeptInOrder) {
  Field field = open_field(10, 6, 1, 1);
  field.objects.push_back(object_at(2, 3));
  field.objects.push_back(object_at(3, 1));  // the same y as the player
  field.draw_order.clear();
  field.sort_objects();
  EXPECT_EQ(field.draw_order, (std::vector<std::uint64_t>{1, 0, 2}));
  // The lower object is painted last, over the others: the draw list runs last to first.
  const auto list = field.draw_list();
  ASSERT_EQ(list.sprites.size(), 3u);
  EXPECT_EQ(list.sprites.front().object, 1u);
  // An object flagged off screen is not moved forward.
  field.objects.push_back(object_at(4, 40));
  field.sort_objects();
  EXPECT_EQ(field.off_screen, (std::vector<std::uint8_t>{0, 0, 0, 1}));
  field.draw_order = {1, 0, 2, 3};
  field.sort_objects();
  EXPECT_EQ(field.draw_order, (std::vector<std::uint64_t>{1, 0, 2, 3}));
}

// The drawing order against the exchange passes done one comparison at a time, over orders with
// ties, inactive objects and objects flagged off screen.
TEST(FieldSort, MatchesTheExchangePassesComparisonByComparison) {
  std::mt19937 random(25);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = 1 + random() % 9;
    Field field = open_field(10, 6, 1, 1);
    field.objects.resize(n, field.objects[0]);
    field.draw_order.resize(n);
    field.off_screen.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      field.objects[k].pos_y = static_cast<std::int32_t>(random() % 4) << 16;
      field.objects[k].active = random() % 5 == 0 ? 0 : 1;
      field.off_screen[k] = random() % 4 == 0 ? 1 : 0;
      field.draw_order[k] = k;
    }
    std::shuffle(field.draw_order.begin(), field.draw_order.end(), random);
    std::vector<std::uint64_t> expected = field.draw_order;
    for (std::size_t i = 0; i < n; ++i) {
      if (field.objects[expected[i]].active == 0) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        const std::uint64_t k = expected[j];
        if (field.objects[k].active == 0 || field.off_screen[k] != 0) continue;
        if (field.objects[expected[i]].pos_y < field.objects[k].pos_y) std::swap(expected[i], expected[j]);
      }
    }
    field.sort_objects();
    ASSERT_EQ(field.draw_order, expected) << "round " << round;
  }
}

TEST(FieldDraw, ObjectsWithoutAShownFrameGiveNoEntry) {
  Field field = open_field(10, 6, 1, 1);
  field.objects.push_back(object_at(3, 3));
  field.objects.push_back(object_at(5, 3));
  field.objects[1].anim_row = 9;  // no such animation
  field.objects[2].active = 0;
  field.sort_objects();
  const auto list = field.draw_list();
  ASSERT_EQ(list.sprites.size(), 1u);
  EXPECT_EQ(list.sprites[0].object, 0u);
}

TEST(FieldDraw, AMirroredFrameLandsThirtyTwoMinusTheAnchorRight) {
  for (const bool mirrored : {false, true}) {
    Field field = open_field(10, 6, 3, 2);  // whole-pixel x = 16 * 3 + 8 - 16 = 40
    field.objects[0].sprite = dot_sprite(mirrored, 10);
    field.sort_objects();
    platform::Frame frame(240, 160, platform::Rgb{});
    field.draw(frame);
    const std::size_t left = mirrored ? 40 + 22 : 40 + 10;
    // The top-left pixel (blue) moves to the right end when mirrored.
    EXPECT_EQ(frame.at(left - 1, 32), gba::bgr555_to_rgb(2));  // background tile 1, bank 0
    EXPECT_EQ(frame.at(left, 32), mirrored ? kRed : kBlue);
    EXPECT_EQ(frame.at(left + 7, 32), mirrored ? kBlue : kRed);
  }
}

TEST(FieldDraw, APaletteSlotInUseColoursTheObject) {
  Field field = open_field(10, 6, 3, 2);
  field.objects[0].palette_slot = 4;
  field.fill_palette_slots();
  field.palette_slots[4].colours[3] = 31 << 5;  // green
  field.sort_objects();
  platform::Frame frame(240, 160, platform::Rgb{});
  field.draw(frame);
  EXPECT_EQ(frame.at(41, 33), (platform::Rgb{0, 255, 0}));
}

// Kept pictures are not trusted past a change of sprite: a sprite given back in the storage it came
// from, with other pixels, is drawn as it now is.
TEST(FieldDraw, ANewSpriteInOldStorageIsDrawnAnew) {
  Field field = open_field(10, 6, 3, 2);
  platform::Frame frame(240, 160, platform::Rgb{});
  field.draw(frame);
  ASSERT_EQ(frame.at(41, 33), kRed);
  extraction::SpriteSheet changed = std::move(*field.objects[0].sprite);
  changed.tiles[0].pixels.fill(5);
  changed.palette.colors[5] = 31 << 5;  // green
  field.set_object_sprite(0, std::move(changed));
  field.draw(frame);
  EXPECT_EQ(frame.at(41, 33), (platform::Rgb{0, 255, 0}));
}

TEST(FieldLoad, TheFirstRoomWithItsObjectsInBothRevisions) {
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = fresh_fixture(revision);
    auto field = Field::load(rom, romkit::first_room::kMap, 5, 2);
    ASSERT_TRUE(field) << fmt::format("{}", field.error());
    EXPECT_EQ(field->map, 4u);
    EXPECT_EQ(field->objects.size(), 6u);
    const game::MapObject& player = field->objects[0];
    EXPECT_EQ(player.cell_x, 5u);
    EXPECT_EQ(player.cell_y, 2u);
    EXPECT_EQ(player.pos_x, (16 * 5 + 8 - 16) << 16);
    EXPECT_EQ(player.pos_y, (16 * 2) << 16);
    EXPECT_EQ(player.behaviour, game::ObjectBehaviour::PlayerControl);
    EXPECT_EQ(player.sprite_number, game::kPlayerSprite);
    EXPECT_FALSE(player.routine);
    EXPECT_EQ(field->objects[romkit::first_room::kChest].is_flag_object, 1u);
    EXPECT_EQ(field->objects[romkit::first_room::kChest].flag_value, romkit::first_room::kChestFlag);
    // The chest's slot carries its sprite's colours.
    EXPECT_EQ(field->palette_slots[2].used, 1u);
    EXPECT_EQ(field->palette_slots[2].colours, field->objects[romkit::first_room::kChest].sprite->palette.colors);
    EXPECT_EQ(field->palette_slots[1].used, 0u);
    EXPECT_EQ(field->banks.size(), 16u);
    EXPECT_EQ(field->draw_order.size(), 6u);
    EXPECT_EQ(field->camera(), (game::CameraPosition{0, 0}));
  }
}

TEST(FieldLoad, FailuresNameWhatFailed) {
  const auto rom = fresh_fixture();
  auto no_map = Field::load(rom, 343, 0, 0);
  ASSERT_FALSE(no_map);
  EXPECT_TRUE(std::holds_alternative<extraction::MapError>(no_map.error().kind));

  // A record naming a sprite past the table fails the objects.
  extraction::MapObjectRecord record;
  record.sprite = 300;
  const std::vector<extraction::MapObjectRecord> records{record};
  auto bad_sprite = Field::build(rom, 4, 0, 0, records);
  ASSERT_FALSE(bad_sprite);
  EXPECT_TRUE(std::holds_alternative<extraction::SpriteError>(bad_sprite.error().kind));
}

TEST(FieldLoad, EveryFixtureMapsPlayerHasTheHerosSprite) {
  // The hero looks the same wherever the player walks: object 0, or the built-in player of a map
  // without objects (the cave).
  const auto rom = fresh_fixture();
  for (const auto& m : romkit::world_fixture().maps) {
    auto field = Field::load(rom, m.n, 1, 1);
    ASSERT_TRUE(field) << m.n << ": " << fmt::format("{}", field.error());
    const auto& player = field->objects.front();
    EXPECT_EQ(player.sprite_number, game::kPlayerSprite) << "map " << m.n;
    ASSERT_TRUE(player.sprite) << "map " << m.n;
    // No other object's colours take the player's palette slot.
    EXPECT_EQ(field->palette_slots[player.palette_slot].colours, player.sprite->palette.colors) << "map " << m.n;
  }
}

TEST(FieldLoad, WithoutRecordsTheBuiltInPlayerStands) {
  const auto rom = fresh_fixture();
  auto field = Field::build(rom, 4, 3, 4, {});
  ASSERT_TRUE(field);
  ASSERT_EQ(field->objects.size(), 1u);
  const auto& player = field->objects[0];
  EXPECT_EQ(player.sprite_number, game::kPlayerSprite);
  EXPECT_TRUE(player.sprite);
  EXPECT_EQ(player.facing, game::kDown);
  EXPECT_EQ(player.cell_x, 3u);
  EXPECT_EQ(player.behaviour, game::ObjectBehaviour::PlayerControl);
}

TEST(FieldLoad, AnExitReloadKeepsTheFieldsOwnStateAndFacesTheExit) {
  const auto rom = fresh_fixture();
  auto field = Field::load(rom, 5, 1, 4);
  ASSERT_TRUE(field);
  field->camera_offset_x = 0x50000;
  field->step_counter = 77;
  field->objects[0].facing = game::kLeft;
  ASSERT_TRUE(field->reload_for_exit(rom, extraction::MapWarp{.map = 6, .x = 2, .y = 4, .extra = std::nullopt}));
  EXPECT_EQ(field->map, 6u);
  EXPECT_EQ(field->objects.size(), 3u);
  EXPECT_EQ(field->objects[0].facing, game::kLeft);
  EXPECT_EQ(field->objects[0].cell_x, 2u);
  EXPECT_EQ(field->camera_offset_x, 0x50000);
  EXPECT_EQ(field->step_counter, 77u);
  ASSERT_TRUE(field->reload_for_exit(rom, extraction::MapWarp{.map = 5, .x = 1, .y = 4, .extra = 3}));
  EXPECT_EQ(field->objects[0].facing, game::kRight);
  // A failure changes nothing.
  const Field before = *field;
  EXPECT_FALSE(field->reload_for_exit(rom, extraction::MapWarp{.map = 400}));
  EXPECT_EQ(field->map, before.map);
  EXPECT_EQ(field->objects.size(), before.objects.size());
}

TEST(FieldDraw, DrawingTwiceGivesTheSameFrame) {
  const auto rom = fresh_fixture();
  auto field = Field::load(rom, 4, 5, 2);
  ASSERT_TRUE(field);
  platform::Frame first(240, 160, platform::Rgb{});
  platform::Frame second(240, 160, platform::Rgb{});
  field->draw(first);
  field->draw(second);
  EXPECT_EQ(first, second);
}

}  // namespace
