#pragma once

// The numbers the rules read from a unit at any moment: its six part powers and accuracies and its
// four base numbers after its live statuses (flat amounts first, then percentages) and its pilot's
// bonuses. Nothing here changes the unit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "game-core/battle/units.hpp"

namespace game {

struct UnitNumbers {
  std::array<std::int32_t, 6> powers{};  // 16.16; 0 for absent part slots
  std::array<std::int16_t, 6> accuracies{};
  std::int16_t speed = 0;
  std::int16_t defence = 0;
  std::int16_t energy_defence = 0;
  std::int16_t evasion = 0;
  friend bool operator==(const UnitNumbers&, const UnitNumbers&) = default;
};

UnitNumbers unit_numbers(const UnitSlot& unit);

// Five signed 16-bit little-endian words of a byte table at the given offsets; 0 for an offset that
// does not leave two bytes.
std::array<std::int16_t, 5> read_stat_words(std::span<const std::uint8_t> table,
                                            const std::array<std::size_t, 5>& offsets);

// Each value moves up (or down) by e, or with `percent` by e percent of itself; 16-bit values wrap,
// 32-bit values wrap at 32 bits.
void adjust_stats_i32(std::span<std::int32_t> values, bool percent, std::int32_t e, bool up);
void adjust_stats_i16(std::span<std::int16_t> values, bool percent, std::int32_t e, bool up);

}  // namespace game
