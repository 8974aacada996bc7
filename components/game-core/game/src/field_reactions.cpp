// What the field does with what the player ran into, and the map changes that follow: exits, the
// room scripts of a map, the return to the area's return point.

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/format.hpp"
#include "extraction/tellan_encounter.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game-core/game/game.hpp"

namespace game {

namespace {

// Turns the event a field step reports into the game's response, and carries out the map changes
// that follow. react_to_field_event records what was hit, sets a fade wait or a deferred action,
// or runs room scripts. Its result tells the caller whether the step ends there. Exits and the
// player vanishing only arm pending_exit_ or map_reload_ behind a fade-out. The step loop later
// calls take_exit or return_to_return_point, which load the new field, start its song, set a
// fade-in, clear the same event threads and run the map's scripts through enter_map_scripts.
constexpr std::uint64_t kFrontEventThread = 10;
constexpr std::uint16_t kFlagObjectFlagBase = 30;
constexpr std::uint32_t kTalkDelay = 3;
constexpr std::uint32_t kFlagObjectDelay = 1;
// A touched enemy stands still until its battle is over.
constexpr std::uint16_t kTouchedStands = 65535;
constexpr std::uint64_t kSlowEntryMap = 1;
constexpr std::uint8_t kSlowEntryExtra = 6;
constexpr std::uint8_t kFloorFadeDelay = 1;
constexpr std::uint8_t kWallFadeDelay = 2;
constexpr std::uint8_t kFacingUp = 0;
constexpr std::uint8_t kReturnFadeDelay = 13;
constexpr std::array<std::uint64_t, 3> kThreadsClearedOnEntry{3, 2, 1};


GameError field_error(FieldError e) { return GameError(GameError::Field{std::move(e)}); }

}  // namespace

// Map kSlowEntryMap gets a longer fade-in: a fade of 10 becomes a delay of 16 there and stays 10
// on every other map. The sum is cast back to 8 bits.
RunnerWait::FadeIn exit_fade_in(std::uint64_t map, std::uint8_t fade) noexcept {
  const auto delay = static_cast<std::uint8_t>(map == kSlowEntryMap ? fade + kSlowEntryExtra : fade);
  return RunnerWait::FadeIn{1, 0, delay, 1};
}

// Returns true when the event has been dealt with and the caller's step should stop; false lets
// the caller go on to run the event threads in the same step. Floor and wall exits share
// exit_event, which arms pending_exit_ and a fade-out with delay 1 for a floor or 2 for a wall.
// The map change itself happens only once that wait finishes.
base::Expected<bool, GameError> Game::react_to_field_event(const FieldEvent& event) {
  const formats::RomImage rom(*rom_);
  const auto exit_event = [&](std::uint64_t exit, bool wall) -> base::Expected<bool, GameError> {
    pending_exit_ = PendingExit{exit, wall};
    events_.wait = RunnerWait::FadeOut{wall ? kWallFadeDelay : kFloorFadeDelay};
    if (field_) {
      // The exit song is chosen from the current map, the exit and the player's sprite, while the
      // old map is still loaded.
      if (auto played = play_exit_song(field_->map, exit, field_->objects.front().sprite_number); !played) {
        return base::unexpected(std::move(played.error()));
      }
    }
    return true;
  };
  return std::visit(
      base::Overloaded{
          [](const FieldEvent::None&) -> base::Expected<bool, GameError> { return false; },
          [&](const FieldEvent::Floor& e) { return exit_event(e.event, false); },
          [&](const FieldEvent::Wall& e) { return exit_event(e.event, true); },
          [&](const FieldEvent::Front& e) -> base::Expected<bool, GameError> {
            // The front event is recorded and the player stopped only when a field is loaded; the
            // event thread starts in either case.
            if (field_) {
              records_.front_event = FrontEventRecord{field_->map, e.event};
              field_->objects.front().behaviour = ObjectBehaviour::Standing;
            }
            // Returning false lets this step go on to run the event threads, where the newly
            // started thread gets its turn.
            events_.start_thread(kFrontEventThread, kFrontEventList);
            return false;
          },
          [&](const FieldEvent::Touch& e) -> base::Expected<bool, GameError> {
            records_.battle_touch = BattleTouch{true, e.object};
            if (field_) {
              field_->objects.front().behaviour = ObjectBehaviour::Standing;
              // The object index comes from the event and is range-checked before use; an
              // out-of-range index is still recorded in battle_touch.
              if (e.object < field_->objects.size()) field_->objects[static_cast<std::size_t>(e.object)].pause = kTouchedStands;
            }
            if (auto ran = run_room_scripts(CommandList(kTouchList), false); !ran) {
              return base::unexpected(std::move(ran.error()));
            }
            return true;
          },
          [&](const FieldEvent::SwapSprite& e) -> base::Expected<bool, GameError> {
            auto sprite = extraction::read_sprite(rom, e.sprite);
            if (!sprite) return base::unexpected(GameError(GameError::Sprite{std::move(sprite.error())}));
            if (field_) field_->set_object_sprite(0, std::move(*sprite));
            return false;
          },
          [&](const FieldEvent::FlagObject& e) -> base::Expected<bool, GameError> {
            // Flags are offset by kFlagObjectFlagBase, so value 5 checks flag 35. A sum past 16
            // bits, or a flag already set, makes the event do nothing.
            const std::uint32_t flag = std::uint32_t{e.value} + kFlagObjectFlagBase;
            if (flag > 0xFFFF || windows_.has_flag(static_cast<std::uint16_t>(flag))) return false;
            records_.flag_object = FlagObjectRecord{e.object, e.value};
            // A delay of 1 means free_play runs the list on its next step, because it only counts
            // down while the countdown is above 1.
            deferred_action_ = DeferredAction{true, CommandList(kFlagObjectList), 0, kFlagObjectDelay};
            return false;
          },
          [&](const FieldEvent::Talk& e) -> base::Expected<bool, GameError> {
            // A routine given as a ROM address runs as room scripts right away. If no script is
            // found there, the talk does nothing and the step carries on.
            if (const auto* address = std::get_if<extraction::ObjectRoutine::Address>(&e.routine.kind)) {
              const auto list = script_at_rom_address(address->value);
              if (!list) return false;
              if (auto ran = run_room_scripts(list, false); !ran) return base::unexpected(std::move(ran.error()));
              return true;
            }
            const std::uint16_t message = std::get<extraction::ObjectRoutine::Number>(e.routine.kind).value;
            notify_hooks(hooks_, GameEvent::TalkStarted{e.object, message});
            // A numbered routine opens its message through start_dialogue_script after a countdown
            // of 3. free_play counts 3 to 2, then 2 to 1, and starts the message on the third
            // step.
            deferred_action_ = DeferredAction{true, std::nullopt, message, kTalkDelay};
            return false;
          },
          [&](const FieldEvent::Vanished& e) -> base::Expected<bool, GameError> {
            // Only the player's own vanishing counts. It arms the return to the area's return
            // point behind a floor-length fade-out.
            if (e.object != 0) return false;
            map_reload_ = 1;
            events_.wait = RunnerWait::FadeOut{kFloorFadeDelay};
            return true;
          },
      },
      event.kind);
}

// Camera memory is dropped even when there is no field to leave.
base::Expected<void, GameError> Game::take_exit(std::uint64_t exit, std::uint8_t fade) {
  camera_memory_.valid = false;
  if (!field_) return {};
  const formats::RomImage rom(*rom_);
  const std::uint64_t old_map = field_->map;
  auto warp = extraction::read_map_warp(rom, old_map, exit);
  if (!warp) return base::unexpected(field_error(FieldError(std::move(warp.error()))));
  const ExitOverride& redirect = records_.exit_override;
  // The exit override applies to warps landing in its inclusive map range, unless its mode is 2;
  // mode 1 also moves the arrival point. Values past 16 bits are clamped, so a replacement of
  // 70000 gives map 65535.
  if (redirect.mode != 2 && warp->map >= redirect.first_map && warp->map <= redirect.last_map) {
    const auto narrow = [](std::uint64_t v) { return static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 0xFFFF)); };
    warp->map = narrow(redirect.replacement);
    if (redirect.mode == 1) {
      warp->x = narrow(redirect.x);
      warp->y = narrow(redirect.y);
    }
  }
  // Enemies for the destination map are set up before the field reloads. The step count is cut to
  // its low 16 bits.
  area_enemies_.enter_map(rom, state_image_, warp->map, static_cast<std::uint16_t>(step_count_));
  if (auto reloaded = field_->reload_for_exit(rom, *warp); !reloaded) {
    return base::unexpected(field_error(std::move(reloaded.error())));
  }
  // Saved map states and then object sprites are applied after the reload. A failure in either
  // ends the exit with a field error, and the steps already done stay done.
  if (auto applied = field_->apply_map_states(rom, state_image_, warp->map); !applied) {
    return base::unexpected(field_error(FieldError(std::move(applied.error()))));
  }
  if (auto sprites = field_->reload_object_sprites(rom, state_image_); !sprites) {
    return base::unexpected(field_error(FieldError(std::move(sprites.error()))));
  }
  show_taken_flag_objects(*field_, windows_);
  // The hooks, the song and the scripts use the map read back from the reloaded field, while the
  // arrival point comes from the warp.
  const std::uint64_t map = field_->map;
  notify_hooks(hooks_, GameEvent::ExitTaken{old_map, exit, fade});
  notify_hooks(hooks_, GameEvent::MapEntered{warp->x, warp->y, map});
  // A map number past 16 bits gets no song change.
  if (map <= 0xFFFF) {
    if (auto song = start_map_song(static_cast<std::uint16_t>(map)); !song) return song;
  }
  events_.wait = exit_fade_in(map, fade);
  // Event threads 3, 2 and 1 are cleared before the new map's scripts run.
  for (const std::uint64_t thread : kThreadsClearedOnEntry) events_.clear_thread(thread);
  return enter_map_scripts(map);
}

base::Expected<void, GameError> Game::enter_map_scripts(std::uint64_t map) {
  // An exit override lasts only for the map it was set on. Entering any map resets it before that
  // map's scripts can set a new one.
  records_.exit_override = ExitOverride{};
  return run_room_scripts(map_event_scripts(map), false);
}

base::Expected<void, GameError> Game::return_to_return_point() {
  const formats::RomImage rom(*rom_);
  // A state image too short to hold the return point byte falls back to return point 0.
  const std::uint8_t index = state_image_.size() > formats::state::kReturnPoint ? state_image_[formats::state::kReturnPoint] : 0;
  const auto point = extraction::read_return_point(rom, index);
  if (!point) return base::unexpected(GameError(GameError::Text{fmt::format("no return point {}", index)}));
  // Camera memory is put back after load_field, whether the load succeeded or not.
  const CameraMemory kept = camera_memory_;
  auto loaded = load_field(rom, state_image_, windows_, area_enemies_, point->map, point->x, point->y,
                           static_cast<std::uint16_t>(step_count_));
  camera_memory_ = kept;
  if (!loaded) return base::unexpected(std::move(loaded.error()));
  // The player is turned to face up and its animation restarted before the loaded field replaces
  // the current one.
  MapObject& player = loaded->objects.front();
  player.facing = kFacingUp;
  player.anim_row = kFacingUp;
  player.restart_animation();
  field_ = std::move(*loaded);
  notify_hooks(hooks_, GameEvent::MapEntered{point->x, point->y, point->map});
  if (auto song = start_map_song(point->map); !song) return song;
  // Unlike take_exit, the fade-in delay here is fixed at kReturnFadeDelay and does not depend on
  // the map.
  events_.wait = RunnerWait::FadeIn{1, 0, kReturnFadeDelay, 1};
  for (const std::uint64_t thread : kThreadsClearedOnEntry) events_.clear_thread(thread);
  return enter_map_scripts(point->map);
}

}  // namespace game
