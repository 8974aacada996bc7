#pragma once

// The formation screen: the party's characters, with their Voraks, put into the six formation slots
// (front row 0-2, back row 3-5) or taken out, over the ROM's "battle-menu", "battle-text" and "name"
// scripts. The battle opens it from its intro menu and the pause menu from its main list, each with
// its own timings and its own copy of the state image, which the screen edits at once.
//
// Also the pieces the deck command menu shares: the script runner that runs a script at once to its
// next wait, and the cutting of a list into pages.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_combat.hpp"
#include "formats/rom.hpp"
#include "game-core/menu/menu_services.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/sprite.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

class Windows;
class TextRenderer;

// fade-out start, switch, fade-in start, open, closing fade start, closing end, then the two flags.
struct FormationTimings {
  std::uint32_t fade_out_start = 0;
  std::uint32_t switch_at = 0;  // the battle's drawing switches to the screen here
  std::uint32_t fade_in_start = 0;
  std::uint32_t open = 0;
  std::uint32_t closing_fade_start = 0;
  std::uint32_t closing_end = 0;
  std::uint8_t run_close_script = 0;
  std::uint8_t clear_wait_on_open = 0;
  friend bool operator==(const FormationTimings&, const FormationTimings&) = default;
};
inline constexpr FormationTimings kBattleFormationTimings{4, 36, 61, 96, 3, 37, 0, 1};
inline constexpr FormationTimings kPauseFormationTimings{4, 36, 60, 95, 4, 44, 1, 0};

// A script that neither finishes nor waits is left where it is after this many runner steps.
inline constexpr std::uint32_t kScriptRunLimit = 10'000;

// Starts script n and steps it with `buttons` until it finishes or waits for a key, a choice or a
// page; every step after the first adds 1 to `wait`.
[[nodiscard]] base::Expected<void, ScriptError> run_script_to_wait(ScriptRunner& runner, std::uint64_t n,
                                                                   formats::RomImage rom, platform::ButtonSet buttons,
                                                                   Windows& windows, std::uint32_t& wait);

// Consecutive pages of `size` entries, the last one shorter; an empty list gives one empty page.
std::vector<std::vector<std::uint8_t>> cut_pages(std::span<const std::uint8_t> entries, std::size_t size);
// The party's characters (below 87) in pages of five.
std::vector<std::vector<std::uint8_t>> party_character_pages(std::span<const std::uint8_t> state);
// The learned deck commands 0..32 in pages of six.
std::vector<std::vector<std::uint8_t>> command_pages(std::span<const std::uint8_t> state);

// Formation screen states.
namespace formation_state {
inline constexpr std::uint8_t kOpening = 0;
inline constexpr std::uint8_t kCharacter = 1;
inline constexpr std::uint8_t kSlot = 2;
inline constexpr std::uint8_t kClosing = 3;
inline constexpr std::uint8_t kClosed = 4;
}  // namespace formation_state

class FormationScreen final : public FormationOverlay {
 public:
  FormationScreen(formats::RomImage rom, std::span<const std::uint8_t> state, const FormationTimings& timings);

  [[nodiscard]] base::Expected<void, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                       Windows& windows, std::span<std::uint8_t> state) override;
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin, const TextRenderer& renderer,
            std::span<const std::uint8_t> state) const override;
  std::uint8_t state() const override { return state_; }
  std::uint32_t counter() const override { return counter_; }
  std::uint32_t limit() const override { return timings.switch_at; }
  std::uint32_t fade_start() const override { return timings.fade_out_start; }
  std::uint32_t fade_end() const override { return timings.fade_in_start; }

  // The darkness of the screen's own fades (0..31) for its state and counter.
  std::uint8_t darkness() const noexcept;

  [[nodiscard]] base::Expected<void, ScriptError> show_formation_message(formats::RomImage rom, Windows& windows,
                                                                         std::uint16_t message);
  [[nodiscard]] base::Expected<void, ScriptError> show_page_list(formats::RomImage rom, Windows& windows,
                                                                 std::span<const std::uint8_t> state);
  [[nodiscard]] base::Expected<void, ScriptError> show_unit_name(formats::RomImage rom, Windows& windows,
                                                                 std::span<const std::uint8_t> state);
  [[nodiscard]] base::Expected<void, ScriptError> open_slot_choice(formats::RomImage rom, Windows& windows,
                                                                   std::uint8_t mode, std::uint8_t character);

  // --- the record ---
  ScriptRunner menu_runner;
  ScriptRunner text_runner;
  ScriptRunner name_runner;
  std::vector<std::pair<std::uint16_t, extraction::SpriteSheet>> sprite_cache;
  // Frame 0 of each cached sheet, made once so that drawing allocates nothing.
  std::vector<std::optional<gba::IndexedImage>> sprite_pictures;
  std::vector<std::vector<std::uint8_t>> pages;
  std::optional<std::array<extraction::PlacedPicture, 2>> pictures;
  std::optional<extraction::BattleSprite> cursor_sprite;
  std::uint8_t state_ = formation_state::kOpening;
  std::uint8_t mode = 0;  // in state 2: 0 place, 1 take out
  std::uint8_t character = 0;
  std::uint32_t counter_ = 0;
  std::array<extraction::SlotPosition, 6> slot_positions{};
  std::uint64_t page = 0;
  std::uint64_t row = 0;
  std::uint64_t cursor_slot = 0;
  FormationTimings timings;
  std::uint32_t wait = 0;
  std::uint16_t shown_kind = 255;
  std::uint16_t previous_buttons = 0;
  std::uint8_t cursor_shown = 0;

 private:
  base::Expected<void, ScriptError> run(ScriptRunner& runner, std::uint64_t n, formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> restart_choice(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> choose_character(formats::RomImage rom, Windows& windows,
                                                     std::span<std::uint8_t> state);
  base::Expected<void, ScriptError> choose_slot(formats::RomImage rom, Windows& windows, std::span<std::uint8_t> state,
                                                std::uint16_t pressed);
  std::optional<std::uint8_t> character_at(std::uint64_t p, std::uint64_t r) const;

  platform::ButtonSet buttons_{};
  mutable gba::SpriteLayer layer_;
};

// What the menu reaches of the battle layer: the formation screen with the pause timings, and the
// weapon reach (none until reach is built).
class BattleServices final : public MenuBattleServices {
 public:
  std::unique_ptr<FormationOverlay> open_formation(formats::RomImage rom, std::span<const std::uint8_t> work,
                                                   const FormationLayout& layout) override;
  std::optional<ReachCells> weapon_reach(formats::RomImage rom, std::uint16_t part, std::uint8_t slot) override;
};

}  // namespace game
