#pragma once

// Effects scenes outside a battle: a battle set-up of two sides played by an effects player without
// aiming, as the numbered cut-scenes from 2 on and the title demo show them. Once the scene has
// finished it holds a few black frames.

#include <cstdint>
#include <optional>

#include "base/expected.hpp"
#include "extraction/tellan_battle.hpp"
#include "formats/rom.hpp"
#include "game-core/battle/effects.hpp"
#include "game-core/text/game_error.hpp"
#include "platform/video.hpp"

namespace gba {
struct WindowSkin;
}

namespace game {

class Windows;
class TextRenderer;

struct EffectsCutscene {
  Effects effects;
  std::uint32_t holding = 0;
  std::uint32_t hold_left = 0;
  std::uint64_t target_count = 0;
  std::uint32_t hold_length = 0;
};

// A set-up side as its scene shows it: its three part words where the kind has a pose point for
// them, the kind's default parts in slots 3..5 under the same rule, its size class, the backdrop of
// its terrain and its message byte.
SceneUnit build_scene_unit(formats::RomImage rom, const extraction::BattleSetupSide& side, std::uint8_t side_number,
                           std::uint64_t unit);

// The second side strikes when it is present, else the first; nothing when the striking side has
// no unit. The other side is the target when the set-up says so and it has a unit.
std::optional<EffectsCutscene> build_effects_cutscene(formats::RomImage rom, const extraction::BattleSetup& setup,
                                                      std::uint32_t hold_length);

// One frame: the held frames count down; otherwise the player steps and its requests are answered
// (every target is hit; the end starts the hold). The owner takes the player's sounds afterwards.
[[nodiscard]] base::Expected<void, GameError> step_effect_cutscene(EffectsCutscene& scene, formats::RomImage rom,
                                                                   std::uint16_t buttons, Windows& windows);

// The scene, or a black frame while it holds.
void draw_effect_cutscene(const EffectsCutscene& scene, platform::Frame& frame, const Windows& windows,
                          const gba::WindowSkin& skin, const TextRenderer& renderer);

}  // namespace game
