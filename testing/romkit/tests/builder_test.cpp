/*
 * Checks the ROM builder and the fixture cartridge built with it. The builder places data at
 * offsets that are given for revision 1 and moved for revision 0. It appends and allocates past
 * all existing bytes, and writes 0x08-based pointers. It refuses overlapping placements, except
 * shared tables whose overlapping bytes agree with what is already there.
 */
#include "romkit/builder.hpp"

#include <gtest/gtest.h>

#include <array>

#include "romkit/fixture.hpp"

namespace {

TEST(RomBuilder, PlacesAtTheRevisionsOffsetAndAllocatesAfterEverything) {
  const std::array<std::uint8_t, 3> data{1, 2, 3};
  romkit::RomBuilder r1(romkit::Revision::R1);
  romkit::RomBuilder r0(romkit::Revision::R0);
  EXPECT_EQ(r1.place(0x6D0A64, data), 0x6D0A64u);
  // Revision 0 moves this offset back by 0x1A4, to 0x6D08C0. The bytes land at the moved offset,
  // as the next check confirms.
  EXPECT_EQ(r0.place(0x6D0A64, data), 0x6D08C0u);
  EXPECT_EQ(r0.bytes()[0x6D08C0 + 2], 3);

  const std::size_t at = r1.add(data);
  EXPECT_EQ(at, romkit::kDefaultRomSize);
  EXPECT_EQ(r1.size(), romkit::kDefaultRomSize + 3);
  // The three appended bytes push this request past them, to kDefaultRomSize + 16.
  EXPECT_EQ(r1.allocate(8, 16), romkit::kDefaultRomSize + 16);

  r1.write_pointer(0x100, at);
  // The pointer is stored little-endian with 0x08 in its top byte.
  EXPECT_EQ(r1.bytes()[0x103], 0x08);
  EXPECT_EQ(r1.bytes()[0x102], 0x80);
}

// The two four-byte placements overlap at 0x102 and 0x103.
TEST(RomBuilderDeathTest, RefusesTwoFixturesOnTheSameBytes) {
  const std::array<std::uint8_t, 4> data{};
  EXPECT_DEATH(
      {
        romkit::RomBuilder b(romkit::Revision::R1, 0x1000);
        b.place(0x100, data);
        b.place(0x102, data);
      },
      "two fixtures claim the same bytes");
}

// The shared span 0x102 to 0x109 agrees with 3 and 4, fills the gap with 5 and 6, agrees with 7
// and 8, and adds 9 and 10.
TEST(RomBuilder, SharedTablesLieOverAgreeingBytesOnly) {
  romkit::RomBuilder b(romkit::Revision::R1, 0x1000);
  b.place(0x100, std::array<std::uint8_t, 4>{1, 2, 3, 4});
  b.place(0x106, std::array<std::uint8_t, 2>{7, 8});
  // Over the end of the first, a gap, the second, and past it.
  b.place_shared(0x102, std::array<std::uint8_t, 8>{3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(b.bytes()[0x104], 5);
  EXPECT_EQ(b.bytes()[0x109], 10);
  // The shared table's own new bytes are claimed like any placement.
  EXPECT_DEATH(b.place(0x104, std::array<std::uint8_t, 1>{5}), "two fixtures claim the same bytes");
  // 0x101 already holds 2, not 9.
  EXPECT_DEATH(b.place_shared(0x100, std::array<std::uint8_t, 2>{1, 9}),
               "a shared table disagrees with an earlier placement");
}

// 0xAC and 0xBC are the game code and version bytes of the standard GBA header. The version byte
// follows the revision.
TEST(Fixture, HasTheSupportedGamesHeaderInBothRevisions) {
  for (auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    EXPECT_EQ(rom[0xAC], 'K');
    EXPECT_EQ(rom[0xAF], 'J');
    EXPECT_EQ(rom[0xB2], 0x96);
    EXPECT_EQ(rom[0xBC], static_cast<std::uint8_t>(revision));
  }
}

}  // namespace
