/*
 * Resolves one unit's use of one part against a list of targets and reports one result per target.
 * resolve_attack charges the part's EP and picks the target side. For each target it rolls hit and
 * critical from hit_odds and the shared percentages table. It then applies a support effect
 * through apply_own_side, adds a weakening status, or subtracts hit_damage from hit points.
 * Destroyed targets add their rewards to the outcome, and a part flagged as used up is emptied
 * once every target is done.
 */
#include "game-core/battle/attack.hpp"

#include <algorithm>
#include <limits>

#include "battle_shared.hpp"
#include "extraction/tellan_party_stats.hpp"

namespace game {
namespace {

// Part flags the attack reads.
constexpr std::uint32_t kEnergy = 0x10 | 0x20;
constexpr std::uint32_t kKeenCriticals = 0x80;
constexpr std::uint32_t kIgnoresEvasionBonus = 0x200;
constexpr std::uint32_t kPiercing = 0x400;
constexpr std::uint32_t kSuspends = 0x1000;
constexpr std::uint32_t kFollowUp = 0x2000;
constexpr std::uint32_t kShields = 0x4000;
constexpr std::uint32_t kGuards = 0x8000;
constexpr std::uint32_t kHasteEvasion = 0x10000;
constexpr std::uint32_t kHasteSpeed = 0x20000;
constexpr std::uint32_t kSharpens = 0x40000;
constexpr std::uint32_t kBinds = 0x100000;
// Two bits; a part with either one set gets a hit chance of 100.
constexpr std::uint32_t kAlwaysHits = 0x40000800;
constexpr std::uint32_t kUsedUp = 0x80000000;

// Unit flags and round flags.
constexpr std::uint16_t kEvasive = 0x2;
constexpr std::uint16_t kTerrainEvasive = 0x4;
constexpr std::uint8_t kEvasiveTerrain = 6;
constexpr std::uint16_t kRoundNeverHit = 0x2;
constexpr std::uint16_t kRoundAlwaysHits = 0x4;
constexpr std::uint16_t kRoundNoDamage = 0x20;

// Caps the defence figure hit_damage takes off power at 65, whatever the target's own figure.
constexpr std::int32_t kDefenceLimit = 65;

// Adds without wrapping: a sum past the 32-bit maximum stays at the maximum, so reward totals
// never roll over.
std::uint32_t saturating_sum(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// Keeps the low 32 bits of a 64-bit result as a signed value, the two's-complement wrap of 32-bit
// arithmetic.
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// A hundredth of the target's speed, rounded by bit 15 of its 16.16 form when positive.
std::int32_t hundredth(std::int16_t speed) {
  // Negative speeds skip the rounding and truncate toward zero: -150 gives -1.
  if (speed < 0) return -((-static_cast<std::int32_t>(speed)) / 100);
  const std::uint32_t t = (static_cast<std::uint32_t>(speed) << 16) / 100;
  // Example: speed 150 gives t = 9830400 / 100 = 98304 (0x18000); t >> 16 is 1 and bit 15 is set,
  // so the result is 2.
  return static_cast<std::int32_t>((t >> 16) + ((t >> 15) & 1u));
}

// Null when the index is past the unit's parts or the slot holds no part, so callers test one
// pointer.
const PartSlot* present_part(const UnitSlot& unit, std::size_t part) {
  if (part >= unit.parts.size() || unit.parts[part].present == 0) return nullptr;
  return &unit.parts[part];
}

// Amount is narrowed to 16 bits, and the status lasts for the part's own duration.
StatusEntry status(const PartSlot& part, std::uint8_t kind, std::uint16_t effect, std::int32_t amount) {
  return StatusEntry{.effect = effect,
                     .amount = static_cast<std::uint16_t>(amount),
                     .source_part = part.part_id,
                     .kind = kind,
                     .turns = part.duration};
}

// The reported effect code depends on which raised figure is zero: zero accuracy is checked first,
// then zero power, else the general code.
std::uint16_t raised_effect(const PartSlot& part) {
  if (part.accuracy == 0) return 0x201;
  if (part.power == 0) return 0x401;
  return 0x101;
}

// The own side's part on one target: statuses raised, a restore, a heal, or nothing.
void apply_own_side(const PartSlot& part, UnitSlot& target, ResultEntry& result) {
  // Flags are tested in a fixed order and only the first match acts, so a part with both shield
  // and guard flags only shields.
  const std::int32_t both = wrap32(static_cast<std::int64_t>(part.accuracy) + part.power);
  // The speed haste flag selects one effect code; the evasion-only haste flag gets the other.
  const std::uint16_t haste = (part.flags & kHasteSpeed) != 0 ? 0x801 : 0x8001;
  if ((part.flags & kShields) != 0) {
    add_status(target, status(part, 2, 0x1201, part.power));
    add_status(target, status(part, 2, 0x1401, part.accuracy));
    result.kind = kResultRaised;
    result.amount = both;
    result.effects = raised_effect(part);
  } else if ((part.flags & kGuards) != 0) {
    add_status(target, status(part, 2, 0x201, part.power));
    add_status(target, status(part, 2, 0x401, part.power));
    result.kind = kResultRaised;
    result.amount = both;
    result.effects = raised_effect(part);
  } else if ((part.flags & (kHasteEvasion | kHasteSpeed)) != 0) {
    add_status(target, status(part, 2, haste, part.power));
    result.kind = kResultRaised;
    result.amount = part.power;
    result.effects = haste;
  } else if ((part.flags & kSharpens) != 0) {
    add_status(target, status(part, 3, 0x21, part.power));
    result.kind = kResultRaised;
    result.amount = part.power;
    result.effects = 0x21;
  } else if ((part.flags & kRestores) != 0) {
    // Raises a 16-bit figure by percent16(v, 50), with the sum wrapping at 16 bits rather than
    // clamping.
    const auto raise = [](std::int16_t v) {
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(
          static_cast<std::uint32_t>(static_cast<std::uint16_t>(v)) +
          static_cast<std::uint32_t>(extraction::percent16(static_cast<std::uint16_t>(v), 50))));
    };
    target.speed = raise(target.speed);
    target.defence = raise(target.defence);
    // A restore also refills HP and EP to their maxima.
    target.hp = target.max_hp;
    target.ep = target.max_ep;
    result.kind = kResultRestored;
  } else if ((part.flags & kBinds) != 0) {
    add_status(target, status(part, 2, 0x4000, part.power));
    result.kind = kResultBound;
  } else if ((part.flags & kHeals) != 0) {
    // hp + power is clamped to the 32-bit range, then capped at max_hp, or at hp if hp is already
    // above max. Example: hp 80, max 100, power 50 gives 130, capped at 100, so amount is 20.
    const std::int64_t raised =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(target.hp) + part.power,
                                 std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    const std::int32_t healed =
        static_cast<std::int32_t>(std::min<std::int64_t>(raised, std::max(target.max_hp, target.hp)));
    result.amount = wrap32(static_cast<std::int64_t>(healed) - target.hp);
    target.hp = healed;
    result.kind = kResultHealed;
  } else {
    // No recognised support flag: the landed bit that resolve_attack set is cleared, so the result
    // reports nothing.
    result.flags &= static_cast<std::uint16_t>(~kResultLanded);
  }
}

}  // namespace

HitOdds hit_odds(const UnitSlot& attacker, const UnitNumbers& attacker_numbers, const UnitSlot& target,
                 const UnitNumbers& target_numbers, std::size_t part, std::uint8_t terrain) {
  const PartSlot* p = present_part(attacker, part);
  std::int32_t e = hundredth(target_numbers.speed);
  // The +20 evasion bonus is skipped only when a present part carries the ignore flag; the terrain
  // bonus needs both the unit flag and the matching terrain number.
  if ((target.flags & kEvasive) != 0 && !(p != nullptr && (p->flags & kIgnoresEvasionBonus) != 0)) e += 20;
  if ((target.flags & kTerrainEvasive) != 0 && terrain == kEvasiveTerrain) e += 20;
  // A part index past the accuracy list counts as accuracy 0.
  const std::int32_t accuracy = part < attacker_numbers.accuracies.size() ? attacker_numbers.accuracies[part] : 0;
  HitOdds odds;
  // Example: accuracy 120 against speed 300 (hundredth 3) on an evasive target (+20) with evasion
  // 10 gives raw 87 and chance 87; raw 30 still gives 50 and raw 140 gives 99.
  odds.raw = accuracy - (e + target_numbers.evasion);
  odds.chance = static_cast<std::uint16_t>(std::clamp(odds.raw, 50, 99));
  // Overrides apply in order: a never-hit target beats an always-hit attacker, but a part's
  // always-hit flag beats both.
  if ((attacker.round_flags & kRoundAlwaysHits) != 0) odds.chance = 100;
  if ((target.round_flags & kRoundNeverHit) != 0) odds.chance = 0;
  if (p != nullptr && (p->flags & kAlwaysHits) != 0) odds.chance = 100;
  return odds;
}

std::int32_t hit_damage(const UnitSlot& attacker, const UnitNumbers& attacker_numbers, const UnitSlot& target,
                        const UnitNumbers& target_numbers, std::size_t part, bool critical) {
  // Flags and power both fall back to zero for a part index out of range.
  const std::uint32_t flags = part < attacker.parts.size() ? attacker.parts[part].flags : 0;
  std::int32_t d = std::min<std::int32_t>(
      (flags & kEnergy) != 0 ? target_numbers.energy_defence : target_numbers.defence, kDefenceLimit);
  // Criticals and piercing parts ignore defence entirely.
  if (critical || (flags & kPiercing) != 0) d = 0;
  std::int32_t p = part < attacker_numbers.powers.size() ? attacker_numbers.powers[part] : 0;
  if (critical) p = wrap32(static_cast<std::int64_t>(p) + extraction::percent32(p, 50));
  std::int32_t damage = wrap32(static_cast<std::int64_t>(p) - extraction::percent32(p, d));
  // Half damage shifts right, so an odd value loses its low bit.
  if ((target.flags & kUnitHalfDamage) != 0) damage >>= 1;
  // A zero result is raised to 1 before the no-damage round flag is checked, so that flag still
  // forces 0.
  if (damage == 0) damage = 1;
  if ((target.round_flags & kRoundNoDamage) != 0) damage = 0;
  return damage;
}

AttackOutcome resolve_attack(Sides& units, std::size_t side, std::size_t slot, std::size_t part,
                             std::span<const std::uint8_t> targets, const std::array<std::uint16_t, 16>& percentages,
                             AttackContext context) {
  AttackOutcome out;
  Place& acting = units[side][slot];
  // No unit, or no part at that index: an empty outcome with no results and no EP spent.
  if (!acting || present_part(*acting, part) == nullptr) return out;
  const PartSlot used = acting->parts[part];
  // EP is charged once per use, before any target, and floors at 0 when the cost exceeds what is
  // left.
  acting->ep =
      static_cast<std::int32_t>(std::max<std::int64_t>(static_cast<std::int64_t>(acting->ep) - used.ep_cost, 0));
  // The attacker's numbers are taken after the EP charge and reused for every target.
  const UnitNumbers attacker_numbers = unit_numbers(*acting);
  // Opponent-targeting parts aim at the other side; all others aim at the user's own side.
  const std::size_t target_side = (used.flags & kOpponents) != 0 ? 1 - side : side;

  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::size_t s = targets[i];
    // Every listed slot gets a result entry, even an empty or out-of-range one, so results stay in
    // step with targets.
    ResultEntry& result = out.results.emplace_back(ResultEntry{.target = UnitRef{target_side, s}});
    if (s >= kSideSlots || !units[target_side][s]) continue;
    UnitSlot& target = *units[target_side][s];
    const UnitSlot& attacker = *acting;

    const HitOdds odds = hit_odds(attacker, attacker_numbers, target, unit_numbers(target), part, context.terrain);
    // context is a local copy, so excess accuracy set by one target carries over to later targets
    // in this call.
    if (odds.raw > 99) context.excess_accuracy = static_cast<std::uint16_t>(std::min(odds.raw - 100, 65535));

    bool hit = false;
    bool critical = false;
    // A guaranteed hit skips the roll and so is never critical.
    if (odds.chance == 100) {
      hit = true;
    } else {
      // Targets draw rolls from the end of the table: the first reads percentages[15], the second
      // [14], and any past the sixteenth share [0].
      const std::uint16_t r = percentages[15 - std::min<std::size_t>(i, 15)];
      // A hit needs a nonzero chance at least equal to the roll.
      hit = odds.chance != 0 && odds.chance >= r;
      // The critical threshold is excess/2 + 2, so excess 10 gives 7; keen parts double it with a
      // floor of 10. A critical needs a hit and a roll below the threshold, and is blocked when
      // the area byte is above 5 and the target blocks criticals.
      std::uint32_t c = (context.excess_accuracy >> 1) + 2u;
      if ((used.flags & kKeenCriticals) != 0) c = std::max(2 * c, 10u);
      critical = hit && r < c && !(context.area_byte > 5 && (target.flags & kUnitNoCriticals) != 0);
    }
    const std::uint16_t landed = static_cast<std::uint16_t>(kResultLanded | (critical ? kResultCritical : 0));

    // Own-side parts and status attacks take effect whether or not the roll hit; only damage needs
    // a hit.
    if ((used.flags & kOpponents) == 0) {
      result.flags = landed;
      apply_own_side(used, target, result);
    } else if ((used.flags & kStatusAttack) != 0) {
      add_status(target, status(used, 2, 0x22, used.power));
      result.flags = landed;
      result.kind = kResultWeakened;
      result.effects = 0x22;
      result.amount = used.power;
    } else if (hit) {
      const UnitNumbers target_numbers = unit_numbers(target);
      const std::int32_t damage = hit_damage(attacker, attacker_numbers, target, target_numbers, part, critical);
      result.flags = landed;
      result.amount = damage;
      // Damage is taken from hp after dropping its low 16 bits, so 0x28000 removes 2; a remainder
      // below 1 destroys the target.
      const std::int64_t left = static_cast<std::int64_t>(target.hp) - (damage >> 16);
      if (left < 1) {
        target.hp = 0;
        target.ep = 0;
        // Destroyed targets lose all EP, are marked leaving, and add both reward figures to the
        // outcome.
        target.flags |= kUnitLeaving;
        result.flags |= kResultDestroyed;
        out.rewards[0] = saturating_sum(out.rewards[0], target.rewards[0]);
        out.rewards[1] = saturating_sum(out.rewards[1], target.rewards[1]);
      } else {
        target.hp = wrap32(left);
      }
      // Suspension and follow-up apply only to a damaging hit, including one that destroys the
      // target.
      if ((used.flags & kSuspends) != 0) {
        result.flags |= kResultSuspended;
        add_status(target, status(used, 3, 0x2000, used.power));
      }
      if ((used.flags & kFollowUp) != 0) result.flags |= kResultFollowUp;
    }
  }

  // Only after all targets are done is a used-up part cleared and its id set to kNoPart.
  if ((used.flags & kUsedUp) != 0 && acting) {
    acting->parts[part] = PartSlot{};
    acting->part_ids[part] = kNoPart;
  }
  return out;
}

}  // namespace game
