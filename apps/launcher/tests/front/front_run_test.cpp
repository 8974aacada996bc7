// `run` without a ROM, in process on the headless drivers: the front screen plays a game, gets the
// window back when the game exits and ends when the window is closed. Held keys cannot be pushed
// (the platform reads the keyboard's state), so the test pushes a click and a quit event.

#include "launcher/front/front_run.hpp"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "../fakes.hpp"
#include "../temp_dir.hpp"
#include "romkit/fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Only what the loop needs; the launch's own steps are checked by the launch tests.
class ExitingGame final : public launcher::LaunchedGame {
 public:
  explicit ExitingGame(std::function<void(std::size_t)> on_step) {
    loop_.exit_after = 5;
    loop_.on_step = std::move(on_step);
  }
  base::Expected<void, launcher::Error> step(platform::ButtonSet b) override { return loop_.step(b); }
  void draw(platform::Frame& frame) override { loop_.draw(frame); }
  std::span<const std::int16_t> audio_samples() const override { return loop_.audio_samples(); }
  bool exited() const override { return loop_.exited(); }
  std::uint32_t fast_forward_factor() const override { return 1; }
  void set_fast_forward(std::uint32_t) override {}
  void set_slot_storages(std::vector<std::unique_ptr<platform::SaveStorage>>) override {}
  void start_save_writer(std::unique_ptr<platform::SaveStorage>) override {}
  game::HookList& hooks() override { return hooks_; }
  void attach_achievements(std::unique_ptr<platform::SaveStorage>, const fs::path&) override {}
  void set_play_mode(const game::PlayMode&) override {}
  base::Expected<std::vector<std::string>, launcher::Error> install_translation(game::Catalogue) override {
    return std::vector<std::string>{};
  }

 private:
  launcher_test::FakeGame loop_;
  game::HookList hooks_;
};

// A variable set for one test and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void push_click(float x, float y) {
  // Without a window the position is taken as frame pixels.
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.down = true;
  e.button.x = x;
  e.button.y = y;
  ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
}

void push_quit() {
  SDL_Event e{};
  e.type = SDL_EVENT_QUIT;
  ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
}

TEST(FrontRun, AGameStartedThereReturnsToTheFrontScreen) {
  const ScopedEnv video("SDL_VIDEO_DRIVER", "offscreen");
  const ScopedEnv render("SDL_RENDER_DRIVER", "software");
  const ScopedEnv audio("SDL_AUDIO_DRIVER", "dummy");
  launcher_test::TempDir dir;
  const ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  const auto rom = romkit::make_fixture_rom();
  launcher_test::write_file(dir / "game.gba", std::string(rom.begin(), rom.end()));
  const formats::KnownDump dumps[] = {
      {"KQVJ", "Japan", formats::sha1_hex(rom), 1, formats::GameTitle::VorakTellan}};

  // A remembered verified ROM puts the cursor on Play.
  std::ostringstream warnings;
  const auto cfg = launcher::settings_path(warnings);
  ASSERT_TRUE(cfg) << warnings.str();
  launcher::Settings settings;
  settings.rom = dir / "game.gba";
  ASSERT_TRUE(launcher::write_settings(settings, *cfg));

  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  push_click(30, 102);  // Play
  std::size_t games = 0;
  std::ostringstream out, err;
  const launcher::LaunchEnv env{
      .dumps = dumps,
      .out = out,
      .err = err,
      .make_game = [&](launcher::SharedRom, bool) -> base::Expected<std::unique_ptr<launcher::LaunchedGame>,
                                                                   launcher::Error> {
        ++games;
        return std::unique_ptr<launcher::LaunchedGame>(std::make_unique<ExitingGame>([&](std::size_t step) {
          if (step != 5) return;
          // The front screen that follows forgets a translation that is not there and writes the
          // file when it is closed.
          launcher::Settings later = settings;
          later.translation = dir / "gone.po";
          ASSERT_TRUE(launcher::write_settings(later, *cfg));
          push_quit();
        }));
      }};
  const auto ran = launcher::run(std::vector<launcher::OsString>{}, env);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  ASSERT_TRUE(ran) << to_string(ran.error()) << "\n" << err.str();
  EXPECT_EQ(games, 1u);
  EXPECT_EQ(launcher::parse_settings(*cfg), settings) << "the front screen did not come back";
  EXPECT_NE(out.str().find("Mode:       Classic"), std::string::npos) << out.str();
}

}  // namespace
