// The Vorak facility on the fixture cartridge: leaving with and without units for the first four
// characters, the repair list and its question, refusals that change nothing, and the list pages.

#include <gtest/gtest.h>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_party_units.hpp"
#include "facility_run.hpp"
#include "menu_run.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;
using testing::FacilityRun;
using testing::facility_party;
using testing::kWrecked;
using testing::marker;
using testing::unit_of;

// The cases pin the percentage rule used by the preview: for values 0 to 65,535 the share of one
// percent is taken in 16.16 and the final product is rounded, so 150 at 1 % is 1.5 and rounds to
// 2, while 99 at 50 % truncates 0.99 first and gives 49; from 32,768 on the product wraps, which
// turns 32,768 at 1,000 % into 0 and 65,535 at 1,000 % into -10; outside 0 to 65,535 whole
// hundredths are used, so -250 at 10 % is -2 × 10 = -20 and 70,000 at 15 % is 700 × 15 = 10,500.
TEST(Facility, PercentOfAValue) {
  const struct {
    std::int32_t v, p, share;
  } cases[] = {
      {1000, 15, 150},    {-250, 10, -20},         {0, 1000, 0},       {150, 1, 2},  // 1.5 rounds up
      {99, 50, 49},  // the share of one percent is truncated first
      {32768, 1000, 0},   {32768, -1000, 0},       {65535, 1000, -10}, {65535, -1000, 10},
      {70000, 15, 10500}, {-32768, 1000, -327000},
  };
  // The stream text names the value and percentage of a failing case, since the loop otherwise
  // reports only the line.
  for (const auto& c : cases) EXPECT_EQ(pct(c.v, c.p), c.share) << c.v << " and " << c.p << " %";
  // Value plus share is the raised value the pilot preview shows: 1,000 + 150 = 1,150, and -250 +
  // (-20) = -270, the HP and first stat on its preview for character 0 and unit 5.
  EXPECT_EQ(1000 + pct(1000, 15), 1150);
  EXPECT_EQ(-250 + pct(-250, 10), -270);
}

// leaving_scripts lists the message scripts shown when the first four characters do not all have a
// unit; the list is empty when all four do.
TEST(Facility, LeavingScriptsByMissingUnits) {
  // present[i] says whether character i holds a unit in the party built by facility_party.
  const struct {
    std::array<bool, 4> present;
    std::vector<std::uint64_t> scripts;
  } cases[] = {
      {{true, true, true, true}, {}},
      {{true, true, false, true}, {263, 266, 267}},
      {{false, true, true, true}, {263, 264, 267}},
      {{false, true, true, false}, {263, 265, 266, 267}},
      {{false, false, false, false}, {263, 265, 266, 267}},
  };
  // Each non-empty list opens with 263 and closes with 267; the scripts between depend on who
  // lacks a unit, e.g. only character 0 missing gives 264, characters 0 and 3 missing give 265 and
  // 266, the same as all four missing.
  for (const auto& c : cases) {
    EXPECT_EQ(leaving_scripts(facility_party(c.present).take()), c.scripts)
        << c.present[0] << c.present[1] << c.present[2] << c.present[3];
  }
  // A state copy too short to hold the characters counts as nobody having a unit.
  EXPECT_EQ(leaving_scripts(std::vector<std::uint8_t>(100, 0)), (std::vector<std::uint64_t>{263, 265, 266, 267}));
}

// B on the main list tries to leave; with characters 0 and 3 unmounted it is refused instead.
TEST(Facility, LeavingIsRefusedWhileACharacterHasNoUnit) {
  const auto work = facility_party({false, true, true, false}).take();
  FacilityRun run(work, 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  // Refusal moves to shop step 10, the message step, and shows exactly the scripts leaving_scripts
  // gives for this party.
  EXPECT_TRUE(run.played(kSongRefused));
  EXPECT_EQ(run.menu.state, MenuState::shop(10));
  for (const std::size_t n : {263u, 265u, 266u, 267u}) EXPECT_TRUE(run.says(n)) << n;
  EXPECT_FALSE(run.says(264));
  // A dismisses the message with the continue sound and returns to the main list with the state
  // bytes untouched.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_TRUE(run.played(kSongContinue));
  EXPECT_EQ(run.menu.state, MenuState::shop(0));
  EXPECT_EQ(run.menu.work, work);
}

// Leaving with no damaged unit goes straight to closing; with unit 2 replaced by one built with
// 120 it first stops at shop step 11 and shows script 271.
TEST(Facility, LeavingRemindsOfDamagedUnitsThenCloses) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged);
    auto state = facility_party();
    if (damaged) state.unit(2, unit_of(romkit::kPreviewKind, 120));
    FacilityRun run(std::move(state).take(), 0);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 10));
    EXPECT_TRUE(run.played(kSongCancel));
    if (damaged) {
      EXPECT_EQ(run.menu.state, MenuState::shop(11));
      EXPECT_TRUE(run.says(271));
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a, 0));
    } else {
      EXPECT_TRUE(run.menu.state.is(MenuTag::Closing)) << int(run.menu.state.tag) << " " << run.menu.state.payload;
    }
    // The frame loop is bounded at 200 so a menu that never reports Closed fails the expectation
    // below instead of hanging the test.
    int frames = 0;
    while (run.last != MenuOutcome::Closed && frames < 200) {
      ASSERT_NO_FATAL_FAILURE(run.step());
      ++frames;
    }
    EXPECT_EQ(run.last, MenuOutcome::Closed);
  }
}

// Leaving runs the same formation sync that extraction::sync_formation performs, so the expected
// bytes are built by calling it on a copy.
TEST(Facility, LeavingBringsTheFormationInLineWithTheUnits) {
  // Slot 1 still names unit 4, which character 0 no longer holds.
  auto state = facility_party();
  state.unit(4, unit_of(romkit::kPreviewKind, 500)).unit_count(5).formation(1, 4, 0);
  const auto work = std::move(state).take();
  std::vector<std::uint8_t> expected = work;
  extraction::sync_formation(expected);
  // Guards the fixture: if sync_formation changed nothing, the comparison below would pass without
  // the menu doing any syncing.
  ASSERT_NE(expected, work);
  // Slot 1's first byte, at the formation's base 13824 with four bytes per slot, is cleared from
  // unit 4 to 0 by the sync.
  ASSERT_EQ(expected[13824 + 4 * 1], 0u);
  FacilityRun run(work, 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 10));
  EXPECT_TRUE(run.menu.state.is(MenuTag::Closing));
  EXPECT_EQ(run.menu.work, expected);
}

// Each case chooses a main-list row that cannot proceed; the refusal shows its script at shop step
// 10 and A returns to step 0 with neither bytes nor money changed.
TEST(Facility, RefusalsChangeNothing) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> work;
    int row;
    std::size_t script;
  } cases[] = {
      {"nothing to repair", facility_party().take(), 0, 262},
      {"nothing researched", facility_party().take(), 1, 260},
      {"storage full", std::move(facility_party().xolth(3, 1).unit_count(153)).take(), 1, 261},
  };
  // Row 0 is repair, refused with 262 when no unit is wrecked; row 1 is refused with 260 in the
  // plain party and with 261 once xolth(3, 1) is set and the unit count is 153.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FacilityRun run(c.work, 5000);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.choose(c.row));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_EQ(run.menu.state, MenuState::shop(10));
    EXPECT_TRUE(run.says(c.script));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::shop(0));
    EXPECT_EQ(run.menu.work, c.work);
    EXPECT_EQ(run.menu.status.money, 5000u);
  }
}

// Money is set to exactly the first repair's cost, so a repair is allowed when money equals its
// cost; the second wrecked unit then finds 0 and is refused.
TEST(Facility, RepairCostingExactlyTheMoneyThenTooLittleMoney) {
  auto state = facility_party();
  state.unit(4, unit_of(romkit::kPreviewKind, 0, kWrecked)).unit(5, unit_of(romkit::kPreviewKind, 3, kWrecked));
  state.unit_count(6);
  const auto work = std::move(state).take();
  const std::uint32_t cost = extraction::unit_repair_cost(testing::fixture_image(), work, 4).value_or(0);
  ASSERT_EQ(cost, 160u);  // a tenth of the kind's value 1,600
  FacilityRun run(work, cost);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(0));
  // Shop step 12 is the repair list; it holds only the wrecked units, in unit order.
  ASSERT_EQ(run.menu.state, MenuState::shop(12));
  EXPECT_EQ(run.menu.shop->repair_units, (std::vector<std::uint8_t>{4, 5}));
  // The details name the first unit's maximum HP and its pilot (nobody).
  EXPECT_NE(run.text(2).find(U"\uFF15\uFF10\uFF10"), std::u32string::npos);
  EXPECT_NE(run.text(2).find(marker(305)), std::u32string::npos);

  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // A on a unit asks at step 13, with the cost written between scripts 330 and 331.
  ASSERT_EQ(run.menu.state, MenuState::shop(13));
  EXPECT_NE(run.text(0).find(marker(330) + U"\uFF11\uFF16\uFF10" + marker(331)), std::u32string::npos);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // Yes repairs at once: step 15 follows with the whole cost taken.
  ASSERT_EQ(run.menu.state, MenuState::shop(15));
  EXPECT_EQ(run.menu.status.money, 0u);
  std::vector<std::uint8_t> expected = work;
  // extraction::repair_unit gives the expected bytes; the read-back below shows the wrecked flag
  // cleared and HP back to 500, the maximum the details showed.
  extraction::repair_unit(expected, 4);
  EXPECT_EQ(run.menu.work, expected);
  const auto repaired = extraction::read_unit(run.menu.work, 4);
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->flags & kWrecked, 0);
  EXPECT_EQ(repaired->hp, 500);
  EXPECT_EQ(repaired->ep, 40);

  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // Another A returns to the list, now without the repaired unit 4.
  ASSERT_EQ(run.menu.state, MenuState::shop(12));
  EXPECT_EQ(run.menu.shop->repair_units, (std::vector<std::uint8_t>{5}));
  // No money left: the next repair is refused and nothing changes.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(14));
  EXPECT_TRUE(run.says(334));
  EXPECT_EQ(run.menu.work, expected);
  EXPECT_EQ(run.menu.status.money, 0u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(12));
  // Answering no asks nothing more; B goes back to the main list on the repair row.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(14));
  EXPECT_TRUE(run.says(333));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, MenuState::shop(0));
  EXPECT_EQ(run.menu.work, expected);
}

// With unit 1 the only wrecked unit, its repair empties the list, so A leads to step 16 with
// script 262 instead of back to the list.
TEST(Facility, RepairingTheLastUnitReturnsToTheMainList) {
  auto state = facility_party();
  state.unit(1, unit_of(romkit::kPreviewKind, 0, kWrecked));
  FacilityRun run(std::move(state).take(), 9'999'999);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(0));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // 160 is taken even at the money limit of 9,999,999.
  EXPECT_EQ(run.menu.status.money, 9'999'999u - 160u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(16));
  EXPECT_TRUE(run.says(262));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(0));
  EXPECT_TRUE(run.menu.shop->repair_units.empty());
}

// Six wrecked units 4 to 9 at four rows a page make a full first page and a second page of two.
TEST(Facility, RepairListPages) {
  auto state = facility_party();
  // Each unit's maximum HP is 100 × its number, so the details window tells which unit it
  // describes: 400 for unit 4, 500 for unit 5.
  for (std::uint8_t u = 4; u < 10; ++u) {
    romkit::UnitSpec unit = unit_of(romkit::kPreviewKind, u, kWrecked);
    unit.max_hp = 100 * u;
    state.unit(u, unit);
  }
  state.unit_count(10);
  FacilityRun run(std::move(state).take(), 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(0));
  ASSERT_EQ(run.menu.state, MenuState::shop(12));
  run.played(0);
  // L on the first page plays nothing and keeps the page.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::l));
  EXPECT_FALSE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->repair_page, 0u);
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 4u);
  // A cursor move inside the page keeps the list window and replaces the details.
  const std::u32string list = run.text(3);
  EXPECT_NE(run.text(2).find(U"\uFF14\uFF10\uFF10"), std::u32string::npos);  // unit 4's maximum HP
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  EXPECT_EQ(run.menu.shop->repair_cursor, 1u);
  EXPECT_EQ(run.text(3), list);
  // details_shown holds the list index, here 1 for unit 5.
  EXPECT_EQ(run.menu.shop->repair_view.details_shown, std::optional<std::uint64_t>(1));
  EXPECT_NE(run.text(2).find(U"\uFF15\uFF10\uFF10"), std::u32string::npos);
  EXPECT_EQ(run.text(2).find(U"\uFF14\uFF10\uFF10"), std::u32string::npos);
  // R to the last page (two units), where the cursor is kept inside the page; R there plays nothing.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_TRUE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->repair_page, 1u);
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 2u);
  EXPECT_EQ(run.menu.shop->repair_cursor, 1u);
  EXPECT_EQ(run.menu.shop->repair_view.details_shown, std::optional<std::uint64_t>(5));
  // R on the last page neither plays the page sound nor moves.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_FALSE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->repair_page, 1u);
}

// The party of four and free units 4 to 9 (kind value 1,600), unit 4 with parts 4 and 6 fitted.
romkit::GameStateBuilder sale_party() {
  auto state = facility_party();
  for (std::uint8_t u = 4; u < 10; ++u) {
    romkit::UnitSpec unit = unit_of(romkit::kPreviewKind, 500);
    if (u == 4) {
      // Slots 0 to 2 flagged and parts 4 and 6 fitted, with 0xFFFF marking the empty part slots.
      unit.slot_flags = {1, 2, 3, 0, 0, 0};
      unit.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    }
    state.unit(u, unit);
  }
  state.unit_count(10);
  return state;
}

// The expected bytes after a sale are those extraction::delete_unit produces; its success is
// checked with EXPECT so a failure is reported while the copy is still returned.
std::vector<std::uint8_t> sold(std::vector<std::uint8_t> work, std::uint8_t unit) {
  EXPECT_TRUE(extraction::delete_unit(testing::fixture_image(), work, unit));
  return work;
}

// Money 0, 9,999,000 and 9,999,999 show that the 1,600 paid is capped at 9,999,999.
TEST(FacilitySale, SellingAFreeUnitPaysItsValueUpToTheLimit) {
  const auto work = std::move(sale_party()).take();
  for (const std::uint32_t money : {0u, 9'999'000u, 9'999'999u}) {
    SCOPED_TRACE(money);
    FacilityRun run(work, money);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.choose(3));
    // State 18,2 is the sale list; it holds all ten units, the four piloted ones included, so row
    // 5 is unit 5.
    ASSERT_EQ(run.menu.state, (MenuState{18, 2}));
    EXPECT_EQ(run.menu.shop->sale_units.size(), 10u);
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, (MenuState{18, 4}));
    // Unit 5 has no pilot and no parts, so only the confirmation at 18,4 with script 319 is asked.
    EXPECT_TRUE(run.says(319));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, (MenuState{18, 1}));
    EXPECT_EQ(run.menu.work, sold(work, 5));
    // Byte 13060 holds the count set by unit_count, down from 10 to 9.
    EXPECT_EQ(run.menu.work[13060], 9u);
    EXPECT_EQ(run.menu.status.money, std::min(money + 1600u, 9'999'999u));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, (MenuState{18, 2}));
    EXPECT_EQ(run.menu.shop->sale_units.size(), 9u);
    // Left leaves the sale like B.
    ASSERT_NO_FATAL_FAILURE(run.press(pb::left));
    EXPECT_EQ(run.menu.state, MenuState::shop(0));
  }
}

// Seven units at six rows a page leave unit 6 alone on page 1; once it is sold that page is empty
// and the list falls back to page 0 with the cursor and details on its last row, 5.
TEST(FacilitySale, SellingTheOnlyUnitOfTheLastPageGoesBackAPage) {
  auto state = facility_party();
  for (std::uint8_t u = 4; u < 7; ++u) state.unit(u, unit_of(romkit::kPreviewKind, 500));
  state.unit_count(7);
  const auto work = std::move(state).take();
  FacilityRun run(work, 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(3));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  ASSERT_EQ(run.menu.shop->sale_page, 1u);
  ASSERT_EQ(run.menu.shop->sale_cursor, 0u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 4}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 1}));
  EXPECT_EQ(run.menu.work, sold(work, 6));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, (MenuState{18, 2}));
  EXPECT_EQ(run.menu.shop->sale_page, 0u);
  EXPECT_EQ(run.menu.shop->sale_cursor, 5u);
  EXPECT_EQ(run.menu.shop->sale_view.details_shown, std::optional<std::uint64_t>(5));
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 6u);
}

// Each case ends at the message state 18,0 with the refusal sound, and A returns to the list with
// bytes and the 700 money unchanged.
TEST(FacilitySale, RefusalsChangeNothing) {
  auto few = facility_party();
  // Flag 0x0A puts each of the four characters on its own unit, leaving unit 4 as the only other
  // unit of the five.
  for (std::uint8_t c = 0; c < 4; ++c) few.character(c, 0x0A, c);
  few.unit(4, unit_of(romkit::kPreviewKind, 500)).unit_count(5);
  auto own = sale_party();
  // Character 0 on its own unit 0 is refused with the owner's name, 289, and the kind's name, 291.
  own.character(0, 0x0A, 0);
  auto worthless = sale_party();
  worthless.unit(5, unit_of(3, 500));  // a kind whose value is 0
  const struct {
    const char* name;
    std::vector<std::uint8_t> work;
    int row;
    std::vector<std::size_t> scripts;
  } cases[] = {
      {"fewer than five free units", std::move(few).take(), 4, {324}},
      {"a character's own unit", std::move(own).take(), 0, {289, 291}},
      {"a worthless unit", std::move(worthless).take(), 5, {327}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FacilityRun run(c.work, 700);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.choose(3));
    for (int i = 0; i < c.row; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_EQ(run.menu.state, (MenuState{18, 0}));
    for (const std::size_t n : c.scripts) EXPECT_TRUE(run.says(n)) << n;
    if (c.scripts.front() == 324) {  // after the number of units for sale
      EXPECT_NE(run.text(0).find(U"\uFF15" + marker(324)), std::u32string::npos);
    }
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, (MenuState{18, 2}));
    EXPECT_EQ(run.menu.work, c.work);
    EXPECT_EQ(run.menu.status.money, 700u);
  }
}

// Row 1 is unit 1, which character 1 pilots: state 18,3 asks with script 296 before the
// confirmation at 18,4.
TEST(FacilitySale, APilotedUnitIsAskedAboutFirst) {
  const auto work = std::move(sale_party()).take();
  FacilityRun run(work, 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(3));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 3}));
  EXPECT_TRUE(run.says(296));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 4}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 1}));
  EXPECT_EQ(run.menu.work, sold(work, 1));
  // Byte 2 of character 1's four-byte record holds its unit; 255 means none.
  EXPECT_EQ(run.menu.work[13476 + 4 * 1 + 2], 255u);  // character 1 lost the unit
  EXPECT_EQ(run.menu.status.money, 1600u);
}

// Unit 4 carries parts 4 and 6; part 4's stock of 9 counts as full, part 6's 8 does not.
TEST(FacilitySale, PartsAreReturnedBeforeTheSaleAndAFullStockAsks) {
  auto state = sale_party();
  state.part_stock(4, 9).part_stock(6, 8);
  const auto work = std::move(state).take();
  FacilityRun run(work, 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(3));
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  // After the confirmation, state 21,1 asks with script 325 whether to return the parts.
  ASSERT_EQ(run.menu.state, (MenuState{21, 1}));
  EXPECT_TRUE(run.says(325));
  // No: the unit keeps its parts and nothing is sold.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 6}));
  EXPECT_TRUE(run.says(326));
  EXPECT_EQ(run.menu.work, work);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 2}));
  // Yes: part 4's full stock is asked about (index 0), part 6's stock of 8 takes it back.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{22, 1}));
  EXPECT_TRUE(run.says(150));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 1}));
  // The expected bytes return the parts first and then delete the unit, the same order the menu
  // follows.
  std::vector<std::uint8_t> expected = work;
  extraction::unequip_slot_parts(expected, 4);
  expected = sold(expected, 4);
  EXPECT_EQ(run.menu.work, expected);
  // Offset 13132 + n is part n's stock: part 4 stays at 9 and part 6 rises from 8 to 9.
  EXPECT_EQ(run.menu.work[13132 + 4], 9u);
  EXPECT_EQ(run.menu.work[13132 + 6], 9u);
  EXPECT_EQ(run.menu.status.money, 1600u);
}

// Unit 1 goes through every question, pilot, confirmation, parts and full stock, before the sale
// is refused at the end with every byte as before.
TEST(FacilitySale, AUnitWhoseValueCannotBeReadSellsForNothingUnlessItsDeletionFails) {
  // Units 1 (character 1's) and 4 name a kind past the cartridge's Vorak table: neither their value
  // nor a recalculation reads, so character 1 cannot be taken off unit 1 and unit 1 cannot be
  // deleted. Unit 1 carries parts 4 (stock full) and 6 as well.
  constexpr std::uint16_t kLostKind = 0xFFFF;
  auto state = sale_party();
  romkit::UnitSpec unit = unit_of(kLostKind, 500);
  state.unit(4, unit);
  unit.slot_flags = {1, 2, 3, 0, 0, 0};
  unit.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  state.unit(1, unit).part_stock(4, 9).part_stock(6, 3);
  const auto work = std::move(state).take();
  const auto& rom = testing::fixture_image();
  // Both facts the refusal depends on are checked first: the value does not read and delete_unit
  // fails on a copy.
  ASSERT_FALSE(extraction::unit_value(rom, work, 1));
  std::vector<std::uint8_t> copy = work;
  ASSERT_FALSE(extraction::delete_unit(rom, copy, 1));

  // 9,999,000 makes any payment visible, since the limit is not yet reached.
  FacilityRun run(work, 9'999'000);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(3));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 3}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{18, 4}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{21, 1}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{22, 1}));
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_TRUE(run.played(kSongRefused));
  EXPECT_EQ(run.menu.state, (MenuState{18, 2}));
  EXPECT_EQ(run.menu.work, work);  // the parts stay fitted and their stocks unchanged
  EXPECT_EQ(run.menu.status.money, 9'999'000u);
  EXPECT_EQ(run.menu.shop->sale_units.size(), 10u);

  // Unit 4 has no pilot: it goes for nothing.
  // (Its kind has no name, so its row is empty: the list's answers are handed over directly.)
  ASSERT_TRUE(run.menu.shop_menu(run.rom, 64, 4, run.windows));
  ASSERT_TRUE(run.menu.shop_menu(run.rom, 1, 4, run.windows));
  ASSERT_EQ(run.menu.state, (MenuState{18, 4}));
  ASSERT_TRUE(run.menu.shop_menu(run.rom, 1, 0, run.windows));
  ASSERT_EQ(run.menu.state, (MenuState{18, 1}));
  // Unit 4 is deleted while money stays at 9,999,000, as its unreadable value pays nothing.
  EXPECT_EQ(run.menu.work, sold(work, 4));
  EXPECT_EQ(run.menu.status.money, 9'999'000u);
}

// Row 0 is the repair list, whose only entry is wrecked unit 9, and row 3 the sale list on unit 0;
// each opens the status screen with its own context, 2 or 1.
TEST(FacilityStatus, PagesThenBackToTheListItCameFrom) {
  auto state = sale_party();
  state.unit(9, unit_of(romkit::kPreviewKind, 0, kWrecked));
  const auto work = std::move(state).take();
  for (const int row : {0, 3}) {
    SCOPED_TRACE(row);
    FacilityRun run(work, 0);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(run.choose(row));
    const MenuState list = run.menu.state;
    ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
    ASSERT_EQ(run.menu.state, (MenuState{20, 0}));
    EXPECT_EQ(run.menu.shop->status_unit, row == 0 ? 9u : 0u);
    EXPECT_EQ(run.menu.shop->status_context, row == 0 ? 2u : 1u);
    EXPECT_NE(run.text(1).find(U"\uFF15\uFF10\uFF10"), std::u32string::npos);  // the maximum HP
    // A walks the six loadout pages; A on the last closes them and returns to the list.
    for (std::uint64_t page = 0; page < 6; ++page) {
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
      ASSERT_EQ(run.menu.state, (MenuState{20, page << 8 | 1})) << page;
    }
    run.played(0);
    // A on the last page returns to the list the status screen came from without the cancel sound;
    // B returns there with it.
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_FALSE(run.played(kSongCancel));
    EXPECT_EQ(run.menu.state, list);
    // B on the status screen goes straight back.
    ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
    EXPECT_TRUE(run.played(kSongCancel));
    EXPECT_EQ(run.menu.state, list);
    EXPECT_EQ(run.menu.work, work);
  }
}

// A kind past the Vorak table lets the status show but gives no loadout pages, so A at 20,0 goes
// straight back to the repair list without the cancel sound.
TEST(FacilityStatus, AUnitWithoutALoadoutGoesStraightBack) {
  // Unit 4's kind lies past the Vorak table: its status shows, its loadout does not read.
  auto state = facility_party();
  state.unit(4, unit_of(0xFFFF, 0, kWrecked)).unit_count(5);
  const auto work = std::move(state).take();
  FacilityRun run(work, 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(0));
  ASSERT_EQ(run.menu.state, MenuState::shop(12));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
  ASSERT_EQ(run.menu.state, (MenuState{20, 0}));
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_FALSE(run.played(kSongCancel));
  EXPECT_EQ(run.menu.state, MenuState::shop(12));
  EXPECT_EQ(run.menu.work, work);
}

TEST(Facility, StepsOutsideTheFacilityDoNothing) {
  FacilityRun run(facility_party().take(), 0);
  ASSERT_NO_FATAL_FAILURE(run.open());
  // Shop steps 1, 5 and 9 are not facility steps: shop_menu still returns true but leaves the
  // state as it was.
  for (const std::uint8_t step : {std::uint8_t{1}, std::uint8_t{5}, std::uint8_t{9}}) {
    run.menu.state = MenuState::shop(step);
    ASSERT_TRUE(run.menu.shop_menu(run.rom, 1, 0, run.windows));
    EXPECT_EQ(run.menu.state, MenuState::shop(step));
  }
  // A repair answer whose list was emptied under it redraws the list.
  run.menu.state = MenuState::shop(13);
  run.menu.shop->repair_units.clear();
  run.menu.shop->repair_cursor = 255;
  const auto work = run.menu.work;
  ASSERT_TRUE(run.menu.shop_menu(run.rom, 1, 0, run.windows));
  EXPECT_EQ(run.menu.state, MenuState::shop(12));
  EXPECT_EQ(run.menu.work, work);
}

}  // namespace
}  // namespace game
