#pragma once

// The sprite stage of an attack scene: 30 slots, each a sprite with a motion kind and two packed
// parameters, moved frame by frame. Slots 1..18 hold the effect sprites an effect block lays out,
// 20..22 the striking unit's part sprites, the rest the aiming mode's. A slot starts the next one
// when its animation reaches a given step, and emits events (sounds, blend ramps, palette flashes,
// offset sequences, camera moves) that the effects player applies in the same frame.
//
// Every slot number that comes from cartridge parameters (a target T names slot T + 1, up to 256)
// is tested before use: a slot that does not exist, or is free, is left alone. A running slot is
// taken out of the list while it runs, so it never sees itself as another slot's target.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "extraction/tellan_combat.hpp"
#include "gba-runtime/ppu/sprite.hpp"

namespace game {

// What the stage emits for the effects player; see EffectEventKind.
struct EffectEvent {
  std::uint8_t kind = 0;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::uint8_t c = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const EffectEvent&, const EffectEvent&) = default;
};

namespace effect_event {
inline constexpr std::uint8_t kSound = 0;       // start sound a
inline constexpr std::uint8_t kSequence = 1;    // start offset sequence a
inline constexpr std::uint8_t kBlend = 2;       // blend pair (a, b)
inline constexpr std::uint8_t kCamera = 3;      // scene x = x, camera shift = y
inline constexpr std::uint8_t kBrightness = 4;  // first a x 16 colours to level b; mode c & 1
}  // namespace effect_event

// Slot flags.
namespace slot_flag {
inline constexpr std::uint16_t kEnded = 0x0004;  // the animation has ended
inline constexpr std::uint16_t kMirrored = 0x0100;
inline constexpr std::uint16_t kOnce = 0x0400;  // stop at the last step instead of starting over
inline constexpr std::uint16_t kAnimated = 0x0800;
inline constexpr std::uint16_t kCamera = 0x1000;  // drawn relative to the camera
inline constexpr std::uint16_t kShown = 0x8000;
}  // namespace slot_flag

// Motion flags.
namespace slot_motion {
inline constexpr std::uint8_t kRunning = 0x01;
inline constexpr std::uint8_t kBusy = 0x04;  // the scene waits for it
inline constexpr std::uint8_t kSavedAnimated = 0x08;
}  // namespace slot_motion

inline constexpr std::uint16_t kSlotInUse = 0;
inline constexpr std::uint16_t kSlotTurned = 1;  // in use, drawn turned by its own scale and angle
inline constexpr std::uint16_t kSlotFree = 2;

struct SpriteSlot {
  std::uint16_t state = kSlotFree;
  std::int32_t scale = 0x01000100;  // two 8.8 halves: low horizontal, high vertical
  std::uint16_t angle = 0;          // high byte: 256 steps a turn
  std::uint64_t sheet = 0;
  std::uint64_t animation = 0;
  std::uint64_t step = 0;
  std::int32_t home_x = 0;  // 16.16
  std::int32_t home_y = 0;
  std::uint64_t number = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t frames_left = 0;
  std::int32_t base_y = 0;
  std::uint8_t mode = 0;  // 1 driven by its kind, 0 only animated
  std::uint8_t kind = 0;
  std::uint16_t flags = 0;
  std::uint16_t param_a = 0;
  std::uint16_t param_b = 0;
  std::uint16_t counter_a = 0;
  std::uint16_t counter_b = 0;
  std::uint16_t counter_c = 0;
  std::uint16_t start_delay = 0;
  std::uint16_t timer = 0;
  std::uint8_t draw_a = 0;  // bit 0: semi-transparent
  std::uint8_t draw_b = 0;  // priority, lower in front
  std::uint8_t motion = 0;
  std::uint8_t phase = 0;  // 0 not begun, 1 running, 2 its target started
  std::uint8_t event = 0;
  std::uint8_t sound = 0;
  std::uint8_t count = 0;

  bool in_use() const noexcept { return state != kSlotFree; }
  friend bool operator==(const SpriteSlot&, const SpriteSlot&) = default;
};


inline constexpr std::size_t kStageSlots = 30;
inline constexpr std::size_t kEffectSlotFirst = 1;
inline constexpr std::size_t kEffectSlotLast = 18;
inline constexpr std::size_t kUnitSpriteSlot = 20;

class SpriteStage {
 public:
  SpriteStage();

  // 30 free slots and no sheets; events and the wave table stay.
  void reset();
  // Part slot n's sprite as slot 20 + n (when that is a slot) at (x, y), turned about x = 64 when
  // mirrored. The sheet is appended either way.
  void place_unit_sprite(std::size_t n, extraction::BattleSprite sprite, std::int32_t x, std::int32_t y, bool mirrored);
  // A slot 1..18 in use still has its busy bit.
  bool busy() const noexcept;
  // One frame of every slot 1..18; side 1 is the mirrored scene.
  void advance(std::uint8_t side);
  // Starts animation `animation` of a slot in use from its first step.
  void set_animation(std::size_t slot, std::uint64_t animation);
  // One frame of the animations of every animated slot in use.
  void animate();

  // The frame shown by a slot, when its sheet, animation and step exist.
  const extraction::BattleFrame* frame_of(const SpriteSlot& slot) const noexcept;
  // Frames of step `step` of a slot's animation, at least 1; 1 when it does not exist.
  std::uint32_t step_duration(const SpriteSlot& slot, std::uint64_t step) const noexcept;
  // The wave entry as a signed offset; 0 past the table.
  std::int32_t wave_at(std::size_t i) const noexcept;

  std::vector<SpriteSlot> slots;
  std::vector<extraction::BattleSprite> sheets;
  std::vector<EffectEvent> events;
  std::vector<std::uint16_t> wave;  // 256 entries
  std::int32_t camera_x = 0;

 private:
  SpriteSlot* slot_at(std::size_t n) noexcept;
  void start(std::size_t n) noexcept;
  void start_unconditionally(std::size_t n) noexcept;
  void restart(std::size_t n) noexcept;
  void run(SpriteSlot& s, std::uint8_t side);
  void run_kind(SpriteSlot& s, std::uint8_t side, bool first);
  void camera_sweep(SpriteSlot& s);
  void scene_pan(SpriteSlot& s);
  void camera_shift(SpriteSlot& s);
  void palette_flash(SpriteSlot& s);
  void blend_ramp(SpriteSlot& s);
  void emit(std::uint8_t kind, std::uint8_t a, std::uint8_t b = 0, std::uint8_t c = 0, std::int32_t x = 0,
            std::int32_t y = 0);
};

}  // namespace game
