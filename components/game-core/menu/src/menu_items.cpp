// The item screens: the held items in pages of six with each item's count and description, then
// the party members to use the chosen item on, with the highlighted member's unit status.

#include <algorithm>
#include <array>
#include <tuple>

#include "extraction/tellan_party_units.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_numbers.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

namespace st = formats::state;

// Window slot that holds the item list; the description and unit-status pane use kPaneWindow
// instead.
constexpr std::uint8_t kItemWindow = 2;

// Item names follow the characters in "name"; write_name adds one to its number.
constexpr std::uint64_t kItemNames = 241;
constexpr std::uint64_t kItemDescriptions = 63;
constexpr std::uint64_t kItemUsedMessages = 70;
constexpr std::uint8_t kStatusCureItem = 3;
constexpr std::uint8_t kUnusableItem = 6;

constexpr std::uint8_t kGoBackMainListFromItems = 7;
constexpr std::uint8_t kGoBackItemList = 8;
constexpr std::uint8_t kGoBackTargets = 9;
constexpr std::uint8_t kGoBackUsed = 10;

// L and R on a list of `length` entries in pages of six: whether the page turned.
bool turn_page(std::uint64_t& page, std::size_t length, std::uint16_t code, Windows& windows) {
  if (code == kCodeL && page > 0) {
    --page;
  } else if (code == kCodeR && (page + 1) * kPageRows < length) {
    ++page;
  } else {
    return false;
  }
  windows.play_sound(kSongChange);
  return true;
}

}  // namespace

base::Expected<void, ScriptError> Menu::open_items(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script(rom, 50, windows); !ran) return ran;
  // Clearing both marks makes draw_item_list skip script 2 on this first draw and always redraw
  // the description pane.
  item_list_drawn = false;
  item_shown.reset();
  return draw_item_list(rom, true, item_cursor, windows);
}

base::Expected<void, ScriptError> Menu::draw_item_list(formats::RomImage rom, bool redraw, std::uint64_t cursor,
                                                       Windows& windows) {
  const std::size_t held = item_ids.size();
  if (redraw) {
    while (item_page > 0 && item_page * kPageRows >= held) --item_page;
    if (item_list_drawn) {
      if (auto ran = run_script(rom, 2, windows); !ran) return ran;
    }
    item_list_drawn = true;
    PagedList list{kPageRows, held, static_cast<std::size_t>(item_page), static_cast<std::size_t>(cursor), {}};
    base::Expected<void, ScriptError> failed{};
    list.draw(windows, kItemWindow, [&](std::size_t i) {
      // Once one write fails, the remaining rows are skipped and the first error is returned
      // below.
      if (!failed) return;
      const std::uint8_t item = item_ids[i];
      failed = write_name(rom, kItemNames - 1 + item, kItemWindow, windows);
      const auto name = name_texts.entry(kItemNames + item);
      const std::uint32_t n = name ? message_char_count(rom, *name) : 0;
      // Runs script 42 once for each column between the name's character count and kNameColumns. A
      // 5-character name with 8 columns gives 3 runs; a name with no text entry counts as 0.
      for (std::uint32_t k = n; failed && k < kNameColumns; ++k) failed = run_script_in(rom, 42, kItemWindow, windows);
      if (failed) failed = run_script_in(rom, 40, kItemWindow, windows);
      if (failed) {
        const std::size_t at = st::kItemCounts + item;
        // Prints the held count as two zero-padded digits, reading 0 when the count byte lies
        // outside work.
        windows.put_number(kItemWindow, at < work.size() ? work[at] : 0, 2, kZeroPadded);
      }
    });
    if (!failed) return failed;
    const std::size_t rows = list.rows();
    // Keeps the cursor on a row that exists on this page. For example, a page with 2 rows and
    // cursor 4 gives 1.
    cursor = std::min<std::uint64_t>(cursor, rows > 0 ? rows - 1 : 0);
  }
  item_cursor = cursor;

  const std::uint64_t index = item_page * kPageRows + item_cursor;
  // The description pane is rebuilt only when the selected list index differs from the one last
  // drawn. Up and Down within the same entry therefore skip it, and script 1 runs only if an
  // earlier description exists.
  if (index < held && item_shown != index) {
    const std::uint8_t item = item_ids[index];
    if (item_shown) {
      if (auto ran = run_script(rom, 1, windows); !ran) return ran;
    }
    item_shown = index;
    if (auto ran = run_script(rom, 26, windows); !ran) return ran;
    if (auto named = write_name(rom, kItemNames - 1 + item, kPaneWindow, windows); !named) return named;
    windows.line_break(kPaneWindow);
    if (auto ran = run_item_message(rom, kItemDescriptions + item, kPaneWindow, windows); !ran) return ran;
    if (auto ran = run_scripts(rom, {24, 27}, windows); !ran) return ran;
  }
  return start_script(35, MenuState::of(MenuTag::ItemList));
}

base::Expected<void, ScriptError> Menu::on_item_list_choice(formats::RomImage rom, std::uint16_t code,
                                                            std::uint16_t cursor, Windows& windows) {
  switch (code) {
    case kCodeA: {
      const std::uint64_t index = item_page * kPageRows + item_cursor;
      // A cursor beyond the held items selects nothing, so A only refreshes the pane.
      if (index >= item_ids.size()) return draw_item_list(rom, false, item_cursor, windows);
      const std::uint8_t item = item_ids[index];
      // These two items are refused from the list with their own message scripts, 54 and 53, and
      // return to the item list afterwards.
      if (item == kStatusCureItem || item == kUnusableItem) {
        windows.play_sound(kSongRefused);
        return start_script(item == kStatusCureItem ? 54 : 53, MenuState::message(kGoBackItemList));
      }
      chosen_item = item;
      if (auto cleared = clear_item_panes(rom, windows); !cleared) return cleared;
      return start_item_target(rom, windows);
    }
    case kCodeL:
    case kCodeR: {
      const bool turned = turn_page(item_page, item_ids.size(), code, windows);
      // The full list is redrawn only when the page actually turned; otherwise only the pane check
      // runs.
      return draw_item_list(rom, turned, item_cursor, windows);
    }
    case kCodeUp:
    case kCodeDown:
      return draw_item_list(rom, false, cursor, windows);
    // Every other code backs out to the main list.
    default: {
      if (auto cleared = clear_item_panes(rom, windows); !cleared) return cleared;
      // The cancel song waits for the frames the scripts ran ahead.
      delayed_song = DelayedSong{true, pending_frames > 0 ? pending_frames - 1 : 0, kSongCancel};
      if (auto built = build_main_screen(rom, windows); !built) return built;
      windows.clear(kHelpWindow);
      return start_script(47, MenuState::of(MenuTag::MainList));
    }
  }
}

base::Expected<void, ScriptError> Menu::clear_item_panes(formats::RomImage rom, Windows& windows) {
  clear_page_markers(windows, kItemWindow);
  // Page markers are cleared first, then scripts 10, 9 and 0 run in that order.
  return run_scripts(rom, {10, 9, 0}, windows);
}

base::Expected<void, ScriptError> Menu::start_item_target(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script(rom, 117, windows); !ran) return ran;
  // Resets every target mark so the first draw_item_targets call skips script 3, redraws the pane
  // and starts at page 0, row 0.
  target_list_drawn = false;
  target_pane_empty = false;
  target_shown.reset();
  target_page = 0;
  target_cursor = 0;
  if (auto header = show_item_header(rom, windows); !header) return header;
  return draw_item_targets(rom, true, 0, windows);
}

base::Expected<void, ScriptError> Menu::show_item_header(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script(rom, 25, windows); !ran) return ran;
  if (auto named = write_name(rom, kItemNames - 1 + chosen_item, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, 123, kHelpWindow, windows); !ran) return ran;
  return run_script(rom, 28, windows);
}

base::Expected<void, ScriptError> Menu::draw_item_targets(formats::RomImage rom, bool redraw, std::uint64_t cursor,
                                                          Windows& windows) {
  // Script 3 runs before a redraw only when a member page is already on screen.
  if (redraw) {
    if (target_list_drawn) {
      if (auto ran = run_script(rom, 3, windows); !ran) return ran;
    }
    target_list_drawn = true;
    const auto rows = write_member_page(rom, kMemberWindow, target_page, cursor, windows);
    if (!rows) return base::unexpected(std::move(rows.error()));
    // The cursor follows the row the window shows.
    cursor = std::min<std::uint64_t>(cursor, *rows > 0 ? *rows - 1 : 0);
  }
  target_cursor = cursor;
  const std::uint64_t index = target_page * kPageRows + target_cursor;
  // When the same member stays selected, only script 16 runs and the pane is left as it is.
  if (target_shown == index) {
    if (auto ran = run_script(rom, 16, windows); !ran) return ran;
  } else {
    target_shown = index;
    // unit_cursor is set before team_at_cursor so the record read is the newly highlighted member.
    unit_cursor = index;
    const TeamRecord* record = team_at_cursor();
    if (record != nullptr && record->unit.present != 0) {
      if (auto status_written = write_unit_status(rom, windows); !status_written) return status_written;
      target_pane_empty = false;
    } else if (!target_pane_empty) {
      vorak_shown = 0;
      if (auto ran = run_scripts(rom, {1, 26}, windows); !ran) return ran;
      if (auto ran = run_script_in(rom, 118, kPaneWindow, windows); !ran) return ran;
      if (auto ran = run_script(rom, 24, windows); !ran) return ran;
      target_pane_empty = true;
    }
  }
  if (auto ran = run_script(rom, 28, windows); !ran) return ran;
  return start_script(35, MenuState::of(MenuTag::ItemTarget));
}

base::Expected<void, ScriptError> Menu::write_unit_status(formats::RomImage rom, Windows& windows) {
  const TeamRecord* record = team_at_cursor();
  // A member without a unit leaves the pane untouched.
  if (record == nullptr || record->unit.present == 0) return {};
  const MenuUnit unit = record->unit;
  vorak_shown = 0;
  if (auto ran = run_scripts(rom, {1, 26}, windows); !ran) return ran;
  if (auto named = write_name(rom, unit.kind, kPaneWindow, windows); !named) return named;
  windows.line_break(kPaneWindow);
  const auto label = [&](std::uint64_t n) { return run_script_in(rom, n, kPaneWindow, windows); };
  if (auto ran = label(119); !ran) return ran;
  if (auto ran = label(42); !ran) return ran;
  // A wrecked unit shows label 87 in place of its HP number.
  if ((unit.flags & kWrecked) != 0) {
    if (auto ran = label(87); !ran) return ran;
  } else {
    windows.put_number(kPaneWindow, unit.hp, 4, kSpaces);
  }
  windows.line_break(kPaneWindow);
  // Label, value, digits; a line break after each but the last two, which share a line.
  const std::array<std::tuple<std::uint64_t, std::int32_t, std::uint8_t>, 5> rows{
      {{127, unit.max_hp, 4}, {120, unit.ep, 5}, {127, unit.max_ep, 4}, {121, unit.stat_a, 4}, {122, unit.stat_b, 3}}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [script, value, digits] = rows[i];
    if (auto ran = label(script); !ran) return ran;
    windows.put_number(kPaneWindow, value, digits, kSpaces);
    if (i < 3) windows.line_break(kPaneWindow);
  }
  if (auto ran = label(39); !ran) return ran;
  // The vorak marks are set only after the whole status is written; every earlier failure returns
  // with vorak_shown left at 0.
  vorak_shown = 1;
  vorak_kind = static_cast<std::int16_t>(unit.kind);
  return run_script(rom, 24, windows);
}

base::Expected<void, ScriptError> Menu::use_item(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                 Windows& windows) {
  switch (code) {
    case kCodeA: {
      const TeamRecord* record = team_at_cursor();
      if (record == nullptr) return return_to_item_list(rom, windows);
      // The unit number is read from the character's entry in work, not from the cached team
      // record, and is treated as absent when the byte lies outside work.
      const std::size_t at = st::character_at(record->character) + kCharacterUnitByte;
      const std::uint8_t u = at < work.size() ? work[at] : kNoUnit;
      const auto refuse = [&](std::uint64_t message) -> base::Expected<void, ScriptError> {
        windows.play_sound(kSongRefused);
        if (auto ran = run_script(rom, message, windows); !ran) return ran;
        return start_script(37, MenuState::message(kGoBackTargets));
      };
      // Refusals play the refused sound, show message 124 for no unit or 126 for a wrecked unit,
      // and return to the target list.
      if (u == kNoUnit || record->unit.present == 0) return refuse(124);
      if ((record->unit.flags & kWrecked) != 0) return refuse(126);
      // kind is saved before teams is rebuilt, so the used-item message names the unit as it was
      // chosen.
      const std::uint16_t kind = record->unit.kind;
      windows.play_sound(kSongItemUsed);
      static_cast<void>(extraction::apply_item_to_unit(work, u, chosen_item));
      const std::size_t count_at = st::kItemCounts + chosen_item;
      // The held count drops by one but never below zero.
      if (count_at < work.size() && work[count_at] != 0) --work[count_at];
      // teams is re-read from work after the item is applied so that write_unit_status shows the
      // changed values.
      teams = read_party_teams(rom, work);
      if (auto status_written = write_unit_status(rom, windows); !status_written) return status_written;
      if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
      if (auto named = write_name_message(rom, kItemNames + chosen_item, windows); !named) return named;
      if (auto ran = run_script_in(rom, 125, kHelpWindow, windows); !ran) return ran;
      windows.line_break(kHelpWindow);
      if (auto named = write_name(rom, kind, kHelpWindow, windows); !named) return named;
      if (auto ran = run_item_message(rom, kItemUsedMessages + chosen_item, kHelpWindow, windows); !ran) return ran;
      if (auto ran = run_script(rom, 16, windows); !ran) return ran;
      return start_script(37, MenuState::message(kGoBackUsed));
    }
    case kCodeL:
    case kCodeR: {
      // Target pages count party records, not only members that have units.
      const bool turned = turn_page(target_page, teams.records.size(), code, windows);
      return draw_item_targets(rom, turned, target_cursor, windows);
    }
    case kCodeUp:
    case kCodeDown:
      return draw_item_targets(rom, false, cursor, windows);
    default:
      windows.play_sound(kSongCancel);
      return return_to_item_list(rom, windows);
  }
}

base::Expected<void, ScriptError> Menu::return_to_item_list(formats::RomImage rom, Windows& windows) {
  clear_page_markers(windows, kMemberWindow);
  if (auto ran = run_script(rom, 11, windows); !ran) return ran;
  vorak_shown = 0;
  if (auto ran = run_script(rom, 9, windows); !ran) return ran;
  // With no held items the list is not reopened; message 56 runs and leads back to the main list.
  if (item_ids.empty()) return start_script(56, MenuState::message(kGoBackMainListFromItems));
  if (auto ran = run_script(rom, 0, windows); !ran) return ran;
  return open_items(rom, windows);
}

}  // namespace game
