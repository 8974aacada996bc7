// The battle's readers on images cut short: each gives nothing (or its error), never reads past the
// cut (the sanitizer watches the bytes behind it), and whatever still reads whole reads as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "extraction/sprites.hpp"
#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_combat.hpp"
#include "extraction/tellan_formation.hpp"
#include "romkit/battle.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/formation.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using romkit::RomBuilder;
using namespace extraction_test;

// Everything the battle readers give for one image.
struct BattleReading {
  // Each vector holds one reading per call that read_battle makes, in call order.
  std::vector<std::optional<extraction::BattleRecord>> records;
  std::vector<std::optional<extraction::EnemyRecord>> enemies;
  std::vector<std::optional<extraction::SlotPosition>> positions;
  std::vector<std::optional<extraction::BattleSetup>> setups;
  std::vector<std::optional<extraction::BattleSetupLabel>> labels;
  std::vector<std::optional<extraction::VorakBattleData>> voraks;
  std::vector<std::optional<extraction::BattleSprite>> sprites;
  std::vector<std::optional<extraction::BattlePanel>> panels;
  std::vector<std::optional<std::array<extraction::PlacedPicture, 2>>> pictures;
  std::vector<std::optional<extraction::ExtraTiles>> extra;
  std::vector<std::optional<extraction::EffectBlock>> blocks;
  std::vector<std::optional<std::vector<std::uint16_t>>> id_lists;
  std::vector<std::optional<std::uint16_t>> words;
  std::vector<std::optional<extraction::PartyScene>> scenes;
  std::vector<std::optional<std::vector<extraction::MapObjectRecord>>> party_objects;
  extraction::BattleSlotLists lists;
};

// Calls every battle reader with fixed arguments in a fixed order, so two images' readings can be
// compared index by index.
BattleReading read_battle(formats::RomImage rom, const std::vector<std::uint8_t>& state) {
  BattleReading r;
  for (const std::uint8_t n : std::initializer_list<std::uint8_t>{0, 1, 41})
    r.records.push_back(extraction::read_battle_record(rom, n));
  // The scripted enemies are read only when record 0 itself reads.
  if (const auto record = extraction::read_battle_record(rom, 0)) {
    for (std::size_t slot = 0; slot < 6; ++slot) {
      r.enemies.push_back(extraction::read_enemy_unit(extraction::BattleRequest::scripted(*record), rom, slot));
    }
  }
  extraction::EncounterEntry entry;
  entry.bytes = {0, 5, 0, 0, 0, 1, 0, 0, 3, 0};
  const auto random = extraction::BattleRequest::random(entry);
  for (std::size_t slot = 0; slot < 6; ++slot) r.enemies.push_back(extraction::read_enemy_unit(random, rom, slot));
  for (std::size_t slot = 0; slot < 12; ++slot) {
    // The 12 positions cover sides 0 and 1 (slot / 6) and slots 0 to 5 (slot % 6).
    r.positions.push_back(extraction::read_battle_slot_position(rom, slot / 6, slot % 6));
  }
  for (std::size_t slot = 0; slot < 6; ++slot) r.positions.push_back(extraction::formation_slot_position(rom, slot));
  // The 8 side setups cover 2 sides with 4 setups each.
  for (std::size_t n = 0; n < 8; ++n) r.setups.push_back(extraction::read_side_battle_setup(rom, n / 4, n % 4));
  for (std::size_t n = 0; n < 4; ++n) {
    r.setups.push_back(extraction::read_battle_setup(rom, n));
    r.labels.push_back(extraction::read_battle_setup_label(rom, n));
  }
  for (const std::uint16_t kind : std::initializer_list<std::uint16_t>{15, 57, 92})
    r.voraks.push_back(extraction::read_vorak_battle_data(rom, kind));
  for (const std::size_t n : {0u, 4u, 154u, 281u}) r.sprites.push_back(extraction::read_animation_sprite(rom, n));
  r.sprites.push_back(extraction::read_effect_sprite_sized(rom, 0, 2));
  for (const std::size_t n : {0u, 6u}) r.sprites.push_back(extraction::read_common_battle_sprite(rom, n));
  r.sprites.push_back(extraction::read_unit_battle_sprite(rom, 3, 0));
  for (const std::uint16_t kind : std::initializer_list<std::uint16_t>{20, 21})
    r.sprites.push_back(extraction::read_vorak_battle_sprite(rom, kind));
  for (const std::size_t n : {0u, 1u}) r.sprites.push_back(extraction::read_formation_sprite(rom, n));
  r.sprites.push_back(extraction::read_formation_screen_sprite(rom));
  r.panels.push_back(extraction::read_battle_panel(rom));
  for (const std::uint8_t n : std::initializer_list<std::uint8_t>{0, 1})
    r.pictures.push_back(extraction::read_battle_background(rom, n));
  r.pictures.push_back(extraction::read_formation_pictures(rom));
  r.extra.push_back(extraction::read_battle_extra_tiles(rom));
  for (const std::uint8_t n : std::initializer_list<std::uint8_t>{0, 2})
    r.blocks.push_back(extraction::read_effect_block(rom, n, false));
  r.blocks.push_back(extraction::read_effect_block(rom, 0, true));
  for (std::size_t kind = 1; kind <= 5; ++kind) r.id_lists.push_back(extraction::read_effect_id_list(rom, kind));
  for (const std::uint16_t n : std::initializer_list<std::uint16_t>{0, 20})
    r.words.push_back(extraction::read_effect_word(rom, n));
  for (const std::uint8_t n : std::initializer_list<std::uint8_t>{0, 255})
    r.words.push_back(extraction::read_effect_rate(rom, n));
  r.words.push_back(extraction::read_vorak_pose(rom, 20, 1));
  for (const std::size_t n : {0u, 1u, 14u}) {
    r.scenes.push_back(extraction::read_party_scene(rom, n));
    r.party_objects.push_back(value_of(extraction::build_party_map_objects(rom, state, n)));
  }
  (void)extraction::formation_meets_condition(rom, state, 11);
  r.lists = extraction::read_battle_pointer_lists(rom);
  return r;
}

// A sprite read from a cut image may lose what is read leniently: animations past the cut end the
// list early, and frames that only later animations name read empty. Everything else must agree.
bool agrees_up_to_cut(const extraction::BattleSprite& cut, const extraction::BattleSprite& whole) {
  // Tiles, palette and the first animation must match exactly, and the cut's animations must be a
  // prefix of the whole list.
  if (cut.tiles != whole.tiles || cut.palette != whole.palette || cut.first_animation != whole.first_animation ||
      cut.animations.size() > whole.animations.size() || cut.frames.size() > whole.frames.size() ||
      !std::equal(cut.animations.begin(), cut.animations.end(), whole.animations.begin())) {
    return false;
  }
  // Frames named by the first animation must match. A later frame may differ only by being empty.
  // For example, with strict = 3, frame 5 may read empty on the cut image but not differently.
  const std::size_t strict = extraction::count_animation_frames(std::span(&whole.first_animation, 1));
  for (std::size_t i = 0; i < cut.frames.size(); ++i) {
    if (cut.frames[i] != whole.frames[i] && (i < strict || !cut.frames[i].empty())) return false;
  }
  return true;
}

// Entries the cut image does not read are allowed. Entries it does read must agree with the whole
// image's reading at the same index.
template <typename T>
void expect_battle_agrees(const std::vector<std::optional<T>>& cut, const std::vector<std::optional<T>>& whole,
                          const char* what) {
  for (std::size_t i = 0; i < cut.size(); ++i) {
    if (!cut[i]) continue;
    // Sprites use the looser prefix check; every other type must be equal.
    if constexpr (std::is_same_v<T, extraction::BattleSprite>) {
      EXPECT_TRUE(agrees_up_to_cut(*cut[i], *whole[i])) << what << " " << i;
    } else {
      EXPECT_EQ(cut[i], whole[i]) << what << " " << i;
    }
  }
}

template <typename T>
bool all_read(const std::vector<std::optional<T>>& values) {
  return std::all_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
}

// Each cut image must read either nothing or the same as the whole image.
TEST(BattleCutImages, ReadersStopAtTheCut) {
  // The state has an empty party, unit 0 of kind 92 and one formation entry.
  const std::vector<std::uint8_t> state =
      romkit::GameStateBuilder().empty_party().unit(0, {.kind = 92}).formation(1, 0, 0).bytes();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    RomBuilder builder(revision);
    builder.write_header();
    romkit::add_party_fixture(builder);
    romkit::add_world_fixture(builder);
    romkit::add_battle_fixture(builder);
    romkit::add_battle_graphics_fixture(builder);
    romkit::add_formation_fixture(builder);
    const auto& whole = builder.bytes();
    const BattleReading full = read_battle(whole, state);
    // The whole image must read every sprite, picture and party object list, or the cut
    // comparisons would prove nothing.
    ASSERT_TRUE(all_read(full.sprites));
    ASSERT_TRUE(all_read(full.pictures));
    ASSERT_TRUE(all_read(full.party_objects));

    namespace b = romkit::battle_offsets;
    namespace g = romkit::battle_graphics_offsets;
    namespace f = romkit::formation_offsets;
    std::vector<std::size_t> cuts;
    // Cuts land 1, 3, 7 and 15 bytes into the last entry of each listed table.
    for (const std::size_t table :
         {b::kBattleRecords + 36 * 41, b::kEnemyTableT3 + 168 * 41, b::kSlotRecords + 16 * 11, b::kSetups + 44 * 3,
          b::kSlotLists + 16 * 5, g::battle_sprite_entry(g::kEffectSprites, 127), g::kBackgrounds + 24,
          g::kPanelGroups + 8 * 24, g::kEffectBlocksSecond, f::kSceneTableC + 8 * 14, f::kSecondPictureMap + 500}) {
      for (const std::size_t k : {1u, 3u, 7u, 15u}) cuts.push_back(builder.offset_for(table) + k);
    }
    // More cuts fall every 211 bytes across the space the fixtures add past the default size.
    for (std::size_t cut = romkit::kDefaultRomSize; cut < whole.size(); cut += 211) cuts.push_back(cut);

    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(cut);
      const CutImage rom(whole, cut);
      const BattleReading reading = read_battle(rom, state);
      expect_battle_agrees(reading.records, full.records, "record");
      expect_battle_agrees(reading.enemies, full.enemies, "enemy");
      expect_battle_agrees(reading.positions, full.positions, "position");
      expect_battle_agrees(reading.setups, full.setups, "setup");
      expect_battle_agrees(reading.labels, full.labels, "label");
      expect_battle_agrees(reading.voraks, full.voraks, "vorak");
      expect_battle_agrees(reading.sprites, full.sprites, "sprite");
      expect_battle_agrees(reading.panels, full.panels, "panel");
      expect_battle_agrees(reading.pictures, full.pictures, "picture");
      expect_battle_agrees(reading.extra, full.extra, "extra tiles");
      expect_battle_agrees(reading.blocks, full.blocks, "effect block");
      expect_battle_agrees(reading.id_lists, full.id_lists, "id list");
      expect_battle_agrees(reading.words, full.words, "word");
      expect_battle_agrees(reading.scenes, full.scenes, "scene");
      expect_battle_agrees(reading.party_objects, full.party_objects, "party objects");
      for (std::size_t r = 0; r < 6; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
          const auto& list = reading.lists[r][c];
          const auto& expected = full.lists[r][c];
          // The size check comes first, so std::equal never runs past the expected list.
          ASSERT_LE(list.size(), expected.size());
          EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin())) << r << " " << c;
        }
      }
    }
  }
}

}  // namespace
