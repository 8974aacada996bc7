#pragma once

// The front screen's record: what the user chose (ROM, translation, mode, display and controls),
// the open page with its cursors, the pending dialogs and background jobs, and the quit question.
// One value lives for one run of the front screen; drawing only reads it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "base/expected.hpp"
#include "formats/header.hpp"
#include "game-core/text/enhancements.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/po.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/online/online_types.hpp"
#include "launcher/run_files.hpp"
#include "launcher/settings.hpp"
#include "launcher/slot_files.hpp"
#include "platform-sdl3/files.hpp"
#include "platform/buttons.hpp"

namespace launcher {

// What a chosen ROM turned out to be; only a verified dump can be played.
enum class RomStatus : std::uint8_t {
  Verified = 0,
  UnknownDump = 1,
  OtherGame = 2,
  Unreadable = 3,
};

// The open page and its cursors. Only the fields of the page's kind count in a comparison.
struct FrontPage {
  enum class Kind : std::uint8_t {
    Main = 0,
    Options = 1,
    Display = 2,
    Mode = 3,
    About = 4,
    Translation = 5,
    Saves = 6,
    Slot = 7,
    ImportConfirm = 8,
    Controls = 9,
  };
  Kind kind = Kind::Main;
  std::uint64_t cursor = 0;  // every page with a cursor, the controls page too
  std::uint64_t slot = 0;    // slot and import pages: 0 to 3 a slot, 4 the autosave
  std::uint64_t row = 0;
  std::uint8_t device = 0;   // controls: 0 keyboard, 1 gamepad
  std::uint8_t waiting = 0;  // controls: 1 while a key or button is awaited

  static FrontPage main() { return {}; }
  static FrontPage at(Kind kind, std::uint64_t cursor) { return FrontPage{.kind = kind, .cursor = cursor}; }

  friend bool operator==(const FrontPage& a, const FrontPage& b);
};

// An import that waits for the user's confirmation.
struct PendingImport {
  std::vector<std::uint8_t> bytes;
  SlotListing file;
  std::optional<SlotListing> slot;  // none when the slot holds no readable save
};

struct PointerPress {
  std::uint32_t pending = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

inline constexpr std::uint8_t kQuitShown = 0;  // the quit question, without the unsaved-game line
inline constexpr std::uint8_t kQuitHidden = 2;

struct FrontState {
  // The choices of the settings; a remembered ROM or translation whose file cannot be queried is
  // forgotten. A verified ROM puts the cursor on Play.
  FrontState(const Settings& settings, std::span<const formats::KnownDump> dumps);

  // The settings the state stands for: only bindings that differ from the defaults.
  Settings to_settings() const;

  // A launcher text: the shown translation's (when it reads), else the built-in default, else empty.
  std::string text(std::string_view key) const;

  // Reads and identifies the file; path and status replace the old ones.
  void set_rom(const std::filesystem::path& path);
  // Reads and parses the file; the catalogue is none when it is not UTF-8 or does not parse.
  void load_translation(const std::filesystem::path& path);
  // The command line's files; its translation is read as a chosen one is, and is never remembered.
  void set_command_files(CommandFiles files);

  // A usable ROM: set and verified.
  bool rom_usable() const { return rom_path.has_value() && rom_status == RomStatus::Verified; }

  // The translation the Translation row shows: the chosen one when it reads, else the command line's
  // when given, else the chosen one that does not read, else none. A game started now plays it,
  // except a chosen one that does not read: that plays untranslated.
  struct ShownTranslation {
    const std::filesystem::path* path = nullptr;  // none: no translation
    const game::Catalogue* catalogue = nullptr;   // none: the file does not read
    bool from_command_line = false;
  };
  ShownTranslation shown_translation() const;
  // Play may start: a usable ROM, and no command-line translation that would play but cannot be read.
  bool can_play() const;

  // The save pages' status line, and the system's reason drawn under it (none clears it).
  void set_status(std::string_view key, std::optional<std::string> reason = std::nullopt);
  void clear_status();

  // A change (Left, Right or A in the edges) of an option row, by its id: the value it shows, or
  // the page it opens.
  void change_option(std::uint8_t id, std::uint32_t edges);
  // The key or pad button pressed while the controls page waited, by its name (none when it has
  // none): the binding at the cursor takes it, and a button that had it takes the old one. The
  // waiting ends and the rest of the frame handles no input.
  void assign_binding(std::uint8_t device, std::uint64_t cursor, const std::optional<std::string>& name);

  std::optional<LanguageList> language_list;
  struct Download {
    base::Receiver<DownloadMessage> receiver;
    std::optional<std::string> name;  // the language being downloaded; none for the list
  };
  std::optional<Download> download;
  std::optional<base::Receiver<ReleaseResult>> release_check;
  std::uint8_t dialog_kind = 0;  // 0 the ROM, 1 a translation
  std::optional<platform_sdl3::DialogReceiver> file_dialog;
  std::uint64_t save_dialog_slot = 0;
  std::uint8_t save_dialog_kind = 0;
  std::optional<platform_sdl3::DialogReceiver> save_dialog;
  std::vector<platform::Binding> key_bindings;  // one per button, in the defaults' order
  std::vector<platform::Binding> pad_bindings;
  std::vector<std::string> gamepad_names;
  std::optional<std::filesystem::path> rom_path;
  RomStatus rom_status = RomStatus::Unreadable;
  std::optional<std::filesystem::path> translation_path;
  std::optional<game::Catalogue> translation;
  std::optional<std::string> download_status;
  std::optional<PendingImport> pending_import;
  std::uint32_t update_available = 0;
  std::optional<Version> newest_version;
  FrontPage page;
  game::LatinFont latin_font;
  std::optional<std::string> status_key;
  std::optional<std::string> status_reason;  // why a copy failed, in the system's words
  std::uint64_t main_cursor = 0;
  PointerPress pointer;
  screen_filters::Upscale upscale = screen_filters::Upscale::None;
  screen_filters::Trail trail = screen_filters::Trail::Off;
  screen_filters::ColorMode color = screen_filters::ColorMode::Original;
  platform::DisplayFilter filter = platform::DisplayFilter::Sharp;
  std::uint16_t quit_baseline = 0;
  std::uint8_t quit_choice = 0;  // 0 No, 1 Yes
  std::uint8_t quit_state = kQuitHidden;
  std::uint32_t scale = 3;
  std::uint16_t held = 0;
  std::uint8_t fullscreen = 0;
  std::uint8_t mode = 0;  // 0 Classic, 1 Enhanced
  game::Enhancements enhancements;
  std::uint8_t skip_input = 0;
  std::uint8_t page_unopened = 0;
  std::uint8_t volume = 100;
  std::uint8_t touch_size = 100;
  std::uint8_t touch_opacity = 100;
  // The per-user settings folder, looked up once per run of the front screen; none without one.
  std::optional<std::filesystem::path> settings_folder;
  CommandFiles command;
  // The command line's translation as read (set_command_files); none when it does not read.
  std::optional<game::Catalogue> command_translation;

 private:
  std::vector<formats::KnownDump> dumps_;
};

// A ROM file's bytes; none when it cannot be read or is larger than a cartridge.
std::optional<std::vector<std::uint8_t>> read_rom_bytes(const std::filesystem::path& path);

// Reads a file a dialog picked (also a platform content address).
using PickedFileReader =
    std::function<base::Expected<std::vector<std::uint8_t>, std::string>(const std::filesystem::path&)>;

// The run's files (run_files) of the front screen's choices and the command line's files, with the
// settings file `settings`.
std::vector<NamedFile> front_run_files(const FrontState& state, const std::optional<std::filesystem::path>& settings);

// The file of a save page's slot (0 to 3, or 4 the autosave) as a game started from here names it:
// from the command line's --save, else beside the chosen ROM (which must be set); named as
// run_files names it.
NamedFile front_slot(const FrontState& state, std::uint64_t slot);
inline std::filesystem::path front_slot_file(const FrontState& state, std::uint64_t slot) {
  return front_slot(state, slot).path;
}
// Where an import into the slot keeps the slot's old file (backup_file).
NamedFile front_backup(const FrontState& state, std::uint64_t slot);

// A platform content address ("content://..."), which names no file on the disk.
bool is_content_address(const std::filesystem::path& path);

// A "content://" path is copied into the settings folder under the name and the copy is used; any
// other path, and every failure, gives the path back. Names other than letters, digits, '_', '-'
// and an inner '.' are refused, so a picked file never chooses where its copy lands. A copy that
// would take the place of one of `kept` is refused with one "Import:" line on `err`.
std::filesystem::path import_picked_file(const std::filesystem::path& path, std::string_view name,
                                         const std::optional<std::filesystem::path>& settings_folder,
                                         const PickedFileReader& read, std::span<const NamedFile> kept,
                                         std::ostream& err);

// The code after the first "Language:" (white space skipped): letters, digits, '_' and '-'.
std::string po_language_code(std::string_view text);

// A translation picked in its dialog: copied under "<code>.po" (or "translation.po") when it comes
// as a content address (never over one of `kept`), then loaded.
void take_picked_translation(FrontState& state, const std::filesystem::path& path, const PickedFileReader& read,
                             std::span<const NamedFile> kept, std::ostream& err);

// The translation page's rows: "From a file...", the loaded list's languages, Back.
std::size_t translation_row_count(const FrontState& state);

// Writes the state's settings to the file; a failure is a "Settings:" line on the stream. A settings
// file that is another file of the run (front_run_files: a link to the translation) is never
// written. Each line is printed once: `told` keeps those already printed.
void save_settings(const FrontState& state, const std::optional<std::filesystem::path>& path, std::ostream& err,
                   std::set<std::string>& told);

}  // namespace launcher
