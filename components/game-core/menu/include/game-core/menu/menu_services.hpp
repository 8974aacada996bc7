#pragma once

// What the menu needs of the battle layer, which sits above it: the formation screen (main list
// row 3) and the weapon reach of a part (the reach plate). The battle layer implements these
// (BattleServices) and the game frame hands them to every Menu it builds; a menu without them shows
// "not available" for row 3 and no reach plate.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/expected.hpp"
#include "formats/rom.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

class TextRenderer;
class Windows;

// The cells of the 12 battle positions a part reaches from a slot (both sides, rows of three).
using ReachCells = std::array<std::uint8_t, 12>;

// The formation screen's timings as the pause menu opens it.
struct FormationLayout {
  std::array<std::uint32_t, 7> values{};
  friend bool operator==(const FormationLayout&, const FormationLayout&) = default;
};
inline constexpr FormationLayout kPauseFormationLayout{{4, 36, 60, 95, 4, 44, 1}};

// The formation screen as the menu holds it: stepped and drawn over the menu's copy of the state.
class FormationOverlay {
 public:
  virtual ~FormationOverlay() = default;
  [[nodiscard]] virtual base::Expected<void, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                               Windows& windows, std::span<std::uint8_t> work) = 0;
  virtual void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                    const TextRenderer& renderer, std::span<const std::uint8_t> work) const = 0;
  // 4 once the screen is done.
  virtual std::uint8_t state() const = 0;
  // The opening animation: its counter, the counter's limit, and the counts at which the fade
  // starts and ends.
  virtual std::uint32_t counter() const = 0;
  virtual std::uint32_t limit() const = 0;
  virtual std::uint32_t fade_start() const = 0;
  virtual std::uint32_t fade_end() const = 0;
};

inline constexpr std::uint8_t kFormationDone = 4;

class MenuBattleServices {
 public:
  virtual ~MenuBattleServices() = default;
  // A formation screen over the work copy; nothing when it cannot be built.
  virtual std::unique_ptr<FormationOverlay> open_formation(formats::RomImage rom, std::span<const std::uint8_t> work,
                                                          const FormationLayout& layout) = 0;
  // The reach of a part from slot 0..5; nothing when the part has none.
  virtual std::optional<ReachCells> weapon_reach(formats::RomImage rom, std::uint16_t part, std::uint8_t slot) = 0;
};

}  // namespace game
