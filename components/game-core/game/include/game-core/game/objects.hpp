#pragma once

// The things that stand on a field map: the player (object 0), people, roaming enemies, flag
// objects. Each stands on a grid cell or steps from one cell to the next, and shows one of its
// sprite's animations. The field (field.hpp) moves them once per game step.
//
// Positions are 16.16 pixels: an object on cell (x, y) of a grid of `cell_size` pixels stands at
// x = size * x + size / 2 - 16, y = size * y. Its feet are `feet_offset` rows below its cell, and
// every grid test uses the feet row.

#include <cstdint>
#include <optional>
#include <variant>

#include "extraction/maps.hpp"
#include "extraction/sprites.hpp"

namespace game {

// 0 up, 1 down, 2 left, 3 right.
inline constexpr std::uint8_t kUp = 0;
inline constexpr std::uint8_t kDown = 1;
inline constexpr std::uint8_t kLeft = 2;
inline constexpr std::uint8_t kRight = 3;
inline constexpr std::uint8_t kStanding = 255;  // `moving` of an object that is not stepping

constexpr std::uint8_t opposite_direction(std::uint8_t d) noexcept { return static_cast<std::uint8_t>(d ^ 1u); }

// The walking speeds, 16.16 pixels per frame.
inline constexpr std::int32_t kWalkSpeed = 0x10000;
inline constexpr std::int32_t kRunSpeed = 0x20000;
inline constexpr std::int32_t kWanderSpeed = 0x8000;

enum class ObjectBehaviour : std::uint8_t {
  WalkToTarget = 0,        // scripted walk, stopping at obstacles
  WalkThroughToTarget = 1, // scripted walk, ignoring obstacles
  PlayerControl = 2,       // acts on object 0, whichever object carries it
  Standing = 3,
  Wandering = 4,
  Shy = 5,                 // wanders; flees within 3 cells while B is held
  Chasing = 6,             // chases within 2 cells, else wanders
  Vanishing = 8,
};

// A record's behaviour code: c + 2 below 5, else standing.
ObjectBehaviour behaviour_from_code(std::uint16_t code) noexcept;

// Record kinds that the field tells apart.
inline constexpr std::uint16_t kKindOrdinary = 0;
inline constexpr std::uint16_t kKindCharacter = 1;  // touches count; obeys the terrain rules
inline constexpr std::uint16_t kKindNeverBlocks = 3;
inline constexpr std::uint16_t kKindFlagObject = 4;
inline constexpr std::uint16_t kKindSilent = 5;     // cannot be talked to

struct MapObject {
  std::uint32_t frame_mode = 0;  // 1: shows step `fixed_step` instead of playing
  std::uint64_t fixed_step = 0;
  std::optional<std::uint64_t> state_record;
  std::optional<extraction::SpriteSheet> sprite;
  std::optional<extraction::ObjectRoutine> routine;
  std::int32_t steps_left = 0;
  std::int32_t step_speed = 0;
  std::int32_t step_half = 0;
  std::uint8_t moving = kStanding;
  std::uint64_t target_x = 0;
  std::uint64_t target_y = 0;
  std::uint8_t vanish_stage = 0;
  std::int32_t walk_speed = 0;
  std::uint8_t walk_shift = 0;
  ObjectBehaviour behaviour = ObjectBehaviour::Standing;
  std::uint64_t cell_x = 0;
  std::uint64_t cell_y = 0;
  std::uint64_t prev_x = 0;
  std::uint64_t prev_y = 0;
  std::uint64_t anim_row = 0;
  std::uint64_t palette_slot = 0;
  std::optional<extraction::SpriteSheet> pending_sprite;
  std::uint16_t is_flag_object = 0;
  std::uint16_t flag_value = 0;
  std::uint16_t party_sprite = 0;
  std::uint16_t sprite_number = 0;
  std::int32_t pos_x = 0;
  std::int32_t pos_y = 0;
  std::uint32_t cell_size = 16;
  std::uint32_t anim_counter = 0;
  std::uint8_t first_step_own_shift = 0;
  std::int8_t first_step_shift = 0;
  std::uint16_t kind = 0;
  std::uint16_t wander_wait = 0;
  std::uint16_t encounter_index = 0;
  std::uint16_t pause = 0;
  std::uint16_t base_sprite_number = 0;
  std::uint8_t active = 1;
  std::uint8_t play_once = 0;
  std::uint8_t facing = kDown;
  std::int8_t anim_shift = 1;

  static MapObject from_record(const extraction::MapObjectRecord& record,
                               std::optional<extraction::SpriteSheet> sprite);

  bool is_moving() const noexcept { return moving != kStanding; }
  // Rows between the cell and the feet: 32 / size - 1 up to 32 pixels, else 0.
  std::uint64_t feet_offset() const noexcept;
  std::uint64_t feet_y() const noexcept;
  std::uint64_t prev_feet_y() const noexcept;

  // Stands on the cell: cell and previous cell, position, standing.
  void stand_on(std::uint64_t x, std::uint64_t y) noexcept;
  // Starts a cell step; returns the frames left (0 or less: the step is already over).
  std::int32_t start_step(std::uint8_t direction, std::int32_t speed) noexcept;
  // Back onto its own cell, standing, its animation restarted.
  void settle() noexcept;
  // Faces a direction and shows its standing row from the start.
  void turn_to(std::uint8_t direction) noexcept;
  void restart_animation() noexcept;

  // The sprite frame shown now, or nothing without a sprite or an animation for the row.
  std::optional<std::size_t> current_frame() const;
  bool animation_finished() const;
  // Whether step i is shown now and another one in the next frame.
  bool step_ends_now(std::size_t step) const;
};

// What the player's move or button press ran into in one objects' step.
struct FieldEvent {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Floor {
    std::uint8_t event;
    friend bool operator==(const Floor&, const Floor&) = default;
  };
  struct Wall {
    std::uint8_t event;
    friend bool operator==(const Wall&, const Wall&) = default;
  };
  struct Front {
    std::uint8_t event;
    friend bool operator==(const Front&, const Front&) = default;
  };
  struct Touch {
    std::uint64_t object;
    friend bool operator==(const Touch&, const Touch&) = default;
  };
  struct SwapSprite {
    std::uint16_t sprite;  // 150 on entering restricted terrain, 0 on leaving it
    friend bool operator==(const SwapSprite&, const SwapSprite&) = default;
  };
  struct FlagObject {
    std::uint64_t object;
    std::uint16_t value;
    friend bool operator==(const FlagObject&, const FlagObject&) = default;
  };
  struct Talk {
    std::uint64_t object;
    extraction::ObjectRoutine routine;
    friend bool operator==(const Talk&, const Talk&) = default;
  };
  struct Vanished {
    std::uint64_t object;
    friend bool operator==(const Vanished&, const Vanished&) = default;
  };
  using Kind = std::variant<None, Floor, Wall, Front, Touch, SwapSprite, FlagObject, Talk, Vanished>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> FieldEvent(Case c) : kind(std::move(c)) {}
  FieldEvent() : kind(None{}) {}

  // -1 none, 0 floor ... 7 vanished.
  std::int16_t code() const noexcept { return static_cast<std::int16_t>(static_cast<int>(kind.index()) - 1); }

  Kind kind;
  friend bool operator==(const FieldEvent&, const FieldEvent&) = default;
};

}  // namespace game
