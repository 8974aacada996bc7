// The deck command menu: opening, the command choice over pages of six, the slot choice, the
// closing. Every screen operation runs its scripts at once to their next wait and then lets the
// frames they would have taken pass before it reads input again.

#include "game-core/battle/battle_menu.hpp"

#include <algorithm>

#include "battle_shared.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/battle/formation.hpp"
#include "game-core/text/windows.hpp"

namespace game {
namespace {

namespace st = formats::state;
namespace bs = battle_menu_state;

// Window slots for the description, the slot list and the command list.
constexpr std::uint8_t kDescriptionWindow = 1;
constexpr std::uint8_t kSlotWindow = 2;
constexpr std::uint8_t kCommandWindow = 3;

// Opening counter frames: the windows are built at frame 37 and input starts at 94; closing lasts
// 37 frames.
constexpr std::uint32_t kBuildAt = 37;
constexpr std::uint32_t kOpenAt = 94;
constexpr std::uint32_t kClosingFrames = 37;

// "battle-text" and "item" messages.
constexpr std::uint16_t kAssignedMark = 17;
constexpr std::uint16_t kFreeMark = 106;
constexpr std::uint16_t kSlotSeparator = 36;
constexpr std::uint16_t kSlotLabels = 95;

// True when any slot in the state holds command k; such commands are marked on the page and cannot
// be picked again.
bool assigned(std::span<const std::uint8_t> state, std::uint8_t k) {
  for (std::size_t s = 0; s < st::kSlotCommandCount; ++s) {
    if (slot_command(state, s) == k) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint8_t> slot_command(std::span<const std::uint8_t> state, std::size_t s) {
  const std::size_t at = st::kSlotCommands + s;
  // Out-of-range slots, a state too short to hold the byte, and the none value all read as no
  // command.
  if (s >= st::kSlotCommandCount || at >= state.size() || state[at] == kNone) return std::nullopt;
  return state[at];
}

// The three runners come from their text tables, and the pages from the state at construction;
// pages are rebuilt when the menu opens and after each assignment.
BattleMenu::BattleMenu(formats::RomImage rom, std::span<const std::uint8_t> state)
    : menu_runner(table_runner(rom, "battle-menu")),
      text_runner(table_runner(rom, "battle-text")),
      item_runner(table_runner(rom, "item")),
      pages(command_pages(state)) {}

std::optional<std::uint8_t> BattleMenu::command_at(std::uint64_t p, std::uint64_t e) const {
  // Absent for a page or entry past the end, which callers treat as nothing to describe or pick.
  if (p >= pages.size() || e >= pages[p].size()) return std::nullopt;
  return pages[p][e];
}

base::Expected<void, ScriptError> BattleMenu::run(ScriptRunner& runner, std::uint64_t n, formats::RomImage rom,
                                                  Windows& windows) {
  // Every script run uses the buttons of this step and the menu's shared wait counter.
  return run_script_to_wait(runner, n, rom, platform::ButtonSet{buttons}, windows, wait);
}

base::Expected<void, ScriptError> BattleMenu::describe(formats::RomImage rom, Windows& windows, bool show,
                                                       std::uint8_t k) {
  // Nothing is run when hiding a description already hidden, or when showing the command already
  // shown.
  if (!show && described == 0) return {};
  if (show && described != 0 && described_command == k) return {};
  described = show ? 1 : 0;
  described_command = k;
  // Scripts 7 then 5 run before every change; hiding stops after them.
  if (auto r = run(menu_runner, 7, rom, windows); !r) return r;
  if (auto r = run(menu_runner, 5, rom, windows); !r) return r;
  if (!show) return {};
  aim(item_runner, kDescriptionWindow);
  // The command's own description entry, kCommandDescriptions + k, is printed into the description
  // window.
  if (auto r = run(item_runner, std::uint64_t{kCommandDescriptions} + k, rom, windows); !r) return r;
  return run(menu_runner, 5, rom, windows);
}

base::Expected<void, ScriptError> BattleMenu::show_slot_list(formats::RomImage rom, Windows& windows,
                                                             std::span<const std::uint8_t> state) {
  // The slot list never shows page arrows.
  if (Window* w = windows.slot(kSlotWindow)) w->arrows = SideArrows{false, false};
  if (auto r = run(menu_runner, 11, rom, windows); !r) return r;
  if (auto r = run(menu_runner, 9, rom, windows); !r) return r;
  aim(text_runner, kSlotWindow);
  aim(item_runner, kSlotWindow);
  // One row per slot: label, separator, then the held command's name or the no-command text, with
  // a row break before each row after the first.
  for (std::size_t s = 0; s < st::kSlotCommandCount; ++s) {
    if (s > 0) {
      if (auto r = run(text_runner, kRowBreak, rom, windows); !r) return r;
    }
    if (auto r = run(text_runner, kSlotLabels + s, rom, windows); !r) return r;
    if (auto r = run(text_runner, kSlotSeparator, rom, windows); !r) return r;
    const auto c = slot_command(state, s);
    if (auto r = c ? run(item_runner, std::uint64_t{kCommandNames} + *c, rom, windows)
                   : run(text_runner, kNoCommand, rom, windows);
        !r) {
      return r;
    }
  }
  return run(menu_runner, 9, rom, windows);
}

base::Expected<void, ScriptError> BattleMenu::show_command_page(formats::RomImage rom, Windows& windows,
                                                                std::span<const std::uint8_t> state) {
  // Arrows show only when a page exists before or after this one.
  if (Window* w = windows.slot(kCommandWindow)) w->arrows = SideArrows{page != 0, page + 1 < pages.size()};
  if (auto r = run(menu_runner, 12, rom, windows); !r) return r;
  if (auto r = run(menu_runner, 10, rom, windows); !r) return r;
  aim(text_runner, kCommandWindow);
  aim(item_runner, kCommandWindow);
  // An out-of-range page shows as an empty list.
  const std::vector<std::uint8_t> shown = page < pages.size() ? pages[page] : std::vector<std::uint8_t>{};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) {
      if (auto r = run(text_runner, kRowBreak, rom, windows); !r) return r;
    }
    // Each entry is marked assigned or free by whether some slot already holds it.
    if (auto r = run(text_runner, assigned(state, shown[i]) ? kAssignedMark : kFreeMark, rom, windows); !r) return r;
    if (auto r = run(item_runner, std::uint64_t{kCommandNames} + shown[i], rom, windows); !r) return r;
  }
  return run(menu_runner, 10, rom, windows);
}

base::Expected<void, ScriptError> BattleMenu::open_command_choice(Windows& windows) {
  // One extra frame passes before the restarted choice script reads input.
  ++wait;
  set_list_cursor(windows, kCommandWindow, entry);
  if (auto r = menu_runner.start(18); !r) return r;
  state_ = bs::kCommand;
  return {};
}

base::Expected<void, ScriptError> BattleMenu::open_slot_choice(formats::RomImage rom, Windows& windows,
                                                               std::span<const std::uint8_t> state, std::uint8_t c) {
  if (auto r = run(menu_runner, 7, rom, windows); !r) return r;
  if (auto r = run(menu_runner, 5, rom, windows); !r) return r;
  // Scripts 7 and 5 just cleared the description, so described is reset to make describe draw
  // again even for the same command.
  described = 0;
  // The description switches to the command the current slot holds, or is hidden if it holds none.
  const auto held = slot_command(state, static_cast<std::size_t>(slot));
  if (auto r = describe(rom, windows, held.has_value(), held.value_or(0)); !r) return r;
  ++wait;
  set_list_cursor(windows, kSlotWindow, slot);
  if (auto r = menu_runner.start(15); !r) return r;
  state_ = bs::kSlot;
  // The chosen command is kept here until a slot is picked.
  command = c;
  return {};
}

base::Expected<void, ScriptError> BattleMenu::step(formats::RomImage rom, platform::ButtonSet held, Windows& windows,
                                                   std::span<std::uint8_t> state) {
  // Only game buttons are kept from held.
  buttons = static_cast<std::uint16_t>(held.bits & platform::ButtonSet::kGameMask);
  switch (state_) {
    case bs::kOpening: {
      // counter counts opening frames from 0, and only frames 37 and 94 do any work.
      const std::uint32_t n = counter++;
      if (n == kBuildAt) {
        for (const std::uint64_t script : {1u, 2u, 5u, 16u, 9u, 17u, 10u}) {
          if (auto r = run(menu_runner, script, rom, windows); !r) return r;
        }
        slot = 0;
        if (auto r = show_slot_list(rom, windows, state); !r) return r;
        // Pages are rebuilt from the state as it is now, and the view starts at the first entry of
        // the first page.
        pages = command_pages(state);
        described = 0;
        page = 0;
        entry = 0;
        const auto first = command_at(0, 0);
        if (auto r = describe(rom, windows, first.has_value(), first.value_or(0)); !r) return r;
        if (auto r = show_command_page(rom, windows, state); !r) return r;
      }
      if (n == kOpenAt) {
        // Input starts with no pending wait.
        wait = 0;
        set_list_cursor(windows, kCommandWindow, entry);
        if (auto r = menu_runner.start(18); !r) return r;
        state_ = bs::kCommand;
      }
      return {};
    }
    case bs::kCommand:
    case bs::kSlot: {
      // Leftover script frames are spent first, one per step, without stepping the script.
      if (wait > 0) {
        --wait;
        return {};
      }
      auto stepped = menu_runner.step(rom, platform::ButtonSet{buttons}, windows);
      if (!stepped) return base::unexpected(std::move(stepped.error()));
      // The choice script has not finished yet.
      if (!*stepped) return {};
      return state_ == bs::kCommand ? choose_command(rom, windows, state) : choose_slot(rom, windows, state);
    }
    case bs::kClosing:
      // close() reset counter to 0, so the menu closes after 37 more steps.
      if (++counter >= kClosingFrames) state_ = bs::kClosed;
      return {};
    default:
      return {};
  }
}

base::Expected<void, ScriptError> BattleMenu::choose_command(formats::RomImage rom, Windows& windows,
                                                             std::span<std::uint8_t> state) {
  // Register 0 holds the choice code and register 1 the highlighted row.
  const std::uint16_t choice = menu_runner.registers()[0];
  const std::uint16_t row = menu_runner.registers()[1];
  const auto close = [&] {
    state_ = bs::kClosing;
    counter = 0;
    return base::Expected<void, ScriptError>{};
  };
  const auto turn_page = [&](std::uint64_t to) -> base::Expected<void, ScriptError> {
    // Turning to the page already shown, as happens at either end, only restarts the choice.
    if (to == page) return open_command_choice(windows);
    page = to;
    if (auto ran = show_command_page(rom, windows, state); !ran) return ran;
    if (auto ran = run(menu_runner, 6, rom, windows); !ran) return ran;
    entry = 0;
    const auto first = command_at(page, 0);
    if (auto ran = describe(rom, windows, first.has_value(), first.value_or(0)); !ran) return ran;
    return open_command_choice(windows);
  };
  switch (choice) {
    case 0:
      // Code 0 closes on B and otherwise reopens the choice; code 128 closes outright.
      if ((buttons & kB) != 0) return close();
      return open_command_choice(windows);
    case 128:
      return close();
    case 1: {
      const auto c = command_at(page, entry);
      // An empty entry, or a command some slot already holds, cannot be picked.
      if (!c || assigned(state, *c)) return open_command_choice(windows);
      return open_slot_choice(rom, windows, state, *c);
    }
    case 2:
      // Code 2 turns back a page and code 4 forward; both stop at the ends.
      return turn_page(page == 0 ? 0 : page - 1);
    case 4:
      return turn_page(page + 1 < pages.size() ? page + 1 : page);
    case 32:
    case 64: {
      if (auto ran = run(menu_runner, 6, rom, windows); !ran) return ran;
      // Row moves update the entry and its description.
      entry = row;
      const auto c = command_at(page, entry);
      if (auto ran = describe(rom, windows, c.has_value(), c.value_or(0)); !ran) return ran;
      return open_command_choice(windows);
    }
    default:
      return open_command_choice(windows);
  }
}

base::Expected<void, ScriptError> BattleMenu::choose_slot(formats::RomImage rom, Windows& windows,
                                                          std::span<std::uint8_t> state) {
  // Copied: running a script clears the registers.
  const std::uint16_t choice = menu_runner.registers()[0];
  const std::uint16_t row = menu_runner.registers()[1];
  const auto restart = [&]() -> base::Expected<void, ScriptError> {
    ++wait;
    set_list_cursor(windows, kSlotWindow, slot);
    return menu_runner.start(15);
  };
  switch (choice) {
    case 32:
    case 64: {
      if (auto ran = run(menu_runner, 6, rom, windows); !ran) return ran;
      slot = row;
      // The slot index is capped at 5 before its command is read.
      const auto held = slot_command(state, static_cast<std::size_t>(std::min<std::uint64_t>(slot, 5)));
      if (auto ran = describe(rom, windows, held.has_value(), held.value_or(0)); !ran) return ran;
      return restart();
    }
    case 1: {
      const std::size_t at = st::kSlotCommands + static_cast<std::size_t>(std::min<std::uint64_t>(slot, 5));
      // The command is written straight into the game state at the chosen slot; then pages are
      // rebuilt and the view returns to the first page.
      if (at < state.size()) state[at] = command;
      pages = command_pages(state);
      page = 0;
      entry = 0;
      return back_to_commands(rom, windows, state);
    }
    case 0:
      // B returns to the command choice without assigning; any other code 0 restarts the slot
      // choice.
      if ((buttons & kB) != 0) return back_to_commands(rom, windows, state);
      return restart();
    default:
      return restart();
  }
}

base::Expected<void, ScriptError> BattleMenu::back_to_commands(formats::RomImage rom, Windows& windows,
                                                               std::span<std::uint8_t> state) {
  // Both lists are redrawn so the new assignment shows, and described is reset so the description
  // is redrawn for the current entry.
  if (auto r = run(menu_runner, 13, rom, windows); !r) return r;
  if (auto r = show_slot_list(rom, windows, state); !r) return r;
  if (auto r = run(menu_runner, 14, rom, windows); !r) return r;
  if (auto r = show_command_page(rom, windows, state); !r) return r;
  described = 0;
  const auto c = command_at(page, entry);
  if (auto r = describe(rom, windows, c.has_value(), c.value_or(0)); !r) return r;
  return open_command_choice(windows);
}

}  // namespace game
