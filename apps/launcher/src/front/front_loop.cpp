/*
 * Runs the launcher's front screen one frame at a time until the player plays or quits. create
 * reads the settings, builds the FrontState, applies the settings to the port and records which
 * buttons are already held. Each frame paces itself, drains platform events, turns newly pressed
 * buttons and the last click into edges, and collects answers from background jobs. It then hands
 * the edges to the current page's handler. Afterwards it reapplies and saves any changed settings
 * and draws. A fatal dialog failure or page error is stored in failure_ and ends the loop with
 * that error at the end of the same frame.
 */
#include "launcher/front/front_loop.hpp"

#include <limits>
#include <ostream>
#include <vector>

#include "front_slots.hpp"
#include "launcher/front/front_draw.hpp"
#include "launcher/front/front_options.hpp"
#include "platform-sdl3/bindings.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace b = platform::buttons;
using Kind = FrontPage::Kind;

constexpr Edges bit(platform::Button button) { return Edges{1} << button.value; }
// Held buttons, edges and the quit baseline are all masked to these low 12 bits, so no other bit
// ever counts as a press.
constexpr std::uint16_t kButtonBits = 0x0FFF;
// Reported when a download's channel closes without sending anything. It becomes either the
// language list's error or the download status, depending on which download it was.
constexpr std::string_view kNoAnswer = "the download ended without an answer";
// Where SDL's dialogs fail it is mostly for want of a driver (the Linux desktop's portal or zenity).
// Without the ROM or translation dialog the front screen cannot go on; a save's dialog only shows
// its failure on its page.
constexpr std::string_view kDialogAdvice =
    "the file dialog failed (install zenity or a desktop portal, or give the ROM on the command line: "
    "launcher your.gba)";

// Key and pad events only assign a binding on the Controls page, while it waits, and only for the
// device being edited. Everywhere else they are dropped.
bool waiting_for(const FrontState& s, std::uint8_t device) {
  return s.page.kind == Kind::Controls && s.page.waiting != 0 && s.page.device == device;
}

// Rows of a fixed height from y0; the row that holds y, when it is one of `count`.
std::optional<std::uint64_t> row_at(std::int32_t y, std::int32_t y0, std::int32_t height, std::uint64_t count) {
  // This rejects y above y0 before dividing, since the truncating division would otherwise map a
  // slightly negative offset to row 0. For example, y 70 with y0 50 and height 9 gives (70 - 50) /
  // 9 = 2.
  if (y < y0) return std::nullopt;
  const auto row = static_cast<std::uint64_t>((y - y0) / height);
  if (row >= count) return std::nullopt;
  return row;
}

// Only the fields the port applies are compared. A change in volume or colour alone does not
// reapply them, though it is still saved.
bool platform_fields_differ(const Settings& a, const Settings& b) {
  return !bindings_equal(a.key_bindings, b.key_bindings) || !bindings_equal(a.pad_bindings, b.pad_bindings) ||
         a.key_bindings.size() != b.key_bindings.size() || a.pad_bindings.size() != b.pad_bindings.size() ||
         a.filter != b.filter || a.scale != b.scale || a.fullscreen != b.fullscreen || a.touch_size != b.touch_size ||
         a.touch_opacity != b.touch_opacity;
}

// A job's one answer, without waiting; a channel whose sender went away unanswered counts as an
// answer of nothing, so nothing waits for it forever.
template <typename T>
std::optional<std::optional<T>> poll(base::Receiver<T>& receiver) {
  // There are three outcomes. Nothing yet gives an empty outer optional. An answer gives an inner
  // value. A closed channel with nothing in it gives an empty inner optional.
  if (auto message = receiver.try_recv()) return std::optional<T>(std::move(*message));
  if (receiver.closed()) return std::optional<T>();
  return std::nullopt;
}

}  // namespace

// The bindings are set first, then the display. A display failure returns at once, so the touch
// style is left as it was.
base::Expected<void, Error> apply_front_settings(FrontPort& port, const Settings& settings) {
  port.set_key_bindings(settings.key_bindings);
  port.set_pad_bindings(settings.pad_bindings);
  if (auto shown = port.set_display(settings.scale, settings.fullscreen, settings.filter); !shown) return shown;
  port.set_touch_style(settings.touch_size, settings.touch_opacity);
  return {};
}

std::optional<PointerHit> pointer_hit(const FrontState& state, std::int32_t x, std::int32_t y) {
  // Presses outside x 8 to 231, or above the screen, hit nothing. Each page's rows are given as a
  // first y, a row height and a count. A hit returns the row and an edge that the caller adds to
  // the frame's presses.
  if (x < 8 || x > 231 || y < 0) return std::nullopt;
  const FrontPage& page = state.page;
  const auto rows = [&](std::int32_t y0, std::int32_t height, std::uint64_t count,
                        Edges edge) -> std::optional<PointerHit> {
    const auto row = row_at(y, y0, height, count);
    if (!row) return std::nullopt;
    return PointerHit{*row, edge};
  };
  const Edges confirm = bit(b::a);
  switch (page.kind) {
    case Kind::Main:
      // The main page has eight rows 9 pixels apart when an update is offered, otherwise seven
      // rows 10 pixels apart.
      return state.update_available != 0 ? rows(51, 9, 8, confirm) : rows(51, 10, 7, confirm);
    case Kind::Options: {
      auto hit = rows(50, 9, 8, confirm);
      // The rows' ids: keyboard, gamepad, window, fullscreen, display, volume, saves, back. Window and
      // volume (and pad size and opacity, on no row here) change with Left and Right.
      constexpr std::uint8_t kIds[] = {0, 1, 2, 3, 4, 10, 13, 14};
      if (hit) {
        // The row is below 8 because of row_at's count, so it always indexes kIds. On rows that
        // change with Left and Right, the left half of the screen (x below 120) sends Left and the
        // right half sends Right, instead of A.
        const std::uint8_t id = kIds[hit->cursor];
        if (id == 2 || id == 10 || id == 11 || id == 12) hit->edge = x < 120 ? bit(b::left) : bit(b::right);
      }
      return hit;
    }
    case Kind::Display:
      return rows(50, 9, 6, confirm);
    case Kind::Mode:
      return rows(50, 9, 8, confirm);
    case Kind::About: {
      // Rows of 20, 20 and 10 pixels from y 73; a press belongs to the row whose span holds y + 1.
      const std::int32_t at = y + 1;
      if (at >= 73 && at < 93) return PointerHit{0, confirm};
      if (at >= 93 && at < 113) return PointerHit{1, confirm};
      if (at >= 113 && at < 123) return PointerHit{2, confirm};
      return std::nullopt;
    }
    case Kind::Translation: {
      // The translation list scrolls, so the row found is relative to the first shown entry and is
      // shifted by that entry's index.
      const ShownRows shown = translation_rows_shown(translation_row_count(state), page.cursor);
      auto hit = rows(50, 10, shown.count, confirm);
      if (hit) hit->cursor += shown.first;
      return hit;
    }
    case Kind::Saves:
      return rows(50, 10, 6, confirm);
    case Kind::Slot:
      // A slot page with slot 4 takes clicks on four rows; any other slot takes five.
      return rows(50, 10, page.slot == 4 ? 4 : 5, confirm);
    case Kind::ImportConfirm:
      // Only the Replace and Cancel rows, from y 90, take clicks. The save summaries above them do
      // not.
      return y >= 90 ? rows(90, 10, 2, confirm) : std::nullopt;
    case Kind::Controls:
      return std::nullopt;
  }
  return std::nullopt;
}

// last_ starts as the state's own settings, so the first frame sees no change to apply or save.
FrontScreen::FrontScreen(FrontPort& port, std::optional<fs::path> settings_path, const FrontEnv& env, FrontState state)
    : port_(&port),
      settings_path_(std::move(settings_path)),
      env_(&env),
      state_(std::move(state)),
      last_(state_.to_settings()),
      pacer_(port.now()),
      frame_(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{}) {}

base::Expected<FrontScreen, Error> FrontScreen::create(FrontPort& port, std::optional<fs::path> settings_path,
                                                       const FrontEnv& env) {
  // Without a settings path, the defaults are used. Otherwise parse_settings reads the file and is
  // given env.err.
  const Settings settings = settings_path ? parse_settings(*settings_path, env.err) : Settings{};
  FrontState state(settings, env.dumps);
  state.settings_folder = env.settings_folder ? env.settings_folder() : std::nullopt;
  state.set_command_files(env.command);
  // The release check is started only when the environment supplies a way to start it.
  if (env.start_release_check) state.release_check = env.start_release_check();
  FrontScreen screen(port, std::move(settings_path), env, std::move(state));
  // The settings are applied before the screen is returned. If that fails, the screen is dropped
  // and the error is returned instead.
  if (auto applied = apply_front_settings(port, screen.last_); !applied) {
    return base::Unexpected(std::move(applied).error());
  }
  // Buttons still down when the screen opens (the A that answered a game's quit question) count as
  // held, not as presses of its first frame: only a new press acts.
  screen.state_.held = static_cast<std::uint16_t>(port.held_buttons().bits & kButtonBits);
  return screen;
}

// Returns true whenever a file or save dialog is open this frame, answered or not, and the page
// handler then does not run. The file dialog is checked first and returns early, so downloads and
// the release check are not polled while it is open. Downloads and the release check never block
// page input.
bool FrontScreen::take_answers() {
  FrontState& s = state_;
  if (s.file_dialog) {
    auto answer = poll(*s.file_dialog);
    if (!answer) return true;
    s.file_dialog.reset();
    // A cancelled dialog, a closed channel or a failed dialog gives no path. A failure is also
    // stored in failure_ by chosen_path.
    if (const auto chosen = chosen_path(std::move(*answer))) {
      const fs::path& picked = *chosen;
      // The copy of a picked file takes the place of the ROM or translation it replaces, never of
      // another file of the run.
      std::vector<NamedFile> kept = front_run_files(s, settings_path_);
      // dialog_kind 0 means the ROM was picked; any other value means a translation.
      const FileRole replaced = s.dialog_kind == 0 ? FileRole::Rom : FileRole::Translation;
      std::erase_if(kept, [replaced](const NamedFile& file) { return file.role == replaced; });
      if (s.dialog_kind == 0) {
        s.set_rom(import_picked_file(picked, "rom.gba", s.settings_folder, env_->read_picked_file, kept, env_->err));
      } else {
        take_picked_translation(s, picked, env_->read_picked_file, kept, env_->err);
      }
    }
    return true;
  }
  if (s.download) {
    if (auto answer = poll(s.download->receiver)) {
      // A download without a name is the language list; a named one is a translation file.
      const bool list = !s.download->name;
      s.download.reset();
      if (*answer) {
        // A successful translation is loaded and sends the player back to the main page with row 1
        // selected. A failed one leaves its error in download_status.
        if (auto* languages = std::get_if<DownloadMessage::Languages>(&(*answer)->kind)) {
          s.language_list = std::move(languages->list);
        } else {
          auto& file = std::get<DownloadMessage::Translation>((*answer)->kind).file;
          if (file) {
            s.load_translation(*file);
            s.page = FrontPage::main();
            s.main_cursor = 1;
          } else {
            s.download_status = file.error();
          }
        }
      } else if (list) {
        s.language_list = LanguageList(base::Unexpected(std::string(kNoAnswer)));
      } else {
        s.download_status = std::string(kNoAnswer);
      }
    }
  }
  if (s.release_check) {
    if (auto answer = poll(*s.release_check)) {
      s.release_check.reset();
      // Only an answer that arrived and holds a result sets the update flag and newest version. A
      // closed channel or a failed check clears the flag.
      if (*answer && **answer) {
        s.update_available = (**answer)->newer ? 1 : 0;
        s.newest_version = (**answer)->newest;
      } else {
        s.update_available = 0;
      }
    }
  }
  if (s.save_dialog) {
    auto answer = poll(*s.save_dialog);
    if (!answer) return true;
    s.save_dialog.reset();
    // A save dialog that fails is reported on its page through save_dialog_failed and is not
    // fatal. A chosen path goes to import or export according to the dialog's kind. A cancelled or
    // closed dialog does nothing.
    const bool import = s.save_dialog_kind == kImportKind;
    if (*answer && !**answer) {
      // Only the copy is lost without a dialog: the screen goes on.
      save_dialog_failed(s, env_->err, import, Error::from((*answer)->error()));
    } else if (const auto chosen = chosen_path(std::move(*answer))) {
      if (import) {
        pick_import(s, *env_, *chosen);
      } else {
        export_save(s, *env_, settings_path_, *chosen);
      }
    }
    return true;
  }
  return false;
}

// Returns no path for a closed channel or a cancel. A dialog error is stored in failure_ together
// with the driver advice, which ends the frame with that error.
std::optional<fs::path> FrontScreen::chosen_path(std::optional<platform_sdl3::DialogResult> answer) {
  if (!answer) return std::nullopt;
  if (!*answer) {
    failure_ = Error::from(answer->error()).context(std::string(kDialogAdvice));
    return std::nullopt;
  }
  return std::move(**answer);
}

FrontOutcome FrontScreen::finish(PageResult result) {
  // The settings are saved before either outcome is returned. Play is built only when a ROM path
  // is set; otherwise the outcome is Quit.
  save_settings(state_, settings_path_, env_->err, settings_told_);
  if (result == PageResult::Play && state_.rom_path) {
    // Without a chosen translation that reads, the game plays the command line's (Play was refused
    // when that one does not read).
    const bool read = state_.translation_path && state_.translation;
    return FrontOutcome{
        FrontOutcome::Play{*state_.rom_path, state_.to_settings(), read ? state_.translation_path : std::nullopt}};
  }
  return FrontOutcome{FrontOutcome::Quit{}};
}

base::Expected<std::optional<FrontOutcome>, Error> FrontScreen::frame() {
  using Result = base::Expected<std::optional<FrontOutcome>, Error>;
  FrontState& s = state_;
  FrontPort& port = *port_;
  // One frame per turn: time lost is never caught up.
  (void)pacer_.pace(port);

  const std::vector<platform::PlatformEvent> events = port.poll_events();
  // Gamepad names are refreshed every frame, before the events are handled.
  s.gamepad_names = port.gamepad_names();
  for (const platform::PlatformEvent& event : events) {
    // A quit event saves the settings and returns at once. Any events after it in this frame are
    // not handled.
    if (std::holds_alternative<platform::PlatformEvent::Quit>(event.kind)) {
      save_settings(s, settings_path_, env_->err, settings_told_);
      return Result(FrontOutcome{FrontOutcome::Quit{}});
    }
    if (std::holds_alternative<platform::PlatformEvent::Back>(event.kind)) {
      FrontPage& page = s.page;
      switch (page.kind) {
        case Kind::Main:
          if (s.file_dialog) break;
          // On the main page, Back opens or closes the quit question, except while a file dialog
          // is open. Opening it records the held buttons as its baseline, so a button already down
          // does not answer it.
          if (s.quit_state == kQuitHidden) {
            s.quit_baseline = s.held;
            s.quit_choice = 0;
            s.quit_state = kQuitShown;
          } else {
            s.quit_state = kQuitHidden;
          }
          break;
        case Kind::Options:
        case Kind::Mode:
        case Kind::About:
        case Kind::Translation:
          // The other pages step back to their parent with the cursor on the row that opened them.
          // For example, Display returns to Options row 4 and Saves to Options row 6.
          page = FrontPage::main();
          break;
        case Kind::Display:
          page = FrontPage::at(Kind::Options, 4);
          break;
        case Kind::Saves:
          page = FrontPage::at(Kind::Options, 6);
          break;
        case Kind::Slot:
          page = FrontPage::at(Kind::Saves, page.slot);
          break;
        case Kind::ImportConfirm:
          // The pending import is dropped, and the Slot page reopens on row 3.
          s.pending_import.reset();
          page = FrontPage{.kind = Kind::Slot, .slot = page.slot, .row = 3};
          break;
        case Kind::Controls:
          // The first Back only stops waiting for a binding. A second Back returns to Options with
          // the cursor on the row numbered by the device value.
          if (page.waiting != 0) {
            page.waiting = 0;
          } else {
            page = FrontPage::at(Kind::Options, page.device);
          }
          break;
      }
    } else if (const auto* click = std::get_if<platform::PlatformEvent::Click>(&event.kind)) {
      // A click is only recorded here and is acted on after the events. If several clicks arrive
      // in one frame, only the last is kept.
      s.pointer = PointerPress{1, click->x, click->y};
    } else if (const auto* key = std::get_if<platform::PlatformEvent::KeyDown>(&event.kind)) {
      if (waiting_for(s, kKeyboard)) {
        s.assign_binding(kKeyboard, s.page.cursor, platform_sdl3::scancode_name(key->scancode));
      }
    } else if (const auto* pad = std::get_if<platform::PlatformEvent::PadButton>(&event.kind)) {
      if (waiting_for(s, kGamepad)) {
        // The pad button number is clamped to the int32 maximum before it is converted to a name.
        s.assign_binding(kGamepad, s.page.cursor,
                         platform_sdl3::pad_button_name(static_cast<std::int32_t>(
                             std::min<std::uint32_t>(pad->button, std::numeric_limits<std::int32_t>::max()))));
      }
    }
    // Function keys are ignored.
  }

  const auto held = static_cast<std::uint16_t>(port.held_buttons().bits & kButtonBits);
  // Edges are the buttons held now but not last frame. For example, held 0b0011 last frame and
  // 0b0101 now give an edge of 0b0100.
  Edges edges = held & ~s.held & kButtonBits;
  s.held = held;
  const PointerPress press = s.pointer;
  s.pointer = PointerPress{};

  PageResult result = PageResult::None;
  // Early returns inside this lambda skip the page handlers but still reach the failure check, the
  // settings step and drawing.
  [&] {
    // skip_input drops the input of exactly one frame.
    if (s.skip_input != 0) {
      s.skip_input = 0;
      return;
    }
    if (s.quit_state != kQuitHidden) {
      // In the quit question, a click between y 85 and 104 quits on x 48 to 119 and dismisses on x
      // 120 to 191.
      if (press.pending != 0 && press.x >= 0 && press.y >= 85 && press.y <= 104) {
        if (press.x >= 48 && press.x <= 119) {
          result = PageResult::Quit;
          return;
        }
        if (press.x >= 120 && press.x <= 191) {
          s.quit_state = kQuitHidden;
          return;
        }
      }
      // Buttons are measured against quit_baseline rather than the frame's edges, so a button must
      // be pressed after the question opened to count. Left or Right flips the choice, B
      // dismisses, and A or Start quits only when choice 1 is selected.
      const Edges fresh = held & ~s.quit_baseline;
      s.quit_baseline = held;
      if ((fresh & (bit(b::left) | bit(b::right))) != 0) s.quit_choice ^= 1;
      if ((fresh & bit(b::b)) != 0) {
        s.quit_state = kQuitHidden;
      } else if ((fresh & (bit(b::a) | bit(b::start))) != 0) {
        if (s.quit_choice == 1) {
          result = PageResult::Quit;
        } else {
          s.quit_state = kQuitHidden;
        }
      }
      return;
    }
    // While a dialog is open, no click or button reaches a page.
    if (take_answers()) return;

    if (press.pending != 0) {
      // A click moves the page's cursor or row to the hit and then adds the hit's edge, so one
      // click both selects and acts. On the About page, moving to another row clears
      // page_unopened.
      if (const auto hit = pointer_hit(s, press.x, press.y)) {
        if (s.page.kind == Kind::Main) {
          s.main_cursor = hit->cursor;
        } else if (s.page.kind == Kind::Slot || s.page.kind == Kind::ImportConfirm) {
          s.page.row = hit->cursor;
        } else {
          if (s.page.kind == Kind::About && s.page.cursor != hit->cursor) s.page_unopened = 0;
          s.page.cursor = hit->cursor;
        }
        edges |= hit->edge;
      }
    }
    const std::uint64_t cursor = s.page.cursor;
    switch (s.page.kind) {
      case Kind::Main: {
        auto handled = main_menu_page(s, port, *env_, edges);
        // A main page error becomes failure_, and the result is reset so the frame neither plays
        // nor quits.
        if (!handled) {
          result = PageResult::None;
          failure_ = std::move(handled).error();
          return;
        }
        result = *handled;
        break;
      }
      case Kind::Mode:
        mode_page(s, cursor, edges);
        break;
      case Kind::About:
        about_page(s, port, cursor, edges);
        break;
      case Kind::Translation:
        if (auto handled = translation_page(s, port, *env_, cursor, edges); !handled) {
          failure_ = std::move(handled).error();
        }
        break;
      case Kind::Options:
        options_page(s, cursor, edges);
        break;
      case Kind::Display:
        display_page(s, cursor, edges);
        break;
      case Kind::Controls:
        // While a binding is awaited, the handler does not run; the new binding is assigned in the
        // event loop instead.
        if (s.page.waiting == 0) controls_page(s, s.page.device, cursor, edges);
        break;
      case Kind::Saves:
        saves_page(s, cursor, edges);
        break;
      case Kind::Slot:
        slot_page(s, port, env_->err, s.page.slot, s.page.row, edges);
        break;
      case Kind::ImportConfirm:
        import_confirm_page(s, *env_, settings_path_, s.page.slot, s.page.row, edges);
        break;
    }
  }();
  // A stored failure ends the frame before the settings are compared or anything is drawn.
  if (failure_) {
    Error failure = std::move(*failure_);
    failure_.reset();
    return base::Unexpected(std::move(failure));
  }

  const Settings current = s.to_settings();
  // Only changes to the fields the port applies are pushed to the port. An apply error ends the
  // loop.
  if (platform_fields_differ(current, last_)) {
    if (auto applied = apply_front_settings(port, current); !applied) {
      return base::Unexpected(std::move(applied).error());
    }
    // Under new bindings a key held since the capture stands for another button: it counts as
    // held from now on, so only a release and a new press act.
    if (!bindings_equal(current.key_bindings, last_.key_bindings) ||
        !bindings_equal(current.pad_bindings, last_.pad_bindings) ||
        current.key_bindings.size() != last_.key_bindings.size() ||
        current.pad_bindings.size() != last_.pad_bindings.size()) {
      s.held = static_cast<std::uint16_t>(port.held_buttons().bits & kButtonBits);
    }
  }
  // Any change is saved, including fields the port does not apply. last_ then holds this frame's
  // settings for the next comparison.
  if (current != last_) save_settings(s, settings_path_, env_->err, settings_told_);
  last_ = current;

  // Play without a ROM path does not end the screen; the frame is drawn as usual.
  if (result == PageResult::Quit || (result == PageResult::Play && s.rom_path)) return Result(finish(result));

  draw_front(s, frame_);
  // A failure to present the frame ends the loop with its error.
  if (auto shown = port.present(frame_); !shown) return base::Unexpected(std::move(shown).error());
  return Result(std::nullopt);
}

// front_loop runs frames until one returns an error or an outcome. A frame with neither means the
// screen goes on.
base::Expected<FrontOutcome, Error> front_loop(FrontPort& port, const std::optional<fs::path>& settings_path,
                                               const FrontEnv& env) {
  auto screen = FrontScreen::create(port, settings_path, env);
  if (!screen) return base::Unexpected(std::move(screen).error());
  for (;;) {
    auto done = screen->frame();
    if (!done) return base::Unexpected(std::move(done).error());
    if (*done) return std::move(**done);
  }
}

}  // namespace launcher
