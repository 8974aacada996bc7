// The second list and its party screens: the party status, the unit list in pages of six with each
// unit's detail, and the battle's way into the unit list.

#include <algorithm>
#include <cstdlib>

#include "extraction/tellan_party_units.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_numbers.hpp"
#include "game-core/text/windows.hpp"

namespace game {

namespace {

// Draws the second list's screens by running ROM scripts into the help, pane and list windows and
// writing names and full-width numbers between them, then starting a runner script and setting
// `state` to the tag whose handler takes the next input. on_sub_choice routes a second-list row to
// party status, the unit list, stocked parts, two research lists or the guide, refusing with a
// message when a list is empty. The unit list is paged six records at a time around unit_cursor:
// show_unit redraws it, on_unit_key moves within or between pages, and show_unit_detail shows one
// unit's figures. build_main_screen with back_to_sub_list or after_guide restores the screens
// beneath.
constexpr std::uint8_t kHelpWindow = 0;
constexpr std::uint8_t kPaneWindow = 1;
constexpr std::uint8_t kUnitNamesWindow = 3;
constexpr std::uint8_t kSecondListWindow = 4;
constexpr std::uint8_t kListMode = 1;
constexpr std::uint8_t kTextMode = 0;
constexpr std::size_t kPageRows = 6;

constexpr std::uint64_t kScriptMainChoice = 47;
constexpr std::uint64_t kScriptSecondListHeader = 48;
constexpr std::uint64_t kScriptSecondList = 49;
constexpr std::uint64_t kScriptKeyWait = 37;
constexpr std::uint64_t kScriptListWait = 35;
constexpr std::uint64_t kScriptWrecked = 87;
constexpr std::uint64_t kScriptOf = 86;
constexpr std::uint64_t kScriptPercent = 39;

// Set in a unit's flags, this bit replaces the HP number with script 87's text.
constexpr std::uint16_t kWrecked = 0x800;
constexpr std::uint32_t kStockedPartsMask = 0x0F;
constexpr std::uint8_t kNoCore = 63;  // the tables describe cores 0 to 62 only

// Key codes are single bits; any code not listed here takes the default branch of on_unit_key.
constexpr std::uint16_t kCodeA = 1;
constexpr std::uint16_t kCodeL = 2;
constexpr std::uint16_t kCodeR = 4;
constexpr std::uint16_t kCodeUp = 32;
constexpr std::uint16_t kCodeDown = 64;

// Clamps negative stats to 0 because the digit writers take unsigned values: -5 is drawn as 0.
std::uint32_t non_negative(std::int32_t v) { return v < 0 ? 0u : static_cast<std::uint32_t>(v); }

void close_panes(Windows& windows) {
  // Closes windows 4 down to 1, leaving help window 0 open; the loop stops once n drops to 0, so
  // the unsigned counter never wraps.
  for (std::uint8_t n = kSecondListWindow; n >= 1; --n) windows.close(true, n);
}

void put_list_cursor(Windows& windows, std::uint8_t window, std::uint64_t row) {
  windows.set_cursor(window, kListMode, row);
  windows.set_cursor(window, kTextMode, row);
}

}  // namespace

// Entry from battle instead of the pause menu: input cleared, all windows closed, script 79 run,
// then the unit list opens at unit 0. pending_frames is reset only when every step succeeds.
base::Expected<void, ScriptError> Menu::open_from_battle(formats::RomImage rom, Windows& windows) {
  buttons = 0;
  windows.close(false, 0);
  if (auto ran = run_script(rom, 79, windows); !ran) return ran;
  if (auto opened = open_unit_list(rom, windows); !opened) return opened;
  pending_frames = 0;
  return {};
}

base::Expected<void, ScriptError> Menu::on_sub_choice(formats::RomImage rom, bool chosen, std::uint16_t row,
                                                      Windows& windows) {
  // A cancel closes only the second list window and restarts the main choice on the main screen
  // still drawn beneath.
  if (!chosen) {
    windows.close(true, kSecondListWindow);
    windows.clear(kHelpWindow);
    if (auto started = runner.start(kScriptMainChoice); !started) return started;
    state = MenuState::of(MenuTag::MainList);
    return {};
  }
  // Stored so back_to_sub_list and after_guide can put the highlight back on this row.
  second_list_cursor = row;
  const auto refuse = [&](std::uint64_t script) -> base::Expected<void, ScriptError> {
    windows.play_sound(kSongRefused);
    if (auto started = runner.start(script); !started) return started;
    // Message state 2 is the code go_back answers with the continue sound and a return to the
    // second list.
    state = MenuState::message(2);
    return {};
  };
  switch (row) {
    case 0: {
      close_panes(windows);
      windows.clear(kHelpWindow);
      if (auto ran = run_script(rom, 68, windows); !ran) return ran;
      bool first = true;
      // One line per formation slot, empty slots showing script 69's text.
      // put_digits_right_aligned writes to window 1, which is kPaneWindow here. HP fills columns
      // 11 to 14, a slash 15, max HP 16 to 19, EP 21 to 23, a slash 24 and max EP 25 to 27; HP 87
      // lands in columns 13 and 14.
      for (const FormationEntry& slot : teams.formation) {
        if (!first) windows.line_break(kPaneWindow);
        first = false;
        if (slot.present == 0) {
          if (auto ran = run_script(rom, 69, windows); !ran) return ran;
          continue;
        }
        if (auto named = write_character_name(rom, slot.character, kPaneWindow, windows); !named) return named;
        if ((slot.unit.flags & kWrecked) != 0) {
          if (Window* w = windows.slot(kPaneWindow)) w->tab_to(11);
          if (auto ran = run_script_in(rom, kScriptWrecked, kPaneWindow, windows); !ran) return ran;
        } else {
          put_digits_right_aligned(windows, 11, 4, non_negative(slot.unit.hp));
        }
        windows.put_at(kPaneWindow, 15, U'\uFF0F');
        put_digits_right_aligned(windows, 16, 4, non_negative(slot.unit.max_hp));
        put_digits_right_aligned(windows, 21, 3, non_negative(slot.unit.ep));
        windows.put_at(kPaneWindow, 24, U'\uFF0F');
        put_digits_right_aligned(windows, 25, 3, non_negative(slot.unit.max_ep));
      }
      windows.show(true, kHelpWindow);
      if (auto started = runner.start(kScriptKeyWait); !started) return started;
      state = MenuState::of(MenuTag::PartyStatus);
      return {};
    }
    case 1:
      return open_unit_list(rom, windows);
    case 2:
      part_list = extraction::list_stocked_parts(rom, work, kStockedPartsMask);
      // The refusal comes before any pane is closed, so the second list stays on screen.
      if (part_list.empty()) return refuse(57);
      close_panes(windows);
      windows.clear(kHelpWindow);
      if (auto ran = run_script(rom, 103, windows); !ran) return ran;
      // The pager is reset and sized to the parts found, and drawing starts at index 0.
      part_pages = PagedList{};
      part_pages.length = part_list.size();
      return draw_part_list(rom, true, 0, windows);
    case 3: {
      research_list.clear();
      for (const std::uint16_t kind : collect_present_ids_13282(work)) {
        research_list.push_back(static_cast<std::uint8_t>(kind));
      }
      if (research_list.empty()) return refuse(58);
      return open_research_list(rom, 0, 108, windows);
    }
    case 4: {
      research_list = collect_present_ids_13068(work);
      // Entries of 63 go before the empty check, so a list holding only 63 is refused.
      std::erase(research_list, kNoCore);
      if (research_list.empty()) return refuse(60);
      return open_research_list(rom, 1, 55, windows);
    }
    case 5:
      if (auto ran = run_script(rom, 115, windows); !ran) return ran;
      windows.clear(kHelpWindow);
      if (auto started = runner.start(116); !started) return started;
      state = MenuState::of(MenuTag::GuideList);
      return {};
    default:
      return not_available(rom, 1, windows);
  }
}

base::Expected<void, GuideError> Menu::open_guide(formats::RomImage rom, std::uint16_t row) {
  // guide_row is set even if creation fails; on failure the error returns and `guide` keeps its
  // earlier value. Every row but 0 passes true.
  guide_row = row;
  auto opened = GuideScreen::create(rom, row != 0, work, nullptr);
  if (!opened) return base::unexpected(std::move(opened.error()));
  guide = std::make_unique<GuideScreen>(std::move(*opened));
  return {};
}

base::Expected<void, ScriptError> Menu::after_guide(formats::RomImage rom, Windows& windows) {
  // Rebuilds the layers under the guide: main screen, second list with its cursor, and the guide
  // list in window 5 on guide_row. It starts the fade but no runner script and no state change.
  if (auto built = build_main_screen(rom, windows); !built) return built;
  if (auto ran = run_script(rom, kScriptSecondListHeader, windows); !ran) return ran;
  put_list_cursor(windows, kSecondListWindow, second_list_cursor);
  if (auto ran = run_script(rom, 115, windows); !ran) return ran;
  if (auto ran = run_script(rom, 24, windows); !ran) return ran;
  put_list_cursor(windows, 5, guide_row);
  pending_frames = 0;
  fade_guide.start();
  return {};
}

base::Expected<void, ScriptError> Menu::back_to_sub_list(formats::RomImage rom, Windows& windows) {
  // The main screen is rebuilt first because the unit and part screens close the panes it drew.
  if (auto built = build_main_screen(rom, windows); !built) return built;
  if (auto ran = run_script(rom, kScriptSecondListHeader, windows); !ran) return ran;
  put_list_cursor(windows, kSecondListWindow, second_list_cursor);
  windows.clear(kHelpWindow);
  if (auto started = runner.start(kScriptSecondList); !started) return started;
  state = MenuState::of(MenuTag::SubList);
  return {};
}

base::Expected<void, ScriptError> Menu::open_unit_list(formats::RomImage rom, Windows& windows) {
  close_panes(windows);
  windows.clear(kHelpWindow);
  if (auto ran = run_script(rom, 70, windows); !ran) return ran;
  unit_cursor = 0;
  return show_unit(rom, true, windows);
}

base::Expected<void, ScriptError> Menu::reopen_unit_list(formats::RomImage rom, Windows& windows) {
  // Unlike open_unit_list, this keeps unit_cursor and clears vorak_shown, which show_unit_detail
  // sets.
  vorak_shown = 0;
  close_panes(windows);
  windows.clear(kHelpWindow);
  if (auto ran = run_script(rom, 70, windows); !ran) return ran;
  return show_unit(rom, true, windows);
}

base::Expected<void, ScriptError> Menu::show_unit(formats::RomImage rom, bool full, Windows& windows) {
  // A cursor past the last record, an empty list included, returns to the second list instead of
  // indexing records.
  if (unit_cursor >= teams.records.size()) return back_to_sub_list(rom, windows);
  // Start of the cursor's page of six: cursor 8 gives 6.
  const std::size_t page_start = unit_cursor - unit_cursor % kPageRows;
  // Only a page change or entry redraws the names; Up and Down pass false and keep them.
  if (full) {
    if (auto ran = run_script(rom, 3, windows); !ran) return ran;
    const std::vector<std::uint8_t> members = collect_record_bytes(teams.records, page_start, kPageRows);
    for (std::size_t t = 0; t < members.size(); ++t) {
      if (t != 0) windows.line_break(kUnitNamesWindow);
      if (auto named = write_character_name(rom, members[t], kUnitNamesWindow, windows); !named) return named;
    }
  }
  for (const std::uint64_t script : {1u, 2u, 0u, 25u}) {
    if (auto ran = run_script(rom, script, windows); !ran) return ran;
  }
  runner.set_current_window(kHelpWindow);
  const TeamRecord& team = teams.records[unit_cursor];
  if (team.unit.present != 0) {
    if (auto ran = run_script(rom, 76, windows); !ran) return ran;
    if (auto named = write_name(rom, team.unit.kind, kHelpWindow, windows); !named) return named;
    if (auto ran = run_script(rom, 77, windows); !ran) return ran;
  } else {
    if (auto ran = run_script(rom, 78, windows); !ran) return ran;
  }
  if (auto ran = run_script(rom, 26, windows); !ran) return ran;
  if (auto named = write_character_name(rom, team.character, kPaneWindow, windows); !named) return named;

  // Each bonus gets its own line labelled by script 71 + i: sign at column 11, magnitude in 12 to
  // 14, percent at 15, so -12 puts its two digits in 13 and 14. The magnitude uses a 64-bit abs so
  // the most negative int32 does not overflow.
  for (std::size_t i = 0; i < team.bonuses.size(); ++i) {
    windows.line_break(kPaneWindow);
    runner.set_current_window(kPaneWindow);
    if (auto ran = run_script(rom, 71 + i, windows); !ran) return ran;
    const std::int32_t bonus = team.bonuses[i];
    windows.put_at(kPaneWindow, 11, bonus < 0 ? U'\uFF0D' : U'\uFF0B');
    put_digits_right_aligned(windows, 12, 3, static_cast<std::uint32_t>(std::abs(std::int64_t{bonus})));
    windows.put_at(kPaneWindow, 15, U'\uFF05');
  }
  for (const std::uint64_t script : {std::uint64_t{335} + team.character, std::uint64_t{24}, std::uint64_t{28}}) {
    if (auto ran = run_script(rom, script, windows); !ran) return ran;
  }
  put_list_cursor(windows, kUnitNamesWindow, unit_cursor % kPageRows);
  if (auto started = runner.start(kScriptListWait); !started) return started;
  state = MenuState::of(MenuTag::UnitList);
  return {};
}

base::Expected<void, ScriptError> Menu::on_unit_key(formats::RomImage rom, std::uint16_t code, std::uint16_t row,
                                                    Windows& windows) {
  const std::size_t page_start = unit_cursor - unit_cursor % kPageRows;
  const std::size_t teams_count = teams.records.size();
  const auto turn_to = [&](std::size_t start) {
    windows.play_sound(kSongChange);
    // turn_to keeps the row but clamps it to the rows on the target page: 14 records, R from page
    // 6 gives start 12, last_row min(2, 6) - 1 = 1, so row 4 becomes cursor 13.
    const std::size_t last_row = std::min(teams_count - start, kPageRows) - 1;
    unit_cursor = start + std::min<std::size_t>(row, last_row);
    return show_unit(rom, true, windows);
  };
  switch (code) {
    case kCodeUp:
    case kCodeDown:
      // Up and Down report the row inside the current page, so the names stay drawn.
      unit_cursor = page_start + row;
      return show_unit(rom, false, windows);
    case kCodeL:
      // L on the first page and R on the last only redraw, with no sound and no page change.
      if (page_start == 0) return show_unit(rom, false, windows);
      return turn_to(page_start - kPageRows);
    case kCodeR:
      if (page_start + kPageRows >= teams_count) return show_unit(rom, false, windows);
      return turn_to(page_start + kPageRows);
    case kCodeA:
      // A opens the detail only for an occupied record; an empty one just redraws the list.
      if (unit_cursor < teams_count && teams.records[unit_cursor].unit.present != 0) {
        return show_unit_detail(rom, windows);
      }
      return show_unit(rom, false, windows);
    default:
      // Any other code cancels: from battle it closes the menu outright, otherwise it returns to
      // the second list.
      windows.play_sound(kSongCancel);
      if (from_battle) {
        state = MenuState::of(MenuTag::Closed);
        return {};
      }
      return back_to_sub_list(rom, windows);
  }
}

base::Expected<void, ScriptError> Menu::show_unit_detail(formats::RomImage rom, Windows& windows) {
  // The caller checks unit_cursor against the records before calling, so the index is in range;
  // the unit is copied for the drawing below.
  const MenuUnit unit = teams.records[unit_cursor].unit;
  close_panes(windows);
  windows.clear(kHelpWindow);
  if (auto ran = run_script(rom, 80, windows); !ran) return ran;
  if (auto ran = run_script(rom, 26, windows); !ran) return ran;
  if (auto named = write_name(rom, unit.kind, kPaneWindow, windows); !named) return named;
  if (auto ran = run_script(rom, std::uint64_t{88} + unit.size, windows); !ran) return ran;

  // Each figure starts a new pane line, with the pane set as the runner's current window so the
  // label script writes there.
  const auto row = [&](std::uint64_t script) {
    windows.line_break(kPaneWindow);
    runner.set_current_window(kPaneWindow);
    return run_script(rom, script, windows);
  };
  // Appends script 86's text and the second figure in a 4-character field, as in the HP and EP
  // lines.
  const auto pair = [&](std::uint32_t second) {
    if (auto ran = run_script(rom, kScriptOf, windows); !ran) return ran;
    put_padded_number(windows, kPaneWindow, second, 4);
    return base::Expected<void, ScriptError>{};
  };
  if (auto ran = row(81); !ran) return ran;
  if ((unit.flags & kWrecked) != 0) {
    if (auto ran = run_script_in(rom, kScriptWrecked, kPaneWindow, windows); !ran) return ran;
  } else {
    put_padded_number(windows, kPaneWindow, non_negative(unit.hp), 4);
  }
  if (auto ran = pair(non_negative(unit.max_hp)); !ran) return ran;
  if (auto ran = row(82); !ran) return ran;
  put_padded_number(windows, kPaneWindow, non_negative(unit.ep), 4);
  if (auto ran = pair(non_negative(unit.max_ep)); !ran) return ran;
  if (auto ran = row(83); !ran) return ran;
  put_padded_number(windows, kPaneWindow, non_negative(unit.stat_a), 4);
  if (auto ran = row(84); !ran) return ran;
  put_padded_number(windows, kPaneWindow, non_negative(unit.stat_b), 3);
  if (auto ran = run_script(rom, kScriptPercent, windows); !ran) return ran;
  if (auto ran = row(85); !ran) return ran;
  put_padded_number(windows, kPaneWindow, unit.grade, 3);

  // Records that a unit page is showing and which kind; reopen_unit_list clears the flag again.
  vorak_shown = 1;
  vorak_kind = static_cast<std::int16_t>(unit.kind);
  if (auto ran = run_script(rom, 24, windows); !ran) return ran;
  if (auto started = runner.start(kScriptKeyWait); !started) return started;
  state = MenuState::of(MenuTag::UnitPage);
  return {};
}

}  // namespace game
