#include "launcher/front/front_run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "launcher/file_guard.hpp"
#include "launcher/frame_dump.hpp"
#include "launcher/front/front_draw.hpp"
#include "launcher/front/front_loop.hpp"
#include "launcher/front/front_state.hpp"
#include "launcher/online/https_client.hpp"
#include "launcher/online/jobs.hpp"
#include "launcher/run_files.hpp"

namespace launcher {

base::Expected<void, Error> dump_front_screen(const std::filesystem::path& dump_path, const CommandFiles& command,
                                              const LaunchEnv& env) {
  const std::optional<std::filesystem::path> settings_file = settings_path(env.err);
  // A file that cannot be read is named here as the front screen itself names it.
  const Settings settings = settings_file ? parse_settings(*settings_file, env.err) : Settings{};
  // The picture may not take the place of a file of the run the settings or the command line name.
  const std::vector<NamedFile> inputs =
      run_files(RunChoice{settings_file, settings.rom, settings.translation, command});
  if (auto checked = check_output({"the frame dump", dump_path}, inputs); !checked) {
    return base::Unexpected(Error(std::move(checked).error()));
  }
  FrontState state(settings, env.dumps);
  state.set_command_files(command);  // the picture shows the translation the screen would play
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  draw_front(state, frame);
  return write_ppm(dump_path, frame);
}

namespace {

// A job still inside the HTTPS client gets about a second after the front screen's last run; the
// library only looks at the cancel flag about once a second while it waits.
constexpr std::chrono::milliseconds kJobGrace{1200};

base::Expected<void, Error> front_screens(const LaunchOptions& options, const LaunchEnv& env,
                                          const OnlineServices& online) {
  std::optional<platform_sdl3::SdlPlatform> platform;
  for (;;) {
    if (!platform) {
      // Only the window's scale is taken from these; the front screen reads the settings itself
      // and names a file it cannot read.
      const auto path = settings_path(env.err);
      const Settings settings = path ? parse_settings(*path) : Settings{};
      auto opened =
          open_platform(kProgramTitle, platform::kScreenWidth, platform::kScreenHeight, settings.scale, env.err);
      if (!opened) return base::Unexpected(std::move(opened).error());
      platform = std::move(*opened);
    }
    FrontEnv front_env = default_front_env(env.dumps, env.err, online);
    front_env.command = command_files(options);
    SdlFrontPort port(*platform);
    auto outcome = front_loop(port, settings_path(env.err), front_env);
    if (!outcome) return base::Unexpected(std::move(outcome).error());
    const auto* play = std::get_if<FrontOutcome::Play>(&outcome->kind);
    if (play == nullptr) return {};

    LaunchOptions chosen = options;
    chosen.rom_path = play->rom;
    // The command line's translation stays a file of the game's run beside the one it plays.
    chosen.chosen_translation = play->translation;
    auto launched = launch(chosen, std::move(platform), play->settings, env);
    if (!launched) return base::Unexpected(std::move(launched).error());
    // A closed window ends here; a game left through its menu hands the window back.
    if (!*launched) return {};
    platform = std::move(**launched);
  }
}

}  // namespace

base::Expected<void, Error> run_front_screen(const LaunchOptions& options, const LaunchEnv& env) {
  init_https();
  const OnlineServices online = make_online_services(env.online ? *env.online : OnlineConfig::production());
  auto result = front_screens(options, env, online);
  if (!online.jobs->cancel_and_wait(kJobGrace)) {
    // Ending the process under a running job's feet is safe only without the library's teardown.
    if (!result) env.err << error_report(result.error()) << '\n';
    env.out << std::flush;
    env.err << std::flush;
    std::fflush(nullptr);
    std::_Exit(result ? 0 : 1);
  }
  return result;
}

}  // namespace launcher
