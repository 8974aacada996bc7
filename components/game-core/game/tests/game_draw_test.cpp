/*
 * Tests the logo's fade curve and the frames drawn during the logo and while the name entry
 * closes. Whole frames are compared against an earlier frame darkened by the expected level.
 */
#include <gtest/gtest.h>

#include <array>

#include "game-core/game/game.hpp"
#include "game_test_support.hpp"

namespace {

using game::Game;
using game_test::fixture_rom;

TEST(LogoFade, BlackThenFadingInThenShownThenFadingOutThenBlack) {
  struct Case {
    std::uint32_t counter;
    std::uint8_t level;
  };
  // Level 16 is full black and holds through counter 30. It then drops about one level per 2.75
  // steps, with 31 giving 15 and 52 giving 8, and reaches 0 at 74. It stays 0 until 376, then
  // climbs from 1 at 377 to 16 at 405 and holds there.
  const Case cases[] = {{0, 16},  {29, 16}, {30, 16}, {31, 15},  {52, 8},   {74, 0},   {75, 0},   {374, 0},    {375, 0},
                        {376, 0}, {377, 1}, {390, 8}, {404, 15}, {405, 16}, {434, 16}, {435, 16}, {100000, 16}};
  for (const auto& c : cases) EXPECT_EQ(game::logo_darken_level(c.counter), c.level) << c.counter;
}

TEST(LogoFade, TheLogoIsBlackBeforeAndAfterAndWholeBetween) {
  auto made = Game::new_with_logo(fixture_rom());
  ASSERT_TRUE(made);
  Game& game = *made;
  const platform::Frame black(240, 160, platform::Rgb{});
  std::optional<platform::Frame> shown;
  for (std::uint32_t counter = 0; counter < game::kLogoSteps; ++counter) {
    platform::Frame frame(240, 160, platform::Rgb{7, 7, 7});
    game.draw(frame);
    // Drawing before each step lets the loop counter stand for the logo counter the frame shows.
    if (counter < 30 || counter >= 405) {
      ASSERT_EQ(frame, black) << counter;
    } else if (counter >= 75 && counter < 375) {
      if (!shown) shown = frame;
      ASSERT_EQ(frame, *shown) << counter;
    }
    ASSERT_TRUE(game.step({}));
  }
  ASSERT_TRUE(shown);
  EXPECT_NE(*shown, black);
  // Half way through the fade in, the logo at half brightness.
  auto half = Game::new_with_logo(fixture_rom());
  ASSERT_TRUE(half);
  // After 52 steps the curve gives level 8, so the frame must equal the shown logo darkened by 8.
  for (int i = 0; i < 52; ++i) ASSERT_TRUE(half->step({}));
  platform::Frame frame(240, 160, platform::Rgb{});
  half->draw(frame);
  platform::Frame expected = *shown;
  expected.darken(8);
  EXPECT_EQ(frame, expected);
}

TEST(GameDraw, TheNameEntryDarkensAsItCloses) {
  auto script = std::make_shared<game_test::Script>();
  script->title_actions = {0};
  auto made = Game::new_with_logo(fixture_rom());
  ASSERT_TRUE(made);
  Game& game = *made;
  game.set_screens(std::make_unique<game_test::ScriptedScreens>(script));
  // With the title script answering 0, kLogoSteps + 1 steps reach the name entry.
  for (std::uint32_t i = 0; i < game::kLogoSteps + 1; ++i) ASSERT_TRUE(game.step({}));
  ASSERT_EQ(game.phase_kind(), game::GamePhaseKind::NameEntry);
  ASSERT_TRUE(game_test::confirm_name(game));
  const auto* closing = std::get_if<game::GamePhase::NameEntryClosing>(&game.phase().kind);
  ASSERT_NE(closing, nullptr);
  EXPECT_EQ(closing->counter, 0u);

  // The step that ended the entry kept its windows for this drawing; the closing's own steps draw
  // the screen without them, darkening from the fifth.
  platform::Frame with_windows(240, 160, platform::Rgb{});
  game.draw(with_windows);
  ASSERT_TRUE(game.step({}));
  platform::Frame bare(240, 160, platform::Rgb{});
  game.draw(bare);
  EXPECT_NE(bare, with_windows);
  EXPECT_NE(bare, platform::Frame(240, 160, platform::Rgb{}));
  // Relative to the bare frame, the next five closing steps darken by 0, 0, 0, 1 and 2.
  for (const std::uint8_t level : std::array<std::uint8_t, 5>{0, 0, 0, 1, 2}) {
    ASSERT_TRUE(game.step({}));
    platform::Frame frame(240, 160, platform::Rgb{});
    game.draw(frame);
    platform::Frame expected = bare;
    expected.darken(level);
    EXPECT_EQ(frame, expected) << int{level};
  }
}

}  // namespace
