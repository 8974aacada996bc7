/*
 * Shows the list of save slots for loading or saving and turns the player's pick into a
 * SlotChoice. for_continue and for_save set the window numbers, rectangles and starting cursor.
 * draw_list opens the windows, writes one line per slot, places the cursor, draws the details and
 * starts a choice on runner_. update is then stepped every frame; it restarts the choice after a
 * move or a refused pick, and close takes the windows down. cursor is shared by all of these and
 * is clamped to the list in draw_list and update.
 */
#include "game-core/records/save_slots.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/format.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "game-core/text/utf8_walk.hpp"

namespace game {

namespace {

constexpr std::uint8_t kHelpKind = 32;
constexpr std::uint8_t kListKind = 33;
constexpr std::uint8_t kWindowFlags = 4;
// The column the level text is tabbed to; at 8 pixels a cell, names must end within kLevelCell * 8
// = 88 pixels.
constexpr std::uint16_t kLevelCell = 11;
// These codes are found in register 0 when a choice finishes; update treats any other code as a
// cancel.
constexpr std::uint16_t kChosen = 1;
constexpr std::uint16_t kMovedUp = 32;
constexpr std::uint16_t kMovedDown = 64;
// The two cursor modes of the list window. Both are set when drawing, and only the text mode is
// set when a choice ends.
constexpr std::uint8_t kListMode = 1;
constexpr std::uint8_t kTextMode = 0;

// Writes a text into the last line of the list, leaving out line feeds and other control
// characters and stopping before a character that would carry the line past `limit` pixels: every
// entry must stay one line, or the cursor's line would no longer be its entry. Names come from save
// files, so they can be long or hold anything.
void put_in_line(Windows& windows, std::uint8_t n, std::string_view text, std::uint64_t limit) {
  // Once one character does not fit, every later character is dropped too, so a line never resumes
  // after a gap.
  bool full = false;
  detail::for_each_char(text, [&](char32_t c) {
    const Window* w = windows.slot(n);
    if (full || w == nullptr || c < 0x20 || c == 0x7F) return;
    // When nothing is on the current line yet, or a break is pending, the character starts a new
    // line. Its start is then measured by line_start rather than by the running width.
    const bool empty = w->lines.empty() || w->lines.back().empty() || w->break_pending;
    const std::uint64_t start = empty ? line_start(windows.font(), w->fixed_pitch, c) : w->widths.back();
    // Example: with a limit of 88, 80 pixels already used and an 8-pixel advance, the total is 88,
    // which fits; the next such character would reach 96 and sets full.
    full = start + character_advance(windows.font(), w->fixed_pitch, c) > limit;
    if (!full) windows.put_char(n, c);
  });
}

}  // namespace

// Each entry takes two rows, plus two rows for the frame, capped at 255 rows from 127 entries on.
// A rectangle that is already tall enough is returned unchanged. Otherwise it moves up by the
// shortfall, never above row 0, and grows toward the needed height, limited to the rows left below
// it on screen but never shrinking. Example: 5 entries need 12 rows; with y 3 and height 10 the
// shortfall of 2 moves it to y 1, and the height becomes the larger of 10 and min(12, kScreenRows
// - 1).
std::uint32_t slot_list_rect(std::uint32_t configured, std::size_t entries) noexcept {
  CellRect rect = CellRect::unpack(configured);
  const std::size_t needed = entries >= 127 ? 255 : 2 * entries + 2;
  if (rect.height >= needed) return configured;
  const std::size_t grow = needed - rect.height;
  rect.y = rect.y > grow ? static_cast<std::uint8_t>(rect.y - grow) : 0;
  const std::size_t room = rect.y < SaveSlots::kScreenRows ? SaveSlots::kScreenRows - rect.y : 0;
  rect.height = static_cast<std::uint8_t>(std::max<std::size_t>(rect.height, std::min(needed, room)));
  return rect.pack();
}

SaveSlots::SaveSlots() : runner_(std::string(), {}) {}

SaveSlots SaveSlots::for_continue(std::vector<SlotSummary> slots, bool autosave_listed,
                                  std::span<const std::optional<std::filesystem::file_time_type>> written) {
  SaveSlots screen;
  std::vector<std::optional<std::uint64_t>> keys(slots.size());
  // A plain bool array is used because std::vector<bool> holds no contiguous bools to view as a
  // span.
  const auto games = std::make_unique<bool[]>(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    games[i] = slots[i].saved() != nullptr;
    // Slots past the end of written, or without a time, get no key.
    if (i < written.size() && written[i]) {
      keys[i] = static_cast<std::uint64_t>(written[i]->time_since_epoch().count());
    }
  }
  // The cursor starts on the entry that select_list_entry picks among the slots holding a game,
  // and on the first entry when it picks none.
  screen.cursor = select_list_entry(keys, std::span<const bool>(games.get(), slots.size())).value_or(0);
  screen.slots = std::move(slots);
  screen.load_mode = true;
  screen.autosave_first = autosave_listed;
  // Loading opens its own help window beside the list, and close takes both down.
  screen.help_window = 2;
  screen.list_window = 1;
  screen.open_help = true;
  screen.help_rect = CellRect{0, 14, 30, 6}.pack();
  screen.list_rect = CellRect{5, 3, 20, 10}.pack();
  return screen;
}

// The cursor is kept from the last visit and is only clamped when drawn. The list sits to the
// right of a menu menu_width cells wide and takes the rest of 30 cells, or 0 cells when the menu
// is 30 or wider. No help window is opened.
SaveSlots SaveSlots::for_save(std::vector<SlotSummary> slots, std::uint8_t menu_width, std::size_t last_cursor) {
  SaveSlots screen;
  screen.slots = std::move(slots);
  screen.cursor = last_cursor;
  screen.load_mode = false;
  screen.autosave_first = false;
  screen.help_window = 0;
  screen.list_window = 4;
  screen.open_help = false;
  const auto width = static_cast<std::uint8_t>(menu_width < 30 ? 30 - menu_width : 0);
  screen.list_rect = CellRect{menu_width, 0, width, 10}.pack();
  return screen;
}

void SaveSlots::draw_list(platform::ButtonSet buttons, Windows& windows) {
  if (open_help) windows.open(help_window, kHelpKind, help_rect, kWindowFlags);
  windows.open(list_window, kListKind, slot_list_rect(list_rect, slots.size()), kWindowFlags);

  // The pixel room of a list line; 0 when the window is missing, so nothing gets written.
  const std::uint64_t line_room = windows.slot(list_window) ? windows.slot(list_window)->wrap_width() : 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i > 0) windows.line_break(list_window);
    // With an autosave entry first, the numbered slots still count from 1: entry 1 gets number 1 +
    // 1 - 1 = 1.
    if (autosave_first && i == 0) {
      put_in_line(windows, list_window, port_text(windows.hooks(), "port/save-slots/autosave"), line_room);
    } else {
      const std::size_t number = i + 1 - (autosave_first ? 1 : 0);
      put_in_line(windows, list_window, full_width_number(static_cast<std::uint32_t>(number)), line_room);
    }
    put_in_line(windows, list_window, "\u3000", line_room);
    std::visit(base::Overloaded{
                   [&](const SlotSummary::Empty&) {
                     put_in_line(windows, list_window, port_text(windows.hooks(), "port/save-slots/empty"), line_room);
                   },
                   [&](const SlotSummary::Broken&) {
                     put_in_line(windows, list_window, port_text(windows.hooks(), "port/save-slots/broken"), line_room);
                   },
                   [&](const SlotSummary::Saved& entry) {
                     // The name is held to the pixels before the level column, so tab_to can still
                     // reach kLevelCell on the same line.
                     put_in_line(windows, list_window, entry.name, kLevelCell * 8u);
                     if (Window* w = windows.slot(list_window)) w->tab_to(kLevelCell);
                     const std::array values{PortValue{"level", entry.level}};
                     put_in_line(windows, list_window,
                                 format_port_text(port_text(windows.hooks(), "port/save-slots/level"), values),
                                 line_room);
                   },
               },
               slots[i].kind);
  }

  // A cursor left from a longer list starts on the last entry, and the help says so.
  if (!slots.empty()) cursor = std::min(cursor, slots.size() - 1);
  // Both cursor modes start on the same entry.
  windows.set_cursor(list_window, kListMode, cursor);
  windows.set_cursor(list_window, kTextMode, cursor);
  windows.show(true, help_window);
  windows.show(true, list_window);
  draw_details(windows);

  runner_.set_previous_buttons(buttons);
  start_choice(windows);
}

void SaveSlots::start_choice(Windows& windows) {
  // A cancellable coded choice with mask 1: A ends it with 1, B with 0, a move with 32 or 64.
  runner_.choose_in(list_window, true, 1, windows);
}

// A script error from the runner is passed on, and an unfinished choice keeps the screen (Stay).
// Register 1 holds the entry the choice ended on, clamped to the list, or 0 when the list is
// empty.
base::Expected<SlotChoice, ScriptError> SaveSlots::update(formats::RomImage rom, platform::ButtonSet buttons,
                                                          Windows& windows) {
  auto finished = runner_.step(rom, buttons, windows);
  if (!finished) return base::unexpected(std::move(finished.error()));
  if (!*finished) return SlotChoice(SlotChoice::Stay{});

  const std::uint16_t code = runner_.registers()[0];
  const std::size_t at = runner_.registers()[1];
  cursor = slots.empty() ? 0 : std::min(at, slots.size() - 1);

  if (code == kChosen) {
    // Only loading refuses an empty slot: a sound plays and a fresh choice starts, leaving the
    // screen open. Saving may pick an empty slot.
    if (load_mode && cursor < slots.size() && std::holds_alternative<SlotSummary::Empty>(slots[cursor].kind)) {
      windows.play_sound(kSoundSlotRefused);
      start_choice(windows);
      return SlotChoice(SlotChoice::Stay{});
    }
    windows.set_cursor(list_window, kTextMode, cursor);
    return SlotChoice(SlotChoice::Chosen{cursor});
  }
  // A move finishes the choice so the details can follow the cursor; a new choice is then started
  // at once.
  if (code == kMovedUp || code == kMovedDown) {
    draw_details(windows);
    start_choice(windows);
    return SlotChoice(SlotChoice::Stay{});
  }
  // Any other code counts as a cancel. The cursor is still reported and set for the text mode.
  windows.play_sound(kSoundSlotCancelled);
  windows.set_cursor(list_window, kTextMode, cursor);
  return SlotChoice(SlotChoice::Cancelled{cursor});
}

// The help text depends on the entry: the autosave entry has its own, and otherwise loading or
// saving decides. The area and money details follow only for a saved entry.
void SaveSlots::draw_details(Windows& windows) const {
  windows.clear(help_window);
  const char* key = autosave_first && cursor == 0 ? "port/save-slots/autosave-help"
                    : load_mode                   ? "port/save-slots/load-help"
                                                  : "port/save-slots/save-help";
  windows.put_text(help_window, port_text(windows.hooks(), key));
  if (cursor >= slots.size()) return;
  if (const SlotSummary::Saved* saved = slots[cursor].saved()) {
    windows.line_break(help_window);
    const std::array values{PortValue{"area", saved->area}, PortValue{"money", saved->money}};
    windows.put_text(help_window, format_port_text(port_text(windows.hooks(), "port/save-slots/details"), values));
  }
}

// The help window is closed only when this screen opened it; otherwise only its text is cleared.
void SaveSlots::close(Windows& windows) const {
  windows.close(true, list_window);
  if (open_help) {
    windows.close(true, help_window);
  } else {
    windows.clear(help_window);
  }
}

}  // namespace game
