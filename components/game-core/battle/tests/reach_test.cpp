/*
 * Checks game::weapon_reach, which reads a part record from a cartridge image and returns a
 * ReachMap marking the user's own six slots and the opposing six. It returns nothing when the part
 * aims at nobody or its inputs are out of range. Positions 0 to 2 are the front row and 3 to 5 the
 * back row. Small images built with romkit hold one record as part 5, and fixture images cover
 * real parts in both revisions. The reach_window, area_kind and area_positions helpers are checked
 * directly.
 */
#include "game-core/battle/reach.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "romkit/battle.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/party.hpp"

namespace {

using game::ReachMap;

// A part with the given flags, reach and shape as part number `id`.
std::vector<std::uint8_t> part_rom(std::uint32_t flags, std::uint8_t reach, std::uint8_t shape) {
  // Only the header and the 24-byte record at index 5 of the part table are written. The shifts
  // place reach and shape in the top two bytes of params.
  romkit::RomBuilder builder;
  builder.write_header();
  const romkit::PartSpec spec{.flags = flags,
                              .params = static_cast<std::uint32_t>(reach) << 16 | static_cast<std::uint32_t>(shape) << 24};
  builder.place(romkit::party_offsets::kPartRecords + 24 * 5, romkit::part_record_bytes(spec));
  return std::move(builder).take();
}

// An empty brace list leaves that side all 0, reached nowhere.
ReachMap map_of(std::array<std::uint8_t, 6> own, std::array<std::uint8_t, 6> other) { return {own, other}; }

// Flag 0x1 aims at the opposing side, 0x2 at the own side and 0x4 at the user alone. With shape 0,
// reach 3 from the front row touches only the far back row, and from the back row only the front
// row; reach 2 touches all six. Shapes 1 to 4 give a column, a row, a block of four and
// everything.
TEST(WeaponReach, WorkedCases) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint8_t reach;
    std::uint8_t shape;
    std::size_t position;
    ReachMap expected;
  };
  const std::vector<Case> cases{
      {"single reach 0 from the back row: only the user", 0x1, 0, 0, 4, map_of({0, 0, 0, 0, 1, 0}, {})},
      {"single reach 3 from the front row", 0x1, 3, 0, 1, map_of({0, 1, 0, 0, 0, 0}, {0, 0, 0, 2, 2, 3})},
      {"single reach 3 from the back row", 0x1, 3, 0, 4, map_of({0, 0, 0, 0, 1, 0}, {2, 2, 3, 0, 0, 0})},
      {"single any distance", 0x1, 2, 0, 0, map_of({1, 0, 0, 0, 0, 0}, {2, 2, 3, 2, 2, 2})},
      {"row reach 5 from the front row: nothing", 0x1, 5, 2, 0, map_of({1, 0, 0, 0, 0, 0}, {})},
      {"row reach 5 from the back row: the far group", 0x1, 5, 2, 3, map_of({0, 0, 0, 1, 0, 0}, {0, 0, 0, 3, 3, 3})},
      {"column", 0x1, 0, 1, 0, map_of({1, 0, 0, 0, 0, 0}, {2, 2, 3, 2, 2, 3})},
      {"block of four", 0x1, 0, 3, 0, map_of({1, 0, 0, 0, 0, 0}, {2, 3, 3, 2, 3, 3})},
      {"all", 0x1, 0, 4, 5, map_of({0, 0, 0, 0, 0, 1}, {3, 3, 3, 3, 3, 3})},
      {"the user itself from slot 2", 0x4, 0, 0, 2, map_of({0, 0, 3, 0, 0, 0}, {})},
      {"own side, single: the user stays marked", 0x2, 0, 0, 0, map_of({1, 2, 3, 2, 2, 2}, {})},
      {"own side, all: one area over the user", 0x2, 0, 4, 1, map_of({3, 3, 3, 3, 3, 3}, {})},
      {"a shape past the areas reaches nobody", 0x1, 0, 20, 1, map_of({0, 1, 0, 0, 0, 0}, {})},
  };
  // A fresh image is built for each case, so record 5 holds only that case's flags, reach and
  // shape.
  for (const Case& c : cases) {
    const auto rom = part_rom(c.flags, c.reach, c.shape);
    EXPECT_EQ(game::weapon_reach(rom, 5, c.position), c.expected) << c.what;
  }
}

TEST(WeaponReach, FixtureWeaponsInBothRevisions) {
  namespace bp = romkit::battle_parts;
  struct Case {
    std::uint16_t part;
    std::size_t position;
    ReachMap expected;
  };
  const std::vector<Case> cases{
      {bp::kLance, 1, map_of({0, 1, 0, 0, 0, 0}, {2, 2, 3, 2, 2, 2})},  // single, distance 1..2
      {bp::kLance, 4, map_of({0, 0, 0, 0, 1, 0}, {2, 2, 3, 0, 0, 0})},
      {bp::kSweep, 0, map_of({1, 0, 0, 0, 0, 0}, {3, 3, 3, 2, 2, 2})},    // a row, any distance
      {bp::kLongGun, 0, map_of({1, 0, 0, 0, 0, 0}, {0, 0, 0, 2, 2, 3})},  // single, distance 2..3
      {bp::kLongGun, 3, map_of({0, 0, 0, 1, 0, 0}, {2, 2, 3, 2, 2, 2})},
      {4, 2, map_of({0, 0, 1, 0, 0, 0}, {2, 2, 3, 2, 2, 3})},             // a column
      {bp::kBurst, 5, map_of({0, 0, 0, 0, 0, 1}, {2, 3, 3, 2, 3, 3})},    // a block of four
      {bp::kBarrage, 3, map_of({0, 0, 0, 1, 0, 0}, {3, 3, 3, 3, 3, 3})},  // every opponent
      {bp::kScreen, 4, map_of({3, 3, 3, 2, 1, 2}, {})},                   // an own-side row
      {bp::kShelter, 0, map_of({3, 3, 3, 3, 3, 3}, {})},                  // the whole own side
      {6, 1, map_of({2, 1, 3, 2, 2, 2}, {})},                             // an own-side single
      {149, 3, map_of({0, 0, 0, 3, 0, 0}, {})},                           // the user itself
  };
  // Both revisions are expected to give identical maps for the same part numbers and positions.
  for (const romkit::Revision revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (const Case& c : cases) {
      EXPECT_EQ(game::weapon_reach(rom, c.part, c.position), c.expected)
          << "part " << c.part << " from " << c.position << " revision " << static_cast<int>(revision);
    }
    EXPECT_FALSE(game::weapon_reach(rom, bp::kRepair, 0)) << "a restore aims at nobody";
  }
}

// The first two records carry EP costs 0x0007 and 0x0105 yet match the builder-made cases, so
// those bytes leave the map alone. The last record shows flag 0x4 ignoring its reach 2 and shape
// 2.
TEST(WeaponReach, RecordBytesByHand) {
  // A part record as the cartridge holds it: flags in bytes 0-3, EP cost 16-17, reach 18, shape 19.
  struct Case {
    std::array<std::uint8_t, 24> record;
    std::size_t position;
    ReachMap expected;
  };
  const std::vector<Case> cases{
      {{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0x00, 3, 0},
       1,
       map_of({0, 1, 0, 0, 0, 0}, {0, 0, 0, 2, 2, 3})},
      {{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x01, 5, 2},
       4,
       map_of({0, 0, 0, 0, 1, 0}, {0, 0, 0, 3, 3, 3})},
      {{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 9, 4}, 2, map_of({3, 3, 3, 3, 3, 3}, {})},
      {{0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 2, 2}, 2, map_of({0, 0, 3, 0, 0, 0}, {})},
  };
  for (const Case& c : cases) {
    romkit::RomBuilder builder;
    builder.write_header();
    builder.place(romkit::party_offsets::kPartRecords + 24 * 5,
                  std::vector<std::uint8_t>(c.record.begin(), c.record.end()));
    const auto rom = std::move(builder).take();
    EXPECT_EQ(game::weapon_reach(rom, 5, c.position), c.expected) << int{c.record[0]} << " " << int{c.record[19]};
  }
}

TEST(WeaponReach, NoMap) {
  // Flag 0x8 without 0x1, 0x2 or 0x4 gives no map. So do position 6, past the six slots, and part
  // 0xFFFF, past the table.
  const auto rom = part_rom(0x8, 0, 0);
  EXPECT_FALSE(game::weapon_reach(rom, 5, 0)) << "0x8 alone aims at nobody here";
  const auto aims = part_rom(0x1, 0, 0);
  EXPECT_FALSE(game::weapon_reach(aims, 5, 6));
  EXPECT_FALSE(game::weapon_reach(aims, 0xFFFF, 0)) << "a part past the table";
}

TEST(WeaponReach, WindowsAndKinds) {
  // A reach byte maps to a distance window: 0 gives {1, 1}, 4 gives {2, 3}, and 6 has no window.
  EXPECT_EQ(game::reach_window(0), (game::ReachWindow{1, 1}));
  EXPECT_EQ(game::reach_window(4), (game::ReachWindow{2, 3}));
  EXPECT_FALSE(game::reach_window(6));
  // Area byte, front-row kind, back-row kind.
  const std::vector<std::array<std::uint8_t, 3>> kinds{
      {5, 5, 255}, {6, 0, 5}, {9, 254, 7}, {10, 10, 255}, {13, 12, 2}, {14, 255, 12}, {18, 4, 4}, {40, 40, 40}};
  for (const auto& k : kinds) {
    EXPECT_EQ(game::area_kind(k[0], true), k[1]) << int{k[0]};
    EXPECT_EQ(game::area_kind(k[0], false), k[2]) << int{k[0]};
  }
  // Area kind 7 lists slots 1 and 4, and 12 lists slots 1, 2, 4 and 5. Kinds 14 and 255 list none.
  EXPECT_EQ(std::vector<std::uint8_t>(game::area_positions(7).begin(), game::area_positions(7).end()),
            (std::vector<std::uint8_t>{1, 4}));
  EXPECT_EQ(std::vector<std::uint8_t>(game::area_positions(12).begin(), game::area_positions(12).end()),
            (std::vector<std::uint8_t>{1, 2, 4, 5}));
  EXPECT_TRUE(game::area_positions(14).empty());
  EXPECT_TRUE(game::area_positions(255).empty());
}

}  // namespace
