#include "game-core/battle/units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "battle-run/battle_run.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "romkit/battle.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/world.hpp"

namespace {

using game::StatusEntry;
using game::UnitSlot;

// A cartridge with one Vorak kind (7) and a few parts, and one scripted battle whose slot 0 holds an
// enemy of that kind built by hand: pilot 9 (no member record), AI kind 3, part slot entries
// (flags 1, part 11), (flags 0, part 0xFFFF), (flags 1, part 12), rewards 120,000 and 196,677.
struct EnemyCartridge {
  std::vector<std::uint8_t> rom;
  extraction::BattleRequest request;
};

EnemyCartridge enemy_cartridge(std::uint32_t bonus_flags, std::uint8_t protect_byte) {
  romkit::RomBuilder builder;
  builder.write_header();
  romkit::VorakSpec kind{.flags = 0x0040,
                         .size = 2,
                         .parts = {20, 21, 22, 23, 0xFFFF, 24},
                         .base_hp = 900,
                         .base_ep = 990,
                         .stat_a = 9990,
                         .stat_b = 500};
  builder.place(romkit::party_offsets::kVorakRecords + 76 * 7, romkit::vorak_record_bytes(kind));
  const auto part = [&](std::uint16_t id, const romkit::PartSpec& spec) {
    builder.place(romkit::party_offsets::kPartRecords + 24 * id, romkit::part_record_bytes(spec));
  };
  // 11: a bonus part raising what `bonus_flags` names by 200, adding 6 to energy defence.
  part(11, {.flags = 0x20000000 | bonus_flags, .word = 6, .amount = 200});
  part(12, {.flags = 0x00000010, .word = 80, .amount = 0x50000, .params = 0x03020005, .extra = 2});
  part(21, {.flags = 0x20200000, .amount = 0x0000000A});  // unit flag bits 0x0A
  part(22, {.flags = 0x1, .word = 60, .amount = 0x20000, .params = 0x0100000C, .extra = 1});
  part(23, {.flags = 0x2, .word = 70, .amount = 0x30000});
  romkit::BattleRecordSpec battle{.number = 0, .slots = {0, 255, 255, 255, 255, 255}};
  std::array<std::uint8_t, 28> enemy{};
  enemy[0] = 7;
  enemy[1] = 9;
  enemy[2] = 3;
  const std::array<std::uint16_t, 3> overrides{11, 0xFFFF, 12};
  for (std::size_t k = 0; k < 3; ++k) {
    enemy[4 + 4 * k] = overrides[k] == 0xFFFF ? 0 : 1;
    enemy[6 + 4 * k] = static_cast<std::uint8_t>(overrides[k]);
    enemy[7 + 4 * k] = static_cast<std::uint8_t>(overrides[k] >> 8);
  }
  const std::array<std::uint8_t, 8> rewards{0xC0, 0xD4, 0x01, 0x00, 0x45, 0x00, 0x03, 0x00};
  std::copy(rewards.begin(), rewards.end(), enemy.begin() + 16);
  enemy[24] = 0xEE;  // not read
  battle.enemies[0] = enemy;
  auto record = romkit::battle_record_bytes(battle);
  record[4] = protect_byte;  // request byte 5: slot 0's protection in a scripted battle
  builder.place(romkit::battle_offsets::kBattleRecords, record);
  std::vector<std::uint8_t> t3;
  for (const auto& e : battle.enemies) t3.insert(t3.end(), e.begin(), e.end());
  builder.place(romkit::battle_offsets::kEnemyTableT3, t3);
  // The same enemy as record (1, 0) of the encounters' table.
  builder.place(romkit::world_offsets::kEnemyTableT1 + 896, enemy);
  EnemyCartridge out{.rom = std::move(builder).take()};
  out.request = battle_run::story_request(out.rom, 0);
  return out;
}

TEST(EnemyUnit, BuiltFromTheEnemyRecordAndItsKind) {
  const auto cart = enemy_cartridge(0x4000 | 0x800000, 1);
  const std::vector<std::uint8_t> state(16, 0);
  const auto unit = game::build_enemy_unit(cart.rom, state, cart.request, 0);
  ASSERT_TRUE(unit);
  // The bonus part carries 0x4000 and 0x800000: defence and HP both rise by 200 before the caps.
  EXPECT_EQ(unit->max_hp, 1100);
  EXPECT_EQ(unit->hp, 1100);
  EXPECT_EQ(unit->ep, 990);
  EXPECT_EQ(unit->defence, 700);
  EXPECT_EQ(unit->energy_defence, 700 / 2 + 6);
  EXPECT_EQ(unit->speed, 9990);
  // Slot 0 the bonus part (absent), slot 1 the kind's default 21 (a flag-bits bonus part), slot 2
  // the override 12; slots 3-5 the kind's defaults: 23, none, 24 (a record of zeros).
  EXPECT_EQ(unit->part_ids, (std::array<std::uint16_t, 6>{0xFFFF, 0xFFFF, 12, 23, 0xFFFF, 24}));
  EXPECT_EQ(unit->parts[0].present, 0u);
  EXPECT_EQ(unit->parts[2], (game::PartSlot{.present = 1,
                                            .flags = 0x10,
                                            .power = 0x50000,
                                            .part_id = 12,
                                            .accuracy = 80,
                                            .ep_cost = 5,
                                            .reach = 2,
                                            .shape = 3,
                                            .duration = 2}));
  EXPECT_EQ(unit->parts[4].present, 0u);
  EXPECT_EQ(unit->parts[5].present, 1u);
  EXPECT_EQ(unit->flags, 0x0040 | 0x0A | game::kUnitNoCriticals);
  EXPECT_EQ(unit->size, 2);
  EXPECT_EQ(unit->kind, 7);
  EXPECT_EQ(unit->rewards, (std::array<std::uint32_t, 2>{120000, 0x30045}));
  EXPECT_EQ(unit->ai_kind, 3);
  EXPECT_EQ(unit->pilot, 9);
  EXPECT_EQ(unit->pilot_code, 9);  // no member record: the character itself
  EXPECT_EQ(unit->hp_bonus, 0);
  EXPECT_TRUE(unit->statuses.empty());
}

TEST(EnemyUnit, CapsAndProtection) {
  struct Case {
    const char* name;
    std::uint32_t bonus_flags;
    std::uint8_t protect_byte;
    std::int32_t hp;
    std::int32_t ep;
    std::int16_t speed;
    std::int16_t defence;
    bool protected_unit;
  };
  const Case cases[] = {
      // Speed 9990 + 200 + 200 (both speed bits) caps at 9999; the protection byte must be 1.
      {"speed twice", 0x10000 | 0x20000, 2, 900, 990, 9999, 500, false},
      // Each defence bit adds the value once: 500 + 200 + 200.
      {"defence twice", 0x4000 | 0x8000, 1, 900, 990, 9990, 900, true},
      // HP 900 + 200 stays below 9,999.
      {"HP", 0x800000, 1, 1100, 990, 9990, 500, true},
      // EP 990 + 200 caps at 999.
      {"EP", 0x1000000, 0, 900, 999, 9990, 500, false},
  };
  for (const Case& c : cases) {
    const auto cart = enemy_cartridge(c.bonus_flags, c.protect_byte);
    const auto unit = game::build_enemy_unit(cart.rom, {}, cart.request, 0);
    ASSERT_TRUE(unit) << c.name;
    EXPECT_EQ(unit->max_hp, c.hp) << c.name;
    EXPECT_EQ(unit->max_ep, c.ep) << c.name;
    EXPECT_EQ(unit->speed, c.speed) << c.name;
    EXPECT_EQ(unit->defence, c.defence) << c.name;
    EXPECT_EQ((unit->flags & game::kUnitNoCriticals) != 0, c.protected_unit) << c.name;
  }
}

TEST(EnemyUnit, ProtectionOnlyInEventBattles) {
  const auto cart = enemy_cartridge(0, 1);
  const auto story = game::build_enemy_unit(cart.rom, {}, cart.request, 0);
  ASSERT_TRUE(story);
  EXPECT_NE(story->flags & game::kUnitNoCriticals, 0);
  // An encounter whose slot 0 is group 1 (request byte 5 is 1 there too), index 0: the same enemy,
  // unprotected.
  extraction::EncounterEntry entry;
  entry.bytes[4] = 1;
  entry.bytes[5] = 0;
  const auto encounter = extraction::BattleRequest::random(entry);
  ASSERT_EQ(encounter.bytes[5], 1);
  const auto unit = game::build_enemy_unit(cart.rom, {}, encounter, 0);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->kind, 7);
  EXPECT_EQ(unit->flags & game::kUnitNoCriticals, 0);
  // Empty slots of the battle.
  for (std::size_t s = 1; s < 6; ++s) EXPECT_FALSE(game::build_enemy_unit(cart.rom, {}, cart.request, s)) << s;
}

TEST(PlayerUnit, RecalculatedOnACopyWithThePilotsBonuses) {
  const auto rom = romkit::make_fixture_rom();
  const auto image = battle_run::party_image();
  // Unit 0 (kind 15, parts 1, 2, -, 3) piloted by character 0.
  const auto unit = game::build_player_unit(rom, image, 0, 0, false);
  ASSERT_TRUE(unit);
  std::vector<std::uint8_t> copy = image;
  ASSERT_TRUE(extraction::recalculate_unit_stats(rom, copy, 0, 0));
  const auto recalculated = extraction::read_unit(copy, 0);
  ASSERT_TRUE(recalculated);
  EXPECT_EQ(unit->max_ep, recalculated->max_ep);
  EXPECT_EQ(unit->speed, static_cast<std::int16_t>(recalculated->stat_a));
  EXPECT_EQ(unit->defence, static_cast<std::int16_t>(recalculated->stat_b));
  // HP, EP and the maximum HP as stored.
  EXPECT_EQ(unit->hp, 400);
  EXPECT_EQ(unit->ep, 50);
  EXPECT_EQ(unit->max_hp, 500);
  EXPECT_EQ(image, battle_run::party_image());  // the caller's image is untouched
  EXPECT_EQ(unit->hp_bonus, 10);
  EXPECT_EQ(unit->pilot, 0);
  EXPECT_EQ(unit->pilot_code, 0x30);
  EXPECT_EQ(unit->rewards, (std::array<std::uint32_t, 2>{}));
  // Parts 1 (0x20000001) and 2 (0x21830000) are bonus parts without defence bits: absent, energy
  // defence untouched; part 3 an ordinary part.
  EXPECT_EQ(unit->part_ids, (std::array<std::uint16_t, 6>{0xFFFF, 0xFFFF, 0xFFFF, 3, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(unit->parts[3].present, 1u);
  EXPECT_EQ(unit->energy_defence, unit->defence / 2);
}

TEST(PlayerUnit, TheSwitchEmptiesTheFirstThreeSlots) {
  const auto rom = romkit::make_fixture_rom();
  romkit::GameStateBuilder image;
  romkit::UnitSpec spec{.kind = 15, .hp = 10, .ep = 10, .max_hp = 10, .max_ep = 10};
  spec.parts = {3, 3, 3, 3, 149, 0xFFFF};
  image.party(std::vector<romkit::PartyMemberSpec>{{.character = 0, .unit = 5, .slot = 0, .spec = spec}}, {}, 0);
  const auto with = game::build_player_unit(rom, image.bytes(), 5, 0, false);
  const auto without = game::build_player_unit(rom, image.bytes(), 5, 0, true);
  ASSERT_TRUE(with && without);
  EXPECT_EQ(with->part_ids, (std::array<std::uint16_t, 6>{3, 3, 3, 3, 149, 0xFFFF}));
  EXPECT_EQ(without->part_ids, (std::array<std::uint16_t, 6>{0xFFFF, 0xFFFF, 0xFFFF, 3, 149, 0xFFFF}));
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(without->parts[k].present, 0u) << k;
}

TEST(PlayerUnit, EmptyWithoutARecordInUse) {
  const auto rom = romkit::make_fixture_rom();
  const auto image = battle_run::party_image();
  EXPECT_FALSE(game::build_player_unit(rom, image, 9, 0, false));  // not in use
  const std::vector<std::uint8_t> short_image(image.begin(), image.begin() + 3372 + 56 - 1);
  EXPECT_FALSE(game::build_player_unit(rom, short_image, 0, 0, false));
  const std::vector<std::uint8_t> just(image.begin(), image.begin() + 3372 + 56);
  EXPECT_TRUE(game::build_player_unit(rom, just, 0, 0, false));
}

TEST(Statuses, The49thIsRefusedAndASpentEntryIsReused) {
  UnitSlot unit;
  for (std::uint16_t i = 0; i < 48; ++i) {
    ASSERT_TRUE(game::add_status(unit, StatusEntry{.effect = i, .turns = 1}));
  }
  EXPECT_FALSE(game::add_status(unit, StatusEntry{.effect = 99, .turns = 1}));
  EXPECT_EQ(unit.statuses.size(), 48u);
  unit.statuses[7].turns = 0;
  unit.statuses[30].turns = 0;
  ASSERT_TRUE(game::add_status(unit, StatusEntry{.effect = 99, .turns = 2}));
  EXPECT_EQ(unit.statuses[7].effect, 99);
  EXPECT_EQ(unit.statuses[30].turns, 0);
  EXPECT_EQ(unit.statuses.size(), 48u);
}

TEST(Statuses, PackedLittleEndianInFieldOrder) {
  const StatusEntry s{.effect = 0x0102, .amount = 0x0304, .source_part = 0x0506, .kind = 0x07, .turns = 0x08};
  EXPECT_EQ(s.pack(), 0x0807050603040102ull);
  EXPECT_EQ(StatusEntry::unpack(s.pack()), s);
}

// The 32-bit rule of a percentage: below 65,536 through x × 65536 read as a signed 32-bit value,
// so 40,000 (whose product has bit 31 set) goes negative: -1,673,527,296 / 100 = -16,735,272,
// × 50 = -836,763,600 = -12,768 × 65,536 + 48, so >> 16 = -12,768, + bit 15 (0) = -12,768.
// Above, and for negative values, by whole hundredths.
TEST(PercentOf, ThirtyTwoBitRule) {
  EXPECT_EQ(extraction::percent32(40000, 50), -12768);
  EXPECT_EQ(extraction::percent32(30000, 50), 15000);
  EXPECT_EQ(extraction::percent32(100000, 50), 50000);
  EXPECT_EQ(extraction::percent32(-200, 50), -100);
  EXPECT_EQ(extraction::percent32(3, 50), 1);  // 1,966 × 50 = 98,300: bit 15 clear
}

}  // namespace
