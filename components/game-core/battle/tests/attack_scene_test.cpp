// The hand-off of an attack to its scene: phase 20 builds it, phase 21 steps it and acts on its
// requests until it has finished.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

namespace {

using game::Battle;
using game::UnitRef;

// Story battle 0 with the three-unit party (slots 0, 1 and 4), a unit's turn begun at phase 20.
struct Turn {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  game::Windows windows{rom, "HERO"};
  Battle battle{rom, battle_run::party_image(0), battle_run::story_request(rom, 0), 0, 0};

  Turn(UnitRef who, bool animations_off) {
    battle.set_play_switches(animations_off, false, false);
    battle.turn_order = {UnitRef{1, 4}, who};
    battle.turn_index = 1;
    battle.plan = game::AttackPlan{{UnitRef{0, 1}}, 0, 0};
    battle.phase = 20;
  }
  void step(platform::ButtonSet held = {}) {
    const auto stepped = battle.step(rom, held, windows);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  // The phases passed through until `last` (or `limit` steps), each once; whether a scene existed.
  // With `back_out`, B is pressed every other step (the player leaving the aiming).
  std::vector<int> phases_until(std::initializer_list<int> last, bool& had_scene, bool back_out = false,
                                int limit = 3000) {
    std::vector<int> seen;
    for (int i = 0; i < limit; ++i) {
      platform::ButtonSet held;
      if (back_out && i % 2 == 1) held.insert(platform::buttons::b);
      step(held);
      if (::testing::Test::HasFatalFailure()) break;
      had_scene = had_scene || battle.effects.has_value();
      if (seen.empty() || seen.back() != battle.phase) seen.push_back(battle.phase);
      if (std::find(last.begin(), last.end(), battle.phase) != last.end()) break;
    }
    return seen;
  }
};

TEST(AttackScene, PhasesFromTheBuildToTheTurnsEnd) {
  struct Row {
    const char* name;
    UnitRef who;
    bool animations_off;
    std::vector<int> phases;
    bool scene;
  };
  const std::vector<Row> rows{
      {"enemy, animations off: resolved at once", UnitRef{1, 0}, true, {28}, false},
      {"enemy, animations on: its scene, then resolved", UnitRef{1, 0}, false, {21, 28}, true},
      // B leaves the aiming: the result display, then the same unit's turn again.
      {"player: backed out of the aiming", UnitRef{0, 1}, false, {21, 26, 27, 12}, true},
      {"player, animations off: backed out too", UnitRef{0, 1}, true, {21, 26, 27, 12}, true},
      // Slot 3 of the enemies is empty: no scene to build, and phase 21 ends as a finished scene.
      {"missing attacker", UnitRef{1, 3}, false, {21, 28}, false},
  };
  for (const Row& r : rows) {
    Turn turn(r.who, r.animations_off);
    bool had_scene = false;
    const auto seen = turn.phases_until({28, 12}, had_scene, r.who.side == 0);
    EXPECT_EQ(seen, r.phases) << r.name;
    EXPECT_EQ(had_scene, r.scene) << r.name;
    EXPECT_EQ(turn.battle.turn_index, 1u) << r.name;
    EXPECT_FALSE(turn.battle.effects.has_value()) << r.name;
    EXPECT_EQ(turn.battle.after_scene, 0) << r.name;
  }
}

TEST(AttackScene, EnemyAttacksResolveWhenTheSceneAsks) {
  for (const bool off : {false, true}) {
    Turn turn(UnitRef{1, 0}, off);
    const auto hp = turn.battle.units[0][1]->hp;
    bool had_scene = false;
    turn.phases_until({28}, had_scene);
    ASSERT_EQ(turn.battle.phase, 28) << off;
    ASSERT_FALSE(turn.battle.results.empty()) << off;
    EXPECT_EQ(turn.battle.results[0].target, (UnitRef{0, 1})) << off;
    if (turn.battle.results[0].amount > 0) {
      EXPECT_LT(turn.battle.units[0][1]->hp, hp) << off;
    }
  }
}

// A player's scene carries the aiming table: the unit's own power for a part whose stored power
// exceeds 65,535 (rounded, 65,535 when a bonus wrapped it negative), accuracy and energy cost
// floored at 0, and the positions with their shown HP.
TEST(AttackScene, AimRowsAndPositions) {
  Turn turn(UnitRef{0, 1}, false);
  game::UnitSlot& actor = *turn.battle.units[0][1];
  actor.power_bonus = 0;
  actor.statuses.clear();
  struct Part {
    std::int32_t power;
    std::int16_t accuracy;
    std::int16_t ep_cost;
    std::uint16_t number;
  };
  // With the 10 % bonus below: 2.2 and 2.75.
  const std::array<Part, 4> parts{{{0x20000, 90, 12, 2},
                                   {0x28000, -5, -1, 3},
                                   {0xFFFF, 7, 3, 0},
                                   {0x7FFF0000, 0, 0, 0xFFFF}}};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    actor.parts[k].present = 1;
    actor.parts[k].power = parts[k].power;
    actor.parts[k].accuracy = parts[k].accuracy;
    actor.parts[k].ep_cost = parts[k].ep_cost;
  }
  actor.parts[4].present = 0;
  actor.power_bonus = 10;  // 10 % more wraps part 3's power past the largest i32
  ASSERT_LT(game::unit_numbers(actor).powers[3], 0);
  game::UnitSlot& shielded = *turn.battle.units[1][0];
  shielded.flags |= game::kUnitNoCriticals;
  turn.battle.units[0][0]->hp = 70000;
  turn.step();
  ASSERT_TRUE(turn.battle.effects.has_value());
  ASSERT_TRUE(turn.battle.effects->setup.aim.has_value());
  const game::AimSetup& aim = *turn.battle.effects->setup.aim;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    EXPECT_EQ(aim.rows[k].present, 1u) << k;
    EXPECT_EQ(aim.rows[k].number, parts[k].number) << k;
    EXPECT_EQ(aim.rows[k].accuracy, static_cast<std::uint16_t>(std::max<int>(parts[k].accuracy, 0))) << k;
    EXPECT_EQ(aim.rows[k].ep_cost, static_cast<std::uint16_t>(std::max<int>(parts[k].ep_cost, 0))) << k;
  }
  EXPECT_EQ(aim.rows[4].present, 0u);
  EXPECT_EQ(aim.positions[1][0].hp, 10000);
  EXPECT_EQ(aim.positions[0][0].hp, 65535);
  EXPECT_EQ(aim.positions[0][3].unit.side, game::kNoSide);  // no unit there
}

// An aiming report is kept for the acting player unit's slot only.
TEST(AttackScene, AimReportsKeptForPlayerUnitsOnly) {
  for (const UnitRef who : {UnitRef{1, 0}, UnitRef{0, 1}}) {
    Turn turn(who, false);
    turn.step();
    ASSERT_EQ(turn.battle.phase, 21);
    ASSERT_TRUE(turn.battle.effects.has_value());
    turn.battle.effects->requests.push_back({game::EffectRequest::AimReport{3, 0x1234, 0x56}});
    turn.step();
    for (std::size_t slot = 0; slot < 6; ++slot) {
      if (who.side == 0 && slot == who.slot) {
        ASSERT_TRUE(turn.battle.aims[slot].has_value());
        EXPECT_EQ(turn.battle.aims[slot]->bytes,
                  (std::array<std::uint8_t, 16>{3, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x56, 0, 0, 0, 0, 0}));
      } else {
        EXPECT_FALSE(turn.battle.aims[slot].has_value()) << who.side << " " << slot;
      }
    }
  }
}

}  // namespace
