#include "extraction/tellan_encounter.hpp"

#include <gtest/gtest.h>

#include "extraction/maps.hpp"
#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using extraction::EncounterEntry;
using extraction::ReturnPoint;
using romkit::RomBuilder;
using namespace extraction_test;
namespace world_offsets = romkit::world_offsets;

extraction::EncounterTable as_table(const romkit::EncounterList& list) {
  extraction::EncounterTable table;
  for (std::size_t i = 0; i < 12; ++i) table[i].bytes = list.entries[i];
  return table;
}

TEST(Encounters, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::world_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = romkit::make_fixture_rom(revision);
    // The field's setting 0x8002 without bit 15 names group 2, row 1; its zone's sprite field 0x0103 area 3.
    EXPECT_EQ(extraction::read_encounter_table(rom, 2, 0x0103), as_table(f.encounters[0]));
    EXPECT_EQ(extraction::read_encounter_table(rom, 2, 0), as_table(f.encounters[1]));
    EXPECT_EQ(extraction::read_encounter_table(rom, 1, 2), as_table(f.encounters[2]));
    EXPECT_EQ(extraction::read_encounter_table(rom, 2, 5), std::nullopt);  // no pointer there

    const auto table = extraction::read_encounter_table(rom, 2, 3);
    ASSERT_TRUE(table);
    EXPECT_EQ(extraction::select_encounter_entries(*table, 0), (std::vector<std::size_t>{1, 3, 4, 5, 6, 9, 11}));
    EXPECT_EQ(extraction::select_encounter_entries(*table, 2), std::vector<std::size_t>{10});
    EXPECT_EQ((*table)[10].enemy_group(2), 0);
    EXPECT_EQ((*table)[10].enemy_index(2), 3);

    // Kind 57 stands only in the town's table, whose map has encounters off; the south meadow's kinds
    // only lead entries (T2), which the list does not read.
    EXPECT_EQ(extraction::list_encounter_enemy_kinds(rom), f.enemy_kinds);

    for (std::size_t n = 0; n < 23; ++n) {
      const auto& p = f.return_points[n];
      EXPECT_EQ(extraction::read_return_point(rom, n), (ReturnPoint{p.map, p.x, p.y})) << n;
    }
    EXPECT_EQ(extraction::read_return_point(rom, 23), std::nullopt);
  }
}

// Pointers written by hand at 0x6838C8 + 48 row + 4 area, each to 12 entries whose first entry's
// rarity byte names the row it was reached through.
TEST(Encounters, GroupsChooseRowsAndAreasAreBytes) {
  HandImage rom(0x690000);
  for (std::size_t row = 0; row < 11; ++row) {
    const std::size_t entries = 0x684000 + 0x200 * row;
    rom.pointer(0x6838C8 + 48 * row, entries).put(entries + 28, {static_cast<std::uint8_t>(row)});
  }
  rom.pointer(0x6838C8 + 48 * 2 + 4 * 3, 0x684000 + 0x200 * 11).put(0x684000 + 0x200 * 11 + 28, {33});
  struct Case {
    std::size_t group;
    std::size_t area;
    std::uint8_t row;
  };
  const Case cases[] = {
      {1, 0, 0},      {0, 0, 0}, {11, 0, 10}, {12, 0, 0}, {2, 0, 1}, {0x102, 0, 1},  // the group's low byte
      {3, 0x103, 33},                                                                // the area's low byte
      {1, 12, 1},  // areas are not compared with 12: area 12 of row 0 is area 0 of row 1
  };
  for (const auto& c : cases) {
    const auto table = extraction::read_encounter_table(rom, c.group, c.area);
    ASSERT_TRUE(table) << c.group << " " << c.area;
    EXPECT_EQ((*table)[0].rarity(), c.row) << c.group << " " << c.area;
  }

  // The 12th entry of row 0's list ends one byte past the image's end.
  const auto cut = truncated(rom.bytes(), 0x684000 + 12 * 36 - 1);
  EXPECT_EQ(extraction::read_encounter_table(cut, 1, 0), std::nullopt);
  EXPECT_TRUE(extraction::read_encounter_table(truncated(rom.bytes(), 0x684000 + 12 * 36), 1, 0));
  HandImage below(0x690000);
  below.u32(0x6838C8, 0x07FFFFFF);
  EXPECT_EQ(extraction::read_encounter_table(below, 1, 0), std::nullopt);

  // Revision 0 keeps the table at 0x683720.
  HandImage old_rom = rom;
  old_rom.revision0().move(0x6838C8, 0x683720, 11 * 48);
  for (const auto& c : cases) {
    const auto table = extraction::read_encounter_table(old_rom, c.group, c.area);
    ASSERT_TRUE(table) << c.group << " " << c.area;
    EXPECT_EQ((*table)[0].rarity(), c.row) << c.group << " " << c.area;
  }
}

TEST(Encounters, SelectEntriesOfARarity) {
  std::vector<EncounterEntry> entries(3);
  entries[0].bytes[28] = 1;
  entries[1].bytes[28] = 0;
  entries[2].bytes[28] = 1;
  EXPECT_EQ(extraction::select_encounter_entries(entries, 1), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(extraction::select_encounter_entries(entries, 0), std::vector<std::size_t>{1});
  EXPECT_EQ(extraction::select_encounter_entries(entries, 2), std::vector<std::size_t>{0});
  EXPECT_EQ(extraction::select_encounter_entries({}, 0), std::vector<std::size_t>{0});
}

TEST(Encounters, EnemyKindsNeedEncountersOnAndReadableData) {
  RomBuilder builder;
  romkit::build_fixture(builder);
  // The field with encounters off: nothing is met anywhere.
  RomBuilder off = builder;
  off.write_u16(world_offsets::kMapTable + 28 + 2, 0x0002);
  EXPECT_EQ(extraction::list_encounter_enemy_kinds(off.bytes()), std::vector<std::uint8_t>{});
  // The field's zone in area 0 turned to area 3, whose table adds kind 15; to area 4, which has no
  // table: nothing is met.
  const std::size_t objects = *formats::read_rom_pointer(builder.bytes(), world_offsets::kObjectTable + 8 + 4);
  RomBuilder area3 = builder;
  area3.write_u16(objects + 20, 3);
  EXPECT_EQ(extraction::list_encounter_enemy_kinds(area3.bytes()), (std::vector<std::uint8_t>{15, 20, 21}));
  RomBuilder area4 = builder;
  area4.write_u16(objects + 20, 4);
  EXPECT_EQ(extraction::list_encounter_enemy_kinds(area4.bytes()), std::vector<std::uint8_t>{});
  // A T1 record of kind 255 names no enemy; here the kind-15 record becomes one.
  RomBuilder no_enemy = area3;
  no_enemy.write_u8(world_offsets::kEnemyTableT1 + 28 * 3, 255);
  EXPECT_EQ(extraction::list_encounter_enemy_kinds(no_enemy.bytes()), (std::vector<std::uint8_t>{20, 21}));
  EXPECT_EQ(extraction::list_encounter_enemy_kinds(truncated(builder.bytes(), 0x400000)), std::vector<std::uint8_t>{});
}

// Every map with encounters on and thousands of zone objects, all in the same area: the area's table
// is read once, not once an object, and the kinds are those one such object gives.
TEST(Encounters, EnemyKindsReadEachAreaOnce) {
  const auto crafted = [](std::uint16_t objects) {
    RomBuilder builder;
    romkit::build_fixture(builder);
    std::vector<std::uint8_t> list(20u * objects, 0);
    for (std::size_t i = 0; i < objects; ++i) {
      list[20 * i] = 3;        // sprite: area 3
      list[20 * i + 18] = 1;   // kind: a zone
    }
    const std::size_t at = builder.add(list);
    for (std::size_t map = 0; map < extraction::kMapCount; ++map) {
      builder.write_u16(world_offsets::kMapTable + 28 * map + 2, 0x8002);  // encounters on, group 2
      builder.write_u16(world_offsets::kObjectTable + 8 * map, objects);
      builder.write_u32(world_offsets::kObjectTable + 8 * map + 4, static_cast<std::uint32_t>(0x08000000 + at));
    }
    return builder.bytes();
  };
  const auto one = extraction::list_encounter_enemy_kinds(crafted(1));
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(extraction::list_encounter_enemy_kinds(crafted(2'048)), one);
}

TEST(ReturnPoints, TwentyThreeRecordsOfEightBytes) {
  HandImage rom(0x328E1C + 8);
  rom.put(0x328E1C, {0x2A, 0x01, 0x07, 0x00, 0x09, 0x00, 0xEE, 0xEE});  // point 22
  EXPECT_EQ(extraction::read_return_point(rom, 22), (ReturnPoint{0x012A, 7, 9}));
  EXPECT_EQ(extraction::read_return_point(rom, 23), std::nullopt);
  EXPECT_EQ(extraction::read_return_point(truncated(rom.bytes(), 0x328E1C + 7), 22), std::nullopt);
  // Revision 0 keeps the records at 0x328C54.
  HandImage old_rom = rom;
  old_rom.revision0().move(0x328E1C, 0x328D04, 8);
  EXPECT_EQ(extraction::read_return_point(old_rom, 22), (ReturnPoint{0x012A, 7, 9}));
}

}  // namespace
