// The page handlers of the main menu, game mode, about and translation pages.

#include <algorithm>
#include <vector>

#include "front_edges.hpp"
#include "launcher/front/front_loop.hpp"
#include "launcher/front/front_state.hpp"
#include "launcher/settings.hpp"

#ifndef TELLAN_PROJECT_PAGE
// When the build defines no address or licence, each of these macros falls back to an empty
// string.
#define TELLAN_PROJECT_PAGE ""
#endif
#ifndef TELLAN_TRANSLATIONS_PAGE
#define TELLAN_TRANSLATIONS_PAGE ""
#endif
#ifndef TELLAN_HOSTING_BASE
#define TELLAN_HOSTING_BASE ""
#endif
#ifndef TELLAN_LICENCE
#define TELLAN_LICENCE ""
#endif

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace b = platform::buttons;

using front_edges::moved;
using front_edges::pressed;

// Gives the folder a dialog should start in. For example, "/games/rom.gba" gives "/games"; an
// absent path, or a bare "rom.gba" with no parent, gives nullopt.
std::optional<fs::path> folder_of(const std::optional<fs::path>& path) {
  if (!path || !path->has_parent_path()) return std::nullopt;
  return path->parent_path();
}

void open_page(FrontState& state, FrontPort& port, const std::string& address) {
  // Records the outcome for the About page: 1 when the address could not be opened, 0 when it was.
  state.page_unopened = port.open_url(address) ? 0 : 1;
}

}  // namespace

std::string_view project_page() { return TELLAN_PROJECT_PAGE; }
std::string releases_page() { return std::string(project_page()) + "/releases"; }
std::string_view translations_page() { return TELLAN_TRANSLATIONS_PAGE; }
std::string_view hosting_base() { return TELLAN_HOSTING_BASE; }
std::string_view licence_id() { return TELLAN_LICENCE; }

base::Expected<PageResult, Error> main_menu_page(FrontState& state, FrontPort& port, const FrontEnv& env, Edges edges) {
  // Row 7, which opens the releases page, is reachable only when `update_available` is 1;
  // otherwise the list ends at 6, Quit.
  state.main_cursor = moved(state.main_cursor, edges, state.update_available == 1 ? 7 : 6);
  // B on the translation row drops both the chosen translation path and the loaded translation.
  if (pressed(edges, b::b) && state.main_cursor == 1) {
    state.translation_path.reset();
    state.translation.reset();
  }
  // Start plays from any row, as long as a game can be played.
  if (pressed(edges, b::start) && state.can_play()) return PageResult::Play;
  if (!pressed(edges, b::a)) return PageResult::None;
  switch (state.main_cursor) {
    case 0: {
      const platform_sdl3::DialogFilter filters[] = {{"Game Boy Advance ROM", "gba"}};
      // A dialog that cannot open is returned as an error to the caller. Otherwise the receiver is
      // kept and `dialog_kind` 0 marks it as a ROM pick.
      auto dialog = port.open_file_dialog(filters, folder_of(state.rom_path));
      if (!dialog) return base::Unexpected(std::move(dialog).error());
      state.file_dialog = std::move(*dialog);
      state.dialog_kind = 0;
      return PageResult::None;
    }
    case 1:
      state.page = FrontPage::at(FrontPage::Kind::Translation, 0);
      state.download_status.reset();
      // A new fetch starts only when no job is running and no good list is held. A list that holds
      // an error is dropped and fetched again.
      if (!(state.language_list && state.language_list->has_value()) && !state.download) {
        state.language_list.reset();
        state.download = FrontState::Download{env.fetch_languages(), std::nullopt};
      }
      return PageResult::None;
    case 2:
      state.page = FrontPage::at(FrontPage::Kind::Mode, 0);
      return PageResult::None;
    case 3:
      state.page = FrontPage::at(FrontPage::Kind::Options, 0);
      return PageResult::None;
    case 4:
      // The About page starts without a stale "could not open" mark.
      state.page_unopened = 0;
      state.page = FrontPage::at(FrontPage::Kind::About, 0);
      return PageResult::None;
    case 5:
      return state.can_play() ? PageResult::Play : PageResult::None;
    case 6:
      return PageResult::Quit;
    case 7:
      open_page(state, port, releases_page());
      return PageResult::None;
    default:
      return PageResult::None;
  }
}

void mode_page(FrontState& state, std::uint64_t cursor, Edges edges) {
  if (pressed(edges, b::b)) {
    state.page = FrontPage::main();
    return;
  }
  // Rows 0 to 7, where 7 is Back. Rows 1 to 6 change only in enhanced mode (mode 1); row 0
  // switches the mode itself.
  cursor = moved(cursor, edges, 7);
  state.page = FrontPage::at(FrontPage::Kind::Mode, cursor);
  const bool left = pressed(edges, b::left);
  const bool change = left || pressed(edges, b::right) || pressed(edges, b::a);
  if (!change) return;
  const bool enhanced = state.mode == 1;
  game::Enhancements& e = state.enhancements;
  const auto toggle = [](bool& value) { value = !value; };
  switch (cursor) {
    case 0:
      state.mode = enhanced ? 0 : 1;
      break;
    case 1:
      if (enhanced) toggle(e.battle_animations);
      break;
    case 2:
      if (enhanced) toggle(e.damage_numbers);
      break;
    case 3:
      if (enhanced) toggle(e.auto_text);
      break;
    case 4:
      if (enhanced) toggle(e.autosave);
      break;
    case 5:
      if (enhanced) toggle(e.weapon_reach);
      break;
    case 6:
      if (enhanced) {
        if (left) {
          // Fast forward wraps within 2 to 4: Left from 2 gives 4, and Right or A from 4 gives 2.
          // A stored value outside the range also lands inside it, so Left from 1 gives 4.
          e.fast_forward = e.fast_forward <= 2 ? 4 : static_cast<std::uint8_t>(e.fast_forward - 1);
        } else {
          e.fast_forward = e.fast_forward >= 4 ? 2 : static_cast<std::uint8_t>(e.fast_forward + 1);
        }
      }
      break;
    default:
      // This is row 7, where only A returns to the main menu and Left or Right do nothing.
      if (pressed(edges, b::a)) state.page = FrontPage::main();
      break;
  }
}

void about_page(FrontState& state, FrontPort& port, std::uint64_t cursor, Edges edges) {
  if (pressed(edges, b::b)) {
    state.page = FrontPage::main();
    return;
  }
  const std::uint64_t next = moved(cursor, edges, 2);
  // Moving to another row clears the mark of a failed open.
  if (next != cursor) state.page_unopened = 0;
  state.page = FrontPage::at(FrontPage::Kind::About, next);
  if (!pressed(edges, b::a)) return;
  if (next == 0) open_page(state, port, std::string(project_page()));
  if (next == 1) open_page(state, port, std::string(translations_page()));
  if (next == 2) state.page = FrontPage::main();
}

// Row 0 picks a .po file, the last row is Back, and the rows between are languages, row k being
// entry k - 1. The picker starts in the translation's folder, otherwise the ROM's.
base::Expected<void, Error> translation_page(FrontState& state, FrontPort& port, const FrontEnv& env,
                                             std::uint64_t cursor, Edges edges) {
  if (pressed(edges, b::b)) {
    state.page = FrontPage::main();
    return {};
  }
  const std::uint64_t rows = translation_row_count(state);
  cursor = moved(std::min(cursor, rows - 1), edges, rows - 1);
  state.page = FrontPage::at(FrontPage::Kind::Translation, cursor);
  if (!pressed(edges, b::a)) return {};
  if (cursor == 0) {
    const platform_sdl3::DialogFilter filters[] = {{"Translation (PO)", "po"}};
    std::optional<fs::path> location = folder_of(state.translation_path);
    if (!location) location = folder_of(state.rom_path);
    auto dialog = port.open_file_dialog(filters, location);
    if (!dialog) return base::Unexpected(std::move(dialog).error());
    state.file_dialog = std::move(*dialog);
    state.dialog_kind = 1;
    state.page = FrontPage::main();
    return {};
  }
  if (cursor == rows - 1) {
    state.page = FrontPage::main();
    return {};
  }
  // While a job is running, A on a language row is ignored.
  if (state.download) return {};
  state.download_status.reset();
  if (!state.settings_folder) {
    state.download_status = "no settings folder";
    return {};
  }
  const Language& language = (**state.language_list)[cursor - 1];
  // The settings folder holds the settings file as well as the downloads.
  std::vector<NamedFile> files = front_run_files(state, *state.settings_folder / kSettingsFileName);
  state.download =
      FrontState::Download{env.download_translation(language, *state.settings_folder, std::move(files)), language.name};
  return {};
}

// Gives a window of at most kTranslationRowsShown rows that ends at the cursor once the cursor
// passes the window. If the window were 8, with 20 rows and cursor 12, it would show rows 5 to 12.
// With no rows, it gives first 0 and count 0.
ShownRows translation_rows_shown(std::uint64_t rows, std::uint64_t cursor) {
  const std::uint64_t count = std::min(rows, kTranslationRowsShown);
  const std::uint64_t last = rows == 0 ? 0 : std::min(cursor, rows - 1);
  const std::uint64_t first = last < count ? 0 : last - (count - 1);
  return {first, count};
}

}  // namespace launcher
