#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string_view>

#include "battle-run/battle_run.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/window_drawing.hpp"
#include "romkit/fixture.hpp"
#include "text-support/support.hpp"

namespace {

namespace pb = platform::buttons;
namespace st = formats::state;

const std::vector<std::uint8_t>& fixture() {
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(romkit::Revision::R1);
  return rom;
}

// A battle over the screens' party, driven through its intro menu and screens.
struct Intro {
  battle_run::BattleRun run{fixture(), battle_run::screens_image(), battle_run::encounter_request(0, 0), 0, 0, false};
  battle_run::ScreenDriver drive{run};

  game::Battle& battle() { return run.battle(); }
  bool until(const std::function<bool()>& done) { return drive.until(done); }
};

TEST(IntroScreens, FormationThenDeckMenuThenFight) {
  Intro t;
  ASSERT_TRUE(t.drive.choose(1));
  ASSERT_TRUE(t.until([&] { return t.battle().formation_screen != nullptr; }));
  EXPECT_EQ(t.battle().gauges_blocked, 1);
  // Character 6 (row 1 of page 2) into slot 5; character 2 (row 2) taken out of slot 0.
  ASSERT_TRUE(t.drive.formation_press(pb::r));
  ASSERT_TRUE(t.drive.formation_press(pb::down));
  ASSERT_TRUE(t.drive.formation_press(pb::a));
  ASSERT_EQ(t.battle().formation_screen->state(), game::formation_state::kSlot);
  ASSERT_TRUE(t.drive.slot_press(pb::right));
  ASSERT_TRUE(t.drive.slot_press(pb::down));
  ASSERT_TRUE(t.drive.slot_press(pb::a));
  ASSERT_TRUE(t.drive.formation_press(pb::l));
  ASSERT_TRUE(t.drive.formation_press(pb::down));
  ASSERT_TRUE(t.drive.formation_press(pb::down));
  ASSERT_TRUE(t.drive.formation_press(pb::a));
  ASSERT_EQ(t.battle().formation_screen->state(), game::formation_state::kSlot);
  EXPECT_EQ(t.battle().formation_screen->cursor_slot, 0u);
  ASSERT_TRUE(t.drive.slot_press(pb::a));
  ASSERT_TRUE(t.drive.formation_press(pb::start));
  ASSERT_TRUE(t.until([&] { return t.battle().formation_screen == nullptr; }));
  const auto& image = t.battle().state_image;
  EXPECT_EQ(extraction::formation_slot_of(image, 6), 5);
  EXPECT_EQ(extraction::formation_slot_of(image, 2), extraction::kNoFormationSlot);
  // The player's side is rebuilt: characters 0, 1 and 6 stand, with three panel rows.
  EXPECT_EQ(t.battle().panel_entries.size(), 3u);
  EXPECT_TRUE(t.battle().units[0][5].has_value());
  EXPECT_FALSE(t.battle().units[0][0].has_value());
  EXPECT_EQ(t.battle().intro_wait, 8u * 3 + 9);
  EXPECT_EQ(t.battle().intro_scene, 20u);
  const std::uint32_t closed = t.battle().intro_mark;
  ASSERT_TRUE(t.until([&] { return t.battle().intro_scene == 21; }));
  // The re-entry messages come intro_wait + 6 steps after the screen closed.
  EXPECT_EQ(t.battle().frame_count - 1 - closed, t.battle().intro_wait + 6);

  ASSERT_TRUE(t.drive.choose(2));
  ASSERT_TRUE(t.until([&] { return t.battle().battle_menu != nullptr; }));
  // Command 0 to slot 0, command 2 to slot 1.
  ASSERT_TRUE(t.drive.deck_press(pb::a));
  ASSERT_TRUE(t.drive.deck_press(pb::a));
  ASSERT_TRUE(t.drive.deck_press(pb::down));
  ASSERT_TRUE(t.drive.deck_press(pb::down));
  ASSERT_TRUE(t.drive.deck_press(pb::a));
  ASSERT_TRUE(t.drive.deck_press(pb::down));
  ASSERT_TRUE(t.drive.deck_press(pb::a));
  ASSERT_TRUE(t.drive.deck_press(pb::start));
  ASSERT_TRUE(t.until([&] { return t.battle().battle_menu == nullptr; }));
  EXPECT_EQ(t.battle().deck_commands, (std::array<std::uint8_t, 6>{0, 2, 255, 255, 255, 255}));

  ASSERT_TRUE(t.drive.choose(0));
  ASSERT_TRUE(t.until([&] { return t.battle().phase == game::battle_phase::kRoundMenu; }));
  EXPECT_EQ(t.battle().gauges_blocked, 0);
}

TEST(IntroScreens, FourPanelEntriesDelayTheReentryBy47Steps) {
  Intro t;
  ASSERT_TRUE(t.drive.choose(1));
  ASSERT_TRUE(t.until([&] { return t.battle().formation_screen != nullptr; }));
  // Character 6 into slot 5 beside the three already placed.
  ASSERT_TRUE(t.drive.formation_press(pb::r));
  ASSERT_TRUE(t.drive.formation_press(pb::down));
  ASSERT_TRUE(t.drive.formation_press(pb::a));
  ASSERT_TRUE(t.drive.slot_press(pb::right));
  ASSERT_TRUE(t.drive.slot_press(pb::down));
  ASSERT_TRUE(t.drive.slot_press(pb::a));
  ASSERT_TRUE(t.drive.formation_press(pb::start));
  ASSERT_TRUE(t.until([&] { return t.battle().formation_screen == nullptr; }));
  ASSERT_EQ(t.battle().panel_entries.size(), 4u);
  EXPECT_EQ(t.battle().intro_wait, 41u);
  const std::uint32_t closed = t.battle().intro_mark;
  ASSERT_TRUE(t.until([&] { return t.battle().intro_scene == 21; }));
  EXPECT_EQ(t.battle().frame_count - 1 - closed, 47u);
}

TEST(IntroScreens, PauseMenuOpensAndComesBack) {
  Intro t;
  ASSERT_TRUE(t.drive.choose(3));
  ASSERT_TRUE(t.until([&] { return t.battle().intro_scene == 18; }));
  ASSERT_NE(t.battle().pause_menu, nullptr);
  // One B on the unit list closes the menu, then the fade back and the intro menu again.
  ASSERT_TRUE(t.drive.menu_press(pb::b));
  EXPECT_EQ(t.battle().intro_scene, 19u);
  ASSERT_TRUE(t.until([&] { return t.drive.at_intro_menu(); }));
  EXPECT_EQ(t.battle().pause_menu, nullptr);
}

// The battle's menu is its unit list alone: every key that ends the list's choice, other than A and
// the page and cursor keys, closes the menu and the battle goes on to its fade back (scene 19). The
// fixture's list choice ends on B and Left (its script also serves the stocked-part list, where
// Select flips the reach plate and must not leave), so Select, Right and Start come as the codes
// the choice gives them. Before that, A opens the first unit's pages and B on them comes back.
TEST(IntroScreens, EveryKeyLeavingTheUnitListClosesTheBattlesMenu) {
  struct Case {
    std::string_view name;
    std::optional<platform::Button> key;  // pressed, or else the code handed to the list
    std::uint16_t code = 0;
  };
  const Case cases[] = {
      {"B", pb::b}, {"Left", pb::left}, {"Select", std::nullopt, 0}, {"Right", std::nullopt, 16},
      {"Start", std::nullopt, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Intro t;
    ASSERT_TRUE(t.drive.choose(3));
    ASSERT_TRUE(t.until([&] { return t.drive.menu_takes_keys(); }));
    const game::Menu& menu = *t.battle().pause_menu;
    ASSERT_TRUE(menu.state.is(game::MenuTag::UnitList));
    ASSERT_TRUE(t.drive.menu_press(pb::a));
    EXPECT_TRUE(menu.state.is(game::MenuTag::UnitPage));
    ASSERT_TRUE(t.drive.menu_press(pb::b));
    ASSERT_TRUE(t.until([&] { return t.drive.menu_takes_keys(); }));
    ASSERT_TRUE(menu.state.is(game::MenuTag::UnitList));
    EXPECT_EQ(t.battle().intro_scene, 18u);

    if (c.key) {
      ASSERT_TRUE(t.drive.menu_press(*c.key));
    } else {
      ASSERT_TRUE(t.battle().pause_menu->on_unit_key(fixture(), c.code, 0, t.run.windows()));
      ASSERT_TRUE(t.run.step({}));
    }
    EXPECT_EQ(t.battle().intro_scene, 19u);
    ASSERT_TRUE(t.until([&] { return t.drive.at_intro_menu(); }));
    EXPECT_EQ(t.battle().pause_menu, nullptr);
  }
}

// Behind the battle's unit screens the frame is black: the windows alone, no menu wallpaper.
TEST(IntroScreens, UnitListIsDrawnWithoutTheWallpaper) {
  Intro t;
  ASSERT_TRUE(t.drive.choose(3));
  ASSERT_TRUE(t.until([&] { return t.drive.menu_takes_keys(); }));
  ASSERT_TRUE(t.until([&] { return t.battle().drawn.fade_level == 0; }));
  const text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  platform::Frame drawn(240, 160, platform::Rgb{9, 9, 9});
  t.battle().draw(drawn, t.run.windows(), skin, renderer);
  platform::Frame expected(240, 160, platform::Rgb{});
  game::draw_window_list(t.run.windows().slots(), expected, skin, renderer, t.run.windows().picture_fade());
  EXPECT_EQ(drawn, expected);
}

TEST(IntroScreens, PauseMenuReportingSaveOrQuitStaysOpen) {
  for (const game::MenuTag tag : {game::MenuTag::SaveRequested, game::MenuTag::QuitConfirmed}) {
    Intro t;
    ASSERT_TRUE(t.drive.choose(3));
    ASSERT_TRUE(t.until([&] { return t.battle().intro_scene == 18; }));
    const std::uint32_t opened = t.battle().intro_mark;
    // Past the fade-in, when the menu is stepped.
    ASSERT_TRUE(t.until([&] { return t.battle().frame_count > opened + 45; }));
    ASSERT_NE(t.battle().pause_menu, nullptr);
    t.battle().pause_menu->state = game::MenuState::of(tag);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.run.step({}));
    EXPECT_EQ(t.battle().intro_scene, 18u) << static_cast<int>(tag);
    ASSERT_NE(t.battle().pause_menu, nullptr);
    t.battle().pause_menu->state = game::MenuState::of(game::MenuTag::Closed);
    ASSERT_TRUE(t.run.step({}));
    EXPECT_EQ(t.battle().intro_scene, 19u);
  }
}

}  // namespace
