/*
 * Updates the running play statistics after a battle and counts the different unit kinds that a
 * state holds.
 */
#include "game-core/records/stats.hpp"

#include <algorithm>
#include <vector>

#include "base/bytes.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/state_offsets.hpp"

namespace game {

namespace st = formats::state;

// Counters add with saturation, and the best hit and the longest battle keep the largest value
// seen; an Undecided battle still adds its totals. A story battle's bit is set only for a win with
// story 1 and a number below kStoryBattleCount: number 25 sets bit 25.
void Stats::record_battle(StatsRecord& stats, BattleOutcome outcome, const BattleStats& battle, std::uint8_t story,
                          std::uint8_t story_number) noexcept {
  switch (outcome) {
    case BattleOutcome::Won:
      stats.won = saturating_add(stats.won, 1);
      break;
    case BattleOutcome::Lost:
      stats.lost = saturating_add(stats.lost, 1);
      break;
    case BattleOutcome::Retreated:
      stats.retreated = saturating_add(stats.retreated, 1);
      break;
    case BattleOutcome::Undecided:
      break;
  }
  stats.enemies_destroyed = saturating_add(stats.enemies_destroyed, battle.enemy_units_destroyed);
  stats.units_lost = saturating_add(stats.units_lost, battle.own_units_destroyed);
  stats.battle_money = saturating_add(stats.battle_money, battle.money_won);
  stats.best_hit = std::max(stats.best_hit, battle.best_hit);
  stats.longest_battle = std::max(stats.longest_battle, battle.rounds);
  if (story == 1 && outcome == BattleOutcome::Won && story_number < kStoryBattleCount) {
    stats.story_battles |= std::uint64_t{1} << story_number;
  }
}

// Units are skipped when their record does not fit in the state, when they are not in use, or when
// their kind lies outside 1 to 152. Sorting and then std::unique counts each kind once, so two
// units of kind 7 and one of kind 9 give 2.
std::size_t count_unit_kinds(std::span<const std::uint8_t> state) {
  const base::ByteReader r(state);
  std::vector<std::uint8_t> kinds;
  for (const std::uint8_t unit : extraction::list_units(state)) {
    const std::size_t at = st::unit_at(unit);
    if (!r.contains(at, st::kUnitRecordSize)) continue;
    if ((*r.u16(at + st::unit::kUseFlags) & st::unit::kInUse) == 0) continue;
    const auto kind = static_cast<std::uint8_t>(*r.u16(at + st::unit::kKind));
    if (kind < 1 || kind > 152) continue;
    kinds.push_back(kind);
  }
  std::sort(kinds.begin(), kinds.end());
  return static_cast<std::size_t>(std::unique(kinds.begin(), kinds.end()) - kinds.begin());
}

}  // namespace game
