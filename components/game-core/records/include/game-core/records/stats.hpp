#pragma once

// The port's play statistics: battles won, lost and retreated from, units destroyed on both sides,
// money won in battles, the best hit, the longest battle, the story battles won and the time played.
// The game keeps one record, the save stores it beside the state, the statistics pages and the
// achievements read it. Every counter stops at the largest u32; it never wraps.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "game-core/text/battle_result.hpp"

namespace game {

// Story battles 0 to 41 have a bit in StatsRecord::story_battles.
inline constexpr std::uint8_t kStoryBattleCount = 42;

struct StatsRecord {
  std::uint64_t story_battles = 0;  // bit n: story battle n was won
  std::uint32_t won = 0;
  std::uint32_t lost = 0;
  std::uint32_t retreated = 0;
  std::uint32_t enemies_destroyed = 0;
  std::uint32_t units_lost = 0;
  std::uint32_t play_frames = 0;  // 1/60 s each
  std::uint32_t battle_money = 0;
  std::uint32_t best_hit = 0;        // the most damage one blow of the party dealt
  std::uint32_t longest_battle = 0;  // in rounds
  friend bool operator==(const StatsRecord&, const StatsRecord&) = default;
};

struct Stats {
  // Adds one finished battle: the outcome's counter (an undecided one counts nowhere but still adds
  // the battle's numbers). A won battle with the story flag 1 and a story number below 42 sets that
  // story bit.
  static void record_battle(StatsRecord& stats, BattleOutcome outcome, const BattleStats& battle, std::uint8_t story,
                            std::uint8_t story_number) noexcept;
};

// a + b, or the largest u32 when the sum would pass it.
constexpr std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) noexcept {
  const std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

// How many different Vorak kinds (1 to 152) the party's units in use are of.
std::size_t count_unit_kinds(std::span<const std::uint8_t> state);

}  // namespace game
