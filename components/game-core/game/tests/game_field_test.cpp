// The game frame on the field: entering rooms, the field step's camera and objects, and the
// roaming enemies' records kept in the state image.

#include <gtest/gtest.h>

#include "formats/progress.hpp"
#include "game-core/game/game.hpp"
#include "game_test_support.hpp"
#include "romkit/builder.hpp"
#include "romkit/world.hpp"

namespace {

using game::Game;
using game::GameEvent;
using game::GamePhaseKind;
using namespace game_test;
namespace pb = platform::buttons;

Game first_room_game(std::shared_ptr<const std::vector<std::uint8_t>> rom = fixture_rom()) {
  auto made = Game::new_in_first_room(std::move(rom));
  if (!made) {
    ADD_FAILURE() << fmt::format("{}", made.error());
    std::abort();
  }
  return std::move(*made);
}

TEST(GameField, HoldingRightWalksACellPerSixteenStepsUpToTheWall) {
  Game game = first_room_game();
  ASSERT_TRUE(game.step(press(pb::right)));  // acts in the next step
  const auto& player = [&]() -> const game::MapObject& { return game.field()->objects[0]; };
  for (std::uint64_t cell = 6; cell <= 10; ++cell) {
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(game.step(press(pb::right)));
    EXPECT_EQ(player().cell_x, cell);
    EXPECT_FALSE(player().is_moving()) << cell;
  }
  // The next cell holds the wall event 0x12: the player stays and the screen fades out.
  for (int i = 0; i < 40 && !game.pending_exit(); ++i) ASSERT_TRUE(game.step(press(pb::right)));
  EXPECT_EQ(player().cell_x, 10u);
  EXPECT_EQ(player().facing, game::kRight);
  EXPECT_EQ(game.pending_exit(), (game::PendingExit{romkit::first_room::kWallExit, true}));
  // The camera has followed the player: its pixel x 16 * 10 - 8 = 152 lies past 104.
  EXPECT_EQ(game.camera_memory(), (game::CameraMemory{true, 152 - 104, 0}));
  // After the fade the wall event's exit leads into the west meadow.
  for (int i = 0; i < 60 && game.field()->map == romkit::first_room::kMap; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.field()->map, 6u);
  EXPECT_FALSE(game.pending_exit().has_value());
}

TEST(GameField, TheBackgroundScrollsWithTheCameraAndDrifts) {
  Game game = first_room_game();
  ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.scroll_x(), 0x1000);  // the first update has no camera to compare with
  // Three cells right (the press of step n acts in step n + 1), then standing.
  for (int i = 2; i <= 34; ++i) ASSERT_TRUE(game.step(press(pb::right)));
  for (int i = 35; i <= 51; ++i) ASSERT_TRUE(game.step({}));
  // The player's x went from 72 to 120: the camera from 0 to 16, added to 51 steps of drift.
  EXPECT_EQ(game.field()->objects[0].cell_x, 8u);
  EXPECT_EQ(game.scroll_x(), 51 * 0x1000 + (16 << 16));
  EXPECT_EQ(game.scroll_y(), 0);
  EXPECT_EQ(game.field()->background_x, game.scroll_x());
}

TEST(GameField, ANewGameEntersTheFirstRoomWithMapEntered) {
  Game game = first_room_game();
  const auto log = record(game);
  ASSERT_TRUE(game.enter_room(4, 5, 2));
  EXPECT_EQ(events_of<GameEvent::MapEntered>(*log), (std::vector<GameEvent::MapEntered>{{5, 2, 4}}));
  EXPECT_FALSE(game.camera_memory().valid);
}

TEST(GameField, AFailedEntryKeepsTheOldFieldAndPhase) {
  Game game = first_room_game();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(game.step(press(pb::down)));
  const game::Field before = *game.field();
  const auto log = record(game);
  const auto failed = game.enter_room(400, 0, 0);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<game::GameError::Field>(failed.error().kind));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Field);
  EXPECT_EQ(game.field()->map, 4u);
  EXPECT_EQ(game.field()->objects[0].pos_y, before.objects[0].pos_y);
  EXPECT_TRUE(events_of<GameEvent::MapEntered>(*log).empty());
}

TEST(GameField, AFlagObjectWhoseFlagIsOnShowsItsSecondRowAtOnce) {
  Game game = first_room_game();
  EXPECT_EQ(game.field()->objects[romkit::first_room::kChest].anim_row, 0u);
  game.windows().set_flag(romkit::first_room::kChestFlag + 30, true);
  ASSERT_TRUE(game.enter_room(4, 5, 2));
  EXPECT_EQ(game.field()->objects[romkit::first_room::kChest].anim_row, 1u);
}

// --- Roaming enemies ------------------------------------------------------------------------------

TEST(GameField, EnteringARoamingAreaRollsItsEnemiesOnceUntilTheAreaChanges) {
  Game game = first_room_game();
  ASSERT_TRUE(game.enter_room(5, 1, 4));
  // Map 5: two enemies and a chest; map 6: one enemy and a chest.
  EXPECT_EQ(game.area_enemies().area, 3u);
  EXPECT_EQ(game.area_enemies().entries.size(), 3u);
  EXPECT_EQ(game.state_image()[2], 3u);
  EXPECT_EQ(game.state_image()[3], 2u);
  const auto records = formats::read_map_state_records(game.state_image());
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].map, 5u);
  EXPECT_EQ(records[2].word4, 1u);  // the chest keeps its own sprite number
  EXPECT_EQ(records[3].map, 6u);
  // The enemies show the sprite of their entry's leading enemy and stand where their records say.
  const auto& enemy = game.field()->objects[1];
  EXPECT_EQ(enemy.state_record, std::optional<std::uint64_t>{0});
  EXPECT_EQ(enemy.base_sprite_number, records[0].word4);
  EXPECT_EQ(enemy.behaviour, game::ObjectBehaviour::Chasing);

  // An enemy walks; its record follows. Another map of the area keeps the records.
  auto moved = records;
  moved[1].column = 12;
  std::vector<std::uint8_t> image = game.state_image();
  formats::write_map_state_records(image, moved);
  game.field()->objects[2].state_record = 1;
  game.field()->objects[2].stand_on(12, 1);
  game.field()->objects[2].start_step(game::kRight, game::kWalkSpeed);
  game.field()->store_object_cells(image);
  EXPECT_EQ(formats::read_map_state_records(image)[1].column, 12u);  // the cell it leaves
  ASSERT_TRUE(game.enter_room(6, 1, 4));
  EXPECT_EQ(formats::read_map_state_records(game.state_image()), records);

  // Another area and back: rolled again (the generator has moved on).
  const auto entries = game.area_enemies().entries;
  ASSERT_TRUE(game.enter_room(4, 5, 2));
  EXPECT_TRUE(formats::read_map_state_records(game.state_image()).empty());
  ASSERT_TRUE(game.enter_room(5, 1, 4));
  EXPECT_EQ(formats::read_map_state_records(game.state_image()).size(), 5u);
}

TEST(MapStates, OnlyMovingObjectsWithARecordWriteTheirCells) {
  const auto rom = fixture_rom();
  auto field = game::Field::load(*rom, 5, 1, 4);
  ASSERT_TRUE(field);
  std::vector<std::uint8_t> state(16144, 0);
  std::vector<formats::MapStateRecord> records(3, formats::MapStateRecord{.map = 5, .flag = true});
  formats::write_map_state_records(state, records);
  field->objects[1].state_record = 0;  // stands
  field->objects[2].state_record = 1;  // walks from (300, 2): its cell is capped at 255
  field->objects[2].stand_on(300, 2);
  field->objects[2].start_step(game::kDown, game::kWalkSpeed);
  field->objects[3].start_step(game::kDown, game::kWalkSpeed);  // walks without a record
  field->store_object_cells(state);
  const auto stored = formats::read_map_state_records(state);
  EXPECT_EQ(stored[0], records[0]);
  EXPECT_EQ(stored[1].column, 255u);
  EXPECT_EQ(stored[1].row, 2u);
  EXPECT_EQ(stored[2], records[2]);
}

// A fixture with two extra roaming maps: map 7 (area 9) of 130 enemies without an encounter table,
// map 8 (area 10) of 210 chests.
std::shared_ptr<const std::vector<std::uint8_t>> crowded_rom() {
  romkit::RomBuilder builder;
  romkit::build_fixture(builder);
  romkit::MapDescription enemies{.n = 7, .scene = 1, .encounters = 0x8009, .cell_size = 2};
  romkit::MapDescription chests{.n = 8, .scene = 1, .encounters = 0x800A, .cell_size = 2};
  enemies.objects.push_back({.sprite = 152, .x = 1, .y = 1, .kind = 1});
  chests.objects.push_back({.sprite = 152, .x = 1, .y = 1, .kind = 1});
  for (std::uint16_t i = 0; i < 130; ++i) enemies.objects.push_back({.sprite = 0x0001, .x = i, .y = 2, .kind = 1});
  for (std::uint16_t i = 0; i < 210; ++i) chests.objects.push_back({.sprite = 1, .x = i, .y = 3, .mode = 2});
  romkit::place_map(builder, enemies);
  romkit::place_map(builder, chests);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(builder).take());
}

TEST(MapStates, The128thEnemyHasNoSpriteAndAMissingTableGivesAnAllZeroEntry) {
  const auto rom = crowded_rom();
  game::AreaEnemies enemies;
  std::vector<std::uint8_t> state(16144, 0);
  game::roll_area_enemies(enemies, *rom, state, 9, 0);
  ASSERT_EQ(enemies.entries.size(), 130u);
  EXPECT_EQ(enemies.entries[5], extraction::EncounterEntry{});
  const auto records = formats::read_map_state_records(state);
  ASSERT_EQ(records.size(), 130u);
  EXPECT_EQ(records[126].word4, 21u);  // the all-zero entry's leading pair names a kind-21 enemy
  EXPECT_EQ(records[127].word4, 255u);
  EXPECT_EQ(records[129].word6, 129u);
  // An area without maps leaves an empty list.
  game::roll_area_enemies(enemies, *rom, state, 99, 0);
  EXPECT_TRUE(formats::read_map_state_records(state).empty());
}

TEST(MapStates, RecordsPastTheTwoHundredthHideTheirObjects) {
  Game game = first_room_game(crowded_rom());
  ASSERT_TRUE(game.enter_room(8, 1, 1));
  const auto& objects = game.field()->objects;
  ASSERT_EQ(objects.size(), 211u);
  EXPECT_EQ(objects[200].active, 1u);
  EXPECT_EQ(objects[200].state_record, std::optional<std::uint64_t>{199});
  EXPECT_EQ(objects[201].active, 0u);
  EXPECT_FALSE(objects[201].state_record);
  EXPECT_EQ(objects[210].active, 0u);
}

TEST(MapStates, ASavedRecordNamingABadSpriteFailsTheEntry) {
  Game game = first_room_game();
  ASSERT_TRUE(game.enter_room(5, 1, 4));
  std::vector<std::uint8_t> image = game.state_image();
  auto records = formats::read_map_state_records(image);
  records[0].word4 = 400;
  formats::write_map_state_records(image, records);
  auto field = game::Field::load(*fixture_rom(), 5, 1, 4);
  ASSERT_TRUE(field);
  const auto applied = field->apply_map_states(*fixture_rom(), image, 5);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), extraction::SpriteError(extraction::SpriteError::NoSuchSprite{400}));
}

}  // namespace
