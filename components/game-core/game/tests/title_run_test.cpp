// The real title inside the game frame: from the logo through the intro and the title's menu into
// the name entry.

#include <gtest/gtest.h>

#include <cstdint>

#include "game-core/game/game.hpp"
#include "game_test_support.hpp"

namespace {

using game::Game;
using game::GamePhaseKind;
using game_test::fixture_rom;
using game_test::press;

void step(Game& game, platform::ButtonSet buttons = {}) {
  const auto result = game.step(buttons);
  ASSERT_TRUE(result) << fmt::format("{}", result.error());
}

TEST(TitleRun, FromTheLogoThroughTheMenuIntoTheNameEntry) {
  auto created = Game::new_with_logo(fixture_rom());
  ASSERT_TRUE(created);
  Game game = std::move(*created);
  for (std::uint32_t i = 0; i < game::kLogoSteps; ++i) step(game);
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Title);

  platform::Frame frame(240, 160, platform::Rgb{});
  game.draw(frame);
  const platform::Frame first = frame;
  // The intro plays through to the title (frame 298 of the screen, which began at 26).
  for (int i = 0; i < 290; ++i) step(game);
  game.draw(frame);
  EXPECT_NE(frame, first);
  EXPECT_NE(frame, platform::Frame(240, 160, platform::Rgb{}));

  step(game, press(platform::buttons::start));
  for (int i = 0; i < 30; ++i) step(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  step(game, press(platform::buttons::a));
  for (int i = 0; i < 5 && game.phase_kind() == GamePhaseKind::Title; ++i) step(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::NameEntry);
}

}  // namespace
