// The Vorak facility (shop kind 2): its main list of services, leaving it, the repair list with its
// question, and the paged lists every facility screen draws.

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

// Runs the facility screens as a state machine in which facility_step dispatches on state.tag to
// handlers for the main list, leaving, the repair list and its question, the unit sale flow, the
// parts questions and the unit status and loadout pages. Each handler runs ROM scripts at once
// through run_script or run_scripts, then calls start_script with the MenuState to resume in when
// the next input arrives. Per-visit data such as cursors, pages, unit lists and list views lives
// in shop, beside the save bytes in work and status.money. The repair and sale lists both go
// through draw_facility_list, which rewrites names only when the page changes or a redraw is
// forced, and details only when the entry under the cursor changes. A sale is made on a copy of
// work that replaces it only once delete_unit succeeds.
constexpr std::uint8_t kListWindow = 3;
// Kinds at or above this count are skipped by write_kind_name, which leaves them unnamed and
// reports success.
constexpr std::uint16_t kVorakKinds = 153;
// Rows per page of the repair list, used for its indexing and page turns.
constexpr std::size_t kRepairPage = 4;
// Rows per page of the unit sale list.
constexpr std::size_t kListPage = 6;
// on_sale_list refuses any sale while count_free_units is below this.
constexpr std::size_t kFewestFreeUnits = 5;

// Facility steps.
constexpr std::uint8_t kMainList = 0;
// Set after a refusal or a message, so the next input replays list script 259 and waits again in
// kMainList.
constexpr std::uint8_t kBackToMain = 10;
// Set after reminder script 271, so the next input closes the menu.
constexpr std::uint8_t kLeaveAfterReminder = 11;
// The repair list is waiting for input, handled by on_repair_list.
constexpr std::uint8_t kRepairList = 12;
// The repair yes/no question is waiting; on_repair_answer reads the answer from the cursor, where
// row 0 means yes.
constexpr std::uint8_t kRepairQuestion = 13;
// Set after the player declines or cannot pay; the next input redraws the repair list without
// forcing it.
constexpr std::uint8_t kRepairRefused = 14;
// Set after a repair; the next input rebuilds the wrecked list, or leaves through kNothingLeft
// when none remain.
constexpr std::uint8_t kRepaired = 15;
// Set once no wrecked unit remains; the next input goes back to the main list.
constexpr std::uint8_t kNothingLeft = 16;
// The payload of this step holds one of the sale modes below.
constexpr std::uint8_t kUnitSale = 18;
// The payload holds the asking mode (kForSale or kForBuild) in its low byte.
constexpr std::uint8_t kPartsQuestion = 21;
// The payload packs the mode with the index of the part just asked about, through
// full_stock_state.
constexpr std::uint8_t kFullStockQuestion = 22;
// Handled by on_pilot_step.
constexpr std::uint8_t kPilots = 19;
// The payload packs the screen and loadout page, through status_state.
constexpr std::uint8_t kUnitStatus = 20;

// Where the unit status screen goes back to.
constexpr std::uint8_t kFromSale = 1;
// These values go in shop->status_context and decide where return_from_unit_status goes back to.
constexpr std::uint8_t kFromRepair = 2;
// While status_context holds this, on_unit_status ignores input.
constexpr std::uint8_t kNoStatus = 255;
// facility_step ignores any tag above this and leaves the state unchanged.
constexpr std::uint8_t kLastFacilityStep = 22;

// Main list rows.
constexpr std::uint16_t kRepairRow = 0;
// The main list cursor values that on_facility_choice compares against; any other row plays the
// no-service scripts.
constexpr std::uint16_t kBuildRow = 1;
constexpr std::uint16_t kPilotRow = 2;
constexpr std::uint16_t kSaleRow = 3;

// Unit sale modes.
constexpr std::uint8_t kSaleMessage = 0;
// Values of state.payload under kUnitSale. After a sale, the next input forces a full redraw of
// names and details.
constexpr std::uint8_t kAfterSale = 1;
constexpr std::uint8_t kSaleList = 2;
// Waiting on the yes/no question for a unit that has a pilot; yes leads on to the price question.
constexpr std::uint8_t kSellPiloted = 3;
// Waiting on the price question; yes either asks about parts or sells.
constexpr std::uint8_t kSaleQuestion = 4;
// Handled the same way as kSaleMessage: the next input reopens the sale list.
constexpr std::uint8_t kSaleMessageRead = 5;
// Set after the parts question is declined during a sale; the next input reopens the list with no
// sound.
constexpr std::uint8_t kAfterPartsRefused = 6;

// Parts question modes.
constexpr std::uint8_t kForSale = 1;

// Pairs a facility step tag with its payload.
constexpr MenuState facility_state(std::uint8_t step, std::uint64_t payload) noexcept { return {step, payload}; }
// Step 20 keeps the screen (0 status, 1 a loadout page) in its low byte and the page above it.
constexpr MenuState status_state(std::uint64_t step, std::uint64_t page) noexcept {
  // Example: status_state(1, 2) gives payload 2 << 8 | 1 = 0x201, which on_unit_status splits into
  // step 1 and page 2.
  return {kUnitStatus, page << 8 | step};
}
// Step 22 keeps the mode in its low byte and the part index above it.
constexpr MenuState full_stock_state(std::uint8_t mode, std::uint64_t index) noexcept {
  // Example: full_stock_state(kForSale, 3) gives 0x301; a yes then resumes return_unit_parts at
  // part index 4.
  return {kFullStockQuestion, index << 8 | mode};
}

// Clamps to kMoneyLimit before narrowing to the signed type that put_number is given.
std::int32_t shown_money(std::uint32_t money) { return static_cast<std::int32_t>(std::min(money, kMoneyLimit)); }

// Gives a copy of the element, or nullopt when the index is past the end, so a cursor below the
// last row of a short page selects nothing.
template <class T>
std::optional<T> at_index(const std::vector<T>& list, std::uint64_t index) {
  return index < list.size() ? std::optional<T>(list[index]) : std::nullopt;
}

}  // namespace

// Writes a kind's name into the window through write_name; an out-of-range kind yields success
// with nothing written.
base::Expected<void, ScriptError> Menu::write_kind_name(formats::RomImage rom, std::uint16_t kind, std::uint8_t window,
                                                        Windows& windows) {
  // A unit record of a broken save may name a kind past the name table: it is left unnamed.
  if (kind >= kVorakKinds) return {};
  return write_name(rom, kind, window, windows);
}

// Thin wrapper that forwards both arguments to extraction::percent32.
std::int32_t pct(std::int32_t v, std::int32_t p) noexcept { return extraction::percent32(v, p); }

// Reads byte 2 of the character's 4-byte record at kCharacters, with kNoUnit as the fallback
// passed to byte_or; kNoUnit means the character has no unit.
std::uint8_t facility_character_unit(std::span<const std::uint8_t> work, std::uint8_t character) {
  return byte_or(work, st::kCharacters + 4u * character + 2, kNoUnit);
}

// Picks the refusal scripts for leaving while one or more of the four characters lack a unit; an
// empty result means leaving is allowed.
std::vector<std::uint64_t> leaving_scripts(std::span<const std::uint8_t> work) {
  bool missing[4];
  for (std::uint8_t c = 0; c < 4; ++c) missing[c] = facility_character_unit(work, c) == kNoUnit;
  if (!missing[0] && !missing[1] && !missing[2] && !missing[3]) return {};
  // Script 263 always opens the refusal and 267 always closes it.
  std::vector<std::uint64_t> scripts{263};
  // Example: if characters 0 and 2 lack units, character 0 is missing and not all of 1 to 3 have
  // units, so the list is 263, 265, 266, 267.
  if (!missing[0]) {
    scripts.push_back(266);
  } else if (!missing[1] && !missing[2] && !missing[3]) {
    scripts.push_back(264);
  } else {
    scripts.push_back(265);
    scripts.push_back(266);
  }
  scripts.push_back(267);
  return scripts;
}

// Handles one input for the current facility step; code is the button and cursor is the row the
// caller reports.
base::Expected<void, ScriptError> Menu::facility_step(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                      Windows& windows) {
  if (state.tag > kLastFacilityStep) return {};
  switch (state.tag) {
    case kMainList:
      // On the main list, A picks the row under the cursor and every other button tries to leave.
      if (code == kCodeA) return on_facility_choice(rom, cursor, windows);
      return leave_facility(rom, windows);
    case kBackToMain:
      windows.play_sound(kSongContinue);
      return start_script(259, MenuState::shop(kMainList));
    case kLeaveAfterReminder:
      state = MenuState::closing(0);
      return {};
    case kRepairList:
      return on_repair_list(rom, code, cursor, windows);
    case kRepairQuestion:
      return on_repair_answer(rom, code, cursor, windows);
    case kRepairRefused:
      windows.play_sound(kSongContinue);
      return draw_repair_list(rom, false, windows);
    case kRepaired:
      windows.play_sound(kSongContinue);
      // Rebuilds the wrecked list after a repair and resets the view, so draw_facility_list
      // redraws names and details from scratch.
      shop->repair_units = extraction::list_wrecked_units(work);
      shop->repair_view = {};
      if (!shop->repair_units.empty()) return draw_repair_list(rom, true, windows);
      // With nothing left to repair, scripts 11 and 10 run with vorak_shown cleared between them,
      // and the menu then waits on message 262.
      if (auto ran = run_script(rom, 11, windows); !ran) return ran;
      vorak_shown = 0;
      if (auto ran = run_script(rom, 10, windows); !ran) return ran;
      return start_script(262, MenuState::shop(kNothingLeft));
    case kNothingLeft:
      windows.play_sound(kSongContinue);
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      return return_to_facility_menu(rom, windows);
    case kBuildScreen:
      // The build step keeps its mode in the payload's low byte and passes the bits above it
      // separately.
      return on_build_step(rom, state.payload & 0xFF, state.payload >> 8, code, cursor, windows);
    case kUnitSale:
      return on_unit_sale(rom, code, cursor, windows);
    case kUnitStatus:
      return on_unit_status(rom, code, windows);
    case kPilots:
      return on_pilot_step(rom, code, cursor, windows);
    case kPartsQuestion:
    case kFullStockQuestion: {
      // One branch serves both the plain parts question and the full-stock question, which differ
      // only in where the part scan restarts.
      const bool full = state.tag == kFullStockQuestion;
      const auto asked = static_cast<std::uint8_t>(state.payload & 0xFF);
      // A yes resumes the scan after the part just asked about (payload >> 8, plus 1) for the
      // full-stock question, or at part 0 for the first question.
      if (code == kCodeA && cursor == 0)
        return return_unit_parts(rom, asked, full ? (state.payload >> 8) + 1 : 0, windows);
      // A No chosen with A plays no cancel sound; any other button does.
      if (code != kCodeA) windows.play_sound(kSongCancel);
      // Declining during a sale shows 326 and returns to the sale list; declining during a build
      // shows 280 and returns to build step payload 8.
      if (asked == kForSale) return start_script_in(326, kHelpWindow, facility_state(kUnitSale, kAfterPartsRefused));
      return start_script_in(280, kHelpWindow, facility_state(kBuildScreen, 8));
    }
    default:
      return {};
  }
}

// Acts on the main list row the player chose with A; every branch ends by waiting on a script.
base::Expected<void, ScriptError> Menu::on_facility_choice(formats::RomImage rom, std::uint16_t cursor,
                                                           Windows& windows) {
  // Saved so return_to_facility_main can put the cursor back on this row.
  shop->main_cursor = cursor;
  // Plays the refused sound and waits on the given message, then returns to the main list.
  const auto refuse = [&](std::uint64_t script) {
    windows.play_sound(kSongRefused);
    return start_script(script, MenuState::shop(kBackToMain));
  };
  if (cursor == kRepairRow) {
    std::vector<std::uint8_t> wrecked = extraction::list_wrecked_units(work);
    if (wrecked.empty()) return refuse(262);
    if (auto ran = run_scripts(rom, {0, 11, 10, 0, 328}, windows); !ran) return ran;
    // Caches the sprite of each wrecked unit before the list is drawn; unreadable units are
    // skipped.
    for (const std::uint8_t u : wrecked) {
      if (const auto unit = extraction::read_unit(work, u)) cache_unit_sprite(rom, unit->kind);
    }
    // Replaces shop with a fresh ShopState that keeps only kind and shop number, so the repair
    // page, cursor, view and all other fields start from their defaults.
    const std::uint8_t kind = shop->kind;
    const std::uint8_t number = shop->shop_number;
    ShopState fresh;
    fresh.kind = kind;
    fresh.shop_number = number;
    fresh.repair_units = std::move(wrecked);
    shop = std::move(fresh);
    return draw_repair_list(rom, true, windows);
  }
  if (cursor == kBuildRow) {
    // Build is refused with 260 when no kind has been researched, and with 261 when the unit count
    // at kUnitCount is at or above kUnitStorage.
    if (extraction::count_researched_kinds(work) == 0) return refuse(260);
    if (byte_or(work, st::kUnitCount, 0) >= kUnitStorage) return refuse(261);
    return open_build_screen(rom, windows);
  }
  if (cursor == kPilotRow) return open_pilot_assignment(rom, windows);
  if (cursor == kSaleRow) {
    // Resets the sale list's view, page and cursor; sale_units is rebuilt by draw_unit_sale_list
    // on every draw.
    shop->sale_view = {};
    shop->sale_units.clear();
    shop->sale_page = 0;
    shop->sale_cursor = 0;
    shop->sale_redraw = 0;
    if (auto ran = run_scripts(rom, {0, 11, 10, 9, 0, 293}, windows); !ran) return ran;
    return draw_unit_sale_list(rom, true, windows);
  }
  // Any other row has no service.
  if (auto ran = run_scripts(rom, {0, 63}, windows); !ran) return ran;
  // Waits on 37, then returns to the main list.
  return start_script(37, MenuState::shop(kBackToMain));
}

// Leaves the facility if every character has a unit; otherwise it plays the refusal scripts and
// stays.
base::Expected<void, ScriptError> Menu::leave_facility(formats::RomImage rom, Windows& windows) {
  const std::vector<std::uint64_t> scripts = leaving_scripts(work);
  if (scripts.empty()) {
    windows.play_sound(kSongCancel);
    // The formation is synced before closing, and script 271 is shown first if any unit still
    // needs repair.
    extraction::sync_formation(work);
    if (extraction::any_unit_needs_repair(work)) return start_script(271, MenuState::shop(kLeaveAfterReminder));
    state = MenuState::closing(0);
    return {};
  }
  windows.play_sound(kSongRefused);
  // Runs every script but the last at once, then waits on the last one with kBackToMain as the
  // next step.
  for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
    if (auto ran = run_script(rom, scripts[i], windows); !ran) return ran;
  }
  return start_script(scripts.back(), MenuState::shop(kBackToMain));
}

// Runs script 44 and then draws the money through show_money.
base::Expected<void, ScriptError> Menu::show_facility_money(formats::RomImage rom, Windows& windows) {
  if (auto ran = run_script(rom, 44, windows); !ran) return ran;
  return show_money(rom, windows);
}

base::Expected<void, ScriptError> Menu::return_to_facility_menu(formats::RomImage rom, Windows& windows) {
  return return_to_facility_main(rom, false, windows);
}

base::Expected<void, ScriptError> Menu::return_to_facility_menu_with_money(formats::RomImage rom, Windows& windows) {
  return return_to_facility_main(rom, true, windows);
}

// Reopens the main list with script 257, optionally shows money, restores the saved row and waits
// on 259 in kMainList.
base::Expected<void, ScriptError> Menu::return_to_facility_main(formats::RomImage rom, bool money, Windows& windows) {
  if (auto ran = run_script(rom, 257, windows); !ran) return ran;
  if (money) {
    if (auto shown = show_facility_money(rom, windows); !shown) return shown;
  }
  // Uses row 0 when shop holds nothing.
  const std::uint64_t row = shop ? shop->main_cursor : 0;
  // The cursor is set in both list and text modes, and only if the list window exists.
  if (windows.slot(kListWindow) != nullptr) {
    windows.set_cursor(kListWindow, kListMode, row);
    windows.set_cursor(kListWindow, kTextMode, row);
  }
  return start_script(259, MenuState::shop(kMainList));
}

// Turns the page by one, playing kSongChange, unless there is nothing to turn to; in that case no
// sound plays and page stays as it is.
void turn_list_page(bool forward, std::uint64_t& page, std::size_t count, std::uint64_t page_size, Windows& windows) {
  // Forward stops when no entry lies past this page. Example: 9 entries with page size 6 go from
  // page 0 to page 1, since 9 > 6, but not from page 1 to page 2, since 9 <= 12. Back stops at
  // page 0.
  if (forward ? count <= page * page_size + page_size : page == 0) return;
  windows.play_sound(kSongChange);
  page = forward ? page + 1 : page - 1;
}

// Draws one page of a facility list and the details of the entry under the cursor, then waits on
// list.waiting with list.next as the next state.
base::Expected<void, ScriptError> Menu::draw_facility_list(formats::RomImage rom, const FacilityList& list,
                                                           Windows& windows) {
  const std::vector<std::uint8_t> entries = list.entries;
  const std::uint64_t n = list.page_size;
  const std::uint64_t first = list.page * n;
  // Rows on this page. Example: 9 entries, page 1, size 6 gives first = 6 and rows = min(6, 3) =
  // 3. A page past the end gives 0 rows.
  const std::uint64_t rows = first < entries.size() ? std::min<std::uint64_t>(n, entries.size() - first) : 0;
  // Clamps the cursor to the last row; in the example, cursor 5 becomes 2. With no rows it becomes
  // 0.
  const std::uint64_t cursor = std::min(list.cursor, rows > 0 ? rows - 1 : 0);
  // Names are rewritten only when forced or when the page differs from the one recorded as drawn.
  if (list.force || list.view.drawn_page != list.page) {
    // Script 3 clears the old names only if some page has been drawn before.
    if (list.view.drawn_page) {
      if (auto ran = run_script(rom, 3, windows); !ran) return ran;
    }
    for (std::uint64_t j = 0; j < rows; ++j) {
      const std::uint8_t entry = entries[first + j];
      // Entries are kinds, characters or unit numbers; an unreadable unit leaves its row blank but
      // still takes a line.
      if (list.names == FacilityList::Names::Kinds) {
        if (auto named = write_kind_name(rom, entry, kListWindow, windows); !named) return named;
      } else if (list.names == FacilityList::Names::Characters) {
        if (auto named = write_character_name(rom, entry, kListWindow, windows); !named) return named;
      } else if (const auto unit = extraction::read_unit(work, entry)) {
        if (auto named = write_kind_name(rom, unit->kind, kListWindow, windows); !named) return named;
      }
      // No line break follows the last row.
      if (j + 1 < rows) windows.line_break(kListWindow);
    }
    if (Window* w = windows.slot(kListWindow)) {
      windows.set_cursor(kListWindow, kListMode, cursor);
      windows.set_cursor(kListWindow, kTextMode, cursor);
      // The left arrow shows when a page lies before this one; the right arrow shows when entries
      // lie past this page.
      w->arrows = SideArrows{list.page > 0, first + n < entries.size()};
    }
  }
  const std::uint64_t index = first + cursor;
  // Details are redrawn only when the entry index changes; the old ones are cleared first through
  // list.clear if any were shown.
  if (index < entries.size() && list.view.details_shown != index) {
    if (list.view.details_shown) {
      if (auto cleared = list.clear(); !cleared) return cleared;
    }
    if (auto shown = list.details(entries[index]); !shown) return shown;
  }
  // Records what is now drawn, so the next call can skip unchanged names and details.
  list.view.drawn_page = list.page;
  list.view.details_shown = index;
  list.cursor = cursor;
  if (auto ran = run_script(rom, 24, windows); !ran) return ran;
  return start_script(list.waiting, list.next);
}

// Writes a unit's kind, maximum HP and EP, and pilot into the window; an unreadable unit writes
// nothing and reports success.
base::Expected<void, ScriptError> Menu::show_unit_details(formats::RomImage rom, std::uint8_t unit, std::uint8_t window,
                                                          Windows& windows) {
  const auto u = extraction::read_unit(work, unit);
  if (!u) return {};
  // The opening script depends on the window: 26 for window 1 and 27 for window 2.
  if (auto ran = run_script(rom, std::uint64_t{window} + 25, windows); !ran) return ran;
  if (auto named = write_kind_name(rom, u->kind, window, windows); !named) return named;
  windows.line_break(window);
  if (auto ran = run_script_in(rom, 300, window, windows); !ran) return ran;
  windows.put_number(window, u->max_hp, 4, kSpaces);
  windows.line_break(window);
  if (auto ran = run_script_in(rom, 301, window, windows); !ran) return ran;
  windows.put_number(window, u->max_ep, 3, kSpaces);
  windows.line_break(window);
  if (auto ran = run_script_in(rom, 304, window, windows); !ran) return ran;
  // Writes the pilot's name, or script 305 when no character has this unit.
  if (const auto pilot = extraction::character_of_unit(work, unit)) {
    if (auto named = write_character_name(rom, *pilot, window, windows); !named) return named;
  } else if (auto ran = run_script_in(rom, 305, window, windows); !ran) {
    return ran;
  }
  // Marked as shown so the list's clear callback knows to reset it.
  vorak_shown = 1;
  vorak_kind = static_cast<std::int16_t>(u->kind);
  return {};
}

// Draws the repair list in pages of 4, with details in window 2, then waits on 36 in kRepairList.
base::Expected<void, ScriptError> Menu::draw_repair_list(formats::RomImage rom, bool force, Windows& windows) {
  if (auto ran = run_script(rom, 25, windows); !ran) return ran;
  if (auto ran = run_script_in(rom, 329, kHelpWindow, windows); !ran) return ran;
  if (auto ran = run_script(rom, 28, windows); !ran) return ran;
  return draw_facility_list(rom,
                            FacilityList{
                                .entries = shop->repair_units,
                                .page = shop->repair_page,
                                .cursor = shop->repair_cursor,
                                .view = shop->repair_view,
                                .page_size = kRepairPage,
                                .names = FacilityList::Names::Units,
                                .force = force,
                                .clear =
                                    [&] {
                                      vorak_shown = 0;
                                      return run_script(rom, 2, windows);
                                    },
                                .details = [&](std::uint8_t u) { return show_unit_details(rom, u, 2, windows); },
                                .waiting = 36,
                                .next = MenuState::shop(kRepairList),
                            },
                            windows);
}

// Example: page 1, cursor 2 selects repair_units[6]; a cursor past the end gives nullopt.
std::optional<std::uint8_t> Menu::repair_unit_at_cursor() const {
  return at_index(shop->repair_units, shop->repair_page * kRepairPage + shop->repair_cursor);
}

// Handles input on the repair list; every branch redraws, asks, opens status or leaves.
base::Expected<void, ScriptError> Menu::on_repair_list(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                       Windows& windows) {
  switch (code) {
    case kCodeB:
      windows.play_sound(kSongCancel);
      vorak_shown = 0;
      // B closes the list with scripts 11, 10 and 0 and returns to the main list without showing
      // money.
      if (auto ran = run_scripts(rom, {11, 10, 0}, windows); !ran) return ran;
      return return_to_facility_menu(rom, windows);
    case kCodeA: {
      const auto unit = repair_unit_at_cursor();
      if (!unit) return draw_repair_list(rom, false, windows);
      const auto record = extraction::read_unit(work, *unit);
      // An unreadable cost is shown as 0, and an unreadable record is named as kind 0.
      const std::uint32_t cost = extraction::unit_repair_cost(rom, work, *unit).value_or(0);
      if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
      if (auto named = write_kind_name(rom, record ? record->kind : 0, kHelpWindow, windows); !named) return named;
      if (auto ran = run_script_in(rom, 330, kHelpWindow, windows); !ran) return ran;
      windows.put_number(kHelpWindow, shown_money(cost), 7, kLeftAligned);
      if (auto ran = run_script_in(rom, 331, kHelpWindow, windows); !ran) return ran;
      // Waits on 61 for the yes/no answer in kRepairQuestion.
      return start_script(61, MenuState::shop(kRepairQuestion));
    }
    case kCodeL:
    case kCodeR:
      // R turns forward and L turns back.
      turn_list_page(code == kCodeR, shop->repair_page, shop->repair_units.size(), kRepairPage, windows);
      return draw_repair_list(rom, false, windows);
    case kCodeUp:
    case kCodeDown:
      // Takes the caller's cursor as given; draw_facility_list clamps it to the rows on the page.
      shop->repair_cursor = cursor;
      return draw_repair_list(rom, false, windows);
    case kCodeStart:
      if (const auto unit = repair_unit_at_cursor()) return open_unit_status(rom, *unit, kFromRepair, windows);
      return draw_repair_list(rom, false, windows);
    default:
      return draw_repair_list(rom, false, windows);
  }
}

// Settles the repair question; script 0 runs first whatever the answer.
base::Expected<void, ScriptError> Menu::on_repair_answer(formats::RomImage rom, std::uint16_t code,
                                                         std::uint16_t cursor, Windows& windows) {
  if (auto ran = run_script(rom, 0, windows); !ran) return ran;
  if (code != kCodeA) {
    windows.play_sound(kSongCancel);
    return draw_repair_list(rom, false, windows);
  }
  // Any row but 0 is No, which shows 333.
  if (cursor != 0) return start_script(333, MenuState::shop(kRepairRefused));
  const auto unit = repair_unit_at_cursor();
  if (!unit) return draw_repair_list(rom, false, windows);
  const std::uint32_t cost = extraction::unit_repair_cost(rom, work, *unit).value_or(0);
  // Repair is refused only when the cost exceeds the money; with 500 money and a cost of 500, the
  // repair goes ahead and leaves 0.
  if (cost > status.money) return start_script(334, MenuState::shop(kRepairRefused));
  // The unit is repaired before the cost is taken.
  extraction::repair_unit(work, *unit);
  status.money -= cost;
  // Redraws the money window with the new balance before the repaired message 332.
  if (auto ran = run_scripts(rom, {1, 26}, windows); !ran) return ran;
  if (auto ran = run_script_in(rom, 42, kMoneyWindow, windows); !ran) return ran;
  windows.put_number(kMoneyWindow, shown_money(status.money), 7, kSpaces);
  if (auto ran = run_script_in(rom, 45, kMoneyWindow, windows); !ran) return ran;
  if (auto ran = run_script(rom, 17, windows); !ran) return ran;
  return start_script(332, MenuState::shop(kRepaired));
}

// Points both the current window and the text window at window before waiting on the script.
base::Expected<void, ScriptError> Menu::start_script_in(std::uint64_t n, std::uint8_t window, MenuState next) {
  runner.set_current_window(window);
  runner.set_text_window(window);
  return start_script(n, next);
}

// Example: page 1, cursor 3 selects sale_units[9].
std::optional<std::uint8_t> Menu::unit_under_sale_cursor() const {
  return at_index(shop->sale_units, shop->sale_page * kListPage + shop->sale_cursor);
}

// Rebuilds the unit list, keeps the page within it, and draws the sale list in pages of 6 with
// details in window 1.
base::Expected<void, ScriptError> Menu::draw_unit_sale_list(formats::RomImage rom, bool opening, Windows& windows) {
  // Rebuilt on every draw, so a sold unit drops out of the list.
  shop->sale_units = extraction::list_units(work);
  // Moves back while the page starts past the end, with the cursor on its last row. Example: 6
  // units left while on page 1 go to page 0 with cursor 5.
  while (shop->sale_page > 0 && shop->sale_page * kListPage >= shop->sale_units.size()) {
    --shop->sale_page;
    shop->sale_cursor = kListPage - 1;
  }
  if (opening) {
    if (auto ran = run_scripts(rom, {25, 318, 28}, windows); !ran) return ran;
  }
  // A pending redraw forces the names and clears details_shown, so the details are redrawn even
  // when the index under the cursor is unchanged.
  const bool redraw = shop->sale_redraw != 0;
  if (redraw) shop->sale_view.details_shown.reset();
  shop->sale_redraw = 0;
  return draw_facility_list(rom,
                            FacilityList{
                                .entries = shop->sale_units,
                                .page = shop->sale_page,
                                .cursor = shop->sale_cursor,
                                .view = shop->sale_view,
                                .page_size = kListPage,
                                .names = FacilityList::Names::Units,
                                .force = redraw,
                                .clear =
                                    [&] {
                                      vorak_shown = 0;
                                      return run_script(rom, 1, windows);
                                    },
                                .details =
                                    [&](std::uint8_t u) {
                                      if (const auto unit = extraction::read_unit(work, u)) {
                                        cache_unit_sprite(rom, unit->kind);
                                      }
                                      return show_unit_details(rom, u, 1, windows);
                                    },
                                .waiting = 36,
                                .next = facility_state(kUnitSale, kSaleList),
                            },
                            windows);
}

// Dispatches on the sale mode kept in state.payload.
base::Expected<void, ScriptError> Menu::on_unit_sale(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                     Windows& windows) {
  switch (state.payload) {
    case kSaleMessage:
    case kSaleMessageRead:
      windows.play_sound(kSongContinue);
      return draw_unit_sale_list(rom, true, windows);
    case kAfterSale:
      windows.play_sound(kSongContinue);
      // Flags a full redraw, since after a sale the cursor index can match a different unit.
      shop->sale_redraw = 1;
      return draw_unit_sale_list(rom, true, windows);
    case kAfterPartsRefused:
      return draw_unit_sale_list(rom, true, windows);
    case kSaleList:
      return on_sale_list(rom, code, cursor, windows);
    case kSellPiloted:
      // Script 0 runs before the answer is read; only A on row 0 goes on to the price question.
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      if (code == kCodeA && cursor == 0) return ask_unit_sale(rom, windows);
      if (code != kCodeA) windows.play_sound(kSongCancel);
      return draw_unit_sale_list(rom, true, windows);
    case kSaleQuestion: {
      if (auto ran = run_script(rom, 0, windows); !ran) return ran;
      if (code != kCodeA) {
        windows.play_sound(kSongCancel);
        return draw_unit_sale_list(rom, true, windows);
      }
      // No shows 322 and goes back to the list through kSaleMessage.
      if (cursor != 0) return start_script_in(322, kHelpWindow, facility_state(kUnitSale, kSaleMessage));
      const auto unit = unit_under_sale_cursor();
      if (!unit) return draw_unit_sale_list(rom, true, windows);
      // A unit with slot parts asks about them first, through message 325; otherwise the sale goes
      // ahead on a copy of work.
      if (!extraction::list_slot_parts(work, *unit).empty()) return ask_parts_question(rom, kForSale, 325, windows);
      return sell_unit(rom, work, windows);
    }
    default:
      return {};
  }
}

// Handles input on the sale list; any button not listed below leaves the list.
base::Expected<void, ScriptError> Menu::on_sale_list(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                     Windows& windows) {
  switch (code) {
    case kCodeA: {
      const auto unit = unit_under_sale_cursor();
      if (!unit) return draw_unit_sale_list(rom, false, windows);
      // Refuses while count_free_units is under kFewestFreeUnits, showing the unit count capped at
      // 999 in 3 digits.
      if (extraction::count_free_units(work) < kFewestFreeUnits) {
        windows.play_sound(kSongRefused);
        if (auto ran = run_script_in(rom, 323, kHelpWindow, windows); !ran) return ran;
        windows.put_number(kHelpWindow, static_cast<std::int32_t>(std::min<std::size_t>(shop->sale_units.size(), 999)),
                           3, kLeftAligned);
        return start_script(324, facility_state(kUnitSale, kSaleMessage));
      }
      // Only a value that reads as 0 is refused: a unit whose value cannot be read goes for nothing.
      if (extraction::unit_value(rom, work, *unit) == std::optional<std::uint32_t>(0)) {
        windows.play_sound(kSongRefused);
        return start_script_in(327, kHelpWindow, facility_state(kUnitSale, kSaleMessage));
      }
      // A piloted unit needs an extra step: a refusal when the pilot's flag is set, otherwise a
      // question naming the pilot.
      if (const auto pilot = extraction::character_of_unit(work, *unit)) {
        const auto record = extraction::read_unit(work, *unit);
        const std::uint16_t kind = record ? record->kind : 0;
        if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
        // Bit 0x08 of byte 0 of the pilot's 4-byte character record blocks the sale, which is
        // refused with scripts 289 and 291.
        if ((byte_or(work, st::kCharacters + 4u * *pilot, 0) & 0x08) != 0) {
          windows.play_sound(kSongRefused);
          if (auto named = write_character_name(rom, *pilot, kHelpWindow, windows); !named) return named;
          if (auto ran = run_script_in(rom, 289, kHelpWindow, windows); !ran) return ran;
          if (auto named = write_kind_name(rom, kind, kHelpWindow, windows); !named) return named;
          return start_script_in(291, kHelpWindow, facility_state(kUnitSale, kSaleMessage));
        }
        if (auto named = write_kind_name(rom, kind, kHelpWindow, windows); !named) return named;
        if (auto ran = run_script_in(rom, 295, kHelpWindow, windows); !ran) return ran;
        if (auto named = write_character_name(rom, *pilot, kHelpWindow, windows); !named) return named;
        if (auto ran = run_script_in(rom, 296, kHelpWindow, windows); !ran) return ran;
        // Waits on 61 in kSellPiloted; a yes then goes on to ask_unit_sale.
        return start_script(61, facility_state(kUnitSale, kSellPiloted));
      }
      return ask_unit_sale(rom, windows);
    }
    case kCodeL:
    case kCodeR:
      turn_list_page(code == kCodeR, shop->sale_page, shop->sale_units.size(), kListPage, windows);
      return draw_unit_sale_list(rom, false, windows);
    case kCodeUp:
    case kCodeDown:
      shop->sale_cursor = cursor;
      return draw_unit_sale_list(rom, false, windows);
    case kCodeStart:
      if (const auto unit = unit_under_sale_cursor()) return open_unit_status(rom, *unit, kFromSale, windows);
      return draw_unit_sale_list(rom, false, windows);
    default:
      // Any other button cancels, closes with scripts 11, 9 and 0, and returns to the main list
      // with money shown.
      windows.play_sound(kSongCancel);
      vorak_shown = 0;
      if (auto ran = run_scripts(rom, {11, 9, 0}, windows); !ran) return ran;
      return return_to_facility_menu_with_money(rom, windows);
  }
}

// Shows the unit's kind and value (0 when unreadable) and waits on 61 for the sale question.
base::Expected<void, ScriptError> Menu::ask_unit_sale(formats::RomImage rom, Windows& windows) {
  const auto unit = unit_under_sale_cursor();
  if (!unit) return draw_unit_sale_list(rom, false, windows);
  if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
  const auto record = extraction::read_unit(work, *unit);
  if (auto named = write_kind_name(rom, record ? record->kind : 0, kHelpWindow, windows); !named) return named;
  if (auto ran = run_script_in(rom, 319, kHelpWindow, windows); !ran) return ran;
  windows.put_number(kHelpWindow, shown_money(extraction::unit_value(rom, work, *unit).value_or(0)), 7, kLeftAligned);
  if (auto ran = run_script_in(rom, 320, kHelpWindow, windows); !ran) return ran;
  return start_script(61, facility_state(kUnitSale, kSaleQuestion));
}

// Sells the unit under the sale cursor using copy in place of work; the caller passes either work
// or a copy with parts unequipped.
base::Expected<void, ScriptError> Menu::sell_unit(formats::RomImage rom, std::vector<std::uint8_t> copy,
                                                  Windows& windows) {
  const auto unit = unit_under_sale_cursor();
  if (!unit) return draw_unit_sale_list(rom, false, windows);
  // The sale is made on a copy and kept only whole: a unit that cannot be deleted is neither paid
  // for nor stripped of its parts.
  const auto value = extraction::unit_value(rom, copy, *unit);
  if (!extraction::delete_unit(rom, copy, *unit)) {
    windows.play_sound(kSongRefused);
    return draw_unit_sale_list(rom, true, windows);
  }
  // Commits the copy, then adds the value through earn, but only if it was read.
  work = std::move(copy);
  if (value) status.money = earn(status.money, *value);
  if (auto ran = run_script(rom, 0, windows); !ran) return ran;
  return start_script_in(321, kHelpWindow, facility_state(kUnitSale, kAfterSale));
}

// Runs script 0 and the given message, then waits on 61 with the asking mode in kPartsQuestion.
base::Expected<void, ScriptError> Menu::ask_parts_question(formats::RomImage rom, std::uint8_t asked,
                                                           std::uint64_t message, Windows& windows) {
  if (auto ran = run_scripts(rom, {0, message}, windows); !ran) return ran;
  return start_script(61, facility_state(kPartsQuestion, asked));
}

// Asks about each part whose stock is above kFullStock, starting at index first, then unequips the
// parts and goes on to the build or the sale.
base::Expected<void, ScriptError> Menu::return_unit_parts(formats::RomImage rom, std::uint8_t asked,
                                                          std::uint64_t first, Windows& windows) {
  // The unit comes from the sale cursor when selling, and from material_unit when a material has
  // been chosen.
  const std::optional<std::uint8_t> unit = asked == kForSale       ? unit_under_sale_cursor()
                                           : shop->material_chosen ? std::optional<std::uint8_t>(shop->material_unit)
                                                                   : std::nullopt;
  // Without a unit there is nothing to ask about: the list stands again.
  if (!unit) return asked == kForSale ? draw_unit_sale_list(rom, true, windows) : leave_to_kind_list(rom, windows);
  const std::vector<std::uint16_t> parts = extraction::list_slot_parts(work, *unit);
  for (std::uint64_t j = first; j < parts.size(); ++j) {
    const std::uint16_t part = parts[j];
    // Parts past kLastStockedPart, and parts whose stock byte is at or below kFullStock, are
    // skipped without a question.
    if (part > kLastStockedPart || byte_or(work, kPartStock + part, 0) <= kFullStock) continue;
    if (auto ran = run_scripts(rom, {0, 25}, windows); !ran) return ran;
    if (auto ran = run_script_in(rom, 149, kHelpWindow, windows); !ran) return ran;
    if (auto named = write_part_name(rom, part, kHelpWindow, windows); !named) return named;
    if (auto ran = run_script_in(rom, 150, kHelpWindow, windows); !ran) return ran;
    // Asks about one part; a yes resumes the scan at j + 1, so each such part is asked about once.
    return start_script(61, full_stock_state(asked, j));
  }
  // Once no question is left, the parts are unequipped on a copy that build or sale then uses.
  std::vector<std::uint8_t> copy = work;
  extraction::unequip_slot_parts(copy, *unit);
  if (asked == kForBuild) return build_selected_vorak(rom, std::move(copy), windows);
  return sell_unit(rom, std::move(copy), windows);
}

// Opens the status screen for a unit, recording it and where to return in shop, then waits on 37
// with status_state(0, 0).
base::Expected<void, ScriptError> Menu::open_unit_status(formats::RomImage rom, std::uint8_t unit, std::uint8_t back,
                                                         Windows& windows) {
  const auto u = extraction::read_unit(work, unit);
  // An unreadable unit goes straight back to the screen it came from.
  if (!u) return return_from_unit_status(rom, back, windows);
  shop->status_unit = unit;
  shop->status_context = back;
  vorak_shown = 0;
  // Coming from repair closes one more script (10) than the other routes do.
  if (back == kFromRepair) {
    if (auto ran = run_scripts(rom, {11, 10, 9}, windows); !ran) return ran;
  } else if (auto ran = run_scripts(rom, {11, 9}, windows); !ran) {
    return ran;
  }
  if (auto ran = run_scripts(rom, {0, 268, 26}, windows); !ran) return ran;
  if (auto named = write_kind_name(rom, u->kind, kMoneyWindow, windows); !named) return named;
  // The size label script is 88 plus the unit's size.
  if (auto ran = run_script_in(rom, 88 + std::uint64_t{u->size}, kMoneyWindow, windows); !ran) return ran;
  windows.line_break(kMoneyWindow);
  // stat_a and stat_b are read as signed 16-bit before widening, so they print signed; scripts 81
  // to 83 label the three rows.
  const std::int32_t rows[] = {u->max_hp, u->max_ep, static_cast<std::int16_t>(u->stat_a)};
  for (std::size_t i = 0; i < 3; ++i) {
    if (auto ran = run_script_in(rom, 81 + i, kMoneyWindow, windows); !ran) return ran;
    windows.put_number(kMoneyWindow, rows[i], 4, kSpaces);
    windows.line_break(kMoneyWindow);
  }
  if (auto ran = run_script_in(rom, 84, kMoneyWindow, windows); !ran) return ran;
  windows.put_number(kMoneyWindow, static_cast<std::int16_t>(u->stat_b), 3, kSpaces);
  if (auto ran = run_script_in(rom, 39, kMoneyWindow, windows); !ran) return ran;
  windows.line_break(kMoneyWindow);
  if (auto ran = run_script_in(rom, 85, kMoneyWindow, windows); !ran) return ran;
  windows.put_number(kMoneyWindow, u->grade, 3, kSpaces);
  cache_unit_sprite(rom, u->kind);
  vorak_shown = 1;
  vorak_kind = static_cast<std::int16_t>(u->kind);
  if (auto ran = run_script(rom, 24, windows); !ran) return ran;
  return start_script(37, status_state(0, 0));
}

// Goes back to the sale list, the repair list, the pilot list or the material list, depending on
// back.
base::Expected<void, ScriptError> Menu::return_from_unit_status(formats::RomImage rom, std::uint8_t back,
                                                                Windows& windows) {
  if (back == kFromSale) {
    if (auto ran = run_script(rom, 293, windows); !ran) return ran;
    // The view is reset so the list redraws its names and details in full.
    shop->sale_view = {};
    return draw_unit_sale_list(rom, true, windows);
  }
  if (back == kFromRepair) {
    if (auto shown = show_facility_money(rom, windows); !shown) return shown;
    if (auto ran = run_script(rom, 328, windows); !ran) return ran;
    shop->repair_view = {};
    return draw_repair_list(rom, false, windows);
  }
  // Any value other than sale, repair or pilots reopens the material list.
  if (back == kFromPilots) return return_to_pilot_unit_list(rom, windows);
  return reopen_material_list(rom, windows);
}

// Shows one loadout page, then waits on 37 in that page's window with next as the next state.
base::Expected<void, ScriptError> Menu::show_loadout_page(formats::RomImage rom, const extraction::UnitLoadout& loadout,
                                                          std::uint64_t page, MenuState next, Windows& windows) {
  if (page == kLoadoutPages - 1) {
    if (auto ran = run_script(rom, 270, windows); !ran) return ran;
  }
  // Pages 0 to 2 use scripts 91 to 93 and windows 1 to 3; page 3 uses script 98 and window 1, and
  // page 4 uses window 2.
  if (auto ran = run_script(rom, page < 3 ? 91 + page : 95 + page, windows); !ran) return ran;
  const auto window = static_cast<std::uint8_t>(page < 3 ? page + 1 : page - 2);
  const extraction::LoadoutSlot& slot = loadout.slots[page];
  // Pages 0 to 2 get a slot summary; later pages get a part summary.
  if (page < 3) {
    if (auto written = write_slot_summary(rom, window, slot, windows); !written) return written;
  } else if (auto written = write_part_summary(rom, window, slot, windows); !written) {
    return written;
  }
  // The closing script is 24 for page 0 and 16 plus the window for the rest.
  if (auto ran = run_script(rom, page == 0 ? 24 : 16 + std::uint64_t{window}, windows); !ran) return ran;
  return start_script_in(37, window, next);
}

// Closes the open loadout windows from the highest down, then runs script 0. Example: page 0 runs
// script 9, and page 2 or above runs 11, 10 and 9.
base::Expected<void, ScriptError> Menu::close_loadout_pages(formats::RomImage rom, std::uint64_t page,
                                                            std::uint16_t code, Windows& windows) {
  if (code != kCodeA) windows.play_sound(kSongCancel);
  for (std::uint64_t e = std::min<std::uint64_t>(page + 1, 3); e >= 1; --e) {
    if (auto ran = run_script(rom, 8 + e, windows); !ran) return ran;
  }
  return run_script(rom, 0, windows);
}

// Handles input on the status screen and its loadout pages, taking step and page from the payload.
base::Expected<void, ScriptError> Menu::on_unit_status(formats::RomImage rom, std::uint16_t code, Windows& windows) {
  const std::uint8_t back = shop->status_context;
  if (back == kNoStatus) return {};
  const std::uint64_t step = state.payload & 0xFF;
  const std::uint64_t page = state.payload >> 8;
  // The loadout is read again on every input; if it is unreadable, no loadout pages are shown.
  const auto loadout = extraction::read_unit_loadout(rom, work, shop->status_unit);
  // On the status screen, A opens page 0 when the loadout can be read; any other input returns.
  if (step == 0) {
    if (code != kCodeA) windows.play_sound(kSongCancel);
    vorak_shown = 0;
    if (code == kCodeA && loadout) {
      if (auto ran = run_scripts(rom, {9, 0, 269}, windows); !ran) return ran;
      return show_loadout_page(rom, *loadout, 0, status_state(1, 0), windows);
    }
    if (auto ran = run_scripts(rom, {9, 0}, windows); !ran) return ran;
    return return_from_unit_status(rom, back, windows);
  }
  // On a loadout page, A shows the next page while one remains; otherwise the pages close, with
  // page clamped to the last, and the screen returns.
  if (code == kCodeA && page + 1 < kLoadoutPages && loadout) {
    return show_loadout_page(rom, *loadout, page + 1, status_state(1, page + 1), windows);
  }
  if (auto closed = close_loadout_pages(rom, std::min<std::uint64_t>(page, kLoadoutPages - 1), code, windows);
      !closed) {
    return closed;
  }
  return return_from_unit_status(rom, back, windows);
}

}  // namespace game
