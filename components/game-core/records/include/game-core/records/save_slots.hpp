#pragma once

// The save-slot screen: a list window with one entry per save slot (the autosave first when it is
// listed) and a help window that explains the choice and shows the area and money of the slot under
// the cursor. The list is a coded choice of a script runner of its own, so it moves, scrolls and
// sounds like the cartridge's lists.
//
// The title's continue list and the pause menu's save list build one with `for_continue` or
// `for_save`, call `draw_list` once, `update` once a game step until it reports `Chosen` or
// `Cancelled`, then `close`. The windows are drawn with the rest of the window manager's.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "formats/rom.hpp"
#include "game-core/records/save_image.hpp"
#include "game-core/text/script.hpp"
#include "platform/buttons.hpp"

namespace game {

class Windows;

inline constexpr std::uint8_t kSoundSlotRefused = 79;    // A on an empty slot when continuing
inline constexpr std::uint8_t kSoundSlotCancelled = 63;  // B left the list

// What one step of the screen reports.
struct SlotChoice {
  struct Stay {
    friend bool operator==(const Stay&, const Stay&) = default;
  };
  struct Chosen {
    std::size_t index = 0;
    friend bool operator==(const Chosen&, const Chosen&) = default;
  };
  struct Cancelled {
    std::size_t index = 0;
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  using Kind = std::variant<Stay, Chosen, Cancelled>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SlotChoice(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const SlotChoice&, const SlotChoice&) = default;
};

class SaveSlots {
 public:
  // Where a list window that needs more room may reach: the screen's last cell row.
  static constexpr std::uint8_t kScreenRows = 20;

  // An empty save list on window 0 with no help window; the callers fill the fields.
  SaveSlots();

  // The title's continue list: load mode, help window 2 opened at (0, 14) 30 x 6, list window 1 at
  // (5, 3) 20 x 10. `written` holds each entry's last-write time where its storage knows one; the
  // cursor starts on the game written last (the lower index on a tie), else the first game, else 0.
  static SaveSlots for_continue(std::vector<SlotSummary> slots, bool autosave_listed,
                                std::span<const std::optional<std::filesystem::file_time_type>> written);
  // The pause menu's save list: save mode, help window 0 already open, list window 4 at
  // (menu_width, 0), 30 - menu_width wide and 10 high, the cursor where it was last time.
  static SaveSlots for_save(std::vector<SlotSummary> slots, std::uint8_t menu_width, std::size_t last_cursor);

  // Opens and fills the windows and starts the choice; `buttons` are the keys held now, so a key
  // still held from the screen before does not count as pressed.
  void draw_list(platform::ButtonSet buttons, Windows& windows);
  // One game step of the choice. Runner errors come back unchanged.
  [[nodiscard]] base::Expected<SlotChoice, ScriptError> update(formats::RomImage rom, platform::ButtonSet buttons,
                                                               Windows& windows);
  // Rewrites the help window for the entry under the cursor.
  void draw_details(Windows& windows) const;
  // Closes the list window; the help window is closed when this screen opened it, else cleared.
  void close(Windows& windows) const;

  const ScriptRunner& runner() const noexcept { return runner_; }

  std::vector<SlotSummary> slots;  // in display order
  std::size_t cursor = 0;
  bool load_mode = false;       // continuing: empty entries cannot be chosen
  bool autosave_first = false;  // entry 0 is the autosave
  std::uint8_t help_window = 0;
  std::uint8_t list_window = 0;
  bool open_help = false;  // the screen opens and closes the help window itself
  std::uint32_t help_rect = 0;
  std::uint32_t list_rect = 0;

 private:
  void start_choice(Windows& windows);

  ScriptRunner runner_;
};

// The rectangle the list window opens with for this many entries: two cells per entry and two for
// the frame (255 from 127 entries on). A smaller rectangle grows upward, its top stopping at row 0,
// and then downward no further than the screen's last row; a list that still cannot hold every
// entry scrolls.
std::uint32_t slot_list_rect(std::uint32_t configured, std::size_t entries) noexcept;

}  // namespace game
