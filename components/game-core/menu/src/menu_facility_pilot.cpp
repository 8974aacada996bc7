// The Vorak facility's pilot screens (shop step 19): the party characters with their units and
// bonuses, the units a character can take, the large-unit row warning, the before-and-after preview
// with its loadout pages, the questions about the present unit's parts, and the assignment itself.

#include <algorithm>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_party_units.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

namespace st = formats::state;

// kPane is window 1, used for the details and the preview. kNoFlags and kSigned are the flag bytes
// passed to put_number. kSigned is used only for the bonus values in the character details.
constexpr std::uint8_t kPane = 1;
constexpr std::uint8_t kNoFlags = 0;
constexpr std::uint8_t kSigned = 4;
// Tested in the byte at the start of each 4-byte character record.
constexpr std::uint8_t kOwnUnit = 0x08;
// Entries per page in both the character list and the unit list.
constexpr std::uint64_t kPage = 6;

// Screens of shop step 19.
constexpr std::uint64_t kCharacterList = 0;
// Each screen value is the low byte of step 19's payload.
constexpr std::uint64_t kReplaceQuestion = 1;
constexpr std::uint64_t kOwnUnitRefused = 2;
constexpr std::uint64_t kUnitList = 3;
constexpr std::uint64_t kTakeQuestion = 4;
constexpr std::uint64_t kTakenUnitRefused = 5;
constexpr std::uint64_t kRowWarning = 6;
constexpr std::uint64_t kPreview = 7;
constexpr std::uint64_t kLoadoutPage = 8;
constexpr std::uint64_t kAssignQuestion = 9;
constexpr std::uint64_t kPartsQuestionScreen = 10;
constexpr std::uint64_t kFullStockQuestionScreen = 11;
constexpr std::uint64_t kAssign = 12;

// Step 19 keeps the screen in its low byte and the page (a loadout page, a part index, or 1 when
// the present unit's parts go back to stock with the assignment) above it.
constexpr MenuState pilot_state(std::uint64_t step, std::uint64_t page = 0) noexcept { return {19, page << 8 | step}; }

bool owns_unit(std::span<const std::uint8_t> work, std::uint8_t character) {
  // Character 5 reads offset kCharacters+20. byte_or gives 0 outside work, so such a character
  // counts as not owning the unit.
  return (byte_or(work, st::kCharacters + 4u * character, 0) & kOwnUnit) != 0;
}

std::uint16_t kind_of(std::span<const std::uint8_t> work, std::uint8_t unit) {
  // Kind 0 is returned when the record does not read.
  const auto record = extraction::read_unit(work, unit);
  return record ? record->kind : 0;
}

// A stat word raised by its share as the recalculation adds it: modulo 2^16, read signed.
std::int32_t raised_word(std::uint16_t word, std::int32_t percent) {
  // The percent share is added in 32-bit unsigned arithmetic, cut to 16 bits and read as signed.
  // If the word is 0x7FF0 and percent16 returns 32, the sum is 0x8010, which shows as -32752.
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(word + static_cast<std::uint32_t>(extraction::percent16(word, percent))));
}

std::int32_t raised_hp(std::int32_t hp, std::int32_t percent) {
  // The addition is done unsigned, so a sum past the int32 range wraps instead of overflowing a
  // signed value.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(hp) +
                                   static_cast<std::uint32_t>(extraction::percent32(hp, percent)));
}

}  // namespace

std::optional<std::uint8_t> Menu::chosen_character() const {
  // Returns nullopt when page*6+cursor is past the end of the character list.
  const std::uint64_t index = shop->character_page * kPage + shop->character_cursor;
  return index < shop->characters.size() ? std::optional<std::uint8_t>(shop->characters[index]) : std::nullopt;
}

std::optional<std::uint8_t> Menu::chosen_unit() const {
  // The same bound applies over character_units, so an empty unit list always gives nullopt.
  const std::uint64_t index = shop->unit_page * kPage + shop->unit_cursor;
  return index < shop->character_units.size() ? std::optional<std::uint8_t>(shop->character_units[index])
                                              : std::nullopt;
}

// Rebuilds the character list from work. It clears the unit list, both views and row_check, and
// sets every page and cursor to 0 before drawing.
base::Expected<void, ScriptError> Menu::open_pilot_assignment(formats::RomImage rom, Windows& windows) {
  shop->characters = extraction::list_party_characters(work);
  shop->character_view = {};
  shop->unit_view = {};
  shop->row_check = {};
  shop->character_units.clear();
  shop->character_page = 0;
  shop->character_cursor = 0;
  shop->unit_page = 0;
  shop->unit_cursor = 0;
  if (auto ran = run_scripts(rom, {0, 11, 10, 9, 0, 70}, windows); !ran) return ran;
  return draw_character_list(rom, true, windows);
}

base::Expected<void, ScriptError> Menu::on_pilot_step(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                      Windows& windows) {
  // The screen sits in the low byte and the page in the bits above it, as packed by pilot_state.
  const std::uint64_t step = state.payload & 0xFF;
  const std::uint64_t page = state.payload >> 8;
  // Only A on row 0 is a yes. A on another row is a silent no.
  const bool yes = code == kCodeA && cursor == 0;
  // A no (or a cancel) on one of the questions; only a cancel plays the sound.
  const auto declined = [&] {
    if (code != kCodeA) windows.play_sound(kSongCancel);
  };
  switch (step) {
    case kCharacterList:
      return on_character_list(rom, code, cursor, windows);
    case kReplaceQuestion:
      // Script 0 runs before either answer is handled.
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      if (yes) return open_pilot_unit_list(rom, windows);
      declined();
      return draw_character_list(rom, true, windows);
    case kOwnUnitRefused:
      windows.play_sound(kSongContinue);
      return draw_character_list(rom, true, windows);
    case kUnitList:
      return on_pilot_unit_list(rom, code, cursor, windows);
    case kTakeQuestion:
    case kRowWarning:
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      // Both questions share this handler. A yes to taking a piloted unit goes on to the row
      // check. A yes to the row warning goes on to the preview.
      if (yes)
        return step == kTakeQuestion ? check_assignment_row(rom, windows) : open_assignment_preview(rom, windows);
      declined();
      return draw_pilot_unit_list(rom, true, windows);
    case kTakenUnitRefused:
      windows.play_sound(kSongContinue);
      return draw_pilot_unit_list(rom, true, windows);
    case kPreview:
      if (code == kCodeStart) {
        vorak_shown = 0;
        // Start opens loadout page 0. Any other code accepts the preview and asks the assignment
        // question.
        if (auto ran = run_scripts(rom, {9, 0, 269}, windows); !ran) return ran;
        return open_pilot_loadout_page(rom, 0, windows);
      }
      windows.play_sound(kSongContinue);
      if (auto ran = run_script(rom, 312, windows); !ran) return ran;
      return start_script(61, pilot_state(kAssignQuestion));
    case kLoadoutPage:
      if (code == kCodeA && page + 1 < kLoadoutPages) return open_pilot_loadout_page(rom, page + 1, windows);
      // The page is clamped to the last loadout page before closing, as on the build screen.
      if (auto closed = close_loadout_pages(rom, std::min(page, kLoadoutPages - 1), code, windows); !closed) {
        return closed;
      }
      // This redraws the preview without the scripts that open_assignment_preview runs first.
      return show_assignment_preview(rom, windows);
    case kAssignQuestion: {
      if (!yes) {
        declined();
        return refresh_character_list(rom, windows);
      }
      const auto character = chosen_character();
      // Without a chosen character, present is kNoUnit. The assignment is then confirmed with
      // script 313 and page 0, so no parts are returned.
      const std::uint8_t present = character ? facility_character_unit(work, *character) : kNoUnit;
      if (present != kNoUnit && !extraction::list_slot_parts(work, present).empty()) {
        vorak_shown = 0;
        if (auto ran = run_scripts(rom, {9, 314}, windows); !ran) return ran;
        // The present unit still has slot parts, so the player is asked what to do with them
        // before the assignment.
        return start_script(62, pilot_state(kPartsQuestionScreen));
      }
      return start_script_in(313, kHelpWindow, pilot_state(kAssign));
    }
    // Row 0 of this question keeps the parts on the unit; any other row returns them.
    case kPartsQuestionScreen:
      // Row 0 confirms with page 0, so the parts stay fitted. Any other row scans the parts from
      // index 0.
      if (cursor != 0) return return_character_unit_parts(rom, 0, windows);
      return start_script_in(315, kHelpWindow, pilot_state(kAssign));
    case kFullStockQuestionScreen:
      // Row 0 resumes the scan after part j. Any other row assigns with page 0, so none of the
      // parts are returned.
      if (cursor == 0) return return_character_unit_parts(rom, page + 1, windows);
      return start_script_in(315, kHelpWindow, pilot_state(kAssign));
    case kAssign:
      // Page 1 is set only when return_character_unit_parts finished its scan.
      return assign_chosen_unit(rom, page == 1, windows);
    default:
      return {};
  }
}

// A on a character without a unit goes straight to the unit list. A character with a unit gets a
// message naming them and the unit, then either a refusal when they own it or the replace
// question. There is no separate B case: every unlisted code leaves for the facility menu.
base::Expected<void, ScriptError> Menu::on_character_list(formats::RomImage rom, std::uint16_t code,
                                                          std::uint16_t cursor, Windows& windows) {
  switch (code) {
    case kCodeA: {
      const auto character = chosen_character();
      if (!character) return draw_character_list(rom, false, windows);
      const std::uint8_t unit = facility_character_unit(work, *character);
      if (unit == kNoUnit) return open_pilot_unit_list(rom, windows);
      const bool own = owns_unit(work, *character);
      if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
      // The refusal sound plays before the message is written.
      if (own) windows.play_sound(kSongRefused);
      if (auto named = write_character_name(rom, *character, kHelpWindow, windows); !named) return named;
      if (auto ran = run_script_in(rom, 289, kHelpWindow, windows); !ran) return ran;
      if (auto named = write_kind_name(rom, kind_of(work, unit), kHelpWindow, windows); !named) return named;
      if (own) return start_script_in(291, kHelpWindow, pilot_state(kOwnUnitRefused));
      if (auto ran = run_script_in(rom, 290, kHelpWindow, windows); !ran) return ran;
      return start_script_in(61, kHelpWindow, pilot_state(kReplaceQuestion));
    }
    case kCodeL:
    case kCodeR:
      turn_list_page(code == kCodeR, shop->character_page, shop->characters.size(), kPage, windows);
      return draw_character_list(rom, false, windows);
    case kCodeUp:
    case kCodeDown:
      shop->character_cursor = cursor;
      return draw_character_list(rom, false, windows);
    default:
      windows.play_sound(kSongCancel);
      if (auto ran = run_scripts(rom, {11, 10, 9, 0}, windows); !ran) return ran;
      return return_to_facility_menu_with_money(rom, windows);
  }
}

base::Expected<void, ScriptError> Menu::on_pilot_unit_list(formats::RomImage rom, std::uint16_t code,
                                                           std::uint16_t cursor, Windows& windows) {
  switch (code) {
    case kCodeA: {
      const auto unit = chosen_unit();
      if (!unit) return draw_pilot_unit_list(rom, false, windows);
      // A unit piloted by someone else names that pilot and asks whether to take it. An unpiloted
      // unit goes straight to the row check.
      if (const auto pilot = extraction::character_of_unit(work, *unit)) {
        return name_pilot_and_unit(rom, *pilot, *unit, kTakeQuestion, kTakenUnitRefused, windows);
      }
      return check_assignment_row(rom, windows);
    }
    case kCodeL:
    case kCodeR:
      turn_list_page(code == kCodeR, shop->unit_page, shop->character_units.size(), kPage, windows);
      return draw_pilot_unit_list(rom, false, windows);
    case kCodeUp:
    case kCodeDown:
      shop->unit_cursor = cursor;
      return draw_pilot_unit_list(rom, false, windows);
    case kCodeStart:
      // Start opens the unit's status screen with kFromPilots as the return code.
      if (const auto unit = chosen_unit()) return open_unit_status(rom, *unit, kFromPilots, windows);
      return draw_pilot_unit_list(rom, false, windows);
    default:
      // Every other code goes back to the character list, rebuilt from work.
      windows.play_sound(kSongCancel);
      vorak_shown = 0;
      if (auto ran = run_script(rom, 11, windows); !ran) return ran;
      return refresh_character_list(rom, windows);
  }
}

// ask and refused are the steps to wait in after the message. A pilot who owns the unit gets the
// refusal, and anyone else gets the question.
base::Expected<void, ScriptError> Menu::name_pilot_and_unit(formats::RomImage rom, std::uint8_t pilot,
                                                            std::uint8_t unit, std::uint64_t ask, std::uint64_t refused,
                                                            Windows& windows) {
  const std::uint16_t kind = kind_of(work, unit);
  if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
  if (owns_unit(work, pilot)) {
    windows.play_sound(kSongRefused);
    if (auto named = write_character_name(rom, pilot, kHelpWindow, windows); !named) return named;
    if (auto ran = run_script_in(rom, 289, kHelpWindow, windows); !ran) return ran;
    if (auto named = write_kind_name(rom, kind, kHelpWindow, windows); !named) return named;
    return start_script_in(291, kHelpWindow, pilot_state(refused));
  }
  if (auto named = write_kind_name(rom, kind, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, 295, kHelpWindow, windows); !ran) return ran;
  if (auto named = write_character_name(rom, pilot, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, 296, kHelpWindow, windows); !ran) return ran;
  return start_script(61, pilot_state(ask));
}

// The list is rebuilt from work because an assignment may have changed it. Only the view is reset,
// so the page and cursor stay.
base::Expected<void, ScriptError> Menu::refresh_character_list(formats::RomImage rom, Windows& windows) {
  vorak_shown = 0;
  if (auto ran = run_scripts(rom, {9, 0, 70}, windows); !ran) return ran;
  shop->characters = extraction::list_party_characters(work);
  shop->character_view = {};
  return draw_character_list(rom, true, windows);
}

// Writes the kind name of the character's unit. Script 292 is written instead when there is no
// unit or its record does not read.
base::Expected<void, ScriptError> Menu::write_unit_line(formats::RomImage rom, std::uint8_t character,
                                                        Windows& windows) {
  if (auto ran = run_scripts(rom, {0, 25, 288}, windows); !ran) return ran;
  const std::uint8_t unit = facility_character_unit(work, character);
  if (const auto record = unit != kNoUnit ? extraction::read_unit(work, unit) : std::nullopt) {
    return write_kind_name(rom, record->kind, kHelpWindow, windows);
  }
  return run_script_in(rom, 292, kHelpWindow, windows);
}

base::Expected<void, ScriptError> Menu::draw_character_list(formats::RomImage rom, bool flag, Windows& windows) {
  // The flag rewrites the unit line of the entry whose details already stand.
  const std::uint64_t index = shop->character_page * kPage + shop->character_cursor;
  // The line is rewritten only when the details on screen belong to this same index on this same
  // page.
  if (flag && index < shop->characters.size() && shop->character_view.details_shown == index &&
      shop->character_view.drawn_page == shop->character_page) {
    if (auto written = write_unit_line(rom, shop->characters[index], windows); !written) return written;
  }
  return draw_facility_list(
      rom,
      FacilityList{
          .entries = shop->characters,
          .page = shop->character_page,
          .cursor = shop->character_cursor,
          .view = shop->character_view,
          .page_size = kPage,
          .names = FacilityList::Names::Characters,
          .clear = [] { return base::Expected<void, ScriptError>{}; },
          .details = [&](std::uint8_t c) -> base::Expected<void, ScriptError> {
            if (auto written = write_unit_line(rom, c, windows); !written) return written;
            // Scripts 1 and 2 run only when character_view.details_shown is nonzero.
            if (shop->character_view.details_shown) {
              if (auto ran = run_scripts(rom, {1, 2}, windows); !ran) return ran;
            }
            const extraction::MemberBonusRow bonuses =
                extraction::read_member_bonus_row(rom, work, c).value_or(extraction::MemberBonusRow{});
            if (auto ran = run_script(rom, 26, windows); !ran) return ran;
            if (auto named = write_character_name(rom, c, kPane, windows); !named) return named;
            // Each bonus i gets its label from script 71+i and is shown three digits wide with
            // kSigned.
            for (std::size_t i = 0; i < bonuses.size(); ++i) {
              windows.line_break(kPane);
              if (auto ran = run_script_in(rom, 71 + i, kPane, windows); !ran) return ran;
              windows.put_number(kPane, bonuses[i], 3, kSigned);
              if (auto ran = run_script_in(rom, 39, kPane, windows); !ran) return ran;
            }
            // Each character has its own script: character 4 runs script 339.
            return run_script(rom, 335 + std::uint64_t{c}, windows);
          },
          .waiting = 35,
          .next = pilot_state(kCharacterList),
      },
      windows);
}

// Lists every unit except the chosen character's own and resets the list's view, page, cursor and
// row_check.
base::Expected<void, ScriptError> Menu::open_pilot_unit_list(formats::RomImage rom, Windows& windows) {
  const auto character = chosen_character();
  if (!character) return {};
  shop->character_units = extraction::list_units_except_character(work, *character);
  shop->unit_view = {};
  shop->unit_page = 0;
  shop->unit_cursor = 0;
  shop->row_check = {};
  if (auto ran = run_scripts(rom, {11, 10, 9, 0, 293}, windows); !ran) return ran;
  return draw_pilot_unit_list(rom, true, windows);
}

base::Expected<void, ScriptError> Menu::draw_pilot_unit_list(formats::RomImage rom, bool opening, Windows& windows) {
  // The header naming the character is written only on opening, and only when a character is
  // chosen.
  if (const auto character = chosen_character(); opening && character) {
    if (auto ran = run_script(rom, 25, windows); !ran) return ran;
    if (auto named = write_character_name(rom, *character, kHelpWindow, windows); !named) return named;
    if (auto ran = run_script_in(rom, 294, kHelpWindow, windows); !ran) return ran;
    if (auto ran = run_script(rom, 28, windows); !ran) return ran;
  }
  return draw_facility_list(rom,
                            FacilityList{
                                .entries = shop->character_units,
                                .page = shop->unit_page,
                                .cursor = shop->unit_cursor,
                                .view = shop->unit_view,
                                .page_size = kPage,
                                .names = FacilityList::Names::Units,
                                .clear =
                                    [&] {
                                      vorak_shown = 0;
                                      return run_script(rom, 1, windows);
                                    },
                                .details =
                                    [&](std::uint8_t u) {
                                      // The sprite is cached before the details are shown.
                                      cache_unit_sprite(rom, kind_of(work, u));
                                      return show_unit_details(rom, u, kPane, windows);
                                    },
                                .waiting = 36,
                                .next = pilot_state(kUnitList),
                            },
                            windows);
}

// Resets only the view. The page and cursor are kept.
base::Expected<void, ScriptError> Menu::return_to_pilot_unit_list(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script(rom, 293, windows); !ran) return ran;
  shop->unit_view = {};
  return draw_pilot_unit_list(rom, true, windows);
}

// Stores the code and slot in row_check, which assign_chosen_unit reads later. Code 2 goes
// straight to the preview. Code 1 writes a warning naming the character, and any other code writes
// script 299. Both then wait on the row warning question.
base::Expected<void, ScriptError> Menu::check_assignment_row(formats::RomImage rom, Windows& windows) {
  const auto character = chosen_character();
  const auto unit = chosen_unit();
  if (!character || !unit) return {};
  const extraction::LargeUnitRowCheck check = extraction::check_large_unit_row(work, *character, *unit);
  shop->row_check = RowCheck{check.code, check.slot};
  if (check.code == 2) return open_assignment_preview(rom, windows);
  if (auto ran = run_script_in(rom, 297, kHelpWindow, windows); !ran) return ran;
  if (check.code == 1) {
    if (auto named = write_character_name(rom, *character, kHelpWindow, windows); !named) return named;
    if (auto ran = run_script_in(rom, 298, kHelpWindow, windows); !ran) return ran;
  } else if (auto ran = run_script_in(rom, 299, kHelpWindow, windows); !ran) {
    return ran;
  }
  return start_script(61, pilot_state(kRowWarning));
}

base::Expected<void, ScriptError> Menu::open_assignment_preview(formats::RomImage rom, Windows& windows) {
  vorak_shown = 0;
  // vorak_shown is cleared before scripts 11, 9 and 0 run, and the preview sets it again.
  if (auto ran = run_scripts(rom, {11, 9, 0}, windows); !ran) return ran;
  return show_assignment_preview(rom, windows);
}

base::Expected<void, ScriptError> Menu::show_assignment_preview(formats::RomImage rom, Windows& windows) {
  const auto character = chosen_character();
  const auto unit = chosen_unit();
  // If any read fails, including the stats without a pilot below, it returns without starting a
  // wait.
  if (!character || !unit) return {};
  const auto record = extraction::read_unit(work, *unit);
  if (!record) return {};
  // A piloted unit is shown as it would be without its present pilot's bonuses.
  extraction::UnitStats shown{record->max_hp, record->max_ep, record->stat_a, record->stat_b, record->size};
  if (extraction::character_of_unit(work, *unit)) {
    const auto without = extraction::unit_stats_without_pilot(rom, work, *unit);
    if (!without) return {};
    shown = *without;
  }
  const extraction::MemberBonusRow bonuses =
      extraction::read_member_bonus_row(rom, work, *character).value_or(extraction::MemberBonusRow{});
  // The bonuses are taken by index: 0 for HP, 3 for stat_a and 2 for stat_b.
  const std::int32_t hp_bonus = bonuses[0];
  const std::int32_t first_bonus = bonuses[3];
  const std::int32_t second_bonus = bonuses[2];

  if (auto ran = run_script(rom, 306, windows); !ran) return ran;
  if (auto named = write_kind_name(rom, record->kind, kPane, windows); !named) return named;
  // The size line script is chosen by offset from the shown stats: size 1 runs script 89.
  if (auto ran = run_script_in(rom, 88 + std::uint64_t{shown.size}, kPane, windows); !ran) return ran;
  windows.line_break(kPane);
  if (auto ran = run_script_in(rom, 307, kPane, windows); !ran) return ran;
  if (auto row = show_stat_row(rom, shown.max_hp, 5, hp_bonus, raised_hp(shown.max_hp, hp_bonus), false, windows);
      !row) {
    return row;
  }
  windows.line_break(kPane);
  if (auto ran = run_script_in(rom, 308, kPane, windows); !ran) return ran;
  // EP is printed twice, unchanged, with six runs of script 42 and script 148 between them. No
  // bonus is applied to it.
  windows.put_number(kPane, shown.max_ep, 5, kNoFlags);
  for (int i = 0; i < 6; ++i) {
    if (auto ran = run_script_in(rom, 42, kPane, windows); !ran) return ran;
  }
  if (auto ran = run_script_in(rom, 148, kPane, windows); !ran) return ran;
  windows.put_number(kPane, shown.max_ep, 5, kNoFlags);
  windows.line_break(kPane);
  if (auto ran = run_script_in(rom, 309, kPane, windows); !ran) return ran;
  const std::int32_t first = static_cast<std::int16_t>(shown.stat_a);
  // stat_a is shown signed and five digits wide. stat_b below uses four digits and the framed
  // layout.
  if (auto row = show_stat_row(rom, first, 5, first_bonus, raised_word(shown.stat_a, first_bonus), false, windows);
      !row) {
    return row;
  }
  windows.line_break(kPane);
  if (auto ran = run_script_in(rom, 310, kPane, windows); !ran) return ran;
  const std::int32_t second = static_cast<std::int16_t>(shown.stat_b);
  if (auto row = show_stat_row(rom, second, 4, second_bonus, raised_word(shown.stat_b, second_bonus), true, windows);
      !row) {
    return row;
  }
  cache_unit_sprite(rom, record->kind);
  // vorak_shown and vorak_kind are set only after every row has been written. After that the
  // preview waits in kPreview.
  vorak_shown = 1;
  vorak_kind = static_cast<std::int16_t>(record->kind);
  if (auto ran = run_script(rom, 311, windows); !ran) return ran;
  return start_script(38, pilot_state(kPreview));
}

// Writes the value, the percent five digits wide, and the raised value after script 148. framed
// adds script 39 after the value and again after the raised value.
base::Expected<void, ScriptError> Menu::show_stat_row(formats::RomImage rom, std::int32_t value, std::uint8_t digits,
                                                      std::int32_t percent, std::int32_t raised, bool framed,
                                                      Windows& windows) {
  windows.put_number(kPane, value, digits, kNoFlags);
  if (framed) {
    if (auto ran = run_script_in(rom, 39, kPane, windows); !ran) return ran;
  }
  windows.put_number(kPane, percent, 5, kNoFlags);
  if (auto ran = run_script_in(rom, 39, kPane, windows); !ran) return ran;
  if (auto ran = run_script_in(rom, 148, kPane, windows); !ran) return ran;
  windows.put_number(kPane, raised, digits, kNoFlags);
  if (framed) return run_script_in(rom, 39, kPane, windows);
  return {};
}

base::Expected<void, ScriptError> Menu::open_pilot_loadout_page(formats::RomImage rom, std::uint64_t page,
                                                                Windows& windows) {
  const auto character = chosen_character();
  const auto unit = chosen_unit();
  if (!character || !unit) return {};
  const auto loadout = extraction::read_unit_loadout_with(rom, work, *unit, *character);
  // A loadout that does not read returns without starting a wait.
  if (!loadout) return {};
  return show_loadout_page(rom, *loadout, page, pilot_state(kLoadoutPage, page), windows);
}

// Scans the present unit's slot parts from index first. It stops at the first part whose stock is
// above kFullStock and asks about it. If no such part remains, it assigns with page 1, so the
// parts go back to stock.
base::Expected<void, ScriptError> Menu::return_character_unit_parts(formats::RomImage rom, std::uint64_t first,
                                                                    Windows& windows) {
  const auto character = chosen_character();
  const std::uint8_t unit = character ? facility_character_unit(work, *character) : kNoUnit;
  // Without a present unit, there are no parts to return, and page 0 is used.
  if (unit == kNoUnit) return start_script_in(313, kHelpWindow, pilot_state(kAssign));
  const std::vector<std::uint16_t> parts = extraction::list_slot_parts(work, unit);
  for (std::uint64_t j = first; j < parts.size(); ++j) {
    const std::uint16_t part = parts[j];
    // Part ids above kLastStockedPart are skipped. byte_or gives 0 outside work, so such a stock
    // never counts as over kFullStock.
    if (part > kLastStockedPart || byte_or(work, kPartStock + part, 0) <= kFullStock) continue;
    if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
    if (auto ran = run_script_in(rom, 149, kHelpWindow, windows); !ran) return ran;
    if (auto named = write_part_name(rom, part, kHelpWindow, windows); !named) return named;
    if (auto ran = run_script_in(rom, 150, kHelpWindow, windows); !ran) return ran;
    // j is kept as the page so that a yes resumes at j+1. If parts 1 and 3 are over full stock,
    // the first question carries page 1, the yes scans from 2, and the next question carries page
    // 3.
    return start_script(62, pilot_state(kFullStockQuestionScreen, j));
  }
  // The parts go back to stock with the assignment, so that a refused assignment keeps them fitted.
  return start_script_in(316, kHelpWindow, pilot_state(kAssign, 1));
}

// Works on a copy of work. The steps run in order: unequip the present unit's parts when asked,
// clear the row check's slot, unassign the present unit, free the chosen unit from its other
// pilots, assign it, then place the character.
base::Expected<void, ScriptError> Menu::assign_chosen_unit(formats::RomImage rom, bool return_parts, Windows& windows) {
  const auto character = chosen_character();
  const auto unit = chosen_unit();
  if (!character || !unit) return refresh_character_list(rom, windows);
  // Every change is made on a copy and kept only whole: a recalculation that fails half-way leaves
  // the party as it was.
  std::vector<std::uint8_t> copy = work;
  const std::uint8_t present = facility_character_unit(copy, *character);
  if (return_parts && present != kNoUnit) extraction::unequip_slot_parts(copy, present);
  const RowCheck check = shop->row_check;
  // A row check result of 0 or 1 frees the slot that check_large_unit_row reported.
  if (check.result == 0 || check.result == 1) extraction::clear_formation_slot(copy, check.slot);
  // A character with no present unit counts as already unassigned.
  bool done = present == kNoUnit || extraction::unassign_unit(rom, copy, *character);
  // A broken save may have put several characters on the unit: it goes to the chosen one alone, and
  // not at all when one of them owns it. Each pass frees one character, so the loop ends.
  while (done) {
    const auto pilot = extraction::character_of_unit(copy, *unit);
    if (!pilot) break;
    done = !owns_unit(copy, *pilot) && extraction::unassign_unit(rom, copy, *pilot);
  }
  done = done && extraction::assign_unit(rom, copy, *character, *unit);
  // The character goes to the middle slot of the slot's group of three: slot 7 gives 7/3*3+1 = 7,
  // and slot 5 gives 5/3*3+1 = 4.
  if (done && check.result == 0) extraction::place_in_formation(copy, check.slot / 3 * 3 + 1, *character);
  if (done) {
    work = std::move(copy);
  } else {
    windows.play_sound(kSongRefused);
  }
  // The character list is refreshed whether or not the assignment went through.
  return refresh_character_list(rom, windows);
}

}  // namespace game
