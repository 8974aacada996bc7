#pragma once

// Units and parts built by hand for the rule tests: plain numbers, no pilot bonuses, no statuses.

#include <cstdint>

#include "game-core/battle/units.hpp"

namespace fighters {

inline game::UnitSlot unit(std::int32_t hp = 100, std::uint16_t kind = 1) {
  game::UnitSlot u;
  u.hp = u.max_hp = hp;
  u.ep = u.max_ep = 50;
  u.kind = kind;
  return u;
}

// A weapon aimed at the opponents: power in whole points, reach 2 (1..3), a single target.
inline game::PartSlot weapon(std::int32_t power, std::int16_t accuracy, std::uint32_t flags = 0x1,
                             std::uint8_t reach = 2, std::uint8_t shape = 0, std::int16_t ep_cost = 0) {
  return game::PartSlot{.present = 1,
                        .flags = flags,
                        .power = power * 65536,
                        .part_id = 300,
                        .accuracy = accuracy,
                        .ep_cost = ep_cost,
                        .reach = reach,
                        .shape = shape,
                        .duration = 2};
}

// A part for the own side with a plain amount.
inline game::PartSlot support(std::uint32_t flags, std::int32_t amount, std::int16_t accuracy = 0,
                              std::uint16_t id = 400) {
  return game::PartSlot{.present = 1, .flags = flags, .power = amount, .part_id = id, .accuracy = accuracy,
                        .duration = 3};
}

inline game::StatusEntry status(std::uint16_t effect, std::uint16_t amount, std::uint8_t kind,
                                std::uint8_t turns = 1) {
  return game::StatusEntry{.effect = effect, .amount = amount, .source_part = 0, .kind = kind, .turns = turns};
}

}  // namespace fighters
