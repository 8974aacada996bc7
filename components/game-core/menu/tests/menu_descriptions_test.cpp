// The part and Vorak description writers, read back as the messages and numbers they left in a
// window: every label of the fixture writes a marker naming its message, 42 a single space.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game-core/menu/menu.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/windows.hpp"
#include "menu_run.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu.hpp"
#include "romkit/party.hpp"

namespace game {
namespace {

using testing::fixture_image;
using testing::marker;

const std::u32string kGap = U"\u3000";

// Digits as put_number writes them: ' ' a padding space, '-' the minus sign (before the padding).
std::u32string d(std::string_view text) {
  std::u32string out;
  for (const char c : text) {
    out += c == ' '   ? U'\u3000'
           : c == '-' ? U'\uFF0D'
                      : static_cast<char32_t>(U'\uFF10' + static_cast<unsigned>(c - '0'));
  }
  return out;
}

struct Writer {
  explicit Writer(formats::RomImage image = fixture_image())
      : rom(image), windows(image, "\u30CF\u30E4"), menu(*Menu::create(image, {}, romkit::GameStateBuilder().take())) {
    windows.open(1, 0, CellRect{0, 0, 255, 20}.pack(), 0);
    windows.open(2, 0, CellRect{0, 0, 255, 20}.pack(), 0);
  }
  std::u32string line(std::uint8_t w, std::size_t i) const {
    const Window* win = windows.slot(w);
    return win != nullptr && i < win->lines.size() ? win->lines[i] : U"";
  }
  std::size_t lines(std::uint8_t w) const { return windows.slot(w) ? windows.slot(w)->lines.size() : 0; }

  formats::RomImage rom;
  Windows windows;
  Menu menu;
};

TEST(MenuDescriptions, WeaponPowerRoundsFromOneHalfAndCapsAt999) {
  const std::vector<std::pair<std::int32_t, std::u32string>> cases{
      {0x000C8000, d(" 13")},   // 12.5
      {0x000C4000, d(" 12")},   // 12.25
      {0x000CC000, d(" 13")},   // 12.75
      {0x03E70000, d("999")},   // 999
      {0x03E80000, d("999")},   // 1,000
      {-0x00050000, d("999")},  // negative
      {0x00008000, d("  1")},   // one half
  };
  for (const auto& [value, power] : cases) {
    Writer w;
    ASSERT_TRUE(w.menu.write_weapon_stats(w.rom, 1, PartValues{.flags = 1, .value = value}, w.windows));
    EXPECT_EQ(w.line(1, 0).substr(0, marker(94).size() + 3), marker(94) + power) << value;
  }
}

TEST(MenuDescriptions, WeaponAttributesSplitOverTwoLines) {
  struct Case {
    std::uint32_t flags;
    std::u32string first;  // after the percent sign and its space
    std::u32string tail;   // after the second label
  };
  const std::vector<Case> cases{
      {(1u << 10) | (1u << 12), marker(208) + kGap + marker(210), kGap},
      {(1u << 10) | (1u << 11) | (1u << 13), marker(208) + kGap + marker(209), kGap + kGap + marker(211) + kGap},
      {(1u << 12) | (1u << 13), marker(210) + kGap + marker(211), U""},
      {0, marker(207), U""},
      {1u << 13, marker(211) + kGap, U""},
  };
  for (const Case& c : cases) {
    Writer w;
    const PartValues part{.flags = 1 | c.flags,
                          .value = 0x00140000,
                          .second_number = 1200,
                          .third_number = 0xFFFE,
                          .first_label = 2,
                          .second_label = 5};
    ASSERT_TRUE(w.menu.write_weapon_stats(w.rom, 1, part, w.windows));
    ASSERT_EQ(w.lines(1), 2u);
    EXPECT_EQ(w.line(1, 0), marker(94) + d(" 20") + marker(95) + d("999") + marker(39) + kGap + c.first) << c.flags;
    EXPECT_EQ(w.line(1, 1), marker(96) + d("-  2") + marker(97) + marker(166) + marker(175) + c.tail) << c.flags;
  }
}

TEST(MenuDescriptions, EffectLines) {
  struct Case {
    PartValues part;
    bool stacked;
    std::vector<std::u32string> lines;
  };
  const auto tab = [](std::u32string text, std::size_t cell) {
    while (text.size() < cell) text += U'\u3000';
    return text;
  };
  const std::u32string compact_head = marker(175) + marker(193) + d("12") + marker(43) + marker(194) + d("12");
  const std::vector<Case> cases{
      // Bits 23 and 24, compact: both numbers on the head line, the middle at column 22.
      {{.flags = (1u << 23) | (1u << 24), .value = 12, .third_number = 3},
       false,
       {tab(compact_head, 22) + marker(195) + d("  3"),
        marker(196) + kGap + marker(199) + marker(200) + kGap + kGap + kGap + kGap + marker(204)}},
      // A digit tail pads to one column less; bit 1 adds 197, bit 31 ends with 205.
      {{.flags = (1u << 20) | (1u << 1) | (1u << 31), .effect_digit = 3},
       false,
       {tab(marker(175) + marker(187), 22) + marker(195) + d("  0"),
        marker(196) + marker(197) + kGap + marker(199) + d("3") + marker(201) + kGap + kGap + kGap + marker(205)}},
      // Stacked: one item a line, the second number of a bit-14 part on its own line.
      {{.flags = (1u << 14) | (1u << 2) | (1u << 29), .value = 30, .second_number = 0xFFF6, .third_number = 4},
       true,
       {kGap + marker(175) + marker(176) + d("30") + marker(39), marker(177) + d("-10") + marker(39),
        kGap + marker(195) + d("  4") + kGap + kGap + kGap + marker(196) + marker(198),
        kGap + marker(199) + marker(203), kGap + marker(204)}},
      // Bit 21 with a value of neither 4 nor 8 writes only 188.
      {{.flags = 1u << 21, .value = 5},
       false,
       {tab(marker(175) + marker(188), 22) + marker(195) + d("  0"),
        marker(196) + kGap + marker(199) + marker(200) + kGap + kGap + kGap + kGap + marker(204)}},
  };
  for (const Case& c : cases) {
    Writer w;
    ASSERT_TRUE(w.menu.write_part_effect(w.rom, 1, c.part, c.stacked, w.windows));
    ASSERT_EQ(w.lines(1), c.lines.size()) << c.part.flags;
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(w.line(1, i), c.lines[i]) << c.part.flags << " " << i;
  }
}

TEST(MenuDescriptions, SlotSummaries) {
  Writer w;
  extraction::LoadoutSlot none;
  ASSERT_TRUE(w.menu.write_slot_summary(w.rom, 1, none, w.windows));
  EXPECT_EQ(w.line(1, 0), marker(41) + marker(212));

  Writer empty;
  extraction::LoadoutSlot kind2{.kind = 2};
  ASSERT_TRUE(empty.menu.write_slot_summary(empty.rom, 1, kind2, empty.windows));
  EXPECT_EQ(empty.line(1, 0), marker(215) + marker(41) + marker(213));

  // A weapon: its name, then the stat block on the next lines.
  Writer weapon;
  extraction::LoadoutSlot held{.part = extraction::read_part(weapon.rom, 1), .default_has_part = true, .kind = 0};
  ASSERT_TRUE(held.part);
  ASSERT_TRUE(weapon.menu.write_slot_summary(weapon.rom, 1, held, weapon.windows));
  ASSERT_EQ(weapon.lines(1), 3u);
  EXPECT_EQ(weapon.line(1, 0), marker(218) + marker(41) + U"\u3042");
  EXPECT_EQ(weapon.line(1, 1).substr(0, marker(94).size()), marker(94));
}

class PartNameHook final : public GameHook {
 public:
  std::string_view name() const override { return "part-names"; }
  std::optional<std::string> message_text(std::string_view table, std::uint64_t, std::uint64_t) const override {
    if (table == "part") return "ABCDEFGHIJKL";
    return std::nullopt;
  }
};

TEST(MenuDescriptions, PartNamesComeToColumnEight) {
  Writer rom_font;
  ASSERT_TRUE(rom_font.menu.write_part_name(rom_font.rom, 3, 2, rom_font.windows));
  ASSERT_TRUE(rom_font.menu.pad_part_name(rom_font.rom, 3, rom_font.windows));
  EXPECT_EQ(rom_font.line(2, 0), U"\u3042" + std::u32string(7, U'\u3000'));

  // A translated name wider than 64 pixels is cut with '.', and the column still starts at 8.
  Writer latin;
  install_hook(latin.windows.hooks(), std::make_unique<PartNameHook>());
  ASSERT_TRUE(latin.menu.write_part_name(latin.rom, 3, 2, latin.windows));
  ASSERT_TRUE(latin.menu.pad_part_name(latin.rom, 3, latin.windows));
  const Window* w = latin.windows.slot(2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->widths.back(), 64u);
  EXPECT_EQ(w->lines.back().back(), U'.');
}

TEST(MenuDescriptions, VorakRequirements) {
  // Kind 92: rule 255 and two cores; the core names come from the "item" table.
  Writer w;
  ASSERT_TRUE(w.menu.write_vorak_requirements(w.rom, 92, 1, w.windows));
  ASSERT_EQ(w.lines(1), 3u);
  EXPECT_EQ(w.line(1, 0), marker(109) + d("4000") + marker(110) + kGap + marker(224));
  EXPECT_EQ(w.line(1, 1), marker(111) + kGap + U"\u3042");
  EXPECT_EQ(w.line(1, 2), kGap + U"\u3042");

  // Rule 252 and no cores.
  std::vector<std::uint8_t> patched = fixture_image();
  const std::size_t record = romkit::party_offsets::kVorakRecords + 76 * 92;
  patched[record + 44] = 252;
  patched[record + 45] = 255;
  patched[record + 46] = 255;
  Writer rule(patched);
  ASSERT_TRUE(rule.menu.write_vorak_requirements(rule.rom, 92, 1, rule.windows));
  EXPECT_EQ(rule.line(1, 0), marker(109) + d("4000") + marker(110) + kGap + marker(221));
  EXPECT_EQ(rule.line(1, 1), marker(111) + kGap + marker(112));
}

}  // namespace
}  // namespace game
