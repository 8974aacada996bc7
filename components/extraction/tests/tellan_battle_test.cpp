/*
 * Tests the battle-table readers against romkit's fixture images of both revisions and against
 * zero-filled HandImage images written at literal offsets. Expected values come from the romkit
 * specs, passed through helpers that restate the decoding rules (decoded, entry_of, enemy), or
 * from the bytes a test writes itself. CutImage views of the shared static fixture image check
 * that a record reaching past the cut yields nothing while records before it still read. The
 * revision-0 test checks that each record is shifted by the row its own first byte falls in.
 */
#include "extraction/tellan_battle.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "extraction/tellan_combat.hpp"
#include "romkit/battle.hpp"
#include "romkit/party.hpp"
#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using extraction::BattleRecord;
using extraction::BattleRequest;
using extraction::BattleSetup;
using extraction::BattleSetupLabel;
using extraction::EncounterEntry;
using extraction::EnemyRecord;
using extraction::SlotPosition;
using namespace extraction_test;
namespace battle_offsets = romkit::battle_offsets;

// Wraps romkit's raw record bytes so expectations compare directly with what the readers return.
EnemyRecord enemy(const romkit::EnemyRecordBytes& bytes) { return EnemyRecord{bytes}; }

// What a set-up record that romkit wrote from these values decodes to.
BattleSetup decoded(const romkit::SetupSpec& spec) {
  BattleSetup setup;
  for (std::size_t h = 0; h < 2; ++h) {
    const auto& half = spec.halves[h];
    auto& side = setup.sides[h];
    side.present = half.present;
    // Text byte 255 means no announcement; any other text is offset by 172, so text 0 gives 172
    // and text 42 gives 214.
    if (half.text != 255) side.announcement = static_cast<std::uint16_t>(172 + half.text);
    for (std::size_t k = 0; k < 3; ++k) {
      side.part_flags[k] = half.part_flags[k];
      // Only -1 marks an empty part word; other values, including -2 and 0x7FFF, are kept as
      // written.
      if (half.part_words[k] != -1) side.part_words[k] = half.part_words[k];
    }
    // Weapon slot byte 255 means no weapon slot.
    if (half.weapon_slot != 255) side.weapon_slot = half.weapon_slot;
    side.unit_kind = half.unit_kind;
    side.terrain = half.terrain;
    side.message = half.message;
  }
  // Only a target byte of 0 gives a target; any other value, such as 7, gives none.
  setup.has_target = spec.target_byte == 0;
  return setup;
}

EncounterEntry entry_of(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  EncounterEntry entry;
  // Unlisted bytes stay 0xFF, so their slots read as 255, which the readers treat as no unit; a
  // listed offset given twice takes its last value.
  entry.bytes.fill(0xFF);
  for (const auto& [at, value] : bytes) entry.bytes[at] = value;
  return entry;
}

// The same expectations hold for both revisions, so any table move between R0 and R1 must be
// absorbed by the readers.
TEST(BattleTables, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::battle_fixture();
  const auto party = romkit::party_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto& rom = fixture_rom(revision);

    for (const auto& battle : f.battles) {
      const auto record = extraction::read_battle_record(rom, battle.number);
      ASSERT_TRUE(record) << int{battle.number};
      EXPECT_EQ(*record, (BattleRecord{battle.number, romkit::battle_record_bytes(battle)}));
      // enemy_index maps a battle slot to the record it uses; it need not be the identity, since
      // battle 41's slot 0 takes its record 3.
      for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ(record->enemy_index(s), battle.slots[s]);
    }
    // Battle 41 reads, but 42 and 255 do not, so a number past the table yields nothing rather
    // than stray bytes.
    EXPECT_EQ(extraction::read_battle_record(rom, 42), std::nullopt);
    EXPECT_EQ(extraction::read_battle_record(rom, 255), std::nullopt);

    for (std::size_t side = 0; side < 2; ++side) {
      for (std::size_t slot = 0; slot < 6; ++slot) {
        // The fixture lists slot positions side by side, six per side, so side 1 slot 5 is entry
        // 11.
        const auto& expected = f.slots[6 * side + slot];
        EXPECT_EQ(extraction::read_battle_slot_position(rom, side, slot), (SlotPosition{expected.x, expected.y}))
            << side << " " << slot;
      }
      EXPECT_EQ(extraction::read_battle_slot_position(rom, side, 6), std::nullopt);
    }
    // Positions are signed: side 1 slot 5 of the fixture reads as (-8, -4).
    EXPECT_EQ(extraction::read_battle_slot_position(rom, 1, 5), (SlotPosition{-8, -4}));
    EXPECT_EQ(extraction::read_battle_slot_position(rom, 2, 0), std::nullopt);

    // Side set-ups form two groups of four; entry 4 and group 2 are out of range.
    for (std::size_t g = 0; g < 2; ++g) {
      for (std::size_t e = 0; e < 4; ++e) {
        EXPECT_EQ(extraction::read_side_battle_setup(rom, g, e), decoded(f.side_setups[g][e])) << g << " " << e;
      }
      EXPECT_EQ(extraction::read_side_battle_setup(rom, g, 4), std::nullopt);
    }
    EXPECT_EQ(extraction::read_side_battle_setup(rom, 2, 0), std::nullopt);
    for (std::size_t n = 0; n < f.setups.size(); ++n) {
      EXPECT_EQ(extraction::read_battle_setup(rom, n), decoded(f.setups[n])) << n;
    }

    for (const std::uint16_t kind : std::initializer_list<std::uint16_t>{1, 2, 3, 15, 57, 92}) {
      // at() throws if the party fixture lacks one of these kinds, which fails the test instead of
      // reading junk.
      const auto& spec = party.voraks.at(kind);
      const auto data = extraction::read_vorak_battle_data(rom, kind);
      ASSERT_TRUE(data) << kind;
      EXPECT_EQ(data->flags, spec.flags);
      EXPECT_EQ(data->size, spec.size);
      for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(data->default_slots[k], (extraction::DefaultPartSlot{spec.slot_flags[k], spec.parts[k]}));
      }
      EXPECT_EQ(data->base_hp, spec.base_hp);
      EXPECT_EQ(data->base_ep, spec.base_ep);
      EXPECT_EQ(data->stat_a, spec.stat_a);
      EXPECT_EQ(data->stat_b, spec.stat_b);
    }
  }
}

TEST(BattleTables, SetupsDecodeTheirHalves) {
  const auto& rom = fixture_rom(romkit::Revision::R1);
  // The second side strikes with slot 1; its part words keep -2 and 0x7FFF; byte 41 of 7 is no
  // target.
  const auto setup = extraction::read_battle_setup(rom, 3);
  ASSERT_TRUE(setup);
  // The first side has no announcement and only its middle part word, 149.
  EXPECT_EQ(setup->sides[0].announcement, std::nullopt);
  EXPECT_EQ(setup->sides[0].part_words, (std::array<std::optional<std::int16_t>, 3>{std::nullopt, 149, std::nullopt}));
  EXPECT_EQ(setup->sides[0].unit_kind, 92);
  EXPECT_EQ(setup->sides[1].present, 1);
  EXPECT_EQ(setup->sides[1].announcement, 214);
  EXPECT_EQ(setup->sides[1].part_words, (std::array<std::optional<std::int16_t>, 3>{3, -2, 0x7FFF}));
  EXPECT_EQ(setup->sides[1].weapon_slot, 1);
  EXPECT_FALSE(setup->has_target);
  EXPECT_TRUE(extraction::read_battle_setup(rom, 2)->has_target);
}

TEST(BattleTables, LabelsTakeTheirBytesWithoutNoneTests) {
  const auto& rom = fixture_rom(romkit::Revision::R1);
  // Labels 0 and 1: picture A 3 - 1, picture B and portrait 0, message bytes 0 and 1.
  EXPECT_EQ(extraction::read_battle_setup_label(rom, 0), (BattleSetupLabel{172, 2, 0, 0}));
  EXPECT_EQ(extraction::read_battle_setup_label(rom, 1), (BattleSetupLabel{173, 2, 0, 0}));
}

TEST(BattleTables, EnemyUnitsBySlot) {
  const auto f = romkit::battle_fixture();
  // Battle requests are built from the revision-0 image, so slot lookups are also checked through
  // the shifted tables.
  const auto& rom = fixture_rom(romkit::Revision::R0);
  const auto& battle0 = f.battles[0];
  const auto& battle41 = f.battles[2];
  const BattleRequest first = BattleRequest::scripted(*extraction::read_battle_record(rom, 0));
  const BattleRequest last = BattleRequest::scripted(*extraction::read_battle_record(rom, 41));
  ASSERT_TRUE(first.is_scripted());
  EXPECT_EQ(last.battle_number(), 41);

  // A random encounter: slots 0-3 and 5-7 name T1 records by (group, index) at entry +4 + 4s; the
  // leading pair (entry bytes 0 and 1) names slot 4's T2 record even when slot 4's own bytes name a
  // T1 record.
  const EncounterEntry encounter =
      entry_of({{0, 0}, {1, 5}, {4, 0}, {5, 1}, {8, 3}, {9, 0}, {20, 0}, {21, 0}, {32, 0}, {33, 3}});
  const BattleRequest random = BattleRequest::random(encounter);
  const EncounterEntry no_pair = entry_of({{0, 0}, {1, 255}, {20, 0}, {21, 0}});
  const BattleRequest random_without_pair = BattleRequest::random(no_pair);
  // Builds the expected T1 record for a given group and index, with the unit kind that the fixture
  // places there.
  const auto t1 = [](std::uint8_t kind, std::uint8_t group, std::uint8_t index) {
    return enemy(romkit::t1_enemy_record({.group = group, .index = index, .kind = kind}));
  };

  struct Case {
    const char* name;
    // A reference, so each case reads the request objects declared above, which outlive the array.
    const BattleRequest& request;
    std::size_t slot;
    std::optional<EnemyRecord> expected;
  };
  // With the entry above, slot 0 reads bytes 4-5 (0, 1), slot 1 bytes 8-9 (3, 0), and slot 7 bytes
  // 32-33 (0, 3); slot 2's bytes 12-13 are 255.
  const Case cases[] = {
      {"scripted slot 0", first, 0, enemy(battle0.enemies[0])},
      {"scripted slot 2", first, 2, enemy(battle0.enemies[2])},
      {"scripted slot of 255", first, 3, std::nullopt},
      {"scripted slot 5", first, 5, enemy(battle0.enemies[5])},
      {"scripted slot 6", first, 6, std::nullopt},
      {"battle 41 slot 0 takes its record 3", last, 0, enemy(battle41.enemies[3])},
      {"battle 41 slot 5 takes its record 2", last, 5, enemy(battle41.enemies[2])},
      {"random slot 0", random, 0, t1(21, 0, 1)},
      {"random slot 1", random, 1, t1(57, 3, 0)},
      {"random slot 4 from T2", random, 4, enemy(f.t2[1].bytes)},
      {"random slot 4 without a pair", random_without_pair, 4, std::nullopt},
      {"random slot of 255", random, 2, std::nullopt},
      {"random slot 7", random, 7, t1(15, 0, 3)},
      {"random slot 8", random, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extraction::read_enemy_unit(c.request, rom, c.slot), c.expected) << c.name;
  }
}

TEST(BattleTables, EncounterEnemiesAndKinds) {
  const auto f = romkit::battle_fixture();
  const auto& rom = fixture_rom(romkit::Revision::R1);
  // The leading pair (2, 31) names a T2 record, slot 0 reads (0, 0) and slot 7 reads (1, 2); slot
  // 1 reads byte 8 as 0 and byte 9 as 255.
  const EncounterEntry entry = entry_of({{0, 2}, {1, 31}, {4, 0}, {5, 0}, {32, 1}, {33, 2}, {8, 0}});
  // Mode 1 reads slot `index` in T1; index bytes of 255 are read like any other (slot 1 names group
  // 0, index 255: a record inside T1 that holds zeros here).
  EXPECT_EQ(extraction::read_encounter_enemy(rom, entry, 1, 0),
            enemy(romkit::t1_enemy_record(romkit::world_fixture().enemies[0])));
  // Slot 7 is read at entry bytes 32 and 33, the last slot of the eight.
  EXPECT_EQ(extraction::read_encounter_enemy(rom, entry, 1, 7), enemy(romkit::enemy_record(255, 34)));
  EXPECT_EQ(extraction::read_encounter_enemy(rom, entry, 1, 1), EnemyRecord{});
  // Slot 8 lies past the eight slots, so even mode 1 gives nothing.
  EXPECT_EQ(extraction::read_encounter_enemy(rom, entry, 1, 8), std::nullopt);
  // Any other mode: the leading pair in T2.
  EXPECT_EQ(extraction::read_encounter_enemy(rom, entry, 0, 0), enemy(f.t2[3].bytes));
  EXPECT_EQ(extraction::read_encounter_enemy(rom, entry, 2, 5), enemy(f.t2[3].bytes));

  // read_enemy_kind takes a (group, index) pair into T2 and answers 255 both for a record marked
  // as no unit and for an index of 255.
  EXPECT_EQ(extraction::read_enemy_kind(rom, {0, 5}), 57);
  EXPECT_EQ(extraction::read_enemy_kind(rom, {1, 3}), 255);  // the record says no unit
  EXPECT_EQ(extraction::read_enemy_kind(rom, {0, 255}), 255);
  // T2 records are 28 bytes, so the cut ends one byte short of record (0, 5), which runs from 5 x
  // 28 to 5 x 28 + 27.
  const CutImage cut(rom, battle_offsets::kEnemyTableT2 + 5 * 28 + 27);
  // The reader needs the whole record, not just the kind byte, so the cut record gives 255 while
  // record (0, 0) before the cut still gives 21.
  EXPECT_EQ(extraction::read_enemy_kind(cut, {0, 5}), 255);  // the record's last byte is cut off
  EXPECT_EQ(extraction::read_enemy_kind(cut, {0, 0}), 21);
}

TEST(BattleTables, SlotListsStopAtTheirEndMarkSixBytesOrABadPointer) {
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto lists = extraction::read_battle_pointer_lists(fixture_rom(revision));
    using Bytes = std::vector<std::uint8_t>;
    // A list holds the bytes before its end mark, up to six of them.
    EXPECT_EQ(lists[0][0], (Bytes{3, 1, 4}));
    EXPECT_EQ(lists[0][1], Bytes{});                    // the first byte is the end mark
    EXPECT_EQ(lists[0][2], (Bytes{1, 2, 3, 4, 5, 6}));  // seven bytes without an end mark
    EXPECT_EQ(lists[0][3], Bytes{});                    // a refused pointer
    EXPECT_EQ(lists[1][0], Bytes{});                    // a zero pointer
    EXPECT_EQ(lists[1][1], Bytes{});                    // past the image's end
    EXPECT_EQ(lists[1][2], (Bytes{1, 2}));
    EXPECT_EQ(lists[5][3], (Bytes{0, 1, 2, 3, 4, 5}));
  }
  // With the table cut off every list is empty; a list cut by the image's end keeps what is there.
  const auto& rom = fixture_rom(romkit::Revision::R1);
  // Only two bytes of the first pointer remain, so no pointer can be read and every list comes
  // back empty rather than failing.
  const CutImage cut(rom, battle_offsets::kSlotLists + 2);
  for (const auto& row : extraction::read_battle_pointer_lists(cut)) {
    for (const auto& list : row) EXPECT_TRUE(list.empty());
  }
  // The image ends three bytes after the list's target, so the list stops at the image's end
  // without an end mark and keeps 7, 8, 9.
  extraction_test::HandImage hand(battle_offsets::kSlotLists + 100);
  hand.pointer(battle_offsets::kSlotLists, battle_offsets::kSlotLists + 97)
      .put(battle_offsets::kSlotLists + 97, {7, 8, 9});
  EXPECT_EQ(extraction::read_battle_pointer_lists(hand)[0][0], (std::vector<std::uint8_t>{7, 8, 9}));
}

// The formats written by hand, not through romkit.
TEST(BattleTables, HandWrittenRecords) {
  // Zero-filled with no header, so it counts as revision 1 and these offsets apply unshifted.
  HandImage rom(0x67E300);
  // Battle 41 at 0x67C0F4 + 1,476: slot 0 takes T3 record 1 of battle 41 (0x67C6DC + 41 x 168 + 28).
  rom.put(0x67C0F4 + 1476, {9, 9, 9, 9, 9, 1, 0, 0, 0, 255});
  // T3 rows are 168 bytes, six 28-byte records per battle; record 1 starts at +28, and its first
  // byte, 77, is the unit kind.
  rom.put(0x67C6DC + 41 * 168 + 28, {77, 1, 2, 3});
  const auto record = extraction::read_battle_record(rom, 41);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->bytes[0], 9);
  const auto request = BattleRequest::scripted(*record);
  const auto unit = extraction::read_enemy_unit(request, rom, 0);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->kind(), 77);
  EXPECT_EQ(unit->bytes[3], 3);
  EXPECT_EQ(extraction::read_enemy_unit(request, rom, 1), std::nullopt);
  // T2 record (2, 3) at 0x67894C + 1,792 + 84.
  rom.put(0x67894C + 2 * 896 + 3 * 28, {42});
  EXPECT_EQ(extraction::read_enemy_kind(rom, {2, 3}), 42);

  // Slot record 7 (side 1, slot 1): x at +10, y at +14, signed.
  rom.u16(0x66B484 + 7 * 16 + 10, 0xFFF0).u16(0x66B484 + 7 * 16 + 14, 100);
  EXPECT_EQ(extraction::read_battle_slot_position(rom, 1, 1), (SlotPosition{-16, 100}));

  // Set-up 1 (0x66429C + 44): first half present, text 0 (172), parts 5, none, 7, weapon none,
  // kind 20; second half text 255 (none), kind 0; byte 41 0: a target.
  const std::size_t s = 0x66429C + 44;
  // Each half of a 44-byte set-up is 20 bytes: present at +0, text at +2, flag and word pairs at
  // +4, +8 and +12, weapon slot at +16, kind at +17; byte 41 follows both halves.
  rom.u16(s, 1)
      .put(s + 2, {0})
      .u16(s + 4, 0x8001)
      .u16(s + 8, 0xFFFE)
      .u16(s + 6, 5)
      .u16(s + 10, 0xFFFF)
      .u16(s + 14, 7)
      .put(s + 16, {255, 20});
  // The second half starts at +20, so its weapon slot and kind are at +36 and +37.
  rom.u16(s + 20, 0).put(s + 22, {255}).u16(s + 26, 0xFFFF).u16(s + 30, 0xFFFF).u16(s + 34, 0xFFFF);
  rom.put(s + 36, {2, 0}).put(s + 41, {0});
  const auto setup = extraction::read_battle_setup(rom, 1);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->sides[0].present, 1);
  EXPECT_EQ(setup->sides[0].announcement, 172);
  EXPECT_EQ(setup->sides[0].part_words, (std::array<std::optional<std::int16_t>, 3>{5, std::nullopt, 7}));
  EXPECT_EQ(setup->sides[0].part_flags, (std::array<std::uint16_t, 3>{0x8001, 0xFFFE, 0}));
  EXPECT_EQ(setup->sides[0].weapon_slot, std::nullopt);
  EXPECT_EQ(setup->sides[0].unit_kind, 20);
  EXPECT_EQ(setup->sides[1].announcement, std::nullopt);
  EXPECT_EQ(setup->sides[1].weapon_slot, 2);
  EXPECT_TRUE(setup->has_target);
  // The same record as a label: message 255 + 172, picture A 20 - 1, word +20 0.
  EXPECT_EQ(extraction::read_battle_setup_label(rom, 1), (BattleSetupLabel{427, 19, 0, 0}));
  // Byte +17 of 0 gives picture A 255.
  rom.put(s + 17, {0});
  EXPECT_EQ(extraction::read_battle_setup_label(rom, 1)->picture_a, 255);
  // Side set-up (1, 2) at 0x66413C + 176 + 88.
  rom.put(0x66413C + 176 + 88 + 17, {57}).put(0x66413C + 176 + 88 + 41, {3});
  EXPECT_EQ(extraction::read_side_battle_setup(rom, 1, 2)->sides[0].unit_kind, 57);
  // Slot list (2, 1) at 0x66BA90 + 36.
  rom.pointer(0x66BA90 + 36, 0x100).put(0x100, {4, 255});
  EXPECT_EQ(extraction::read_battle_pointer_lists(rom)[2][1], (std::vector<std::uint8_t>{4}));
}

// In revision 0 a record moves by the row its own offset falls in, not by its table's first row:
// the tables without a count limit run over the rows starting at 0x675D10 (-424) and 0x6FED54 (-416).
TEST(BattleTables, RevisionZeroMovesEachRecordByItsOwnRow) {
  HandImage rom(0x700000);
  rom.revision0();
  struct Case {
    const char* name;
    std::size_t revision1;  // the record's first byte in revision 1
    std::ptrdiff_t delta;
    std::function<std::optional<std::uint32_t>()> read;  // the record's first word as read
  };
  const formats::RomImage image = rom;
  const auto setup_word = [&](std::size_t n) {
    // n is captured by value because the outer parameter ends when setup_word returns; image is
    // captured by reference and must outlive cases.
    return [&, n]() -> std::optional<std::uint32_t> {
      const auto setup = extraction::read_battle_setup(image, n);
      return setup ? std::optional<std::uint32_t>(setup->sides[0].present) : std::nullopt;
    };
  };
  const auto vorak_flags = [&](std::uint16_t kind) {
    return [&, kind]() -> std::optional<std::uint32_t> {
      const auto data = extraction::read_vorak_battle_data(image, kind);
      return data ? std::optional<std::uint32_t>(data->flags) : std::nullopt;
    };
  };
  const auto effect_word = [&](std::uint16_t n) {
    return [&, n]() -> std::optional<std::uint32_t> { return extraction::read_effect_word(image, n); };
  };
  const auto effect_record = [&](std::uint16_t n) {
    return [&, n]() -> std::optional<std::uint32_t> {
      const auto record = extraction::read_effect_record(image, n);
      // Masked to 16 bits so it can equal the 16-bit marker written below.
      return record ? std::optional<std::uint32_t>(record->blocks & 0xFFFF) : std::nullopt;
    };
  };
  // Each pair straddles a row start: set-up 1643 starts at 0x675D00 and runs past 0x675D10, so it
  // moves by -420 to 0x675B5C; set-up 1644 starts at 0x675D2C and moves by -424. Effect word 22707
  // starts exactly at 0x6FED54.
  const Case cases[] = {
      {"set-up 1643 starts before the row", 0x66429C + 44 * 1643, -420, setup_word(1643)},
      {"set-up 1644 starts in it", 0x66429C + 44 * 1644, -424, setup_word(1644)},
      {"Vorak kind 306", 0x670210 + 76 * 306, -420, vorak_flags(306)},
      {"Vorak kind 307", 0x670210 + 76 * 307, -424, vorak_flags(307)},
      {"effect word 22706", 0x6E8A88 + 4 * 22706, -420, effect_word(22706)},
      {"effect word 22707 on the row's start", 0x6E8A88 + 4 * 22707, -416, effect_word(22707)},
      {"effect record 6585", 0x6E51BC + 16 * 6585, -420, effect_record(6585)},
      {"effect record 6586", 0x6E51BC + 16 * 6586, -416, effect_record(6586)},
  };
  // The marker grows by 0x0101 for each case, so no earlier write can satisfy a later read, and
  // both bytes are non-zero to tell it from the zero fill.
  std::uint16_t marker = 0x0101;
  for (const Case& c : cases) {
    // Writes at the revision-0 offset; the read succeeds only if the reader applies the shift
    // chosen by the record's own first byte.
    rom.u16(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c.revision1) + c.delta), marker);
    EXPECT_EQ(c.read(), marker) << c.name;
    marker = static_cast<std::uint16_t>(marker + 0x0101);
  }
}

TEST(BattleTables, CutImagesGiveNothing) {
  const auto& rom = fixture_rom(romkit::Revision::R1);
  {
    // Battle records are 36 bytes, so the cut drops only the last byte of record 41; record 1 lies
    // wholly before it.
    const CutImage cut(rom, battle_offsets::kBattleRecords + 36 * 41 + 35);
    EXPECT_TRUE(extraction::read_battle_record(cut, 1));
    EXPECT_EQ(extraction::read_battle_record(cut, 41), std::nullopt);
  }
  {
    // Set-up 3 spans 44 x 3 to 44 x 3 + 43; the label reader, reading the same record, must also
    // refuse it.
    const CutImage cut(rom, battle_offsets::kSetups + 44 * 3 + 43);
    EXPECT_TRUE(extraction::read_battle_setup(cut, 2));
    EXPECT_EQ(extraction::read_battle_setup(cut, 3), std::nullopt);
    EXPECT_EQ(extraction::read_battle_setup_label(cut, 3), std::nullopt);
  }
  {
    // Slot record 11 is side 1 slot 5; record 10, side 1 slot 4, ends before the cut.
    const CutImage cut(rom, battle_offsets::kSlotRecords + 16 * 11 + 15);
    EXPECT_TRUE(extraction::read_battle_slot_position(cut, 1, 4));
    EXPECT_EQ(extraction::read_battle_slot_position(cut, 1, 5), std::nullopt);
  }
  {
    // The cut falls 20 bytes into T3 record 3 of battle 41, the record slot 0 takes, so the unit
    // cannot be read.
    const CutImage cut(rom, battle_offsets::kEnemyTableT3 + 168 * 41 + 28 * 3 + 20);
    const auto request = BattleRequest::scripted(*extraction::read_battle_record(rom, 41));
    EXPECT_EQ(extraction::read_enemy_unit(request, cut, 0), std::nullopt);
  }
  {
    // Vorak records are 76 bytes indexed by kind from the table's start, so kind 2 ends at +76 x 2
    // + 75 and kind 1 still reads.
    const CutImage cut(rom, romkit::party_offsets::kVorakRecords + 76 * 2 + 75);
    EXPECT_TRUE(extraction::read_vorak_battle_data(cut, 1));
    EXPECT_EQ(extraction::read_vorak_battle_data(cut, 2), std::nullopt);
  }
}

}  // namespace
