// The runner's waits, screen fades and warps, and the handlers through which commands reach the
// game: songs, map loads, sprites and the area's enemies.

#include <algorithm>
#include <limits>

#include "base/fixed16.hpp"
#include "base/format.hpp"
#include "extraction/tellan_encounter.hpp"
#include "extraction/tellan_formation.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event.hpp"

namespace game {

namespace {

namespace state = formats::state;
using base::Fixed16;

// Turns script commands into game actions. start_song and map_song pick and play songs, where a
// hook's answer wins over the ROM. load_field, warp, load_room_objects and show_party_scene build
// a new field and put it in ctx.field, treating its front object as the player.
// EventRunner::execute_field_command dispatches each command variant and returns Advance,
// Continue, Yield, a retry or a runner wait, using the runner's fade_level, wait and map-song
// fields. Area enemies enter the new map before each field load, so they change even when the load
// fails. The player's cell, facing and sprite are read from the current field before it is
// replaced.
constexpr std::uint16_t kMaxSong = 0xFFFF;
// show_party_scene builds its field on this map at this cell, and the ShowPartyScene handler
// stores the same map in pending_map_song.
constexpr std::uint64_t kPartySceneMap = 152;
constexpr std::uint64_t kPartySceneX = 8;
constexpr std::uint64_t kPartySceneY = 7;
// Warp song values: 0 picks a song from the player's sprite, 68 plays nothing, and any other value
// is played as it is.
constexpr std::uint16_t kExitSongDefault = 0;
constexpr std::uint16_t kExitSongKeep = 68;
// Played through a default exit when the player shows kPlayerSprite.
constexpr std::uint16_t kExitSongOwnSprite = 69;
// Cue passed to cue_song when a default exit is taken by a player showing another sprite.
constexpr std::uint8_t kExitCue = 5;
// Upper bound for fade_level: SetFade clamps to it, and a stepwise fade-out stops at it.
constexpr std::uint8_t kMaxFade = 31;
constexpr std::uint8_t kMaxFlash = 16;
// Facing value meaning "leave as is"; warp turns the player only when the facing differs from
// this.
constexpr std::uint8_t kKeepFacing = 255;


// Gives an index only when there is a field and ref is in [0, object count). With 5 objects, refs
// -1 and 5 both give nullopt, and callers then skip the command or treat the wait as done.
std::optional<std::size_t> object_index(const std::optional<Field>& field, ObjectRef ref) {
  if (!field || ref < 0 || static_cast<std::uint64_t>(ref) >= field->objects.size()) return std::nullopt;
  return static_cast<std::size_t>(ref);
}

// Both bounds are inclusive: in_range(5, 3, 5) is true.
bool in_range(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) { return v >= lo && v <= hi; }

GameError field_error(FieldError e) { return GameError(GameError::Field{std::move(e)}); }

// A cell operand: (-1, -1) is the player's cell (0, 0 without a field).
std::pair<std::uint64_t, std::uint64_t> cell_or_player(const EventContext& ctx, std::int64_t x, std::int64_t y) {
  // Only the exact pair (-1, -1) means the player. The player's cell is the front object of the
  // current field, read before any new field is built.
  if (x == kPlayerCell && y == kPlayerCell) {
    if (!ctx.field) return {0, 0};
    return {ctx.field->objects.front().cell_x, ctx.field->objects.front().cell_y};
  }
  return {static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)};
}

// A field built over these records replaces the game's, with the party's sprites and the terrain
// flag; false after a failure, which keeps the old field.
bool replace_field_with(EventContext& ctx, std::uint64_t map, std::uint64_t x, std::uint64_t y,
                        base::Expected<std::vector<extraction::MapObjectRecord>, extraction::MapError> records) {
  // Cleared first, so camera memory is invalid even when the load below fails.
  ctx.camera_memory_valid = false;
  if (!records) {
    ctx.report(field_error(records.error()));
    return false;
  }
  // Steps: build from the records, reload object sprites against the state image, then set the
  // terrain flag. Any failure is reported and returns before ctx.field is touched.
  auto built = Field::build(ctx.rom, map, x, y, *records);
  if (!built) {
    ctx.report(field_error(std::move(built.error())));
    return false;
  }
  if (auto reloaded = built->reload_object_sprites(ctx.rom, ctx.state_image); !reloaded) {
    ctx.report(field_error(FieldError(std::move(reloaded.error()))));
    return false;
  }
  // Bit 0 of the first state byte; an empty image gives 0.
  built->restricted_terrain_allowed = !ctx.state_image.empty() && (ctx.state_image[0] & 1u) != 0 ? 1 : 0;
  ctx.field = std::move(*built);
  return true;
}

}  // namespace

// --- Songs ---------------------------------------------------------------------------------------

namespace {

// Hooks hear of the song before the driver runs, even if the driver then fails. With remember set,
// last_sound is cleared and then set only for values up to 0xFFFF, so song 0x10000 leaves it
// empty. keep_playing uses play_song_unless_playing.
void start_song(EventContext& ctx, std::uint64_t song, bool keep_playing, bool remember) {
  notify_hooks(ctx.hooks, GameEvent::SongStarted{song});
  if (remember) {
    ctx.records.last_sound.reset();
    if (song <= kMaxSong) ctx.records.last_sound = static_cast<std::uint16_t>(song);
  }
  auto played = keep_playing ? ctx.sound_driver.play_song_unless_playing(static_cast<std::size_t>(song))
                             : ctx.sound_driver.play_song(static_cast<std::size_t>(song));
  if (!played) ctx.report(GameError(GameError::Sound{played.error()}));
}

// The ROM's map music is read only when no hook answers. Any answer above 0xFFFF, from a hook or
// the ROM, gives nullopt, so nothing plays.
std::optional<std::uint64_t> map_song(EventContext& ctx, std::uint64_t map) {
  auto song = ctx.hooks.ask([map](const GameHook& hook) { return hook.song_for(map); });
  if (!song) {
    if (const auto music = extraction::read_map_music(ctx.rom, map)) song = *music;
  }
  if (!song || *song > kMaxSong) return std::nullopt;
  return song;
}

}  // namespace

// Keep and restart both record last_sound; play_sound leaves it untouched.
void play_song_keep(EventContext& ctx, std::uint64_t song) { start_song(ctx, song, true, true); }
void play_song_restart(EventContext& ctx, std::uint64_t song) { start_song(ctx, song, false, true); }
void play_sound(EventContext& ctx, std::uint64_t sound) { start_song(ctx, sound, false, false); }

// Uses the keep variant, so a song that is already playing is not restarted.
void play_map_song(EventContext& ctx, std::uint64_t map) {
  if (const auto song = map_song(ctx, map)) play_song_keep(ctx, *song);
}

// Restarts the current map's song; with no field there is no map, so nothing plays.
void play_current_map_song(EventContext& ctx) {
  if (!ctx.field) return;
  if (const auto song = map_song(ctx, ctx.field->map)) play_song_restart(ctx, *song);
}

// A map with no readable warp for this exit succeeds without playing. Example: warp song 0 with
// player sprite kPlayerSprite plays 69. Song 0 with another sprite plays cue_song(hooks, 5) if
// that gives a song. Song 68 plays nothing, and song 12 plays 12. A driver failure is returned,
// not reported.
base::Expected<void, GameError> play_exit_song(formats::RomImage rom, const HookList& hooks,
                                               gba::SoundDriver& driver, std::uint64_t map, std::uint64_t exit,
                                               std::uint16_t player_sprite) {
  const auto warp = extraction::read_map_warp(rom, map, exit);
  if (!warp) return {};
  std::optional<std::uint64_t> song;
  if (warp->song == kExitSongDefault) {
    song = player_sprite == kPlayerSprite ? std::optional<std::uint64_t>(kExitSongOwnSprite) : cue_song(hooks, kExitCue);
  } else if (warp->song != kExitSongKeep) {
    song = warp->song;
  }
  if (!song) return {};
  notify_hooks(hooks, GameEvent::SongStarted{*song});
  if (auto played = driver.play_song(static_cast<std::size_t>(*song)); !played) {
    return base::unexpected(GameError(GameError::Sound{played.error()}));
  }
  return {};
}

// Needs a front event. Without a field the sprite counts as kPlayerSprite, so a default exit then
// plays song 69.
void play_exit_sound(EventContext& ctx) {
  const auto& front = ctx.records.front_event;
  if (!front) return;
  const std::uint16_t sprite = ctx.field ? ctx.field->objects.front().sprite_number : kPlayerSprite;
  if (auto played = play_exit_song(ctx.rom, ctx.hooks, ctx.sound_driver, front->map, front->exit, sprite); !played) {
    ctx.report(std::move(played.error()));
  }
}

// --- The field and its objects -------------------------------------------------------------------

void reroll_area_enemies(EventContext& ctx) {
  // Rolls again only when some enemies are known, using the stored area and the current step.
  if (ctx.area_enemies.known == 0) return;
  roll_area_enemies(ctx.area_enemies, ctx.rom, ctx.state_image, ctx.area_enemies.area, ctx.step);
}

// The sprite is read before the object is looked up, so a bad sprite is reported even for an
// invalid ref. An invalid ref with a good sprite ends silently.
void change_object_sprite(EventContext& ctx, ObjectRef object, std::uint64_t sprite) {
  auto read = extraction::read_sprite(ctx.rom, static_cast<std::size_t>(sprite));
  if (!read) {
    ctx.report(GameError(GameError::Sprite{std::move(read.error())}));
    return;
  }
  const auto n = object_index(ctx.field, object);
  if (!n) return;
  ctx.field->set_object_sprite(*n, std::move(*read));
  // The number is what the object now shows (a marker when it is 247); its record kind stays.
  if (sprite <= kMaxSong) ctx.field->objects[*n].sprite_number = static_cast<std::uint16_t>(sprite);
}

// An object's flag number is flag_value + 30, so flag_value 5 checks flag 35. Flag objects whose
// flag is set switch to animation row 1 and restart their animation. Sums above 0xFFFF are
// skipped.
void show_taken_flag_objects(Field& field, const Windows& windows) {
  constexpr std::uint32_t kFlagBase = 30;
  constexpr std::uint64_t kTakenRow = 1;
  for (auto& object : field.objects) {
    const std::uint32_t flag = std::uint32_t{object.flag_value} + kFlagBase;
    if (object.is_flag_object != 0 && flag <= 0xFFFF && windows.has_flag(static_cast<std::uint16_t>(flag))) {
      object.anim_row = kTakenRow;
      object.restart_animation();
    }
  }
}

// Order: enemies enter the map, the field loads, map states are applied, sprites are reloaded, the
// terrain flag is set, then taken-flag objects are shown. Each failure returns a GameError before
// the later steps run.
base::Expected<Field, GameError> load_field(formats::RomImage rom, std::span<std::uint8_t> state_image,
                                            const Windows& windows, AreaEnemies& enemies, std::uint64_t map,
                                            std::uint64_t x, std::uint64_t y, std::uint16_t step) {
  enemies.enter_map(rom, state_image, map, step);
  auto loaded = Field::load(rom, map, x, y);
  if (!loaded) return base::unexpected(field_error(std::move(loaded.error())));
  if (auto applied = loaded->apply_map_states(rom, state_image, map); !applied) {
    return base::unexpected(field_error(FieldError(std::move(applied.error()))));
  }
  if (auto reloaded = loaded->reload_object_sprites(rom, state_image); !reloaded) {
    return base::unexpected(field_error(FieldError(std::move(reloaded.error()))));
  }
  loaded->restricted_terrain_allowed = !state_image.empty() && (state_image[0] & 1u) != 0 ? 1 : 0;
  show_taken_flag_objects(*loaded, windows);
  return std::move(*loaded);
}

// Override example: mode 1, maps 10..12 and map 11 give the replacement map plus the override's
// cell, unless the cell is (-1, -1). Mode 0 replaces only the map, and mode 2 disables the
// override.
std::uint64_t warp(EventContext& ctx, std::uint64_t map, std::int64_t x, std::int64_t y, std::uint8_t facing) {
  ctx.camera_memory_valid = false;
  const ExitOverride& override_ = ctx.records.exit_override;
  const bool cell_given = !(x == kPlayerCell && y == kPlayerCell);
  if (override_.mode != 2 && in_range(map, override_.first_map, override_.last_map)) {
    map = override_.replacement;
    if ((override_.mode & 1) != 0 && cell_given) {
      x = static_cast<std::int64_t>(override_.x);
      y = static_cast<std::int64_t>(override_.y);
    }
  }
  // When warping in place with facing 255, the player's current facing is copied before the old
  // field is dropped, so the turn below keeps it.
  if (!cell_given && ctx.field && facing == kKeepFacing) facing = ctx.field->objects.front().facing;
  const auto [cx, cy] = cell_or_player(ctx, x, y);
  auto loaded = load_field(ctx.rom, ctx.state_image, ctx.windows, ctx.area_enemies, map, cx, cy, ctx.step);
  if (!loaded) {
    ctx.report(std::move(loaded.error()));
    // On failure, 0 objects are returned and the old field and pending_map_change stay; callers
    // still begin a transition wait for 0 objects.
    return 0;
  }
  if (facing != kKeepFacing) loaded->objects.front().turn_to(facing);
  ctx.field = std::move(*loaded);
  // Records the final map, after any override.
  ctx.records.pending_map_change = map;
  // Callers pass this object count to transition_time.
  return ctx.field->objects.size();
}

// The address goes through rom_pointer_for_revision before reading. A count that does not fit
// size_t becomes a TooShort error instead of a read. Enemies enter the map before the records are
// read.
bool load_room_objects(EventContext& ctx, std::uint64_t map, std::int64_t x, std::int64_t y, std::uint32_t address,
                       std::uint64_t count) {
  const auto [cx, cy] = cell_or_player(ctx, x, y);
  ctx.area_enemies.enter_map(ctx.rom, ctx.state_image, map, ctx.step);
  const std::uint32_t pointer = formats::rom_pointer_for_revision(ctx.rom, address);
  const auto records = count > std::numeric_limits<std::size_t>::max()
                           ? base::Expected<std::vector<extraction::MapObjectRecord>, extraction::MapError>(
                                 base::unexpected(extraction::MapError::TooShort{ctx.rom.size(), 0}))
                           : extraction::read_map_objects_at(ctx.rom, pointer, static_cast<std::size_t>(count));
  return replace_field_with(ctx, map, cx, cy, records);
}

// Fixed map and cell; returns 0 objects when the scene's records or field fail.
std::uint64_t show_party_scene(EventContext& ctx, std::uint8_t scene) {
  ctx.area_enemies.enter_map(ctx.rom, ctx.state_image, kPartySceneMap, ctx.step);
  if (!replace_field_with(ctx, kPartySceneMap, kPartySceneX, kPartySceneY,
                          extraction::build_party_map_objects(ctx.rom, ctx.state_image, scene))) {
    return 0;
  }
  return ctx.field->objects.size();
}

// --- Waits, fades and warps ----------------------------------------------------------------------

CommandOutcome EventRunner::execute_field_command(std::uint64_t thread, const EventCommand& command,
                                                  EventContext& ctx) {
  // Thread ids past the table are clamped to the last thread, so they share its delay and fade
  // counter.
  constexpr auto kAdvance = CommandOutcome::Advance;
  std::optional<Field>& field = ctx.field;
  ScriptThread& t = threads[std::min<std::uint64_t>(thread, kThreads - 1)];
  // Done gives Advance; otherwise retry(thread) runs the same command again later.
  const auto until = [&](bool done) { return done ? kAdvance : retry(thread); };
  // Advances and resets the counter once fade_level equals end. Otherwise the counter is bumped,
  // and the level moves one step when counter & mask is 0. With mask 3 it steps on counts 4, 8 and
  // so on. With mask 0, a fade-out from 0 steps on 31 calls and advances on the 32nd.
  const auto stepwise = [&](std::uint16_t mask, std::uint8_t end, int direction) {
    if (fade_level == end) {
      t.fade_counter = 0;
      return kAdvance;
    }
    ++t.fade_counter;
    if ((t.fade_counter & mask) == 0) fade_level = static_cast<std::uint8_t>(fade_level + direction);
    return retry(thread);
  };

  return std::visit(
      base::Overloaded{
          [&](const cmd::Sleep& c) {
            // Advances first, so after the delay the thread resumes at the next command. Zero
            // frames continues at once in the same run.
            advance(thread);
            if (c.frames == 0) return CommandOutcome::Continue;
            t.delay = c.frames;
            return CommandOutcome::Yield;
          },
          [&](const cmd::PauseAll& c) {
            // A nonzero pause enters a runner-wide Pause wait; zero just advances.
            if (c.frames != 0) return enter_wait(thread, RunnerWait::Pause{thread, c.frames});
            advance(thread);
            return CommandOutcome::Continue;
          },
          [&](const cmd::WaitObjectIdle& c) {
            // A missing object counts as idle, so the wait never hangs on a bad ref.
            const auto n = object_index(field, c.object);
            if (!n) return kAdvance;
            const MapObject& o = field->objects[*n];
            return until(o.behaviour == ObjectBehaviour::Standing && !o.is_moving());
          },
          [&](const cmd::WaitSongEnd& c) { return until(ctx.sound_driver.is_song_stopped(c.song)); },
          [&](const cmd::WaitObjectFrame& c) {
            const auto n = object_index(field, c.object);
            if (!n) return kAdvance;
            // Frames that do not fit size_t are clamped to its maximum.
            const std::size_t step = c.frame > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                                                      : static_cast<std::size_t>(c.frame);
            return until(field->objects[*n].step_ends_now(step));
          },
          [&](const cmd::WaitAnimationEnd& c) {
            const auto n = object_index(field, c.object);
            if (!n) return kAdvance;
            return until(field->objects[*n].animation_finished());
          },
          [&](const cmd::WaitAnyFlag& c) {
            return until(std::any_of(c.flags.begin(), c.flags.end(),
                                     [&](std::uint16_t f) { return ctx.windows.has_flag(f); }));
          },
          [&](const cmd::WaitPlayerInArea& c) {
            // Unlike the object waits, a missing field keeps the thread waiting.
            if (!field) return retry(thread);
            const MapObject& p = field->objects.front();
            // x is tested when check_x has bit 0 set, and y only when check_y is exactly 1; an
            // axis left unchecked passes. check_x 3 with check_y 2 tests only x.
            const bool in = ((c.check_x & 1) == 0 || in_range(p.cell_x, c.x_min, c.x_max)) &&
                            (c.check_y != 1 || in_range(p.cell_y, c.y_min, c.y_max));
            return until(in);
          },
          [&](const cmd::WaitPlayerInRect& c) {
            if (!field) return retry(thread);
            const MapObject& p = field->objects.front();
            // Compares the whole parts of the fixed-point positions, not the cells, with inclusive
            // bounds.
            const std::int32_t x = Fixed16::whole(p.pos_x);
            const std::int32_t y = Fixed16::whole(p.pos_y);
            return until(x >= c.x_min && x <= c.x_max && y >= c.y_min && y <= c.y_max);
          },
          // Screen.
          [&](const cmd::SetFade& c) {
            // Also resets the counter, so a following stepwise fade starts counting from 0.
            fade_level = std::min(c.level, kMaxFade);
            t.fade_counter = 0;
            return kAdvance;
          },
          [&](const cmd::FadeOutStepwise& c) { return stepwise(c.mask, kMaxFade, 1); },
          [&](const cmd::FadeInStepwise& c) { return stepwise(c.mask, 0, -1); },
          // The fade-ins set the wait and go on: the thread's next commands run under the fade.
          [&](const cmd::StartFadeIn&) {
            // Both fade-ins assign the runner's wait directly instead of calling enter_wait,
            // replacing any wait already set.
            wait = RunnerWait::FadeIn{0, 0, 1, 0};
            return kAdvance;
          },
          [&](const cmd::StartSlowFadeIn&) {
            wait = RunnerWait::FadeIn{0, 1, 2, 0};
            return kAdvance;
          },
          [&](const cmd::FadeOutThenResume&) { return enter_wait(thread, RunnerWait::FadeOutResume{thread, 0}); },
          [&](const cmd::FadeOutAfter& c) { return enter_wait(thread, RunnerWait::FadeOutResume{thread, c.delay}); },
          [&](const cmd::SetFadeToWhite& c) {
            // Stored on the context without change.
            ctx.fade_to_white = c.flag;
            return kAdvance;
          },
          [&](const cmd::SetFlash& c) {
            // Clamped to 16.
            ctx.flash_level = std::min(c.level, kMaxFlash);
            return kAdvance;
          },
          // Warps and rooms.
          [&](const cmd::Warp& c) {
            // transition_time gets the new field's object count, or 0 if the warp failed.
            return begin_transition_wait(thread, transition_time(warp(ctx, c.map, c.x, c.y, c.facing)));
          },
          [&](const cmd::WarpToReturnPoint&) {
            // The return point index comes from the state image, or 0 when the image is too short.
            // An unreadable point advances without warping. Facing 0 turns the player to that
            // facing.
            const std::uint8_t n = ctx.state_image.size() > state::kReturnPoint ? ctx.state_image[state::kReturnPoint] : 0;
            const auto point = extraction::read_return_point(ctx.rom, n);
            if (!point) return kAdvance;
            return begin_transition_wait(thread, transition_time(warp(ctx, point->map, point->x, point->y, 0)));
          },
          [&](const cmd::WarpThroughExit&) {
            // Without a front event, or with an unreadable warp, no warp happens and the
            // transition wait still begins with 0 objects. The player's facing is kept.
            std::uint64_t objects = 0;
            if (const auto& front = ctx.records.front_event) {
              if (auto exit = extraction::read_map_warp(ctx.rom, front->map, front->exit)) {
                objects = warp(ctx, exit->map, exit->x, exit->y, kKeepFacing);
              } else {
                ctx.report(field_error(exit.error()));
              }
            }
            return begin_transition_wait(thread, transition_time(objects));
          },
          [&](const cmd::LoadRoomObjects& c) {
            // The load result is ignored; the wait uses the requested count even after a failure.
            static_cast<void>(load_room_objects(ctx, c.map, c.x, c.y, c.address, c.count));
            const std::uint64_t time = transition_time(c.count);
            // On the room thread the map song plays now, or is deferred into delayed_map_song
            // (time clamped to 32 bits) while a FadeIn wait is set. Other threads leave it in
            // pending_map_song.
            if (thread == kRoomThread) {
              if (std::holds_alternative<RunnerWait::FadeIn>(wait.kind)) {
                delayed_map_song = DelayedSong{
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(time, std::numeric_limits<std::uint32_t>::max())),
                    c.map};
              } else {
                play_map_song(ctx, c.map);
              }
            } else {
              pending_map_song = c.map;
            }
            return begin_transition_wait(thread, time);
          },
          [&](const cmd::LoadRoomObjectsQuiet& c) {
            static_cast<void>(load_room_objects(ctx, c.map, c.x, c.y, c.address, c.count));
            const std::uint64_t time = transition_time(c.count);
            // No song is started here. The wait is one shorter than transition_time, except when
            // that time is 5: 7 gives 6 and 5 stays 5.
            return begin_transition_wait(thread, time == 5 ? time : time - 1);
          },
          // Messages.
          [&](const cmd::ShowMessage& c) {
            start_dialogue_message(ctx, thread, c.script);
            return enter_wait(thread, RunnerWait::Message{thread});
          },
          [&](const cmd::ShowMessageWithCount& c) {
            // The count of set flags is written to dialogue register 0 after the message starts,
            // clamped to 0xFFFF.
            const auto set = std::count_if(c.flags.begin(), c.flags.end(),
                                           [&](std::uint16_t f) { return ctx.windows.has_flag(f); });
            start_dialogue_message(ctx, thread, c.script);
            ctx.dialogue_runner.registers()[0] = static_cast<std::uint16_t>(std::min<std::ptrdiff_t>(set, 0xFFFF));
            return enter_wait(thread, RunnerWait::Message{thread});
          },
          [&](const cmd::ShowTableMessage& c) {
            start_table_message(ctx, c.table, c.script);
            return enter_wait(thread, RunnerWait::Message{thread});
          },
          [&](const cmd::ShowRewardName&) {
            show_reward_name(ctx);
            return enter_wait(thread, RunnerWait::Message{thread});
          },
          [&](const cmd::ShowPartyScene& c) {
            // pending_map_song is set even when the scene failed to load.
            const std::uint64_t objects = show_party_scene(ctx, c.scene);
            pending_map_song = kPartySceneMap;
            return begin_transition_wait(thread, transition_time(objects));
          },
          // Scenes, shops and battles.
          [&](const cmd::PlayCutscene& c) {
            // Scenes and crawls hold the thread in a Scene wait, while shops below use EventMenu
            // and battles use Battle. FinishTouchBattle advances at once, and any command with no
            // handler here just advances.
            load_scene(ctx, c.scene);
            return enter_wait(thread, RunnerWait::Scene{thread});
          },
          [&](const cmd::PlayTextCrawl&) {
            start_text_crawl(ctx);
            return enter_wait(thread, RunnerWait::Scene{thread});
          },
          [&](const cmd::OpenShop& c) {
            open_shop(ctx, c.kind, c.shop);
            return enter_wait(thread, RunnerWait::EventMenu{thread});
          },
          [&](const cmd::OpenCounterShop&) {
            open_counter_shop(ctx);
            return enter_wait(thread, RunnerWait::EventMenu{thread});
          },
          [&](const cmd::StartTouchBattle&) {
            start_touch_battle(ctx);
            return enter_wait(thread, RunnerWait::Battle{thread});
          },
          [&](const cmd::StartStoryBattle& c) {
            start_story_battle(ctx, c.battle);
            return enter_wait(thread, RunnerWait::Battle{thread});
          },
          [&](const cmd::FinishTouchBattle&) {
            finish_touch_battle(ctx);
            return kAdvance;
          },
          [](const auto&) { return CommandOutcome::Advance; },
      },
      command.kind);
}

}  // namespace game
