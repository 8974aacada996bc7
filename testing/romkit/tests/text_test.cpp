/*
 * Checks the text table writer and the script writer. The table writer sets text pointers by table
 * and index and moves each one separately for revision 0. It refuses two strings for one pointer
 * word, even when that word is reached through different tables. The script writer emits switch
 * tables whose entries can be patched later, plus messages and an end marker.
 */
#include "romkit/text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The top byte is widened on its own so the shift by 24 is done on an unsigned value.
std::uint32_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<std::uint32_t>(b[at + 3])
                                                                                    << 24;
}

TEST(TextTableWriter, MovesEachPointerOnItsOwnAndDropsMenu48InRevision0) {
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    romkit::RomBuilder builder(revision);
    romkit::TextTableWriter tables;
    tables.set("menu", 47, 0x100);
    tables.set("menu", 48, 0x200);
    tables.set("menu", 49, 0x300);
    // Menu 49 lies at 0x75B44C, so the menu table starts at 0x75B388. Pause-menu index 0x1CC / 4 +
    // 49 = 164 therefore addresses that same word.
    tables.set("pause-menu", (0x75B388 - 0x75B1BC) / 4 + 49, 0x300);  // the same word as menu 49
    tables.write(builder);
    const auto& b = builder.bytes();
    if (revision == romkit::Revision::R1) {
      EXPECT_EQ(word(b, 0x75B444), 0x08000100u);
      EXPECT_EQ(word(b, 0x75B448), 0x08000200u);
      EXPECT_EQ(word(b, 0x75B44C), 0x08000300u);
    } else {
      // 47 moves by -516 and 49 by -520: they end up side by side.
      EXPECT_EQ(word(b, 0x75B444 - 516), 0x08000100u);
      EXPECT_EQ(word(b, 0x75B44C - 520), 0x08000300u);
    }
  }
}

TEST(TextTableWriterDeathTest, RefusesTwoStringsForOneWord) {
  romkit::TextTableWriter tables;
  tables.set("menu", 0, 0x100);
  // Index 115 of pause-menu is menu 0's word at 0x75B388.
  EXPECT_DEATH(tables.set("pause-menu", (0x75B388 - 0x75B1BC) / 4, 0x200), "two strings for one pointer");
}

TEST(ScriptWriter, WritesPairsTrailFirstAndPatchesSwitches) {
  romkit::ScriptWriter w;
  const std::size_t sw = w.switch_table(9, 2);
  w.message(U"\u3042\u30A2");
  w.patch_switch_entry(sw, 0, 6);
  w.patch_switch_entry(sw, 1, w.position());
  w.end();
  // Bytes 7 and 9 open the switch, followed by entries 6 and 12 as 16-bit values. The message is
  // 32, then あ as A0 82 and ア as 41 83, then 29, which puts the position at 12. The final 34 is
  // the end marker.
  EXPECT_EQ(w.bytes(), (std::vector<std::uint8_t>{7, 9, 6, 0, 12, 0, 32, 0xA0, 0x82, 0x41, 0x83, 29, 34}));
}

}  // namespace
