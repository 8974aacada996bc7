// An action's resolution and its result display: the attack's counters, the timed display with its
// fade, damage numbers, hit effects and sounds, and one message per result with its follow-ups.

#include <algorithm>
#include <limits>

#include "game-core/battle/battle.hpp"
#include "game-core/battle/commands.hpp"
#include "game-core/records/stats.hpp"

namespace game {
namespace {

namespace act = battle_action;

// Effect stages: running the current pass, starting the next one, or done, where leftover effects
// are still stepped until they end.
constexpr std::uint8_t kStageRunning = 0;
constexpr std::uint8_t kStageStartPass = 1;
constexpr std::uint8_t kStageDone = 0xFF;
// The destroyed-flash pass, the last of passes 0..3.
constexpr std::uint8_t kLastPass = 3;

// Result steps of the message loop.
constexpr std::uint8_t kStepAttack = 0;
constexpr std::uint8_t kStepEffect = 1;
constexpr std::uint8_t kStepStatus = 2;
constexpr std::uint8_t kStepHeal = 3;
constexpr std::uint8_t kStepClosing = 4;
constexpr std::uint8_t kStepFollowUps = 5;
constexpr std::uint8_t kStepFollowUpShown = 6;
constexpr std::uint8_t kStepLinger = 7;
constexpr std::uint8_t kStepEffectsStart = 8;
constexpr std::uint8_t kStepEffectsRun = 9;
constexpr std::uint8_t kStepEnd = 10;
constexpr std::uint8_t kStepFinished = 0xFF;
// Frames the linger step waits before the effect steps start.
constexpr std::uint32_t kLingerFrames = 5;

constexpr std::uint16_t kLandedSound = 90;
constexpr std::array<std::uint16_t, 3> kDestroyedSounds{91, 92, 93};          // by size
constexpr std::array<std::uint16_t, 6> kEffectSounds{87, 85, 88, 75, 0, 86};  // kind 4 plays none
// Frame counts, read against HitEffect::counter, after which an effect of kind k other than the
// hit flash is finished.
constexpr std::array<std::uint32_t, 6> kEffectLengths{27, 28, 31, 28, 10, 92};
// Frames a landing flash stays after its animation ends.
constexpr std::uint32_t kLandingFlashTail = 12;
// Age after the destroyed flash ends at which its slot is hidden; the effect finishes one frame
// later.
constexpr std::uint32_t kDestroyedMark = 24;
constexpr std::uint8_t kShadeBound = 22;
constexpr std::size_t kLandingGraphic = 0;
constexpr std::size_t kDestroyedGraphic = 7;

// A message part of kind 1 carrying the script number.
MessagePart text(std::uint16_t script) { return MessagePart{1, 0, script}; }

bool landed(const ResultEntry& r) { return (r.flags & kResultLanded) != 0; }

void append(std::vector<MessagePart>& to, const std::vector<MessagePart>& parts) {
  to.insert(to.end(), parts.begin(), parts.end());
}

// Only targets on side 0 get a panel cue.
std::optional<BattleCue> panel_cue(const ResultEntry& r) {
  if (r.target.side != 0) return std::nullopt;
  return BattleCue::of(CueKind::PanelValues, 0, 0, r.target.slot);
}

}  // namespace

std::vector<Battle::ResultTriple> Battle::resolve_turn_action() {
  const auto who = current_entry();
  // With no current entry or no plan the result list is left as it was.
  if (!who || !plan) return {};
  std::vector<std::uint8_t> targets;
  for (const UnitRef& t : plan->slots)
    targets.push_back(static_cast<std::uint8_t>(std::min<std::uint64_t>(t.slot, 255)));
  AttackOutcome attack = resolve_attack(units, who->side, who->slot, plan->part, targets, percentages,
                                        AttackContext{excess_accuracy, terrain[who->side], area_byte});
  experience_won = saturating_add(experience_won, attack.rewards[0]);
  money_won = saturating_add(money_won, attack.rewards[1]);
  results = std::move(attack.results);

  std::vector<ResultTriple> triples;
  for (const ResultEntry& r : results) {
    if (r.kind == kResultDamage) {
      if ((r.flags & kResultDestroyed) != 0) {
        std::uint32_t& count = r.target.side == 1 ? stats.enemy_units_destroyed : stats.own_units_destroyed;
        count = saturating_add(count, 1u);
      }
      if (who->side == 0 && r.target.side == 1 && landed(r)) {
        // Damage sits in the upper 16 bits: an amount of 0x00140000 counts as 20, and negative
        // amounts count as 0. Only hits by side 0 landing on side 1 can raise best_hit.
        stats.best_hit = std::max(stats.best_hit, static_cast<std::uint32_t>(std::max(r.amount >> 16, 0)));
      }
    }
    triples.push_back(ResultTriple{landed(r), (r.flags & kResultCritical) != 0, (r.flags & kResultDestroyed) != 0});
  }
  return triples;
}

// The drawing names the graphics: effect kind k is entry k + 1 of `graphics` (kinds 0..6), a
// landing flash entry 0 and a destruction flash entry 7, each by its first animation. The same
// animation times the effect, so that its steps and its end are those of the picture shown (and not
// those of the common sprite numbered k, or of the animation sprite's two other sets).
const extraction::BattleSprite* Battle::effect_graphic(std::uint32_t kind, bool variant) const {
  std::size_t g = 0;
  if (kind == kHitFlash) {
    g = variant ? kDestroyedGraphic : kLandingGraphic;
  } else if (kind < graphics.size() - 1) {
    g = kind + 1;
  } else {
    return nullptr;
  }
  // An empty entry gives nullptr, which effect_animation passes on and first_step and
  // step_hit_effects treat as an animation with no steps.
  return graphics[g] ? &*graphics[g] : nullptr;
}

const extraction::SpriteAnimation* Battle::effect_animation(std::uint32_t kind, bool variant) const {
  const extraction::BattleSprite* graphic = effect_graphic(kind, variant);
  return graphic != nullptr ? &graphic->first_animation : nullptr;
}

namespace {

std::uint32_t first_step(const extraction::SpriteAnimation* animation) {
  // A missing animation and a zero duration both become 1, since step_hit_effects decrements
  // step_left before testing it and a start of 0 would wrap.
  if (animation == nullptr || animation->steps.empty()) return 1;
  return std::max<std::uint32_t>(animation->steps[0].duration, 1);
}

}  // namespace

std::size_t Battle::queue_hit_effects(std::uint32_t kind) {
  std::vector<HitEffect> made = animations_for_hits(results, kind, first_step(effect_animation(kind, false)));
  // With no effects made, no sound plays and hit_effects keeps what it held.
  if (made.empty()) return 0;
  if (kind < kEffectSounds.size() && kEffectSounds[kind] != 0) sounds.push_back(kEffectSounds[kind]);
  hit_effects = std::move(made);
  return hit_effects->size();
}

// Steps every running effect by a frame; true while any still runs.
bool Battle::step_hit_effects() {
  if (!hit_effects) return false;
  bool running = false;
  for (HitEffect& e : *hit_effects) {
    if (!e.active) continue;
    // counter counts every active frame, step_left counts down the current animation step, and age
    // counts frames after the last step.
    ++e.counter;
    const extraction::SpriteAnimation* animation = effect_animation(e.kind, e.variant);
    if (!e.ended) {
      if (--e.step_left == 0) {
        ++e.step;
        if (animation != nullptr && e.step < animation->steps.size()) {
          e.step_left = std::max<std::uint32_t>(animation->steps[e.step].duration, 1);
        } else {
          e.ended = true;
        }
      }
    } else {
      ++e.age;
    }
    // Side 0's slots come first, then side 1's.
    const std::size_t index = kSideSlots * e.target.side + e.target.slot;
    bool finished = false;
    if (e.kind == kHitFlash && e.variant) {
      // The destroyed flash hides its slot at age kDestroyedMark and finishes on the next frame.
      if (e.ended && e.age >= kDestroyedMark && index < hidden_slots.size()) hidden_slots[index] = 1;
      finished = e.ended && e.age > kDestroyedMark;
    } else if (e.kind == kHitFlash) {
      finished = e.ended && e.age >= kLandingFlashTail;
    } else {
      finished = e.kind < kEffectLengths.size() ? e.counter > kEffectLengths[e.kind] : e.ended;
    }
    if (!finished) {
      running = true;
      continue;
    }
    e.active = false;
    if (index >= slot_shades.size()) continue;
    // A finished effect of kind 4 leaves the slot shaded and its unit unable to act; every other
    // kind clears the shade.
    if (e.kind == 4) {
      slot_shades[index] = kShadeBound;
      if (Place& p = units[e.target.side][e.target.slot]) p->flags |= kUnitCannotAct;
    } else {
      slot_shades[index] = 0;
    }
  }
  return running;
}

// Makes the effects of pass `effect_pass` from the landed results, or moves on to the next pass.
void Battle::start_effect_pass() {
  hit_effects.reset();
  // Pass p shows the landed results of selector p: 0 landed, 1 suspended, 2 a follow-up, 3 destroyed.
  const std::vector<ResultEntry> shown = results_with_outcome(hit_results(results), effect_pass);
  // Pass 1 uses effect kind 2, pass 2 kind 4, passes 0 and 3 the hit flash, pass 3 in its
  // destroyed variant.
  const std::uint32_t kind = effect_pass == 1 ? 2 : effect_pass == 2 ? 4 : kHitFlash;
  const bool variant = effect_pass == kLastPass;
  std::vector<HitEffect> made =
      animations_for_results(shown, kind, first_step(effect_animation(kind, variant)), variant);
  if (made.empty()) {
    // An empty pass is skipped: the stage stays at start, so the next frame tries the next pass,
    // and after pass 3 the stage is done.
    if (effect_pass >= kLastPass) {
      effect_stage = kStageDone;
    } else {
      ++effect_pass;
    }
    return;
  }
  if (effect_pass == kLastPass) {
    std::optional<std::uint8_t> largest;
    for (const HitEffect& e : made) {
      const Place& p = units[e.target.side][e.target.slot];
      if (p) largest = std::max<std::uint8_t>(largest.value_or(0), p->size);
    }
    // One sound for the whole pass, picked by the largest unit size among the targets, clamped to
    // 2.
    if (largest) sounds.push_back(kDestroyedSounds[std::min<std::size_t>(*largest, 2)]);
    hold_frames = 1;
  }
  hit_effects = std::move(made);
  effect_stage = kStageRunning;
}

const ResultEntry* Battle::message_result(std::uint64_t& index, bool landed_only) {
  if (landed_only) {
    while (index < results.size() && !landed(results[index])) ++index;
  }
  // index is advanced in place, so callers record the result actually shown; past the end, the
  // loop moves to the linger step and nothing is queued.
  if (index < results.size()) return &results[index];
  result_step = kStepLinger;
  result_wait = 0;
  return nullptr;
}

void Battle::attack_message(std::uint64_t index) {
  const ResultEntry* shown = message_result(index, false);
  if (!shown) return;
  const ResultEntry& r = *shown;
  std::vector<MessagePart> parts = unit_name_parts(r.target);
  if (landed(r)) {
    const bool second = (r.flags & kResultCritical) != 0;
    // A critical hit uses scripts 37 and 38 around the number instead of 2 and 3.
    parts.push_back(text(second ? 37 : 2));
    append(parts, number_parts(r.amount >> 16, 7, 0x1));
    parts.push_back(text(second ? 38 : 3));
  } else {
    parts.push_back(text(4));
  }
  queue_message(parts, panel_cue(r));
  result_step = kStepAttack;
  result_index = index;
}

void Battle::effect_message(std::uint64_t index) {
  const ResultEntry* shown = message_result(index, true);
  if (!shown) return;
  const ResultEntry& r = *shown;
  std::vector<MessagePart> parts = unit_name_parts(r.target);
  parts.push_back(text(63));
  static constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 7> kNamed{
      {{0x10, 64}, {0x20, 66}, {0x100, 65}, {0x200, 85}, {0x400, 86}, {0x800, 67}, {0x8000, 68}}};
  // Only the first matching bit, in table order, names the number; the amount is shown whole, not
  // shifted as damage is.
  for (const auto& [bit, script] : kNamed) {
    if ((r.effects & bit) != 0) {
      parts.push_back(text(script));
      break;
    }
  }
  append(parts, number_parts(r.amount, 7, 0x1));
  if ((r.effects & 0x01) != 0) {
    parts.push_back(text(72));
  } else if ((r.effects & 0x02) != 0) {
    parts.push_back(text(73));
  }
  queue_message(parts, std::nullopt);
  result_step = kStepEffect;
  result_index = index;
}

void Battle::heal_message(std::uint64_t index) {
  const ResultEntry* shown = message_result(index, true);
  if (!shown) return;
  const ResultEntry& r = *shown;
  std::vector<MessagePart> parts = unit_name_parts(r.target);
  parts.push_back(text(63));
  parts.push_back(text(69));
  append(parts, number_parts(r.amount, 7, 0x1));
  parts.push_back(text(74));
  queue_message(parts, panel_cue(r));
  result_step = kStepHeal;
  result_index = index;
}

void Battle::status_message(std::uint64_t index) {
  const ResultEntry* shown = message_result(index, false);
  if (!shown) return;
  const ResultEntry& r = *shown;
  if (landed(r)) {
    std::vector<MessagePart> parts = unit_name_parts(r.target);
    parts.push_back(text(r.kind == kResultRestored ? 82 : 81));
    queue_message(parts, r.kind == kResultRestored ? panel_cue(r) : std::nullopt);
  } else {
    // A status that did not land shows no message, only a wait cue.
    cues.push_back(BattleCue::of(CueKind::WaitStart));
  }
  result_step = kStepStatus;
  result_index = index;
}

// Action 32, one frame; `counter` counts the frames.
void Battle::show_results() {
  const std::uint64_t rows = panel_entries.size();
  // lead = 8 × rows + 17, or 17 alone when that would overflow. With three rows lead is 41: the
  // second message cue comes at frame 38, the fade restarts at 41, fade mode 2 starts at 76 and
  // the results begin at 78.
  const std::uint32_t lead = rows > (0xFFFFFFFFu - 17) / 8 ? 17 : static_cast<std::uint32_t>(8 * rows + 17);
  const std::uint32_t d = action.counter;
  // The counter stops at its maximum, so d never wraps back to 0.
  if (action.counter != 0xFFFFFFFFu) ++action.counter;
  if (d == 0) {
    fade_level = 31;
    reset_slot_shade();
    panel_focus = 2;
    cues.push_back(BattleCue::message(0, 1));
  }
  if (d + 3 == lead) cues.push_back(BattleCue::message(0, 2));
  if (d == lead) {
    fade_timer = 0;
    fade_mode = 0;
  }
  if (d == lead + 35) fade_mode = 2;
  if (d == lead + 37) {
    // The first result's kind picks the display; an empty list takes the damage path, whose attack
    // message finds no result and goes straight to linger.
    const std::uint8_t kind = results.empty() ? kResultDamage : results.front().kind;
    switch (kind) {
      case kResultDamage: {
        const bool any = std::any_of(results.begin(), results.end(), landed);
        if (show_damage_numbers == 1) damage_numbers = collect_damage_numbers(results);
        if (any) {
          sounds.push_back(kLandedSound);
          hold_frames = 1;
          hit_effects = animations_for_hits(results, kHitFlash, first_step(effect_animation(kHitFlash, false)));
        }
        // With any hit landed, landing flashes run as pass 0; otherwise the effect passes start at
        // pass 1.
        effect_stage = any ? kStageRunning : kStageStartPass;
        effect_pass = any ? 0 : 1;
        result_index = 0;
        follow_up = 0;
        attack_message(0);
        break;
      }
      case kResultRaised:
        queue_hit_effects(0);
        effect_stage = kStageDone;
        effect_message(0);
        break;
      case kResultWeakened:
        queue_hit_effects(2);
        effect_stage = kStageDone;
        effect_message(0);
        break;
      case kResultHealed:
        queue_hit_effects(1);
        effect_stage = kStageDone;
        heal_message(0);
        break;
      case kResultBound:
      case kResultRestored:
        queue_hit_effects(0);
        effect_stage = kStageDone;
        status_message(0);
        break;
      default:
        result_step = kStepLinger;
        result_wait = 0;
        break;
    }
    return;
  }
  if (d <= lead + 37) return;
  switch (result_step) {
    case kStepEffectsStart:
      result_step = kStepEffectsRun;
      step_results();
      break;
    case kStepEffectsRun:
      if (!hit_effects && effect_stage == kStageDone) {
        result_step = kStepEnd;
        result_wait = 0;
      } else {
        step_results();
      }
      break;
    case kStepEnd:
      // The end step holds two frames before the action finishes.
      if (++result_wait >= 2) {
        result_step = kStepFinished;
        action = BattleAction{.kind = act::kFinished};
      }
      break;
    default:
      step_results();
      break;
  }
}

void Battle::step_results() {
  // The effect passes.
  switch (effect_stage) {
    case kStageRunning:
      // When a pass's effects end, the next pass starts on the next frame; after pass 3 the stage
      // is done.
      if (!step_hit_effects()) {
        if (effect_pass >= kLastPass) {
          effect_stage = kStageDone;
        } else {
          ++effect_pass;
          effect_stage = kStageStartPass;
        }
      }
      break;
    case kStageStartPass:
      start_effect_pass();
      break;
    case kStageDone:
      // Effects queued without passes, for a non-damage result or a command, still step here until
      // they end.
      if (hit_effects && !step_hit_effects()) hit_effects.reset();
      break;
    default:
      hit_effects.reset();
      effect_stage = kStageDone;
      break;
  }

  // The message loop.
  if (result_step == kStepLinger) {
    if (++result_wait >= kLingerFrames) result_step = kStepEffectsStart;
    return;
  }
  if (result_step == kStepFollowUps) {
    if (result_index >= results.size()) {
      result_step = kStepEffectsStart;
      return;
    }
    const ResultEntry& r = results[result_index];
    while (follow_up < 3) {
      // follow_up advances before its test, so after a shown message the next frame resumes with
      // the next of the three checks: suspended, follow-up, destroyed.
      const std::uint8_t which = follow_up++;
      std::vector<MessagePart> parts;
      if (which == 0 && landed(r) && (r.flags & kResultSuspended) != 0) {
        const Place& target = units[r.target.side][r.target.slot];
        // A part of kind 4 carrying the target's pilot number, or 0 for an empty slot, then script
        // 79.
        parts = {MessagePart{4, static_cast<std::uint8_t>(target ? target->pilot : 0), 0}, text(79)};
      } else if (which == 1 && (r.flags & kResultFollowUp) != 0) {
        parts = unit_name_parts(r.target);
        parts.push_back(text(80));
      } else if (which == 2 && (r.flags & kResultDestroyed) != 0) {
        parts = unit_name_parts(r.target);
        parts.push_back(text(6));
      } else {
        continue;
      }
      queue_message(parts, std::nullopt);
      result_step = kStepFollowUpShown;
      return;
    }
    follow_up = 0;
    // After the three checks, the next result's attack message follows, or the effect steps after
    // the last result.
    if (result_index + 1 < results.size()) {
      attack_message(result_index + 1);
    } else {
      result_step = kStepEffectsStart;
    }
    return;
  }
  // The other steps wait until message_wait reaches state 4; each branch sets it back to 0, so one
  // reading advances one step.
  if (message_wait.state != 4) return;
  switch (result_step) {
    case kStepAttack:
      message_wait.state = 0;
      result_step = kStepFollowUps;
      follow_up = 0;
      break;
    case kStepEffect:
      message_wait.state = 0;
      effect_message(result_index + 1);
      break;
    case kStepStatus:
      message_wait.state = 0;
      status_message(result_index + 1);
      break;
    case kStepHeal:
      message_wait.state = 0;
      heal_message(result_index + 1);
      break;
    case kStepClosing:
      message_wait.state = 0;
      result_step = kStepLinger;
      result_wait = 0;
      break;
    case kStepFollowUpShown:
      message_wait.state = 0;
      result_step = kStepFollowUps;
      break;
    default:
      break;
  }
}

}  // namespace game
