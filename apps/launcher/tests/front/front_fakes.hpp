#pragma once

// A scripted front-screen port and an environment whose jobs the test answers by hand.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../temp_dir.hpp"
#include "base/file_io.hpp"
#include "launcher/front/front_loop.hpp"
#include "platform-sdl3/bindings.hpp"
#include "platform/input.hpp"

namespace launcher_test {

using launcher::Duration;
using launcher::TimePoint;
using namespace std::chrono_literals;

// Scancodes of the default keys.
namespace keys {
inline constexpr std::int32_t kUp = 82;
inline constexpr std::int32_t kDown = 81;
inline constexpr std::int32_t kLeft = 80;
inline constexpr std::int32_t kRight = 79;
inline constexpr std::int32_t kX = 27;       // A
inline constexpr std::int32_t kZ = 29;       // B
inline constexpr std::int32_t kReturn = 40;  // Start
inline constexpr std::int32_t kEscape = 41;
inline constexpr std::int32_t kA = 4;  // L
}  // namespace keys

// What one frame's poll reports: its events and the keys (scancodes) held.
struct FrontTurn {
  std::vector<platform::PlatformEvent> events;
  std::vector<std::int32_t> keys;
  std::string name;              // the frame presented in this turn is kept under this name
  std::function<void()> before;  // runs before the poll (answers a dialog, ...)
};

// The held buttons come from the held keys through the key map the bindings make, as on the real
// platform; the clock moves by one period per sleep.
class FakeFrontPort final : public launcher::FrontPort {
 public:
  TimePoint t = TimePoint(100s);
  std::deque<FrontTurn> script;
  FrontTurn current;
  std::vector<platform::Frame> presented;
  std::map<std::string, platform::Frame> named;
  std::vector<std::vector<platform::Binding>> key_binding_calls;
  std::vector<std::tuple<std::uint32_t, bool, platform::DisplayFilter>> display_calls;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> touch_calls;
  std::vector<std::string> opened_urls;
  bool url_fails = false;
  std::optional<std::string> display_failure;
  std::optional<std::string> dialog_failure;
  // The dialogs shown: filters and location; the test answers through the senders.
  struct Dialog {
    std::vector<platform_sdl3::DialogFilter> filters;
    std::optional<std::filesystem::path> location;
    base::Sender<platform_sdl3::DialogResult> answer;
  };
  std::vector<Dialog> dialogs;
  std::vector<std::string> gamepads;
  std::size_t polls = 0;

  TimePoint now() override { return t; }
  void sleep_for(Duration d) override { t += d; }
  std::vector<platform::PlatformEvent> poll_events() override {
    ++polls;
    if (script.empty()) {
      // A script that runs out closes the window, so no test loops forever.
      current = FrontTurn{{platform::PlatformEvent::Quit{}}, {}};
    } else {
      current = std::move(script.front());
      script.pop_front();
    }
    if (current.before) current.before();
    // Escape is never a key press: the backend reports it as Back.
    std::vector<platform::PlatformEvent> events = current.events;
    for (platform::PlatformEvent& event : events) {
      const auto* key = std::get_if<platform::PlatformEvent::KeyDown>(&event.kind);
      if (key != nullptr && key->scancode == keys::kEscape) event = platform::PlatformEvent::Back{};
    }
    return events;
  }
  platform::ButtonSet held_buttons() override {
    std::array<bool, 512> keys{};
    for (const std::int32_t k : current.keys) keys[static_cast<std::size_t>(k)] = true;
    platform::InputState state;
    state.keys = keys;
    return platform::held_buttons_from(key_map_, {}, state);
  }
  std::vector<std::string> gamepad_names() override { return gamepads; }
  void set_key_bindings(std::span<const platform::Binding> bindings) override {
    key_binding_calls.emplace_back(bindings.begin(), bindings.end());
    key_map_ = platform_sdl3::key_map_from_bindings(bindings);
  }
  void set_pad_bindings(std::span<const platform::Binding>) override {}
  base::Expected<void, launcher::Error> set_display(std::uint32_t scale, bool fullscreen,
                                                    platform::DisplayFilter filter) override {
    if (display_failure) return base::Unexpected(launcher::Error(*display_failure));
    display_calls.emplace_back(scale, fullscreen, filter);
    return {};
  }
  void set_touch_style(std::uint8_t size, std::uint8_t opacity) override { touch_calls.emplace_back(size, opacity); }
  base::Expected<void, launcher::Error> present(const platform::Frame& frame) override {
    presented.push_back(frame);
    if (!current.name.empty()) named[current.name] = frame;
    return {};
  }
  base::Expected<platform_sdl3::DialogReceiver, launcher::Error> open_file_dialog(
      std::span<const platform_sdl3::DialogFilter> filters,
      const std::optional<std::filesystem::path>& location) override {
    if (dialog_failure) return base::Unexpected(launcher::Error(*dialog_failure));
    auto [sender, receiver] = base::Channel<platform_sdl3::DialogResult>::make();
    dialogs.push_back(Dialog{{filters.begin(), filters.end()}, location, std::move(sender)});
    return std::move(receiver);
  }
  base::Expected<platform_sdl3::DialogReceiver, launcher::Error> save_file_dialog(
      std::span<const platform_sdl3::DialogFilter> filters,
      const std::optional<std::filesystem::path>& location) override {
    return open_file_dialog(filters, location);
  }
  base::Expected<void, launcher::Error> open_url(const std::string& address) override {
    opened_urls.push_back(address);
    if (url_fails) return base::Unexpected(launcher::Error("no browser"));
    return {};
  }

 private:
  platform::KeyMap key_map_ = platform_sdl3::key_map_from_bindings({});
};

// Jobs whose answers the test sends when it wants.
struct FakeJobs {
  std::vector<base::Sender<launcher::ReleaseResult>> release_checks;
  std::vector<base::Sender<launcher::DownloadMessage>> language_lists;
  std::vector<std::pair<launcher::Language, base::Sender<launcher::DownloadMessage>>> downloads;
};

// An environment over the dumps and a settings folder, with its jobs held by `jobs`.
inline launcher::FrontEnv fake_front_env(std::span<const formats::KnownDump> dumps, std::ostream& err,
                                         std::optional<std::filesystem::path> folder, FakeJobs& jobs) {
  return launcher::FrontEnv{
      .dumps = dumps,
      .err = err,
      .settings_folder = [folder] { return folder; },
      .read_picked_file = [](const std::filesystem::path& path)
          -> base::Expected<std::vector<std::uint8_t>, std::string> { return base::Unexpected(path.string()); },
      .write_picked_file = [](const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes) -> base::Expected<void, std::string> {
        if (!base::write_all_synced(path, bytes)) return base::Unexpected(path.string());
        return {};
      },
      .start_release_check =
          [&jobs] {
            auto [sender, receiver] = base::Channel<launcher::ReleaseResult>::make();
            jobs.release_checks.push_back(std::move(sender));
            return std::move(receiver);
          },
      .fetch_languages =
          [&jobs] {
            auto [sender, receiver] = base::Channel<launcher::DownloadMessage>::make();
            jobs.language_lists.push_back(std::move(sender));
            return std::move(receiver);
          },
      .download_translation =
          [&jobs](const launcher::Language& language, const std::filesystem::path&, std::vector<launcher::NamedFile>) {
            auto [sender, receiver] = base::Channel<launcher::DownloadMessage>::make();
            jobs.downloads.emplace_back(language, std::move(sender));
            return std::move(receiver);
          },
  };
}

// A front screen over the fake port, its settings file in a temporary folder.
struct FrontHarness {
  TempDir dir;
  std::ostringstream err;
  FakeJobs jobs;
  std::vector<formats::KnownDump> dumps;
  FakeFrontPort port;
  launcher::FrontEnv env = fake_front_env(dumps, err, dir.path(), jobs);
  std::filesystem::path cfg = dir / "launcher.cfg";

  std::optional<launcher::FrontScreen> screen;
  void start() {
    auto made = launcher::FrontScreen::create(port, cfg, env);
    ASSERT_TRUE(made) << to_string(made.error());
    screen.emplace(std::move(*made));
  }
  launcher::FrontState& state() { return screen->state(); }
  // Runs the frame of one turn; the outcome when the frame ended the run.
  std::optional<launcher::FrontOutcome> turn(FrontTurn t) {
    port.script.push_back(std::move(t));
    auto r = screen->frame();
    EXPECT_TRUE(r) << (r ? "" : to_string(r.error()));
    return r ? *r : std::nullopt;
  }
  // A key pressed for one frame and released in the next.
  std::optional<launcher::FrontOutcome> press(std::int32_t key) {
    if (auto o = turn({{}, {key}})) return o;
    return turn({});
  }
};

}  // namespace launcher_test
