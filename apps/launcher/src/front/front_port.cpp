/*
 * Adapts the front screen to SDL. SdlFrontPort forwards timing, input, bindings, display, dialog
 * and URL calls to the platform object and turns the platform's failures into the launcher's Error
 * through as_chain. default_front_env builds the FrontEnv whose callables find the settings
 * folder, read and write picked files, and start the online jobs. The two-argument overload builds
 * production online services for this purpose.
 */
#include <algorithm>
#include <thread>

#include "formats/rom.hpp"
#include "game-core/text/po.hpp"
#include "launcher/front/front_loop.hpp"
#include "launcher/online/release_check.hpp"
#include "launcher/online/translations.hpp"
#include "platform-sdl3/files.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

template <typename T>
base::Expected<T, Error> as_chain(base::Expected<T, platform_sdl3::PlatformError> result) {
  // A platform failure becomes a launcher Error. A void result gives an empty success, and any
  // other result moves its value out.
  if (!result) return base::Unexpected(Error::from(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace

// Uses the steady clock so that waits and timeouts are not disturbed by changes to the wall clock.
// It is truncated to the front screen's Duration.
TimePoint SdlFrontPort::now() { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }
void SdlFrontPort::sleep_for(Duration d) { std::this_thread::sleep_for(d); }
std::vector<platform::PlatformEvent> SdlFrontPort::poll_events() { return platform_.poll_events(); }
platform::ButtonSet SdlFrontPort::held_buttons() { return platform_.held_buttons(); }
std::vector<std::string> SdlFrontPort::gamepad_names() { return platform_.gamepad_names(); }
void SdlFrontPort::set_key_bindings(std::span<const platform::Binding> bindings) {
  platform_.set_key_bindings(bindings);
}
void SdlFrontPort::set_pad_bindings(std::span<const platform::Binding> bindings) {
  platform_.set_pad_bindings(bindings);
}
base::Expected<void, Error> SdlFrontPort::set_display(std::uint32_t scale, bool fullscreen,
                                                      platform::DisplayFilter filter) {
  return as_chain(platform_.set_display(scale, fullscreen, filter));
}
void SdlFrontPort::set_touch_style(std::uint8_t size, std::uint8_t opacity) {
  platform_.set_touch_style(size, opacity);
}
base::Expected<void, Error> SdlFrontPort::present(const platform::Frame& frame) {
  return as_chain(platform_.present(frame));
}
base::Expected<platform_sdl3::DialogReceiver, Error> SdlFrontPort::open_file_dialog(
    std::span<const platform_sdl3::DialogFilter> filters, const std::optional<fs::path>& location) {
  return as_chain(platform_.open_file_dialog(filters, location));
}
base::Expected<platform_sdl3::DialogReceiver, Error> SdlFrontPort::save_file_dialog(
    std::span<const platform_sdl3::DialogFilter> filters, const std::optional<fs::path>& location) {
  return as_chain(platform_.save_file_dialog(filters, location));
}
// Unlike the other calls, this one goes to a free platform function and not to the platform
// object.
base::Expected<void, Error> SdlFrontPort::open_url(const std::string& address) {
  return as_chain(platform_sdl3::open_url(address));
}

FrontEnv default_front_env(std::span<const formats::KnownDump> dumps, std::ostream& err) {
  // Builds a fresh set of production services on each call.
  return default_front_env(dumps, err, make_online_services(OnlineConfig::production()));
}

FrontEnv default_front_env(std::span<const formats::KnownDump> dumps, std::ostream& err, const OnlineServices& online) {
  return FrontEnv{
      .dumps = dumps,
      .err = err,
      .settings_folder = []() -> std::optional<fs::path> {
        // The platform's preference path for this organisation and application. nullopt when the
        // platform gives none.
        const auto folder =
            platform_sdl3::pref_path(std::string(kSettingsOrganisation), std::string(kSettingsApplication));
        if (!folder) return std::nullopt;
        return fs::path(*folder);
      },
      .read_picked_file = [](const fs::path& path) -> base::Expected<std::vector<std::uint8_t>, std::string> {
        // A picked file is a cartridge image or a translation: the larger bound of the two.
        auto bytes = platform_sdl3::read_file_stream(path, std::max(formats::kMaxRomBytes, game::kMaxPoFileBytes));
        // Read errors are reported as text for the page and standard error.
        if (!bytes) return base::Unexpected(to_string(bytes.error()));
        return std::move(*bytes);
      },
      .write_picked_file = [](const fs::path& path,
                              std::span<const std::uint8_t> bytes) -> base::Expected<void, std::string> {
        // Used for destinations the export cannot replace as a whole file. A write failure is also
        // turned into text.
        if (auto written = platform_sdl3::write_file_stream(path, bytes); !written) {
          return base::Unexpected(to_string(written.error()));
        }
        return {};
      },
      .start_release_check = [online] { return start_release_check(online); },
      .fetch_languages = [online] { return start_fetch_languages(online); },
      .download_translation =
          [online](const Language& language, const fs::path& folder, std::vector<NamedFile> files) {
            // Each online lambda captures `online` by copy, so the env holds its own copy of the
            // services value. Every call starts a new job through it.
            return start_download_translation(online, language, folder, std::move(files));
          },
  };
}

}  // namespace launcher
