/*
 * Checks the ROM revision helpers against small synthetic images: deciding the revision from the
 * game code and version byte, shifting file offsets and cartridge pointers for revision 0,
 * correcting text offsets, and reading pointers within bounds. The raw helper builds each image,
 * and every test runs a table of cases that labels failures with the case name or value. Each
 * revision-0 shift is checked next to the revision-1 result, which must come back unchanged.
 */
#include "formats/rom.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "romkit/builder.hpp"

namespace {

using formats::RomRevision;

// Fills a zeroed image with the four code characters from 0xAC and the version byte at 0xBC,
// writing only bytes that fit. An image of 188 (0xBC) bytes therefore gets the whole code but no
// version byte. The code argument must hold at least four characters.
std::vector<std::uint8_t> raw(std::size_t size, const char* code, std::uint8_t version) {
  std::vector<std::uint8_t> rom(size, 0);
  for (std::size_t i = 0; i < 4 && 0xAC + i < size; ++i) rom[0xAC + i] = static_cast<std::uint8_t>(code[i]);
  if (size > 0xBC) rom[0xBC] = version;
  return rom;
}

TEST(RomRevision, IsDecidedFromRawBytes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rom;
    RomRevision revision;
  };
  // Revision 0 needs both the code KQVJ and a version byte of 0. At 188 bytes the version byte is
  // missing and the revision falls back to 1, while 189 bytes is enough. An empty image and a
  // sibling code also fall back to revision 1.
  const Case cases[] = {
      {"KQVJ version 0", raw(0x200, "KQVJ", 0), RomRevision::Revision0},
      {"189 bytes is enough", raw(189, "KQVJ", 0), RomRevision::Revision0},
      {"188 bytes is revision 1", raw(188, "KQVJ", 0), RomRevision::Revision1},
      {"KQVJ version 1", raw(0x200, "KQVJ", 1), RomRevision::Revision1},
      {"sibling with version 0", raw(0x200, "KQWJ", 0), RomRevision::Revision1},
      {"empty", {}, RomRevision::Revision1},
  };
  for (const auto& c : cases) EXPECT_EQ(formats::rom_revision(c.rom), c.revision) << c.name;
}

TEST(RomOffsetForRevision, MovesByTheRowBelowTheOffset) {
  const auto r0 = raw(0x200, "KQVJ", 0);
  const auto r1 = raw(0x200, "KQVJ", 1);
  struct Case {
    std::size_t offset;
    std::size_t moved;
  };
  // Each row takes effect at its start. Offsets below 223792 stay put, and 223792 moves down by
  // 148 to 223644. From 322248 the shift is 152, and from 7713868 it is 520. The largest size_t
  // also moves by 520, so offsets past the last row take its delta without wrapping.
  const Case cases[] = {
      {0, 0},
      {223791, 223791},
      {223792, 223644},
      {322247, 322247 - 148},
      {322248, 322248 - 152},
      {7713867, 7713867 - 516},
      {7713868, 7713868 - 520},
      {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - 520},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formats::rom_offset_for_revision(r0, c.offset), c.moved) << c.offset;
    EXPECT_EQ(formats::rom_offset_for_revision(r1, c.offset), c.offset) << c.offset;
  }
}

// The revision-0 offsets that the readers' documentation quotes as fixed numbers: each must follow
// from the revision table, so no reader needs to hard-code one.
TEST(RomOffsetForRevision, AgreesWithEveryQuotedRevision0Offset) {
  const auto r0 = raw(0x200, "KQVJ", 0);
  struct Case {
    std::size_t revision1;
    std::size_t revision0;
  };
  const Case cases[] = {
      {0x1E70AC, 0x1E6F94}, {0x318DFC, 0x318CE4}, {0x31B27C, 0x31B164}, {0x31FD84, 0x31FC6C},
      {0x3282B4, 0x32819C}, {0x328D6C, 0x328C54}, {0x564548, 0x5643A4}, {0x666E54, 0x666CB0},
      {0x66BB58, 0x66B9B4}, {0x67664C, 0x6764A4}, {0x67AC4C, 0x67AAA4}, {0x6838C8, 0x683720},
      {0x683D58, 0x683BB0}, {0x683D78, 0x683BD0}, {0x6BFAC8, 0x6BF920}, {0x6D0A64, 0x6D08C0},
      {0x6F6934, 0x6F6790}, {0x6F6BBC, 0x6F6A18}, {0x6F6BC0, 0x6F6A1C},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formats::rom_offset_for_revision(r0, c.revision1), c.revision0) << std::hex << c.revision1;
    // romkit keeps its own copy of the table; both must agree.
    EXPECT_EQ(romkit::revision0_offset(c.revision1), c.revision0) << std::hex << c.revision1;
  }
  // The unsigned cast makes a negative delta lower the start by modular wraparound. The check one
  // below each start ties the two tables together on both sides of every boundary.
  for (const auto& row : formats::revision_offsets()) {
    EXPECT_EQ(romkit::revision0_offset(row.start), row.start + static_cast<std::uint64_t>(row.delta));
    EXPECT_EQ(romkit::revision0_offset(row.start - 1), formats::rom_offset_for_revision(r0, row.start - 1));
  }
}

TEST(RomPointerForRevision, MovesOnlyPointersIntoTheMovedRange) {
  const auto r0 = raw(0x200, "KQVJ", 0);
  const auto r1 = raw(0x200, "KQVJ", 1);
  struct Case {
    std::uint32_t pointer;
    std::uint32_t moved;
  };
  // Pointers are cartridge addresses based at 0x08000000, so 0x08036A30 is offset 0x36A30 =
  // 223792, the first moved row. Anything below that base, including 0, is left alone, and
  // 0xFFFFFFFF takes the last row's 520.
  const Case cases[] = {
      {0, 0},
      {0x07FFFFFF, 0x07FFFFFF},
      {0x08036A2F, 0x08036A2F},
      {0x08036A30, 0x08036A30 - 148},
      {0x0875B44C, 0x0875B44C - 520},
      {0xFFFFFFFF, 0xFFFFFFFF - 520},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formats::rom_pointer_for_revision(r0, c.pointer), c.moved) << std::hex << c.pointer;
    EXPECT_EQ(formats::rom_pointer_for_revision(r1, c.pointer), c.pointer) << std::hex << c.pointer;
  }
}

TEST(CorrectTextOffset, HighestThresholdNotAboveTheOffsetWins) {
  struct Case {
    const char* key;
    std::size_t index;
    std::size_t offset;
    std::size_t corrected;
  };
  // For dialogue 301, offsets from 1561 drop by 2 (1561 to 1559) and from 2427 by 4, while 1560
  // stays. Other indices and the name key are unchanged, and battle 221 moves up by 2. With a
  // first argument of true, every case comes back unchanged.
  const Case cases[] = {
      {"dialogue", 301, 2427, 2423}, {"dialogue", 301, 2426, 2424}, {"dialogue", 301, 1561, 1559},
      {"dialogue", 301, 1560, 1560}, {"dialogue", 300, 5000, 5000}, {"battle", 221, 1041, 1043},
      {"battle", 12, 121, 121},      {"system", 4, 190, 186},       {"vorak-guide", 428, 18, 16},
      {"item", 147, 3378, 3380},     {"name", 301, 2427, 2427},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formats::correct_text_offset(false, c.key, c.index, c.offset), c.corrected)
        << c.key << " " << c.index << " " << c.offset;
    EXPECT_EQ(formats::correct_text_offset(true, c.key, c.index, c.offset), c.offset);
  }
}

TEST(ReadRomPointer, RefusesLowPointersAndReadsOutsideTheImage) {
  romkit::RomBuilder builder(romkit::Revision::R1, 0x100);
  builder.write_pointer(0x10, 0x1234);
  builder.write_u32(0x20, 0x07FFFFFF);
  builder.write_u32(0x30, 0x09FFFFFF);
  const auto rom = std::move(builder).take();
  // The builder's write_pointer stores a cartridge address, and the read subtracts the 0x08000000
  // base back out to give 0x1234.
  EXPECT_EQ(formats::read_rom_pointer(rom, 0x10), 0x1234u);
  EXPECT_EQ(formats::read_rom_pointer(rom, 0x20), std::nullopt);
  // The target is not checked against the image here.
  EXPECT_EQ(formats::read_rom_pointer(rom, 0x30), 0x01FFFFFFu);
  // A four-byte read at 0xFD would end at 0x101, past the 0x100-byte image. The size_t maximum
  // must also be refused rather than wrapping.
  EXPECT_EQ(formats::read_rom_pointer(rom, 0xFD), std::nullopt);
  EXPECT_EQ(formats::read_rom_pointer(rom, std::numeric_limits<std::size_t>::max()), std::nullopt);
}

}  // namespace
