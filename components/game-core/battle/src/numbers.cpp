/*
 * Works out a unit's effective numbers for the round. It copies the base values and each present
 * part's power and accuracy, then applies every status with turns left in two passes, flat amounts
 * before percentages. Each status acts either on the numbers or on four bonuses, by its kind. All
 * numbers are then clamped at zero, and unless bonuses are suspended, speed, both defences, powers
 * and accuracies are raised by their bonus percentages.
 */
#include "game-core/battle/numbers.hpp"

#include <algorithm>
#include <type_traits>

#include "base/bytes.hpp"
#include "extraction/tellan_party_stats.hpp"

namespace game {
namespace {

// Status effect bits: which numbers a status moves.
constexpr std::uint16_t kEffectUp = 0x0001;
constexpr std::uint16_t kEffectPowers = 0x0010;
constexpr std::uint16_t kEffectAccuracies = 0x0020;
constexpr std::uint16_t kEffectBothDefences = 0x0100;
constexpr std::uint16_t kEffectDefence = 0x0200;
constexpr std::uint16_t kEffectEnergyDefence = 0x0400;
constexpr std::uint16_t kEffectSpeed = 0x0800;
constexpr std::uint16_t kEffectSuspend = 0x2000;
constexpr std::uint16_t kEffectEvasion = 0x8000;
constexpr std::uint16_t kSuspendedBonuses = 0x10;  // round flag

// Status kinds.
constexpr std::uint8_t kPercentOnNumbers = 0;
constexpr std::uint8_t kPercentOnBonuses = 1;
constexpr std::uint8_t kFlatOnNumbers = 2;
constexpr std::uint8_t kFlatOnBonuses = 3;

// The sum or difference is done in 32-bit unsigned arithmetic and keeps its low 16 bits, so
// results wrap rather than saturate: 100 down by a flat 30 gives 70, while 30000 up by 5000 comes
// out negative. With percent set, the amount is percent16 of v and e instead of e itself.
std::int16_t adjust16(std::int16_t v, bool percent, std::int32_t e, bool up) {
  const std::int32_t p = percent ? extraction::percent16(static_cast<std::uint16_t>(v), e) : e;
  const auto u = static_cast<std::uint32_t>(static_cast<std::uint16_t>(v));
  const auto d = static_cast<std::uint32_t>(p);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(up ? u + d : u - d));
}

// The same as adjust16 at full width: the result wraps modulo 2^32, and percent32 gives the amount
// when percent is set.
std::int32_t adjust32(std::int32_t v, bool percent, std::int32_t e, bool up) {
  const std::int32_t p = percent ? extraction::percent32(v, e) : e;
  const auto u = static_cast<std::uint32_t>(v);
  const auto d = static_cast<std::uint32_t>(p);
  return static_cast<std::int32_t>(up ? u + d : u - d);
}

// Starts from the unit's own bonus fields and collects bonus statuses; applied last, as
// percentages, and only when positive.
struct Bonuses {
  std::int16_t speed = 0;
  std::int16_t defence = 0;
  std::int16_t power = 0;
  std::int16_t accuracy = 0;
};

void apply_to_numbers(UnitNumbers& n, const StatusEntry& s, bool percent) {
  const bool up = (s.effect & kEffectUp) != 0;
  const std::int32_t e = s.amount;
  // The both-defences bit reaches both fields; each single-defence bit reaches one.
  if ((s.effect & (kEffectBothDefences | kEffectDefence)) != 0) n.defence = adjust16(n.defence, percent, e, up);
  if ((s.effect & (kEffectBothDefences | kEffectEnergyDefence)) != 0)
    n.energy_defence = adjust16(n.energy_defence, percent, e, up);
  if ((s.effect & kEffectSpeed) != 0) n.speed = adjust16(n.speed, percent, e, up);
  if ((s.effect & kEffectEvasion) != 0) n.evasion = adjust16(n.evasion, percent, e, up);
  if ((s.effect & kEffectPowers) != 0) adjust_stats_i32(n.powers, percent, e, up);
  if ((s.effect & kEffectAccuracies) != 0) adjust_stats_i16(n.accuracies, percent, e, up);
}

// A flat defence bonus also moves the base energy defence; a percentage does not.
void apply_to_bonuses(Bonuses& b, UnitNumbers& n, const StatusEntry& s, bool percent) {
  const bool up = (s.effect & kEffectUp) != 0;
  const std::int32_t e = s.amount;
  if ((s.effect & kEffectBothDefences) != 0) {
    b.defence = adjust16(b.defence, percent, e, up);
    if (!percent) n.energy_defence = adjust16(n.energy_defence, false, e, up);
  }
  // Evasion and the single-defence bits have no bonus counterpart, so statuses of a bonus kind
  // ignore them.
  if ((s.effect & kEffectSpeed) != 0) b.speed = adjust16(b.speed, percent, e, up);
  if ((s.effect & kEffectPowers) != 0) b.power = adjust16(b.power, percent, e, up);
  if ((s.effect & kEffectAccuracies) != 0) b.accuracy = adjust16(b.accuracy, percent, e, up);
}

}  // namespace

std::array<std::int16_t, 5> read_stat_words(std::span<const std::uint8_t> table,
                                            const std::array<std::size_t, 5>& offsets) {
  const base::ByteReader reader(table);
  std::array<std::int16_t, 5> out{};
  for (std::size_t i = 0; i < offsets.size(); ++i)
    out[i] = static_cast<std::int16_t>(reader.u16(offsets[i]).value_or(0));
  return out;
}

void adjust_stats_i32(std::span<std::int32_t> values, bool percent, std::int32_t e, bool up) {
  for (std::int32_t& v : values) v = adjust32(v, percent, e, up);
}

void adjust_stats_i16(std::span<std::int16_t> values, bool percent, std::int32_t e, bool up) {
  for (std::int16_t& v : values) v = adjust16(v, percent, e, up);
}

UnitNumbers unit_numbers(const UnitSlot& unit) {
  UnitNumbers n;
  n.speed = unit.speed;
  n.defence = unit.defence;
  n.energy_defence = unit.energy_defence;
  n.evasion = unit.evasion;
  for (std::size_t k = 0; k < unit.parts.size(); ++k) {
    // Absent parts leave their power and accuracy as UnitNumbers starts them.
    if (unit.parts[k].present == 0) continue;
    n.powers[k] = unit.parts[k].power;
    n.accuracies[k] = unit.parts[k].accuracy;
  }
  Bonuses b{unit.speed_bonus, unit.defence_bonus, unit.power_bonus, unit.accuracy_bonus};

  // The suspend bit on any status with turns left, or this round flag, skips the bonus step at the
  // end.
  bool suspended = (unit.round_flags & kSuspendedBonuses) != 0;
  for (const StatusEntry& s : unit.statuses) {
    if (s.turns == 0) continue;
    if ((s.effect & kEffectSuspend) != 0) suspended = true;
    if (s.kind == kFlatOnNumbers) apply_to_numbers(n, s, false);
    if (s.kind == kFlatOnBonuses) apply_to_bonuses(b, n, s, false);
  }
  // The percentage pass runs second, so it scales the flat-adjusted value: defence 100 with a flat
  // +20 and a percentage status hands percent16 120, not 100.
  for (const StatusEntry& s : unit.statuses) {
    if (s.turns == 0) continue;
    if (s.kind == kPercentOnNumbers) apply_to_numbers(n, s, true);
    if (s.kind == kPercentOnBonuses) apply_to_bonuses(b, n, s, true);
  }

  // The clamp comes before the bonuses, so no bonus ever works on a negative number.
  const auto floor0 = [](auto& v) { v = std::max<std::remove_reference_t<decltype(v)>>(v, 0); };
  for (auto& p : n.powers) floor0(p);
  for (auto& a : n.accuracies) floor0(a);
  floor0(n.speed);
  floor0(n.defence);
  floor0(n.energy_defence);
  floor0(n.evasion);
  if (suspended) return n;

  // Negative bonuses count as 0, so bonuses only raise; the one defence bonus raises both
  // defences.
  const auto bonus = [](std::int16_t v) { return std::max<std::int32_t>(v, 0); };
  n.speed = adjust16(n.speed, true, bonus(b.speed), true);
  n.defence = adjust16(n.defence, true, bonus(b.defence), true);
  n.energy_defence = adjust16(n.energy_defence, true, bonus(b.defence), true);
  adjust_stats_i32(n.powers, true, bonus(b.power), true);
  adjust_stats_i16(n.accuracies, true, bonus(b.accuracy), true);
  return n;
}

}  // namespace game
