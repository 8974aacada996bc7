// The formation screen: its record, the window operations that fill its list, name line and message
// box, its step (opening, character choice, slot choice, closing) and its drawing.

#include "game-core/battle/formation.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "extraction/tellan_formation.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/battle/commands.hpp"
#include "game-core/battle/layers.hpp"
#include "game-core/battle/reach.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "sprite_drawing.hpp"

namespace game {
namespace {

namespace st = formats::state;
namespace fs = formation_state;

// Bits of the masked button word. choose_slot tests them on newly pressed buttons;
// choose_character tests kB on held buttons.
constexpr std::uint16_t kUp = 1u << 0;
constexpr std::uint16_t kDown = 1u << 1;
constexpr std::uint16_t kLeft = 1u << 2;
constexpr std::uint16_t kRight = 1u << 3;
constexpr std::uint16_t kA = 1u << 4;
constexpr std::uint16_t kB = 1u << 5;

// Window slots for the message box, the character list and the unit name line.
constexpr std::uint8_t kMessageWindow = 1;
constexpr std::uint8_t kListWindow = 2;
constexpr std::uint8_t kNameWindow = 3;

// Five characters per list page and six commands per command page.
constexpr std::size_t kCharacterPage = 5;
constexpr std::size_t kCommandPage = 6;
constexpr std::uint8_t kNoUnit = 255;
// Unit flag that shows as wrecked and blocks a new placement.
constexpr std::uint16_t kWrecked = 0x800;
// Size value of a large unit. In choose_slot, a large unit can only move between slots 1 and 4.
constexpr std::uint8_t kLarge = 2;

// Messages of "battle-text".
constexpr std::uint16_t kRowBreak = 0;
constexpr std::uint16_t kInFormation = 17;
// kSizeWord plus a size of 0 to 2 names the size. Any larger size shows kSizeWord + 1.
constexpr std::uint16_t kSizeWord = 18;
constexpr std::uint16_t kNoVorak = 21;
constexpr std::uint16_t kNoUnitWord = 22;
constexpr std::uint16_t kChooseCharacter = 23;
// Mode 0 gives 24 and mode 1 gives 25, the same message as kTakeOutSlot.
constexpr std::uint16_t kChooseSlot = 24;  // + mode
constexpr std::uint16_t kTakeOutSlot = 25;
constexpr std::uint16_t kUnitNotInUse = 28;
constexpr std::uint16_t kWreckedWord = 50;
constexpr std::uint16_t kReadyWord = 106;
// The name script for character c is 154 + c. Character 0 shows the hero name instead.
constexpr std::uint16_t kCharacterNames = 154;
constexpr std::uint16_t kNameColumn = 10;

// Sounds.
constexpr std::uint8_t kSoundSlotMove = 64;
constexpr std::uint8_t kSoundSlotEmptied = 62;
constexpr std::uint8_t kSoundSlotCancel = 63;
constexpr std::uint8_t kSoundPlace = 81;

// Slot moves on the grid of two rows of three: up, down, left, right.
constexpr std::array<std::array<std::uint8_t, 4>, 6> kSlotMoves{{
    {0, 1, 0, 3},
    {0, 2, 1, 4},
    {1, 2, 2, 5},
    {3, 4, 0, 3},
    {3, 5, 1, 4},
    {4, 5, 2, 5},
}};

// When the table can't be loaded, the runner gets empty string positions.
ScriptRunner table_runner(formats::RomImage rom, const char* key) {
  auto table = extraction::load_text_table(rom, key);
  return ScriptRunner(key, table && *table ? std::move(**table) : extraction::StringPositions{});
}

// Points both the current window and the text window at the same slot.
void aim(ScriptRunner& runner, std::uint8_t window) {
  runner.set_current_window(window);
  runner.set_text_window(window);
}

// The per-run flag of a "battle-text" or "name" script: the message box waits a frame after closing
// a window while another is open; list lines and the name line go on at once.
enum class ScriptUse : std::uint8_t { MessageBox = 1, ListLine = 2, NameLine = 3 };

void set_use(ScriptRunner& runner, ScriptUse use) { runner.set_slow_close(use == ScriptUse::MessageBox); }

// A position past the end of the state counts as no unit.
std::uint8_t unit_of(std::span<const std::uint8_t> state, std::uint8_t character) {
  const std::size_t at = st::character_at(character) + 2;
  return at < state.size() ? state[at] : kNoUnit;
}

// The unit of a character when it has one in use.
std::optional<extraction::UnitSummary> character_unit(std::span<const std::uint8_t> state, std::uint8_t character) {
  // read_unit can still return nothing for an index that isn't kNoUnit.
  const std::uint8_t unit = unit_of(state, character);
  if (unit == kNoUnit) return std::nullopt;
  return extraction::read_unit(state, unit);
}

// Sets cursors 1 and 0 of the window to the same row, in that order.
void set_list_cursor(Windows& windows, std::uint8_t window, std::uint64_t row) {
  windows.set_cursor(window, 1, row);
  windows.set_cursor(window, 0, row);
}

}  // namespace

// Starts script n and steps it until it finishes or stops at a key, choice or page wait, for at
// most kScriptRunLimit steps. Each step after the first adds one to wait, which
// FormationScreen::step then spends one call at a time. Reaching the limit still returns success.
base::Expected<void, ScriptError> run_script_to_wait(ScriptRunner& runner, std::uint64_t n, formats::RomImage rom,
                                                     platform::ButtonSet buttons, Windows& windows,
                                                     std::uint32_t& wait) {
  if (auto started = runner.start(n); !started) return started;
  for (std::uint32_t steps = 0; steps < kScriptRunLimit; ++steps) {
    if (steps > 0) ++wait;
    auto finished = runner.step(rom, buttons, windows);
    if (!finished) return base::unexpected(std::move(finished.error()));
    const ScriptWait w = runner.wait();
    if (*finished || w == ScriptWait::KeyWait || w == ScriptWait::Choice || w == ScriptWait::PageWait) return {};
  }
  return {};
}

// For example, 12 entries with size 5 give pages of 5, 5 and 2. Empty input yields one empty page,
// so pages[0] always exists.
std::vector<std::vector<std::uint8_t>> cut_pages(std::span<const std::uint8_t> entries, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> pages;
  for (std::size_t i = 0; i < entries.size(); i += size) {
    pages.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(i),
                       entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), i + size)));
  }
  if (pages.empty()) pages.emplace_back();
  return pages;
}

std::vector<std::vector<std::uint8_t>> party_character_pages(std::span<const std::uint8_t> state) {
  std::vector<std::uint8_t> party = extraction::list_party_characters(state);
  // Indices at or past kCharacterCount are dropped before paging.
  std::erase_if(party, [](std::uint8_t c) { return c >= st::kCharacterCount; });
  return cut_pages(party, kCharacterPage);
}

std::vector<std::vector<std::uint8_t>> command_pages(std::span<const std::uint8_t> state) {
  std::vector<std::uint8_t> learned;
  // Collects the indices of nonzero mark bytes. The loop stops early when the state is shorter
  // than the mark area.
  for (std::size_t k = 0; k < st::kMarkCount && st::kMarks + k < state.size(); ++k) {
    if (state[st::kMarks + k] != 0) learned.push_back(static_cast<std::uint8_t>(k));
  }
  return cut_pages(learned, kCommandPage);
}

FormationScreen::FormationScreen(formats::RomImage rom, std::span<const std::uint8_t> state, const FormationTimings& t)
    : menu_runner(table_runner(rom, "battle-menu")),
      text_runner(table_runner(rom, "battle-text")),
      name_runner(table_runner(rom, "name")),
      timings(t) {
  // A slot without a position falls back to a default-built position.
  for (std::size_t s = 0; s < slot_positions.size(); ++s) {
    slot_positions[s] = extraction::formation_slot_position(rom, s).value_or(extraction::SlotPosition{});
  }
  for (const std::uint8_t c : extraction::list_party_characters(state)) {
    // Caches one sprite sheet per unit kind among party characters' units.
    if (const auto unit = character_unit(state, c)) cached_vorak_sprite(sprite_cache, rom, unit->kind);
  }
  // sprite_pictures is built in the order of sprite_cache, and draw relies on the two lining up by
  // index. A sheet without frame 0 leaves an empty entry.
  for (const auto& [kind, sheet] : sprite_cache) {
    auto picture = sheet.frame_picture(0);
    sprite_pictures.push_back(picture ? std::optional<gba::IndexedImage>(gba::IndexedImage{
                                            std::move(picture->pixels), picture->width, picture->height})
                                      : std::nullopt);
  }
  pictures = extraction::read_formation_pictures(rom);
  cursor_sprite = extraction::read_formation_screen_sprite(rom);
  // Pages are rebuilt again at timings.switch_at.
  pages = party_character_pages(state);
}

std::optional<std::uint8_t> FormationScreen::character_at(std::uint64_t p, std::uint64_t r) const {
  // Returns nothing for a page or row that doesn't exist, including rows past a short last page.
  if (p >= pages.size() || r >= pages[p].size()) return std::nullopt;
  return pages[p][r];
}

base::Expected<void, ScriptError> FormationScreen::run(ScriptRunner& runner, std::uint64_t n, formats::RomImage rom,
                                                       Windows& windows) {
  // Passes the buttons of the current step and adds extra script steps to wait.
  return run_script_to_wait(runner, n, rom, buttons_, windows, wait);
}

base::Expected<void, ScriptError> FormationScreen::show_formation_message(formats::RomImage rom, Windows& windows,
                                                                          std::uint16_t message) {
  // Runs menu scripts 6 and 7, the message in window 1 with slow close, and then menu script 5.
  // The first error stops the sequence.
  if (auto r = run(menu_runner, 6, rom, windows); !r) return r;
  if (auto r = run(menu_runner, 7, rom, windows); !r) return r;
  aim(text_runner, kMessageWindow);
  set_use(text_runner, ScriptUse::MessageBox);
  if (auto r = run(text_runner, message, rom, windows); !r) return r;
  return run(menu_runner, 5, rom, windows);
}

base::Expected<void, ScriptError> FormationScreen::show_page_list(formats::RomImage rom, Windows& windows,
                                                                  std::span<const std::uint8_t> state) {
  // Arrows show when there is a page before or after the current one.
  if (Window* w = windows.slot(kListWindow)) w->arrows = SideArrows{page != 0, page + 1 < pages.size()};
  if (auto r = run(menu_runner, 11, rom, windows); !r) return r;
  if (auto r = run(menu_runner, 9, rom, windows); !r) return r;
  aim(text_runner, kListWindow);
  aim(name_runner, kListWindow);
  set_use(text_runner, ScriptUse::ListLine);
  set_use(name_runner, ScriptUse::ListLine);
  // Copies the page, or uses an empty list when page is out of range.
  const std::vector<std::uint8_t> shown = page < pages.size() ? pages[page] : std::vector<std::uint8_t>{};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::uint8_t c = shown[i];
    if (i > 0) {
      if (auto r = run(text_runner, kRowBreak, rom, windows); !r) return r;
    }
    const auto unit = character_unit(state, c);
    std::uint16_t status = kReadyWord;
    // The status word has a priority order: in formation first, then no unit, then wrecked, then
    // ready.
    if (extraction::formation_slot_of(state, c) != extraction::kNoFormationSlot) {
      status = kInFormation;
    } else if (!unit) {
      status = kNoUnitWord;
    } else if ((unit->flags & kWrecked) != 0) {
      status = kWreckedWord;
    }
    if (auto r = run(text_runner, status, rom, windows); !r) return r;
    if (c != 0) {
      if (auto r = run(name_runner, std::uint64_t{kCharacterNames} + c, rom, windows); !r) return r;
    } else {
      windows.put_text(kListWindow, windows.hero_name());
    }
    if (Window* w = windows.slot(kListWindow)) w->tab_to(kNameColumn);
    std::uint16_t size = kUnitNotInUse;
    if (unit) size = unit->size <= kLarge ? static_cast<std::uint16_t>(kSizeWord + unit->size) : kSizeWord + 1;
    if (auto r = run(text_runner, size, rom, windows); !r) return r;
  }
  // Script 9 runs once before the rows and once after them.
  return run(menu_runner, 9, rom, windows);
}

// Shows the name of the unit kind of the character under the cursor. It redraws only when the kind
// differs from shown_kind, and 255 stands for no unit.
base::Expected<void, ScriptError> FormationScreen::show_unit_name(formats::RomImage rom, Windows& windows,
                                                                  std::span<const std::uint8_t> state) {
  std::uint16_t kind = 255;
  if (const auto c = character_at(page, row)) {
    if (const auto unit = character_unit(state, *c)) kind = unit->kind;
  }
  if (kind == shown_kind) return {};
  shown_kind = kind;
  if (auto r = run(menu_runner, 12, rom, windows); !r) return r;
  if (auto r = run(menu_runner, 10, rom, windows); !r) return r;
  aim(text_runner, kNameWindow);
  aim(name_runner, kNameWindow);
  set_use(text_runner, ScriptUse::NameLine);
  set_use(name_runner, ScriptUse::NameLine);
  if (kind == 255) {
    if (auto r = run(text_runner, kNoVorak, rom, windows); !r) return r;
  } else if (auto r = run(name_runner, std::uint64_t{kind} + 1, rom, windows); !r) {
    return r;
  }
  return run(menu_runner, 10, rom, windows);
}

base::Expected<void, ScriptError> FormationScreen::open_slot_choice(formats::RomImage rom, Windows& windows,
                                                                    std::uint8_t slot_mode, std::uint8_t who) {
  // The cursor shows before the message runs. state_, mode and character change only if the
  // message succeeds.
  cursor_shown = 1;
  if (auto r = show_formation_message(rom, windows, static_cast<std::uint16_t>(kChooseSlot + slot_mode)); !r) return r;
  state_ = fs::kSlot;
  mode = slot_mode;
  character = who;
  return {};
}

// Adds one idle call and restarts menu script 15. choose_character steps it on later calls.
base::Expected<void, ScriptError> FormationScreen::restart_choice(formats::RomImage, Windows&) {
  ++wait;
  return menu_runner.start(15);
}

base::Expected<void, ScriptError> FormationScreen::step(formats::RomImage rom, platform::ButtonSet held,
                                                        Windows& windows, std::span<std::uint8_t> state) {
  // Only bits that are held now and weren't held on the previous call count as pressed.
  const auto now = static_cast<std::uint16_t>(held.bits & platform::ButtonSet::kGameMask);
  const auto pressed = static_cast<std::uint16_t>(now & ~previous_buttons);
  previous_buttons = now;
  buttons_ = platform::ButtonSet{now};

  switch (state_) {
    case fs::kOpening:
      ++counter_;
      // switch_at and open are checked separately, so both run in the same call when they are
      // equal.
      if (counter_ == timings.switch_at) {
        pages = party_character_pages(state);
        page = 0;
        row = 0;
        shown_kind = 255;
        // Menu scripts 1, 2, 8, 5, 9 and 10 run in this order before the name line and list are
        // drawn.
        for (const std::uint64_t n : {1u, 2u, 8u, 5u, 9u, 10u}) {
          if (auto r = run(menu_runner, n, rom, windows); !r) return r;
        }
        if (auto r = show_unit_name(rom, windows, state); !r) return r;
        if (auto r = show_page_list(rom, windows, state); !r) return r;
      }
      if (counter_ == timings.open) {
        // Cleared before the message, and the message's script steps then add to it again.
        wait = 0;
        if (auto r = show_formation_message(rom, windows, kChooseCharacter); !r) return r;
        set_list_cursor(windows, kListWindow, row);
        if (auto r = menu_runner.start(15); !r) return r;
        state_ = fs::kCharacter;
        // A nonzero timing option also drops the wait built up by the opening message.
        if (timings.clear_wait_on_open != 0) wait = 0;
      }
      return {};
    case fs::kCharacter:
    case fs::kSlot:
      // Each call spends one unit of wait and does nothing else, so script steps delay input by
      // that many calls.
      if (wait > 0) {
        --wait;
        return {};
      }
      if (state_ == fs::kCharacter) return choose_character(rom, windows, state);
      return choose_slot(rom, windows, state, pressed);
    case fs::kClosing:
      ++counter_;
      // After closing_end calls, it optionally runs menu script 1 and then goes to kClosed.
      if (counter_ >= timings.closing_end) {
        if (timings.run_close_script != 0) {
          if (auto r = run(menu_runner, 1, rom, windows); !r) return r;
        }
        state_ = fs::kClosed;
      }
      return {};
    default:
      return {};
  }
}

// Steps menu script 15 once per call. When the script finishes, register 0 is a choice code and
// register 1 a list row: 0 closes if B is held and restarts otherwise, 128 closes, 1 picks the
// character under the cursor, 2 and 4 turn the page, 8 takes out a slot, and 32 or 64 move the
// row.
base::Expected<void, ScriptError> FormationScreen::choose_character(formats::RomImage rom, Windows& windows,
                                                                    std::span<std::uint8_t> state) {
  auto stepped = menu_runner.step(rom, buttons_, windows);
  if (!stepped) return base::unexpected(std::move(stepped.error()));
  if (!*stepped) return {};
  // Copied: running a script clears the registers.
  const std::uint16_t choice = menu_runner.registers()[0];
  const std::uint16_t list_row = menu_runner.registers()[1];
  const auto close = [&] {
    cursor_shown = 0;
    state_ = fs::kClosing;
    counter_ = 0;
    return base::Expected<void, ScriptError>{};
  };
  const auto turn_page = [&](std::uint64_t to) -> base::Expected<void, ScriptError> {
    // Turning past the first or last page gives the same page, which only restarts the script.
    if (to == page) return restart_choice(rom, windows);
    page = to;
    if (auto ran = show_page_list(rom, windows, state); !ran) return ran;
    // The cursor and row go back to the first row of the new page.
    windows.set_cursor(kListWindow, 1, 0);
    if (auto ran = run(menu_runner, 14, rom, windows); !ran) return ran;
    row = 0;
    if (auto ran = show_unit_name(rom, windows, state); !ran) return ran;
    return restart_choice(rom, windows);
  };
  switch (choice) {
    case 0:
      if ((buttons_.bits & kB) != 0) return close();
      return restart_choice(rom, windows);
    case 128:
      return close();
    case 1: {
      const auto c = character_at(page, row);
      const auto unit = c ? character_unit(state, *c) : std::nullopt;
      if (!unit) return restart_choice(rom, windows);
      // A character already in the formation opens the take-out mode at its own slot.
      if (const std::uint8_t slot = extraction::formation_slot_of(state, *c); slot != extraction::kNoFormationSlot) {
        cursor_slot = slot;
        return open_slot_choice(rom, windows, 1, *c);
      }
      // A wrecked unit that isn't placed can't be chosen.
      if ((unit->flags & kWrecked) != 0) return restart_choice(rom, windows);
      // New placements start the cursor at slot 1.
      cursor_slot = 1;
      return open_slot_choice(rom, windows, 0, *c);
    }
    case 2:
      return turn_page(page == 0 ? 0 : page - 1);
    case 4:
      return turn_page(page + 1 < pages.size() ? page + 1 : page);
    case 8: {
      const extraction::FormationView slots = extraction::read_formation(state);
      cursor_slot = 0;
      // The cursor starts at the first filled slot among 0 to 4, then slot 5 if it is filled, and
      // otherwise stays at 0. character isn't set, because take-out mode doesn't use it.
      if (const auto first =
              std::find_if(slots.begin(), slots.begin() + 5, [](const auto& s) { return s.has_value(); });
          first != slots.begin() + 5) {
        cursor_slot = static_cast<std::uint64_t>(first - slots.begin());
      } else if (slots[5]) {
        cursor_slot = 5;
      }
      cursor_shown = 1;
      if (auto ran = show_formation_message(rom, windows, kTakeOutSlot); !ran) return ran;
      state_ = fs::kSlot;
      mode = 1;
      return {};
    }
    case 32:
    case 64:
      if (auto ran = run(menu_runner, 14, rom, windows); !ran) return ran;
      // The row comes from register 1, which was copied before any script ran.
      row = list_row;
      if (auto ran = show_unit_name(rom, windows, state); !ran) return ran;
      return restart_choice(rom, windows);
    default:
      return restart_choice(rom, windows);
  }
}

// Moves the slot cursor from newly pressed directions and acts on A or B. Both A and B return to
// the character choice, and other input leaves the state unchanged.
base::Expected<void, ScriptError> FormationScreen::choose_slot(formats::RomImage rom, Windows& windows,
                                                               std::span<std::uint8_t> state, std::uint16_t pressed) {
  const std::uint64_t from = std::min<std::uint64_t>(cursor_slot, 5);
  std::uint64_t to = from;
  // Only placement mode looks at the unit's size.
  const auto unit = mode == 0 ? character_unit(state, character) : std::nullopt;
  if (unit && unit->size == kLarge) {
    // A large unit only moves right from 1 to 4 and left from 4 to 1. Every other press leaves it
    // where it is.
    if (from == 1 && (pressed & kRight) != 0) to = 4;
    if (from == 4 && (pressed & kLeft) != 0) to = 1;
  } else {
    const auto& moves = kSlotMoves[from];
    // Only one direction is taken per call, checked in the order up, down, left, right.
    if ((pressed & kUp) != 0) {
      to = moves[0];
    } else if ((pressed & kDown) != 0) {
      to = moves[1];
    } else if ((pressed & kLeft) != 0) {
      to = moves[2];
    } else if ((pressed & kRight) != 0) {
      to = moves[3];
    }
  }
  if (to != from) {
    windows.play_sound(kSoundSlotMove);
    cursor_slot = to;
  }
  const std::size_t slot = static_cast<std::size_t>(std::min<std::uint64_t>(cursor_slot, 5));
  if ((pressed & kA) != 0) {
    if (mode == 1) {
      windows.play_sound(kSoundSlotEmptied);
      // Take-out mode empties the slot under the cursor, whichever character is in it.
      extraction::clear_formation_slot(state, slot);
    } else {
      windows.play_sound(kSoundPlace);
      extraction::place_in_formation(state, slot, character);
    }
  } else if ((pressed & kB) != 0) {
    windows.play_sound(kSoundSlotCancel);
  } else {
    return {};
  }
  // One idle call, plus one more after the list is redrawn, along with whatever the scripts add.
  wait = 1;
  cursor_shown = 0;
  if (auto r = run(menu_runner, 13, rom, windows); !r) return r;
  if (auto r = show_page_list(rom, windows, state); !r) return r;
  ++wait;
  if (auto r = show_formation_message(rom, windows, kChooseCharacter); !r) return r;
  set_list_cursor(windows, kListWindow, row);
  if (auto r = menu_runner.start(15); !r) return r;
  state_ = fs::kCharacter;
  return {};
}

// Returns a darkness level from 0 to 31. For example, with fade_out_start 10 and fade_in_start 50,
// counter 20 gives 10 and counter 60 gives 21.
std::uint8_t FormationScreen::darkness() const noexcept {
  const auto clamp31 = [](std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 31)); };
  switch (state_) {
    case fs::kOpening:
      if (counter_ < timings.fade_in_start) return clamp31(std::int64_t{counter_} - timings.fade_out_start);
      return clamp31(31 - (std::int64_t{counter_} - timings.fade_in_start));
    case fs::kCharacter:
    case fs::kSlot:
      return 0;
    case fs::kClosing:
      return clamp31(std::int64_t{counter_} - timings.closing_fade_start);
    default:
      return 31;
  }
}

void FormationScreen::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                           const TextRenderer& renderer, std::span<const std::uint8_t> state) const {
  // Draws in layers: the backdrop pictures, the unit sprites, the windows, the slot cursor, and
  // finally the darkening.
  frame.fill(platform::Rgb{});
  if (pictures) {
    draw_formation_picture(frame, (*pictures)[0]);
    draw_formation_picture(frame, (*pictures)[1]);
  }
  // The Voraks of the occupied slots, by rising y (slot order on ties); at most six, so an
  // insertion sort.
  struct Record {
    std::int32_t x;
    std::int32_t y;
    std::uint16_t kind;
  };
  std::array<Record, 6> records{};
  std::size_t count = 0;
  const extraction::FormationView slots = extraction::read_formation(state);
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (!slots[s]) continue;
    const auto unit = extraction::read_unit(state, slots[s]->unit);
    if (!unit) continue;
    Record r{slot_positions[s].x, slot_positions[s].y, unit->kind};
    std::size_t i = count++;
    // The strict > keeps slot order among equal y values, so lower slots are drawn first.
    while (i > 0 && records[i - 1].y > r.y) {
      records[i] = records[i - 1];
      --i;
    }
    records[i] = r;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = std::find_if(sprite_cache.begin(), sprite_cache.end(),
                                    [&](const auto& e) { return e.first == records[i].kind; });
    if (entry == sprite_cache.end() || entry->second.frames.empty()) continue;
    // Relies on sprite_pictures following the order of sprite_cache.
    const auto& picture = sprite_pictures[static_cast<std::size_t>(entry - sprite_cache.begin())];
    if (!picture) continue;
    const extraction::SpriteFrame& f = entry->second.frames[0];
    gba::draw_indexed_picture(frame, records[i].x + f.offset_x, records[i].y + f.offset_y, *picture,
                              entry->second.palette.colors, f.mirrored);
  }
  draw_window_list(windows.slots(), frame, skin, renderer, windows.picture_fade());
  if (cursor_sprite && cursor_shown != 0) {
    const extraction::SlotPosition& p = slot_positions[std::min<std::uint64_t>(cursor_slot, 5)];
    layer_.clear();
    // The cursor is drawn 8 pixels right of and 16 pixels above the slot position.
    draw_graphic(layer_, *cursor_sprite, 0, p.x + 8, p.y - 16);
    copy_layer(frame, layer_);
  }
  // darkness() reaches 31, but the frame is darkened by at most 16.
  frame.darken(std::min<std::uint8_t>(darkness(), 16));
}

std::unique_ptr<FormationOverlay> BattleServices::open_formation(formats::RomImage rom,
                                                                 std::span<const std::uint8_t> work,
                                                                 const FormationLayout&) {
  // The layout argument is unused; the screen always uses the pause timings.
  return std::make_unique<FormationScreen>(rom, work, kPauseFormationTimings);
}

std::optional<ReachCells> BattleServices::weapon_reach(formats::RomImage rom, std::uint16_t part, std::uint8_t slot) {
  const auto map = game::weapon_reach(rom, part, slot);
  if (!map) return std::nullopt;
  ReachCells cells{};
  for (std::size_t side = 0; side < 2; ++side) {
    // Flattens the 2×6 map into 12 cells, side 0 first. For example, side 1, position 2 goes to
    // cell 8.
    for (std::size_t p = 0; p < 6; ++p) cells[6 * side + p] = (*map)[side][p];
  }
  return cells;
}

}  // namespace game
