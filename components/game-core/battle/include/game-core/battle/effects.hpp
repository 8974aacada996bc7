#pragma once

// The effects player: one attack scene. The attacker slides in over its scrolling backdrop, the
// attack is announced, the weapon's sprites fly, the struck unit reacts, the scene fades; with
// several targets a single-target weapon strikes each in turn. Its owner steps it once a frame,
// takes its sounds and requests after every step, copies the shown state once a frame before
// drawing, and drops it once it has reached its last state.
//
// Everything it shows comes from the cartridge through the readers; what cannot be read is left out
// of the scene (no colours, an empty slot, a zero offset), never an error. Only the message runners
// and the aiming mode fail a step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "extraction/pictures.hpp"
#include "extraction/tellan_combat.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/rom.hpp"
#include "game-core/battle/aim.hpp"
#include "game-core/battle/scene.hpp"
#include "game-core/battle/units.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "gba-runtime/ppu/scanline.hpp"
#include "gba-runtime/ppu/sprite.hpp"
#include "platform/video.hpp"

namespace gba {
struct WindowSkin;
}

namespace game {

class Windows;
class TextRenderer;

// What the owner computed for a target: the strike landed, flashes the screen, had its special
// outcome (bit 0 of each).
struct TargetState {
  std::uint8_t hit = 0;
  std::uint8_t flash = 0;
  std::uint8_t special = 0;
  friend bool operator==(const TargetState&, const TargetState&) = default;
};

struct EffectsSetup {
  std::optional<std::uint64_t> announcement;  // replaces the attacker's own ("battle" texts)
  std::optional<std::uint64_t> reaction;      // replaces the struck unit's own
  std::optional<AimSetup> aim;                // absent in cut-scenes and enemy attacks
  AimValues aim_values;
  std::vector<SceneUnit> targets;
  SceneUnit attacker;
  std::uint64_t weapon = 0;  // the attacker's part slot 0..5; larger: none
  std::uint16_t variation = 0;
  std::uint8_t cutscene = 0;
  std::uint8_t aim_only = 0;
  friend bool operator==(const EffectsSetup&, const EffectsSetup&) = default;
};

struct EffectRequest {
  struct Targets {
    std::vector<std::uint64_t> slots;
    std::uint64_t part = 0;
    std::uint64_t side = 0;
    friend bool operator==(const Targets&, const Targets&) = default;
  };
  struct AimReport {
    std::uint64_t part = 0;
    std::uint16_t kind = 0;
    std::uint16_t text = 0;
    friend bool operator==(const AimReport&, const AimReport&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct RefreshTargets {
    friend bool operator==(const RefreshTargets&, const RefreshTargets&) = default;
  };
  struct Finished {
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  using Kind = std::variant<Targets, AimReport, Cancelled, RefreshTargets, Finished>;
  Kind kind;
  friend bool operator==(const EffectRequest&, const EffectRequest&) = default;
};

// One sprite of the draw list.
struct EffectSprite {
  std::uint16_t state = 0;  // 1: turned by its own scale and angle
  std::int32_t scale = 0;
  std::uint16_t angle = 0;
  std::uint64_t sheet = 0;
  std::uint64_t frame = 0;  // index into the sheet's frames
  std::int32_t x = 0;       // pixels
  std::int32_t y = 0;
  std::uint8_t mirrored = 0;
  std::uint8_t draw_a = 0;
  std::uint8_t draw_b = 0;
  friend bool operator==(const EffectSprite&, const EffectSprite&) = default;
};

struct SceneBrightness {
  std::uint8_t mode = 2;  // 0, 1; 2 none
  std::uint8_t banks = 0;
  std::uint8_t level = 0;
  friend bool operator==(const SceneBrightness&, const SceneBrightness&) = default;
};

// The backdrop kind of a terrain number 0..13 (others stand for themselves); a flying unit flies
// over the sky backdrop 7 on the open terrains.
std::uint8_t backdrop_for_terrain(std::uint8_t terrain, bool flying) noexcept;

// A battle unit as its scene shows it: its part words (0 where the slot is empty or the kind has no
// pose point for it), size class, backdrop from the side's terrain (flying by its flags bit 1) and
// its pilot's message byte.
SceneUnit scene_unit_from_slot(formats::RomImage rom, const UnitSlot& unit, std::uint64_t slot, std::uint8_t side,
                               std::uint8_t terrain);
// The scene units of the present units among `slots` (side 0..1 and slot 0..5 each; others skipped).
std::vector<SceneUnit> effect_targets(formats::RomImage rom, const Sides& units, std::span<const UnitRef> slots,
                                      const std::array<std::uint8_t, 2>& terrain);

using Lines = std::array<std::int32_t, gba::kScanlines>;

class Effects {
 public:
  Effects(formats::RomImage rom, EffectsSetup setup);

  [[nodiscard]] base::Expected<void, GameError> step(formats::RomImage rom, std::uint16_t buttons, Windows& windows);
  // Places the sprites of the launch (impact false) or the impact block in slots 1..18.
  void layout(formats::RomImage rom, bool impact);
  // Once a frame before drawing: the draw list, camera, fade and brightness as drawn.
  void snapshot_for_draw();
  // Paints the shown copies; never changes the player.
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const;

  std::vector<std::uint16_t> take_sounds();
  std::vector<EffectRequest> take_requests();
  bool done() const noexcept { return state == kDone; }

  static constexpr std::uint8_t kDone = 19;

  EffectsSetup setup;
  ScriptRunner system_runner;
  ScriptRunner battle_runner;
  std::optional<AimState> aim_state;
  struct Sequence {
    bool running = false;
    std::uint8_t kind = 0;
    std::uint64_t index = 0;
  } sequence;
  SpriteStage stage;
  std::vector<TargetState> target_states;
  std::deque<SceneUnit> hit_queue;
  std::vector<EffectSprite> draw_list;
  std::vector<EffectSprite> draw_list_shown;
  std::int32_t camera_x_shown = 0;
  std::int32_t camera_y_shown = 0;
  std::uint8_t fade_shown = 16;
  SceneBrightness brightness_shown;
  std::vector<std::uint16_t> sounds;
  std::vector<EffectRequest> requests;
  std::optional<std::array<std::uint16_t, 256>> palette_bgr;
  gba::Palette palette = gba::Palette(gba::kPaletteSize);
  std::optional<extraction::PictureEntry> backdrop_picture;
  std::optional<extraction::PictureEntry> unit_picture;
  std::optional<extraction::EffectRecord> effect;
  SceneUnit strike;
  std::uint8_t state = 0;
  std::uint8_t pass = 0;
  std::uint32_t counter = 0;
  std::uint64_t step_index = 0;
  Lines line_offsets{};
  Lines line_scroll{};
  Lines line_scroll_shown{};
  Lines line_scroll_previous{};
  std::int32_t camera_x = 0;
  std::int32_t camera_y = 0;
  std::uint8_t motion_active = 0;
  std::uint8_t flash_enabled = 0;
  std::uint8_t flash_timer = 0;
  std::uint8_t flash_level = 16;
  std::uint32_t delay = 0;
  std::int32_t backdrop_scroll = 0;
  std::int32_t scene_x = 0;
  std::int32_t camera_shift = 0;
  std::int32_t sequence_x = 0;
  std::array<std::uint8_t, 2> blend{15, 8};
  std::uint16_t hold = 0;
  std::uint16_t skip_allowance = 0;
  std::uint16_t buttons = 0;
  std::uint8_t pass_flag = 0;
  std::uint8_t visible = 0;
  std::uint8_t side = 0;
  std::uint8_t cancelled = 0;
  SceneBrightness brightness;
  std::uint8_t backdrop_kind = 0;
  std::uint8_t backdrop_index = 0;
  std::uint8_t frame_counter = 0;
  std::uint8_t raster_state = 0;
  std::uint8_t fade_level = 16;
  std::uint8_t fade_counter = 0;
  std::uint8_t freeze = 0;

 private:
  base::Expected<void, GameError> run_state(formats::RomImage rom, Windows& windows, bool& update);
  base::Expected<void, GameError> set_up_pass(formats::RomImage rom, Windows& windows);
  base::Expected<void, GameError> announce(formats::RomImage rom, Windows& windows);
  base::Expected<void, GameError> react(formats::RomImage rom, Windows& windows);
  base::Expected<void, GameError> start_battle_message(std::uint64_t message, std::uint16_t r3, std::uint16_t r6);
  void launch(formats::RomImage rom);
  void end_reaction();
  void motion();
  void apply_events();
  void update_scene(Windows& windows);
  void rebuild_draw_list();
  void choose(formats::RomImage rom, const AimChoice& choice);
  // The attacker's part word in the weapon slot (0 when none) and its part record.
  std::uint16_t weapon_word() const noexcept;
  std::optional<extraction::PartInfo> attacking_part(formats::RomImage rom) const;
  // Index of the first target equal to the strike whose state is known.
  std::optional<TargetState> strike_state() const;

  std::array<std::optional<std::vector<std::uint16_t>>, 5> id_lists_;
  // Reused by draw from frame to frame.
  mutable gba::PrioritySpriteLayer layer_scratch_;
  mutable std::vector<bool> sheet_scratch_;
};

}  // namespace game
