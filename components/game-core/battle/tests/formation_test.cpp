#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "formats/state_offsets.hpp"
#include "romkit/game_state.hpp"
#include "romkit/text.hpp"
#include "screens.hpp"
#include "text-support/support.hpp"
#include "turn_bench.hpp"

namespace {

namespace pb = platform::buttons;
namespace st = formats::state;
using game::FormationScreen;
using screens::fixture;
using Bench = screens::Bench<FormationScreen>;

std::uint8_t slot_character(const std::vector<std::uint8_t>& image, std::size_t slot) {
  return image[st::formation_at(slot) + 1];
}
std::uint8_t slot_unit(const std::vector<std::uint8_t>& image, std::size_t slot) {
  return image[st::formation_at(slot)];
}

// Opened with the battle's timings and stepped to the character choice.
Bench opened(std::vector<std::uint8_t> image = battle_run::screens_image()) {
  Bench b(std::move(image), game::kBattleFormationTimings);
  for (int i = 0; i < 96; ++i) b.step();
  b.settle();
  return b;
}

TEST(FormationPages, CutIntoPages) {
  struct Case {
    std::vector<std::uint8_t> entries;
    std::size_t size;
    std::vector<std::size_t> pages;
  };
  for (const Case& c : {Case{{}, 5, {0}}, Case{{1, 2, 3}, 5, {3}}, Case{{0, 1, 2, 3, 4}, 5, {5}},
                        Case{{0, 1, 2, 3, 4, 5, 6}, 5, {5, 2}}, Case{std::vector<std::uint8_t>(13, 1), 6, {6, 6, 1}}}) {
    std::vector<std::size_t> sizes;
    for (const auto& page : game::cut_pages(c.entries, c.size)) sizes.push_back(page.size());
    EXPECT_EQ(sizes, c.pages) << c.entries.size() << " by " << c.size;
  }
  const auto image = battle_run::screens_image();
  EXPECT_EQ(game::party_character_pages(image), (std::vector<std::vector<std::uint8_t>>{{0, 1, 2, 3, 4}, {5, 6}}));
  romkit::GameStateBuilder empty;
  empty.empty_party();
  EXPECT_EQ(game::party_character_pages(empty.bytes()), (std::vector<std::vector<std::uint8_t>>{{}}));
  EXPECT_EQ(game::command_pages(empty.bytes()), (std::vector<std::vector<std::uint8_t>>{{}}));
  const auto commands = game::command_pages(image);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[2], (std::vector<std::uint8_t>{12}));
  // A short image holds no pages beyond what it has.
  EXPECT_EQ(game::command_pages(std::vector<std::uint8_t>(100)), (std::vector<std::vector<std::uint8_t>>{{}}));
}

TEST(FormationScreen, BuiltWithOneSheetPerKind) {
  Bench b(battle_run::screens_image(), game::kBattleFormationTimings);
  std::vector<std::uint16_t> kinds;
  for (const auto& [kind, sheet] : b.screen.sprite_cache) kinds.push_back(kind);
  // The cartridge has sheets for kinds 15, 57, 20 and 21 (not 92): characters 4 and 6 both drive
  // kind 20, which is read once.
  EXPECT_EQ(kinds, (std::vector<std::uint16_t>{15, 57, 21, 20}));
  EXPECT_EQ(b.screen.state(), 0);
  EXPECT_EQ(b.screen.shown_kind, 255);
  EXPECT_EQ(b.screen.cursor_shown, 0);
}

TEST(FormationScreen, OpensAtItsTimingAndListsThePage) {
  Bench b(battle_run::screens_image(), game::kBattleFormationTimings);
  for (int i = 0; i < 95; ++i) b.step();
  EXPECT_EQ(b.screen.state(), 0);
  b.step();
  EXPECT_EQ(b.screen.state(), 1);
  EXPECT_EQ(b.screen.wait, 0u);  // the battle's timings clear the wait on opening
  const game::Window* list = b.windows.slot(2);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->lines.size(), 5u);
  // Character 0 stands in the formation and shows the hero's name; character 3's unit is large,
  // character 4's wrecked.
  EXPECT_NE(list->lines[0].find(U"HERO"), std::u32string::npos);
  EXPECT_EQ(list->lines[0].substr(0, 2), U"\uFF29\uFF2E");
  EXPECT_NE(list->lines[3].find(U"\uFF2C"), std::u32string::npos);
  EXPECT_EQ(list->lines[4].substr(0, 6), U"\uFF22\uFF32\uFF2F\uFF2B\uFF25\uFF2E");
  ASSERT_TRUE(list->arrows);
  EXPECT_EQ(*list->arrows, (game::SideArrows{false, true}));
  EXPECT_EQ(b.screen.shown_kind, 15);  // character 0's
  // The pause menu's timings keep the wait the opening counted.
  Bench p(battle_run::screens_image(), game::kPauseFormationTimings);
  for (int i = 0; i < 95; ++i) p.step();
  EXPECT_EQ(p.screen.state(), 1);
}

TEST(FormationScreen, PagesAndTheNameLine) {
  Bench b = opened();
  b.press(pb::r);
  EXPECT_EQ(b.screen.page, 1u);
  EXPECT_EQ(b.screen.row, 0u);
  EXPECT_EQ(*b.windows.slot(2)->arrows, (game::SideArrows{true, false}));
  ASSERT_EQ(b.windows.slot(2)->lines.size(), 2u);
  // Character 5 has no unit: the name line says so.
  EXPECT_EQ(b.screen.shown_kind, 255);
  b.press(pb::r);  // no further page: nothing changes
  EXPECT_EQ(b.screen.page, 1u);
  b.press(pb::down);
  EXPECT_EQ(b.screen.row, 1u);
  EXPECT_EQ(b.screen.shown_kind, 20);
  b.press(pb::l);
  EXPECT_EQ(b.screen.page, 0u);
}

TEST(FormationScreen, LargeUnitTogglesBetweenTheMiddleSlots) {
  Bench b = opened();
  for (int i = 0; i < 3; ++i) b.press(pb::down);
  ASSERT_EQ(b.screen.row, 3u);
  b.press(pb::a);
  ASSERT_EQ(b.screen.state(), 2);
  EXPECT_EQ(b.screen.mode, 0);
  EXPECT_EQ(b.screen.cursor_slot, 1u);
  EXPECT_EQ(b.screen.cursor_shown, 1);
  const std::vector<std::pair<platform::Button, std::uint64_t>> moves{
      {pb::up, 1}, {pb::down, 1}, {pb::left, 1}, {pb::right, 4}, {pb::right, 4}, {pb::down, 4}, {pb::left, 1}};
  for (const auto& [button, slot] : moves) {
    b.step(screens::held(button));
    b.step();
    EXPECT_EQ(b.screen.cursor_slot, slot);
  }
  b.press(pb::a);
  EXPECT_EQ(b.screen.state(), 1);
  // The large unit takes the front row's middle slot and empties the row.
  EXPECT_EQ(slot_character(b.image, 1), 3);
  EXPECT_EQ(slot_unit(b.image, 0), 255);
  EXPECT_EQ(slot_unit(b.image, 2), 255);
  EXPECT_EQ(slot_character(b.image, 4), 1);
}

TEST(FormationScreen, InFormationStartsAtItsSlotAndTakesOut) {
  Bench b = opened();
  b.press(pb::a);  // character 0, in slot 1
  ASSERT_EQ(b.screen.state(), 2);
  EXPECT_EQ(b.screen.mode, 1);
  EXPECT_EQ(b.screen.cursor_slot, 1u);
  b.step(screens::held(pb::up));
  b.step();
  EXPECT_EQ(b.screen.cursor_slot, 0u);
  b.windows.take_queued_sounds();
  b.step(screens::held(pb::a));
  EXPECT_EQ(b.windows.take_queued_sounds().front(), 62);
  // A on another occupied slot empties that one; the chosen character stays.
  EXPECT_EQ(slot_unit(b.image, 0), 255);
  EXPECT_EQ(slot_character(b.image, 1), 0);
  // It waits a frame and one per extra script step before taking input again.
  EXPECT_GE(b.screen.wait, 2u);
  const std::uint32_t wait = b.screen.wait;
  b.step(screens::held(pb::b));
  EXPECT_EQ(b.screen.wait, wait - 1);
  EXPECT_EQ(b.screen.state(), 1);
}

// The "battle-text" and "name" scripts close a window while the screen's others stay open. Only in
// the message box does that cost a frame more; list lines and the name line go on at once. Each
// operation runs once over scripts that only end and once over scripts that close window 7 first:
// the difference in `wait` is the extra frames the closing scripts took.
TEST(FormationScreen, OnlyTheMessageBoxWaitsAfterClosingAWindow) {
  std::vector<std::uint8_t> rom = fixture();
  const std::uint64_t ends = rom.size();
  rom.push_back(34);  // end
  const std::uint64_t closes = rom.size();
  romkit::ScriptWriter closing;
  closing.close_window(7).end();
  rom.insert(rom.end(), closing.bytes().begin(), closing.bytes().end());

  struct Case {
    const char* name;
    int operation;  // 0 list, 1 name line, 2 message box
    std::uint32_t extra;
  };
  // Page 0 lists characters 0..4: 14 "battle-text" lines (a status and a size word each, a row
  // break from the second on) and 4 "name" entries (character 0 is the hero's name).
  const Case cases[] = {{"list", 0, 14 + 4}, {"name line", 1, 1}, {"message box", 2, 2}};
  for (const Case& c : cases) {
    std::array<std::uint32_t, 2> taken{};
    for (const std::size_t closing_scripts : {0u, 1u}) {
      Bench b = opened();
      const std::uint64_t at = closing_scripts != 0 ? closes : ends;
      b.screen.text_runner = game::ScriptRunner("battle-text", extraction::StringPositions(300, at));
      b.screen.name_runner = game::ScriptRunner("name", extraction::StringPositions(300, at));
      // A list line runs first, so the message box cannot count on the runner's first setting.
      ASSERT_TRUE(b.screen.show_page_list(rom, b.windows, b.image));
      b.screen.shown_kind = 254;
      const std::uint32_t before = b.screen.wait;
      if (c.operation == 0) {
        ASSERT_TRUE(b.screen.show_page_list(rom, b.windows, b.image));
      } else if (c.operation == 1) {
        ASSERT_TRUE(b.screen.show_unit_name(rom, b.windows, b.image));
      } else {
        ASSERT_TRUE(b.screen.show_formation_message(rom, b.windows, 23));
      }
      taken[closing_scripts] = b.screen.wait - before;
    }
    EXPECT_EQ(taken[1] - taken[0], c.extra) << c.name;
  }
}

TEST(FormationScreen, PlacesAndRefusesWhatCannotStand) {
  Bench b = opened();
  for (int i = 0; i < 4; ++i) b.press(pb::down);
  b.press(pb::a);  // character 4: wrecked
  EXPECT_EQ(b.screen.state(), 1);
  b.press(pb::r);
  b.press(pb::a);  // character 5: no unit
  EXPECT_EQ(b.screen.state(), 1);
  b.press(pb::down);
  b.press(pb::a);  // character 6
  ASSERT_EQ(b.screen.state(), 2);
  b.press(pb::right);  // 1 -> 4
  b.press(pb::down);   // 4 -> 5
  b.press(pb::a);
  EXPECT_EQ(slot_character(b.image, 5), 6);
  EXPECT_EQ(extraction::formation_slot_of(b.image, 6), 5);
}

TEST(FormationScreen, SlotGrid) {
  struct Case {
    std::uint64_t from;
    std::vector<platform::Button> pressed;
    std::uint64_t to;
  };
  const std::vector<Case> cases{
      {0, {pb::down, pb::right}, 1},
      {0, {pb::up}, 0},
      {0, {pb::right}, 3},
      {1, {pb::up}, 0},
      {2, {pb::down}, 2},
      {2, {pb::right}, 5},
      {3, {pb::left}, 0},
      {4, {pb::up, pb::left}, 3},
      {5, {pb::left}, 2},
      {5, {pb::right}, 5},
      {9, {pb::up}, 4},
  };
  for (const Case& c : cases) {
    Bench b = opened();
    b.screen.state_ = game::formation_state::kSlot;
    b.screen.mode = 1;
    b.screen.cursor_slot = c.from;
    platform::ButtonSet set;
    for (const platform::Button button : c.pressed) set.insert(button);
    b.step(set);
    EXPECT_EQ(b.screen.cursor_slot, c.to) << c.from;
  }
}

TEST(FormationScreen, TakeOutChoiceStartsAtTheFirstOccupiedSlot) {
  const auto only = [](std::vector<std::size_t> slots) {
    std::vector<std::uint8_t> image = battle_run::screens_image();
    for (std::size_t s = 0; s < 6; ++s) extraction::clear_formation_slot(image, s);
    for (const std::size_t s : slots)
      extraction::place_in_formation(image, s, static_cast<std::uint8_t>(s == 5 ? 6 : 0));
    return image;
  };
  struct Case {
    std::vector<std::size_t> occupied;
    std::uint64_t start;
  };
  for (const Case& c : {Case{{5}, 5}, Case{{}, 0}, Case{{3, 5}, 3}}) {
    Bench b = opened(only(c.occupied));
    b.press(pb::left);  // choice 8
    EXPECT_EQ(b.screen.state(), 2);
    EXPECT_EQ(b.screen.mode, 1);
    EXPECT_EQ(b.screen.cursor_slot, c.start) << c.occupied.size();
  }
}

TEST(FormationScreen, ClosesWithBAndStart) {
  for (const platform::Button button : {pb::b, pb::start}) {
    Bench b = opened();
    // Held for two frames: the choice ends a frame after the press, and B must still be held then.
    b.step(screens::held(button));
    b.step(screens::held(button));
    ASSERT_EQ(b.screen.state(), 3);
    EXPECT_EQ(b.screen.counter(), 0u);
    while (b.screen.state() == 3) b.step();
    EXPECT_EQ(b.screen.counter(), 37u);
    EXPECT_NE(b.windows.slot(2), nullptr);  // the battle closes the windows itself
  }
  // The pause menu's timings close later and run the closing script, which clears the windows.
  Bench p(battle_run::screens_image(), game::kPauseFormationTimings);
  for (int i = 0; i < 95; ++i) p.step();
  p.settle();
  p.step(screens::held(pb::start));
  p.step(screens::held(pb::start));
  ASSERT_EQ(p.screen.state(), 3);
  while (p.screen.state() == 3) p.step();
  EXPECT_EQ(p.screen.counter(), 44u);
  EXPECT_EQ(p.windows.slot(2), nullptr);
}

TEST(FormationScreen, Darkness) {
  struct Case {
    std::uint8_t state;
    std::uint32_t counter;
    std::uint8_t darkness;
  };
  Bench b(battle_run::screens_image(), game::kBattleFormationTimings);
  for (const Case& c : {Case{0, 0, 0}, Case{0, 20, 16}, Case{0, 36, 31}, Case{0, 61, 31}, Case{0, 77, 15},
                        Case{0, 92, 0}, Case{0, 95, 0}, Case{1, 5, 0}, Case{2, 5, 0}, Case{3, 3, 0}, Case{3, 20, 17},
                        Case{3, 60, 31}, Case{4, 0, 31}}) {
    b.screen.state_ = c.state;
    b.screen.counter_ = c.counter;
    EXPECT_EQ(b.screen.darkness(), c.darkness) << int{c.state} << " " << c.counter;
  }
}

TEST(FormationScreen, DrawsVoraksCursorAndFades) {
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  const auto drawn = [&](const Bench& b) {
    platform::Frame frame(240, 160, platform::Rgb{9, 9, 9});
    b.screen.draw(frame, b.windows, skin, renderer, b.image);
    return frame;
  };
  const auto black = [](const platform::Frame& f) {
    return std::all_of(f.pixels.begin(), f.pixels.end(), [](const platform::Rgb& p) { return p == platform::Rgb{}; });
  };
  Bench b = opened();
  const platform::Frame open = drawn(b);
  EXPECT_FALSE(black(open));
  // A slot whose unit is not in use draws no Vorak.
  std::vector<std::uint8_t> standing = battle_run::screens_image();
  extraction::place_in_formation(standing, 3, 6);
  Bench with = opened(standing);
  const platform::Frame shown = drawn(with);
  EXPECT_NE(shown.pixels, open.pixels);
  Bench idle = opened(standing);
  idle.image[st::unit_at(5) + 2] = 0;
  EXPECT_EQ(drawn(idle).pixels, open.pixels);
  // A cursor slot above 5 is drawn at 5.
  b.screen.cursor_shown = 1;
  b.screen.cursor_slot = 5;
  const platform::Frame at_five = drawn(b);
  b.screen.cursor_slot = 9;
  EXPECT_EQ(drawn(b).pixels, at_five.pixels);
  // The screen's own fades: black at 61, darker at 77 than at 92, which is clear.
  b.screen.state_ = game::formation_state::kOpening;
  b.screen.counter_ = 61;
  EXPECT_TRUE(black(drawn(b)));
  b.screen.counter_ = 92;
  b.screen.cursor_shown = 0;
  EXPECT_EQ(drawn(b).pixels, open.pixels);
}

TEST(FormationScreen, EqualRowsDrawInSlotOrder) {
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  // Characters 3 (kind 21) in slot 1 and 6 (kind 20) in slot 4, both drawn at one place: the later
  // slot covers the earlier, whichever comes first in the image.
  std::vector<std::uint8_t> both = battle_run::screens_image();
  for (std::size_t s = 0; s < 6; ++s) extraction::clear_formation_slot(both, s);
  extraction::place_in_formation(both, 1, 3);
  extraction::place_in_formation(both, 4, 6);
  std::vector<std::uint8_t> last_only = both;
  extraction::clear_formation_slot(last_only, 1);
  const auto drawn = [&](const std::vector<std::uint8_t>& image) {
    Bench b(image, game::kBattleFormationTimings);
    b.screen.pictures.reset();
    b.screen.state_ = game::formation_state::kCharacter;
    b.screen.slot_positions[1] = {60, 60};
    b.screen.slot_positions[4] = {60, 60};
    platform::Frame frame(240, 160, platform::Rgb{});
    b.screen.draw(frame, b.windows, skin, renderer, b.image);
    return frame;
  };
  const platform::Frame a = drawn(both);
  const platform::Frame b = drawn(last_only);
  // Wherever the last slot's Vorak has a pixel, the two frames agree.
  std::size_t covered = 0;
  for (std::size_t i = 0; i < b.pixels.size(); ++i) {
    if (b.pixels[i] == platform::Rgb{}) continue;
    ++covered;
    EXPECT_EQ(a.pixels[i], b.pixels[i]) << i;
  }
  EXPECT_GT(covered, 0u);
  EXPECT_NE(a.pixels, b.pixels);  // and the first one shows around it
}

TEST(FormationScreen, BattleDrawsItselfBlackBeforeTheSwitch) {
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  turn_bench::Bench t;
  t.battle.formation_screen =
      std::make_unique<FormationScreen>(fixture(), t.battle.state_image, game::kBattleFormationTimings);
  t.battle.drawn.fade_level = 0;
  platform::Frame frame(240, 160, platform::Rgb{9, 9, 9});
  t.battle.formation_screen->counter_ = 20;
  t.battle.draw(frame, t.windows, skin, renderer);
  EXPECT_TRUE(
      std::all_of(frame.pixels.begin(), frame.pixels.end(), [](const auto& p) { return p == platform::Rgb{}; }));
  t.battle.formation_screen->counter_ = 2;
  t.battle.draw(frame, t.windows, skin, renderer);
  EXPECT_FALSE(
      std::all_of(frame.pixels.begin(), frame.pixels.end(), [](const auto& p) { return p == platform::Rgb{}; }));
}

}  // namespace

namespace {

// The deck menu over the battle: the battle darkening until the menu shows at counter 38, the menu
// fading in until 94, and out again while it closes.
TEST(BattleMenuDrawing, FadesOverTheBattleAndItsWindows) {
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  turn_bench::Bench t;
  t.battle.drawn.fade_level = 0;
  t.battle.battle_menu = std::make_unique<game::BattleMenu>(fixture(), t.battle.state_image);
  game::BattleMenu& menu = *t.battle.battle_menu;
  for (int i = 0; i < 95; ++i) ASSERT_TRUE(menu.step(fixture(), {}, t.windows, t.battle.state_image));
  ASSERT_EQ(menu.state_, game::battle_menu_state::kCommand);
  // The battle with the same windows, as it shows without a menu.
  auto held = std::move(t.battle.battle_menu);
  platform::Frame battle(240, 160, platform::Rgb{});
  t.battle.draw(battle, t.windows, skin, renderer);
  t.battle.battle_menu = std::move(held);
  platform::Frame open(240, 160, platform::Rgb{});
  t.battle.draw(open, t.windows, skin, renderer);
  ASSERT_NE(open.pixels, battle.pixels);
  struct Case {
    std::uint8_t state;
    std::uint32_t counter;
    bool shows_menu;
    std::uint8_t darkness;
  };
  for (const Case& c : {Case{0, 4, false, 0}, Case{0, 10, false, 6}, Case{0, 37, false, 16}, Case{0, 38, true, 16},
                        Case{0, 61, true, 16}, Case{0, 62, true, 16}, Case{0, 80, true, 13}, Case{0, 93, true, 0},
                        Case{0, 94, true, 0}, Case{2, 5, true, 0}, Case{3, 3, true, 0}, Case{3, 10, true, 7},
                        Case{3, 30, true, 16}}) {
    menu.state_ = c.state;
    menu.counter = c.counter;
    platform::Frame expected = c.shows_menu ? open : battle;
    expected.darken(c.darkness);
    platform::Frame frame(240, 160, platform::Rgb{1, 2, 3});
    t.battle.draw(frame, t.windows, skin, renderer);
    EXPECT_TRUE(frame.pixels == expected.pixels) << int{c.state} << " " << c.counter;
  }
}

}  // namespace
