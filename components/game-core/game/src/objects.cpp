// Map objects: building, cell steps, animation timing, and the field's objects' step with its
// movement, collision and touch rules.

#include "game-core/game/objects.hpp"

#include <algorithm>
#include <limits>

#include "base/fixed16.hpp"
#include "game-core/game/field.hpp"
#include "game_shared.hpp"

namespace game {

namespace {

using base::Fixed16;

// Button bits as the field reads them.
constexpr std::uint32_t kButtonUp = 1u << 0;
constexpr std::uint32_t kButtonDown = 1u << 1;
constexpr std::uint32_t kButtonLeft = 1u << 2;
constexpr std::uint32_t kButtonRight = 1u << 3;
constexpr std::uint32_t kButtonA = 1u << 4;
constexpr std::uint32_t kButtonB = 1u << 5;

// A cell value compared whole. Other characters cannot step between it and other values, and the
// player can enter it only when allowed or already on it.
constexpr std::uint16_t kRestrictedTerrain = 6;
// Characters may step, and touch each other, only between cells that agree on this bit.
constexpr std::uint16_t kBitSameLayer = 0x1000;
// While the player's cell has this bit, other objects walking into the player cause no touch.
constexpr std::uint16_t kBitNoEnemyTouch = 0x4000;
// A cell value at or above this ends an object's line of sight.
constexpr std::uint16_t kSightWall = 8192;

struct Cell {
  std::uint64_t x;
  std::uint64_t y;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The neighbouring cell in a direction; nothing off the low edge (and the high one, which no grid
// reaches).
std::optional<Cell> neighbour(Cell c, std::uint8_t direction) {
  switch (direction) {
    case kUp:
      if (c.y == 0) return std::nullopt;
      return Cell{c.x, c.y - 1};
    case kDown:
      if (c.y == kU64Max) return std::nullopt;
      return Cell{c.x, c.y + 1};
    case kLeft:
      if (c.x == 0) return std::nullopt;
      return Cell{c.x - 1, c.y};
    case kRight:
      if (c.x == kU64Max) return std::nullopt;
      return Cell{c.x + 1, c.y};
    default:
      // An unknown direction has no neighbour.
      return std::nullopt;
  }
}

// A step of `n` cells, each coordinate held within 0..u64 max.
Cell moved(Cell c, std::uint8_t direction, std::uint64_t n) {
  switch (direction) {
    case kUp:
      return {c.x, c.y < n ? 0 : c.y - n};
    case kDown:
      return {c.x, c.y > kU64Max - n ? kU64Max : c.y + n};
    case kLeft:
      return {c.x < n ? 0 : c.x - n, c.y};
    case kRight:
      return {c.x > kU64Max - n ? kU64Max : c.x + n, c.y};
    default:
      // An unknown direction leaves the cell where it is. For example, moving Up 3 from y = 1
      // gives y = 0, which object_sees_player uses to detect the grid's edge.
      return c;
  }
}

// The cell under the object's feet, which sits feet_offset rows below its cell_y.
Cell feet(const MapObject& o) { return {o.cell_x, o.feet_y()}; }
Cell prev_feet(const MapObject& o) { return {o.prev_x, o.prev_feet_y()}; }

// A duration under an animation shift: d >> s, or d << -s, at least 1. Shifts past what any
// counter can reach are held there.
std::uint64_t shifted(std::uint16_t duration, std::int32_t shift) {
  std::uint64_t v = 0;
  if (shift >= 0) {
    v = shift >= 63 ? 0 : std::uint64_t{duration} >> shift;
  } else {
    v = std::uint64_t{duration} << std::min(-shift, 40);
  }
  // For example, duration 10 gives 5 at shift 1 and 40 at shift -2. Duration 1 at shift 1 gives 0,
  // which is raised to 1.
  return v == 0 ? 1 : v;
}

// The timing of the shown animation: the first step's length as first shown (a) and under the
// animation's own shift (b), and the whole loop (total).
struct Timing {
  const extraction::SpriteAnimation* animation = nullptr;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t total = 0;
};

Timing timing_of(const MapObject& o) {
  Timing t;
  // A missing sprite, a row past the sprite's animations, or an empty step list give a null or
  // zero-total timing. Callers check for that before dividing by total.
  if (!o.sprite || o.anim_row >= o.sprite->animations.size()) return t;
  t.animation = &o.sprite->animations[o.anim_row];
  const auto& steps = t.animation->steps;
  if (steps.empty()) return t;
  t.a = shifted(steps[0].duration, o.first_step_own_shift == 1 ? o.first_step_shift : o.anim_shift);
  t.b = shifted(steps[0].duration, o.anim_shift);
  for (const auto& step : steps) t.total += shifted(step.duration, o.anim_shift);
  return t;
}

// Time within the loop, and the step shown at a time.
std::uint64_t loop_time(const MapObject& o, const Timing& t) {
  const std::uint64_t counter = o.anim_counter;
  // Until the first step's shown length a has passed, time stays 0. After that, time runs on as if
  // that step had lasted b. For example, with a = 8, b = 4 and total = 12: counter 5 gives 0 and
  // counter 10 gives 6.
  const std::uint64_t time = counter < t.a ? 0 : counter - t.a + t.b;
  return time % t.total;
}

std::size_t step_at(const MapObject& o, const Timing& t, std::uint64_t time) {
  const auto& steps = t.animation->steps;
  std::uint64_t end = 0;
  // Returns the first step whose running end passes time. For example, shifted lengths 4, 4, 4 at
  // time 6 give step 1.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    end += shifted(steps[i].duration, o.anim_shift);
    if (time < end) return i;
  }
  return steps.size() - 1;
}

std::int32_t position_of(std::uint32_t size, std::uint64_t cell) {
  // Wrapping 64-bit arithmetic keeps the low bits that 16.16 in 32 bits holds.
  return Fixed16::from_whole(static_cast<std::int64_t>(std::uint64_t{size} * cell + size / 2 - 16));
}

void advance(MapObject& o, std::uint8_t direction, std::int32_t amount) {
  switch (direction) {
    case kUp:
      o.pos_y = Fixed16::sub(o.pos_y, amount);
      break;
    case kDown:
      o.pos_y = Fixed16::add(o.pos_y, amount);
      break;
    case kLeft:
      o.pos_x = Fixed16::sub(o.pos_x, amount);
      break;
    case kRight:
      o.pos_x = Fixed16::add(o.pos_x, amount);
      break;
    default:
      break;
  }
}

// The direction of the larger distance to the target, horizontal on a tie.
std::uint8_t direction_toward(const MapObject& o) {
  const std::uint64_t adx = o.target_x > o.cell_x ? o.target_x - o.cell_x : o.cell_x - o.target_x;
  const std::uint64_t ady = o.target_y > o.cell_y ? o.target_y - o.cell_y : o.cell_y - o.target_y;
  // For example, dx 3 and dy 3 go horizontally; dx 1 and dy 2 go vertically.
  if (ady > adx) return o.target_y > o.cell_y ? kDown : kUp;
  return o.target_x > o.cell_x ? kRight : kLeft;
}

bool at_target(const MapObject& o) { return o.cell_x == o.target_x && o.cell_y == o.target_y; }

// Ordinary objects idle at shift 1, which halves each step's duration.
std::int8_t idle_shift(std::uint16_t kind) { return kind == kKindOrdinary ? 1 : 0; }

}  // namespace

ObjectBehaviour behaviour_from_code(std::uint16_t code) noexcept {
  // Codes 0 to 4 map to enumerator values 2 to 6. Any other code stands.
  return code < 5 ? static_cast<ObjectBehaviour>(code + 2) : ObjectBehaviour::Standing;
}

MapObject MapObject::from_record(const extraction::MapObjectRecord& record,
                                 std::optional<extraction::SpriteSheet> sprite) {
  MapObject o;
  o.sprite = std::move(sprite);
  o.routine = extraction::decode_object_routine(record.routine);
  // Set before stand_on, which derives the pixel position from it.
  o.cell_size = 16;
  o.stand_on(record.x, record.y);
  // A facing above 3 becomes Down, while anim_row keeps the raw value.
  o.facing = record.facing < 4 ? static_cast<std::uint8_t>(record.facing) : kDown;
  o.anim_row = record.facing;
  o.palette_slot = record.palette_slot & 15u;
  o.behaviour = behaviour_from_code(record.mode);
  o.kind = record.kind;
  o.is_flag_object = record.kind == kKindFlagObject ? 1 : 0;
  if (o.routine) {
    if (const auto* number = std::get_if<extraction::ObjectRoutine::Number>(&o.routine->kind)) {
      o.flag_value = number->value;
    }
  }
  // Bit 15 marks a party sprite. No ROM sprite is read for such a record here;
  // reload_object_sprites resolves it later.
  o.party_sprite = (record.sprite & 0x8000u) != 0 ? 1 : 0;
  o.sprite_number = record.sprite;
  o.base_sprite_number = record.sprite;
  return o;
}

std::uint64_t MapObject::feet_offset() const noexcept {
  if (cell_size > 32) return 0;
  // For example, cell size 16 → 1 row, 8 → 3 and 32 → 0. Size 0 is treated as 1, giving 31.
  return 32 / std::max<std::uint32_t>(cell_size, 1) - 1;
}

std::uint64_t MapObject::feet_y() const noexcept {
  const std::uint64_t f = feet_offset();
  return cell_y > kU64Max - f ? kU64Max : cell_y + f;
}

std::uint64_t MapObject::prev_feet_y() const noexcept {
  const std::uint64_t f = feet_offset();
  return prev_y > kU64Max - f ? kU64Max : prev_y + f;
}

// Current and previous cells are made equal, so the object occupies one cell for collisions. y
// gets no centring, unlike x.
void MapObject::stand_on(std::uint64_t x, std::uint64_t y) noexcept {
  cell_x = prev_x = x;
  cell_y = prev_y = y;
  pos_x = position_of(cell_size, x);
  pos_y = Fixed16::from_whole(static_cast<std::int64_t>(std::uint64_t{cell_size} * y));
  moving = kStanding;
}

// The first step is timed again with the current shift.
void MapObject::restart_animation() noexcept {
  anim_counter = 0;
  first_step_own_shift = 1;
  first_step_shift = anim_shift;
}

void MapObject::turn_to(std::uint8_t direction) noexcept {
  facing = direction;
  anim_row = direction;
  restart_animation();
}

void MapObject::settle() noexcept {
  stand_on(cell_x, cell_y);
  anim_row = facing;
  restart_animation();
}

// The cell changes to the destination at once while prev keeps the origin, so the object blocks
// both. n frames = cell_size × 65536 / speed. For example, cell 16 at speed 0x10000 gives n = 16:
// one advance here, steps_left 15 and step_half 7. step_objects then advances each frame, and the
// 16th pixel lands when steps_left reaches 0.
std::int32_t MapObject::start_step(std::uint8_t direction, std::int32_t speed) noexcept {
  prev_x = cell_x;
  prev_y = cell_y;
  const Cell to = moved({cell_x, cell_y}, direction, 1);
  cell_x = to.x;
  cell_y = to.y;
  facing = direction;
  // Rows 4–7 hold the walking animations, in facing order.
  anim_row = std::uint64_t{direction} + 4;
  anim_counter = 0;
  first_step_shift = anim_shift;
  // During the step the animation runs at shift 1. The first step keeps the previous shift through
  // first_step_shift.
  anim_shift = 1;
  first_step_own_shift = 0;
  const std::int64_t n = (std::int64_t{cell_size} * 65536) / std::max<std::int32_t>(speed, 1);
  step_speed = speed;
  // Step lengths past 32 bits wrap, as the stored counters do.
  step_half = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n / 2 - 1)));
  moving = direction;
  advance(*this, direction, speed);
  steps_left = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n - 1)));
  // A speed of a whole cell or more per frame gives n ≤ 1. The object then snaps onto the
  // destination and stands.
  if (steps_left <= 0) {
    stand_on(cell_x, cell_y);
    anim_row = facing;
    anim_counter = 0;
    first_step_own_shift = 1;
    first_step_shift = 1;
  }
  return steps_left;
}

std::optional<std::size_t> MapObject::current_frame() const {
  const Timing t = timing_of(*this);
  if (t.animation == nullptr || t.animation->steps.empty()) return std::nullopt;
  const auto& steps = t.animation->steps;
  // In frame mode 1 the fixed step is shown, held to the last step. A finished play-once animation
  // holds its last frame.
  if (frame_mode == 1) return steps[std::min<std::uint64_t>(fixed_step, steps.size() - 1)].frame;
  if (animation_finished()) return steps.back().frame;
  return steps[step_at(*this, t, loop_time(*this, t))].frame;
}

bool MapObject::animation_finished() const {
  // Without a sprite an animation counts as finished, so a vanishing object with no sprite moves
  // on at once.
  if (!sprite) return true;
  const Timing t = timing_of(*this);
  if (play_once != 1 || t.animation == nullptr) return false;
  // Finishes once the counter reaches a + total - b, one loop past the first step's shown length.
  // For example, a = 8, b = 4 and total = 12 finish at counter 16.
  return t.b + anim_counter >= t.a + t.total;
}

bool MapObject::step_ends_now(std::size_t step) const {
  const Timing t = timing_of(*this);
  if (t.total == 0) return true;
  const std::uint64_t time = loop_time(*this, t);
  // True when this frame shows the step and the next frame's time shows another one.
  return step_at(*this, t, time) == step && step_at(*this, t, (time + 1) % t.total) != step;
}

// --- The field's objects -------------------------------------------------------------------------

base::Expected<std::vector<MapObject>, extraction::SpriteError> Field::build_objects(
    formats::RomImage rom, std::span<const extraction::MapObjectRecord> records) {
  std::vector<MapObject> list;
  list.reserve(std::max<std::size_t>(records.size(), 1));
  for (const auto& record : records) {
    std::optional<extraction::SpriteSheet> sprite;
    // Records with bit 15 set get no sprite here. Any failed read abandons the whole list.
    if ((record.sprite & 0x8000u) == 0) {
      auto read = extraction::read_sprite(rom, record.sprite);
      if (!read) return base::unexpected(std::move(read.error()));
      sprite = std::move(*read);
    }
    list.push_back(MapObject::from_record(record, std::move(sprite)));
  }
  // An empty record list still yields a player-controlled object 0 at cell (0, 0), facing down.
  if (list.empty()) {
    MapObject player;
    player.cell_size = 16;
    player.stand_on(0, 0);
    player.facing = kDown;
    player.anim_row = kDown;
    player.behaviour = ObjectBehaviour::PlayerControl;
    player.sprite_number = player.base_sprite_number = kPlayerSprite;
    list.push_back(std::move(player));
  }
  if (!list.front().sprite) {
    auto read = extraction::read_sprite(rom, kPlayerSprite);
    if (!read) return base::unexpected(std::move(read.error()));
    list.front().sprite = std::move(*read);
  }
  // Object 0 is the player. It gets kPlayerSprite when it has no sprite, and its routine is
  // dropped, so it never yields a Talk event.
  list.front().routine.reset();
  for (auto& o : list) o.anim_shift = idle_shift(o.kind);
  return list;
}

std::uint16_t Field::cell_value(std::uint64_t x, std::uint64_t y) const { return scene.cell(x, y).value_or(0); }

bool Field::can_move(std::size_t n, std::uint8_t direction, bool avoid_floor_events) const {
  if (n >= objects.size()) return false;
  const MapObject& o = objects[n];
  // Moves are tested from the feet cell, so a tall object's upper cells never collide.
  const auto target = neighbour(feet(o), direction);
  if (!target) return false;
  if (scene.is_blocked(target->x, target->y)) return false;
  if (avoid_floor_events && scene.floor_event(target->x, target->y)) return false;
  if (o.kind == kKindCharacter) {
    const std::uint16_t m = cell_value(target->x, target->y);
    const std::uint16_t own = cell_value(o.cell_x, o.feet_y());
    // Non-player characters must keep the layer bit and their restricted state. The player may
    // enter restricted cells only when allowed or already on one.
    if (n != 0) {
      if ((m & kBitSameLayer) != (own & kBitSameLayer)) return false;
      if ((m == kRestrictedTerrain) != (own == kRestrictedTerrain)) return false;
    } else if (m == kRestrictedTerrain && restricted_terrain_allowed == 0 && on_restricted_terrain == 0) {
      return false;
    }
  }
  for (std::size_t k = 0; k < objects.size(); ++k) {
    const MapObject& other = objects[k];
    if (k == n || other.active == 0 || other.kind == kKindNeverBlocks) continue;
    // A target cell is also taken while another object's prev feet are on it, which lasts until
    // that object's step is half done.
    if (feet(other) == *target || prev_feet(other) == *target) return false;
  }
  return true;
}

std::optional<std::size_t> Field::touch_ahead(std::size_t n, std::uint8_t direction) const {
  if (touch_suppressed != 0 || n >= objects.size()) return std::nullopt;
  const auto ahead = neighbour(feet(objects[n]), direction);
  if (!ahead) return std::nullopt;
  std::optional<std::size_t> found;
  for (std::size_t k = 0; k < objects.size(); ++k) {
    if (k == n || objects[k].active == 0) continue;
    // An object that walks into someone can only touch the player.
    if (n != 0 && k != 0) continue;
    if (feet(objects[k]) == *ahead || prev_feet(objects[k]) == *ahead) {
      found = k;
      break;
    }
  }
  if (!found) return std::nullopt;
  // The result is always the non-player of the pair: the found object when the player walked, the
  // walker otherwise.
  const std::size_t other = n == 0 ? *found : n;
  const MapObject& player = objects[0];
  const MapObject& them = objects[other];
  if (player.behaviour != ObjectBehaviour::PlayerControl) return std::nullopt;
  if (player.kind != kKindCharacter || them.kind != kKindCharacter) return std::nullopt;
  if (them.behaviour == ObjectBehaviour::Vanishing) return std::nullopt;
  const std::uint16_t player_cell = cell_value(player.cell_x, player.feet_y());
  const std::uint16_t their_cell = cell_value(them.cell_x, them.feet_y());
  if (((player_cell ^ their_cell) & kBitSameLayer) != 0) return std::nullopt;
  if (n != 0 && (player_cell & kBitNoEnemyTouch) != 0) return std::nullopt;
  return other;
}

std::optional<std::size_t> Field::object_sees_player(std::span<const std::size_t> list) const {
  if (objects.empty()) return std::nullopt;
  const Cell player{objects[0].cell_x, objects[0].cell_y};
  for (const std::size_t n : list) {
    if (n >= objects.size()) continue;
    const MapObject& o = objects[n];
    if (o.active == 0 || o.is_moving()) continue;
    if (n < off_screen.size() && off_screen[n] != 0) continue;
    // Sight reaches 5 cells up or down and 7 cells sideways. The first listed object that sees the
    // player wins.
    const std::uint64_t reach = o.facing == kUp || o.facing == kDown ? 5 : 7;
    const Cell from{o.cell_x, o.cell_y};
    for (std::uint64_t k = 1; k <= reach; ++k) {
      const Cell seen = moved(from, o.facing, k);
      if (seen == moved(from, o.facing, k - 1)) break;  // the grid's low edge
      // Cell values are read at the feet row, but the player is matched by cell_y.
      const auto value = scene.cell(seen.x, seen.y > kU64Max - o.feet_offset() ? kU64Max : seen.y + o.feet_offset());
      if (!value || *value >= kSightWall) break;
      if (seen == player) return n;
    }
  }
  return std::nullopt;
}

void Field::wander(std::size_t n) {
  MapObject& o = objects[n];
  if (o.wander_wait > 0) {
    --o.wander_wait;
    return;
  }
  // The seeded value shifted right by 14 picks the direction. The object turns even when blocked.
  const auto direction = static_cast<std::uint8_t>(rng.seeded(step_counter) >> 14);
  o.turn_to(direction);
  if (can_move(n, direction, true)) {
    o.start_step(direction, kWanderSpeed);
  } else {
    // A blocked wanderer waits 0 to 127 frames before its next try.
    o.wander_wait = static_cast<std::uint16_t>(rng.next(step_counter) % 128);
  }
}

FieldEvent Field::approach_player(std::size_t n, std::uint64_t range, bool flee) {
  const MapObject& player = objects[0];
  const MapObject& o = objects[n];
  const std::uint64_t dx = o.cell_x > player.cell_x ? o.cell_x - player.cell_x : player.cell_x - o.cell_x;
  const std::uint64_t dy = o.cell_y > player.cell_y ? o.cell_y - player.cell_y : player.cell_y - o.cell_y;
  // A player further than range on either axis lets the object wander instead.
  if (dx > range || dy > range) {
    wander(n);
    return {};
  }
  const std::uint16_t u = rng.next(step_counter);
  std::uint8_t direction = 0;
  // Below 4096 of u's 16-bit range (1 in 16), the object steps in a random direction.
  if (u < 4096) {
    direction = static_cast<std::uint8_t>(rng.seeded(step_counter) >> 14);
  } else {
    std::uint8_t horizontal = o.cell_x <= player.cell_x ? kRight : kLeft;
    std::uint8_t vertical = o.cell_y <= player.cell_y ? kDown : kUp;
    if (flee) {
      horizontal = opposite_direction(horizontal);
      vertical = opposite_direction(vertical);
    }
    // Equal distances pick by the same draw u. For example, u = 20000 goes horizontally.
    if (dx == dy) {
      direction = u < 32768 ? horizontal : vertical;
    } else {
      direction = dx > dy ? horizontal : vertical;
    }
  }
  if (!can_move(n, direction, true)) {
    // A blocked approach into the player reports a touch. The object faces its direction and the
    // player faces the opposite way.
    if (const auto touched = touch_ahead(n, direction)) {
      objects[*touched].turn_to(direction);
      objects[0].turn_to(opposite_direction(direction));
      return FieldEvent::Touch{*touched};
    }
    objects[n].turn_to(direction);
    objects[n].wander_wait = static_cast<std::uint16_t>(rng.next(step_counter) % 128);
    return {};
  }
  objects[n].turn_to(direction);
  objects[n].start_step(direction, kWalkSpeed);
  return {};
}

void Field::arrive(std::size_t n, FieldEvent& event) {
  MapObject& o = objects[n];
  o.stand_on(o.cell_x, o.cell_y);
  o.anim_row = o.facing;
  o.restart_animation();
  // Wandering-type objects rest 0 to 127 frames after each step.
  if (o.behaviour == ObjectBehaviour::Wandering || o.behaviour == ObjectBehaviour::Shy ||
      o.behaviour == ObjectBehaviour::Chasing) {
    o.wander_wait = static_cast<std::uint16_t>(rng.next(step_counter) % 128);
  }
  if (n != 0) return;
  if (o.behaviour == ObjectBehaviour::WalkToTarget || o.behaviour == ObjectBehaviour::PlayerControl) {
    // Only the player triggers floor events. A blocked walk toward a target also reports a wall
    // event ahead.
    if (const auto floor = scene.floor_event(o.cell_x, o.feet_y())) event = FieldEvent::Floor{*floor};
  }
  if ((o.behaviour == ObjectBehaviour::WalkToTarget || o.behaviour == ObjectBehaviour::WalkThroughToTarget) &&
      !at_target(o)) {
    const std::uint8_t direction = direction_toward(o);
    if (o.behaviour == ObjectBehaviour::WalkToTarget && !can_move(n, direction, false)) {
      if (const auto ahead = neighbour(feet(o), direction)) {
        if (const auto wall = scene.wall_event(ahead->x, ahead->y)) event = FieldEvent::Wall{*wall};
      }
    }
  }
}

void Field::walk_scripted(std::size_t n, FieldEvent& event) {
  MapObject& o = objects[n];
  if (at_target(o)) {
    // Reaching the target ends the scripted walk.
    o.behaviour = ObjectBehaviour::Standing;
    return;
  }
  const std::uint8_t direction = direction_toward(o);
  // WalkThroughToTarget ignores collisions entirely.
  if (o.behaviour == ObjectBehaviour::WalkThroughToTarget || can_move(n, direction, false)) {
    o.start_step(direction, o.walk_speed);
    // Applied after start_step, which sets shift 1.
    o.anim_shift = static_cast<std::int8_t>(o.walk_shift);
    return;
  }
  if (o.facing != direction) o.turn_to(direction);
  if (n == 0) {
    if (const auto ahead = neighbour(feet(o), direction)) {
      if (const auto wall = scene.wall_event(ahead->x, ahead->y)) event = FieldEvent::Wall{*wall};
    }
  }
}

void Field::control_player(bool a_edge, bool run, std::optional<std::uint8_t> direction, FieldEvent& event) {
  MapObject& player = objects[0];
  if (a_edge) {
    auto ahead = neighbour(feet(player), player.facing);
    while (ahead && scene.is_counter(ahead->x, ahead->y)) ahead = neighbour(*ahead, player.facing);
    if (!ahead) return;
    for (std::size_t k = 1; k < objects.size(); ++k) {
      MapObject& o = objects[k];
      if (o.active == 0 || o.is_moving() || o.behaviour == ObjectBehaviour::Vanishing || feet(o) != *ahead) continue;
      if (o.is_flag_object != 0) {
        event = FieldEvent::FlagObject{k, o.flag_value};
      } else if (o.kind != kKindSilent) {
        if (o.kind == kKindOrdinary || o.kind == kKindCharacter) o.turn_to(opposite_direction(player.facing));
        if (o.routine) event = FieldEvent::Talk{k, *o.routine};
      }
      // The first matching object ends the search, even when it yields no event.
      return;
    }
    return;
  }
  if (!direction) return;
  const std::uint8_t d = *direction;
  // Turning restarts the animation only when the facing changes.
  if (player.facing != d) player.turn_to(d);
  const auto ahead = neighbour(feet(player), d);
  if (ahead) {
    // A front event ahead takes precedence over moving.
    if (const auto front = scene.front_event(ahead->x, ahead->y)) {
      event = FieldEvent::Front{*front};
      return;
    }
  }
  if (can_move(0, d, false)) {
    if (player.kind == kKindCharacter) {
      const std::uint16_t v = ahead ? cell_value(ahead->x, ahead->y) : 0;
      const bool on = on_restricted_terrain != 0;
      // For example, off restricted terrain and stepping onto it gives SwapSprite with
      // kRestrictedTerrainSprite. On it with v = 0x1000 (above 255) gives no change. On it with v
      // = 3 gives a swap back to 0.
      const bool unchanged = (on && v > 255) || ((v == kRestrictedTerrain) == on);
      if (!unchanged) {
        on_restricted_terrain = v == kRestrictedTerrain ? 1 : 0;
        sounds.push_back(kSoundTerrainSwap);
        event = FieldEvent::SwapSprite{
            static_cast<std::uint16_t>(on_restricted_terrain != 0 ? kRestrictedTerrainSprite : 0)};
      }
    }
    const std::int8_t old_shift = player.anim_shift;
    player.start_step(d, run ? kRunSpeed : kWalkSpeed);
    player.first_step_own_shift = 1;
    // The walk's first animation step keeps the shift the player had while idle. Running then sets
    // shift 2, a quarter of each duration.
    player.first_step_shift = old_shift;
    if (run) player.anim_shift = 2;
    return;
  }
  if (const auto touched = touch_ahead(0, d)) {
    objects[*touched].turn_to(opposite_direction(d));
    event = FieldEvent::Touch{*touched};
    return;
  }
  if (ahead) {
    if (const auto wall = scene.wall_event(ahead->x, ahead->y)) event = FieldEvent::Wall{*wall};
  }
}

FieldEvent Field::step_objects(platform::ButtonSet buttons) {
  const std::uint32_t held = buttons.bits & platform::ButtonSet::kGameMask;
  // A counts only on the frame it goes down. Directions are taken in the order up, down, left,
  // right.
  const bool a_edge = (held & kButtonA) != 0 && (prev_buttons & kButtonA) == 0;
  prev_buttons = static_cast<std::uint16_t>(held);
  ++step_counter;
  const bool b_held = (held & kButtonB) != 0;
  std::optional<std::uint8_t> direction;
  if ((held & kButtonUp) != 0) {
    direction = kUp;
  } else if ((held & kButtonDown) != 0) {
    direction = kDown;
  } else if ((held & kButtonLeft) != 0) {
    direction = kLeft;
  } else if ((held & kButtonRight) != 0) {
    direction = kRight;
  }

  FieldEvent event;
  // Events from later objects overwrite earlier ones, so the last writer this frame wins. take
  // stops approach_player's empty results from clearing an event already set.
  const auto take = [&event](FieldEvent e) {
    if (!std::holds_alternative<FieldEvent::None>(e.kind)) event = std::move(e);
  };
  for (std::size_t n = 0; n < objects.size(); ++n) {
    MapObject& o = objects[n];
    // Vanishing has two stages. When the current animation finishes, stage 0 applies the pending
    // sprite and plays row 0 once. When that finishes, stage 1 hides the object and reports it.
    if (o.behaviour == ObjectBehaviour::Vanishing) {
      if (!o.animation_finished()) continue;
      if (o.vanish_stage == 0) {
        if (o.pending_sprite) {
          o.sprite = std::move(*o.pending_sprite);
          o.pending_sprite.reset();
          forget_pictures(n);
          palette_slots[o.palette_slot & 15u] = PaletteSlot{1, o.sprite->palette.colors};
        }
        o.play_once = 1;
        o.facing = kUp;
        o.frame_mode = 0;
        o.anim_row = 0;
        o.restart_animation();
        o.vanish_stage = 1;
        sounds.push_back(kSoundVanish);
      } else {
        o.active = 0;
        o.behaviour = ObjectBehaviour::Standing;
        event = FieldEvent::Vanished{n};
      }
      continue;
    }
    if (o.is_moving()) {
      advance(o, o.moving, o.step_speed);
      // Unsigned arithmetic, so the counter wraps instead of overflowing.
      o.steps_left = static_cast<std::int32_t>(static_cast<std::uint32_t>(o.steps_left) - 1u);
      // At the half-way frame the object gives up its origin cell.
      if (o.steps_left == o.step_half) {
        o.prev_x = o.cell_x;
        o.prev_y = o.cell_y;
      }
      if (o.steps_left > 0) continue;
      arrive(n, event);
      continue;
    }
    // A pause holds a standing object's behaviour for that many frames.
    if (o.pause > 0) {
      --o.pause;
      continue;
    }
    switch (o.behaviour) {
      case ObjectBehaviour::PlayerControl:
        control_player(a_edge, b_held, direction, event);
        break;
      case ObjectBehaviour::Wandering:
        wander(n);
        break;
      case ObjectBehaviour::Shy:
        if (b_held) {
          take(approach_player(n, 3, true));
        } else {
          wander(n);
        }
        break;
      case ObjectBehaviour::Chasing:
        take(approach_player(n, 2, false));
        break;
      case ObjectBehaviour::WalkToTarget:
      case ObjectBehaviour::WalkThroughToTarget:
        walk_scripted(n, event);
        break;
      default:
        break;
    }
    // Re-fetched after the behaviour has run.
    MapObject& after = objects[n];
    // Every object that is not walking returns to its idle shift.
    if (!after.is_moving()) after.anim_shift = idle_shift(after.kind);
  }
  for (auto& o : objects) {
    // The counter stops at the 32-bit maximum.
    if (o.anim_counter != std::numeric_limits<std::uint32_t>::max()) ++o.anim_counter;
  }
  sort_objects();
  return event;
}

void Field::place_object(std::size_t n, std::uint64_t x, std::uint64_t y) {
  if (n >= objects.size()) return;
  // Taken before moving, so placing the player keeps the same camera.
  const CameraPosition before = camera();
  objects[n].stand_on(x, y);
  if (n == 0) place_player_keeping_camera(before);
}

void Field::shift_player(std::int32_t dx, std::int32_t dy, bool move_camera) {
  if (objects.empty()) return;
  const CameraPosition before = camera();
  objects[0].pos_x = Fixed16::add(objects[0].pos_x, dx);
  objects[0].pos_y = Fixed16::add(objects[0].pos_y, dy);
  place_player_keeping_camera(before);
  if (!move_camera) return;
  // The camera follows by the same amount unless that carries it past the map's edge.
  const auto follow = [](std::int32_t& offset, std::int32_t delta, std::int64_t base, std::int64_t limit) {
    const std::int32_t candidate = Fixed16::add(offset, delta);
    const std::int64_t at = base + Fixed16::whole(candidate);
    if (at >= 0 && at <= limit) offset = candidate;
  };
  // The limits are the map's pixel size less a 240 × 160 view, and never below 0.
  const std::int64_t limit_x = std::max<std::int64_t>(0, 8 * static_cast<std::int64_t>(scene.map.width) - 240);
  const std::int64_t limit_y = std::max<std::int64_t>(0, 8 * static_cast<std::int64_t>(scene.map.height) - 160);
  const std::int64_t px = Fixed16::whole(objects[0].pos_x);
  const std::int64_t py = Fixed16::whole(objects[0].pos_y);
  follow(camera_offset_x, dx, std::min(limit_x, std::max<std::int64_t>(px, 104) - 104), limit_x);
  follow(camera_offset_y, dy, std::min(limit_y, std::max<std::int64_t>(py, 64) - 64), limit_y);
}

void Field::make_vanish(std::size_t n, std::optional<extraction::SpriteSheet> sprite) {
  if (n >= objects.size()) return;
  MapObject& o = objects[n];
  o.vanish_stage = 0;
  o.behaviour = ObjectBehaviour::Vanishing;
  // The sprite is applied only after the current facing row has played once, at stage 0 in
  // step_objects.
  o.pending_sprite = std::move(sprite);
  o.play_once = 1;
  o.frame_mode = 0;
  o.anim_row = o.facing;
  o.restart_animation();
}

void Field::set_object_sprite(std::size_t n, extraction::SpriteSheet sprite) {
  if (n >= objects.size()) return;
  MapObject& o = objects[n];
  palette_slots[o.palette_slot & 15u] = PaletteSlot{1, sprite.palette.colors};
  o.sprite = std::move(sprite);
  forget_pictures(n);
  // Walking rows 4–7 fall back to their facing rows. For example, row 6 becomes 2.
  o.anim_row %= 4;
  o.restart_animation();
}

}  // namespace game
