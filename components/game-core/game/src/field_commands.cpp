// The event commands carried out on the field's objects and camera.

#include <algorithm>
#include <limits>

#include "base/fixed16.hpp"
#include "base/format.hpp"
#include "game-core/game/event.hpp"

namespace game {

namespace {

using base::Fixed16;


constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// A step's duration under the speed shift, at least 1.
std::uint64_t shifted_duration(std::uint16_t duration, std::int8_t shift) {
  // A positive shift divides by 2^shift and a negative one multiplies, with the left shift capped
  // at 40. Duration 6 gives 3 at shift 1 and 24 at shift −2; duration 1 at shift 1 rounds to 0 and
  // is raised to 1.
  const std::uint64_t v = shift >= 0 ? std::uint64_t{duration} >> shift : std::uint64_t{duration} << std::min(-shift, 40);
  return v == 0 ? 1 : v;
}

std::uint64_t saturating_offset(std::uint64_t at, std::int64_t d) {
  if (d < 0) {
    // Computes |d| as −(d + 1) + 1 so that the int64 minimum is never negated. For d = −3 that is
    // 2 + 1 = 3.
    const auto back = static_cast<std::uint64_t>(-(d + 1)) + 1;
    return back > at ? 0 : at - back;
  }
  const auto forward = static_cast<std::uint64_t>(d);
  return at > kU64Max - forward ? kU64Max : at + forward;
}

// One axis of ScrollCamera: the offset moves when the camera stays within the map.
void scroll_axis(std::int32_t& offset, std::int32_t delta, std::int32_t position, std::size_t tiles,
                 std::int64_t margin, std::int64_t screen) {
  // `range` is the farthest camera position and `centred` is the camera with no offset.
  const std::int64_t range = std::max<std::int64_t>(0, 8 * static_cast<std::int64_t>(tiles) - screen);
  const std::int64_t centred = std::min(range, std::max<std::int64_t>(0, Fixed16::whole(position) - margin));
  const std::int64_t sum = std::clamp<std::int64_t>(std::int64_t{offset} + delta, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
  const std::int64_t whole = Fixed16::whole(static_cast<std::int32_t>(sum));
  // The new offset is kept only if it leaves the camera within 0..range; otherwise the whole move
  // is dropped. With range 240 and centred 196, the whole offset may lie in −196..44.
  if (whole >= -centred && whole <= range - centred) offset = static_cast<std::int32_t>(sum);
}

}  // namespace

void EventRunner::execute_object_command(std::optional<Field>& field, const EventCommand& command) {
  // Does nothing without a field or objects. `with` ignores references outside the object list,
  // and objects.front() is the player.
  if (!field || field->objects.empty()) return;
  Field& f = *field;
  const auto with = [&f](ObjectRef ref, auto&& act) {
    if (ref < 0 || static_cast<std::uint64_t>(ref) >= f.objects.size()) return;
    act(f.objects[static_cast<std::size_t>(ref)], static_cast<std::size_t>(ref));
  };
  MapObject& player = f.objects.front();

  std::visit(
      base::Overloaded{
          [&](const cmd::WalkTo& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.target_x = static_cast<std::uint64_t>(c.x);
              o.target_y = static_cast<std::uint64_t>(c.y);
              o.walk_speed = c.speed;
              o.walk_shift = c.settle_shift;
              o.behaviour = static_cast<ObjectBehaviour>(c.behaviour);
            });
          },
          [&](const cmd::Face& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.facing = static_cast<std::uint8_t>(c.facing);
              // The animation row follows the new facing.
              o.anim_row = c.facing;
              o.restart_animation();
            });
          },
          [&](const cmd::SetPlayerControl& c) {
            player.behaviour = c.on == 0 ? ObjectBehaviour::Standing : ObjectBehaviour::PlayerControl;
          },
          [&](const cmd::Hide& c) { with(c.object, [](MapObject& o, std::size_t) { o.active = 0; }); },
          [&](const cmd::Show& c) { with(c.object, [](MapObject& o, std::size_t) { o.active = 1; }); },
          [&](const cmd::Nudge& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.pos_x = Fixed16::add(o.pos_x, Fixed16::from_whole(c.dx));
              o.pos_y = Fixed16::add(o.pos_y, Fixed16::from_whole(c.dy));
            });
          },
          [&](const cmd::SetPixelPosition& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.pos_x = Fixed16::from_whole(c.x);
              o.pos_y = Fixed16::from_whole(c.y);
            });
          },
          [&](const cmd::PlaceAt& c) {
            with(c.object, [&](MapObject&, std::size_t n) {
              f.place_object(n, static_cast<std::uint64_t>(c.x), static_cast<std::uint64_t>(c.y));
            });
          },
          [&](const cmd::PlayAnimationOnce& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.frame_mode = 0;
              o.play_once = 1;
              o.anim_row = c.row;
              o.restart_animation();
            });
          },
          [&](const cmd::PlayAnimation& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.frame_mode = 0;
              o.play_once = 0;
              o.anim_row = c.row;
              o.restart_animation();
            });
          },
          [&](const cmd::HoldFrame& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.frame_mode = 1;
              o.fixed_step = c.frame;
            });
          },
          [&](const cmd::JumpToFrame& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              o.frame_mode = 0;
              std::uint64_t sum = 0;
              if (o.sprite && o.anim_row < o.sprite->animations.size()) {
                const auto& steps = o.sprite->animations[o.anim_row].steps;
                // Adds the shifted durations of steps 0..frame, with the frame clamped to the last
                // step. The counter then lands on that frame's final tick. Durations 4, 4, 4 at
                // shift 0 and frame 1 give a sum of 8 and a counter of 7.
                const std::uint64_t last = std::min<std::uint64_t>(c.frame, steps.size() == 0 ? 0 : steps.size() - 1);
                for (std::size_t i = 0; i < steps.size() && i <= last; ++i) {
                  sum += shifted_duration(steps[i].duration, o.anim_shift);
                }
              }
              o.anim_counter = static_cast<std::uint32_t>(
                  std::min<std::uint64_t>(sum == 0 ? 0 : sum - 1, std::numeric_limits<std::uint32_t>::max()));
            });
          },
          [&](const cmd::SnapToCell& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              const std::int64_t s = std::max<std::uint32_t>(o.cell_size, 1);
              const std::int64_t x = Fixed16::whole(o.pos_x);
              const std::int64_t y = Fixed16::whole(o.pos_y);
              const auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); };
              // Floor division keeps negative places rounding down before the clamp to 0. With s
              // 16 and x 20, (20 + 16 − 8) / 16 gives cell 1. y uses plain floor division.
              const std::int64_t cx = std::max<std::int64_t>(0, floor_div(x + 16 - s / 2, s));
              const std::int64_t cy = std::max<std::int64_t>(0, floor_div(y, s));
              o.stand_on(static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy));
            });
          },
          [&](const cmd::SetAnimationSpeed& c) {
            with(c.object, [&](MapObject& o, std::size_t) { o.anim_shift = c.shift; });
          },
          [&](const cmd::StepBack& c) {
            // Targets the cell opposite the player's facing. Up and left stop at 0; down and right
            // saturate.
            const std::uint8_t back = opposite_direction(player.facing);
            std::uint64_t x = player.cell_x;
            std::uint64_t y = player.cell_y;
            if (back == kUp && y > 0) --y;
            if (back == kDown) y = saturating_offset(y, 1);
            if (back == kLeft && x > 0) --x;
            if (back == kRight) x = saturating_offset(x, 1);
            player.target_x = x;
            player.target_y = y;
            player.walk_speed = c.speed;
            player.walk_shift = c.settle_shift;
            player.behaviour = ObjectBehaviour::WalkThroughToTarget;
          },
          [&](const cmd::WalkPlayerBy& c) {
            player.target_x = saturating_offset(player.cell_x, c.dx);
            player.target_y = saturating_offset(player.cell_y, c.dy);
            player.walk_speed = c.speed;
            player.walk_shift = c.settle_shift;
            player.behaviour = ObjectBehaviour::WalkToTarget;
          },
          [&](const cmd::PlaceAtRandom& c) {
            if (c.cells.empty()) return;
            with(c.object, [&](MapObject&, std::size_t n) {
              // A draw from the field's rng, seeded by the step counter, taken modulo the number
              // of cells.
              const std::uint16_t s = f.rng.next(f.step_counter);
              const CellPair& cell = c.cells[s % c.cells.size()];
              f.place_object(n, cell.x, cell.y);
            });
          },
          [&](const cmd::SetCellSize& c) {
            // The size is at least 1, and pixels follow the same rule as grid_cell_pixels. Every
            // object stands again on its cell at the new size.
            const std::uint64_t size = std::max<std::uint64_t>(c.size, 1);
            f.scene.cell_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, std::numeric_limits<std::size_t>::max()));
            const std::uint32_t pixels = size > 0x0FFFFFFF ? 16 : static_cast<std::uint32_t>(size * 8);
            for (auto& o : f.objects) {
              o.cell_size = pixels;
              o.stand_on(o.cell_x, o.cell_y);
            }
          },
          [&](const cmd::SetPlayOnce& c) { with(c.object, [](MapObject& o, std::size_t) { o.play_once = 1; }); },
          [&](const cmd::SetBehaviour& c) {
            with(c.object, [&](MapObject& o, std::size_t) {
              // The value plus 3 is cast to a behaviour and wraps within 8 bits.
              o.behaviour = static_cast<ObjectBehaviour>(static_cast<std::uint8_t>(c.value + 3));
            });
          },
          [&](const cmd::ScrollCamera& c) {
            // Uses the same margins and screen size as the camera in field.cpp, so accepted
            // offsets match what camera() will show.
            scroll_axis(f.camera_offset_x, c.dx, player.pos_x, f.scene.map.width, 104, 240);
            scroll_axis(f.camera_offset_y, c.dy, player.pos_y, f.scene.map.height, 64, 160);
          },
          [](const auto&) {},
      },
      command.kind);
}

}  // namespace game
