#include "launcher/sdl_port.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <sstream>

#include "fakes.hpp"
#include "launcher/launch.hpp"

namespace {

using launcher::Settings;
using launcher_test::FakeGame;
using platform_sdl3::SdlPlatform;

// The backend reads its driver choices from the environment once: the offscreen window with the
// software renderer and the dummy audio device, set before anything runs.
struct HeadlessDrivers {
  HeadlessDrivers() {
    ::setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    ::setenv("SDL_AUDIO_DRIVER", "dummy", 1);
  }
};
const HeadlessDrivers kHeadless;

SdlPlatform open_window(std::uint32_t scale) {
  auto p = SdlPlatform::create("launcher test", platform::kScreenWidth, platform::kScreenHeight, scale);
  if (!p) ADD_FAILURE() << to_string(p.error());
  return std::move(p).value();
}

TEST(SdlLoop, TheSettingsReachThePlatform) {
  SdlPlatform p = open_window(1);
  Settings s;
  s.scale = 2;
  s.key_bindings = {{platform::buttons::a, "K"}};
  ASSERT_TRUE(launcher::apply_settings_to_platform(p, s));
  ASSERT_TRUE(p.present(platform::Frame(platform::kScreenWidth, platform::kScreenHeight, {})));
  const auto shown = p.read_output();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 480u);
  EXPECT_EQ(shown->height, 320u);
}

TEST(SdlLoop, RunsUntilTheGameExitsAndHandsThePlatformBack) {
  FakeGame game;
  game.exit_after = 12;
  Settings settings;
  settings.volume = 50;
  settings.enhanced = true;
  settings.upscale = screen_filters::Upscale::Scale3x;
  std::ostringstream warnings;
  auto result = launcher::run_game_loop(open_window(1), game, settings, /*touch=*/true, nullptr, warnings);
  ASSERT_TRUE(result) << to_string(result.error());
  ASSERT_TRUE(result->has_value());
  // The exit is seen at the end of a turn, which may have run up to four steps.
  EXPECT_GE(game.steps.size(), 12u);
  EXPECT_LE(game.steps.size(), 15u);
  EXPECT_EQ(warnings.str(), "");
  // The window is still usable, with the picture drawn at the upscaler's size.
  SdlPlatform& back = **result;
  EXPECT_TRUE(back.present(platform::Frame(platform::kScreenWidth, platform::kScreenHeight, {})));
}

TEST(SdlLoop, ATerminationSignalClosesTheWindowAndEndsTheLoop) {
  FakeGame game;
  game.exit_after = 600;  // ten seconds, should the signal not arrive
  game.on_step = [](std::size_t n) {
    if (n == 3) std::raise(SIGTERM);
  };
  std::ostringstream warnings;
  auto result = launcher::run_game_loop(open_window(1), game, Settings{}, false, nullptr, warnings);
  ASSERT_TRUE(result) << to_string(result.error());
  EXPECT_FALSE(result->has_value());
  EXPECT_LT(game.steps.size(), 10u);
}

TEST(SdlLoop, AWindowThatRefusesTheIconOpensAnyway) {
  EXPECT_EQ(launcher::window_icon().size(), 128u * 128u * 4u);
  std::ostringstream warnings;
  // The offscreen driver has no window icons.
  auto opened = launcher::open_platform("launcher test", platform::kScreenWidth, platform::kScreenHeight, 2, warnings);
  ASSERT_TRUE(opened) << to_string(opened.error());
  EXPECT_EQ(warnings.str(), "Icon:       sdl3: the window refused its icon\n");
}

}  // namespace
