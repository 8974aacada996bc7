#pragma once

// "launcher.cfg": the launcher's remembered choices, one "key=value" line each, in the per-user
// settings folder.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "game-core/text/enhancements.hpp"
#include "platform-sdl3/error.hpp"
#include "platform/buttons.hpp"
#include "platform/display.hpp"
#include "screen-filters/screen_filter.hpp"

namespace platform_sdl3 {
class SdlPlatform;
}

namespace launcher {

using game::Enhancements;

inline constexpr std::string_view kSettingsOrganisation = "re-voraks-tellan";
inline constexpr std::string_view kSettingsApplication = "launcher";
inline constexpr std::string_view kSettingsFileName = "launcher.cfg";
// A settings file longer than this is not read: the defaults apply.
inline constexpr std::uint64_t kMaxSettingsBytes = 1u << 20;
// What an unreadable settings file's name gets when a write keeps it: "launcher.cfg.bak".
inline constexpr std::string_view kSettingsBackupExtension = ".bak";

struct Settings {
  std::vector<platform::Binding> key_bindings;  // at most one per button
  std::vector<platform::Binding> pad_bindings;
  std::optional<std::filesystem::path> rom;
  std::optional<std::filesystem::path> translation;
  std::uint32_t scale = 3;  // 1 to 6
  bool fullscreen = false;
  bool enhanced = false;
  Enhancements enhancements;
  screen_filters::Trail trail = screen_filters::Trail::Off;
  screen_filters::Upscale upscale = screen_filters::Upscale::None;
  screen_filters::ColorMode color = screen_filters::ColorMode::Original;
  platform::DisplayFilter filter = platform::DisplayFilter::Sharp;
  std::uint8_t volume = 100;         // percent, 0 to 100
  std::uint8_t touch_size = 100;     // percent, 60 to 140
  std::uint8_t touch_opacity = 100;  // percent, 20 to 100

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Entry by entry, in order, by button and name.
bool bindings_equal(std::span<const platform::Binding> a, std::span<const platform::Binding> b);

struct SettingsError {
  // The operating system's words.
  struct Io {
    std::string message;
    friend bool operator==(const Io&, const Io&) = default;
  };
  // A line break in a value would end its line early and start another.
  struct LineBreak {
    std::string key;
    friend bool operator==(const LineBreak&, const LineBreak&) = default;
  };
  // The file there cannot be read, and its backup name is taken by an older one.
  struct BackupTaken {
    std::string reason;
    std::filesystem::path backup;
    friend bool operator==(const BackupTaken&, const BackupTaken&) = default;
  };
  using Kind = std::variant<Io, LineBreak, BackupTaken>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SettingsError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const SettingsError&, const SettingsError&) = default;
};
std::string to_string(const SettingsError& e);

// The settings a text gives, starting from the defaults: unknown keys and unreadable lines are
// skipped. The text is UTF-8.
Settings parse_settings_text(std::string_view text);
// The file's settings; the defaults when it is missing, unreadable or not UTF-8.
Settings parse_settings(const std::filesystem::path& path);
// The same, with one "Settings:" line on `warnings` when the file is there but gives nothing.
Settings parse_settings(const std::filesystem::path& path, std::ostream& warnings);

// Where a write keeps a settings file it cannot read: the name with kSettingsBackupExtension added.
std::filesystem::path settings_backup_path(const std::filesystem::path& path);

// The whole file's text; refused when a path or binding name holds a carriage return or line feed.
[[nodiscard]] base::Expected<std::string, SettingsError> settings_text(const Settings& settings);
// Writes the whole file through a temporary file of its own and a rename (base::replace_file), so a
// failure leaves the old file; a path that is (or links to) a pipe or a device is refused as "not a
// regular file", a file its owner made read-only as "the file is read-only". A file there that
// cannot be read is first kept as "<path>.bak"; when that name is taken, nothing is written.
[[nodiscard]] base::Expected<void, SettingsError> write_settings(const Settings& settings,
                                                                 const std::filesystem::path& path);

// "launcher.cfg" in the per-user settings folder (created when missing), or nothing with a
// "Settings:" warning when there is no such folder.
std::optional<std::filesystem::path> settings_path(std::ostream& warnings);
std::optional<std::filesystem::path> settings_path();
// The file's settings, or the defaults without a settings folder; an unreadable file is named on
// `warnings`.
Settings load_settings(std::ostream& warnings);
Settings load_settings();

// Bindings, display and touch style, in that order; a display failure stops there.
[[nodiscard]] base::Expected<void, platform_sdl3::PlatformError> apply_settings_to_platform(
    platform_sdl3::SdlPlatform& platform, const Settings& settings);

}  // namespace launcher

BASE_FORMAT_WITH_TO_STRING(launcher::SettingsError);
