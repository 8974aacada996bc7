// The hand-off between a unit's attack and its scene: phase 20 builds the effects player, every
// step of phase 21 steps it and acts on its requests, and phase 21 ends when it has finished.

#include <algorithm>
#include <cmath>

#include "game-core/battle/battle.hpp"
#include "game-core/battle/numbers.hpp"
#include "game-core/battle/reach.hpp"

namespace game {
namespace {

// Phase numbers returned to the caller: result display after a cancelled scene, and the turn's
// end.
constexpr std::uint8_t kResultShow = 26;
constexpr std::uint8_t kTurnEnd = 28;
// HP shown for enemies that block criticals, in place of their real HP.
constexpr std::uint16_t kShownEnemyHp = 10000;

// Clamps into 0..65535 before narrowing, so negative values show 0 and large ones 65535.
std::uint16_t clamped_u16(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535)); }

// A 16.16 power rounded to the nearest whole, 65,535 when negative.
std::uint16_t rounded_power(std::int32_t power) {
  if (power < 0) return 0xFFFF;
  // Example: 0x18000 (1.5) plus 0x8000 is 0x20000, which shifts to 2.
  return clamped_u16((std::int64_t{power} + 0x8000) >> 16);
}

}  // namespace

std::uint8_t Battle::build_attack_scene(formats::RomImage rom) {
  const auto who = current_entry();
  // With animations off, an enemy's turn builds no scene: the action is resolved at once and the
  // phase jumps to the turn's end.
  if (animations_off != 0 && who && who->side == 1) {
    resolve_turn_action();
    return kTurnEnd;
  }
  // Any earlier player is dropped first; when the actor is gone none is built, so
  // attack_scene_ended finishes the scene at once.
  effects.reset();
  if (!who || !units[who->side][who->slot]) return battle_phase::kAttackScene;
  const UnitSlot& actor = *units[who->side][who->slot];
  EffectsSetup setup;
  setup.attacker =
      scene_unit_from_slot(rom, actor, who->slot, static_cast<std::uint8_t>(who->side), terrain[who->side]);
  // The first percentage draw seeds the scene's variation.
  setup.variation = percentages[0];
  setup.aim_only = animations_off;
  // For the player side the scene runs the aiming mode. It gets each present unit's position and
  // shown HP, and one row per part with hit chances against the 12 places across both sides.
  if (who->side == 0) {
    AimSetup aim;
    for (std::uint8_t side = 0; side < 2; ++side) {
      for (std::size_t slot = 0; slot < kSideSlots; ++slot) {
        const Place& place = units[side][slot];
        if (!place || place->out()) continue;
        const bool shielded = side == 1 && (place->flags & kUnitNoCriticals) != 0;
        aim.positions[side][slot] = AimPosition{scene_unit_from_slot(rom, *place, slot, side, terrain[side]),
                                                shielded ? kShownEnemyHp : clamped_u16(place->hp), place->kind};
      }
    }
    const UnitNumbers numbers = unit_numbers(actor);
    for (std::size_t part = 0; part < actor.parts.size(); ++part) {
      const PartSlot& p = actor.parts[part];
      if (p.present == 0) continue;
      AimRow& row = aim.rows[part];
      row.present = 1;
      for (std::size_t i = 0; i < 12; ++i) {
        const Place& target = units[i / kSideSlots][i % kSideSlots];
        if (!target) continue;
        row.estimates[i] = hit_chance(actor, numbers, *target, unit_numbers(*target), part, terrain[who->side]);
      }
      row.flags = p.flags;
      row.part_id = p.part_id;
      // A power figure is shown only for parts whose raw power is above 65535; others show 0.
      row.number = p.power > 65535 ? rounded_power(numbers.powers[part]) : 0;
      row.accuracy = clamped_u16(p.accuracy);
      row.ep_cost = clamped_u16(p.ep_cost);
      row.animation = game::area_byte(p.flags, p.reach, p.shape);
    }
    // The slot's last aim report, if any, is handed back so aiming can resume from it.
    if (aims[who->slot]) aim.previous = aims[who->slot]->bytes;
    setup.aim = aim;
    // The aiming mode takes 0 for an empty part index.
    std::array<std::uint16_t, 6> part_numbers{};
    for (std::size_t i = 0; i < part_numbers.size(); ++i)
      part_numbers[i] = actor.part_ids[i] == kNoPart ? 0 : actor.part_ids[i];
    setup.aim_values = AimValues{who->slot, actor.ep, part_numbers, actor.kind};
  } else if (plan) {
    // For an enemy, the plan's targets and part drive the scene instead.
    setup.targets = effect_targets(rom, units, plan->slots, terrain);
    setup.weapon = plan->part;
  }
  effects.emplace(rom, std::move(setup));
  return battle_phase::kAttackScene;
}

base::Expected<void, GameError> Battle::step_attack_scene(formats::RomImage rom, Windows& windows) {
  if (!effects) return {};
  // The player is moved out while it steps and its requests are handled, and is put back only at
  // the end. A step error returns with no player left, which ends the scene.
  std::optional<Effects> scene = std::move(effects);
  effects.reset();
  if (auto stepped = scene->step(rom, buttons, windows); !stepped) return stepped;
  const auto who = current_entry();
  for (const EffectRequest& asked : scene->take_requests()) {
    if (const auto* chosen = std::get_if<EffectRequest::Targets>(&asked.kind)) {
      AttackPlan next;
      const std::uint64_t side = std::min<std::uint64_t>(chosen->side, 1);
      for (const std::uint64_t slot : chosen->slots)
        next.slots.push_back(UnitRef{side, std::min<std::uint64_t>(slot, 5)});
      next.part = static_cast<std::uint8_t>(std::min<std::uint64_t>(chosen->part, 255));
      next.side = static_cast<std::uint8_t>(side);
      plan = std::move(next);
    } else if (const auto* note = std::get_if<EffectRequest::AimReport>(&asked.kind)) {
      if (who && who->side == 0) {
        AimReport report;
        // Packs the report into 12 bytes, low byte first: part in 0..7, kind in 8..9, text in
        // 10..11. Only player turns keep it.
        for (std::size_t i = 0; i < 8; ++i) report.bytes[i] = static_cast<std::uint8_t>(note->part >> (8 * i));
        report.bytes[8] = static_cast<std::uint8_t>(note->kind);
        report.bytes[9] = static_cast<std::uint8_t>(note->kind >> 8);
        report.bytes[10] = static_cast<std::uint8_t>(note->text);
        report.bytes[11] = static_cast<std::uint8_t>(note->text >> 8);
        aims[who->slot] = report;
      }
    } else if (std::holds_alternative<EffectRequest::Cancelled>(asked.kind)) {
      // Marks the scene so that its end leads to result display rather than the turn's end.
      after_scene = 1;
    } else if (std::holds_alternative<EffectRequest::RefreshTargets>(asked.kind)) {
      // Resolves the action now, then gives each scene target the state of its first result for
      // the same unit; targets without a result keep a default state. Results and triples are
      // paired by index.
      const std::vector<ResultTriple> triples = resolve_turn_action();
      std::vector<TargetState> states;
      for (const SceneUnit& target : scene->setup.targets) {
        TargetState state;
        for (std::size_t i = 0; i < results.size() && i < triples.size(); ++i) {
          if (results[i].target == UnitRef{target.side, target.unit}) {
            state = TargetState{triples[i].landed, triples[i].second_wording, triples[i].destroyed};
            break;
          }
        }
        states.push_back(state);
      }
      scene->target_states = std::move(states);
    }
  }
  // Sounds the player queued are passed on every step.
  for (const std::uint16_t sound : scene->take_sounds()) sounds.push_back(sound);
  effects = std::move(scene);
  return {};
}

std::optional<std::uint8_t> Battle::attack_scene_ended() {
  // Still playing: no phase change yet.
  if (effects && !effects->done()) return std::nullopt;
  effects.reset();
  if (after_scene != 0) {
    // The cancel mark is used once, then cleared.
    after_scene = 0;
    return kResultShow;
  }
  // With animations off, the turn action is resolved at the scene's end, before the turn ends.
  if (animations_off != 0) resolve_turn_action();
  return kTurnEnd;
}

}  // namespace game
