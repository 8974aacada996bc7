#include "extraction/tellan_formation.hpp"

#include <gtest/gtest.h>

#include "extraction/tellan_party_members.hpp"
#include "romkit/battle.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/formation.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "support.hpp"

namespace {

using extraction::MapError;
using extraction::MapObjectRecord;
using extraction::PartyScene;
using extraction::SlotPosition;
using romkit::GameStateBuilder;
using namespace extraction_test;
namespace formation_offsets = romkit::formation_offsets;
using State = std::vector<std::uint8_t>;

MapObjectRecord as_record(const romkit::MapObject& o) {
  MapObjectRecord r{.sprite = o.sprite, .palette_slot = o.palette_slot, .x = o.x, .y = o.y};
  if (o.routine != 0x80000000) r.routine = static_cast<std::int32_t>(o.routine);
  r.mode = o.mode;
  r.param = o.param;
  r.facing = o.facing;
  r.kind = o.kind;
  return r;
}

// A state whose characters stand in the given slots (slot, character), each with a unit of kind 15,
// placed by the formation rules.
State formation_of(std::initializer_list<std::pair<std::size_t, std::uint8_t>> members) {
  GameStateBuilder builder;
  builder.empty_party();
  std::uint8_t unit = 0;
  for (const auto& [slot, character] : members) {
    builder.unit(unit, {.use_flags = 0x05, .kind = 15}).character(character, 0x0003, unit);
    ++unit;
  }
  State state = std::move(builder).take();
  for (const auto& [slot, character] : members) extraction::place_in_formation(state, slot, character);
  return state;
}

TEST(PartyScenes, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::formation_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto& rom = fixture_rom(revision);
    const auto first = extraction::read_party_scene(rom, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->object_count, 2u);  // 47 bytes: two objects and seven loose bytes
    EXPECT_GE(first->objects, 0x08000000u);
    EXPECT_EQ(*first, (PartyScene{2, first->objects, 8, 7, 61, true, 0x0123, 2}));
    const auto empty = extraction::read_party_scene(rom, 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->object_count, 0u);
    EXPECT_EQ(empty->c_value, 65535);
    EXPECT_FALSE(empty->has_b_value);
    EXPECT_EQ(extraction::read_party_scene(rom, 2)->objects, 0x07000000u);
    EXPECT_EQ(extraction::read_party_scene(rom, 3), std::nullopt);  // C +4 is 65,536
    const auto last = extraction::read_party_scene(rom, 14);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (PartyScene{1, last->objects, 0xFFFF, 0, 0, true, 0xFFFF, 255}));
    EXPECT_EQ(extraction::read_party_scene(rom, 15), std::nullopt);

    // The scene's own objects, and nothing more with an empty formation.
    const State nobody = GameStateBuilder().empty_party().bytes();
    const auto objects = extraction::build_party_map_objects(rom, nobody, 0);
    ASSERT_TRUE(objects) << fmt::format("{}", objects.error());
    EXPECT_EQ(*objects,
              (std::vector<MapObjectRecord>{as_record(f.scenes[0].objects[0]), as_record(f.scenes[0].objects[1])}));
    const auto none = extraction::build_party_map_objects(rom, nobody, 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
}

TEST(PartyScenes, OneObjectPerFormationUnitOnTheTriangle) {
  const auto f = romkit::formation_fixture();
  const auto& t = f.party_template;
  struct Case {
    const char* name;
    State state;
    std::vector<std::pair<std::size_t, std::uint8_t>> expected;  // position entry, character
  };
  const Case cases[] = {
      {"one unit", formation_of({{0, 7}}), {{0, 7}}},
      {"slots 1 and 4, in slot order", formation_of({{4, 0}, {1, 3}}), {{1, 3}, {2, 0}}},
      {"three", formation_of({{5, 1}, {0, 2}, {3, 86}}), {{3, 2}, {4, 86}, {5, 1}}},
      {"six",
       formation_of({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}),
       {{15, 0}, {16, 1}, {17, 2}, {18, 3}, {19, 4}, {20, 5}}},
  };
  for (const auto revision : kRevisions) {
    const auto& rom = fixture_rom(revision);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const auto objects = extraction::build_party_map_objects(rom, c.state, 14);
      ASSERT_TRUE(objects) << fmt::format("{}", objects.error());
      std::vector<MapObjectRecord> expected{as_record(f.scenes[4].objects[0])};
      for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const auto& [entry, character] = c.expected[i];
        MapObjectRecord o{.sprite = static_cast<std::uint16_t>(0x8098 + character),
                          .palette_slot = static_cast<std::uint16_t>(1 + i),
                          .x = f.positions[entry][0],
                          .y = f.positions[entry][1],
                          .routine = static_cast<std::int32_t>(t.routine),
                          .mode = t.mode,
                          .param = t.param,
                          .facing = 2,
                          .kind = t.kind};
        expected.push_back(o);
      }
      EXPECT_EQ(*objects, expected);
    }
  }
}

TEST(PartyScenes, MissingScenesAndObjectsAreMapErrors) {
  const auto& rom = fixture_rom(romkit::Revision::R1);
  const State state = formation_of({{1, 0}});
  EXPECT_EQ(extraction::build_party_map_objects(rom, state, 15).error(), (MapError::TooShort{rom.size(), 152}));
  EXPECT_EQ(extraction::build_party_map_objects(rom, state, 3).error(), (MapError::TooShort{rom.size(), 152}));
  // A refused object pointer is read_map_objects_at's failure, naming map 0.
  EXPECT_EQ(extraction::build_party_map_objects(rom, state, 2).error(), (MapError::TooShort{rom.size(), 0}));
  const CutImage cut(rom, formation_offsets::kSceneTableC + 8 * 14 + 7);
  EXPECT_EQ(extraction::build_party_map_objects(cut, state, 14).error(),
            (MapError::TooShort{formation_offsets::kSceneTableC + 8 * 14 + 7, 152}));
}

// Scene 5 written by hand: table A at 0x668E7C + 60, B at 0x6690AC + 20, C at 0x669214 + 40; the
// template at 0x668E68 and position entries 1 and 2 at 0x32AED8.
TEST(PartyScenes, HandWrittenScene) {
  HandImage rom(0x670000);
  rom.u16(0x668E7C + 60, 3).u16(0x668E7C + 62, 4).pointer(0x668E7C + 64, 0x1000).u32(0x668E7C + 68, 39);
  rom.u16(0x6690AC + 20, 0);
  rom.put(0x669214 + 40, {9}).u32(0x669214 + 44, 0xFFFF);
  // One scene object (39 bytes: one whole record).
  rom.u16(0x1000, 0x0011).u16(0x1004, 6).u16(0x1006, 7).u32(0x1008, 0x80000000).u16(0x1000 + 18, 1);
  // Template: routine -5, mode 2, param 0x0303, facing 0, kind 3.
  rom.u16(0x668E68, 0xFFFF).u32(0x668E68 + 8, 0xFFFFFFFB).u16(0x668E68 + 12, 2).u16(0x668E68 + 14, 0x0303);
  rom.u16(0x668E68 + 18, 3);
  rom.u16(0x32AED4 + 4, 21).u16(0x32AED4 + 6, 22).u16(0x32AED4 + 8, 23).u16(0x32AED4 + 10, 24);

  const auto scene = extraction::read_party_scene(rom, 5);
  EXPECT_EQ(scene, (PartyScene{1, 0x08001000, 3, 4, 0xFFFF, false, 0, 9}));
  // Slot 2 holds character 5, slot 3 character 200 (stored as is).
  State state = GameStateBuilder().empty_party().formation(2, 0, 5).formation(3, 1, 200).bytes();
  const auto objects = extraction::build_party_map_objects(rom, state, 5);
  ASSERT_TRUE(objects) << fmt::format("{}", objects.error());
  ASSERT_EQ(objects->size(), 3u);
  EXPECT_EQ((*objects)[0].sprite, 0x0011);
  EXPECT_EQ((*objects)[0].routine, std::nullopt);
  const MapObjectRecord second{.sprite = 0x809D,
                               .palette_slot = 1,
                               .x = 21,
                               .y = 22,
                               .routine = -5,
                               .mode = 2,
                               .param = 0x0303,
                               .facing = 2,
                               .kind = 3};
  const MapObjectRecord third{.sprite = 0x8160,
                              .palette_slot = 2,
                              .x = 23,
                              .y = 24,
                              .routine = -5,
                              .mode = 2,
                              .param = 0x0303,
                              .facing = 2,
                              .kind = 3};
  EXPECT_EQ((*objects)[1], second);
  EXPECT_EQ((*objects)[2], third);
}

TEST(PartyScenes, PartyObjectsShowTheirCharactersKinds) {
  // Character 0 has unit 2 (kind 0x0115), character 1 unit 3 (kind 0x01FF: low byte 255), character
  // 4 none.
  const State state = GameStateBuilder()
                          .empty_party()
                          .unit(2, {.kind = 0x0115})
                          .unit(3, {.kind = 0x01FF})
                          .character(0, 3, 2)
                          .character(1, 3, 3)
                          .bytes();
  const State nobody = GameStateBuilder().empty_party().bytes();
  struct Case {
    const State& state;
    std::uint16_t value;
    std::uint16_t kind;
  };
  const Case cases[] = {
      {state, 0x8098, 0x15},  // character 0's unit's low byte
      {nobody, 0x8098, 57},   // character 0 without a unit
      {state, 0x0098, 152},   // no bit 15: unchanged
      {state, 0x8099, 70},    // character 1's unit kind has low byte 255
      {nobody, 0x809A, 70},   // 154
      {nobody, 0x809B, 70},   // 155
      {nobody, 0x809C, 156},  // character 4: any other value stays
      {state, 0x0005, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(extraction::resolve_party_vorak_kind(c.state, c.value), c.kind) << c.value;
  // An image too short for the character's entry falls back too.
  EXPECT_EQ(extraction::resolve_party_vorak_kind(std::span(state).first(100), 0x8098), 57);
}

// A state whose formation slots 0, 1, ... hold units of these kinds; kind 0 is a unit not in use.
State kinds_in_formation(std::initializer_list<std::uint16_t> kinds) {
  GameStateBuilder builder;
  builder.empty_party();
  std::uint8_t slot = 0;
  for (const std::uint16_t kind : kinds) {
    builder.unit(10 + slot, {.use_flags = static_cast<std::uint16_t>(kind == 0 ? 0 : 1),
                             .kind = static_cast<std::uint16_t>(kind == 0 ? 15 : kind)});
    builder.formation(slot, static_cast<std::uint8_t>(10 + slot), slot);
    ++slot;
  }
  return std::move(builder).take();
}

TEST(FormationConditions, Examples) {
  // Fixture kinds: 15 (flags 1, size 0), 57 (flags 3, size 0), 1 (flags 2, size 0), 3 (size 1),
  // 92 (size 2, large); allowed kinds 20, 57 and 15.
  struct Case {
    std::size_t condition;
    std::initializer_list<std::uint16_t> kinds;
    bool expected;
  };
  const Case cases[] = {
      {0, {15, 15, 15, 15, 15, 15}, true},
      {13, {15, 15, 15}, false},
      {13, {15, 15}, true},
      {2, {15, 15, 15, 15}, true},
      {7, {15, 15, 15, 15, 15}, false},
      {12, {15, 15, 15, 15}, false},
      {14, {15, 15, 15}, true},
      {3, {57, 1}, true},
      {3, {57, 15}, false},
      {3, {}, true},
      {4, {15, 57, 1}, true},
      {4, {15, 3}, false},
      {4, {15, 15, 15, 15}, false},
      {4, {0}, true},  // a unit not in use stands for kind 0
      {8, {3, 3}, true},
      {8, {3, 15}, false},
      {8, {}, true},
      {9, {15, 92}, true},
      {9, {15, 15}, false},
      {9, {92, 15, 15, 15}, false},  // four units, even with a large one
      {9, {}, false},
      {11, {57, 15}, true},
      {11, {57, 1}, false},
      {11, {57, 0}, false},
      {11, {15, 15, 15, 15}, false},
      {11, {}, true},
      {15, {15, 15, 15, 15, 15, 15}, true},
      {255, {15, 15, 15, 15, 15, 15}, true},
  };
  for (const auto revision : kRevisions) {
    const auto& rom = fixture_rom(revision);
    for (const Case& c : cases) {
      EXPECT_EQ(extraction::formation_meets_condition(rom, kinds_in_formation(c.kinds), c.condition), c.expected)
          << "condition " << c.condition << " with " << c.kinds.size() << " units";
    }
  }
  // Formation slots are read as stored: slots 2 and 5 present, the others empty.
  const State sparse = GameStateBuilder()
                           .empty_party()
                           .unit(0, {.kind = 92})
                           .unit(1, {.kind = 15})
                           .formation(2, 0, 1)
                           .formation(5, 1, 2)
                           .bytes();
  EXPECT_TRUE(extraction::formation_meets_condition(fixture_rom(romkit::Revision::R1), sparse, 9));
  EXPECT_TRUE(extraction::formation_meets_condition(fixture_rom(romkit::Revision::R1), sparse, 13));
}

TEST(FormationConditions, VorakRecordsOutsideTheImage) {
  // Cut inside kind 92's record: that unit counts as size 0 and not large, and fails condition 3.
  const auto& rom = fixture_rom(romkit::Revision::R1);
  const CutImage cut(rom, romkit::party_offsets::kVorakRecords + 76 * 92 + 75);
  EXPECT_FALSE(extraction::formation_meets_condition(cut, kinds_in_formation({15, 92}), 9));
  EXPECT_TRUE(extraction::formation_meets_condition(cut, kinds_in_formation({15, 92}), 4));
  EXPECT_FALSE(extraction::formation_meets_condition(cut, kinds_in_formation({1, 92}), 3));
  EXPECT_TRUE(extraction::formation_meets_condition(cut, kinds_in_formation({1, 57}), 3));
  // The allowed kinds lie past the cut: the list is empty.
  EXPECT_FALSE(extraction::formation_meets_condition(cut, kinds_in_formation({15}), 11));
  // A list that runs into the image's end without its 0.
  HandImage hand(formation_offsets::kAllowedKinds + 2);
  hand.put(formation_offsets::kAllowedKinds, {7, 9});
  EXPECT_TRUE(extraction::formation_meets_condition(hand, kinds_in_formation({9, 7}), 11));
}

TEST(FormationScreen, SlotPositionsPicturesAndSprite) {
  const auto battle = romkit::battle_fixture();
  const auto formation = romkit::formation_fixture();
  const auto graphics = romkit::battle_graphics_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto& rom = fixture_rom(revision);
    // Side 0's battle slots: x at +10 less 120, y at +14 (bytes +6 and +8 hold other things).
    for (std::size_t slot = 0; slot < 6; ++slot) {
      EXPECT_EQ(extraction::formation_slot_position(rom, slot),
                (SlotPosition{battle.slots[slot].x - 120, battle.slots[slot].y}))
          << slot;
    }
    EXPECT_EQ(extraction::formation_slot_position(rom, 6), std::nullopt);

    const auto pictures = extraction::read_formation_pictures(rom);
    ASSERT_TRUE(pictures);
    const std::array<std::array<std::size_t, 5>, 2> shapes{{{30, 20, 0, 0, 0}, {15, 18, 0, 2, 1}}};
    for (std::size_t k = 0; k < 2; ++k) {
      const auto& p = (*pictures)[k];
      EXPECT_EQ(p.tiles, as_tiles(formation.pictures[k].tiles));
      EXPECT_EQ(p.palette, as_palette(formation.pictures[k].colours));
      EXPECT_EQ(p.map, formation.pictures[k].map);
      EXPECT_EQ((std::array<std::size_t, 5>{p.width, p.height, p.x, p.y, p.layer}), shapes[k]);
    }
    EXPECT_EQ((*pictures)[1].tiles.size(), 224u);

    // Formation sprite 0 with its first animation (frames 0 and 1) only.
    const auto& spec = graphics.formation_sprites[0];
    const auto sprite = extraction::read_formation_screen_sprite(rom);
    const auto whole = extraction::read_formation_sprite(rom, 0);
    ASSERT_TRUE(sprite);
    ASSERT_TRUE(whole);
    EXPECT_EQ(sprite->animations.size(), 1u);
    EXPECT_EQ(sprite->first_animation, whole->first_animation);
    EXPECT_EQ(sprite->animations.front(), whole->first_animation);
    EXPECT_EQ(sprite->frames, std::vector(whole->frames.begin(), whole->frames.begin() + 2));
    EXPECT_EQ(sprite->tiles, as_tiles(spec.tiles));
    EXPECT_EQ(sprite->palette, whole->palette);
  }
  // Either picture missing spoils both.
  const auto& rom = fixture_rom(romkit::Revision::R1);
  EXPECT_EQ(extraction::read_formation_pictures(CutImage(rom, formation_offsets::kSecondPictureMap + 539)),
            std::nullopt);
}

// Formation sprite 0 written by hand: the screen sprite reads at most 64 frames, strictly, and none
// when the first animation has no step.
TEST(FormationScreen, ScreenSpriteReadsAtMostSixtyFourFrames) {
  HandImage rom(0x670000);
  const std::size_t entry = 0x66B5F8;
  rom.pointer(entry, 0x2000).pointer(entry + 12, 0x2100).u32(entry + 20, 40).pointer(entry + 24, 0x2200);
  rom.pointer(entry + 28, 0x3000);
  rom.u16(0x2002, 0x001F);
  rom.pointer(0x2200, 0x2300).u16(0x2300, 100).u16(0x2302, 1).u16(0x2304, 0xFFFF);  // one step: frame 100
  rom.u16(0x2400, 0xFFFF);                                                          // a frame without pieces
  for (std::size_t i = 0; i < 64; ++i) rom.pointer(0x3000 + 4 * i, 0x2400);
  const auto sprite = extraction::read_formation_screen_sprite(rom);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->frames.size(), 64u);
  EXPECT_EQ(sprite->tiles.size(), 1u);  // 40 bytes: one whole tile
  EXPECT_EQ(sprite->palette.colors[1], 0x001F);
  // Formation sprite 0 read whole needs frames up to 100.
  EXPECT_EQ(extraction::read_formation_sprite(rom, 0), std::nullopt);
  // Frame 63 broken: the screen sprite fails.
  rom.u32(0x3000 + 4 * 63, 0);
  EXPECT_EQ(extraction::read_formation_screen_sprite(rom), std::nullopt);
  // No step: no frames.
  rom.u16(0x2300, 0xFFFF);
  const auto still = extraction::read_formation_screen_sprite(rom);
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->frames.empty());
  EXPECT_TRUE(still->first_animation.steps.empty());
}

}  // namespace
