// The title demo through the real game, drawn: an idle title's intro fading out, a scene of group
// 0 playing, the black hold after it, and the countdown after a Start press. The frames are checked
// against title_demo.txt (refresh as golden_test.cpp says). The fixture's set-up units have no
// backdrop or effect pictures yet, so their scenes draw as black as the hold.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "game-core/game/title_demo.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"

namespace {

const game::TitleDemo* demo_of(const game::Game& game) {
  const auto* phase = std::get_if<game::GamePhase::TitleDemo>(&game.phase().kind);
  return phase != nullptr ? phase->demo->demo_state() : nullptr;
}

TEST(TitleDemoRun, FramesOfTheDemo) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(romkit::Revision::R1));
  auto made = game::Game::new_with_logo(rom);
  ASSERT_TRUE(made);
  game::Game& game = *made;
  golden::Table rows;
  platform::Frame frame(240, 160, platform::Rgb{});
  const auto shoot = [&](const std::string& name) {
    game.draw(frame);
    rows[fmt::format("demo/{}", name)] =
        fmt::format("step {} {}", game.step_count(), golden::frame_digest(frame));
  };
  int steps = 0;
  while (game.phase_kind() != game::GamePhaseKind::TitleDemo && steps < 3000) {
    ASSERT_TRUE(game.step({}));
    ++steps;
  }
  ASSERT_NE(demo_of(game), nullptr);
  while (demo_of(game)->frames < 12) ASSERT_TRUE(game.step({}));
  shoot("intro-fading");
  while (demo_of(game)->stage == 0) ASSERT_TRUE(game.step({}));
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(game.step({}));
  shoot("scene-0");
  while (demo_of(game)->scene && demo_of(game)->scene->holding == 0) ASSERT_TRUE(game.step({}));
  ASSERT_TRUE(game.step({}));
  shoot("hold");
  while (demo_of(game)->scenes == 0) ASSERT_TRUE(game.step({}));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(game.step({}));
  shoot("scene-1");
  platform::ButtonSet start;
  start.insert(platform::buttons::start);
  ASSERT_TRUE(game.step(start));
  ASSERT_TRUE(game.step({}));
  shoot("countdown");
  ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.phase_kind(), game::GamePhaseKind::Title);
  golden::check_table(rows, TITLE_DEMO_FILE);
}

}  // namespace
