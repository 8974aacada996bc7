// The facility's pilot screens on the fixture cartridge: the character list with its bonuses, the
// large-unit row warning, the preview, the assignment's bytes, and refusals that change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_party_units.hpp"
#include "menu_run.hpp"
#include "romkit/menu_trade.hpp"
#include "romkit/pilot_party.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;
using testing::kPartStock;
using testing::marker;

constexpr std::size_t kCharacters = 13476;
constexpr std::size_t kFormation = 13824;

std::vector<std::uint8_t> party() { return std::move(romkit::pilot_party(romkit::kPreviewKind)).take(); }

std::uint8_t unit_of_character(const std::vector<std::uint8_t>& work, std::size_t c) {
  return work[kCharacters + 4 * c + 2];
}
std::pair<std::uint8_t, std::uint8_t> slot(const std::vector<std::uint8_t>& work, std::size_t s) {
  return {work[kFormation + 4 * s], work[kFormation + 4 * s + 1]};
}

struct PilotRun : testing::ScreenRun {
  explicit PilotRun(std::vector<std::uint8_t> work) : ScreenRun(std::move(work), {2, 0, 500, 3}) {}
  void open() {
    ASSERT_TRUE(menu.open_shop(rom, 2, 0, windows));
    for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(step());
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(press(pb::down, 4));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
    ASSERT_EQ(menu.state, (MenuState{19, 0}));
  }
  // The character on row c, then (after agreeing to replace a unit it has) the unit on row u.
  void pick(int c, int u) {
    for (int i = 0; i < c; ++i) ASSERT_NO_FATAL_FAILURE(press(pb::down));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
    if (menu.state == MenuState{19, 1}) {
      ASSERT_NO_FATAL_FAILURE(press(pb::a));
    }
    ASSERT_EQ(menu.state, (MenuState{19, 3}));
    for (int i = 0; i < u; ++i) ASSERT_NO_FATAL_FAILURE(press(pb::down));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
  }
  // From the preview: on to the question, yes, and the closing message read.
  void assign() {
    ASSERT_EQ(menu.state, (MenuState{19, 7}));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
    ASSERT_EQ(menu.state, (MenuState{19, 9}));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
    ASSERT_EQ(menu.state, (MenuState{19, 12}));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
  }
  bool says(std::uint8_t w, const std::u32string& what) const {
    std::u32string all = text(w);
    std::erase(all, U'\n');
    return all.find(what) != std::u32string::npos;
  }
};

TEST(FacilityPilots, CharacterListShowsUnitsAndSignedBonuses) {
  PilotRun run(party());
  ASSERT_NO_FATAL_FAILURE(run.open());
  EXPECT_EQ(run.menu.shop->characters, (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 4u);
  // Character 0: its unit's kind named after 288, then the five bonuses in the pane, signed.
  EXPECT_TRUE(run.says(0, marker(288)));
  EXPECT_FALSE(run.says(0, marker(292)));
  const std::u32string pane = run.text(1);
  EXPECT_NE(pane.find(marker(71) + U"\uFF0B\u3000\uFF11\uFF15" + marker(39)), std::u32string::npos);
  EXPECT_NE(pane.find(marker(73) + U"\uFF0D\uFF12\uFF15\uFF10" + marker(39)), std::u32string::npos);
  EXPECT_NE(pane.find(marker(72) + U"\uFF0B\u3000\u3000\uFF10" + marker(39)), std::u32string::npos);
  // Character 2 has no unit: 292 stands in window 0; the details changed, the list did not.
  const std::u32string list = run.text(3);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  EXPECT_EQ(run.menu.shop->character_view.details_shown, std::optional<std::uint64_t>(2));
  EXPECT_TRUE(run.says(0, marker(292)));
  EXPECT_EQ(run.text(3), list);
  // B leaves for the main list.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_TRUE(run.played(kSongCancel));
  EXPECT_EQ(run.menu.state, MenuState::shop(0));
  EXPECT_EQ(run.menu.work, party());
}

TEST(FacilityPilots, StatusScreenReturnsToTheUnitList) {
  PilotRun run(party());
  ASSERT_NO_FATAL_FAILURE(run.open());
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  // Character 2 has no unit: no question, straight to the units.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{19, 3}));
  EXPECT_EQ(run.menu.shop->character_units, (std::vector<std::uint8_t>{0, 3, 4, 5, 153, 160}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
  ASSERT_EQ(run.menu.state, (MenuState{20, 0}));
  EXPECT_EQ(run.menu.shop->status_context, 3u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, (MenuState{19, 3}));
  // B goes back to the characters.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, (MenuState{19, 0}));
  EXPECT_EQ(run.menu.work, party());
}

TEST(FacilityPilots, PreviewRaisesTheValuesByTheBonuses) {
  PilotRun run(party());
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.pick(0, 2));  // character 0 and unit 5: HP 1000, first stat -250
  ASSERT_EQ(run.menu.state, (MenuState{19, 7}));
  EXPECT_TRUE(run.says(1, marker(307) + U"\u3000\uFF11\uFF10\uFF10\uFF10\u3000\u3000\u3000\uFF11\uFF15" + marker(39) +
                              marker(148) + U"\u3000\uFF11\uFF11\uFF15\uFF10"));
  EXPECT_TRUE(run.says(1, marker(309) + U"\uFF0D\u3000\u3000\uFF12\uFF15\uFF10"));
  EXPECT_TRUE(run.says(1, marker(148) + U"\uFF0D\u3000\u3000\uFF12\uFF17\uFF10"));
  EXPECT_EQ(run.menu.vorak_shown, 1);
  // Start walks the loadout pages with character 0's bonuses; A on the last brings the preview back.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
  for (std::uint64_t page = 0; page < 6; ++page) {
    ASSERT_EQ(run.menu.state, (MenuState{19, page << 8 | 8})) << page;
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  }
  EXPECT_EQ(run.menu.state, (MenuState{19, 7}));
  // No to the assignment: the character list again, nothing changed.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, (MenuState{19, 0}));
  EXPECT_EQ(run.menu.work, party());
}

// A number as the pane writes it without flags: a minus sign, blanks for leading zeros, and the
// last `digits` digits.
std::u32string shown(std::int64_t v, std::size_t digits) {
  std::u32string out = v < 0 ? U"\uFF0D" : U"";
  std::uint64_t m = static_cast<std::uint64_t>(v < 0 ? -v : v);
  m = std::min<std::uint64_t>(m, 9'999'999);
  std::u32string body;
  for (std::size_t i = 0; i < digits; ++i, m /= 10)
    body.insert(body.begin(), static_cast<char32_t>(U'\uFF10' + m % 10));
  for (std::size_t i = 0; i + 1 < digits && body[i] == U'\uFF10'; ++i) body[i] = U'\u3000';
  return out + body;
}

// Character 3 with the bonuses (HP, first word, second word) looks at unit 5 with the values; the
// raised values are worked out by hand from the percentage rule: 16.16 for 0 to 65,535 (whose
// product wraps from 32,768 on), whole hundredths above, words summed modulo 2^16.
TEST(FacilityPilots, PreviewArithmeticAtTheExtremes) {
  const struct {
    std::int32_t hp;
    std::int16_t first, second;
    std::int16_t h, s1, s2;
    std::int64_t new_hp, new_first, new_second;
  } cases[] = {
      {65535, 32767, -32768, 1000, -1000, 1000, 65525, -32759, -32088},
      {65536, -250, 0, -1000, -1000, 1000, -589464, 1750, 0},
      {INT32_MIN, -32768, 32767, 1000, -1000, 1000, -2147483168, 32088, 32757},
      {INT32_MAX, 32767, -32768, -32768, -32768, 32767, -1460273153, -21955, 327},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hp);
    auto state = romkit::pilot_party(romkit::kPreviewKind);
    std::array<std::uint8_t, 16> record{};
    record[2] = 3;
    const auto put = [&](std::size_t at, std::int16_t v) {
      record[at] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF);
      record[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    };
    put(4, c.h);
    put(6, c.s1);
    put(8, c.s2);
    romkit::UnitSpec unit{.kind = romkit::kPreviewKind, .hp = 1, .ep = 40, .max_hp = c.hp, .max_ep = 40};
    unit.stat_a = static_cast<std::uint16_t>(c.first);
    unit.stat_b = static_cast<std::uint16_t>(c.second);
    state.member(3, record).unit(romkit::kPilotFreeUnit, unit);
    PilotRun run(std::move(state).take());
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.pick(3, 2));
    ASSERT_EQ(run.menu.state, (MenuState{19, 7}));
    const std::u32string arrow = marker(39) + marker(148);
    EXPECT_TRUE(run.says(1, marker(307) + shown(c.hp, 5) + shown(c.h, 5) + arrow + shown(c.new_hp, 5)));
    EXPECT_TRUE(run.says(1, marker(309) + shown(c.first, 5) + shown(c.s1, 5) + arrow + shown(c.new_first, 5)));
    EXPECT_TRUE(run.says(1, marker(310) + shown(c.second, 4) + marker(39) + shown(c.s2, 5) + arrow +
                                shown(c.new_second, 4) + marker(39)));
  }
}

// The large unit for character 3, who stands at `from` (6: out of the formation) with character 0
// at `other` (or nowhere) and the rest of the formation empty.
TEST(FacilityPilots, LargeUnitRowCheck) {
  const struct {
    const char* name;
    std::size_t from;
    std::optional<std::size_t> other;
    std::uint64_t result;  // 2: no question
  } cases[] = {
      {"right of the back row alone", 5, std::nullopt, 0},
      {"left of the back row alone", 3, std::nullopt, 0},
      {"left of the front row alone", 0, std::nullopt, 0},
      {"right of the front row alone", 2, std::nullopt, 0},
      {"beside a unit", 5, 3, 1},
      {"beside a unit in the middle", 3, 4, 1},
      {"front row beside a unit", 2, 0, 1},
      {"middle slot", 4, std::nullopt, 2},
      {"middle slot beside a unit", 1, 2, 1},
      {"out of the formation", 6, 4, 2},
  };
  constexpr std::uint16_t kInFormation = 0x10;
  constexpr std::uint16_t kUnitInFormation = 0x02;
  const auto use_flags = [](const std::vector<std::uint8_t>& work, std::size_t u) {
    return work[3372 + 56 * u + 2] | work[3372 + 56 * u + 3] << 8;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = romkit::pilot_party(romkit::kPreviewKind);
    for (std::size_t s = 0; s < 6; ++s) state.formation(s, 255, 255);
    state.character(0, 0x02, 0).character(1, 0x0A, romkit::kPilotOwnUnit).character(3, 0x02, 3);
    if (c.from < 6) state.character(3, 0x02 | kInFormation, 3).formation(c.from, 3, 3).u16(3372 + 56 * 3 + 2, 0x07);
    if (c.other) state.character(0, 0x02 | kInFormation, 0).formation(*c.other, 0, 0);
    const auto before = std::move(state).take();
    PilotRun run(before);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.pick(3, 1));
    EXPECT_EQ(run.menu.shop->row_check.result, c.result);
    if (c.result != 2) {
      ASSERT_EQ(run.menu.state, (MenuState{19, 6}));
      EXPECT_TRUE(run.says(0, marker(297)));
      EXPECT_EQ(run.says(0, marker(298)), c.result == 1);
      EXPECT_EQ(run.says(0, marker(299)), c.result == 0);
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    }
    ASSERT_NO_FATAL_FAILURE(run.assign());
    ASSERT_EQ(run.menu.state, (MenuState{19, 0}));
    const auto& work = run.menu.work;
    EXPECT_EQ(unit_of_character(work, 3), romkit::kPilotLargeUnit);
    // Result 0 moves the character to the middle of its row, result 1 only empties its slot, and
    // without a question the formation stays as it was.
    std::array<std::pair<std::uint8_t, std::uint8_t>, 6> expected;
    for (std::size_t s = 0; s < 6; ++s) expected[s] = slot(before, s);
    if (c.result != 2) expected[c.from] = {255, 255};
    if (c.result == 0) expected[c.from / 3 * 3 + 1] = {romkit::kPilotLargeUnit, 3};
    for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ(slot(work, s), expected[s]) << s;
    const bool stands = c.result == 0 || (c.result == 2 && c.from < 6);
    EXPECT_EQ((work[kCharacters + 12] & kInFormation) != 0, stands);
    EXPECT_EQ((use_flags(work, romkit::kPilotLargeUnit) & kUnitInFormation) != 0, c.result == 0);
    if (c.result != 2) {
      EXPECT_EQ(use_flags(work, 3) & kUnitInFormation, 0);
    }
  }
}

TEST(FacilityPilots, AssignmentTakesTheUnitFromItsPilot) {
  const auto before = party();
  PilotRun run(before);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.pick(2, 0));  // character 2 (no unit) asks for character 0's unit 0
  ASSERT_EQ(run.menu.state, (MenuState{19, 4}));
  EXPECT_TRUE(run.says(0, marker(295)));
  EXPECT_TRUE(run.says(0, marker(296)));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.assign());
  EXPECT_FALSE(run.played(kSongRefused));
  std::vector<std::uint8_t> expected = before;
  const formats::RomImage rom = run.rom;
  ASSERT_TRUE(extraction::unassign_unit(rom, expected, 0));
  ASSERT_TRUE(extraction::assign_unit(rom, expected, 2, 0));
  EXPECT_EQ(run.menu.work, expected);
  EXPECT_EQ(unit_of_character(run.menu.work, 0), 255);
  EXPECT_EQ(unit_of_character(run.menu.work, 2), 0);
  EXPECT_NE(run.menu.work, before);
  // The unit stays marked as given to a pilot; the formation waits for the leaving to follow it.
  EXPECT_NE(run.menu.work[3372 + 2] & 0x04, 0);
  for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ(slot(run.menu.work, s), slot(before, s)) << s;
  // The recalculated values are character 2's (no bonuses): the unit without a pilot.
  const auto stats = extraction::unit_stats_without_pilot(rom, before, 0);
  ASSERT_TRUE(stats);
  EXPECT_EQ(extraction::read_unit(run.menu.work, 0)->max_hp, stats->max_hp);
}

// Row 0 of the question keeps the present unit's parts fitted; any other row returns them, asking
// first about part 4, whose stock is full.
TEST(FacilityPilots, PresentUnitsPartsByTheAnswerRow) {
  auto state = romkit::pilot_party(romkit::kPreviewKind);
  state.part_stock(4, 9).part_stock(6, 2);
  const auto before = std::move(state).take();
  for (const int row : {0, 1}) {
    SCOPED_TRACE(row);
    PilotRun run(before);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.pick(0, 2));  // character 0 (unit 0, parts 4 and 6) and unit 5
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, (MenuState{19, 10}));
    for (int i = 0; i < row; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    std::vector<std::uint8_t> expected = before;
    if (row == 1) {
      ASSERT_EQ(run.menu.state, (MenuState{19, 0 << 8 | 11}));
      EXPECT_TRUE(run.says(0, marker(149)));
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
      ASSERT_EQ(run.menu.state, (MenuState{19, 1 << 8 | 12}));
      EXPECT_TRUE(run.says(0, marker(316)));
      // Nothing is returned before the assignment is made.
      EXPECT_EQ(run.menu.work, before);
      extraction::unequip_slot_parts(expected, 0);
    } else {
      ASSERT_EQ(run.menu.state, (MenuState{19, 12}));
      EXPECT_TRUE(run.says(0, marker(315)));
    }
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    const formats::RomImage rom = run.rom;
    ASSERT_TRUE(extraction::unassign_unit(rom, expected, 0));
    ASSERT_TRUE(extraction::assign_unit(rom, expected, 0, romkit::kPilotFreeUnit));
    EXPECT_EQ(run.menu.work, expected);
    EXPECT_EQ(run.menu.work[kPartStock + 4], 9);
    EXPECT_EQ(run.menu.work[kPartStock + 6], row == 1 ? 3 : 2);
    EXPECT_EQ(extraction::list_slot_parts(run.menu.work, 0).empty(), row == 1);
  }
}

TEST(FacilityPilots, RefusalsChangeNothing) {
  const auto before = party();
  const formats::RomImage fixture = testing::fixture_image();
  ASSERT_FALSE(extraction::read_vorak_base_stats(fixture, romkit::kMissingKind));
  // Character 1 on its own unit; character 2 asking for character 1's own unit; character 0 whose
  // new unit cannot be recalculated, with its parts to be returned.
  {
    PilotRun run(before);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_EQ(run.menu.state, (MenuState{19, 2}));
    EXPECT_TRUE(run.says(0, marker(289)));
    EXPECT_TRUE(run.says(0, marker(291)));
    // The owner's name, 289, the kind's name, 291.
    const std::u32string help = run.text(0);
    const std::size_t owner = help.find(marker(289));
    EXPECT_GT(owner, 0u);
    EXPECT_GT(help.find(marker(291)), owner + marker(289).size());
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, (MenuState{19, 0}));
    EXPECT_EQ(run.menu.work, before);
  }
  {
    PilotRun run(before);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.pick(2, 4));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_EQ(run.menu.state, (MenuState{19, 5}));
    EXPECT_TRUE(run.says(0, marker(291)));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, (MenuState{19, 3}));
    EXPECT_EQ(run.menu.work, before);
  }
  // Character 0 on the unit that cannot be recalculated gives it up for unit 5 and its parts back.
  {
    auto state = romkit::pilot_party(romkit::kPreviewKind);
    state.character(0, 0x12, romkit::kPilotBrokenUnit).unit(0, romkit::UnitSpec{.kind = romkit::kPreviewKind});
    const auto broken = std::move(state).take();
    PilotRun run(broken);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.pick(0, 3));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, (MenuState{19, 10}));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, (MenuState{19, 1 << 8 | 12}));
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_EQ(run.menu.state, (MenuState{19, 0}));
    EXPECT_EQ(run.menu.work, broken);
  }
  // Character 2 (no unit) takes a unit that cannot be recalculated (one whose name the list can show).
  {
    auto state = romkit::pilot_party(romkit::kPreviewKind);
    state.unit(6, romkit::UnitSpec{.kind = romkit::kMissingKind, .max_hp = 500});
    const auto unreadable = std::move(state).take();
    PilotRun run(unreadable);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.pick(2, 4));
    ASSERT_EQ(run.menu.shop->character_units.at(4), 6);
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.assign());
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_EQ(run.menu.state, (MenuState{19, 0}));
    EXPECT_EQ(run.menu.work, unreadable);
  }
}

// Broken party links walked through every character and unit row, answering yes to everything: no
// answer fails, an own unit stays with its owner, and an assignment that is kept leaves the chosen
// unit to the chosen character alone.
TEST(FacilityPilots, BrokenLinksEveryChoice) {
  using Edit = void (*)(romkit::GameStateBuilder&);
  const struct {
    const char* name;
    Edit edit;
  } cases[] = {
      {"two characters on one unit", [](romkit::GameStateBuilder& s) { s.character(2, 0x02, 0); }},
      {"three characters on one unit",
       [](romkit::GameStateBuilder& s) { s.character(2, 0x02, 3).character(0, 0x12, 3); }},
      {"an own unit behind another pilot",
       [](romkit::GameStateBuilder& s) { s.character(0, 0x12, romkit::kPilotOwnUnit); }},
      {"a unit past the records", [](romkit::GameStateBuilder& s) { s.character(2, 0x02, 200); }},
      {"a zeroed unit", [](romkit::GameStateBuilder& s) { s.unit(3, romkit::UnitSpec{.use_flags = 0}); }},
      {"the same pilot in three slots",
       [](romkit::GameStateBuilder& s) { s.formation(2, 0, 0).formation(4, 0, 0).formation(3, 3, 0); }},
      {"an own-unit flag without a unit", [](romkit::GameStateBuilder& s) { s.character(2, 0x0A, 255); }},
      {"large units in every slot",
       [](romkit::GameStateBuilder& s) {
         for (const std::size_t u : {0u, 3u, 4u, 5u, 153u}) s.u8(3372 + 56 * u + 53, 2);
         s.formation(2, 4, 2).formation(3, 5, 255).formation(4, 153, 1).character(2, 0x12, 4);
       }},
      {"bonuses at the extremes",
       [](romkit::GameStateBuilder& s) {
         std::array<std::uint8_t, 16> record{};
         for (std::size_t i = 4; i < 14; i += 2) record[i + 1] = 0x80;
         for (std::uint8_t m = 0; m < 4; ++m) {
           record[2] = m;
           s.member(m, record);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = romkit::pilot_party(romkit::kPreviewKind);
    c.edit(state);
    const auto before = std::move(state).take();
    for (int row = 0; row < 4; ++row) {
      for (int pick = 0; pick < 6; ++pick) {
        SCOPED_TRACE(::testing::Message() << "character row " << row << ", unit row " << pick);
        PilotRun run(before);
        ASSERT_NO_FATAL_FAILURE(run.open());
        for (int i = 0; i < row; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
        const std::uint8_t character = run.menu.shop->characters.at(run.menu.shop->character_cursor);
        ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
        if (run.menu.state != MenuState{19, 1}) continue;  // refused or straight to the units
        ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
        ASSERT_EQ(run.menu.state, (MenuState{19, 3}));
        for (int i = 0; i < pick; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
        const std::uint64_t index = run.menu.shop->unit_cursor;
        if (index >= run.menu.shop->character_units.size()) continue;
        const std::uint8_t unit = run.menu.shop->character_units[index];
        for (int i = 0; i < 12 && run.menu.state != MenuState{19, 0}; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
        const auto& work = run.menu.work;
        ASSERT_EQ(work.size(), before.size());
        EXPECT_EQ(work[13060], before[13060]);
        for (std::size_t owner = 0; owner < 87; ++owner) {
          if ((before[kCharacters + 4 * owner] & 0x08) != 0) {
            EXPECT_EQ(unit_of_character(work, owner), unit_of_character(before, owner)) << owner;
          }
        }
        if (work == before) continue;
        EXPECT_EQ(unit_of_character(work, character), unit);
        for (std::size_t other = 0; other < 87; ++other) {
          const bool in_party = (work[kCharacters + 4 * other] & 0x02) != 0;
          if (other != character && in_party) {
            EXPECT_NE(unit_of_character(work, other), unit) << other;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace game
