#include "launcher/front/front_run.hpp"

#include "launcher/frame_dump.hpp"
#include "launcher/front/front_draw.hpp"
#include "launcher/front/front_loop.hpp"

namespace launcher {

base::Expected<void, Error> dump_front_screen(const std::filesystem::path& dump_path, const LaunchEnv& env) {
  const FrontState state(load_settings(env.err), env.dumps);
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  draw_front(state, frame);
  return write_ppm(dump_path, frame);
}

base::Expected<void, Error> run_front_screen(const LaunchOptions& options, const LaunchEnv& env) {
  std::optional<platform_sdl3::SdlPlatform> platform;
  for (;;) {
    if (!platform) {
      // Only the window's scale is taken from these; the front screen reads the settings itself.
      const Settings settings = load_settings(env.err);
      auto opened =
          open_platform(kProgramTitle, platform::kScreenWidth, platform::kScreenHeight, settings.scale, env.err);
      if (!opened) return base::Unexpected(std::move(opened).error());
      platform = std::move(*opened);
    }
    const FrontEnv front_env = default_front_env(env.dumps, env.err);
    SdlFrontPort port(*platform);
    auto outcome = front_loop(port, settings_path(env.err), front_env);
    if (!outcome) return base::Unexpected(std::move(outcome).error());
    const auto* play = std::get_if<FrontOutcome::Play>(&outcome->kind);
    if (play == nullptr) return {};

    LaunchOptions chosen = options;
    chosen.rom_path = play->rom;
    if (play->translation) chosen.translation_path = play->translation;
    auto launched = launch(chosen, std::move(platform), play->settings, env);
    if (!launched) return base::Unexpected(std::move(launched).error());
    // A closed window ends here; a game left through its menu hands the window back.
    if (!*launched) return {};
    platform = std::move(**launched);
  }
}

}  // namespace launcher
