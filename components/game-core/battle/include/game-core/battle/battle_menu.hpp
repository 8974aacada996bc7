#pragma once

// The deck command menu of the battle's intro: the deck commands the party has learned handed to the
// six formation slots, one command per slot and each command to one slot at a time, over the ROM's
// "battle-menu", "battle-text" and "item" scripts in three windows (1 the description, 2 the slots, 3
// a page of learned commands). Assignments are written at once into the battle's copy of the image.

#include <cstdint>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "formats/rom.hpp"
#include "game-core/text/script.hpp"
#include "platform/buttons.hpp"

namespace game {

class Windows;

namespace battle_menu_state {
inline constexpr std::uint8_t kOpening = 0;
inline constexpr std::uint8_t kCommand = 1;
inline constexpr std::uint8_t kSlot = 2;
inline constexpr std::uint8_t kClosing = 3;
inline constexpr std::uint8_t kClosed = 4;
}  // namespace battle_menu_state

class BattleMenu {
 public:
  BattleMenu(formats::RomImage rom, std::span<const std::uint8_t> state);

  [[nodiscard]] base::Expected<void, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                       Windows& windows, std::span<std::uint8_t> state);

  // Window 1: the description of command k (show 1) or none (show 0).
  [[nodiscard]] base::Expected<void, ScriptError> describe(formats::RomImage rom, Windows& windows, bool show,
                                                           std::uint8_t k);
  [[nodiscard]] base::Expected<void, ScriptError> show_slot_list(formats::RomImage rom, Windows& windows,
                                                                 std::span<const std::uint8_t> state);
  [[nodiscard]] base::Expected<void, ScriptError> show_command_page(formats::RomImage rom, Windows& windows,
                                                                    std::span<const std::uint8_t> state);

  // --- the record ---
  ScriptRunner menu_runner;
  ScriptRunner text_runner;
  ScriptRunner item_runner;
  std::vector<std::vector<std::uint8_t>> pages;
  std::uint8_t state_ = battle_menu_state::kOpening;
  std::uint8_t command = 0;
  std::uint32_t counter = 0;
  std::uint64_t page = 0;
  std::uint64_t entry = 0;
  std::uint64_t slot = 0;
  std::uint32_t wait = 0;
  std::uint8_t described = 0;
  std::uint8_t described_command = 0;
  std::uint16_t buttons = 0;

 private:
  base::Expected<void, ScriptError> run(ScriptRunner& runner, std::uint64_t n, formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> open_command_choice(Windows& windows);
  base::Expected<void, ScriptError> open_slot_choice(formats::RomImage rom, Windows& windows,
                                                     std::span<const std::uint8_t> state, std::uint8_t c);
  base::Expected<void, ScriptError> choose_command(formats::RomImage rom, Windows& windows,
                                                   std::span<std::uint8_t> state);
  base::Expected<void, ScriptError> choose_slot(formats::RomImage rom, Windows& windows, std::span<std::uint8_t> state);
  base::Expected<void, ScriptError> back_to_commands(formats::RomImage rom, Windows& windows,
                                                     std::span<std::uint8_t> state);
  std::optional<std::uint8_t> command_at(std::uint64_t p, std::uint64_t e) const;
};

// The deck command of formation slot s (0..5), none for 255 or past the image.
std::optional<std::uint8_t> slot_command(std::span<const std::uint8_t> state, std::size_t s);

}  // namespace game
