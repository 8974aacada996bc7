#pragma once

// What a finished battle hands to the statistics, the achievements and the hooks.

#include <cstdint>

namespace game {

enum class BattleOutcome : std::uint8_t { Won = 0, Lost = 1, Retreated = 2, Undecided = 0xFF };

struct BattleStats {
  std::uint32_t enemy_units_destroyed = 0;
  std::uint32_t own_units_destroyed = 0;
  std::uint32_t money_won = 0;
  std::uint32_t best_hit = 0;
  std::uint32_t rounds = 0;
  std::uint32_t result_frames = 0;  // not read by the statistics or the achievements
  friend bool operator==(const BattleStats&, const BattleStats&) = default;
};

}  // namespace game
