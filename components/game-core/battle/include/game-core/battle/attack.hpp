#pragma once

// One use of one part by one unit against a list of target slots: the EP it costs, whether each
// target is hit (and critically), the damage, restoring and statuses, and one result per target
// with the rewards of the units it destroyed. The draws were made before the action: the attack
// reads the action's sixteen percentages, the last one first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game-core/battle/numbers.hpp"
#include "game-core/battle/units.hpp"

namespace game {

// Result flags.
inline constexpr std::uint16_t kResultLanded = 0x0001;
inline constexpr std::uint16_t kResultCritical = 0x0002;
inline constexpr std::uint16_t kResultFollowUp = 0x0004;  // the part's flag 0x2000
inline constexpr std::uint16_t kResultSuspended = 0x0008;
inline constexpr std::uint16_t kResultDestroyed = 0x8000;

// Result kinds.
inline constexpr std::uint8_t kResultDamage = 0;    // damage, a miss or nothing
inline constexpr std::uint8_t kResultRaised = 1;    // a status raised on an own unit
inline constexpr std::uint8_t kResultWeakened = 2;  // a status attack
inline constexpr std::uint8_t kResultHealed = 3;
inline constexpr std::uint8_t kResultBound = 4;
inline constexpr std::uint8_t kResultRestored = 5;  // HP and EP in full

// One target's result.
struct ResultEntry {
  UnitRef target;
  std::int32_t amount = 0;  // damage in 16.16; HP restored or a status's amount as a plain number
  std::uint16_t flags = 0;
  std::uint16_t effects = 0;  // the applied status's effect flags
  std::uint8_t kind = 0;
  friend bool operator==(const ResultEntry&, const ResultEntry&) = default;
};

// What the attack reads of the battle, and the one thing it writes back.
struct AttackContext {
  std::uint16_t& excess_accuracy;  // what an earlier target's accuracy beyond 100 left
  std::uint8_t terrain = 0;        // the acting side's
  std::uint8_t area_byte = 0;
};

struct AttackOutcome {
  std::vector<ResultEntry> results;
  std::array<std::uint32_t, 2> rewards{};  // of the destroyed units, saturating
};

struct HitOdds {
  std::int32_t raw = 0;      // accuracy less the target's evasion, before the clamp
  std::uint16_t chance = 0;  // 0..100
};

HitOdds hit_odds(const UnitSlot& attacker, const UnitNumbers& attacker_numbers, const UnitSlot& target,
                 const UnitNumbers& target_numbers, std::size_t part, std::uint8_t terrain);
inline std::uint16_t hit_chance(const UnitSlot& attacker, const UnitNumbers& attacker_numbers, const UnitSlot& target,
                                const UnitNumbers& target_numbers, std::size_t part, std::uint8_t terrain) {
  return hit_odds(attacker, attacker_numbers, target, target_numbers, part, terrain).chance;
}
// Damage in 16.16, at least 1/65536 unless the target takes none this round.
std::int32_t hit_damage(const UnitSlot& attacker, const UnitNumbers& attacker_numbers, const UnitSlot& target,
                        const UnitNumbers& target_numbers, std::size_t part, bool critical);

// Nothing for an empty acting slot, a part index above 5 or an absent part (and then nothing is
// spent). Targets are slots of the target side; one past 5 is reported as an empty slot.
AttackOutcome resolve_attack(Sides& units, std::size_t side, std::size_t slot, std::size_t part,
                             std::span<const std::uint8_t> targets, const std::array<std::uint16_t, 16>& percentages,
                             AttackContext context);

}  // namespace game
