/*
 * Drives a battle scene's sprite slots. Unit sprites are placed into fixed slots with their
 * sheets, animate steps every eligible slot through its sheet's animation, and advance runs each
 * in-use effect slot as a small per-frame script chosen by its kind. Effect slots chain to one
 * another through start, start_unconditionally and restart, which wake the next slot or a target
 * named by an operand, and busy reports whether any effect slot still holds kBusy. Camera moves,
 * sounds, sequences, blends and brightness changes are not applied here but appended to events
 * through emit. Positions are 16.16 fixed point; the camera kinds reuse home_x and home_y as the
 * camera position.
 */
#include "game-core/battle/scene.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/fixed16.hpp"

namespace game {
namespace {

using base::Fixed16;
namespace flag = slot_flag;
namespace mo = slot_motion;

constexpr std::int32_t kPixel = Fixed16::kOne;
constexpr std::uint32_t kEighth = 8192;  // 1/8 pixel in 16.16
// A quarter pixel in 16.16, the unit of the drift kinds' 5-bit speeds.
constexpr std::int32_t kQuarter = 0x4000;
constexpr std::int32_t kSweepGap = 0x1080000;  // 264 pixels

// The low 5 bits as a two's-complement number, -16..15.
std::int32_t sx5(unsigned v) noexcept {
  const auto low = static_cast<std::int32_t>(v & 31u);
  // For example 0x1F gives 31 - 32 = -1 and 0x0F stays 15; bits above the low five are ignored, so
  // callers can pass pb >> 5 without masking.
  return low >= 16 ? low - 32 : low;
}

// `amount` in the scene's direction: as given on side 1, negated on side 0.
std::int32_t sided(std::uint8_t side, std::int32_t amount) noexcept {
  // Side 0 mirrors horizontal motion, so a sweep of -24 pixels a frame becomes +24 there.
  return side == 1 ? amount : Fixed16::sub(0, amount);
}

void move(std::int32_t& v, std::int32_t amount) noexcept { v = Fixed16::add(v, amount); }

// The product is formed in unsigned 32-bit arithmetic and read back as signed, so a negative count
// cast to unsigned still yields the negative product: a wave value of -4 times kEighth gives
// -32768, minus half a pixel.
std::int32_t times(std::uint32_t count, std::uint32_t unit) noexcept { return static_cast<std::int32_t>(count * unit); }

// Phase 0 makes the slot's next run take its first-frame path again.
void go_home(SpriteSlot& s) noexcept {
  s.x = s.home_x;
  s.y = s.home_y;
  s.phase = 0;
}

// Returns the slot home, hides it and stops it so busy no longer counts it; start cannot wake it
// again because start needs kBusy, while start_unconditionally and restart can.
void end_slot(SpriteSlot& s) noexcept {
  go_home(s);
  s.flags &= static_cast<std::uint16_t>(~flag::kShown);
  s.motion &= static_cast<std::uint8_t>(~(mo::kRunning | mo::kBusy));
}

void hide(SpriteSlot& s) noexcept { s.flags &= static_cast<std::uint16_t>(~flag::kShown); }
void clear_motion(SpriteSlot& s, std::uint8_t bits) noexcept { s.motion &= static_cast<std::uint8_t>(~bits); }
bool ended(const SpriteSlot& s) noexcept { return (s.flags & flag::kEnded) != 0; }

// The next slot, and the slot a target operand T names.
std::size_t next_of(const SpriteSlot& s) noexcept { return static_cast<std::size_t>(s.number + 1); }
// Operand 0 names slot 1; slot_at returns nullptr for results that are out of range or unused, so
// such operands do nothing.
std::size_t target(unsigned t) noexcept { return std::size_t{t} + 1; }

}  // namespace

// All kStageSlots slots start free and the wave table starts as 256 zero entries, so wave_at
// returns 0 until it is filled.
SpriteStage::SpriteStage() : slots(kStageSlots), wave(256, 0) {}

// Only slots and sheets are cleared; events, wave and camera_x keep their contents.
void SpriteStage::reset() {
  slots.assign(kStageSlots, SpriteSlot{});
  sheets.clear();
}

SpriteSlot* SpriteStage::slot_at(std::size_t n) noexcept {
  return n < slots.size() && slots[n].in_use() ? &slots[n] : nullptr;
}

// Each index along sheet, animation, step and frame is range-checked; any miss gives nullptr,
// which animate treats as a slot to skip.
const extraction::BattleFrame* SpriteStage::frame_of(const SpriteSlot& slot) const noexcept {
  if (slot.sheet >= sheets.size()) return nullptr;
  const extraction::BattleSprite& sheet = sheets[slot.sheet];
  if (slot.animation >= sheet.animations.size()) return nullptr;
  const auto& steps = sheet.animations[slot.animation].steps;
  if (slot.step >= steps.size()) return nullptr;
  const std::size_t frame = steps[slot.step].frame;
  return frame < sheet.frames.size() ? &sheet.frames[frame] : nullptr;
}

// Out-of-range indices and zero durations both give 1, so frames_left is never set to 0 and each
// step lasts at least one animate call.
std::uint32_t SpriteStage::step_duration(const SpriteSlot& slot, std::uint64_t step) const noexcept {
  if (slot.sheet >= sheets.size()) return 1;
  const extraction::BattleSprite& sheet = sheets[slot.sheet];
  if (slot.animation >= sheet.animations.size()) return 1;
  const auto& steps = sheet.animations[slot.animation].steps;
  if (step >= steps.size()) return 1;
  return std::max<std::uint32_t>(steps[step].duration, 1);
}

std::int32_t SpriteStage::wave_at(std::size_t i) const noexcept {
  // Entries are read as signed 16-bit values; indices past the table give 0.
  return i < wave.size() ? static_cast<std::int16_t>(wave[i]) : 0;
}

void SpriteStage::place_unit_sprite(std::size_t n, extraction::BattleSprite sprite, std::int32_t x, std::int32_t y,
                                    bool mirrored) {
  // The sheet is stored before the slot-range check, so sheets grows by one on every call even
  // when the slot is dropped, and s.sheet names the newest entry.
  sheets.push_back(std::move(sprite));
  const std::size_t number = kUnitSpriteSlot + n;
  if (number >= slots.size()) return;
  SpriteSlot s;
  s.state = kSlotInUse;
  s.sheet = sheets.size() - 1;
  // Mirrored sprites are flipped around x = 128; home and current position both start at this
  // spot.
  s.home_x = s.x = Fixed16::from_whole(mirrored ? std::int64_t{128} - x : x);
  s.home_y = s.y = Fixed16::from_whole(y);
  s.number = number;
  // The first step's duration is read only after s.sheet is set, since step_duration looks the
  // sheet up through the slot.
  s.frames_left = step_duration(s, 0);
  s.mode = 0;
  s.flags = static_cast<std::uint16_t>(0x9000 | (mirrored ? flag::kMirrored : 0));
  s.draw_b = n == 2 ? 3 : 2;
  slots[number] = s;
}

bool SpriteStage::busy() const noexcept {
  // Only effect slots are checked; unit sprites never make the stage busy.
  for (std::size_t i = kEffectSlotFirst; i <= kEffectSlotLast; ++i) {
    if (slots[i].in_use() && (slots[i].motion & mo::kBusy) != 0) return true;
  }
  return false;
}

void SpriteStage::set_animation(std::size_t n, std::uint64_t animation) {
  SpriteSlot* s = slot_at(n);
  if (s == nullptr || s->sheet >= sheets.size()) return;
  // Clearing kEnded lets a kOnce animation play again from its first step.
  s->flags &= static_cast<std::uint16_t>(~flag::kEnded);
  s->animation = animation;
  s->step = 0;
  s->frames_left = step_duration(*s, 0);
}

void SpriteStage::animate() {
  for (SpriteSlot& s : slots) {
    // Only slots whose flags have 0x8000 and 0x0800 set and 0x0004 clear, and whose current frame
    // resolves, are animated.
    if (!s.in_use() || (s.flags & 0x8804u) != 0x8800u || frame_of(s) == nullptr) continue;
    const std::uint32_t left = s.frames_left;
    s.frames_left = left > 0 ? left - 1 : 0;
    // A step lasts exactly its duration: with duration 3, frames_left goes 3, 2, 1 and the step
    // changes on the third call, when left is 1.
    if (left > 1) continue;
    const auto& steps = sheets[s.sheet].animations[s.animation].steps;
    // A kOnce animation stays on its last step with kEnded set, which the effect kinds test
    // through ended; other animations loop to step 0.
    if (s.step + 1 < steps.size()) {
      ++s.step;
    } else if ((s.flags & flag::kOnce) != 0) {
      s.flags |= flag::kEnded;
    } else {
      s.step = 0;
    }
    s.frames_left = step_duration(s, s.step);
  }
}

void SpriteStage::start(std::size_t n) noexcept {
  // A slot wakes only if it holds kBusy, so a slot that has finished or dropped kBusy stays still.
  if (SpriteSlot* s = slot_at(n); s != nullptr && (s->motion & mo::kBusy) != 0) s->motion |= mo::kRunning;
}

void SpriteStage::start_unconditionally(std::size_t n) noexcept {
  if (SpriteSlot* s = slot_at(n)) s->motion |= mo::kRunning;
}

void SpriteStage::restart(std::size_t n) noexcept {
  if (SpriteSlot* s = slot_at(n)) {
    // Going home resets phase, so the target replays its first-frame setup on its next run.
    go_home(*s);
    s->motion |= mo::kRunning;
  }
}

void SpriteStage::emit(std::uint8_t kind, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::int32_t x,
                       std::int32_t y) {
  // Events only accumulate here; nothing in this stage consumes or clears them.
  events.push_back(EffectEvent{kind, a, b, c, x, y});
}

void SpriteStage::advance(std::uint8_t side) {
  for (std::size_t i = kEffectSlotFirst; i <= kEffectSlotLast && i < slots.size(); ++i) {
    if (!slots[i].in_use()) continue;
    // The slot runs on a copy while its stored entry is marked free, so slot_at cannot find the
    // running slot itself and any start or restart naming it does nothing; the copy is then
    // written back over slots[i].
    SpriteSlot s = slots[i];
    slots[i].state = kSlotFree;
    run(s, side);
    slots[i] = s;
  }
}

void SpriteStage::run(SpriteSlot& s, std::uint8_t side) {
  // Mode 0 keeps a slot inert even while it is running.
  if (s.mode == 0) return;
  switch (s.kind) {
    // Pan and shift kinds are reached before the running check, so they keep emitting camera
    // events after they stop themselves.
    case 9:
    case 33:
      scene_pan(s);
      return;
    case 21:
      camera_shift(s);
      return;
    // These kinds drop bits before the running check: 23 never keeps kBusy past here, 27 with
    // param_a 0 stops fully and 32 with param_a 0 only gives up kBusy, matching the repeat counts
    // kept at the end of their pass.
    case 23:
      clear_motion(s, mo::kBusy);
      break;
    case 27:
      if (s.param_a == 0) clear_motion(s, mo::kRunning | mo::kBusy);
      break;
    case 32:
      if (s.param_a == 0) clear_motion(s, mo::kBusy);
      break;
    default:
      break;
  }
  if ((s.motion & mo::kRunning) == 0) return;
  ++s.timer;
  if (s.timer < s.start_delay) return;
  if (s.kind == 8) {
    camera_sweep(s);
    return;
  }
  if (s.kind == 34 || s.kind == 35) {
    palette_flash(s);
    return;
  }
  // The first active frame resets counter_b, shows the slot (kind 29 stays hidden) and emits its
  // sequence and sound; later frames count counter_b up, so it holds the frames since that first
  // one.
  const bool first = s.phase == 0;
  if (first) {
    s.counter_b = 0;
    s.phase = 1;
    if (s.kind != 29) s.flags |= flag::kShown;
    if (s.event != 0) emit(effect_event::kSequence, s.event);
    if (s.sound != 0) emit(effect_event::kSound, s.sound);
  } else {
    ++s.counter_b;
  }
  run_kind(s, side, first);
}

void SpriteStage::run_kind(SpriteSlot& s, std::uint8_t side, bool first) {
  const unsigned pb = s.param_b;
  const std::uint64_t step = s.step;
  // from_step compares the slot's animation step with param_a, the step at which most kinds wake
  // their successor.
  const bool from_step = step >= s.param_a;
  // Kinds that move 24 pixels a frame until a distance is covered (13, 14, 19, 27, 32).
  const auto sweep = [&](std::int32_t limit, std::int32_t per_frame) {
    // With limit 100, counter_a passes 0, 24, 48, 72 and 96, so the slot moves on five frames and
    // the sixth returns false.
    if (static_cast<std::int32_t>(s.counter_a) <= limit) {
      s.counter_a = static_cast<std::uint16_t>(s.counter_a + 24);
      move(s.x, per_frame);
      return true;
    }
    return false;
  };
  // Kinds 20, 25 and 31: quarter pixels a frame from two signed 5-bit fields.
  const auto drift = [&] {
    const std::int32_t vx = sx5(pb >> 5) * kQuarter;
    const std::int32_t vy = sx5(pb) * kQuarter;
    // Only whole pixels count toward counter_a: a field of 8 moves 2 pixels and adds 2, while a
    // field of 3 moves 0.75 and adds nothing.
    s.counter_a = static_cast<std::uint16_t>(s.counter_a + (std::abs(vx) >> 16) + (std::abs(vy) >> 16));
    move(s.x, sided(side, vx));
    move(s.y, vy);
  };
  const auto restart_own = [&] {
    s.step = 0;
    s.flags &= static_cast<std::uint16_t>(~flag::kEnded);
    s.frames_left = step_duration(s, 0);
  };

  switch (s.kind) {
    case 0:
      // counter_b is 0 on the first frame, so with param_b 3 the slot returns home on its fifth
      // active frame.
      if (s.counter_b > s.param_b) {
        go_home(s);
        clear_motion(s, mo::kRunning | mo::kBusy);
      }
      return;
    case 1:
      if (first) return;
      // This retries each frame from step param_a on; start only acts while the next slot still
      // holds kBusy.
      if (from_step) start(next_of(s));
      if (ended(s)) end_slot(s);
      return;
    case 10:
      if (step == s.param_a) start(next_of(s));
      // Step param_a wakes the next slot, and the step in pb's high byte wakes the target named by
      // its low byte.
      if (step == (pb >> 8)) start(target(pb & 0xFF));
      if (ended(s)) end_slot(s);
      return;
    case 12:
      if (first) return;
      if (step == s.param_a) {
        // At step param_a the target is sent home and run and this slot stops holding the stage
        // busy; when its own animation ends it hides but keeps any kBusy it still has.
        restart(target(pb & 0xFF));
        clear_motion(s, mo::kBusy);
      }
      if (ended(s)) {
        go_home(s);
        hide(s);
        clear_motion(s, mo::kRunning);
      }
      return;
    case 13:
    case 19: {
      if (first) {
        s.counter_a = 0;
        if (s.kind == 19) {
          s.x = s.home_x;
          s.y = s.home_y;
        }
        return;
      }
      // On side 1 kind 13 moves toward -x and kind 19 toward +x; side 0 mirrors both.
      const std::int32_t toward = s.kind == 13 ? -24 * kPixel : 24 * kPixel;
      if (sweep(static_cast<std::int32_t>(pb >> 8), side == 1 ? toward : -toward)) return;
      // Once the distance in pb's high byte is covered, the target in its low byte is rewound to
      // animation 0 and run even without kBusy.
      if (SpriteSlot* t = slot_at(target(pb & 0xFF)); t != nullptr && t->number != s.number) {
        go_home(*t);
        t->motion |= mo::kRunning;
        t->flags &= static_cast<std::uint16_t>(~flag::kEnded);
        t->animation = 0;
        t->step = 0;
        t->frames_left = step_duration(*t, 0);
      }
      hide(s);
      clear_motion(s, mo::kRunning | mo::kBusy);
      return;
    }
    case 14:
      if (first) {
        // Kind 14 starts 15 pixels ahead in the scene's direction and sweeps back over 240 minus
        // pb's high byte.
        move(s.x, sided(side, 15 * kPixel));
        s.counter_a = 0;
        return;
      }
      if (sweep(240 - static_cast<std::int32_t>(pb >> 8), sided(side, -24 * kPixel))) return;
      start(target(pb & 0xFF));
      end_slot(s);
      return;
    case 15:
      // A blend ramp begun on the first frame runs until count wraps back to 0, 32 calls; only
      // then does the wait of param_b frames drop kBusy.
      if (first || s.count != 0) {
        blend_ramp(s);
      } else if (s.counter_b >= s.param_b) {
        clear_motion(s, mo::kBusy);
      }
      return;
    case 16:
      if (first) return;
      // This slot gives up kBusy from its second frame while still running, and wakes the next
      // slot once counter_b reaches param_b.
      if (s.counter_b >= s.param_b) start(next_of(s));
      clear_motion(s, mo::kBusy);
      return;
    case 17: {
      if (first) s.counter_a = 0;
      if (from_step) start(next_of(s));
      if (ended(s)) {
        hide(s);
        clear_motion(s, mo::kRunning | mo::kBusy);
        return;
      }
      // Both 5-bit fields are signed whole pixels per frame; the vertical one is negated, and
      // counter_a sums the horizontal distance.
      const std::int32_t d = sx5(pb >> 5);
      s.counter_a = static_cast<std::uint16_t>(s.counter_a + std::abs(d));
      move(s.x, sided(side, d * kPixel));
      move(s.y, -sx5(pb) * kPixel);
      return;
    }
    case 18: {
      if (first) {
        s.counter_a = 0;
        return;
      }
      if (from_step) start(next_of(s));
      // pb packs a distance limit from bit 10 up, an unsigned x speed in bits 5-9 and a y speed in
      // bits 0-3 with bit 4 as its sign; limit 3 with x speed 2 moves on two frames (counter_a 0,
      // then 2) and hides on the third.
      if (s.counter_a < (pb >> 10)) {
        const unsigned dx = (pb >> 5) & 31u;
        s.counter_a = static_cast<std::uint16_t>(s.counter_a + dx);
        move(s.x, sided(side, static_cast<std::int32_t>(dx) * kPixel));
        const std::int32_t dy = static_cast<std::int32_t>(pb & 15u) * kPixel;
        move(s.y, (pb & 0x10u) != 0 ? -dy : dy);
      } else {
        hide(s);
        clear_motion(s, mo::kRunning | mo::kBusy);
      }
      return;
    }
    case 20:
      if (first) s.counter_a = 0;
      if (from_step) start(next_of(s));
      if (ended(s)) {
        hide(s);
        clear_motion(s, mo::kRunning | mo::kBusy);
        return;
      }
      drift();
      return;
    case 22: {
      if (first) {
        s.counter_a = 0;
        // base_y is the line the wave is added to; counter_a, advanced by the horizontal speed,
        // indexes the wave from entry 128.
        s.base_y = s.y;
      }
      if (from_step) start(next_of(s));
      if (ended(s)) {
        clear_motion(s, mo::kRunning | mo::kBusy);
        return;
      }
      const std::int32_t c = sx5(pb >> 5);
      s.counter_a = static_cast<std::uint16_t>(s.counter_a + std::abs(c));
      move(s.x, sided(side, c * kPixel));
      s.y = Fixed16::add(s.base_y, times(static_cast<std::uint32_t>(wave_at((s.counter_a ^ 0x80u) & 0xFFu)), kEighth));
      return;
    }
    case 23:
      if (first) return;
      if (from_step) start_unconditionally(next_of(s));
      // Setting bit 15 of pb keeps the slot shown and running after its animation ends.
      if ((pb & 0x8000u) == 0 && ended(s)) {
        go_home(s);
        hide(s);
        clear_motion(s, mo::kRunning);
      }
      return;
    case 24:
      if (first) {
        // The slot rewinds its own animation; phase 2 later marks that the next slot was already
        // woken, so it is woken once.
        restart_own();
        return;
      }
      if (from_step && s.phase == 1) {
        start_unconditionally(next_of(s));
        s.phase = 2;
      }
      if (ended(s)) end_slot(s);
      return;
    case 25:
    case 31: {
      if (first) {
        restart_own();
        s.counter_a = 0;
      }
      // The step as the restart above left it: a slot started again fires from its own step 0.
      const bool at = s.kind == 25 ? s.step == s.param_a : s.step >= s.param_a;
      if (at && s.phase != 2) {
        const std::size_t t = target((pb >> 10) & 31u);
        restart(t);
        if (s.kind == 25) {
          if (SpriteSlot* other = slot_at(t)) clear_motion(*other, mo::kBusy);
        } else {
          clear_motion(s, mo::kBusy);
        }
        s.phase = 2;
      }
      if (ended(s)) {
        // A kind 31 slot that ends before reaching its step keeps kBusy, holding the stage busy;
        // every other ending drops both bits.
        const bool before_target = s.kind == 31 && s.phase != 2;
        hide(s);
        s.phase = 0;
        clear_motion(s, before_target ? mo::kRunning : mo::kRunning | mo::kBusy);
        return;
      }
      drift();
      return;
    }
    case 27:
    case 32: {
      if (first) {
        s.x = Fixed16::add(s.home_x, sided(side, 15 * kPixel));
        s.y = s.home_y;
        s.counter_a = 0;
        return;
      }
      if (sweep(240 - static_cast<std::int32_t>(pb >> 8), sided(side, -24 * kPixel))) return;
      const std::size_t t = target(pb & 0xFF);
      restart(t);
      if (s.kind == 32) {
        if (SpriteSlot* other = slot_at(t)) clear_motion(*other, mo::kBusy);
      }
      hide(s);
      s.phase = 0;
      clear_motion(s, mo::kRunning);
      // param_a works as a repeat count checked at the top of run: kind 32 stops counting at 0,
      // kind 27 decrements on every pass and wraps past 0.
      if (s.kind == 27 || s.param_a != 0) s.param_a = static_cast<std::uint16_t>(s.param_a - 1);
      return;
    }
    case 29:
      if (first) {
        // The first frame picks a unit slot from bits 5-9 and plays animation bits 0-4 there; the
        // next frame wakes the target in bits 10-14 and stops.
        const std::size_t unit = kUnitSpriteSlot + ((pb >> 5) & 31u);
        set_animation(unit, pb & 31u);
        return;
      }
      start(target((pb >> 10) & 31u));
      clear_motion(s, mo::kRunning | mo::kBusy);
      return;
    case 36:
      if (first) {
        // Kind 36 enters 128 pixels ahead, wakes its target once from step param_a, and after its
        // animation ends backs off one pixel a frame until counter_a exceeds pb's high byte.
        move(s.x, sided(side, 128 * kPixel));
        s.counter_a = 0;
        return;
      }
      if (from_step && s.phase != 2) {
        s.phase = 2;
        start(target(pb & 0xFF));
        clear_motion(s, mo::kBusy);
      }
      if (ended(s)) {
        ++s.counter_a;
        move(s.x, sided(side, -kPixel));
        if (s.counter_a > (pb >> 8)) {
          hide(s);
          s.phase = 0;
          clear_motion(s, mo::kRunning);
        }
      }
      return;
    default:
      // Kinds without a case wait for their animation to end, then wake the next slot and finish.
      if (first) return;
      if (ended(s)) {
        start(next_of(s));
        end_slot(s);
      }
      return;
  }
}

void SpriteStage::blend_ramp(SpriteSlot& s) {
  const unsigned n = s.count;
  if (n == 0) {
    emit(effect_event::kBlend, 0, 15);
  } else {
    // count runs 0..31 and wraps to 0; with n 31 the pair is (225 >> 4, 15 - (105 >> 4)) = (14,
    // 9), so the first value climbs from 0 to 14 while the second falls from 15 to 9.
    emit(effect_event::kBlend, static_cast<std::uint8_t>(((n / 2) * 15) >> 4),
         static_cast<std::uint8_t>(15 - (((n / 2) * 7) >> 4)));
  }
  s.count = static_cast<std::uint8_t>(n + 1 == 32 ? 0 : n + 1);
}

// Kind 8: the camera sweeps out and away, speeding up, then holds 264 pixels ahead; all in eighths.
void SpriteStage::camera_sweep(SpriteSlot& s) {
  // param_b is the sub-step: 0 resets, 1 speeds both axes up, 2 speeds x up twice as fast and
  // sounds, 3 runs until x leads y by 264 pixels, and later sub-steps lock x to y plus 264.
  switch (s.param_b) {
    case 0:
      s.param_b = 1;
      s.counter_a = s.counter_b = s.counter_c = 0;
      s.home_x = s.home_y = 0;
      break;
    case 1: {
      const std::uint16_t u = s.counter_b;
      // u runs 0..33 before the switch, so sub-step 1 lasts 34 frames and leaves x moving 34
      // eighths a frame; sub-step 2 then lasts 17 frames.
      if (u > 32) s.param_b = 2;
      s.counter_b = static_cast<std::uint16_t>(u + 1);
      ++s.counter_c;
      move(s.home_x, times(s.counter_b, kEighth));
      move(s.home_y, times(s.counter_c, kEighth));
      break;
    }
    case 2:
      if (s.counter_a > 15) {
        s.param_b = 3;
        if (s.sound != 0) emit(effect_event::kSound, s.sound);
        s.counter_a = 0;
      }
      ++s.counter_a;
      s.counter_b = static_cast<std::uint16_t>(s.counter_b + 2);
      ++s.counter_c;
      move(s.home_x, times(s.counter_b, kEighth));
      move(s.home_y, times(s.counter_c, kEighth));
      break;
    case 3:
      if (static_cast<std::int64_t>(s.home_y) + kSweepGap < s.home_x) s.param_b = 4;
      s.counter_b = static_cast<std::uint16_t>(s.counter_b + 2);
      move(s.home_x, times(s.counter_b, kEighth));
      move(s.home_y, times(s.counter_c, kEighth));
      break;
    default:
      move(s.home_y, times(s.counter_c, kEighth));
      s.home_x = Fixed16::add(s.home_y, kSweepGap);
      // Sub-step 4 lasts one frame; from sub-step 5 on, each frame drops kBusy while the camera
      // keeps following y.
      if (s.param_b == 4) {
        s.param_b = 5;
      } else {
        clear_motion(s, mo::kBusy);
      }
      break;
  }
  emit(effect_event::kCamera, 0, 0, 0, s.home_x, s.home_y);
}

// Kinds 9 and 33: the scene pans away and back by a speed in eighths of a pixel, positions taken
// modulo 512 pixels by whoever draws them.
void SpriteStage::scene_pan(SpriteSlot& s) {
  const auto tail = [&] {
    move(s.home_x, times(s.counter_b, kEighth));
    emit(effect_event::kCamera, 0, 0, 0, s.home_x, s.home_y);
  };
  const auto camera = [&] { emit(effect_event::kCamera, 0, 0, 0, s.home_x, s.home_y); };
  switch (s.param_b) {
    case 0:
      // The pan starts from the current camera_x at 36 eighths a frame and slows by 2 a frame,
      // reaching 0 after 18 frames of sub-step 1.
      s.home_x = camera_x;
      s.home_y = 0;
      s.param_b = 1;
      s.counter_a = 0;
      s.counter_b = 36;
      tail();
      return;
    case 1:
      if (s.counter_b != 0) {
        ++s.counter_a;
        s.counter_b = static_cast<std::uint16_t>(s.counter_b - 2);
        tail();
      } else {
        s.param_b = 2;
        camera();
      }
      return;
    case 2:
      // The wait of sub-step 3 counts from here: left at the 18 frames of sub-step 1, it would
      // need the counter to wrap.
      s.param_b = 3;
      s.counter_a = 0;
      start_unconditionally(next_of(s));
      tail();
      return;
    case 3:
      // Sub-step 3 holds for six frames, counter_a 0 through 5.
      if (s.counter_a == 5) {
        s.param_b = 4;
        // 0xFFC0 eighths is 8184 pixels, which modulo 512 is -8 pixels, so the pan heads back and
        // its backward speed shrinks by 2 eighths a frame through sub-step 4.
        s.counter_b = 0xFFC0;
        s.counter_a = 1;
      } else {
        ++s.counter_a;
      }
      camera();
      return;
    case 4:
      if (s.counter_a == 10) {
        s.param_b = 5;
        emit(effect_event::kSequence, s.kind == 33 ? 5 : 1);
        if (s.sound != 0) emit(effect_event::kSound, s.sound);
        s.counter_a = 0;
      }
      ++s.counter_a;
      s.counter_b = static_cast<std::uint16_t>(s.counter_b + 2);
      tail();
      return;
    case 5:
      // Kind 33 stops on its first frame here; kind 9 waits ten frames, passes sub-steps 6 and 7
      // one frame each, and stops at 8.
      if (s.kind == 33) {
        clear_motion(s, mo::kRunning | mo::kBusy);
      } else if (s.counter_a == 10) {
        s.param_b = 6;
        s.counter_a = 1;
      } else {
        ++s.counter_a;
      }
      camera();
      return;
    case 6:
    case 7:
      if (s.kind == 9) ++s.param_b;
      camera();
      return;
    case 8:
      clear_motion(s, mo::kRunning | mo::kBusy);
      camera();
      return;
    default:
      camera();
      return;
  }
}

// Kind 21: the camera drops 4 pixels a frame for a moment.
void SpriteStage::camera_shift(SpriteSlot& s) {
  // Kind 21 skips run's shared first-frame code, so it keeps its own timer wait, first-frame
  // sequence and sound, and counter_b.
  ++s.timer;
  if (s.timer < s.start_delay) return;
  if (s.phase == 0) {
    s.counter_b = 0;
    s.phase = 1;
    if (s.event != 0) emit(effect_event::kSequence, s.event);
    if (s.sound != 0) emit(effect_event::kSound, s.sound);
  } else {
    ++s.counter_b;
  }
  // Every frame from step param_a on tries to wake the next slot.
  if (s.step >= s.param_a) start(next_of(s));
  switch (s.param_b) {
    case 0:
      s.counter_b = 0;
      s.home_x = s.home_y = 0;
      s.param_b = 1;
      break;
    case 1:
      // counter_b rises by 2 a frame, once above and once below, so the checks see 1, 3 ... 33: 17
      // frames of 4 pixels, 68 pixels in all, before sub-step 2 stops the slot.
      if (s.counter_b > 32) s.param_b = 2;
      ++s.counter_b;
      move(s.home_y, 4 * kPixel);
      break;
    case 2:
      clear_motion(s, mo::kRunning | mo::kBusy);
      break;
    default:
      break;
  }
  emit(effect_event::kCamera, 0, 0, 0, s.home_x, s.home_y);
}

// Kinds 34 (8 banks, mode 1, holds) and 35 (4 banks, mode 0, returns): the palette brightens to
// white step by step.
void SpriteStage::palette_flash(SpriteSlot& s) {
  const bool holds = s.kind == 34;
  const std::uint8_t banks = holds ? 8 : 4;
  const std::uint8_t mode = holds ? 1 : 0;
  const auto level = [](std::uint16_t v) { return static_cast<std::uint8_t>(std::min<std::uint16_t>(v, 255)); };
  switch (s.param_b) {
    case 0:
      s.counter_a = 0;
      s.counter_b = 16;
      // Kind 34 gives up kBusy at once so the stage does not wait on it; kind 35 keeps it until
      // its return to 16 is done.
      if (holds) clear_motion(s, mo::kBusy);
      start_unconditionally(next_of(s));
      if (s.sound != 0) emit(effect_event::kSound, s.sound);
      emit(effect_event::kBrightness, banks, 16, mode);
      s.param_b = 1;
      return;
    case 1:
      if (s.counter_a != 0) {
        --s.counter_a;
        return;
      }
      emit(effect_event::kBrightness, banks, level(s.counter_b), mode);
      // Levels 16 to 31 follow the first 16, each after 4 idle frames for kind 34 or 1 for kind
      // 35; at 32, kind 34 holds at 31 while kind 35 pauses 5 frames and steps back.
      s.counter_a = holds ? 4 : 1;
      ++s.counter_b;
      if (s.counter_b == 32) {
        s.param_b = 2;
        if (!holds) s.counter_a = 5;
      }
      return;
    case 2:
      if (holds) {
        // Clearing kRunning freezes kind 34, since run reaches palette_flash only for running
        // slots.
        clear_motion(s, mo::kRunning);
        return;
      }
      if (s.counter_a != 0) {
        --s.counter_a;
        return;
      }
      emit(effect_event::kBrightness, 4, level(s.counter_b), 0);
      s.counter_a = 1;
      // Kind 35 emits 32 down to 17 here, then 16 in sub-step 3, and stops in sub-step 4.
      if (s.counter_b == 17) s.param_b = 3;
      --s.counter_b;
      return;
    case 3:
      if (holds) return;
      emit(effect_event::kBrightness, 4, 16, 0);
      s.param_b = 4;
      return;
    case 4:
      if (!holds) clear_motion(s, mo::kRunning | mo::kBusy);
      return;
    default:
      return;
  }
}

}  // namespace game
