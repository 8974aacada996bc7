// The item screens driven through Menu::update on the fixture cartridge: the list, the members,
// using an item and the refusals.

#include <gtest/gtest.h>

#include "extraction/tellan_party.hpp"
#include "menu_run.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;
using testing::kItemCounts;
using testing::marker;
using testing::ScreenRun;

// The hero on a unit at 9,900 of 9,999 HP, character 5 on a wrecked unit, character 6 without one.
romkit::GameStateBuilder item_party() {
  romkit::GameStateBuilder state;
  state.empty_party().area(2);
  romkit::UnitSpec unit;
  unit.kind = 1;
  unit.hp = 9900;
  unit.max_hp = 9999;
  unit.ep = 12;
  unit.max_ep = 40;
  unit.stat_a = 30;
  unit.stat_b = 20;
  unit.parts = {1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 3};
  unit.slot_flags = {1, 2, 1, 0, 0, 3};
  state.unit(0, unit).character(0, 0x02, 0);
  unit.flags = 0x800;
  state.unit(1, unit).character(5, 0x02, 1);
  state.character(6, 0x02, 255);
  state.unit_count(2).formation(0, 0, 0);
  return state;
}

std::u32string digits(std::string_view text) {
  std::u32string out;
  for (const char c : text)
    out += c == ' ' ? U'\u3000' : static_cast<char32_t>(U'\uFF10' + static_cast<unsigned>(c - '0'));
  return out;
}

TEST(MenuItems, ListPadsNamesToEightAndShowsCounts) {
  romkit::GameStateBuilder state = item_party();
  for (std::uint8_t i = 0; i < 7; ++i) state.item(i, static_cast<std::uint8_t>(i + 1));
  ScreenRun run(std::move(state).take());
  ASSERT_NO_FATAL_FAILURE(run.open_row(1));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::ItemList));
  ASSERT_EQ(run.menu.item_ids, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6}));
  // Name lengths 3, 4 and 8: five, four and no fillers before "・" and the count.
  EXPECT_EQ(run.line(2, 0), romkit::item_name(0) + std::u32string(5, U'\u3000') + U"\u30FB" + digits("01"));
  EXPECT_EQ(run.line(2, 1), romkit::item_name(1) + std::u32string(4, U'\u3000') + U"\u30FB" + digits("02"));
  EXPECT_EQ(run.line(2, 5), romkit::item_name(5) + U"\u30FB" + digits("06"));
  EXPECT_EQ(run.windows.slot(2)->lines.size(), 6u);
  EXPECT_EQ(run.windows.slot(2)->arrows, (SideArrows{false, true}));
  // The pane: the highlighted item's name and description.
  EXPECT_EQ(run.text(1), romkit::item_name(0) + U"\n\u305B\u3064\u3081\u3044" + digits("0"));

  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_TRUE(run.played(kSongChange));
  EXPECT_EQ(run.menu.item_page, 1u);
  EXPECT_EQ(run.windows.slot(2)->lines.size(), 1u);
  EXPECT_EQ(run.windows.slot(2)->arrows, (SideArrows{true, false}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_FALSE(run.played(kSongChange));

  // A page past the list (its last item gone) clamps back when the list is drawn again.
  run.menu.item_ids.pop_back();
  ASSERT_TRUE(run.menu.draw_item_list(run.rom, true, 0, run.windows));
  EXPECT_EQ(run.menu.item_page, 0u);
  EXPECT_EQ(run.windows.slot(2)->lines.size(), 6u);
}

TEST(MenuItems, UsingAnItemHealsTheUnitAndTakesOne) {
  romkit::GameStateBuilder state = item_party();
  state.item(0, 2).item(4, 1);
  const auto work = std::move(state).take();
  ScreenRun run(work);
  ASSERT_NO_FATAL_FAILURE(run.open_row(1));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::ItemTarget));
  EXPECT_EQ(run.menu.chosen_item, 0u);
  // The member list and the hero's unit status: HP and the maxima in four digits, EP in five.
  EXPECT_EQ(run.line(3, 0), U"\u30CF\u30E4");
  EXPECT_EQ(run.windows.slot(3)->lines.size(), 3u);
  EXPECT_EQ(run.line(1, 1), marker(119) + U"\u3000" + digits("9900"));
  EXPECT_EQ(run.line(1, 2), marker(127) + digits("9999"));
  EXPECT_EQ(run.line(1, 3), marker(120) + digits("   12"));
  // The stat line may wrap in the fixture's narrow pane.
  std::u32string pane = run.text(1);
  std::erase(pane, U'\n');
  EXPECT_NE(pane.find(marker(121) + digits("  30") + marker(122) + digits(" 20") + marker(39)), std::u32string::npos);
  EXPECT_EQ(run.menu.vorak_shown, 1u);

  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::message(10));
  EXPECT_TRUE(run.played(kSongItemUsed));
  const auto unit = extraction::read_unit(run.menu.work, 0);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->hp, 9999);
  EXPECT_EQ(run.menu.work[kItemCounts], 1u);
  // Nothing else changed: the HP word and the count byte are the only differences.
  std::size_t changed = 0;
  for (std::size_t i = 0; i < work.size(); ++i) changed += run.menu.work[i] != work[i] ? 1u : 0u;
  EXPECT_EQ(changed, 3u);  // two HP bytes (9,900 to 9,999 changes both) and the count
  EXPECT_EQ(run.menu.teams.records[0].unit.hp, 9999);
  EXPECT_NE(run.text(0).find(romkit::item_name(0) + marker(125)), std::u32string::npos);
  EXPECT_NE(run.text(0).find(U"\u3064\u304B\u3063\u305F" + digits("0")), std::u32string::npos);

  // The key wait ends on the item list again, its count one lower.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::ItemList));
  EXPECT_TRUE(run.played(kSongContinue));
  EXPECT_EQ(run.line(2, 0).substr(run.line(2, 0).size() - 2), digits("01"));
}

TEST(MenuItems, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::uint8_t item;
    int member;  // the member row the item is used on; -1: refused on the item list
    std::size_t message;
    std::uint8_t code;
    MenuTag back;
  };
  const Case cases[] = {
      {"status cure", 3, -1, 54, 8, MenuTag::ItemList},
      {"unusable", 6, -1, 53, 8, MenuTag::ItemList},
      {"wrecked unit", 0, 1, 126, 9, MenuTag::ItemTarget},
      {"no unit", 0, 2, 124, 9, MenuTag::ItemTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    romkit::GameStateBuilder state = item_party();
    state.item(c.item, 1);
    const auto work = std::move(state).take();
    ScreenRun run(work);
    ASSERT_NO_FATAL_FAILURE(run.open_row(1));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    for (int i = 0; i < c.member; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    if (c.member >= 0) {
      run.played(0);
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    }
    EXPECT_EQ(run.menu.state, MenuState::message(c.code));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_NE(run.text(0).find(marker(c.message)), std::u32string::npos);
    EXPECT_EQ(run.menu.work, work);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::of(c.back));
    EXPECT_EQ(run.menu.work, work);
  }
}

TEST(MenuItems, TheLastItemUsedLeavesForTheMainList) {
  romkit::GameStateBuilder state = item_party();
  state.item(2, 1);
  ScreenRun run(std::move(state).take());
  ASSERT_NO_FATAL_FAILURE(run.open_row(1));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::message(10));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::message(7));
  EXPECT_TRUE(run.menu.item_ids.empty());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::MainList));
}

TEST(MenuItems, BOnTheListSendsItsSongAfterTheOwedFrames) {
  romkit::GameStateBuilder state = item_party();
  state.item(0, 1);
  ScreenRun run(std::move(state).take());
  ASSERT_NO_FATAL_FAILURE(run.open_row(1));
  run.played(0);
  platform::ButtonSet b;
  b.insert(pb::b);
  ASSERT_NO_FATAL_FAILURE(run.step(b));
  for (int i = 0; i < 4 && !run.menu.state.is(MenuTag::MainList); ++i) ASSERT_NO_FATAL_FAILURE(run.step(b));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::MainList));
  EXPECT_TRUE(run.menu.delayed_song.active);
  EXPECT_FALSE(run.played(kSongCancel));
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  EXPECT_TRUE(run.played(kSongCancel));
  EXPECT_FALSE(run.menu.delayed_song.active);
}

}  // namespace
}  // namespace game
