/*
 * Plays an attack scene one frame at a time as a state machine in run_state. The constructor loads
 * the two script runners, the wave rates and the id lists. Each step call advances the scene: it
 * runs run_state unless a delay or freeze holds it, applies stage events, scrolls the backdrop and
 * camera, drives any aim selection, animates the stage and rebuilds the draw list. The attacker
 * gets one pass, and each queued target may get a further pass: set_up_pass prepares the pass, and
 * layout places the effect sprites from the effect record's blocks. Results leave through
 * take_sounds and take_requests, while snapshot_for_draw copies the state that draw reads.
 */
#include "game-core/battle/effects.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/fixed16.hpp"
#include "battle_shared.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/text/windows.hpp"

namespace game {
namespace {

using base::Fixed16;

// Starting scene_x of the slide-in, in 16.16 fixed point; set_up_pass and state 5 both start from
// it, and state 5 eases it up to 0.
constexpr std::int32_t kSlideStart = -0xB00000;  // -176 pixels
// Extra 16.16 offset subtracted from camera_x only when the struck unit is on side 0.
constexpr std::int32_t kCameraBack = 0x700000;   // 112 pixels
// Upper bound on system_runner steps in set_up_pass, so a pass message that never reports
// completion still lets setup return.
constexpr std::size_t kMessageSteps = 64;
// Message started on system_runner at the beginning of every pass.
constexpr std::uint64_t kPassMessage = 11;
// Message started on system_runner in state 8, before the attacker's announcement.
constexpr std::uint64_t kAnnounceMessage = 18;
// First special announcement message; announce adds the matched variant to it.
constexpr std::uint64_t kSpecialAnnouncement = 216;
// Reaction message base; react adds the struck unit's voice unless setup supplies a reaction.
constexpr std::uint64_t kReactionBase = 86;
// Backdrop kind given to flying units over open terrain; update_scene also gives it the fastest
// scroll and a wave-driven camera_y, and layout picks the sky blocks for it.
constexpr std::uint8_t kSkyBackdrop = 7;
// One 8 x 8 tile at 4 bits per pixel: 64 pixels / 2 = 32 bytes.
constexpr std::size_t kTileBytes4 = 32;
// If one layout loads more tile bytes than this, step spends the next frame in delay.
constexpr std::size_t kLayoutTileLimit = 4096;
// Camera-relative rows using this sprite keep their own x and y without the pose offsets.
constexpr std::uint8_t kAttachSprite = 46;

// Per-frame update flags for state 2 on the first pass; a 0 frame skips update_scene.
constexpr std::array<std::uint8_t, 14> kFirstIntro{0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
// The same flags for later passes, one frame shorter.
constexpr std::array<std::uint8_t, 13> kLaterIntro{0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};

// Pairs a full weapon part word with the announcement variant announce uses both as register r3
// and as the message offset.
struct Special {
  std::uint16_t part;
  std::uint8_t variant;
};
// Every entry is checked, so a duplicated part would take the last variant; 329 and 335 both give
// variant 0.
constexpr std::array<Special, 7> kSpecialAnnouncements{
    {{329, 0}, {335, 0}, {242, 1}, {566, 2}, {548, 3}, {554, 4}, {353, 5}}};

// Terrain 0..13 to backdrop kind.
constexpr std::array<std::uint8_t, 14> kTerrainBackdrops{1, 5, 8, 4, 2, 12, 3, 10, 6, 13, 16, 11, 14, 15};
// Terrains where a flying unit shows the sky.
constexpr std::array<bool, 14> kOpenTerrains{true,  true, false, true,  true,  true, true,
                                             false, true, true,  false, false, true, false};

// Wraps a script failure as a GameError so callers can return it through base::Expected.
base::Unexpected<GameError> unexpected_script_error(ScriptError e) {
  return base::unexpected(GameError(GameError::Script{std::move(e)}));
}

// A table that fails to load, or is present but empty, gives a runner with no string positions
// instead of an error.
ScriptRunner runner_over(formats::RomImage rom, const char* key) {
  auto table = extraction::load_text_table(rom, key);
  return ScriptRunner(key, table && *table ? std::move(**table) : extraction::StringPositions{});
}

// Every register other than 3 and 6 is zeroed, and the live and saved sets receive the same
// values.
void fill_registers(ScriptRunner& runner, std::uint16_t r3, std::uint16_t r6) {
  std::array<std::uint16_t, 8> values{};
  values[3] = r3;
  values[6] = r6;
  runner.registers() = values;
  runner.saved() = values;
}

// Each 5-bit channel becomes v + 2·level − 32, clamped to 0..31, so level 16 leaves the colour as
// it is. Example: channel 20 gives 8 at level 10 and 28 at level 20.
std::uint16_t channel_level(std::uint16_t colour, std::uint8_t level) {
  std::uint16_t out = 0;
  for (unsigned c = 0; c < 3; ++c) {
    const int v = (colour >> (5 * c)) & 31;
    const int faded = std::clamp(v + 2 * level - 32, 0, 31);
    out = static_cast<std::uint16_t>(out | faded << (5 * c));
  }
  return out;
}

}  // namespace

// Terrains 0..13 map through kTerrainBackdrops, while higher values pass through as their own kind
// and count as open. Example: terrain 0 while flying gives 7 (sky). Terrain 2 while flying gives
// 8, because it is not open.
std::uint8_t backdrop_for_terrain(std::uint8_t terrain, bool flying) noexcept {
  const std::uint8_t kind = terrain < kTerrainBackdrops.size() ? kTerrainBackdrops[terrain] : terrain;
  const bool open = terrain >= kOpenTerrains.size() || kOpenTerrains[terrain];
  if (flying && open && kind != 15 && kind != 16) return kSkyBackdrop;
  return kind;
}

// Keeps a part word only when that slot holds a real part and the unit kind has a readable nonzero
// pose for it; other slots become 0. A size outside 0..2 becomes class 0, and flag bit 1 marks the
// unit as flying for the backdrop choice.
SceneUnit scene_unit_from_slot(formats::RomImage rom, const UnitSlot& unit, std::uint64_t slot, std::uint8_t side,
                               std::uint8_t terrain) {
  SceneUnit scene;
  scene.unit = slot;
  for (std::size_t i = 0; i < scene.parts.size(); ++i) {
    const std::uint16_t word = unit.part_ids[i];
    const auto pose = extraction::read_vorak_pose(rom, unit.kind, i);
    scene.parts[i] = word == kNoPart || !pose || *pose == 0 ? 0 : word;
  }
  scene.kind = unit.kind;
  scene.size_class = unit.size < 3 ? unit.size : 0;
  scene.backdrop = backdrop_for_terrain(terrain, (unit.flags & 0x2u) != 0);
  scene.voice = unit.pilot_code;
  scene.side = side;
  return scene;
}

// Refs with a side above 1, a slot out of range or an empty slot are dropped silently; the output
// keeps the order of slots.
std::vector<SceneUnit> effect_targets(formats::RomImage rom, const Sides& units, std::span<const UnitRef> slots,
                                      const std::array<std::uint8_t, 2>& terrain) {
  std::vector<SceneUnit> targets;
  for (const UnitRef& who : slots) {
    if (who.side > 1 || who.slot >= kSideSlots || !units[who.side][who.slot]) continue;
    targets.push_back(scene_unit_from_slot(rom, *units[who.side][who.slot], who.slot,
                                           static_cast<std::uint8_t>(who.side), terrain[who.side]));
  }
  return targets;
}

// hit_queue starts as a copy of the targets for the later passes. Unreadable wave rates become 0.
// id_lists_[k] holds list k + 1, matching sequence kinds 1..5 in update_scene.
Effects::Effects(formats::RomImage rom, EffectsSetup s)
    : setup(std::move(s)), system_runner(runner_over(rom, "system")), battle_runner(runner_over(rom, "battle")) {
  hit_queue.assign(setup.targets.begin(), setup.targets.end());
  for (std::size_t i = 0; i < stage.wave.size(); ++i) {
    stage.wave[i] = extraction::read_effect_rate(rom, static_cast<std::uint8_t>(i)).value_or(0);
  }
  for (std::size_t k = 0; k < id_lists_.size(); ++k) id_lists_[k] = extraction::read_effect_id_list(rom, k + 1);
}

// std::exchange returns the collected items and leaves an empty vector, so each item is delivered
// once.
std::vector<std::uint16_t> Effects::take_sounds() { return std::exchange(sounds, {}); }
std::vector<EffectRequest> Effects::take_requests() { return std::exchange(requests, {}); }

// draw reads these copies, not the live fields, so it sees one consistent frame; step keeps
// line_scroll_shown current itself.
void Effects::snapshot_for_draw() {
  draw_list_shown = draw_list;
  camera_x_shown = camera_x;
  camera_y_shown = camera_y;
  fade_shown = fade_level;
  brightness_shown = brightness;
}

// Weapon indices above 5 have no part slot and give 0.
std::uint16_t Effects::weapon_word() const noexcept {
  return setup.weapon <= 5 ? setup.attacker.parts[setup.weapon] : 0;
}

// Only the low 12 bits of the weapon word are the part id.
std::optional<extraction::PartInfo> Effects::attacking_part(formats::RomImage rom) const {
  return extraction::read_part(rom, static_cast<std::uint16_t>(weapon_word() & 0xFFF));
}

// Gives nullopt when strike is not among the targets or when target_states has no entry at that
// index.
std::optional<TargetState> Effects::strike_state() const {
  const auto found = std::find(setup.targets.begin(), setup.targets.end(), strike);
  if (found == setup.targets.end()) return std::nullopt;
  const auto index = static_cast<std::size_t>(found - setup.targets.begin());
  if (index >= target_states.size()) return std::nullopt;
  return target_states[index];
}

// While delay counts down, only buttons and the line scroll copies change. While freeze counts
// down, run_state and stage.animate are skipped, but events, aim input and the draw list still
// advance. update_scene runs only when run_state leaves update set and the scene is visible.
base::Expected<void, GameError> Effects::step(formats::RomImage rom, std::uint16_t held, Windows& windows) {
  buttons = held;
  line_scroll_previous = line_scroll;
  if (delay != 0) {
    --delay;
    line_scroll_shown = line_scroll;
    return {};
  }
  bool update = false;
  const bool frozen = freeze != 0;
  if (frozen) {
    --freeze;
  } else {
    update = true;
    if (auto ran = run_state(rom, windows, update); !ran) return ran;
  }
  apply_events();
  if (update && visible != 0) update_scene(windows);
  if (aim_state) {
    if (auto stepped = aim_state->step(rom, buttons, system_runner, windows, stage); !stepped) return stepped;
    for (const std::uint16_t sound : aim_state->take_sounds()) sounds.push_back(sound);
    freeze = std::max(freeze, aim_state->take_freeze());
    // Falls back to the default blend {15, 8} whenever the aim state supplies none.
    blend = aim_state->blend().value_or(std::array<std::uint8_t, 2>{15, 8});
    if (auto note = aim_state->take_note()) {
      requests.push_back({EffectRequest::AimReport{note->part, note->kind, note->text}});
    }
  }
  if (!frozen) stage.animate();
  rebuild_draw_list();
  line_scroll_shown = line_scroll;
  return {};
}

// Handles the events the stage queued during its last animate or advance, then clears them so none
// repeats.
void Effects::apply_events() {
  for (const EffectEvent& e : stage.events) {
    switch (e.kind) {
      case effect_event::kSound:
        sounds.push_back(e.a);
        break;
      case effect_event::kSequence:
        sequence = Sequence{true, e.a, 0};
        break;
      case effect_event::kBlend:
        blend = {e.a, e.b};
        break;
      case effect_event::kCamera:
        scene_x = e.x;
        camera_shift = e.y;
        break;
      case effect_event::kBrightness: {
        // The fade is always recomputed from the untouched palette_bgr, so repeated brightness
        // events do not compound. Example: e.a = 4 changes colours 0..63.
        if (!palette_bgr) break;
        std::array<std::uint16_t, 256> colours = *palette_bgr;
        const std::size_t count = std::min<std::size_t>(std::size_t{e.a} * 16, colours.size());
        for (std::size_t i = 0; i < count; ++i) colours[i] = channel_level(colours[i], e.b);
        palette = gba::palette_from_bgr555(colours);
        brightness = SceneBrightness{static_cast<std::uint8_t>(e.c & 1u), e.a, e.b};
        break;
      }
      default:
        break;
    }
  }
  stage.events.clear();
}

// Speeds are per frame in 16.16: 0x1000 is 1/16 pixel, 0x4000 is 1/4 pixel and 0x30000 is 3
// pixels. Side 1 scrolls one way and side 0 the other.
void Effects::update_scene(Windows& windows) {
  const std::int32_t speed = backdrop_kind == 3 ? 0x4000 : backdrop_kind == kSkyBackdrop ? 0x30000 : 0x1000;
  backdrop_scroll = side == 1 ? Fixed16::add(backdrop_scroll, speed) : Fixed16::sub(backdrop_scroll, speed);
  // On the sky backdrop the camera bobs by the wave value × 1024 in 16.16, which is value/64
  // pixel.
  camera_y = backdrop_kind == kSkyBackdrop
                 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(stage.wave_at(frame_counter)) * 1024u)
                 : 0;
  gba::apply_scanline_effect(stage.wave, backdrop_index, line_offsets, raster_state);

  // The flash counts up once started. For timer 1..15 the level is 30 − old timer, so 1 gives 29.
  // After that the level stays 16, and the timer returns to 0 once it passes 16. With motion
  // inactive, any running sequence is stopped.
  if (motion_active != 0) {
    if (flash_timer != 0) {
      const std::uint8_t old = flash_timer;
      flash_timer = static_cast<std::uint8_t>(old + 1);
      flash_level = flash_timer < 16 ? static_cast<std::uint8_t>(30 - old) : 16;
      if (flash_timer > 16) flash_timer = 0;
    }
  } else {
    sequence.running = false;
  }

  // Id list entries are whole pixels shifted into 16.16. Kinds 2, 3 and 5 accumulate into
  // sequence_x; the other kinds set it outright and reset it to 0 when the list ends. Kind 1 also
  // starts the flash if this pass enables it.
  if (sequence.running) {
    const auto& list = sequence.kind >= 1 && sequence.kind <= 5 ? id_lists_[sequence.kind - 1u] : std::nullopt;
    const std::size_t length = list ? list->size() : 0;
    const auto value = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(sequence.index < length ? (*list)[sequence.index] : 0) << 16);
    const bool adds = sequence.kind == 2 || sequence.kind == 3 || sequence.kind == 5;
    sequence_x = adds ? Fixed16::add(sequence_x, value) : value;
    ++sequence.index;
    if (sequence.index >= length) {
      sequence.running = false;
      if (!adds) sequence_x = 0;
    }
    if (sequence.kind == 1 && flash_enabled != 0 && flash_timer == 0) flash_timer = 1;
  }

  for (std::size_t line = 0; line < gba::kScanlines; ++line) {
    if (line >= 144) {
      line_scroll[line] = backdrop_scroll;
    } else {
      const std::int32_t shift = Fixed16::add(camera_shift, line_offsets[line]);
      line_scroll[line] = side == 1 ? Fixed16::add(backdrop_scroll, shift) : Fixed16::sub(backdrop_scroll, shift);
    }
  }
  // Side 1: camera_shift − placed. Side 0: placed − camera_shift − 112 px, so the two sides view
  // the scene from mirrored positions.
  const std::int32_t placed = Fixed16::add(sequence_x, scene_x);
  camera_x =
      side == 1 ? Fixed16::sub(camera_shift, placed) : Fixed16::sub(Fixed16::sub(placed, camera_shift), kCameraBack);
  ++frame_counter;
  windows.set_picture_fade(flash_level);
}

// Lists only in-use, shown slots whose frame resolves. Camera-relative slots are moved by the
// camera's whole-pixel position, using unsigned arithmetic so the subtraction wraps instead of
// overflowing.
void Effects::rebuild_draw_list() {
  draw_list.clear();
  for (const SpriteSlot& s : stage.slots) {
    if (!s.in_use() || (s.flags & slot_flag::kShown) == 0) continue;
    if (stage.frame_of(s) == nullptr) continue;
    const bool relative = (s.flags & slot_flag::kCamera) != 0;
    std::int32_t x = s.x >> 16;
    std::int32_t y = s.y >> 16;
    if (relative) {
      x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(camera_x >> 16));
      y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(camera_y >> 16));
    }
    const auto& steps = stage.sheets[s.sheet].animations[s.animation].steps;
    draw_list.push_back(EffectSprite{s.state, s.scale, s.angle, s.sheet, steps[s.step].frame, x, y,
                                     static_cast<std::uint8_t>((s.flags & slot_flag::kMirrored) != 0 ? 1 : 0), s.draw_a,
                                     s.draw_b});
  }
}

// The stage reads scene_x as its camera before it advances each slot.
void Effects::motion() {
  stage.camera_x = scene_x;
  stage.advance(side);
}

// Each case runs once per unfrozen frame. Setting update to false stops update_scene for that
// frame, and a case that sets delay skips the next frame.
base::Expected<void, GameError> Effects::run_state(formats::RomImage rom, Windows& windows, bool& update) {
  const bool held_a = (buttons & kButtonA) != 0;
  switch (state) {
    // The window closes and the scene appears on the second call. On the fourth call the first
    // pass begins.
    case 0:
      if (counter == 1) {
        update = false;
        windows.close(true, 0);
        visible = 1;
      }
      if (++counter == 4) {
        state = 1;
        pass = 0;
        counter = 0;
      }
      return {};
    case 1:
      if (auto set = set_up_pass(rom, windows); !set) return set;
      state = 2;
      step_index = 0;
      update = false;
      return {};
    // Past the end of the pattern every frame updates; after the last entry the pass moves on to
    // the fade-in.
    case 2: {
      const std::span<const std::uint8_t> pattern =
          pass == 0 ? std::span<const std::uint8_t>(kFirstIntro) : std::span<const std::uint8_t>(kLaterIntro);
      update = step_index < pattern.size() ? pattern[step_index] != 0 : true;
      if (++step_index >= pattern.size()) state = 3;
      return {};
    }
    case 3:
      fade_level = 16;
      fade_counter = 0;
      motion();
      state = 4;
      return {};
    // fade_counter runs 0, 2, … 16, so fade_level runs 16, 14, … 0 over nine frames; the counter
    // then reaches 18 and the slide-in starts.
    case 4:
      fade_level = static_cast<std::uint8_t>(16 - std::min<std::uint8_t>(fade_counter, 16));
      fade_counter = static_cast<std::uint8_t>(fade_counter + 2);
      motion();
      if (fade_counter > 16) {
        state = 5;
        counter = 0;
      }
      return {};
    // x = start + n²·0x2000. Since 0xB00000 / 0x2000 = 1408, x first becomes non-negative at n =
    // 38 (38² = 1444). Later passes then lay out the impact, aimed first passes open the aim, and
    // other first passes wait 30 frames, or 90 in a cutscene.
    case 5: {
      if (counter == 0) {
        blend = {15, 8};
        scene_x = kSlideStart;
        counter = 1;
        return {};
      }
      const std::uint32_t n = counter - 1;
      const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(kSlideStart) + n * n * 0x2000u);
      if (x < 0) {
        scene_x = x;
        ++counter;
        return {};
      }
      scene_x = 0;
      if (pass != 0) {
        skip_allowance = 35;
        update = true;
        layout(rom, true);
        state = 11;
      } else if (setup.aim) {
        state = 6;
      } else {
        state = 8;
        counter = setup.cutscene != 0 ? 90 : 30;
      }
      return {};
    }
    // The aim state is built on this frame, and the one-frame delay holds the next frame before it
    // is polled.
    case 6:
      aim_state.emplace(rom, *setup.aim, setup.aim_values, stage);
      state = 7;
      delay = 1;
      return {};
    // Waits while the player is still choosing. A cancel skips straight to the fade-out and
    // reports Cancelled at the end; aim_only scenes also fade out right after the choice.
    case 7: {
      if (!aim_state || aim_state->outcome() == AimOutcome::Choosing) return {};
      const bool chosen = aim_state->outcome() == AimOutcome::Chosen;
      const AimChoice choice = aim_state->choice();
      aim_state.reset();
      blend = {15, 8};
      counter = 30;
      if (!chosen) {
        cancelled = 1;
        state = 15;
        return {};
      }
      choose(rom, choice);
      state = setup.aim_only != 0 ? 15 : 8;
      return {};
    }
    // Counts down the wait, then starts the announcement's system message and steps it once on the
    // same frame.
    case 8:
      if (counter != 0) {
        --counter;
        return {};
      }
      hold = 30;
      skip_allowance = 60;
      if (auto started = system_runner.start(kAnnounceMessage); !started)
        return unexpected_script_error(started.error());
      if (auto stepped = system_runner.step(rom, platform::ButtonSet{buttons}, windows); !stepped) {
        return unexpected_script_error(stepped.error());
      }
      state = 9;
      return {};
    case 9: {
      auto stepped = system_runner.step(rom, platform::ButtonSet{buttons}, windows);
      if (!stepped) return unexpected_script_error(stepped.error());
      if (*stepped) return announce(rom, windows);
      return {};
    }
    case 10: {
      auto stepped = battle_runner.step(rom, platform::ButtonSet{buttons}, windows);
      if (!stepped) return unexpected_script_error(stepped.error());
      if (*stepped) launch(rom);
      return {};
    }
    // Runs until the stage is no longer busy. Holding A outside cutscenes first uses up
    // skip_allowance, so with 60 left the 61st held frame ends the wait. The first pass goes on to
    // the hold and later passes to the reaction.
    case 11: {
      motion_active = 1;
      motion();
      bool done = !stage.busy();
      if (!done && setup.cutscene == 0 && held_a) {
        if (skip_allowance > 0) {
          --skip_allowance;
        } else {
          done = true;
        }
      }
      if (done) {
        motion_active = 0;
        state = pass == 0 ? 14 : 12;
      }
      return {};
    }
    // Pauses every animated effect slot, marking it with kSavedAnimated so end_reaction can resume
    // it.
    case 12:
      motion();
      for (std::size_t i = kEffectSlotFirst; i <= kEffectSlotLast; ++i) {
        SpriteSlot& s = stage.slots[i];
        if ((s.flags & slot_flag::kAnimated) == 0) continue;
        s.motion |= slot_motion::kSavedAnimated;
        s.flags &= static_cast<std::uint16_t>(~slot_flag::kAnimated);
      }
      return react(rom, windows);
    case 13: {
      auto stepped = battle_runner.step(rom, platform::ButtonSet{buttons}, windows);
      if (!stepped) return unexpected_script_error(stepped.error());
      if (*stepped) end_reaction();
      return {};
    }
    // Holding A outside cutscenes first uses up skip_allowance, then zeros hold so the next frame
    // fades out.
    case 14:
      if (hold == 0) {
        state = 15;
        return {};
      }
      --hold;
      if (setup.cutscene == 0 && held_a) {
        if (skip_allowance == 0) {
          hold = 0;
        } else {
          --skip_allowance;
        }
      }
      motion();
      return {};
    case 15:
      fade_level = 0;
      fade_counter = 0;
      motion();
      state = 16;
      return {};
    // Example: c = 2 gives blend {(~30 & 0xFF) >> 4, 8 − 1} = {14, 7}, and c = 16 gives {0, 0}.
    // The fade ends after the frame with c = 16.
    case 16: {
      const unsigned c = fade_counter;
      if (c == 0) {
        blend = {15, 8};
      } else {
        blend = {static_cast<std::uint8_t>(((~(c * 15u)) & 0xFFu) >> 4),
                 static_cast<std::uint8_t>(c / 2 >= 8 ? 0 : 8 - c / 2)};
      }
      fade_level = static_cast<std::uint8_t>(c);
      fade_counter = static_cast<std::uint8_t>(c + 2);
      motion();
      if (fade_counter >= 17) state = setup.aim_only != 0 || cancelled != 0 ? 18 : 17;
      return {};
    }
    // Another pass runs only while targets remain and the attacking part has neither flag bit 1
    // nor bit 2 set.
    case 17: {
      if (hit_queue.empty()) {
        state = 18;
        return {};
      }
      const auto part = attacking_part(rom);
      state = part && (part->flags & 6u) != 0 ? 18 : 1;
      pass = 1;
      return {};
    }
    // Posts exactly one terminal request and parks in kDone; the default case then does nothing.
    case 18:
      windows.close(true, 0);
      windows.set_picture_fade(16);
      visible = 0;
      fade_level = 16;
      if (cancelled != 0) {
        requests.push_back({EffectRequest::Cancelled{}});
      } else {
        requests.push_back({EffectRequest::Finished{}});
      }
      state = kDone;
      return {};
    default:
      return {};
  }
}

// Aimed slots of 6 or more and units whose side is kNoSide are skipped. The effect record is
// reread only once set_up_pass has loaded a palette; otherwise the next set_up_pass reads it.
void Effects::choose(formats::RomImage rom, const AimChoice& choice) {
  setup.weapon = choice.part;
  setup.targets.clear();
  if (setup.aim && choice.side < 2) {
    for (const std::uint64_t slot : choice.slots) {
      if (slot >= 6) continue;
      const SceneUnit& unit = setup.aim->positions[choice.side][slot].unit;
      if (unit.side != kNoSide) setup.targets.push_back(unit);
    }
  }
  if (palette_bgr) effect = extraction::read_effect_record(rom, static_cast<std::uint16_t>(weapon_word() & 0xFFF));
  hit_queue.assign(setup.targets.begin(), setup.targets.end());
  requests.push_back({EffectRequest::Targets{choice.slots, choice.part, choice.side}});
}

// Pass 0 strikes the attacker. Later passes take the next queued target, falling back to the
// attacker when the queue is empty or the target has kNoSide.
base::Expected<void, GameError> Effects::set_up_pass(formats::RomImage rom, Windows& windows) {
  pass_flag = pass;
  if (pass == 0) {
    strike = setup.attacker;
  } else {
    std::optional<SceneUnit> next;
    if (!hit_queue.empty()) {
      next = hit_queue.front();
      hit_queue.pop_front();
    }
    strike = next && next->side != kNoSide ? *next : setup.attacker;
  }
  side = strike.side;
  backdrop_kind = strike.backdrop;
  // Three entries per backdrop kind, one per size class. Example: kind 7 with size class 2 gives
  // index 23.
  backdrop_index = static_cast<std::uint8_t>(3 * strike.backdrop + strike.size_class);
  const auto known = pass == 0 ? std::nullopt : strike_state();
  flash_enabled = known ? static_cast<std::uint8_t>(known->flash & 1u) : 0;

  motion_active = 0;
  flash_timer = 0;
  flash_level = 16;
  line_offsets.fill(0);
  line_scroll.fill(0);
  fade_level = 16;
  sequence_x = 0;
  sequence = Sequence{};
  scene_x = kSlideStart;
  camera_shift = 0;
  brightness = SceneBrightness{};
  camera_y = 0;
  stage.reset();

  backdrop_picture = extraction::read_picture_a(rom, backdrop_index);
  unit_picture =
      strike.kind <= 255 ? extraction::read_picture_b(rom, static_cast<std::uint8_t>(strike.kind)) : std::nullopt;
  // Backdrop colours fill entries 0..255 first. Up to 192 unit colours then overwrite entries from
  // 64, so the unit owns 64..255.
  std::array<std::uint16_t, 256> colours{};
  if (backdrop_picture) {
    std::copy_n(backdrop_picture->colours.begin(), std::min<std::size_t>(backdrop_picture->colours.size(), 256),
                colours.begin());
  }
  if (unit_picture) {
    std::copy_n(unit_picture->colours.begin(), std::min<std::size_t>(unit_picture->colours.size(), 192),
                colours.begin() + 64);
  }
  palette = gba::palette_from_bgr555(colours);
  palette_bgr = colours;

  // Only the first three part slots get unit sprites, and only when both the sprite and its pose
  // load.
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const std::uint16_t word = strike.parts[slot];
    if (word == 0) continue;
    auto sprite = extraction::read_unit_battle_sprite(rom, static_cast<std::uint16_t>(word & 0xFFF),
                                                      static_cast<std::uint8_t>(slot));
    const auto pose = extraction::read_vorak_poses(rom, strike.kind, slot);
    if (sprite && pose) stage.place_unit_sprite(slot, std::move(*sprite), pose->x, pose->y, side == 1);
  }
  effect = extraction::read_effect_record(rom, static_cast<std::uint16_t>(weapon_word() & 0xFFF));

  if (auto started = system_runner.start(kPassMessage); !started) return unexpected_script_error(started.error());
  fill_registers(system_runner, 0, strike.voice);
  // Steps run with no buttons held; the loop stops early when the message reports completion.
  for (std::size_t i = 0; i < kMessageSteps; ++i) {
    auto stepped = system_runner.step(rom, platform::ButtonSet{}, windows);
    if (!stepped) return unexpected_script_error(stepped.error());
    if (*stepped) break;
  }
  return {};
}

// Routes the message to window 1 and puts r3 and r6 into the runner's registers once it has
// started.
base::Expected<void, GameError> Effects::start_battle_message(std::uint64_t message, std::uint16_t r3,
                                                              std::uint16_t r6) {
  battle_runner.set_current_window(1);
  battle_runner.set_text_window(1);
  if (auto started = battle_runner.start(message); !started) return unexpected_script_error(started.error());
  fill_registers(battle_runner, r3, r6);
  return {};
}

// Precedence: a setup announcement (r3 = 0), then a part with flag bit 1 or 2 (r3 = 3), then a
// special variant, then (variation / 2) % 3. Example: variation 5 gives 2. Unless overridden, the
// attacker's voice is the message index.
base::Expected<void, GameError> Effects::announce(formats::RomImage rom, Windows& windows) {
  const std::uint16_t p = weapon_word();
  std::optional<std::uint8_t> special;
  if (setup.weapon != 1) {
    for (const Special& s : kSpecialAnnouncements) {
      if (s.part == p) special = s.variant;
    }
  }
  std::uint64_t message = setup.attacker.voice;
  std::uint16_t r = 0;
  if (setup.announcement) {
    message = *setup.announcement;
  } else if (const auto part = extraction::read_part(rom, static_cast<std::uint16_t>(p & 0xFFF));
             part && (part->flags & 6u) != 0) {
    r = 3;
  } else if (special) {
    r = *special;
    message = kSpecialAnnouncement + *special;
  } else {
    r = static_cast<std::uint16_t>((setup.variation / 2) % 3);
  }
  if (auto started = start_battle_message(message, r, setup.attacker.voice); !started) return started;
  state = 10;
  auto stepped = battle_runner.step(rom, platform::ButtonSet{buttons}, windows);
  if (!stepped) return unexpected_script_error(stepped.error());
  if (*stepped) launch(rom);
  return {};
}

// Asks the owner to refresh its targets, lays out the launch block and plays it in state 11.
void Effects::launch(formats::RomImage rom) {
  requests.push_back({EffectRequest::RefreshTargets{}});
  layout(rom, false);
  state = 11;
}

// r3 is 4 for a miss or an unknown target state, 3 for a special hit, and otherwise (variation /
// 2) % 3. Without an effect record no reaction message is started.
base::Expected<void, GameError> Effects::react(formats::RomImage rom, Windows& windows) {
  if (!effect) {
    state = 13;
    return {};
  }
  const auto known = strike_state();
  std::uint16_t r = static_cast<std::uint16_t>((setup.variation / 2) % 3);
  if (!known || (known->hit & 1u) == 0) {
    r = 4;
  } else if ((known->special & 1u) != 0) {
    r = 3;
  }
  const std::uint64_t message = setup.reaction ? *setup.reaction : kReactionBase + strike.voice;
  if (auto started = start_battle_message(message, r, strike.voice); !started) return started;
  state = 13;
  auto stepped = battle_runner.step(rom, platform::ButtonSet{buttons}, windows);
  if (!stepped) return unexpected_script_error(stepped.error());
  if (*stepped) end_reaction();
  return {};
}

// The hold lasts 180 frames in cutscenes, 50 if skip allowance remains and 10 once it is used up.
void Effects::end_reaction() {
  for (std::size_t i = kEffectSlotFirst; i <= kEffectSlotLast; ++i) {
    SpriteSlot& s = stage.slots[i];
    if ((s.motion & slot_motion::kSavedAnimated) != 0) s.flags |= slot_flag::kAnimated;
  }
  motion();
  hold = setup.cutscene != 0 ? 180 : skip_allowance > 0 ? 50 : 10;
  state = 14;
}

void Effects::layout(formats::RomImage rom, bool impact) {
  if (!palette_bgr || !effect) return;
  // For weapon 1, a present part 1 becomes the 0x1000 marker; that marker selects the attach block
  // and adds offsets 2 and 3.
  const std::uint16_t w = setup.weapon > 5    ? 0
                          : setup.weapon == 1 ? (setup.attacker.parts[1] != 0 ? 0x1000 : 0)
                                              : setup.attacker.parts[setup.weapon];
  // Bytes 0 and 1 of blocks are the launch and impact blocks; bytes 2 and 3 replace them on the
  // sky backdrop when they are nonzero.
  const auto block_byte = [&](unsigned i) { return static_cast<std::uint8_t>(effect->blocks >> (8 * i)); };
  const bool sky = strike.backdrop == kSkyBackdrop;
  std::uint8_t block = 0;
  bool missed = false;
  if (impact) {
    block = sky && block_byte(3) != 0 ? block_byte(3) : block_byte(1);
    const auto known = strike_state();
    missed = !known || (known->hit & 1u) == 0;
  } else {
    block = sky && block_byte(2) != 0 ? block_byte(2) : block_byte(0);
    if ((w & 0x1000u) != 0 && effect->attach_block != 0) block = effect->attach_block;
  }
  if (block == 0) return;
  const auto rows = extraction::read_effect_block(rom, block, missed);
  if (!rows) return;

  // Offset i is the little-endian 16-bit word at bytes 2i and 2i + 1.
  const auto offset = [&](std::size_t i) {
    return static_cast<std::uint16_t>(effect->offsets[2 * i] | effect->offsets[2 * i + 1] << 8);
  };
  const auto pose = extraction::read_vorak_poses(rom, strike.kind, static_cast<std::size_t>(setup.weapon))
                        .value_or(extraction::PosePoint{});
  const std::uint16_t size_word = extraction::read_effect_word(rom, strike.kind).value_or(0);
  const unsigned cx = size_word & 0xFFu;
  const unsigned cy = size_word >> 8;
  const auto dx = static_cast<std::uint16_t>(pose.x + offset(0));
  const auto dy = static_cast<std::uint16_t>(pose.y + offset(1));
  const auto part = attacking_part(rom);
  const bool single_scene = part && (part->flags & 6u) != 0;
  std::size_t tile_bytes = 0;

  // Rows fill slots 1..kEffectRows. Each slot is cleared first, so an absent row or an unreadable
  // sprite leaves its slot empty.
  for (std::size_t i = 0; i < extraction::kEffectRows; ++i) {
    const std::size_t number = i + 1;
    SpriteSlot& slot = stage.slots[number];
    const extraction::EffectRow& row = (*rows)[i];
    slot = SpriteSlot{};
    if (!row.present) continue;
    const auto flags = static_cast<std::uint32_t>(row.flags);
    std::optional<std::uint64_t> sheet;
    // Flag bit 31 reuses the sheet of slot ((flags >> 26) & 31) + 1 when that slot is in use, and
    // loads nothing new.
    if ((flags & 0x80000000u) != 0) {
      const std::size_t shared = ((flags >> 26) & 31u) + 1;
      if (shared < stage.slots.size() && stage.slots[shared].in_use()) sheet = stage.slots[shared].sheet;
    }
    if (!sheet) {
      auto sprite = extraction::read_effect_sprite(rom, row.sprite);
      if (!sprite) continue;
      tile_bytes += sprite->tiles.size() * kTileBytes4;
      stage.sheets.push_back(std::move(*sprite));
      sheet = stage.sheets.size() - 1;
    }

    std::int32_t x = 0;
    std::int32_t y = 0;
    // Flag bit 2 makes a camera-relative row. Its position is the pose plus the offsets, added
    // with 16-bit wraparound and read back as signed. On side 1 it is mirrored as 128 − x.
    if ((flags & 0x4u) != 0) {
      if (row.sprite == kAttachSprite) {
        x = row.x;
        y = row.y;
      } else {
        std::uint16_t ux = static_cast<std::uint16_t>(static_cast<std::uint16_t>(row.x) + dx);
        std::uint16_t uy = static_cast<std::uint16_t>(static_cast<std::uint16_t>(row.y) + dy);
        if ((w & 0x1000u) != 0) {
          ux = static_cast<std::uint16_t>(ux + offset(2));
          uy = static_cast<std::uint16_t>(uy + offset(3));
        }
        x = static_cast<std::int16_t>(ux);
        y = static_cast<std::int16_t>(uy);
      }
      if (side == 1) x = 128 - x;
    } else {
      x = row.x;
      y = row.y;
      // Flag bit 14 pulls x toward 64. Example: x = 100 with cx = 1 gives 64 + 36 / 2 = 82. Flag
      // bit 15 lowers y according to cy, down to a fixed 64 from cy 3 upward.
      if ((flags & 0x4000u) != 0 && (cx == 1 || cx == 2)) {
        const std::int32_t distance = std::abs(x - 64) / (cx == 1 ? 2 : 8);
        x = x >= 64 ? 64 + distance : 64 - distance;
      }
      if ((flags & 0x8000u) != 0) {
        if (cy == 1) y += 24;
        if (cy == 2) y += 48;
        if (cy >= 3) y = 64;
      }
      // Launch rows mirror for side 1 about 240, and impact rows mirror for side 0 about 224.
      if (!impact && side == 1) x = 240 - x;
      if (impact && side == 0) x = 224 - x;
    }

    slot.state = kSlotInUse;
    slot.sheet = *sheet;
    slot.animation = static_cast<std::uint16_t>(row.animation) & 0xFFu;
    slot.step = 0;
    slot.home_x = slot.x = Fixed16::from_whole(x);
    slot.home_y = slot.y = Fixed16::from_whole(y);
    slot.number = number;
    slot.frames_left = stage.step_duration(slot, 0);
    slot.mode = 1;
    slot.kind = row.motion;
    // Bit 0 animates and a clear bit 1 plays once. A slot is mirrored when side differs from 1 for
    // impact layouts or from 0 for launch layouts.
    slot.flags = static_cast<std::uint16_t>(
        ((flags & 0x1u) != 0 ? slot_flag::kAnimated : 0) | ((flags & 0x2u) == 0 ? slot_flag::kOnce : 0) |
        ((flags & 0x4u) != 0 ? slot_flag::kCamera : 0) | (side != (impact ? 1 : 0) ? slot_flag::kMirrored : 0));
    slot.param_a = static_cast<std::uint16_t>((flags >> 8) & 31u);
    slot.param_b = row.parameter;
    // The animation field packs the animation number in its low byte and the start delay in its
    // high byte.
    slot.start_delay = static_cast<std::uint16_t>(row.animation) >> 8;
    slot.draw_a = static_cast<std::uint8_t>((flags >> 3) & 1u);
    // Rows with bit 20 get draw_b 3 unless the part is single-scene; all other rows get 2.
    slot.draw_b = (flags & 0x100000u) == 0 || single_scene ? 2 : 3;
    slot.motion = (flags & 0x10u) != 0 ? slot_motion::kRunning | slot_motion::kBusy : slot_motion::kBusy;
    slot.event = static_cast<std::uint8_t>((flags >> 16) & 15u);
    slot.sound = row.sound;
  }
  // Too many new tile bytes spend the next step in delay before the scene continues.
  delay = tile_bytes > kLayoutTileLimit ? 1 : 0;
}

}  // namespace game
