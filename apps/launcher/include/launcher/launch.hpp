#pragma once

// From a ROM path to the work it names: the ROM is read, identified, reported and refused when it
// is not the supported dump; then a message preview, a template export, or a game with its save
// files, hooks, achievements, translation and play mode, run in the window or dumped as one picture.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "formats/header.hpp"
#include "game-core/text/enhancements.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/po.hpp"
#include "launcher/command_line.hpp"
#include "launcher/error.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/game_loop.hpp"
#include "launcher/online/https_client.hpp"
#include "launcher/settings.hpp"
#include "platform-sdl3/sdl_platform.hpp"
#include "platform/storage.hpp"
#include "platform/video.hpp"

namespace launcher {

// What a game needs of the launcher beyond the loop: its save locations, hooks, achievements,
// translation and play mode.
class LaunchedGame : public LoopGame {
 public:
  // The slot files in slot order.
  virtual void set_slot_storages(std::vector<std::unique_ptr<platform::SaveStorage>> slots) = 0;
  virtual void start_save_writer(std::unique_ptr<platform::SaveStorage> autosave) = 0;
  virtual game::HookList& hooks() = 0;
  // Loads the unlocked achievements from the storage (the file at the path) and keeps it for later
  // writes.
  virtual void attach_achievements(std::unique_ptr<platform::SaveStorage> storage,
                                   const std::filesystem::path& path) = 0;
  virtual void set_play_mode(const game::PlayMode& mode) = 0;
  // Installs a parsed translation; the texts that do not fit their window or line come back.
  [[nodiscard]] virtual base::Expected<std::vector<std::string>, Error> install_translation(
      game::Catalogue catalogue) = 0;
};

// Builds the game over the ROM: in the first room, or from the cartridge's logo.
using SharedRom = std::shared_ptr<const std::vector<std::uint8_t>>;
using GameFactory = std::function<base::Expected<std::unique_ptr<LaunchedGame>, Error>(SharedRom rom, bool first_room)>;

// Where the launch writes and which dumps it knows.
struct LaunchEnv {
  std::span<const formats::KnownDump> dumps;
  std::ostream& out;
  std::ostream& err;
  GameFactory make_game;
  // Where the online services are; none: the build's own.
  std::optional<OnlineConfig> online = std::nullopt;
};

// The game frame: `Game` over the ROM, from the logo or in the first room.
GameFactory game_factory();

// The whole file: a regular file of at most formats::kMaxRomBytes. Fails as "cannot read ROM {path}"
// over the reason.
[[nodiscard]] base::Expected<std::vector<std::uint8_t>, Error> read_rom(const std::filesystem::path& path);
// The whole file as UTF-8 text: a regular file of at most game::kMaxPoFileBytes. Fails as "cannot read
// translation {path}" over the reason.
[[nodiscard]] base::Expected<std::string, Error> read_translation(const std::filesystem::path& path);

// A header text as it may be printed: control characters become U+FFFD.
std::string printable(std::string_view text);

// The four report lines: title, header, SHA-1 and dump.
std::vector<std::string> identity_report(const formats::RomIdentity& identity);

// The line printed after the refusal of an unknown dump when the build knows no digest at all.
inline constexpr std::string_view kNoDigestsLine = "This build knows no cartridge digests: see the README.";

// Identifies the image ("cannot identify ROM {path}" over the reason), prints the four report lines
// and refuses another game or an unknown dump (with kNoDigestsLine on a line of its own when `dumps`
// holds no digest). The identity of the supported dump comes back.
[[nodiscard]] base::Expected<formats::RomIdentity, Error> identify_and_report(std::span<const std::uint8_t> rom,
                                                                              const std::filesystem::path& rom_path,
                                                                              std::span<const formats::KnownDump> dumps,
                                                                              std::ostream& out);

// The files a game keeps beside its save path.
struct SavePaths {
  std::filesystem::path save;
  std::vector<std::filesystem::path> slots;  // slot 1 first; slot 1 is the save path
  std::filesystem::path autosave;
  std::filesystem::path achievements;
  friend bool operator==(const SavePaths&, const SavePaths&) = default;
};

// The save path is --save, else the ROM path with the extension "sav".
SavePaths save_paths(const std::filesystem::path& rom_path, const std::optional<std::filesystem::path>& save_path,
                     std::uint32_t slots);

// The translation a game plays: the front screen's choice, else the command line's.
const std::optional<std::filesystem::path>& played_translation(const LaunchOptions& options);

// The run's files (run_files) of the options, with the settings file `settings`.
std::vector<NamedFile> launch_files(const LaunchOptions& options, const std::optional<std::filesystem::path>& settings);

// Refuses every output that would overwrite another file of the run (launch_files), itself or
// through its temporary file: a frame dump or a template that is any of them; for a game, a save file
// (its `paths.slots.size()` slots, autosave and achievements) that is another file of the run
// (check_write: each save file rewrites only itself). The text names both files.
[[nodiscard]] base::Expected<void, Error> check_output_paths(const LaunchOptions& options, const SavePaths& paths,
                                                             const std::optional<std::filesystem::path>& settings);

// Refuses a --save path that names a folder ("dir" or "dir/").
[[nodiscard]] base::Expected<void, Error> check_save_path(const std::optional<std::filesystem::path>& save_path);

// Prints a "Save:" line per slot and for the autosave, hands the slot files to the game and starts
// its save writer on the autosave file.
void setup_save_storages(const SavePaths& paths, LaunchedGame& game, std::ostream& out);

// The launch report's mode: "Classic", or "Enhanced (" and the six switches in words ")".
std::string mode_words(const game::PlayMode& mode);

// Enhanced with the settings' switches when the settings say so, else Classic.
game::PlayMode play_mode_from_settings(const Settings& settings);

// The places in a template where a line feed is followed by "msgctxt ".
std::size_t count_template_messages(std::string_view text);

// Writes the PO template of the chosen tables.
[[nodiscard]] base::Expected<void, Error> export_template_mode(std::span<const std::uint8_t> rom,
                                                               const ExportTemplate& request, std::ostream& out);

// A message of the ROM by its string id ("<table>_<index>", split at the last "_"), shown in a
// window or written as a picture.
[[nodiscard]] base::Expected<void, Error> preview_string(std::span<const std::uint8_t> rom, std::string_view string_id,
                                                         std::string_view title,
                                                         const std::optional<std::filesystem::path>& dump_path);
// The preview's picture: the message run to its first wait for a key or a new page (at most 600
// steps) in its windows over the first room.
[[nodiscard]] base::Expected<platform::Frame, Error> preview_frame(std::span<const std::uint8_t> rom,
                                                                   std::string_view string_id);
// Shows a picture until the window is closed or Escape is pressed; other input does nothing.
[[nodiscard]] base::Expected<void, Error> show_still_frame(LoopPort& port, const platform::Frame& frame);
// The same in a window of its own (scale 3).
[[nodiscard]] base::Expected<void, Error> show_still_frame(std::string_view title, const platform::Frame& frame);

// Steps after the identification for a game: builds it, gives it its files, hooks, achievements,
// translation and play mode, then runs it in the window or writes its first picture.
[[nodiscard]] base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error> play_game(
    SharedRom rom, const LaunchOptions& options, std::optional<platform_sdl3::SdlPlatform> platform,
    std::optional<Settings> settings, const LaunchEnv& env);

// The whole launch of the options' ROM. Success carries the platform when the game left through the
// pause menu's quit; otherwise the window, if any, is closed.
[[nodiscard]] base::Expected<std::optional<platform_sdl3::SdlPlatform>, Error> launch(
    const LaunchOptions& options, std::optional<platform_sdl3::SdlPlatform> platform, std::optional<Settings> settings,
    const LaunchEnv& env);

// Parses the arguments (without the program name) and does what they ask.
[[nodiscard]] base::Expected<void, Error> run(std::span<const OsString> args, const LaunchEnv& env);

// The process: 0, or 1 after "Error: " and the chain on the error stream.
int launcher_main(int argc, char** argv, const LaunchEnv& env);

// The window the launcher, the game and the preview show in, with the built-in icon; a refused icon
// is only reported on the error stream.
[[nodiscard]] base::Expected<platform_sdl3::SdlPlatform, Error> open_platform(std::string_view title, std::size_t width,
                                                                              std::size_t height, std::uint32_t scale,
                                                                              std::ostream& err);

// The built-in window icon: 128 x 128 RGBA pixels.
std::vector<std::uint8_t> window_icon();

}  // namespace launcher
