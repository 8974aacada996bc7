// The menu record and its screens on the fixture cartridge, driven directly (the game frame's side
// is tested with the game).

#include "game-core/menu/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "extraction/assets.hpp"
#include "game-core/menu/menu_lists.hpp"
#include "game-core/menu/menu_numbers.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "menu_run.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu.hpp"
#include "romkit/pictures.hpp"
#include "romkit/text.hpp"

namespace game {
namespace {

using testing::fixture_image;

namespace pb = platform::buttons;

formats::RomImage rom() { return fixture_image(); }

Windows make_windows() {
  Windows windows(rom(), "\u30CF\u30E4\u30C6\u30EB");
  windows.set_font(LatinFont());
  return windows;
}

// A party of two characters on units of the same Vorak kind, level 7 in area 2.
std::vector<std::uint8_t> party_state() {
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(7).experience(100).money(1234).stored_progress_byte(2);
  romkit::UnitSpec unit;
  unit.kind = 20;
  unit.hp = unit.max_hp = 500;
  unit.ep = unit.max_ep = 40;
  state.unit(0, unit).unit(1, unit).unit_count(2);
  state.character(0, 0x0A, 0).character(5, 0x02, 1).formation(0, 0, 0).formation(3, 1, 5);
  return std::move(state).take();
}

Menu make_menu(std::vector<std::uint8_t> work = party_state(), MenuStatus status = {2, 100, 1234, 3}) {
  auto menu = Menu::create(rom(), status, std::move(work));
  EXPECT_TRUE(menu) << fmt::format("{}", menu.error());
  return std::move(*menu);
}

platform::ButtonSet held(platform::Button b) {
  platform::ButtonSet set;
  set.insert(b);
  return set;
}

// Steps with nothing held until the main list's choice waits.
void settle(Menu& menu, Windows& windows, int steps = 60) {
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(menu.update(rom(), {}, windows));
}

// Presses a button for one step, then lets go for a few.
MenuOutcome press(Menu& menu, Windows& windows, platform::Button b, int after = 8) {
  auto outcome = menu.update(rom(), held(b), windows);
  EXPECT_TRUE(outcome);
  MenuOutcome last = outcome ? *outcome : MenuOutcome::Stay;
  for (int i = 0; i < after; ++i) {
    auto next = menu.update(rom(), {}, windows);
    EXPECT_TRUE(next);
    if (next && *next != MenuOutcome::Stay) last = *next;
  }
  return last;
}

std::u32string line(const Windows& windows, std::uint8_t n, std::size_t i) {
  const Window* w = windows.slot(n);
  if (w == nullptr || i >= w->lines.size()) return U"";
  return w->lines[i];
}

TEST(MenuNumbers, PaddedAndRightAlignedDigits) {
  Windows windows = make_windows();
  windows.open(1, 0, CellRect{0, 0, 30, 10}.pack(), 0);
  put_padded_number(windows, 1, 7, 3);
  EXPECT_EQ(line(windows, 1, 0), U"\u3000\u3000\uFF17");
  windows.clear(1);
  put_padded_number(windows, 1, 12'345, 3);
  EXPECT_EQ(line(windows, 1, 0), U"\uFF11\uFF12\uFF13\uFF14\uFF15");
  // Zero is one digit even in a field of 0; the largest value is written whole.
  windows.clear(1);
  put_padded_number(windows, 1, 0, 0);
  EXPECT_EQ(line(windows, 1, 0), U"\uFF10");
  windows.clear(1);
  put_padded_number(windows, 1, 4'294'967'295u, 12);
  EXPECT_EQ(line(windows, 1, 0), U"\u3000\u3000\uFF14\uFF12\uFF19\uFF14\uFF19\uFF16\uFF17\uFF12\uFF19\uFF15");

  windows.clear(1);
  put_digits_right_aligned(windows, 10, 4, 42);
  const Window* w = windows.slot(1);
  ASSERT_NE(w, nullptr);
  // "４" fills cell 12, "２" cell 13.
  EXPECT_EQ(w->widths.back(), 14u * 8u);
  EXPECT_EQ(w->lines.back().substr(w->lines.back().size() - 2), U"\uFF14\uFF12");
  EXPECT_EQ(measure_window_line(w->lines.back().substr(0, w->lines.back().size() - 2), windows.font(), false), 96u);

  Windows closed = make_windows();
  put_digits_right_aligned(closed, 10, 4, 42);
  EXPECT_EQ(closed.slot(1), nullptr);
}

TEST(MenuNumbers, MessageCharacterCount) {
  const auto table = extraction::load_text_table(rom(), "pause-menu");
  ASSERT_TRUE(table && *table);
  const auto& offsets = **table;
  // Both lines count, the line break does not; a script that begins with a jump counts nothing.
  EXPECT_EQ(message_char_count(rom(), offsets[romkit::kMenuLineBreak]), 5u);
  EXPECT_EQ(message_char_count(rom(), offsets[romkit::kMenuJumpFirst]), 0u);
  EXPECT_EQ(message_char_count(rom(), offsets[65]), 2u);
  EXPECT_EQ(message_char_count(rom(), rom().size() + 10), 0u);

  // Bytes written by hand: 32 opens a message; 13 is a line break, 28 (+1), 30 and 31 (+2) are
  // controls, 29 ends; a character is two bytes, low byte first (Shift_JIS), or any byte before 0x87.
  const std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> cases{
      {{32, 0xA0, 0x82, 13, 0xA2, 0x82, 28, 3, 30, 31, 0, 0, 0x44, 0x87, 29, 0xA0, 0x82}, 3},
      {{32, 1, 2, 0xA0, 0x82, 29}, 1},        // other codes are not characters
      {{32, 0xA0, 0x82}, 1},                  // the data ends without an end code
      {{32, 0xA0, 0x82, 0x41}, 1},            // a character cut short ends the count
      {{32, 0xFF, 0xFF, 0xA0, 0x82, 29}, 0},  // no such character first
      {{32, 28}, 0},
      {{32}, 0},
      {{8, 0, 0, 32, 0xA0, 0x82, 29}, 0},  // a jump, not a message
      {{0xFF}, 0},
      {{}, 0},
  };
  for (const auto& [bytes, count] : cases) EXPECT_EQ(message_char_count(bytes, 0), count) << bytes.size();

  // A message that runs on through megabytes without an end stops counting at 65,536 characters,
  // more than any line of a window holds, so no screen decides otherwise and none waits for the rest.
  std::vector<std::uint8_t> endless{32};
  for (std::size_t i = 0; i < 200'000; ++i) endless.insert(endless.end(), {0xA0, 0x82});
  EXPECT_EQ(message_char_count(endless, 0), 65'536u);
}

TEST(MenuLists, RefusalMessages) {
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> cases{
      {0x1, {282}},        {0x10101, {281, 283, 285}}, {0x10000, {285}}, {0x100, {284}},
      {0x101, {281, 284}}, {0x10100, {283, 285}},      {0, {}},
  };
  for (const auto& [reasons, scripts] : cases) EXPECT_EQ(build_refusal_messages(reasons), scripts) << reasons;
}

TEST(MenuLists, BuildersAndPages) {
  romkit::GameStateBuilder state;
  state.item(2, 1).item(5, 9).core(3, 1).xolth(152, 1).xolth(0, 2);
  EXPECT_EQ(collect_held_item_ids(state.bytes(), 0, 7), (std::vector<std::uint8_t>{2, 5}));
  EXPECT_EQ(collect_held_item_ids(state.bytes(), 3, 7), (std::vector<std::uint8_t>{5}));
  EXPECT_EQ(collect_present_ids_13068(state.bytes()), (std::vector<std::uint8_t>{3}));
  EXPECT_EQ(collect_present_ids_13282(state.bytes()), (std::vector<std::uint16_t>{0, 152}));
  EXPECT_TRUE(collect_held_item_ids(std::vector<std::uint8_t>(100), 0, 7).empty());
  EXPECT_EQ(collect_fullwidth_digits("907"), U"\uFF19\uFF10\uFF17");

  Windows windows = make_windows();
  windows.open(4, 0x21, CellRect{0, 0, 20, 16}.pack(), 0);
  PagedList list{6, 7, 1, 3, std::nullopt};
  std::vector<std::size_t> written;
  list.draw(windows, 4, [&](std::size_t i) {
    written.push_back(i);
    windows.put_char(4, U'\u3042');
  });
  EXPECT_EQ(written, std::vector<std::size_t>{6});
  ASSERT_TRUE(windows.slot(4)->arrows);
  EXPECT_EQ(*windows.slot(4)->arrows, (SideArrows{true, false}));
  EXPECT_EQ(windows.list_cursor(4), 0u);
  EXPECT_FALSE(list.next_page());
  EXPECT_TRUE(list.previous_page());
  EXPECT_TRUE(list.take_details());
  EXPECT_FALSE(list.take_details());
}

TEST(MenuLists, PartyTeams) {
  romkit::GameStateBuilder empty;
  empty.empty_party();
  const PartyTeams none = read_party_teams(rom(), empty.bytes());
  ASSERT_EQ(none.records.size(), 1u);
  EXPECT_EQ(none.records[0], TeamRecord{});
  for (const FormationEntry& entry : none.formation) EXPECT_EQ(entry.present, 0u);

  // The hero's unit is in use; character 5's unit byte is 255; slot 1 names a unit not in use.
  romkit::GameStateBuilder state;
  state.empty_party();
  romkit::UnitSpec unit;
  unit.kind = 20;
  unit.hp = unit.max_hp = 300;
  state.unit(0, unit).character(0, 0x0A, 0).character(5, 0x0A, 255).formation(0, 0, 0).formation(1, 9, 5);
  const PartyTeams teams = read_party_teams(rom(), state.bytes());
  ASSERT_EQ(teams.records.size(), 2u);
  EXPECT_EQ(teams.records[0].unit.present, 1u);
  EXPECT_EQ(teams.records[0].unit.kind, 20);
  EXPECT_EQ(teams.records[1].character, 5);
  EXPECT_EQ(teams.records[1].unit.present, 0u);
  EXPECT_FALSE(teams.records[1].loadout);
  EXPECT_EQ(teams.records[1].own_unit, 1);
  EXPECT_EQ(teams.formation[0].present, 1u);
  EXPECT_EQ(teams.formation[1].present, 0u);

  // The last character on the last unit in the last slot; a slot naming a character without a unit.
  romkit::GameStateBuilder last;
  last.empty_party();
  last.unit(172, unit).character(86, 0x02, 172).formation(5, 172, 86).formation(0, 255, 86);
  const PartyTeams edge = read_party_teams(rom(), last.bytes());
  ASSERT_EQ(edge.records.size(), 1u);
  EXPECT_EQ(edge.records[0].character, 86);
  EXPECT_EQ(edge.records[0].unit.present, 1u);
  EXPECT_EQ(edge.formation[5].present, 1u);
  EXPECT_EQ(edge.formation[5].character, 86);
  EXPECT_EQ(edge.formation[0].present, 0u);
}

TEST(Menu, CreatesOverTheParty) {
  Menu menu = make_menu();
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::Closed));
  EXPECT_EQ(menu.level(), 7);
  // Two units of one kind: one sprite sheet.
  EXPECT_EQ(menu.unit_sprites.size(), 1u);
  const auto needed = extraction::read_level_experience(rom(), 7);
  ASSERT_TRUE(needed);
  EXPECT_EQ(menu.to_next_level, *needed > 100 ? *needed - 100 : 0);
  EXPECT_EQ(menu_to_next_level(rom(), 7, *needed), 0u);
  EXPECT_EQ(menu_to_next_level(rom(), 99, 0), 0u);

  // A menu never opened reports Closed at once.
  Windows windows = make_windows();
  auto outcome = menu.update(rom(), {}, windows);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, MenuOutcome::Closed);

  // Without a wallpaper there is no menu.
  std::vector<std::uint8_t> broken(fixture_image().begin(), fixture_image().begin() + 0x1000);
  EXPECT_FALSE(Menu::create(broken, {}, party_state()));
}

TEST(Menu, StateEqualityComparesPayloads) {
  EXPECT_EQ(MenuState::message(3), MenuState::message(3));
  EXPECT_NE(MenuState::message(3), MenuState::message(4));
  EXPECT_NE(MenuState::closing(1), MenuState::message(1));
  EXPECT_EQ(MenuState::unit_page_next(2), MenuState::unit_page_next(2));
  EXPECT_TRUE(MenuState::shop(22).is_shop());
  EXPECT_FALSE(MenuState::of(MenuTag::MainList).is_shop());
}

TEST(Menu, OpeningFadeThenTheListThenTheClosingFade) {
  Menu menu = make_menu();
  Windows windows = make_windows();
  ASSERT_TRUE(menu.open_pause_menu(rom(), windows));
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::MainList));
  // 42 steps of the fade report Stay with the fade still running; the 43rd goes on to the list.
  for (int i = 1; i <= 42; ++i) {
    auto outcome = menu.update(rom(), {}, windows);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, MenuOutcome::Stay);
    EXPECT_TRUE(menu.fade_open.active) << i;
  }
  ASSERT_TRUE(menu.update(rom(), {}, windows));
  EXPECT_FALSE(menu.fade_open.active);
  settle(menu, windows, 10);

  // The main screen: six rows in Classic play, the status lines.
  ASSERT_NE(windows.slot(3), nullptr);
  EXPECT_EQ(windows.slot(3)->lines.size(), romkit::kMenuMainRows);
  EXPECT_EQ(line(windows, 2, 0).substr(0, 4), U"\u30CF\u30E4\u30C6\u30EB");
  EXPECT_EQ(line(windows, 2, 0).size(), 17u);
  EXPECT_EQ(line(windows, 2, 0).back(), U'\uFF17');
  EXPECT_EQ(line(windows, 1, 0), U"\u304A\u304B\u306D\u3000\u3000\u3000\u3000\uFF11\uFF12\uFF13\uFF14\uFF27");

  // B starts the closing fade, which reports Closed on its 34th step.
  ASSERT_TRUE(menu.update(rom(), held(pb::b), windows));
  for (int i = 0; i < 4 && !menu.state.is(MenuTag::Closing); ++i) ASSERT_TRUE(menu.update(rom(), {}, windows));
  ASSERT_EQ(menu.state, MenuState::closing(0));
  int steps = 0;
  MenuOutcome outcome = MenuOutcome::Stay;
  while (outcome == MenuOutcome::Stay && steps < 100) {
    auto next = menu.update(rom(), {}, windows);
    ASSERT_TRUE(next);
    outcome = *next;
    ++steps;
  }
  EXPECT_EQ(outcome, MenuOutcome::Closed);
  EXPECT_EQ(steps, 34);
  EXPECT_EQ(windows.slot(3), nullptr);
}

TEST(Menu, ExtraScriptStepsSkipThatManyUpdates) {
  Menu menu = make_menu();
  Windows windows = make_windows();
  ASSERT_TRUE(menu.open_pause_menu(rom(), windows));
  menu.fade_open = {};
  menu.pending_frames = 3;
  const std::uint32_t anim = menu.anim;
  for (int i = 0; i < 3; ++i) {
    auto outcome = menu.update(rom(), held(pb::b), windows);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, MenuOutcome::Stay);
  }
  EXPECT_EQ(menu.anim, anim);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::MainList));
  ASSERT_TRUE(menu.update(rom(), held(pb::b), windows));
  EXPECT_EQ(menu.anim, anim + 1);
}

// Opens the menu and waits past the fade, with the mode given.
Menu opened_menu(Windows& windows, const ModeBytes& mode) {
  Menu menu = make_menu();
  menu.mode = mode;
  EXPECT_TRUE(menu.open_pause_menu(rom(), windows));
  settle(menu, windows);
  return menu;
}

constexpr ModeBytes kEnhanced{1, 0, 0, 1, 1, 2};

// The list keeps its cursor between visits: from the top, down to the row, A.
void choose_row(Menu& menu, Windows& windows, int row) {
  for (std::uint64_t i = 0; i < menu.main_cursor; ++i) press(menu, windows, pb::up, 2);
  for (int i = 0; i < row; ++i) press(menu, windows, pb::down, 2);
  press(menu, windows, pb::a);
}

TEST(Menu, EnhancedMainListHasThePortRows) {
  Windows windows = make_windows();
  Menu menu = opened_menu(windows, kEnhanced);
  ASSERT_NE(windows.slot(3), nullptr);
  ASSERT_EQ(windows.slot(3)->lines.size(), 9u);
  EXPECT_EQ(line(windows, 3, 6), U"\u8A18\u9332");
  EXPECT_EQ(line(windows, 3, 7), U"\u5B9F\u7E3E");
  EXPECT_EQ(line(windows, 3, 8), U"\u7D42\u4E86");
}

TEST(Menu, QuitQuestion) {
  Windows windows = make_windows();
  Menu menu = opened_menu(windows, kEnhanced);
  choose_row(menu, windows, 8);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::QuitQuestion));
  // No: back to the main list with the yes/no window closed.
  press(menu, windows, pb::down, 2);
  press(menu, windows, pb::a);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::MainList));
  EXPECT_EQ(windows.slot(7), nullptr);
  // Yes: the next step reports Quit.
  press(menu, windows, pb::a);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::QuitQuestion));
  EXPECT_EQ(press(menu, windows, pb::a), MenuOutcome::Quit);
}

TEST(Menu, SpeedListSetsTheMessageSpeed) {
  Windows windows = make_windows();
  Menu menu = opened_menu(windows, ModeBytes{2, 0, 0, 0, 0, 0});
  choose_row(menu, windows, 4);
  ASSERT_EQ(menu.state, MenuState::of(MenuTag::SpeedList));
  EXPECT_EQ(windows.list_cursor(5), 2u);
  press(menu, windows, pb::down, 2);
  press(menu, windows, pb::a);
  EXPECT_EQ(menu.status.message_speed, 4u);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::MainList));
  // B leaves it unchanged.
  choose_row(menu, windows, 0);
  press(menu, windows, pb::b);
  EXPECT_EQ(menu.status.message_speed, 4u);
}

TEST(Menu, NoItemsRefusesAndComesBack) {
  Windows windows = make_windows();
  Menu menu = opened_menu(windows, ModeBytes{2, 0, 0, 0, 0, 0});
  const auto before = menu.work;
  for (int i = 0; i < 1; ++i) press(menu, windows, pb::down, 2);
  windows.take_queued_sounds();
  press(menu, windows, pb::a, 12);
  EXPECT_EQ(menu.state, MenuState::message(6));
  auto sounds = windows.take_queued_sounds();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), kSongRefused), sounds.end());
  press(menu, windows, pb::a);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::MainList));
  sounds = windows.take_queued_sounds();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), kSongContinue), sounds.end());
  EXPECT_EQ(menu.work, before);
}

TEST(Menu, OptionsRaiseAndLower) {
  Menu menu = make_menu();
  menu.mode = kEnhanced;
  struct Case {
    std::uint8_t kind;
    std::uint32_t speed;
    std::uint8_t ff;
    bool raise;
    bool changed;
    std::uint32_t speed_after;
    std::uint8_t ff_after;
  };
  const std::vector<Case> cases{
      {5, 5, 2, true, false, 5, 2},     {5, 1, 2, false, false, 1, 2}, {5, 0, 2, true, true, 1, 2},
      {5, 0xFFFF, 2, true, true, 1, 2}, {5, 3, 2, false, true, 2, 2},  {5, 9, 2, false, true, 5, 2},
      {7, 3, 4, true, false, 3, 4},     {7, 3, 2, false, false, 3, 2}, {7, 3, 3, true, true, 3, 4},
      {7, 3, 255, true, true, 3, 2},    {7, 3, 0, false, true, 3, 2},  {7, 3, 9, false, true, 3, 4},
  };
  for (const Case& c : cases) {
    menu.status.message_speed = c.speed;
    menu.mode[5] = c.ff;
    const bool changed = c.raise ? menu.options_raise(c.kind) : menu.options_lower(c.kind);
    EXPECT_EQ(changed, c.changed) << int(c.kind) << " " << c.speed << " " << int(c.ff);
    EXPECT_EQ(menu.status.message_speed, c.speed_after);
    EXPECT_EQ(menu.mode[5], c.ff_after);
  }
  for (std::uint8_t kind = 0; kind < 5; ++kind) {
    const std::uint8_t before = menu.mode[kind];
    EXPECT_TRUE(menu.options_raise(kind));
    EXPECT_EQ(menu.mode[kind], before ^ 1);
    EXPECT_TRUE(menu.options_lower(kind));
    EXPECT_EQ(menu.mode[kind], before);
  }
  // Classic play: switches and the factor stay.
  menu.mode = ModeBytes{2, 0, 0, 0, 0, 0};
  EXPECT_FALSE(menu.options_raise(1));
  EXPECT_FALSE(menu.options_lower(7));
  EXPECT_EQ(menu.mode, (ModeBytes{2, 0, 0, 0, 0, 0}));
}

TEST(Menu, OptionsScreenTogglesAndLeaves) {
  Windows windows = make_windows();
  Menu menu = opened_menu(windows, kEnhanced);
  choose_row(menu, windows, 4);
  ASSERT_EQ(menu.state, MenuState::of(MenuTag::Options));
  ASSERT_NE(windows.slot(4), nullptr);
  EXPECT_EQ(windows.slot(4)->x, 9u);
  press(menu, windows, pb::right, 2);  // speed 3 -> 4
  press(menu, windows, pb::down, 2);
  press(menu, windows, pb::a, 2);  // battle animations off
  EXPECT_EQ(menu.status.message_speed, 4u);
  EXPECT_EQ(menu.mode[0], 0);
  EXPECT_EQ(menu.options_row, 1u);
  press(menu, windows, pb::l);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::MainList));
  EXPECT_EQ(windows.slot(4), nullptr);
  EXPECT_FALSE(menu.options_runner);
}

TEST(Menu, StatisticsAndAchievementPages) {
  Windows windows = make_windows();
  Menu menu = opened_menu(windows, kEnhanced);
  menu.stats.play_frames = 215'999;
  choose_row(menu, windows, 6);
  ASSERT_EQ(menu.state, MenuState::of(MenuTag::StatisticsPages));
  press(menu, windows, pb::left, 2);
  EXPECT_EQ(menu.stats_page, 2u);
  // 215,999 frames: 0 hours 59 minutes.
  EXPECT_NE(line(windows, 4, 0).find(U"\uFF10\u6642\u9593\uFF15\uFF19\u5206"), std::u32string::npos);
  menu.stats.play_frames = 216'000;
  menu.stats_pages(windows);
  EXPECT_NE(line(windows, 4, 0).find(U"\uFF11\u6642\u9593\uFF10\u5206"), std::u32string::npos);
  // Hours are not held to two digits: the largest count is 19,884 hours 6 minutes.
  menu.stats.play_frames = 4'294'967'295u;
  menu.stats_pages(windows);
  EXPECT_NE(line(windows, 4, 0).find(U"\uFF11\uFF19\uFF18\uFF18\uFF14\u6642\u9593\uFF16\u5206"), std::u32string::npos);
  press(menu, windows, pb::right, 2);
  EXPECT_EQ(menu.stats_page, 0u);
  // Holding turns one page only.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(menu.update(rom(), held(pb::right), windows));
  EXPECT_EQ(menu.stats_page, 1u);
  press(menu, windows, pb::b, 2);
  EXPECT_EQ(menu.state, MenuState::of(MenuTag::MainList));

  settle(menu, windows, 4);
  choose_row(menu, windows, 7);
  ASSERT_EQ(menu.state, MenuState::of(MenuTag::AchievementPages)) << int(menu.state.tag) << " " << menu.main_cursor;
  press(menu, windows, pb::left, 2);
  EXPECT_EQ(menu.achievements_page, 10u);
  // Page 11 of 11 shows one achievement: its name and help line; nothing unlocked.
  ASSERT_NE(windows.slot(4), nullptr);
  EXPECT_EQ(windows.slot(4)->lines.size(), 2u);
  EXPECT_EQ(line(windows, 4, 0).front(), U'\u2606');
  EXPECT_NE(line(windows, 0, 0).find(U"\uFF11\uFF11\uFF0F\uFF11\uFF11"), std::u32string::npos);
  press(menu, windows, pb::right, 2);
  EXPECT_EQ(menu.achievements_page, 0u);
}

// The fixture with "pause-menu" script n's first bytes replaced.
std::vector<std::uint8_t> with_menu_script(std::size_t n, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> image = fixture_image();
  const auto table = extraction::load_text_table(image, "pause-menu");
  EXPECT_TRUE(table && *table);
  const auto at = static_cast<std::ptrdiff_t>((**table)[n]);
  std::copy(bytes.begin(), bytes.end(), image.begin() + at);
  return image;
}

// Scripts that never wait for the player: a screen leaves them where they are after about one
// frame's work instead of hanging the game step, and owes no long run of skipped frames.
TEST(Menu, AScriptThatNeverWaitsDoesNotHoldTheStep) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> script;
  };
  const std::vector<Case> cases{
      // A jump to itself: every step spends its whole budget.
      {"self jump", {8, 0, 0}},
      // Counts r0 to 8,000 (about 16,000 units), waits one frame, and starts again.
      {"busy then a frame's wait", {9, 0, 0, 0, 21, 0, 1, 0, 18, 0, 0x40, 0x1F, 0xFC, 0xFF, 61, 1, 8, 0xF0, 0xFF}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> image = with_menu_script(46, c.script);
    auto menu = Menu::create(image, {}, party_state());
    ASSERT_TRUE(menu);
    Windows windows(image, "x");
    ASSERT_TRUE(menu->run_script(image, 46, windows)) << c.name;
    EXPECT_LE(menu->pending_frames, 2u) << c.name;
    EXPECT_FALSE(menu->runner.finished()) << c.name;
  }
}

TEST(Menu, FadeLevels) {
  EXPECT_EQ(open_fade_level(1), 16);
  EXPECT_EQ(open_fade_level(25), 16);
  EXPECT_LT(open_fade_level(26), 16);
  EXPECT_EQ(open_fade_level(41), 0);
  EXPECT_EQ(return_fade_level(20), 16);
  EXPECT_LT(return_fade_level(21), 16);
  EXPECT_EQ(return_fade_level(36), 0);
  EXPECT_EQ(closing_fade_level(4, false), 0);
  EXPECT_EQ(closing_fade_level(20, false), 16);
  EXPECT_EQ(closing_fade_level(19, true), 16);
  EXPECT_EQ(formation_fade_level(10, 4, 44), 6);
  EXPECT_EQ(formation_fade_level(50, 4, 44), 16);
  EXPECT_EQ(formation_fade_level(70, 4, 44), 5);
}

// The wallpaper worked out by hand from the fixture's maps and tiles: the first map opaque at (0, 0),
// the second over it with colour 0 see-through, scrolled by (256 - anim mod 256, anim mod 256); the
// tiles' colours come from palette entry 64 on, colour 0 of the opaque layer is 0x7240.
TEST(Menu, WallpaperLayersByHand) {
  const romkit::PicturesFixture f = romkit::pictures_fixture();
  const auto pixel_of = [&](const std::vector<std::uint16_t>& map, std::uint32_t mx, std::uint32_t my) {
    const std::uint16_t entry = map[(my / 8 % 32) * 32 + mx / 8 % 32];
    const std::uint32_t tile = entry & 0x3FFu;
    const std::uint32_t px = (entry & 0x400u) != 0 ? 7 - mx % 8 : mx % 8;
    const std::uint32_t py = (entry & 0x800u) != 0 ? 7 - my % 8 : my % 8;
    return f.wallpaper_tiles8[tile * 64 + py * 8 + px];
  };
  const auto colour_of = [&](std::uint8_t index) {
    return gba::bgr555_to_rgb(index == 0 ? std::uint16_t{0x7240} : f.wallpaper_colours[index - 64u]);
  };
  Menu menu = make_menu();
  Windows windows = make_windows();
  const gba::WindowSkin skin(std::vector<std::uint8_t>(64 * 32), std::array<std::uint16_t, 16>{});
  const TextRenderer renderer(rom(), {}, std::nullopt, LatinFont());
  for (const std::uint32_t anim : {0u, 1u, 300u}) {
    menu.anim = anim;
    platform::Frame frame(240, 160, {});
    menu.draw_menu_frame(frame, windows, skin, renderer);
    const std::uint32_t sx = (256 - anim % 256) % 256;
    const std::uint32_t sy = anim % 256;
    int see_through = 0;
    for (std::uint32_t y = 0; y < 160; y += 3) {
      for (std::uint32_t x = 0; x < 240; x += 5) {
        const std::uint8_t over = pixel_of(f.wallpaper_texture_map, (x + sx) % 256, (y + sy) % 256);
        if (over == 0) ++see_through;
        const platform::Rgb expected = colour_of(over != 0 ? over : pixel_of(f.wallpaper_logo_map, x, y));
        ASSERT_EQ(frame.at(x, y), expected) << "anim " << anim << " at " << x << ", " << y;
      }
    }
    EXPECT_GT(see_through, 0);
  }
}

TEST(Menu, DrawScrollsTheOverlayAndDarkens) {
  Menu menu = make_menu();
  Windows windows = make_windows();
  const gba::WindowSkin skin(std::vector<std::uint8_t>(64 * 32), std::array<std::uint16_t, 16>{});
  const TextRenderer renderer(rom(), {}, std::nullopt, LatinFont());
  platform::Frame a(240, 160, {}), b(240, 160, {});
  menu.anim = 300;
  menu.draw(a, windows, skin, renderer);
  menu.anim = 300 + 256;
  menu.draw(b, windows, skin, renderer);
  EXPECT_EQ(a, b);
  menu.state = MenuState::closing(20);
  menu.draw(b, windows, skin, renderer);
  EXPECT_EQ(b, platform::Frame(240, 160, {}));
  menu.from_battle = true;
  menu.state = MenuState::of(MenuTag::MainList);
  menu.draw(b, windows, skin, renderer);
  EXPECT_EQ(b, platform::Frame(240, 160, {}));
}

}  // namespace
}  // namespace game
