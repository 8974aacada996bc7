/*
 * Tests how a finished battle updates a StatsRecord through Stats::record_battle and how
 * count_unit_kinds counts unit kinds in a raw game-state image. The outcome picks one counter, and
 * only a won story battle sets a bit in the story_battles mask. Sums saturate at the 32-bit
 * maximum and the per-battle records only ever rise. The unit images come from GameStateBuilder,
 * so the layout matches what the game reads.
 */
#include "game-core/records/stats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "romkit/game_state.hpp"

namespace {

using game::BattleOutcome;
using game::BattleStats;
using enum game::BattleOutcome;
using game::Stats;
using game::StatsRecord;

// The ceiling every saturating counter stops at.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// A bit is set only when the outcome is Won, the story flag is exactly 1 and the number is at most
// 41, so the mask uses bits 0 to 41.
TEST(Stats, TheOutcomeChoosesTheCounterAndAWonStoryBattleItsBit) {
  const struct {
    BattleOutcome outcome;
    std::uint8_t story, number;
    std::uint32_t won, lost, retreated;
    std::uint64_t bits;
  } cases[] = {
      {Won, 1, 5, 1, 0, 0, 1u << 5},                  // won story battle 5
      {Lost, 1, 5, 0, 1, 0, 0},                       // lost: no bit
      {Retreated, 1, 5, 0, 0, 1, 0},                  // retreated: no bit
      {Won, 0, 5, 1, 0, 0, 0},                        // not a story battle
      {Won, 1, 41, 1, 0, 0, std::uint64_t{1} << 41},  // the highest bit used
      {Won, 1, 42, 1, 0, 0, 0},                       // past the story battles
      {Won, 2, 5, 1, 0, 0, 0},                        // the flag must be exactly 1
      {Undecided, 1, 5, 0, 0, 0, 0},                  // undecided: no counter
  };
  for (const auto& c : cases) {
    StatsRecord stats;
    // A zeroed BattleStats keeps the sums and records out of the way, so only the outcome's
    // counter and the bit can change.
    Stats::record_battle(stats, c.outcome, BattleStats{}, c.story, c.number);
    EXPECT_EQ(stats.won, c.won) << static_cast<int>(c.outcome);
    EXPECT_EQ(stats.lost, c.lost);
    EXPECT_EQ(stats.retreated, c.retreated);
    EXPECT_EQ(stats.story_battles, c.bits) << int{c.number};
  }
}

TEST(Stats, CountersSaturateAndRecordsKeepTheirMaximum) {
  StatsRecord stats{
      .won = kMax, .enemies_destroyed = 5, .battle_money = kMax - 5, .best_hit = 900, .longest_battle = 12};
  // Traced: won stays at kMax, enemies become 5 + 3 = 8, and money goes kMax - 5 + 10, which
  // clamps to kMax. A best_hit of 0 and 3 rounds stay under 900 and 12.
  Stats::record_battle(stats, Won,
                       BattleStats{.enemy_units_destroyed = 3,
                                   .own_units_destroyed = 2,
                                   .money_won = 10,
                                   .best_hit = 0,
                                   .rounds = 3,
                                   .result_frames = 99},
                       0, 0);
  EXPECT_EQ(stats.won, kMax);
  EXPECT_EQ(stats.enemies_destroyed, 8u);
  EXPECT_EQ(stats.units_lost, 2u);
  EXPECT_EQ(stats.battle_money, kMax);
  EXPECT_EQ(stats.best_hit, 900u);
  EXPECT_EQ(stats.longest_battle, 12u);
  // Larger values raise both records even on a loss, and record_battle never touches play_frames.
  Stats::record_battle(stats, Lost, BattleStats{.best_hit = 1200, .rounds = 20}, 0, 0);
  EXPECT_EQ(stats.best_hit, 1200u);
  EXPECT_EQ(stats.longest_battle, 20u);
  EXPECT_EQ(stats.play_frames, 0u);

  // This is kMax - 5, so adding 10 would wrap to 4 without saturation.
  StatsRecord money{.battle_money = 4'294'967'290u};
  Stats::record_battle(money, Won, BattleStats{.money_won = 10}, 0, 0);
  EXPECT_EQ(money.battle_money, kMax);
}

TEST(Stats, CountUnitKindsCountsDifferentKindsOfUnitsInUse) {
  romkit::GameStateBuilder state;
  // Units 0 and 1 share kind 12, so with kinds 40 and 152 the count below is 3.
  state.unit(0, {.kind = 12}).unit(1, {.kind = 12}).unit(2, {.kind = 40});
  state.unit(3, {.use_flags = 0, .kind = 50});  // not in use
  state.unit(4, {.use_flags = 2, .kind = 51});  // in the formation bit only
  state.unit(5, {.kind = 153});                 // past the last kind
  state.unit(6, {.kind = 0x0100});              // low byte 0
  state.unit(172, {.kind = 152});               // the last slot, the last kind
  EXPECT_EQ(game::count_unit_kinds(state.bytes()), 3u);

  // A unit whose record runs past a short image is not counted.
  const auto& bytes = state.bytes();
  // The slice stops one byte short of a third 56-byte record, so only kind 12 is left. An empty
  // span counts nothing.
  EXPECT_EQ(game::count_unit_kinds(std::span(bytes).first(3372 + 56 * 2 + 55)), 1u);
  EXPECT_EQ(game::count_unit_kinds({}), 0u);
}

}  // namespace
