// The Vorak facility's build screen (facility step 17): the kind list with its requirements, the
// kind's summary and default loadout pages, the material unit list, the build question and the
// build itself.

#include <algorithm>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_party_units.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_lists.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

namespace st = formats::state;

// Window numbers for the run_script_in, put_number and line_break calls: the kind summary is
// written to window 1, and the kind list's requirement details go to window 2.
constexpr std::uint8_t kSummaryWindow = 1;
constexpr std::uint8_t kDetailsWindow = 2;
// Kind list entries per page: with kind_page 2 and kind_cursor 3, kind_under_cursor reads entry
// 2*4+3 = 11.
constexpr std::uint64_t kKindPage = 4;
// Material list entries per page, used the same way in on_material_list: page 1, cursor 2 reads
// entry 8.
constexpr std::uint64_t kMaterialPage = 6;
// Loadout pages run from 0 to 5. In kKindLoadout, A opens the next page while page+1 < 6, so A on
// page 5 closes the pages instead.
constexpr std::uint64_t kLoadoutPageCount = 6;
// The result of check_vorak_build is masked with this, so only these three refusal bits stop a
// build. Any other bits it returns are ignored by on_kind_chosen.
constexpr std::uint32_t kAnyRefusal =
    extraction::kBuildTooExpensive | extraction::kBuildNoMaterial | extraction::kBuildNoCore;
constexpr std::uint8_t kFromMaterials = 0;  // the unit status screen's return code

// The build screen's steps.
constexpr std::uint64_t kKindList = 0;
// Each step value is the low byte of the build screen's payload, and on_build_step switches on it.
constexpr std::uint64_t kKindChosen = 1;
constexpr std::uint64_t kKindLoadout = 2;
constexpr std::uint64_t kRefused = 3;
constexpr std::uint64_t kMaterialList = 4;
constexpr std::uint64_t kTakePiloted = 5;
constexpr std::uint64_t kOwnUnitNotice = 6;
constexpr std::uint64_t kBuildQuestion = 7;
constexpr std::uint64_t kAfterBuild = 8;
constexpr std::uint64_t kStorageFull = 9;

// The step in the low byte, the loadout page above it.
constexpr MenuState build_state(std::uint64_t step, std::uint64_t page = 0) noexcept {
  // Example: build_state(kKindLoadout, 3) gives payload 3<<8|2 = 0x302. The step must stay below
  // 256 so that it does not spill into the page bits.
  return {kBuildScreen, page << 8 | step};
}

}  // namespace

// Returns nullopt when page and cursor point past the end, as on an empty list or a short last
// page. Callers then return without drawing or starting a wait.
std::optional<std::uint8_t> Menu::kind_under_cursor() const {
  const std::uint64_t index = shop->kind_page * kKindPage + shop->kind_cursor;
  return index < shop->kinds.size() ? std::optional<std::uint8_t>(shop->kinds[index]) : std::nullopt;
}

// Rebuilds the kind list from the work state on each opening and resets both lists' pages, cursors
// and views and the material choice, so nothing from an earlier visit carries over. The list is
// drawn only after the scripts have run.
base::Expected<void, ScriptError> Menu::open_build_screen(formats::RomImage rom, Windows& windows) {
  shop->kinds.clear();
  // Each id is narrowed to 8 bits by the cast.
  for (const std::uint16_t kind : collect_present_ids_13282(work))
    shop->kinds.push_back(static_cast<std::uint8_t>(kind));
  shop->kinds_view = {};
  shop->material_view = {};
  shop->materials.clear();
  shop->kind_page = shop->kind_cursor = shop->material_page = shop->material_cursor = 0;
  shop->material_chosen = false;
  // The scripts run in order. The first error is returned, and the list is not drawn.
  if (auto ran = run_scripts(rom, {0, 11, 10, 0, 272, 273}, windows); !ran) return ran;
  return draw_kind_list(rom, windows);
}

// Dispatches one input on the build screen. Code is the button, and value is the row or cursor
// that the waiting script reports. Each branch ends in a draw or a started script, and that call
// sets the next state.
base::Expected<void, ScriptError> Menu::on_build_step(formats::RomImage rom, std::uint64_t step, std::uint64_t page,
                                                      std::uint16_t code, std::uint16_t value, Windows& windows) {
  switch (step) {
    case kKindList:
      switch (code) {
        case kCodeB:
          windows.play_sound(kSongCancel);
          if (auto ran = run_scripts(rom, {11, 10, 0}, windows); !ran) return ran;
          return return_to_facility_menu(rom, windows);
        case kCodeA:
          // The summary drawn by show_kind_chosen sets vorak_shown back to 1.
          vorak_shown = 0;
          if (auto ran = run_scripts(rom, {11, 10, 9, 0}, windows); !ran) return ran;
          return show_kind_chosen(rom, windows);
        case kCodeL:
        case kCodeR:
          // R turns forward and L back, bounded by the number of kinds and the page size. The list
          // is redrawn afterwards.
          turn_list_page(code == kCodeR, shop->kind_page, shop->kinds.size(), kKindPage, windows);
          return draw_kind_list(rom, windows);
        case kCodeUp:
        case kCodeDown:
          // The cursor is taken as reported and is not checked here. kind_under_cursor bounds it
          // whenever it is used.
          shop->kind_cursor = value;
          return draw_kind_list(rom, windows);
        default:
          // Any other code redraws the list, which keeps the screen waiting in kKindList.
          return draw_kind_list(rom, windows);
      }
    case kKindChosen:
      // On the chosen summary, A tries the build and Start opens loadout page 0. Every other code
      // cancels back to the kind list.
      if (code == kCodeA) return on_kind_chosen(rom, windows);
      if (code == kCodeStart) {
        vorak_shown = 0;
        if (auto ran = run_scripts(rom, {9, 0, 269}, windows); !ran) return ran;
        return open_kind_loadout_page(rom, 0, windows);
      }
      windows.play_sound(kSongCancel);
      return leave_to_kind_list(rom, windows);
    case kKindLoadout:
      // std::min clamps the page taken from the payload, so close_loadout_pages never gets a page
      // above 5. After closing, the summary is shown again.
      if (code == kCodeA && page + 1 < kLoadoutPageCount) return open_kind_loadout_page(rom, page + 1, windows);
      if (auto closed = close_loadout_pages(rom, std::min(page, kLoadoutPageCount - 1), code, windows); !closed) {
        return closed;
      }
      return show_kind_chosen(rom, windows);
    case kRefused:
    case kAfterBuild:
      windows.play_sound(kSongContinue);
      // The bounds check on work comes first, so a work buffer too short to hold the count is
      // treated as storage not full. Only when the unit count has reached kUnitStorage does the
      // storage-full message replace the kind list.
      if (st::kUnitCount >= work.size() || work[st::kUnitCount] < kUnitStorage) return leave_to_kind_list(rom, windows);
      vorak_shown = 0;
      if (auto ran = run_scripts(rom, {9, 0}, windows); !ran) return ran;
      return start_script(261, build_state(kStorageFull));
    case kMaterialList:
      return on_material_list(rom, code, value, windows);
    case kTakePiloted:
      // Value 0 is the first row of the question. A on row 0 takes the piloted unit and moves on
      // to the build question. A on another row redraws the material list without a sound, and any
      // other code plays the cancel sound first.
      if (code == kCodeA && value == 0) {
        if (auto ran = run_script(rom, 0, windows); !ran) return ran;
        return ask_build_after_material(rom, windows);
      }
      if (code != kCodeA) windows.play_sound(kSongCancel);
      return draw_material_list(rom, true, windows);
    case kOwnUnitNotice:
      // The notice only waits to be acknowledged, then reopens the material list with its header.
      windows.play_sound(kSongContinue);
      return draw_material_list(rom, true, windows);
    case kBuildQuestion:
      return on_build_answer(rom, code, value, windows);
    case kStorageFull:
      // Unlike a refusal, a full storage leaves the build screen entirely for the facility menu.
      windows.play_sound(kSongContinue);
      if (auto ran = run_scripts(rom, {0, 11, 10, 0}, windows); !ran) return ran;
      return return_to_facility_menu(rom, windows);
    // An unknown step does nothing and starts no wait.
    default:
      return {};
  }
}

// For the entry under the cursor, the details callback runs script 27 and writes that kind's
// requirements into window 2. next keeps the step at kKindList, so the next input returns to the
// first case of on_build_step.
base::Expected<void, ScriptError> Menu::draw_kind_list(formats::RomImage rom, Windows& windows) {
  return draw_facility_list(rom,
                            FacilityList{
                                .entries = shop->kinds,
                                .page = shop->kind_page,
                                .cursor = shop->kind_cursor,
                                .view = shop->kinds_view,
                                .page_size = kKindPage,
                                .names = FacilityList::Names::Kinds,
                                .force = false,
                                .clear = [&] { return run_script(rom, 2, windows); },
                                .details = [&](std::uint8_t kind) -> base::Expected<void, ScriptError> {
                                  if (auto ran = run_script(rom, 27, windows); !ran) return ran;
                                  return write_vorak_requirements(rom, kind, kDetailsWindow, windows);
                                },
                                .waiting = 35,
                                .next = build_state(kKindList),
                            },
                            windows);
}

// Returns success without drawing when no kind is under the cursor or its base stats do not read.
// Callers therefore go on with their scripts either way.
base::Expected<void, ScriptError> Menu::show_kind_summary(formats::RomImage rom, Windows& windows) {
  const auto kind = kind_under_cursor();
  if (!kind) return {};
  const auto base = extraction::read_vorak_base_stats(rom, *kind);
  if (!base) return {};
  if (auto ran = run_scripts(rom, {274, 26}, windows); !ran) return ran;
  if (auto named = write_kind_name(rom, *kind, kSummaryWindow, windows); !named) return named;
  // Picks the size line by offset: a base size of 2 runs script 90.
  if (auto ran = run_script_in(rom, 88 + std::uint64_t{base->size}, kSummaryWindow, windows); !ran) return ran;
  windows.line_break(kSummaryWindow);
  // The stat words are signed: a negative one shows its minus sign.
  const std::int32_t rows[] = {base->base_hp, base->base_ep, static_cast<std::int16_t>(base->stat_a)};
  // Rows 0 to 2 take their labels from scripts 81, 82 and 83, and their values are four digits
  // wide.
  for (std::size_t i = 0; i < 3; ++i) {
    if (auto ran = run_script_in(rom, 81 + i, kSummaryWindow, windows); !ran) return ran;
    windows.put_number(kSummaryWindow, rows[i], 4, kSpaces);
    windows.line_break(kSummaryWindow);
  }
  if (auto ran = run_script_in(rom, 84, kSummaryWindow, windows); !ran) return ran;
  // stat_b is reinterpreted as signed in the same way, so a word of 0xFFF6 prints as -10 in three
  // digits.
  windows.put_number(kSummaryWindow, static_cast<std::int16_t>(base->stat_b), 3, kSpaces);
  if (auto ran = run_script_in(rom, 39, kSummaryWindow, windows); !ran) return ran;
  cache_unit_sprite(rom, *kind);
  // These two fields are set only after the whole summary has been written. A failing script above
  // leaves them unchanged.
  vorak_shown = 1;
  vorak_kind = static_cast<std::int16_t>(*kind);
  return {};
}

// The summary of the kind under the cursor, waiting for A (build) or Start (its loadout).
base::Expected<void, ScriptError> Menu::show_kind_chosen(formats::RomImage rom, Windows& windows) {
  // A summary that drew nothing still lets the wait start, so the screen does not stall.
  if (auto shown = show_kind_summary(rom, windows); !shown) return shown;
  if (auto ran = run_scripts(rom, {24, 275}, windows); !ran) return ran;
  return start_script(38, build_state(kKindChosen));
}

base::Expected<void, ScriptError> Menu::open_kind_loadout_page(formats::RomImage rom, std::uint64_t page,
                                                               Windows& windows) {
  const auto kind = kind_under_cursor();
  // No kind under the cursor returns without starting a wait.
  if (!kind) return {};
  // A loadout that does not read keeps the summary standing rather than a screen without a wait.
  const auto loadout = extraction::read_vorak_default_loadout(rom, *kind);
  if (!loadout) return show_kind_chosen(rom, windows);
  // The page goes into the state, so the kKindLoadout case knows which page is open.
  return show_loadout_page(rom, *loadout, page, build_state(kKindLoadout, page), windows);
}

// The order matters. Refusals are checked first. A kind without a material rule, or without
// readable requirements, goes straight to the build question. Otherwise the material unit list
// opens.
base::Expected<void, ScriptError> Menu::on_kind_chosen(formats::RomImage rom, Windows& windows) {
  windows.play_sound(kSongContinue);
  const auto kind = kind_under_cursor();
  if (!kind) return {};
  const std::uint32_t refused = extraction::check_vorak_build(rom, work, status.money, *kind) & kAnyRefusal;
  if (refused != 0) {
    windows.play_sound(kSongRefused);
    if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
    // One message script runs per refusal bit set, in the order given by build_refusal_messages.
    for (const std::uint16_t n : build_refusal_messages(refused)) {
      if (auto ran = run_script(rom, n, windows); !ran) return ran;
    }
    return start_script(286, build_state(kRefused));
  }
  const auto requirements = extraction::read_vorak_requirements(rom, *kind);
  if (!requirements || requirements->material_rule == 0) {
    // With material_chosen false, the build needs no material, and a no to the build question
    // returns to the kind list.
    shop->material_chosen = false;
    return ask_build_question(rom, windows);
  }
  vorak_shown = 0;
  if (auto ran = run_scripts(rom, {9, 0}, windows); !ran) return ran;
  std::vector<std::uint8_t> units = extraction::list_material_units(rom, work, *kind);
  // Sprites are cached for every listed unit before drawing. A unit whose record does not read
  // stays in the list, but its sprite is not cached.
  for (const std::uint8_t u : units) {
    if (const auto unit = extraction::read_unit(work, u)) cache_unit_sprite(rom, unit->kind);
  }
  // The material list and its page, cursor and view are replaced together, so a stale cursor
  // cannot index the new list.
  shop->materials = std::move(units);
  shop->material_page = shop->material_cursor = 0;
  shop->material_view = {};
  if (auto ran = run_script(rom, 293, windows); !ran) return ran;
  return draw_material_list(rom, true, windows);
}

base::Expected<void, ScriptError> Menu::draw_material_list(formats::RomImage rom, bool opening, Windows& windows) {
  // Opening adds the header scripts before the list. Cursor moves and page turns pass false and
  // redraw only the list.
  if (opening) {
    if (auto ran = run_scripts(rom, {25, 287, 28}, windows); !ran) return ran;
  }
  return draw_facility_list(rom,
                            FacilityList{
                                .entries = shop->materials,
                                .page = shop->material_page,
                                .cursor = shop->material_cursor,
                                .view = shop->material_view,
                                .page_size = kMaterialPage,
                                .names = FacilityList::Names::Units,
                                .force = false,
                                .clear =
                                    [&] {
                                      // vorak_shown is cleared before script 1 clears the pane.
                                      vorak_shown = 0;
                                      return run_script(rom, 1, windows);
                                    },
                                .details = [&](std::uint8_t u) { return show_unit_details(rom, u, 1, windows); },
                                .waiting = 36,
                                .next = build_state(kMaterialList),
                            },
                            windows);
}

// Resets only the view, so the list redraws fully. The materials, page and cursor are kept.
base::Expected<void, ScriptError> Menu::reopen_material_list(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script(rom, 293, windows); !ran) return ran;
  shop->material_view = {};
  return draw_material_list(rom, true, windows);
}

base::Expected<void, ScriptError> Menu::on_material_list(formats::RomImage rom, std::uint16_t code, std::uint16_t value,
                                                         Windows& windows) {
  const std::uint64_t index = shop->material_page * kMaterialPage + shop->material_cursor;
  const std::optional<std::uint8_t> unit =
      index < shop->materials.size() ? std::optional<std::uint8_t>(shop->materials[index]) : std::nullopt;
  switch (code) {
    case kCodeB:
      windows.play_sound(kSongCancel);
      vorak_shown = 0;
      // B returns to the kind list with the kind page and cursor unchanged.
      if (auto ran = run_scripts(rom, {11, 9}, windows); !ran) return ran;
      return return_to_kind_list(rom, windows);
    case kCodeA:
      // A past the end of the list, or on an empty list, only redraws.
      if (unit) return choose_material(rom, *unit, windows);
      return draw_material_list(rom, false, windows);
    case kCodeL:
    case kCodeR:
      turn_list_page(code == kCodeR, shop->material_page, shop->materials.size(), kMaterialPage, windows);
      return draw_material_list(rom, false, windows);
    case kCodeUp:
    case kCodeDown:
      shop->material_cursor = value;
      return draw_material_list(rom, false, windows);
    case kCodeStart:
      // Start opens the unit's status screen. kFromMaterials tells it where to return.
      if (unit) return open_unit_status(rom, *unit, kFromMaterials, windows);
      return draw_material_list(rom, false, windows);
    default:
      return draw_material_list(rom, false, windows);
  }
}

// Records the choice before anything else. An unpiloted unit goes straight to the build question.
// A piloted unit whose pilot owns it is refused. Any other piloted unit asks whether to take it
// from its pilot.
base::Expected<void, ScriptError> Menu::choose_material(formats::RomImage rom, std::uint8_t unit, Windows& windows) {
  shop->material_chosen = true;
  shop->material_unit = unit;
  const auto pilot = extraction::character_of_unit(work, unit);
  if (!pilot) return ask_build_after_material(rom, windows);
  const auto record = extraction::read_unit(work, unit);
  // Kind 0 is used for the name when the unit record does not read.
  const std::uint16_t kind = record ? record->kind : 0;
  if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
  // Character records are 4 bytes apart: pilot 3 reads offset kCharacters+12. An offset past the
  // end counts as the flag being clear.
  const std::size_t flags_at = st::kCharacters + 4u * *pilot;
  if (flags_at < work.size() && (work[flags_at] & kOwnUnitFlag) != 0) {
    windows.play_sound(kSongRefused);
    if (auto named = write_character_name(rom, *pilot, kHelpWindow, windows); !named) return named;
    if (auto ran = run_script_in(rom, 289, kHelpWindow, windows); !ran) return ran;
    if (auto named = write_kind_name(rom, kind, kHelpWindow, windows); !named) return named;
    // The notice waits in kOwnUnitNotice, where any input reopens the material list. The next A on
    // that list overwrites material_unit.
    return start_script_in(291, kHelpWindow, build_state(kOwnUnitNotice));
  }
  if (auto named = write_kind_name(rom, kind, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, 295, kHelpWindow, windows); !ran) return ran;
  if (auto named = write_character_name(rom, *pilot, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, 296, kHelpWindow, windows); !ran) return ran;
  return start_script(61, build_state(kTakePiloted));
}

// Redraws the summary of the kind under the cursor before asking, since the material list has
// replaced it.
base::Expected<void, ScriptError> Menu::ask_build_after_material(formats::RomImage rom, Windows& windows) {
  vorak_shown = 0;
  if (auto ran = run_scripts(rom, {11, 9, 0}, windows); !ran) return ran;
  if (auto shown = show_kind_summary(rom, windows); !shown) return shown;
  return ask_build_question(rom, windows);
}

base::Expected<void, ScriptError> Menu::ask_build_question(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_scripts(rom, {25, 276}, windows); !ran) return ran;
  return start_script(61, build_state(kBuildQuestion));
}

base::Expected<void, ScriptError> Menu::on_build_answer(formats::RomImage rom, std::uint16_t code, std::uint16_t value,
                                                        Windows& windows) {
  // A yes with a chosen material that still carries slot parts asks the parts question first.
  // Otherwise the build starts. Because build_selected_vorak takes its vector by value, passing
  // work hands it a copy.
  if (code == kCodeA && value == 0) {
    if (shop->material_chosen && !extraction::list_slot_parts(work, shop->material_unit).empty()) {
      return ask_parts_question(rom, kForBuild, 279, windows);
    }
    return build_selected_vorak(rom, work, windows);
  }
  // A on the other row ends in the kAfterBuild wait, whose next input runs the storage check
  // before returning to the kind list.
  if (code == kCodeA) return start_script_in(278, kHelpWindow, build_state(kAfterBuild));
  windows.play_sound(kSongCancel);
  vorak_shown = 0;
  if (auto ran = run_script(rom, 9, windows); !ran) return ran;
  // A cancel without a material goes back to the kind list. With a material, it shows the money
  // and reopens the material list.
  if (!shop->material_chosen) return return_to_kind_list(rom, windows);
  if (auto shown = show_facility_money(rom, windows); !shown) return shown;
  if (auto ran = run_script(rom, 0, windows); !ran) return ran;
  return reopen_material_list(rom, windows);
}

// Resets only the kind list's view. The kinds, page and cursor are kept.
base::Expected<void, ScriptError> Menu::return_to_kind_list(formats::RomImage rom, Windows& windows) {
  if (auto shown = show_facility_money(rom, windows); !shown) return shown;
  if (auto ran = run_scripts(rom, {0, 272, 28, 273}, windows); !ran) return ran;
  shop->kinds_view = {};
  return draw_kind_list(rom, windows);
}

base::Expected<void, ScriptError> Menu::leave_to_kind_list(formats::RomImage rom, Windows& windows) {
  vorak_shown = 0;
  if (auto ran = run_script(rom, 9, windows); !ran) return ran;
  return return_to_kind_list(rom, windows);
}

// Builds on copy and moves it into work only on success. Money is then reduced by the cost read
// from the requirements. If the requirements do not read, nothing is paid, but the build stays.
base::Expected<void, ScriptError> Menu::build_selected_vorak(formats::RomImage rom, std::vector<std::uint8_t> copy,
                                                             Windows& windows) {
  // Paid for, counted and kept only whole: a material unit that cannot be deleted or a new unit
  // whose stats do not calculate leaves money, cores and units as they were.
  const auto kind = kind_under_cursor();
  // No kind under the cursor counts as a failed build.
  const bool built =
      kind && extraction::build_vorak(rom, copy, *kind, shop->material_chosen, shop->material_unit).success;
  if (!built) {
    windows.play_sound(kSongRefused);
    return leave_to_kind_list(rom, windows);
  }
  work = std::move(copy);
  if (const auto requirements = extraction::read_vorak_requirements(rom, *kind)) {
    status.money = pay(status.money, requirements->cost);
  }
  // built_count grows only on a successful build.
  ++built_count;
  return start_script_in(277, kHelpWindow, build_state(kAfterBuild));
}

}  // namespace game
