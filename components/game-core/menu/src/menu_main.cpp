// The pause menu's top level: opening, the main screen, the main list's choice, the save-slot list
// and save question, the quit question and the way back from every sub-screen.

#include <algorithm>
#include <array>
#include <string>

#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_numbers.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

// Runs the pause menu's top level as a state machine: most entry points draw windows by running
// ROM scripts, add port strings in enhanced mode, then start one runner script and set `state` to
// the tag whose handler takes that script's answer. build_main_screen is the shared redraw of the
// main and status windows used by opening, go_back and the party screens, and it keeps main_cursor
// so the list reopens on the last row chosen. on_main_choice routes a main-list row to a
// sub-screen, go_back routes a return code back to the screen it names, and step_port_screens
// advances the port-drawn options, pages and save-slot list.
constexpr std::uint8_t kStatusWindow = 2;
constexpr std::uint8_t kMainWindow = 3;
constexpr std::uint8_t kSpeedWindow = 5;
constexpr std::uint8_t kYesNoWindow = 7;

constexpr std::uint64_t kScriptMainList = 46;
constexpr std::uint64_t kScriptMoney = 44;
constexpr std::uint64_t kScriptMoneyUnit = 45;
constexpr std::uint64_t kScriptNoItems = 56;
constexpr std::uint64_t kScriptYesNo = 61;
constexpr std::uint64_t kScriptStatus = 64;
constexpr std::uint64_t kScriptLevel = 65;
constexpr std::uint64_t kScriptExperience = 66;
constexpr std::uint64_t kScriptNextLevel = 67;
constexpr std::uint64_t kScriptSpeedHeader = 151;
constexpr std::uint64_t kScriptSpeedList = 152;
constexpr std::uint64_t kScriptSpeedChoice = 153;
constexpr std::uint64_t kScriptSaveQuestion = 160;
constexpr std::uint64_t kScriptSaved = 161;
constexpr std::uint64_t kScriptNotSaved = 162;

constexpr std::uint32_t kStatusLineCharacters = 17;
constexpr std::uint32_t kExperienceField = 7;
constexpr std::uint32_t kMoneyField = 8;
constexpr std::uint8_t kFallbackColumn = 9;
constexpr std::uint64_t kEnhancedLastRow = 8;

// Walks the text by code point so multi-byte UTF-8 characters reach the window whole; an embedded
// newline becomes a window line break instead of a drawn glyph.
void put_text_chars(Windows& windows, std::uint8_t window, std::string_view text) {
  detail::for_each_char(text, [&](char32_t c) {
    if (c == U'\n') {
      windows.line_break(window);
    } else {
      windows.put_char(window, c);
    }
  });
}

// Counts code points, not bytes, because the result measures how many columns a name fills: a name
// of four three-byte characters gives 4, not 12.
std::uint32_t utf8_length(std::string_view text) {
  std::uint32_t n = 0;
  detail::for_each_char(text, [&](char32_t) { ++n; });
  return n;
}

// Any first mode byte other than the classic value selects enhanced mode, which adds the port rows
// to the main list and enables rows 6 to 8 in on_main_choice.
bool is_enhanced(const ModeBytes& mode) { return mode[0] != kClassicModeByte; }

}  // namespace

// Input and cursor are reset before drawing, so the list opens on row 0. If drawing or starting
// the choice script fails, the error returns before `state` is touched, so the menu keeps its
// previous state.
base::Expected<void, ScriptError> Menu::open_pause_menu(formats::RomImage rom, Windows& windows) {
  buttons = 0;
  main_cursor = 0;
  if (auto built = build_main_screen(rom, windows); !built) return built;
  if (auto started = runner.start(kScriptMainChoice); !started) return started;
  state = MenuState::of(MenuTag::MainList);
  anim = 0;
  windows.show(false, 0);
  pending_frames = 0;
  fade_open.start();
  return {};
}

base::Expected<void, ScriptError> Menu::build_main_screen(formats::RomImage rom, Windows& windows) {
  // Everything is closed first, so the redraw behaves the same on opening and when coming back
  // from a screen that left other windows open.
  windows.close(false, 0);
  if (auto ran = run_script(rom, kScriptMainList, windows); !ran) return ran;

  if (is_enhanced(mode) && windows.slot(kMainWindow) != nullptr) {
    // The ROM lines are copied out before clear wipes the window, then written back with the three
    // port rows after them, so the port rows follow the ROM rows in the list.
    const std::vector<std::u32string> rom_lines = windows.slot(kMainWindow)->lines;
    const std::array<std::string, 3> port_lines{port_text(windows.hooks(), "port/menu/stats"),
                                                port_text(windows.hooks(), "port/menu/achievements"),
                                                port_text(windows.hooks(), "port/menu/quit")};
    windows.clear(kMainWindow);
    bool first = true;
    // Breaks before every line but the first, so the rebuilt list has no empty first row and no
    // trailing break.
    const auto new_line = [&] {
      if (!first) windows.line_break(kMainWindow);
      first = false;
    };
    for (const std::u32string& line : rom_lines) {
      new_line();
      for (const char32_t c : line) windows.put_char(kMainWindow, c);
    }
    for (const std::string& line : port_lines) {
      new_line();
      put_text_chars(windows, kMainWindow, line);
    }
  }

  if (auto ran = run_script(rom, kScriptStatus, windows); !ran) return ran;
  const std::string hero = windows.hero_name();
  put_text_chars(windows, kStatusWindow, hero);
  if (auto ran = run_script(rom, kScriptLevel, windows); !ran) return ran;
  const auto level_label = runner.entry(kScriptLevel);
  // The level number is padded so the line ends at column 17: a 4-character name and a 2-character
  // level label give used 6, so the number fills an 11-character field. A missing label entry
  // counts as 0, and a line of 17 or more gets no padding.
  const std::uint32_t used = utf8_length(hero) + (level_label ? message_char_count(rom, *level_label) : 0);
  put_padded_number(windows, kStatusWindow, level(), used < kStatusLineCharacters ? kStatusLineCharacters - used : 0);

  if (auto ran = run_script(rom, kScriptExperience, windows); !ran) return ran;
  // Experience and next-level figures share the 7-character field, so their digits line up on
  // consecutive lines.
  put_padded_number(windows, kStatusWindow, status.experience, kExperienceField);
  windows.line_break(kStatusWindow);
  if (auto ran = run_script(rom, kScriptNextLevel, windows); !ran) return ran;
  put_padded_number(windows, kStatusWindow, to_next_level, kExperienceField);

  if (auto ran = run_script(rom, kScriptMoney, windows); !ran) return ran;
  put_padded_number(windows, kMoneyWindow, status.money, kMoneyField);
  if (auto ran = run_script(rom, kScriptMoneyUnit, windows); !ran) return ran;

  // Both cursor modes take main_cursor, so a rebuild after a sub-screen puts the highlight back on
  // the row last chosen.
  windows.set_cursor(kMainWindow, kListMode, main_cursor);
  windows.set_cursor(kMainWindow, kTextMode, main_cursor);
  return {};
}

base::Expected<void, ScriptError> Menu::on_main_choice(formats::RomImage rom, bool chosen, std::uint16_t row,
                                                       Windows& windows) {
  // A cancel plays the cancel sound and starts closing; nothing is redrawn here.
  if (!chosen) {
    windows.play_sound(kSongCancel);
    state = MenuState::closing(0);
    return {};
  }
  // Stored before the switch, so even a row that ends in not_available is where the cursor lands
  // on the next rebuild.
  main_cursor = row;
  const bool enhanced = is_enhanced(mode);
  // Enhanced rows past 8 clamp to 8, so row 11 asks the quit question; classic rows pass
  // unchanged, and classic rows 6 and up reach not_available.
  const std::uint64_t entry = enhanced ? std::min<std::uint64_t>(row, kEnhancedLastRow) : row;
  switch (entry) {
    case 0:
      if (auto ran = run_script(rom, kScriptSecondListHeader, windows); !ran) return ran;
      windows.clear(kHelpWindow);
      if (auto started = runner.start(kScriptSecondList); !started) return started;
      state = MenuState::of(MenuTag::SubList);
      return {};
    case 1:
      item_ids = collect_held_item_ids(work, 0, 7);
      // An empty item list refuses with message state 6, the code go_back answers with the
      // continue sound and a return to the main list.
      if (item_ids.empty()) {
        windows.play_sound(kSongRefused);
        if (auto started = runner.start(kScriptNoItems); !started) return started;
        state = MenuState::message(6);
        return {};
      }
      if (auto ran = run_scripts(rom, {11, 10, 9, 0}, windows); !ran) return ran;
      item_page = 0;
      item_cursor = 0;
      return open_items(rom, windows);
    case 2:
      // All equipment screen state is reset so the screen opens fresh, and the main window's
      // cursor is set to row 0 before it opens.
      if (auto ran = run_scripts(rom, {11, 10, 9, 0, 128}, windows); !ran) return ran;
      member_shown.reset();
      slot_shown.reset();
      stock_shown.reset();
      stock_parts.clear();
      remove_blink.reset();
      member_page = 0;
      edit_slot = 0;
      stock_page = 0;
      parts_preview = 0;
      parts_preview_kind = 0;
      windows.set_cursor(kMainWindow, kListMode, 0);
      windows.set_cursor(kMainWindow, kTextMode, 0);
      return open_equipment(rom, true, 0, windows);
    case 3: {
      std::unique_ptr<FormationOverlay> screen;
      // The formation screen comes only from the optional services; with no services or a null
      // overlay the row reports not available.
      if (services) screen = services->open_formation(rom, work, kPauseFormationLayout);
      if (!screen) return not_available(rom, 0, windows);
      formation = std::move(screen);
      ++anim;
      return {};
    }
    case 4:
      windows.clear(kHelpWindow);
      if (enhanced) {
        open_options(windows);
        return {};
      }
      return open_speed_list(rom, windows);
    case 5:
      windows.clear(kHelpWindow);
      // With zero or one slot summary the ROM save question is asked at once; two or more open the
      // port slot list to pick from.
      if (slot_summaries.size() < 2) {
        if (auto ran = run_script(rom, kScriptSaveQuestion, windows); !ran) return ran;
        if (auto started = runner.start(kScriptYesNo); !started) return started;
        state = MenuState::of(MenuTag::SaveQuestion);
        return {};
      }
      open_slot_list(windows);
      return {};
    case 6:
      // Rows 6 to 8 exist only in enhanced mode; classic mode breaks out to not_available.
      if (!enhanced) break;
      open_statistics(windows);
      return {};
    case 7:
      if (!enhanced) break;
      open_achievements(windows);
      return {};
    case 8:
      if (!enhanced) break;
      return open_quit_question(windows);
    default:
      break;
  }
  return not_available(rom, 0, windows);
}

base::Expected<void, ScriptError> Menu::open_speed_list(formats::RomImage rom, Windows& windows) {
  const std::uint32_t speed = status.message_speed & 0xFFFF;
  if (auto ran = run_script(rom, kScriptSpeedHeader, windows); !ran) return ran;
  // The stored speed picks both the choice script shown and the highlighted row: speed 3 runs
  // script 156 and puts the cursor on row 2, while speed 0 is treated like 1 and uses row 0.
  if (auto ran = run_script(rom, kScriptSpeedChoice + speed, windows); !ran) return ran;
  if (auto ran = run_script(rom, kScriptSpeedList, windows); !ran) return ran;
  windows.show(true, kHelpWindow);
  const std::uint64_t row = speed == 0 ? 0 : speed - 1;
  windows.set_cursor(kSpeedWindow, kListMode, row);
  windows.set_cursor(kSpeedWindow, kTextMode, row);
  if (auto started = runner.start(kScriptSpeedChoice); !started) return started;
  state = MenuState::of(MenuTag::SpeedList);
  return {};
}

std::uint8_t Menu::port_window_column(const Windows& windows) const {
  const Window* main = windows.slot(kMainWindow);
  // Port windows sit right of the main window: x 1 and width 8 give column 9. A missing main
  // window, or a right edge of 256 or more that cannot fit the byte, falls back to
  // kFallbackColumn.
  if (main == nullptr || main->x + main->width >= 256) return kFallbackColumn;
  return static_cast<std::uint8_t>(main->x + main->width);
}

void Menu::open_slot_list(Windows& windows) {
  const std::uint8_t x = port_window_column(windows);
  // The remembered slot is clamped to the list: 3 summaries and save_slot 5 open on index 2, and
  // an empty list opens on index 0.
  const std::size_t last = slot_summaries.empty() ? 0 : slot_summaries.size() - 1;
  SaveSlots slots = SaveSlots::for_save(slot_summaries, x, std::min<std::size_t>(save_slot, last));
  slots.draw_list(platform::ButtonSet{buttons}, windows);
  // Drawn before being moved into save_slots; the SlotList state then makes step_port_screens
  // drive it.
  save_slots = std::move(slots);
  state = MenuState::of(MenuTag::SlotList);
}

base::Expected<void, ScriptError> Menu::open_quit_question(Windows& windows) {
  windows.clear(kHelpWindow);
  put_text_chars(windows, kHelpWindow, port_text(windows.hooks(), "port/menu/quit-question"));
  windows.line_break(kHelpWindow);
  put_text_chars(windows, kHelpWindow, port_text(windows.hooks(), "port/menu/quit-unsaved"));
  windows.show(true, kHelpWindow);
  if (auto started = runner.start(kScriptYesNo); !started) return started;
  state = MenuState::of(MenuTag::QuitQuestion);
  return {};
}

base::Expected<void, ScriptError> Menu::on_quit_answer(bool yes, Windows& windows) {
  // Yes only sets QuitConfirmed and leaves the windows as they are; no closes the yes/no window
  // and help text and restarts the main choice on the same list.
  if (yes) {
    state = MenuState::of(MenuTag::QuitConfirmed);
    return {};
  }
  windows.close(true, kYesNoWindow);
  windows.clear(kHelpWindow);
  if (auto started = runner.start(kScriptMainChoice); !started) return started;
  state = MenuState::of(MenuTag::MainList);
  return {};
}

base::Expected<void, ScriptError> Menu::resume_after_save(bool saved) {
  if (auto started = runner.start(saved ? kScriptSaved : kScriptNotSaved); !started) return started;
  // Message state 0 is the code go_back answers with a return to the main list and no sound.
  state = MenuState::message(0);
  return {};
}

base::Expected<void, ScriptError> Menu::go_back(formats::RomImage rom, std::uint8_t code, Windows& windows) {
  // The help window is cleared for every code. Codes 6 and 2 play the continue sound and then fall
  // into 0 and 1, which share their paths.
  windows.clear(kHelpWindow);
  switch (code) {
    case 6:
      windows.play_sound(kSongContinue);
      [[fallthrough]];
    case 0: {
      if (auto started = runner.start(kScriptMainChoice); !started) return started;
      state = MenuState::of(MenuTag::MainList);
      return {};
    }
    case 7: {
      // Code 7 rebuilds the whole main screen, then clears the help window again so the list opens
      // with it empty.
      if (auto built = build_main_screen(rom, windows); !built) return built;
      windows.clear(kHelpWindow);
      if (auto started = runner.start(kScriptMainChoice); !started) return started;
      state = MenuState::of(MenuTag::MainList);
      return {};
    }
    case 2:
      windows.play_sound(kSongContinue);
      [[fallthrough]];
    case 1: {
      if (auto started = runner.start(kScriptSecondList); !started) return started;
      state = MenuState::of(MenuTag::SubList);
      return {};
    }
    case 5:
      return reopen_unit_list(rom, windows);
    case 3:
      windows.play_sound(kSongContinue);
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      // unit_cursor % 6 is the unit's row within its page of six: unit 8 reopens equipment on row
      // 2.
      return open_equipment(rom, false, unit_cursor % 6, windows);
    case 4:
      windows.play_sound(kSongContinue);
      return show_slot_detail(rom, windows);
    case 8:
      windows.play_sound(kSongContinue);
      if (auto ran = run_scripts(rom, {51, 27}, windows); !ran) return ran;
      return draw_item_list(rom, false, item_cursor, windows);
    case 9:
      windows.play_sound(kSongContinue);
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      if (auto header = show_item_header(rom, windows); !header) return header;
      return draw_item_targets(rom, false, target_cursor, windows);
    case 10:
      windows.play_sound(kSongContinue);
      // The held items are collected again before returning, so the list follows the holdings at
      // this point rather than the list taken on entry.
      item_ids = collect_held_item_ids(work, 0, 7);
      return return_to_item_list(rom, windows);
    default:
      // No screen sends another code.
      if (auto started = runner.start(kScriptMainChoice); !started) return started;
      state = MenuState::of(MenuTag::MainList);
      return {};
  }
}

base::Expected<MenuOutcome, ScriptError> Menu::step_port_screens(formats::RomImage rom, platform::ButtonSet now,
                                                                 Windows& windows) {
  // Options and the two page screens take precedence; after them, any state but SlotList, or
  // SlotList with no list object, stays put.
  if (state.is(MenuTag::Options)) return step_options(rom, now, windows);
  if (state.is(MenuTag::StatisticsPages) || state.is(MenuTag::AchievementPages)) return step_pages(now, windows);
  if (!state.is(MenuTag::SlotList) || !save_slots) return MenuOutcome::Stay;

  auto choice = save_slots->update(rom, now, windows);
  if (!choice) return base::unexpected(std::move(choice.error()));
  // Stay keeps the list open; any other result ends it: the list is closed, the runner gets this
  // frame's buttons, and the object is moved out and reset so later calls see no slot list.
  if (std::holds_alternative<SlotChoice::Stay>(choice->kind)) return MenuOutcome::Stay;
  save_slots->close(windows);
  runner.set_previous_buttons(now);
  const SaveSlots closed = std::move(*save_slots);
  save_slots.reset();
  if (const auto* chosen = std::get_if<SlotChoice::Chosen>(&choice->kind)) {
    save_slot = chosen->index;
    // An index past the list counts as an empty slot. Slots are shown 1-based, so index 0 formats
    // as slot 1; a slot holding a saved game gets the overwrite text instead of the plain
    // question.
    const bool holds_game = chosen->index < closed.slots.size() && closed.slots[chosen->index].saved() != nullptr;
    const std::array values{PortValue{"slot", static_cast<std::uint32_t>(chosen->index + 1)}};
    const std::string text = format_port_text(
        port_text(windows.hooks(), holds_game ? "port/save-slots/overwrite" : "port/save-slots/question"), values);
    put_text_chars(windows, kHelpWindow, text);
    if (auto started = runner.start(kScriptYesNo); !started) return base::unexpected(std::move(started.error()));
    // This enters the same SaveQuestion state as the one-slot path of on_main_choice, with
    // save_slot already recorded.
    state = MenuState::of(MenuTag::SaveQuestion);
    return MenuOutcome::Stay;
  }
  // Any result other than Stay or Chosen returns to the main list.
  windows.clear(kHelpWindow);
  if (auto started = runner.start(kScriptMainChoice); !started) return base::unexpected(std::move(started.error()));
  state = MenuState::of(MenuTag::MainList);
  return MenuOutcome::Stay;
}

}  // namespace game
