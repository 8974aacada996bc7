#pragma once

// The numbered cut-scenes the field plays. Cut-scenes 0 and 1 are text sequences: two picture layers
// scroll behind a timed message, a portrait and a few sprites. Every higher number is an effects
// scene: a battle set-up of two sides played by an effects player without aiming, as the title demo
// shows them too. Once an effects scene has finished it holds a few black frames.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "extraction/pictures.hpp"
#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_combat.hpp"
#include "formats/rom.hpp"
#include "game-core/battle/effects.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/buttons.hpp"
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

// A sprite of a text cut-scene's timeline: shown at `frame`, still (its animation once, then gone)
// or moving (24 pixels a frame to the right after `delay` frames, for `lifetime` frames).
struct TimelineEvent {
  std::uint32_t moving = 0;
  std::int32_t delay = 0;
  std::int32_t lifetime = 0;
  std::int32_t frame = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint8_t has_sound = 0;
  std::uint8_t sound = 0;
  std::uint16_t sprite = 0;
};

// What happens when in a text cut-scene: the frames the near layer jolts at, the frames the far
// layer stands still, its sprites, and the frames it starts, fades out and ends at.
struct Timeline {
  std::span<const std::uint32_t> jolts;
  std::span<const std::uint32_t> pauses;
  std::span<const TimelineEvent> events;
  std::uint32_t start = 0;
  std::uint32_t fade_out = 0;
  std::uint32_t end = 0;
};

// The timeline of text cut-scene 0 or 1; nothing for any other number.
const Timeline* text_cutscene_timeline(std::size_t n) noexcept;

struct TextCutscene {
  ScriptRunner runner;  // over the "battle" texts
  extraction::PictureEntry near_picture;
  extraction::PictureEntry far_picture;
  extraction::Portrait portrait;
  gba::Palette palette;  // black, picture A's colours from 0 and picture B's from 64
  std::vector<std::pair<std::uint16_t, extraction::BattleSprite>> sprites;
  const Timeline* timeline = nullptr;
  std::uint64_t message = 0;
  std::uint32_t frame = 0;
  std::uint8_t started = 0;
};

// The field's cut-scene slot.
struct Cutscene {
  std::variant<TextCutscene, EffectsCutscene> kind;
};

// A cut-scene whose set-up, pictures, portrait, sprites or texts the cartridge does not have.
struct CutsceneMissing {
  std::size_t scene = 0;
  friend bool operator==(const CutsceneMissing&, const CutsceneMissing&) = default;
};
std::string to_string(const CutsceneMissing& e);

// Cut-scene n: 0 and 1 the text sequences, anything higher the effects scene of battle set-up n
// holding 9 black frames at its end.
[[nodiscard]] base::Expected<Cutscene, CutsceneMissing> load_cutscene(formats::RomImage rom, std::size_t n);

// One frame of a text cut-scene: its windows at frame 0, its message from `start` + 159 on (stepped
// until `end`), the sounds of its events (queued on the windows), window 0 closed at `end` - 1.
[[nodiscard]] base::Expected<void, GameError> step_text_cutscene(TextCutscene& scene, formats::RomImage rom,
                                                                 platform::ButtonSet buttons, Windows& windows);

// Either kind, one frame. The owner takes an effects scene's sounds afterwards.
[[nodiscard]] base::Expected<void, GameError> step_cutscene(Cutscene& scene, formats::RomImage rom,
                                                            platform::ButtonSet buttons, Windows& windows);

// The text sequence (layers, sprites, windows, portrait, fade) or the effects scene.
void draw_text_cutscene(const TextCutscene& scene, platform::Frame& frame, const Windows& windows,
                        const gba::WindowSkin& skin, const TextRenderer& renderer);
void draw_cutscene(const Cutscene& scene, platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                   const TextRenderer& renderer);

}  // namespace game

BASE_FORMAT_WITH_TO_STRING(game::CutsceneMissing);
