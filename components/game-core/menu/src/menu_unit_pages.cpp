// The read-only screens about the party's belongings: a unit's six part pages, the stocked parts
// with each part's description, and the research and core lists.

#include <algorithm>

#include "extraction/tellan_party.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_numbers.hpp"
#include "game-core/text/windows.hpp"

namespace game {

namespace {

constexpr std::uint8_t kHelpWindow = 0;
constexpr std::uint8_t kPaneWindow = 1;
constexpr std::uint8_t kListWindow = 2;
constexpr std::uint8_t kZeroPadded = 2;
constexpr std::uint8_t kRightAligned = 0;
constexpr std::size_t kLastPage = 5;
constexpr std::uint64_t kScriptListWait = 35;
constexpr std::uint64_t kScriptKeyWait = 37;
constexpr std::uint64_t kSpacer = 42;
constexpr std::uint64_t kScriptCount = 40;
constexpr std::uint64_t kPartDescriptions = 422;
constexpr std::uint64_t kCoreDescriptions = 635;
constexpr std::size_t kPartStock = 13132;
constexpr std::uint16_t kLastStockedPart = 149;
constexpr std::uint32_t kNameColumns = 8;

constexpr std::uint16_t kCodeA = 1;
constexpr std::uint16_t kCodeL = 2;
constexpr std::uint16_t kCodeR = 4;
constexpr std::uint16_t kCodeUp = 32;
constexpr std::uint16_t kCodeDown = 64;

// Offsets past the end of `work` read as 0, so a short state buffer shows a stock of zero instead
// of reading out of bounds.
std::uint8_t byte_at(std::span<const std::uint8_t> work, std::size_t offset) {
  return offset < work.size() ? work[offset] : 0;
}

// Reinterprets the 16 bits as two's complement, so 0xFFFE becomes -2 and 0x7FFF stays 32767.
std::int32_t as_signed(std::uint16_t v) { return static_cast<std::int16_t>(v); }

// What L, R, the cursor keys and the rest do on a paged list: redraw, move the cursor, or leave.
struct ListKey {
  // Both Leave and LeaveQuietly send the caller back to the sub list; they differ only in that
  // list_key plays the cancel sound for Leave.
  enum Action : std::uint8_t { Draw, Leave, LeaveQuietly } action = Draw;
  bool redraw = false;
  std::size_t cursor = 0;
};

// The row handed back on L or R is the row within its page of the entry whose details are shown
// (shown 13 with a page size of 6 gives row 1), or row 0 when nothing is shown yet. The
// page-change sound plays and a redraw is asked for only when the page really turned. Up and Down
// keep the caller's cursor without a redraw. A leaves silently, and every other code plays the
// cancel sound and leaves.
ListKey list_key(PagedList& list, std::uint16_t code, std::uint16_t cursor, Windows& windows) {
  const std::size_t row = list.shown ? *list.shown % list.page_size : 0;
  switch (code) {
    case kCodeL:
    case kCodeR: {
      const bool turned = code == kCodeL ? list.previous_page() : list.next_page();
      if (turned) windows.play_sound(kSongChange);
      return {ListKey::Draw, turned, row};
    }
    case kCodeUp:
    case kCodeDown:
      return {ListKey::Draw, false, cursor};
    case kCodeA:
      return {ListKey::LeaveQuietly};
    default:
      windows.play_sound(kSongCancel);
      return {ListKey::Leave};
  }
}

}  // namespace

base::Expected<void, ScriptError> Menu::show_part_page(formats::RomImage rom, std::uint64_t page, Windows& windows) {
  // A cursor past the records, a unit without a loadout or a page past the sixth all fall back to
  // the unit list instead of drawing.
  if (unit_cursor >= teams.records.size() || !teams.records[unit_cursor].loadout || page > kLastPage) {
    return reopen_unit_list(rom, windows);
  }
  const extraction::UnitLoadout loadout = *teams.records[unit_cursor].loadout;
  // Only the first page resets `vorak_shown` and runs the three opening scripts, in this order.
  if (page == 0) {
    vorak_shown = 0;
    for (const std::uint64_t script : {9u, 0u, 101u}) {
      if (auto ran = run_script(rom, script, windows); !ran) return ran;
    }
  }
  if (page == kLastPage) {
    if (auto ran = run_script(rom, 102, windows); !ran) return ran;
  }
  // Pages 0 to 2 run scripts 91 to 93 and draw slot summaries into panes 1 to 3. Pages 3 to 5 run
  // scripts 98 to 100 and draw part summaries into panes 1 to 3. For example, page 4 runs script
  // 99 into pane 2.
  const bool upper = page < 3;
  if (auto ran = run_script(rom, (upper ? 91 : 95) + page, windows); !ran) return ran;
  const auto pane = static_cast<std::uint8_t>(upper ? page + 1 : page - 2);
  const extraction::LoadoutSlot& slot = loadout.slots[page];
  auto written = upper ? write_slot_summary(rom, pane, slot, windows) : write_part_summary(rom, pane, slot, windows);
  if (!written) return written;
  // From the second page on, script 16 plus the pane (17 to 19) also runs.
  if (page > 0) {
    if (auto ran = run_script(rom, std::uint64_t{16} + pane, windows); !ran) return ran;
  }
  // The runner's text and current window are set to the pane before the key-wait script starts, so
  // that script works on the pane just written.
  runner.set_text_window(pane);
  runner.set_current_window(pane);
  if (auto started = runner.start(kScriptKeyWait); !started) return started;
  state = MenuState::unit_page_next(page);
  return {};
}

base::Expected<void, ScriptError> Menu::draw_part_list(formats::RomImage rom, bool redraw, std::size_t cursor,
                                                       Windows& windows) {
  // The length is taken from `part_list` on every draw, so paging and clamping follow the list as
  // it is now.
  part_pages.length = part_list.size();
  // L and R hand over the remembered row as it stood; it is clamped here to the rows of the page
  // they turned to, so that the pane describes the entry under the cursor (a row past a short last
  // page would leave the old page's entry described and the cursor stuck).
  part_pages.cursor = part_pages.clamped_row(cursor);
  if (redraw) {
    if (auto ran = run_script(rom, 2, windows); !ran) return ran;
    // Despite its name, `failed` holds success until a write fails. After that, the callback
    // returns at once for the remaining rows, and the first error is returned once drawing ends.
    base::Expected<void, ScriptError> failed{};
    part_pages.draw(windows, kListWindow, [&](std::size_t i) {
      if (!failed) return;
      const std::uint16_t p = part_list[i];
      failed = write_part_name(rom, p, kListWindow, windows);
      if (failed) failed = pad_part_name(rom, p, windows);
      if (failed) failed = run_script_in(rom, kScriptCount, kListWindow, windows);
      if (failed) {
        // Stock is read only for parts 0 to 149, from `work` at kPartStock plus the part (part 3
        // reads byte 13135); higher parts show 0. The count is written one digit wide.
        const std::uint8_t count = p <= kLastStockedPart ? byte_at(work, kPartStock + p) : 0;
        windows.put_number(kListWindow, count, 1, kZeroPadded);
      }
    });
    if (!failed) return failed;
  }
  // The pane is rewritten only for an in-range row that take_details accepts. A part that
  // read_part cannot read leaves the pane as it was.
  if (part_pages.selected() < part_list.size() && part_pages.take_details()) {
    const std::uint16_t p = part_list[part_pages.selected()];
    if (const auto info = extraction::read_part(rom, p)) {
      if (auto ran = describe_stocked_part(rom, p, part_values(*info), windows); !ran) return ran;
    }
  }
  for (const std::uint64_t script : {24u, 27u}) {
    if (auto ran = run_script(rom, script, windows); !ran) return ran;
  }
  if (auto started = runner.start(kScriptListWait); !started) return started;
  // This state routes the next key to on_part_list_choice.
  state = MenuState::of(MenuTag::PartList);
  return {};
}

base::Expected<void, ScriptError> Menu::describe_stocked_part(formats::RomImage rom, std::uint16_t p,
                                                              const PartValues& part, Windows& windows) {
  // Every message here goes to the pane window, unlike the run_script calls just below.
  const auto message = [&](std::uint64_t n) { return run_script_in(rom, n, kPaneWindow, windows); };
  // Part p's own description is script 422 plus p, so part 3 uses script 425, run between scripts
  // 25 and 26.
  for (const std::uint64_t script : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{25}, kPartDescriptions + p,
                                     std::uint64_t{26}}) {
    if (auto ran = run_script(rom, script, windows); !ran) return ran;
  }
  if (auto named = write_part_name(rom, p, kPaneWindow, windows); !named) return named;
  windows.line_break(kPaneWindow);
  if ((part.flags & 1) != 0) {
    // The plain whole power, without the half the other screens add and without a limit.
    if (auto ran = message(104); !ran) return ran;
    // `value` is 16.16 fixed point, and the integer division drops the fraction toward zero:
    // 0x000C8000 (12.5) shows 12, and -0x00050000 shows -5.
    windows.put_number(kPaneWindow, part.value / 65536, 3, kRightAligned);
    if (auto ran = message(105); !ran) return ran;
    windows.put_number(kPaneWindow, as_signed(part.second_number), 3, kRightAligned);
    if (auto ran = message(39); !ran) return ran;
    windows.line_break(kPaneWindow);
    if (auto ran = message(106); !ran) return ran;
    windows.put_number(kPaneWindow, as_signed(part.third_number), 3, kRightAligned);
    for (const std::uint64_t n : {std::uint64_t{107}, std::uint64_t{164} + part.first_label,
                                  std::uint64_t{170} + part.second_label}) {
      if (auto ran = message(n); !ran) return ran;
    }
    windows.line_break(kPaneWindow);
    if (auto ran = message(206); !ran) return ran;
    windows.line_break(kPaneWindow);
    if (auto ran = message(kSpacer); !ran) return ran;
    // `written` counts only the attributes actually written. A line break follows the second and
    // fourth of them, so at most two share a line.
    std::size_t written = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // Only the low 16 bits of the flags are passed. A false result means nothing was written for
      // index i, and it is skipped without being counted.
      auto wrote = write_attribute(rom, static_cast<std::uint16_t>(part.flags), i, kPaneWindow, windows);
      if (!wrote) return base::unexpected(std::move(wrote.error()));
      if (!*wrote) continue;
      if (written % 2 == 1) windows.line_break(kPaneWindow);
      ++written;
      if (auto ran = message(kSpacer); !ran) return ran;
    }
    // When none of the four indexes wrote anything, message 207 takes their place.
    if (written == 0) return message(207);
    return {};
  }
  // A part without bit 0 but with any of bits 1 to 3 gets the stacked effect lines. Any other part
  // leaves the pane with its name alone.
  if ((part.flags & 0x0E) != 0) return write_part_effect(rom, kPaneWindow, part, true, windows);
  return {};
}

base::Expected<void, ScriptError> Menu::on_part_list_choice(formats::RomImage rom, std::uint16_t code,
                                                            std::uint16_t cursor, Windows& windows) {
  const ListKey key = list_key(part_pages, code, cursor, windows);
  if (key.action != ListKey::Draw) return back_to_sub_list(rom, windows);
  return draw_part_list(rom, key.redraw, key.cursor, windows);
}

base::Expected<void, ScriptError> Menu::open_research_list(formats::RomImage rom, std::uint8_t list_mode,
                                                           std::uint64_t message, Windows& windows) {
  // Windows close from 4 down to 1. The unsigned counter stops because 0 fails `n >= 1` before it
  // could wrap.
  for (std::uint8_t n = 4; n >= 1; --n) windows.close(true, n);
  windows.clear(kHelpWindow);
  if (auto ran = run_script(rom, message, windows); !ran) return ran;
  research_mode = list_mode;
  // A fresh PagedList drops the old cursor, page and shown entry, so the new list starts drawn
  // from row 0.
  research_pages = PagedList{};
  research_pages.length = research_list.size();
  return draw_research_list(rom, true, 0, windows);
}

base::Expected<void, ScriptError> Menu::draw_research_list(formats::RomImage rom, bool redraw, std::size_t cursor,
                                                           Windows& windows) {
  research_pages.length = research_list.size();
  // Clamped to the page's rows as in the part list.
  research_pages.cursor = research_pages.clamped_row(cursor);
  if (redraw) {
    if (auto ran = run_script(rom, 2, windows); !ran) return ran;
    base::Expected<void, ScriptError> failed{};
    research_pages.draw(windows, kListWindow, [&](std::size_t i) {
      if (!failed) return;
      const std::uint8_t id = research_list[i];
      // Mode 0 writes only the name. Other modes write the item's message and then one spacer for
      // each column it falls short of eight: a five-character message gets three spacers, an entry
      // with no text offset gets eight, and one of eight or more gets none. The stock then follows
      // as two zero-padded digits.
      if (research_mode == 0) {
        failed = write_name(rom, id, kListWindow, windows);
        return;
      }
      failed = run_item_message(rom, id, kListWindow, windows);
      const auto offset = item_texts.entry(id);
      const std::uint32_t n = offset ? message_char_count(rom, *offset) : 0;
      for (std::uint32_t k = n; failed && k < kNameColumns; ++k) {
        failed = run_script_in(rom, kSpacer, kListWindow, windows);
      }
      if (failed) failed = run_script_in(rom, kScriptCount, kListWindow, windows);
      if (failed) {
        windows.put_number(kListWindow, byte_at(work, formats::state::kCoreStock + id), 2, kZeroPadded);
      }
    });
    if (!failed) return failed;
  }
  // Here the pane is redrawn whenever the selected entry differs from the shown one, not on
  // take_details' answer. Script 1 runs first only if some entry was already shown. take_details
  // is then called to record the new one.
  if (research_pages.selected() < research_list.size() && research_pages.shown != research_pages.selected()) {
    if (research_pages.shown) {
      if (auto ran = run_script(rom, 1, windows); !ran) return ran;
    }
    research_pages.take_details();
    const std::uint8_t id = research_list[research_pages.selected()];
    if (auto ran = run_script(rom, 26, windows); !ran) return ran;
    // Mode 0 describes the entry through its Vorak requirements. Other modes write the item name,
    // a line break and core description 635 plus the id.
    if (research_mode == 0) {
      if (auto ran = write_vorak_requirements(rom, id, kPaneWindow, windows); !ran) return ran;
    } else {
      if (auto ran = run_item_message(rom, id, kPaneWindow, windows); !ran) return ran;
      windows.line_break(kPaneWindow);
      if (auto ran = run_script_in(rom, kCoreDescriptions + id, kPaneWindow, windows); !ran) return ran;
    }
  }
  for (const std::uint64_t script : {24u, 27u}) {
    if (auto ran = run_script(rom, script, windows); !ran) return ran;
  }
  if (auto started = runner.start(kScriptListWait); !started) return started;
  state = MenuState::of(MenuTag::ResearchList);
  return {};
}

base::Expected<void, ScriptError> Menu::on_research_list_choice(formats::RomImage rom, std::uint16_t code,
                                                                std::uint16_t cursor, Windows& windows) {
  const ListKey key = list_key(research_pages, code, cursor, windows);
  // Both leaving actions return to the sub list; only Draw stays on the research list.
  if (key.action != ListKey::Draw) return back_to_sub_list(rom, windows);
  return draw_research_list(rom, key.redraw, key.cursor, windows);
}

}  // namespace game
