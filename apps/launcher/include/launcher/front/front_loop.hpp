#pragma once

// The front screen's event loop: one frame per paced turn, the events and held buttons turned into
// button edges and pointer presses for the open page, the answers of dialogs and background jobs
// collected, "launcher.cfg" written whenever a setting changed, the screen drawn and shown. It ends
// with Play (a verified ROM, the settings and the translation) or Quit.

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

#include "base/expected.hpp"
#include "formats/header.hpp"
#include "launcher/error.hpp"
#include "launcher/front/front_state.hpp"
#include "launcher/online/jobs.hpp"
#include "launcher/pacing.hpp"
#include "launcher/settings.hpp"
#include "platform-sdl3/files.hpp"
#include "platform-sdl3/sdl_platform.hpp"
#include "platform/input.hpp"
#include "platform/video.hpp"

namespace launcher {

// What the front screen needs of the platform.
class FrontPort : public TimeSource {
 public:
  virtual std::vector<platform::PlatformEvent> poll_events() = 0;
  virtual platform::ButtonSet held_buttons() = 0;
  virtual std::vector<std::string> gamepad_names() = 0;
  virtual void set_key_bindings(std::span<const platform::Binding> bindings) = 0;
  virtual void set_pad_bindings(std::span<const platform::Binding> bindings) = 0;
  [[nodiscard]] virtual base::Expected<void, Error> set_display(std::uint32_t scale, bool fullscreen,
                                                                platform::DisplayFilter filter) = 0;
  virtual void set_touch_style(std::uint8_t size, std::uint8_t opacity) = 0;
  [[nodiscard]] virtual base::Expected<void, Error> present(const platform::Frame& frame) = 0;
  [[nodiscard]] virtual base::Expected<platform_sdl3::DialogReceiver, Error> open_file_dialog(
      std::span<const platform_sdl3::DialogFilter> filters, const std::optional<std::filesystem::path>& location) = 0;
  [[nodiscard]] virtual base::Expected<platform_sdl3::DialogReceiver, Error> save_file_dialog(
      std::span<const platform_sdl3::DialogFilter> filters, const std::optional<std::filesystem::path>& location) = 0;
  [[nodiscard]] virtual base::Expected<void, Error> open_url(const std::string& address) = 0;
};

// The front screen's port over a platform it borrows.
class SdlFrontPort final : public FrontPort {
 public:
  explicit SdlFrontPort(platform_sdl3::SdlPlatform& platform) : platform_(platform) {}

  TimePoint now() override;
  void sleep_for(Duration d) override;
  std::vector<platform::PlatformEvent> poll_events() override;
  platform::ButtonSet held_buttons() override;
  std::vector<std::string> gamepad_names() override;
  void set_key_bindings(std::span<const platform::Binding> bindings) override;
  void set_pad_bindings(std::span<const platform::Binding> bindings) override;
  [[nodiscard]] base::Expected<void, Error> set_display(std::uint32_t scale, bool fullscreen,
                                                        platform::DisplayFilter filter) override;
  void set_touch_style(std::uint8_t size, std::uint8_t opacity) override;
  [[nodiscard]] base::Expected<void, Error> present(const platform::Frame& frame) override;
  [[nodiscard]] base::Expected<platform_sdl3::DialogReceiver, Error> open_file_dialog(
      std::span<const platform_sdl3::DialogFilter> filters,
      const std::optional<std::filesystem::path>& location) override;
  [[nodiscard]] base::Expected<platform_sdl3::DialogReceiver, Error> save_file_dialog(
      std::span<const platform_sdl3::DialogFilter> filters,
      const std::optional<std::filesystem::path>& location) override;
  [[nodiscard]] base::Expected<void, Error> open_url(const std::string& address) override;

 private:
  platform_sdl3::SdlPlatform& platform_;
};

// What the front screen needs besides the platform.
struct FrontEnv {
  std::span<const formats::KnownDump> dumps;
  std::ostream& err;
  // The per-user settings folder; asked once per run of the front screen.
  std::function<std::optional<std::filesystem::path>()> settings_folder;
  // Reads a picked file (content addresses too).
  PickedFileReader read_picked_file;
  // Writes an exported save to a content address (a file on the disk is replaced whole by the
  // export itself).
  std::function<base::Expected<void, std::string>(const std::filesystem::path&, std::span<const std::uint8_t>)>
      write_picked_file;
  // The background jobs: each answers exactly once on its channel.
  std::function<base::Receiver<ReleaseResult>()> start_release_check;
  std::function<base::Receiver<DownloadMessage>()> fetch_languages;
  // A download gets the run's files its "<code>.po" may not be.
  std::function<base::Receiver<DownloadMessage>(const Language&, const std::filesystem::path& folder,
                                                std::vector<NamedFile> files)>
      download_translation;
  // The command line's files, which a game started from here uses.
  CommandFiles command;
};

// The platform's folder and file streams, and the online jobs of `online` (the build's services
// without it).
FrontEnv default_front_env(std::span<const formats::KnownDump> dumps, std::ostream& err);
FrontEnv default_front_env(std::span<const formats::KnownDump> dumps, std::ostream& err, const OnlineServices& online);

// The web pages of the about page and the update entry; empty when the build names none.
std::string_view project_page();
std::string releases_page();
std::string_view translations_page();
// The hosting service's base address ("https://host/"), left out where addresses are shown.
std::string_view hosting_base();
std::string_view licence_id();

struct FrontOutcome {
  struct Play {
    std::filesystem::path rom;
    Settings settings;
    std::optional<std::filesystem::path> translation;  // only when its catalogue was read
    friend bool operator==(const Play&, const Play&) = default;
  };
  struct Quit {
    friend bool operator==(Quit, Quit) = default;
  };
  std::variant<Play, Quit> kind;
  friend bool operator==(const FrontOutcome&, const FrontOutcome&) = default;
};

// What a page handler asks of the loop.
enum class PageResult : std::uint8_t { None, Play, Quit };

// Edge bits a page handler reads: those of the buttons, plus what a pointer press adds.
using Edges = std::uint32_t;

// Bindings, display and touch style, in that order; a display failure stops there.
[[nodiscard]] base::Expected<void, Error> apply_front_settings(FrontPort& port, const Settings& settings);

// The page handlers.
[[nodiscard]] base::Expected<PageResult, Error> main_menu_page(FrontState& state, FrontPort& port, const FrontEnv& env,
                                                               Edges edges);
void mode_page(FrontState& state, std::uint64_t cursor, Edges edges);
void about_page(FrontState& state, FrontPort& port, std::uint64_t cursor, Edges edges);
[[nodiscard]] base::Expected<void, Error> translation_page(FrontState& state, FrontPort& port, const FrontEnv& env,
                                                           std::uint64_t cursor, Edges edges);
void options_page(FrontState& state, std::uint64_t cursor, Edges edges);
void display_page(FrontState& state, std::uint64_t cursor, Edges edges);
// Not called while the page waits for a key or button.
void controls_page(FrontState& state, std::uint8_t device, std::uint64_t cursor, Edges edges);
void saves_page(FrontState& state, std::uint64_t cursor, Edges edges);
// A dialog that cannot be shown is a status line (and a line on `err`), not the screen's end.
void slot_page(FrontState& state, FrontPort& port, std::ostream& err, std::uint64_t slot, std::uint64_t row,
               Edges edges);
// Replace writes the slot (front_slot) unless it or its backup is another file of the run
// (front_run_files with the settings file `settings`).
void import_confirm_page(FrontState& state, const FrontEnv& env, const std::optional<std::filesystem::path>& settings,
                         std::uint64_t slot, std::uint64_t row, Edges edges);

// The export or import a save dialog's chosen path starts (by `save_dialog_slot` and
// `save_dialog_kind`); every outcome is a status message, and a failure's reason is shown under it
// and written to `env.err`. An export never takes the place of a file of the run (front_run_files
// with the settings file `settings`).
void export_save(FrontState& state, const FrontEnv& env, const std::optional<std::filesystem::path>& settings,
                 const std::filesystem::path& chosen);
void pick_import(FrontState& state, const FrontEnv& env, const std::filesystem::path& chosen);
// An export's or import's dialog that failed, when it was opened or in its answer.
void save_dialog_failed(FrontState& state, std::ostream& err, bool import, const Error& failure);

// The first row shown of the translation page's list (at most seven rows show) and how many show.
struct ShownRows {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};
inline constexpr std::uint64_t kTranslationRowsShown = 7;
ShownRows translation_rows_shown(std::uint64_t rows, std::uint64_t cursor);

// A pointer press at (x, y) on the state's page: the cursor it moves to and the edge it adds.
struct PointerHit {
  std::uint64_t cursor = 0;
  Edges edge = 0;
  friend bool operator==(const PointerHit&, const PointerHit&) = default;
};
std::optional<PointerHit> pointer_hit(const FrontState& state, std::int32_t x, std::int32_t y);

// One run of the front screen, frame by frame.
class FrontScreen {
 public:
  // Reads the settings (the defaults without a path), starts the release check and applies the
  // settings to the port.
  [[nodiscard]] static base::Expected<FrontScreen, Error> create(FrontPort& port,
                                                                 std::optional<std::filesystem::path> settings_path,
                                                                 const FrontEnv& env);

  // One paced frame: an outcome ends the run.
  [[nodiscard]] base::Expected<std::optional<FrontOutcome>, Error> frame();

  const FrontState& state() const { return state_; }
  FrontState& state() { return state_; }
  const platform::Frame& picture() const { return frame_; }

 private:
  FrontScreen(FrontPort& port, std::optional<std::filesystem::path> settings_path, const FrontEnv& env,
              FrontState state);
  // Dialog and job answers; true when the frame's input handling ends here.
  bool take_answers();
  // A dialog's chosen path; nothing for a cancel or a dialog gone unanswered. A failed dialog
  // becomes the frame's failure, which ends the screen.
  std::optional<std::filesystem::path> chosen_path(std::optional<platform_sdl3::DialogResult> answer);
  FrontOutcome finish(PageResult result);

  FrontPort* port_;
  std::optional<std::filesystem::path> settings_path_;
  const FrontEnv* env_;
  FrontState state_;
  Settings last_;
  FramePacer pacer_;
  platform::Frame frame_;
  std::optional<Error> failure_;         // a page handler's or dialog's failure, ending the frame
  std::set<std::string> settings_told_;  // the "Settings:" lines printed by this run
};

// Runs the front screen until the user plays or quits; the first platform or dialog failure ends it.
[[nodiscard]] base::Expected<FrontOutcome, Error> front_loop(FrontPort& port,
                                                             const std::optional<std::filesystem::path>& settings_path,
                                                             const FrontEnv& env);

}  // namespace launcher
