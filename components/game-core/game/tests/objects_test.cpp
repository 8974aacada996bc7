#include "game-core/game/objects.hpp"

#include <gtest/gtest.h>

#include "field_test_support.hpp"
#include "romkit/fixture.hpp"
#include "romkit/world.hpp"

namespace {

using namespace field_test;
using game::Field;
using game::FieldEvent;
using game::ObjectBehaviour;
namespace pb = platform::buttons;
namespace room = romkit::first_room;

platform::ButtonSet held_buttons(std::initializer_list<platform::Button> list) {
  platform::ButtonSet set;
  for (const auto b : list) set.insert(b);
  return set;
}

// An open 12 x 8 field with the player (kind 1) on (3, 3).
Field objects_field() {
  Field field = grid_field({
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
  });
  field.objects = {object_at(3, 3, 1, ObjectBehaviour::PlayerControl)};
  field.sort_objects();
  return field;
}

TEST(Objects, UpAndRightTogetherWalkUpAndBAloneStays) {
  Field field = objects_field();
  EXPECT_EQ(field.step_objects(held_buttons({pb::b})), FieldEvent{});
  EXPECT_FALSE(field.objects[0].is_moving());
  field.step_objects(held_buttons({pb::up, pb::right}));
  EXPECT_EQ(field.objects[0].moving, game::kUp);
  EXPECT_EQ(field.objects[0].cell_y, 2u);
  EXPECT_EQ(field.objects[0].cell_x, 3u);
}

// Frame by frame: when the previous cell catches up and when the step ends.
TEST(Objects, AStepTakesSixteenFramesWalkingAndEightRunning) {
  struct Case {
    std::initializer_list<platform::Button> buttons;
    int frames;
    int previous_cell_frame;
  };
  for (const Case& c : {Case{{pb::right}, 16, 9}, Case{{pb::right, pb::b}, 8, 5}}) {
    Field field = objects_field();
    const std::int32_t start_x = field.objects[0].pos_x;
    for (int frame = 1; frame <= c.frames; ++frame) {
      field.step_objects(frame == 1 ? held_buttons(c.buttons) : held_buttons({}));
      const auto& p = field.objects[0];
      EXPECT_EQ(p.prev_x, frame < c.previous_cell_frame ? 3u : 4u) << "frame " << frame;
      EXPECT_EQ(p.is_moving(), frame < c.frames) << "frame " << frame;
    }
    EXPECT_EQ(field.objects[0].pos_x, start_x + (16 << 16));
    EXPECT_EQ(field.objects[0].anim_row, game::kRight);
  }
}

TEST(Objects, BlockedCellsWallsFrontEventsAndObjectsRefuseTheMove) {
  Field field = grid_field({
      "..w..",
      ".#f..",
      ".....",
      ".....",
  });
  // Feet are one row below the cell: the player's on (2, 2), object 1's on (3, 2).
  field.objects = {object_at(2, 1, 1, ObjectBehaviour::PlayerControl), object_at(3, 1)};
  field.sort_objects();
  EXPECT_EQ(field.step_objects(held_buttons({pb::up})), FieldEvent(FieldEvent::Front{5}));
  EXPECT_FALSE(field.objects[0].is_moving());
  EXPECT_EQ(field.objects[0].facing, game::kUp);
  EXPECT_FALSE(field.can_move(0, game::kRight, false));  // object 1 stands there
  EXPECT_TRUE(field.can_move(0, game::kLeft, false));
  field.objects[0].stand_on(1, 1);
  EXPECT_FALSE(field.can_move(0, game::kUp, false));  // the blocked cell
  field.objects[0].stand_on(2, 0);                    // feet on the front event; above them the wall event 0x12
  EXPECT_EQ(field.step_objects(held_buttons({pb::up})), FieldEvent(FieldEvent::Wall{0x12}));
  field.objects[0].stand_on(0, 0);
  EXPECT_FALSE(field.can_move(0, game::kLeft, false));  // off the grid's low edge
}

TEST(Objects, TalkingAcrossTheCounterAndToPeopleWhoCannotTalk) {
  const auto rom = romkit::make_fixture_rom();
  struct Case {
    const char* name;
    std::uint64_t x, y;  // the player's cell, facing up
    FieldEvent expected;
    std::size_t person;
    std::uint8_t person_facing;
  };
  const Case cases[] = {
      {"the clerk behind the counter", 4, 5,
       FieldEvent::Talk{room::kClerk, extraction::ObjectRoutine::Number{room::kClerkMessage}}, room::kClerk,
       game::kDown},
      {"kind 5 ignores the player", 2, 9, FieldEvent{}, room::kSilent, game::kRight},
      {"no routine: turns, starts nothing", 7, 9, FieldEvent{}, room::kBystander, game::kDown},
      {"the chest is a flag object", 16, 4, FieldEvent::FlagObject{room::kChest, room::kChestFlag}, room::kChest,
       game::kUp},
  };
  for (const Case& c : cases) {
    auto field = Field::load(rom, room::kMap, c.x, c.y);
    ASSERT_TRUE(field);
    field->objects[0].turn_to(game::kUp);
    EXPECT_EQ(field->step_objects(held_buttons({pb::a})), c.expected) << c.name;
    EXPECT_FALSE(field->objects[0].is_moving()) << c.name;
    EXPECT_EQ(field->objects[c.person].facing, c.person_facing) << c.name;
    // Holding A gives no second press.
    EXPECT_EQ(field->step_objects(held_buttons({pb::a})), FieldEvent{}) << c.name;
  }
}

// A counter two cells deep, built by hand: A searches on over every counter cell, and only over
// counter cells.
TEST(Objects, TalkingSearchesPastEveryCounterCell) {
  Field field = grid_field({
      "....",
      "....",
      ".C..",
      ".C..",
      "....",
      "....",
  });
  // Feet one row below the cell: the person's on (1, 1), the player's on (1, 4).
  const extraction::ObjectRoutine routine{extraction::ObjectRoutine::Number{7}};
  field.objects = {object_at(1, 3, 1, ObjectBehaviour::PlayerControl), object_at(1, 0, 0)};
  field.objects[1].routine = routine;
  field.sort_objects();
  field.objects[0].turn_to(game::kUp);
  EXPECT_EQ(field.step_objects(held_buttons({pb::a})), FieldEvent(FieldEvent::Talk{1, routine}));
  EXPECT_EQ(field.objects[1].facing, game::kDown);
  // One open cell between the player and the counter: nobody is found.
  field.objects[0].stand_on(1, 4);
  field.objects[1].turn_to(game::kLeft);
  EXPECT_EQ(field.step_objects(held_buttons({})), FieldEvent{});
  EXPECT_EQ(field.step_objects(held_buttons({pb::a})), FieldEvent{});
  EXPECT_EQ(field.objects[1].facing, game::kLeft);
}

TEST(Objects, ABlockedWandererWaitsUpTo127Frames) {
  Field field = grid_field({
      "#####",
      "#...#",
      "#####",
  });
  field.objects = {object_at(3, 0, 1, ObjectBehaviour::PlayerControl), object_at(1, 0, 0, ObjectBehaviour::Wandering)};
  field.objects[0].stand_on(3, 0);  // the player's feet on (3, 1) close the way right
  field.objects[1].stand_on(1, 0);  // feet on (1, 1); (2, 1) lies free
  field.sort_objects();
  // Draws from a known generator: the seeded draw picks the direction, the next one the wait.
  for (const std::uint16_t seed : {std::uint16_t{0}, std::uint16_t{17}, std::uint16_t{4000}, std::uint16_t{65535}}) {
    field.rng = base::Rng16{seed, 3};
    field.objects[1].wander_wait = 0;
    field.objects[1].stand_on(1, 0);
    base::Rng16 expected = field.rng;
    const auto step_counter = static_cast<std::uint16_t>(field.step_counter + 1);
    const auto direction = static_cast<std::uint8_t>(expected.seeded(step_counter) >> 14);
    field.step_objects({});
    EXPECT_EQ(field.objects[1].facing, direction);
    if (direction == game::kRight) {
      EXPECT_TRUE(field.objects[1].is_moving());
    } else {
      EXPECT_EQ(field.objects[1].wander_wait, expected.next(step_counter) % 128);
      // It waits that many frames before trying again.
      const std::uint16_t wait = field.objects[1].wander_wait;
      for (std::uint16_t i = 0; i < wait; ++i) field.step_objects({});
      EXPECT_EQ(field.objects[1].wander_wait, 0);
    }
  }
}

TEST(Objects, EnemiesTouchThePlayerAndThePlayerTouchesThem) {
  Field field = objects_field();
  field.objects.push_back(object_at(4, 3, 1, ObjectBehaviour::Standing));
  field.sort_objects();
  EXPECT_EQ(field.step_objects(held_buttons({pb::right})), FieldEvent(FieldEvent::Touch{1}));
  EXPECT_EQ(field.objects[1].facing, game::kLeft);
  field.touch_suppressed = 1;
  EXPECT_EQ(field.step_objects(held_buttons({pb::right})), FieldEvent{});
  field.touch_suppressed = 0;
  // A chaser next to the player that cannot step into it touches it.
  field.objects[1].behaviour = ObjectBehaviour::Chasing;
  field.rng = base::Rng16{0x8000, 0};  // the first draw is far above 4,096: it heads for the player
  EXPECT_EQ(field.step_objects({}), FieldEvent(FieldEvent::Touch{1}));
  EXPECT_EQ(field.objects[0].facing, game::kRight);
  EXPECT_EQ(field.objects[1].facing, game::kLeft);
}

TEST(Objects, RestrictedTerrainSwapsTheSpriteWhenAllowed) {
  Field field = grid_field({"...6.."});
  field.scene.cells.insert(field.scene.cells.end(), {0, 0, 0, 6, 0, 0});  // the feet row
  field.scene.map.height = 4;
  field.scene.map.entries.resize(12 * 4);
  field.objects = {object_at(2, 0, 1, ObjectBehaviour::PlayerControl)};
  field.sort_objects();
  EXPECT_FALSE(field.can_move(0, game::kRight, false));
  field.restricted_terrain_allowed = 1;
  EXPECT_EQ(field.step_objects(held_buttons({pb::right})), FieldEvent(FieldEvent::SwapSprite{150}));
  EXPECT_EQ(field.sounds, (std::vector<std::uint16_t>{game::kSoundTerrainSwap}));
  for (int i = 0; i < 16; ++i) field.step_objects({});
  EXPECT_EQ(field.step_objects(held_buttons({pb::right})), FieldEvent(FieldEvent::SwapSprite{0}));
}

TEST(Objects, PlayOnceEndsOnItsLastFrameALoopNever) {
  game::MapObject o = object_at(0, 0);
  o.sprite->frames.push_back(o.sprite->frames[0]);
  o.sprite->animations[0].steps = {{0, 4}, {1, 4}};
  o.anim_row = 0;
  o.anim_shift = 0;
  o.first_step_own_shift = 0;
  for (std::uint32_t counter : {0u, 3u, 4u, 7u, 8u, 100u}) {
    o.anim_counter = counter;
    o.play_once = 0;
    EXPECT_FALSE(o.animation_finished()) << counter;
    EXPECT_EQ(o.current_frame(), counter % 8 < 4 ? 0u : 1u) << counter;
    o.play_once = 1;
    EXPECT_EQ(o.animation_finished(), counter >= 8) << counter;
    if (counter >= 8) {
      EXPECT_EQ(o.current_frame(), 1u) << counter;
    }
  }
  // The first showing counts as time 0 throughout; later times run on from the first step's end.
  o.play_once = 0;
  o.anim_counter = 3;
  EXPECT_FALSE(o.step_ends_now(0));
  o.anim_counter = 7;
  EXPECT_TRUE(o.step_ends_now(1));
  o.anim_counter = 11;
  EXPECT_TRUE(o.step_ends_now(0));
  EXPECT_FALSE(o.step_ends_now(1));
  // A fixed step, a missing row, no sprite.
  o.frame_mode = 1;
  o.fixed_step = 9;
  EXPECT_EQ(o.current_frame(), 1u);
  o.anim_row = 12;
  EXPECT_EQ(o.current_frame(), std::nullopt);
  o.sprite.reset();
  EXPECT_TRUE(o.animation_finished());
}

TEST(Objects, AShiftedFirstStepAndDurationsUnderTheShift) {
  game::MapObject o = object_at(0, 0);
  o.sprite->frames.push_back(o.sprite->frames[0]);
  o.sprite->animations[0].steps = {{0, 8}, {1, 8}};
  o.anim_row = 0;
  o.anim_shift = 1;  // steps of 4 frames
  o.first_step_own_shift = 1;
  o.first_step_shift = 2;  // the first showing lasts 2 frames
  o.anim_counter = 1;
  EXPECT_EQ(o.current_frame(), 0u);
  o.anim_counter = 2;
  EXPECT_EQ(o.current_frame(), 1u);
  o.anim_counter = 6;
  EXPECT_EQ(o.current_frame(), 0u);
}

TEST(Objects, CellsUpTo65535WrapWithoutOverflow) {
  Field field = objects_field();
  field.objects.push_back(object_at(5, 5, 0, ObjectBehaviour::Wandering));
  field.place_object(0, 65535, 65535);
  field.place_object(1, 65534, 65535);
  field.objects[1].cell_size = 0xFFFFFFFF;
  field.objects[1].start_step(game::kRight, 1);
  for (int i = 0; i < 4; ++i) field.step_objects(held_buttons({pb::left}));
  field.shift_player(0x7FFFFFFF, 0x7FFFFFFF, true);
  platform::Frame frame(240, 160, platform::Rgb{});
  field.draw(frame);
  const auto camera = field.camera();
  EXPECT_LE(camera.x, 8 * 24u - 240u + 240u);
}

TEST(Objects, PlacingThePlayerKeepsTheCamera) {
  Field field = grid_field({"........................................"});
  field.scene.map.height = 40;
  field.scene.map.entries.resize(80 * 40);
  field.objects = {object_at(20, 10, 1, ObjectBehaviour::PlayerControl)};
  const auto before = field.camera();
  field.place_object(0, 3, 2);
  EXPECT_EQ(field.camera(), before);
  field.shift_player(16 << 16, 0, true);
  EXPECT_EQ(field.camera().x, before.x + 16);
}

TEST(Objects, VanishingChangesSpriteThenLeaves) {
  Field field = objects_field();
  field.objects.push_back(object_at(6, 3));
  auto other = dot_sprite();
  other.palette.colors[3] = 7;
  other.animations[0].steps = {{0, 2}};
  field.make_vanish(1, other);
  field.objects[1].sprite->animations[field.objects[1].facing].steps = {{0, 2}};
  // One frame of the old animation (2 under shift 1), the change with sound 90, one frame more.
  std::vector<std::int16_t> codes;
  for (int i = 0; i < 4; ++i) codes.push_back(field.step_objects({}).code());
  EXPECT_EQ(codes, (std::vector<std::int16_t>{-1, -1, 7, -1}));
  EXPECT_EQ(field.sounds, (std::vector<std::uint16_t>{game::kSoundVanish}));
  EXPECT_EQ(field.palette_slots[0].colours[3], 7);
  EXPECT_EQ(field.objects[1].active, 0);
  EXPECT_EQ(field.objects[1].behaviour, ObjectBehaviour::Standing);
}

}  // namespace
