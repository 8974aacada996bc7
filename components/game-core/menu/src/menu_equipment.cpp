// The equipment screens: a party member, one of its unit's first three part slots, a stocked part
// that fits the slot (or taking the part off), the question before a full stock loses a part, and
// what the unit preview draws of each slot meanwhile.

#include <algorithm>
#include <array>

#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_party_units.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

// Runs the equipment screens as a chain of handlers. draw_member_list, draw_slot_list and
// draw_stock_list write their windows through menu scripts and end by starting an input script
// under a MenuState tag; on_member_choice, on_slot_choice, on_stock_choice and on_discard_answer
// react to the code that comes back. Progress lives in members such as member_page, unit_cursor,
// edit_slot, stock_page, slot_shown and stock_shown, whose shown markers let a handler skip
// rewriting help text when the pointed entry has not changed. A confirmed change goes through
// apply_equip on a copy of work, and return_to_slot_list rebuilds the member and slot screens from
// the result. part_slot_preview and refresh_unit_preview decide which parts the preview draws and
// fetch their sprites.
constexpr std::uint8_t kStockWindow = 2;
constexpr std::uint8_t kSlotWindow = 4;
// Four stock entries per page. Entry 0 of the list is the take-off entry, so page p shows entries
// 4p to 4p + 3.
constexpr std::size_t kStockRows = 4;
constexpr std::size_t kEditableSlots = 3;
// A fitted part whose stock count is at least this makes on_stock_choice ask before the part is
// replaced.
constexpr std::uint8_t kFullStockCount = 9;

// Message arguments started after a refusal on the member screen and on the slot screen.
constexpr std::uint8_t kGoBackMembers = 3;
constexpr std::uint8_t kGoBackSlots = 4;

// The part masks of the changeable slot words 1 to 3.
constexpr std::array<std::uint32_t, 4> kSlotMasks{0, 0x01, 0x0E, 0x0F};

void place_cursor(Windows& windows, std::uint8_t window, std::uint64_t row) {
  windows.set_cursor(window, kListMode, row);
  windows.set_cursor(window, kTextMode, row);
}

// Decides only how a slot's part is shown; on_slot_choice still refuses every kind 0 slot, even
// one whose default has a part.
bool changeable(const extraction::LoadoutSlot& slot) { return slot.kind != 0 || slot.default_has_part; }

}  // namespace

base::Expected<void, ScriptError> Menu::open_equipment(formats::RomImage rom, bool redraw, std::uint64_t cursor,
                                                       Windows& windows) {
  if (auto ran = run_scripts(rom, {133, 28}, windows); !ran) return ran;
  return draw_member_list(rom, redraw, cursor, windows);
}

base::Expected<void, ScriptError> Menu::draw_member_list(formats::RomImage rom, bool redraw, std::uint64_t cursor,
                                                         Windows& windows) {
  // Only a redraw rewrites the page, and its row count then bounds the cursor; an empty page
  // leaves cursor 0.
  if (redraw) {
    if (auto ran = run_script(rom, 3, windows); !ran) return ran;
    const auto rows = write_member_page(rom, kMemberWindow, member_page, cursor, windows);
    if (!rows) return base::unexpected(std::move(rows.error()));
    cursor = std::min<std::uint64_t>(cursor, *rows > 0 ? *rows - 1 : 0);
  }
  // member_shown holds the absolute index last written to the pane, so moving within the same
  // member skips the rewrite and runs script 16 instead.
  const std::uint64_t index = member_page * kPageRows + cursor;
  if (member_shown == index) {
    if (auto ran = run_script(rom, 16, windows); !ran) return ran;
  } else {
    member_shown = index;
    // unit_cursor is set to the same absolute index; page turns and returns later recover the row
    // as unit_cursor % kPageRows.
    unit_cursor = index;
    if (auto written = write_member_equipment(rom, true, windows); !written) return written;
  }
  if (auto ran = run_script(rom, 28, windows); !ran) return ran;
  return start_script(35, MenuState::of(MenuTag::EquipUnit));
}

base::Expected<void, ScriptError> Menu::write_member_equipment(formats::RomImage rom, bool clear_first,
                                                               Windows& windows) {
  // Cleared first and set again only after all three slot lines are written, so an error or an
  // empty record leaves the unit picture off.
  vorak_shown = 0;
  if (clear_first) {
    if (auto ran = run_script(rom, 1, windows); !ran) return ran;
  }
  if (auto ran = run_script(rom, 26, windows); !ran) return ran;
  const TeamRecord* record = team_at_cursor();
  // A missing record, an absent unit or no loadout writes script 129 into the pane instead of the
  // slots.
  if (record == nullptr || record->unit.present == 0 || !record->loadout) {
    if (auto ran = run_script_in(rom, 129, kPaneWindow, windows); !ran) return ran;
    return run_script(rom, 24, windows);
  }
  const std::uint16_t kind = record->unit.kind;
  if (auto named = write_name(rom, kind, kPaneWindow, windows); !named) return named;
  // Each of the first three slots gets its own label script, 130 + s, before its part name.
  for (std::size_t s = 0; s < kEditableSlots; ++s) {
    windows.line_break(kPaneWindow);
    if (auto ran = run_script_in(rom, 130 + s, kPaneWindow, windows); !ran) return ran;
    if (auto named = write_slot_part_name(rom, s, kPaneWindow, windows); !named) return named;
  }
  vorak_shown = 1;
  vorak_kind = static_cast<std::int16_t>(kind);
  return run_script(rom, 24, windows);
}

base::Expected<void, ScriptError> Menu::write_slot_part_name(formats::RomImage rom, std::size_t slot,
                                                             std::uint8_t window, Windows& windows) {
  const TeamRecord* record = team_at_cursor();
  // Out-of-range slots and records without a loadout write nothing and succeed.
  if (record == nullptr || !record->loadout || slot >= 6) return {};
  const extraction::LoadoutSlot& s = record->loadout->slots[slot];
  // Three outcomes: a fixed slot (script 212), a fitted part by name, or an empty changeable slot
  // (script 213).
  if (!changeable(s)) return run_script_in(rom, 212, window, windows);
  if (s.part) return write_part_name(rom, s.part->id, window, windows);
  return run_script_in(rom, 213, window, windows);
}

base::Expected<void, ScriptError> Menu::on_member_choice(formats::RomImage rom, std::uint16_t code,
                                                         std::uint16_t cursor, Windows& windows) {
  switch (code) {
    // A refuses an absent unit, and a record with own_unit set to 1, each with a message. A null
    // record falls through to draw_slot_list, which reopens the member list.
    case kCodeA: {
      const TeamRecord* record = team_at_cursor();
      if (record != nullptr && record->unit.present == 0) {
        windows.play_sound(kSongRefused);
        if (auto ran = run_script(rom, 134, windows); !ran) return ran;
        return start_script(37, MenuState::message(kGoBackMembers));
      }
      if (record != nullptr && record->own_unit == 1) {
        windows.play_sound(kSongRefused);
        if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
        if (auto named = write_character_name(rom, record->character, kHelpWindow, windows); !named) return named;
        if (auto ran = run_script_in(rom, 135, kHelpWindow, windows); !ran) return ran;
        return start_script(37, MenuState::message(kGoBackMembers));
      }
      if (auto ran = run_scripts(rom, {0, 136}, windows); !ran) return ran;
      edit_slot = 0;
      return draw_slot_list(rom, windows);
    }
    case kCodeL:
    case kCodeR: {
      bool turned = false;
      // A page turns only when one exists in that direction; R needs the next page's first index
      // below the record count. Otherwise the list is not redrawn and no sound plays.
      if (code == kCodeL && member_page > 0) {
        --member_page;
        turned = true;
      } else if (code == kCodeR && (member_page + 1) * kPageRows < teams.records.size()) {
        ++member_page;
        turned = true;
      }
      if (turned) windows.play_sound(kSongChange);
      return draw_member_list(rom, turned, unit_cursor % kPageRows, windows);
    }
    case kCodeUp:
    case kCodeDown:
      // Up and Down use the input's row as given, without a redraw.
      return draw_member_list(rom, false, cursor, windows);
    // Any other code leaves the equipment screens for the main list.
    default:
      windows.play_sound(kSongCancel);
      vorak_shown = 0;
      clear_page_markers(windows, kMemberWindow);
      if (auto built = build_main_screen(rom, windows); !built) return built;
      windows.clear(kHelpWindow);
      return start_script(47, MenuState::of(MenuTag::MainList));
  }
}

base::Expected<void, ScriptError> Menu::draw_slot_list(formats::RomImage rom, Windows& windows) {
  const TeamRecord* record = team_at_cursor();
  // Without a record or loadout the slot screen cannot be built, so the member list is reopened at
  // row 0.
  if (record == nullptr || !record->loadout) return open_equipment(rom, false, 0, windows);
  const extraction::UnitLoadout loadout = *record->loadout;
  // Reset so show_slot_detail rewrites the help text for edit_slot.
  slot_shown.reset();
  if (auto ran = run_script(rom, 29, windows); !ran) return ran;
  for (std::size_t i = 0; i < kEditableSlots; ++i) {
    if (i > 0) windows.line_break(kSlotWindow);
    const extraction::LoadoutSlot& s = loadout.slots[i];
    // A slot of kind k uses label 213 + k; a kind 0 slot uses 218 when its default has a part and
    // 217 otherwise.
    const std::uint64_t label = s.kind != 0 ? 213 + s.kind : 217 + (s.default_has_part ? 1 : 0);
    for (const std::uint64_t n : {137 + i, label, std::uint64_t{41}}) {
      if (auto ran = run_script_in(rom, n, kSlotWindow, windows); !ran) return ran;
    }
    if (auto named = write_slot_part_name(rom, i, kSlotWindow, windows); !named) return named;
  }
  place_cursor(windows, kSlotWindow, edit_slot);
  return show_slot_detail(rom, windows);
}

base::Expected<void, ScriptError> Menu::show_slot_detail(formats::RomImage rom, Windows& windows) {
  const TeamRecord* record = team_at_cursor();
  // The help text is rewritten only when the pointed slot changed. Script 0 runs first only when
  // an earlier slot's text is up.
  if (slot_shown != edit_slot && record != nullptr && record->loadout && edit_slot < 6) {
    if (slot_shown) {
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
    }
    slot_shown = edit_slot;
    if (auto ran = run_script(rom, 25, windows); !ran) return ran;
    const extraction::LoadoutSlot s = record->loadout->slots[edit_slot];
    if (changeable(s)) {
      if (auto written = write_part_with_bonus(rom, s.part.has_value(), s.part ? s.part->id : 0, windows); !written) {
        return written;
      }
    } else if (auto ran = run_script_in(rom, 212, kHelpWindow, windows); !ran) {
      return ran;
    }
    if (auto ran = run_script(rom, 24, windows); !ran) return ran;
  }
  // Both runner windows point at the slot window on every call, including calls where nothing was
  // rewritten.
  runner.set_current_window(kSlotWindow);
  runner.set_text_window(kSlotWindow);
  return start_script(34, MenuState::of(MenuTag::EquipSlot));
}

base::Expected<void, ScriptError> Menu::write_part_with_bonus(formats::RomImage rom, bool has_part, std::uint16_t p,
                                                              Windows& windows) {
  const TeamRecord* record = team_at_cursor();
  const std::uint8_t character = record != nullptr ? record->character : 0;
  // Anything without a part, or whose read fails, shows script 213. Bit 0 of the flags selects the
  // weapon stats layout over the effect text.
  const auto part = has_part ? extraction::read_part_with_bonus(rom, work, character, p) : std::nullopt;
  if (!part) return run_script_in(rom, 213, kHelpWindow, windows);
  const PartValues values = part_values(*part);
  if ((values.flags & 1) != 0) return write_weapon_stats(rom, kHelpWindow, values, windows);
  return write_part_effect(rom, kHelpWindow, values, false, windows);
}

base::Expected<void, ScriptError> Menu::on_slot_choice(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                       Windows& windows) {
  if (code == kCodeUp || code == kCodeDown) {
    // The cursor is clamped to the three editable slots.
    edit_slot = std::min<std::uint64_t>(cursor, kEditableSlots - 1);
    return show_slot_detail(rom, windows);
  }
  // Any code but A, Up and Down cancels back to the member list at the remembered row.
  if (code != kCodeA) {
    windows.play_sound(kSongCancel);
    if (auto ran = run_scripts(rom, {12, 0}, windows); !ran) return ran;
    return open_equipment(rom, false, unit_cursor % kPageRows, windows);
  }
  const TeamRecord* record = team_at_cursor();
  if (record == nullptr || !record->loadout) return show_slot_detail(rom, windows);
  // A slot index above 5 is clamped to 5 when read.
  const extraction::LoadoutSlot s = record->loadout->slots[std::min<std::uint64_t>(edit_slot, 5)];
  // Kind 0 slots are refused even when changeable() is true. Script 140 or 141 depends on
  // default_has_part, and slot_shown is reset so the detail is written again on return.
  if (s.kind == 0) {
    windows.play_sound(kSongRefused);
    slot_shown.reset();
    return start_script(140 + (s.default_has_part ? 1 : 0), MenuState::message(kGoBackSlots));
  }
  const std::uint16_t word = s.slot_flags;
  const bool unit_present = record->unit.present != 0;
  const std::uint16_t kind = record->unit.kind;
  if (auto ran = run_scripts(rom, {12, 11}, windows); !ran) return ran;
  vorak_shown = 0;
  if (auto ran = run_scripts(rom, {9, 0}, windows); !ran) return ran;
  clear_page_markers(windows, kMemberWindow);
  // The preview is enabled only for a present unit, and its kind is recorded for
  // refresh_unit_preview.
  parts_preview = unit_present ? 1 : 0;
  if (unit_present) parts_preview_kind = kind;
  if (auto ran = run_script(rom, 142, windows); !ran) return ran;
  // The slot number is shown 1-based.
  windows.put_number(kPaneWindow, static_cast<std::int32_t>(edit_slot + 1), 1, 0);
  // Slot words 1 to 3 pick the label 213 + word and the mask passed to list_stocked_parts; word 2,
  // for example, uses 0x0E.
  if (word >= 1 && word <= 3) {
    if (auto ran = run_script_in(rom, 213 + word, kPaneWindow, windows); !ran) return ran;
    stock_parts = extraction::list_stocked_parts(rom, work, kSlotMasks[word]);
  } else {
    // No known slot word is another changeable kind: offer only the take-off entry.
    stock_parts.clear();
  }
  stock_page = 0;
  stock_shown.reset();
  place_cursor(windows, kStockWindow, 0);
  return draw_stock_list(rom, true, 0, windows);
}

base::Expected<void, ScriptError> Menu::draw_stock_list(formats::RomImage rom, bool redraw, std::uint64_t cursor,
                                                        Windows& windows) {
  const std::size_t n = stock_parts.size();
  if (redraw) {
    if (auto ran = run_script(rom, 27, windows); !ran) return ran;
    windows.clear(kStockWindow);
    std::size_t rows = 0;
    // The list holds n + 1 entries, the take-off entry first, so a page exists when its first
    // entry index 4p is at most n. Example: n = 5 gives 4 rows on page 0 and 2 on page 1.
    if (n >= stock_page * kStockRows) {
      rows = std::min<std::size_t>(kStockRows, n + 1 - stock_page * kStockRows);
      for (std::size_t row = 0; row < rows; ++row) {
        if (row > 0) windows.line_break(kStockWindow);
        const std::size_t entry = stock_page * kStockRows + row;
        if (entry == 0) {
          if (auto ran = run_script_in(rom, 147, kStockWindow, windows); !ran) return ran;
          continue;
        }
        // Entry k shows stock_parts[k - 1] with its name padded, then its stock count from work.
        // The count is 0 for parts at or past kFirstUnstockedPart or outside work.
        const std::uint16_t p = stock_parts[entry - 1];
        if (auto named = write_part_name(rom, p, kStockWindow, windows); !named) return named;
        if (auto padded = pad_part_name(rom, p, windows); !padded) return padded;
        if (auto ran = run_script_in(rom, 40, kStockWindow, windows); !ran) return ran;
        const std::size_t at = kPartStock + p;
        windows.put_number(kStockWindow, p < kFirstUnstockedPart && at < work.size() ? work[at] : 0, 1, kZeroPadded);
      }
    }
    // A redraw clamps the cursor to the rows written; without a redraw the caller's cursor is used
    // unchanged.
    cursor = std::min<std::uint64_t>(cursor, rows > 0 ? rows - 1 : 0);
    place_cursor(windows, kStockWindow, cursor);
    if (Window* w = windows.slot(kStockWindow)) {
      // The left arrow shows on any page past the first; the right arrow shows when entry 4p + 4
      // exists, matching the R test in on_stock_choice.
      w->arrows = SideArrows{stock_page > 0, n >= stock_page * kStockRows + kStockRows};
    }
  }
  const std::uint64_t index = stock_page * kStockRows + cursor;
  // The detail and the blink restart only when the pointed entry changes; resetting stock_shown
  // forces them.
  if (stock_shown != index) {
    stock_shown = index;
    const TeamRecord* record = team_at_cursor();
    const extraction::LoadoutSlot* slot =
        record != nullptr && record->loadout && edit_slot < 6 ? &record->loadout->slots[edit_slot] : nullptr;
    const bool slot_filled = slot != nullptr && slot->part.has_value();
    // Pointing at the take-off entry over a fitted part records the frame at which
    // part_slot_preview starts blinking that part.
    remove_blink = index == 0 && slot_filled ? std::optional<std::uint32_t>(anim) : std::nullopt;
    if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
    // The take-off entry describes the fitted part and a stock entry describes its part. A row
    // past the list has no part and shows script 213.
    const bool has_part = index == 0 ? slot_filled : index - 1 < n;
    const std::uint16_t part = index == 0      ? (slot_filled ? slot->part->id : 0)
                               : index - 1 < n ? stock_parts[index - 1]
                                               : 0;
    if (auto written = write_part_with_bonus(rom, has_part, part, windows); !written) return written;
  }
  if (auto ran = run_scripts(rom, {24, 27}, windows); !ran) return ran;
  return start_script(35, MenuState::of(MenuTag::EquipStock));
}

std::optional<std::uint16_t> Menu::chosen_stock_part() const {
  // The take-off entry and rows past the list give no part, which reaches apply_equip as has_new
  // false.
  if (stock_shown && *stock_shown >= 1 && *stock_shown - 1 < stock_parts.size()) return stock_parts[*stock_shown - 1];
  return std::nullopt;
}

base::Expected<void, ScriptError> Menu::on_stock_choice(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                        Windows& windows) {
  // The row on the page, kept across page turns.
  const std::uint64_t row = stock_shown.value_or(0) % kStockRows;
  switch (code) {
    case kCodeA: {
      const auto chosen = chosen_stock_part();
      const TeamRecord* record = team_at_cursor();
      if (record != nullptr && record->loadout && edit_slot < 6) {
        if (const auto& old = record->loadout->slots[edit_slot].part) {
          const std::size_t at = kPartStock + old->id;
          // When the fitted part's stock count is 9 or more and a different entry is chosen, the
          // player is asked first. The take-off entry counts as different, since nullopt never
          // equals an id.
          if (old->id < kFirstUnstockedPart && at < work.size() && work[at] >= kFullStockCount && chosen != old->id) {
            return ask_discard_part(rom, old->id, windows);
          }
        }
      }
      return apply_equip(rom, chosen.has_value(), chosen.value_or(0), false, windows);
    }
    case kCodeL:
      // At either end the page stays, with no sound, and only the pointed entry is refreshed.
      if (stock_page == 0) return draw_stock_list(rom, false, row, windows);
      windows.play_sound(kSongChange);
      --stock_page;
      return draw_stock_list(rom, true, row, windows);
    case kCodeR:
      if (stock_parts.size() < (stock_page + 1) * kStockRows) return draw_stock_list(rom, false, row, windows);
      windows.play_sound(kSongChange);
      ++stock_page;
      return draw_stock_list(rom, true, row, windows);
    case kCodeUp:
    case kCodeDown:
      return draw_stock_list(rom, false, cursor, windows);
    default:
      windows.play_sound(kSongCancel);
      return return_to_slot_list(rom, windows);
  }
}

base::Expected<void, ScriptError> Menu::ask_discard_part(formats::RomImage rom, std::uint16_t part, Windows& windows) {
  if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
  if (auto ran = run_script_in(rom, 149, kHelpWindow, windows); !ran) return ran;
  if (auto named = write_part_name(rom, part, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, 150, kHelpWindow, windows); !ran) return ran;
  return start_script(61, MenuState::of(MenuTag::EquipDiscard));
}

base::Expected<void, ScriptError> Menu::on_discard_answer(formats::RomImage rom, std::uint16_t code,
                                                          std::uint16_t cursor, Windows& windows) {
  // Only A on the first answer discards. A on any other answer goes back silently; other codes go
  // back with the cancel sound.
  if (code == kCodeA && cursor == 0) {
    const auto chosen = chosen_stock_part();
    return apply_equip(rom, chosen.has_value(), chosen.value_or(0), true, windows);
  }
  if (code != kCodeA) windows.play_sound(kSongCancel);
  const std::uint64_t row = stock_shown.value_or(0) % kStockRows;
  // Reset so draw_stock_list rewrites the help text that the question replaced.
  stock_shown.reset();
  return draw_stock_list(rom, false, row, windows);
}

base::Expected<void, ScriptError> Menu::apply_equip(formats::RomImage rom, bool has_new, std::uint16_t part,
                                                    bool discard, Windows& windows) {
  const TeamRecord* record = team_at_cursor();
  const std::uint8_t character = record != nullptr ? record->character : 0;
  // The stock and the slot move before the recalculation, which can still fail: work on a copy and
  // keep it only when the whole change went through.
  std::vector<std::uint8_t> changed = work;
  if (extraction::equip_part(rom, changed, character, static_cast<std::size_t>(edit_slot), has_new ? 1 : 0, part,
                             discard)) {
    work = std::move(changed);
    windows.play_sound(kSongEquipped);
    // teams is reread from the new work so the screens rebuilt next show the change.
    teams = read_party_teams(rom, work);
  } else {
    windows.play_sound(kSongRefused);
  }
  // The slot screen is rebuilt after both success and refusal.
  return return_to_slot_list(rom, windows);
}

base::Expected<void, ScriptError> Menu::return_to_slot_list(formats::RomImage rom, Windows& windows) {
  // Turns the preview off and forgets the stock cursor and blink before the member and slot
  // screens are rebuilt at the remembered page and row.
  parts_preview = 0;
  stock_shown.reset();
  remove_blink.reset();
  clear_page_markers(windows, kStockWindow);
  if (auto ran = run_scripts(rom, {10, 9, 0, 128}, windows); !ran) return ran;
  if (auto rows = write_member_page(rom, kMemberWindow, member_page, unit_cursor % kPageRows, windows); !rows) {
    return base::unexpected(std::move(rows.error()));
  }
  if (auto written = write_member_equipment(rom, false, windows); !written) return written;
  if (auto ran = run_scripts(rom, {28, 136}, windows); !ran) return ran;
  return draw_slot_list(rom, windows);
}

std::optional<SlotPreview> Menu::part_slot_preview(const std::optional<extraction::UnitLoadout>& loadout,
                                                   std::uint64_t a) const {
  const auto current = [&]() -> std::optional<std::uint16_t> {
    if (!loadout || a >= 6 || !loadout->slots[a].part) return std::nullopt;
    return loadout->slots[a].part->id;
  };
  // Slots other than the edited one show their fitted part. Slots 0 and 1 use placement 1, which
  // draw_unit_preview merges into the picture; slot 2 is drawn on its own layer.
  if (a != edit_slot) {
    const auto part = current();
    if (!part) return std::nullopt;
    return SlotPreview{a, *part, true, static_cast<std::uint8_t>(a <= 1 ? 1 : 0)};
  }
  // The edited slot shows nothing until a stock entry is pointed. A pointed stock entry shows its
  // part on its own layer, or nothing past the list.
  if (!stock_shown) return std::nullopt;
  if (*stock_shown >= 1) {
    const auto part = chosen_stock_part();
    if (!part) return std::nullopt;
    return SlotPreview{a, *part, true, 0};
  }
  const auto part = current();
  if (!part) return std::nullopt;
  bool shown = true;
  if (remove_blink) {
    // Hidden for 16 frames, shown for 16, and so on.
    const auto elapsed = static_cast<std::int32_t>(anim - *remove_blink);
    const std::int32_t q = elapsed / 16;
    shown = q > 0 && q % 2 == 1;
  }
  return SlotPreview{a, *part, shown, 0};
}

// Slots are visited 0 to 2, so draw_unit_preview handles them in that order.
std::vector<SlotPreview> Menu::collect_slot_previews(const std::optional<extraction::UnitLoadout>& loadout) const {
  std::vector<SlotPreview> previews;
  for (std::uint64_t a = 0; a < kEditableSlots; ++a) {
    if (auto found = part_slot_preview(loadout, a)) previews.push_back(*found);
  }
  return previews;
}

void Menu::refresh_unit_preview(formats::RomImage rom) {
  // With the preview off the picture is dropped, but the part sprite cache is kept.
  if (parts_preview == 0) {
    preview.reset();
    return;
  }
  if (const TeamRecord* record = team_at_cursor(); record != nullptr && record->loadout) {
    // Each (part, slot) sprite is read once and cached whatever the read returns, so a failed read
    // is not retried; the cache is never trimmed here.
    for (const SlotPreview& p : collect_slot_previews(record->loadout)) {
      const std::pair<std::uint16_t, std::uint64_t> key{p.part, p.slot};
      const bool cached =
          std::any_of(part_sprites.begin(), part_sprites.end(), [&](const auto& entry) { return entry.first == key; });
      if (!cached) {
        part_sprites.emplace_back(key,
                                  extraction::read_unit_battle_sprite(rom, p.part, static_cast<std::uint8_t>(p.slot)));
      }
    }
  }
  // The picture and anchors are rebuilt only when the kind changes.
  if (preview && preview->kind == parts_preview_kind) return;
  UnitPreview fresh;
  fresh.kind = parts_preview_kind;
  // read_picture_b takes an 8-bit kind, so kinds from 256 up get no picture.
  if (parts_preview_kind < 256)
    fresh.picture = extraction::read_picture_b(rom, static_cast<std::uint8_t>(parts_preview_kind));
  for (std::size_t i = 0; i < fresh.anchors.size(); ++i) {
    // Anchors with no pose keep their default value.
    if (const auto point = extraction::read_vorak_poses(rom, parts_preview_kind, i)) {
      fresh.anchors[i] = {static_cast<std::int16_t>(point->x), static_cast<std::int16_t>(point->y)};
    }
  }
  preview = std::move(fresh);
}

}  // namespace game
