/*
 * Tests the computer's turn planning: plan_ai_turn over small scenes, the target options
 * collect_part_options finds for each part shape and reach, the AiNarrowing filters, pick_plan and
 * the round order from order_round_turns. Sides is indexed [side][slot], with side 1 acting here
 * and side 0 belonging to the player. Many checks count random draws through the generator's
 * counter, because the number of draws decides what every later draw returns.
 */
#include "game-core/battle/ai.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fighters.hpp"

namespace {

using game::AttackPlan;
using game::PartOptions;
using game::Sides;
using game::UnitRef;

// Draws made since the generator was copied.
std::uint16_t draws(const base::Rng16& before, const base::Rng16& after) {
  // The cast keeps the count right even if the counter wrapped between the two copies.
  return static_cast<std::uint16_t>(after.counter - before.counter);
}

// A generator whose next draw (frame 0) is even or odd.
base::Rng16 next_draw(bool odd) {
  // Probes a copy, so the returned generator has not yet made the draw whose parity was tested.
  for (std::uint16_t s = 0;; ++s) {
    base::Rng16 rng{s, 0};
    base::Rng16 probe = rng;
    if ((probe.next(0) & 1u) == (odd ? 1u : 0u)) return rng;
  }
}

// The computer's unit in slot 0 with a single weapon of reach 2; the player's units in slots 0
// and 4.
Sides scene(std::uint8_t ai_kind) {
  Sides units;
  game::UnitSlot enemy = fighters::unit(200);
  enemy.ai_kind = ai_kind;
  enemy.parts[0] = fighters::weapon(50, 90);
  units[1][0] = enemy;
  units[0][0] = fighters::unit(100);
  units[0][4] = fighters::unit(100);
  return units;
}

// Reduces each option to its list of target slots so whole option sets compare as plain vectors.
std::vector<std::vector<std::uint8_t>> slots_of(const PartOptions& p) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& option : p.options) {
    std::vector<std::uint8_t> slots;
    for (const auto& e : option) slots.push_back(e.slot);
    out.push_back(slots);
  }
  return out;
}

TEST(EnemyPlans, DrawsOfEveryAiKind) {
  // With nothing to support, kinds that try support first draw once more than the others.
  struct Case {
    std::uint8_t kind;
    std::uint16_t draws;
  };
  // Kinds 0, 1, 4, 5, 8, 10, 12 to 15 and 255 draw three times; the others draw twice.
  const Case cases[] = {{0, 3},  {1, 3},  {2, 2},  {3, 2},  {4, 3},  {5, 3},  {6, 2},  {7, 2},   {8, 3},
                        {9, 2},  {10, 3}, {11, 2}, {12, 3}, {13, 3}, {14, 3}, {15, 3}, {255, 3}};
  for (const Case& c : cases) {
    const Sides units = scene(c.kind);
    base::Rng16 rng{1234, 7};
    const base::Rng16 before = rng;
    const auto plan = game::plan_ai_turn(units, 1, 0, 0, rng, 3);
    ASSERT_TRUE(plan) << +c.kind;
    EXPECT_EQ(plan->side, 0) << +c.kind;
    EXPECT_EQ(draws(before, rng), c.draws) << +c.kind;
  }
  // An empty slot plans nothing without a draw.
  base::Rng16 rng;
  // Slot 3 of side 1 is empty in the scene, so nothing is planned.
  EXPECT_FALSE(game::plan_ai_turn(scene(4), 1, 3, 0, rng, 0));
  EXPECT_EQ(rng.counter, 0);
}

TEST(EnemyPlans, NothingAffordable) {
  // Kind 2 draws twice and kind 4 three times in the test above; with no affordable part, only
  // kind 4's support check still draws.
  for (const std::uint8_t kind : {std::uint8_t{2}, std::uint8_t{4}}) {
    Sides units = scene(kind);
    units[1][0]->parts[0].ep_cost = 51;  // it has 50
    base::Rng16 rng;
    EXPECT_FALSE(game::plan_ai_turn(units, 1, 0, 0, rng, 0)) << +kind;
    EXPECT_EQ(rng.counter, kind == 4 ? 1 : 0) << +kind;  // support first still draws
  }
}

TEST(EnemyPlans, SupportFirstHealsOnAnEvenDraw) {
  // A healing part besides the weapon and an ally missing two thirds of its HP.
  Sides units = scene(4);
  units[1][0]->parts[1] = fighters::support(0x80000, 80);
  units[1][1] = fighters::unit(300);
  units[1][1]->hp = 90;
  for (const bool odd : {false, true}) {
    base::Rng16 rng = next_draw(odd);
    const auto plan = game::plan_ai_turn(units, 1, 0, 0, rng, 0);
    ASSERT_TRUE(plan);
    if (odd) {
      EXPECT_EQ(plan->side, 0);  // attacks
      EXPECT_EQ(plan->part, 0);
    } else {
      // An even draw heals ally slot 1 of side 1 with part 1; an odd one falls through to
      // attacking with the weapon in part 0.
      EXPECT_EQ(*plan, (AttackPlan{.slots = {UnitRef{1, 1}}, .part = 1, .side = 1}));
    }
  }
}

TEST(EnemyPlans, TiedHealsBothSurvive) {
  Sides units = scene(2);
  units[1][0]->parts[1] = fighters::support(0x80000, 80);
  units[1][1] = fighters::unit(300);
  units[1][2] = fighters::unit(300);
  units[1][1]->hp = 50;
  units[1][2]->hp = 50;
  units[1][4] = fighters::unit(300);
  units[1][4]->hp = 150;  // missing only half
  const auto all = game::collect_part_options(units, 1, 0, 0);
  base::Rng16 rng;
  game::AiNarrowing narrowing(units, 1, 0, rng, 0);
  // Slots 1 and 2 are equally hurt, so both remain as options of the one healing part, while slot
  // 4 at half HP is left out.
  const auto heal = narrowing.best_heal_options(narrowing.own_side_options(all));
  ASSERT_EQ(heal.size(), 1u);
  EXPECT_EQ(slots_of(heal[0]), (std::vector<std::vector<std::uint8_t>>{{1}, {2}}));
  // Nobody missing two thirds: nothing.
  units[1][1]->hp = units[1][2]->hp = 250;
  game::AiNarrowing healthy(units, 1, 0, rng, 0);
  EXPECT_TRUE(healthy.best_heal_options(healthy.own_side_options(game::collect_part_options(units, 1, 0, 0))).empty());
}

TEST(EnemyPlans, PatternsAndReach) {
  struct Case {
    const char* name;
    game::PartSlot part;
    std::vector<std::size_t> opponents;  // slots of the player's side
    std::vector<std::vector<std::uint8_t>> options;
  };
  // Each case puts one part in slot 0 of side 1, fills the listed player slots, and expects the
  // target groups that part can take.
  const Case cases[] = {
      {"a column with front slot 1 empty", fighters::weapon(10, 90, 0x1, 2, 1), {0, 4}, {{0}, {4}}},
      {"a row", fighters::weapon(10, 90, 0x1, 2, 2), {0, 1, 5}, {{0, 1}, {5}}},
      {"a block of four", fighters::weapon(10, 90, 0x1, 2, 3), {2, 3}, {{3}, {2}}},
      {"all", fighters::weapon(10, 90, 0x1, 2, 4), {1, 3}, {{1, 3}}},
      {"reach 3 misses front to front", fighters::weapon(10, 90, 0x1, 3, 0), {0, 3}, {{3}}},
      {"reach 0 only front to front", fighters::weapon(10, 90, 0x1, 0, 0), {0, 3}, {{0}}},
      {"reach 6 reaches nothing", fighters::weapon(10, 90, 0x1, 6, 0), {0, 3}, {}},
      {"shape 5 has no pattern", fighters::weapon(10, 90, 0x1, 2, 5), {0, 3}, {}},
  };
  for (const Case& c : cases) {
    Sides units;
    units[1][0] = fighters::unit();
    units[1][0]->parts[0] = c.part;
    for (const std::size_t s : c.opponents) units[0][s] = fighters::unit();
    const auto all = game::collect_part_options(units, 1, 0, 0);
    if (c.options.empty()) {
      EXPECT_TRUE(all.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(all.size(), 1u) << c.name;
    EXPECT_EQ(slots_of(all[0]), c.options) << c.name;
  }
  // A part aimed at its user alone: the acting slot on its own side.
  Sides units;
  units[1][4] = fighters::unit();
  units[1][4]->parts[2] = fighters::support(0x4 | 0x40000, 5);
  // A part flagged 0x4 yields one option on side 1 that holds only the acting slot 4.
  const auto self = game::collect_part_options(units, 1, 4, 0);
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0].side, 1);
  EXPECT_EQ(slots_of(self[0]), (std::vector<std::vector<std::uint8_t>>{{4}}));
}

TEST(EnemyPlans, EstimatesAndNarrowing) {
  Sides units = scene(5);
  units[0][0]->hp = 40;  // killed by 50 points of damage
  units[1][0]->parts[1] = fighters::weapon(20, 90, 0x1, 2, 2);
  const auto all = game::collect_part_options(units, 1, 0, 0);
  ASSERT_EQ(all.size(), 2u);
  const auto& e = all[0].options[0][0];
  // Damage is kept scaled by 65536, so 50 points is 50 * 65536; kills is 1 because 40 HP is below
  // 50.
  EXPECT_EQ(e, (game::TargetEstimate{.slot = 0, .damage = 50 * 65536, .hit_chance = 90, .kills = 1}));
  base::Rng16 rng;
  game::AiNarrowing n(units, 1, 0, rng, 0);
  EXPECT_EQ(slots_of(n.keep_killing_options(all).at(0)), (std::vector<std::vector<std::uint8_t>>{{0}}));
  const auto most = n.most_targets_options(all);
  ASSERT_EQ(most.size(), 2u);  // one slot per option everywhere: the row's [0] and [4] and the single ones
  // Only the 50-point weapon passes a 20-point threshold.
  EXPECT_EQ(n.keep_options_with_damage(all, 20 * 65536).size(), 1u);
  // No part in the scene carries id 548.
  EXPECT_TRUE(n.keep_part_id(all, 548).empty());
  EXPECT_EQ(n.keep_parts_with_flags(all, 0x1).size(), 2u);
  // Both parts aim at the player's side, so no own-side options remain.
  EXPECT_TRUE(n.own_side_options(all).empty());
}

TEST(TurnOrder, Modes) {
  Sides units;
  const auto at = [&units](std::size_t side, std::size_t slot, std::int16_t speed) {
    units[side][slot] = fighters::unit();
    units[side][slot]->speed = speed;
  };
  at(0, 2, 10);
  at(1, 0, 10);
  at(0, 0, 10);
  at(1, 3, 20);
  at(1, 5, 99);
  units[1][5]->flags = game::kUnitOut;
  base::Rng16 rng;
  // Mode 0 orders by speed, fastest first, and speed ties go side 0 before side 1, then by slot;
  // the out unit at speed 99 is dropped.
  EXPECT_EQ(game::order_round_turns(units, 0, rng, 0),
            (std::vector<UnitRef>{{1, 3}, {0, 0}, {0, 2}, {1, 0}}));
  // Mode 1 ignores speed: side 0's slots in order, then side 1's.
  EXPECT_EQ(game::order_round_turns(units, 1, rng, 0),
            (std::vector<UnitRef>{{0, 0}, {0, 2}, {1, 0}, {1, 3}}));
  EXPECT_EQ(rng.counter, 0);
  const auto shuffled = game::order_round_turns(units, 2, rng, 0);
  // Mode 2 shuffles with one draw per unit in the round.
  EXPECT_EQ(rng.counter, 4);
  EXPECT_EQ(shuffled.size(), 4u);

  Sides one;
  one[1][2] = fighters::unit();
  base::Rng16 single;
  // Even a single unit costs a draw, while an empty field costs none.
  EXPECT_EQ(game::order_round_turns(one, 2, single, 0), (std::vector<UnitRef>{{1, 2}}));
  EXPECT_EQ(single.counter, 1);
  base::Rng16 none;
  EXPECT_TRUE(game::order_round_turns(Sides{}, 2, none, 0).empty());
  EXPECT_EQ(none.counter, 0);
}

TEST(EnemyPlans, PickDrawsTwiceEvenForOneOption) {
  // One PartOptions for part 2 with a single target, slot 3 on side 0.
  const std::vector<PartOptions> one{{.options = {{{.slot = 3}}}, .part = 2, .side = 0}};
  base::Rng16 rng{999, 0};
  EXPECT_EQ(game::pick_plan(one, rng, 0), (AttackPlan{.slots = {UnitRef{0, 3}}, .part = 2, .side = 0}));
  // Two draws are taken even though only one plan exists.
  EXPECT_EQ(rng.counter, 2);
}

}  // namespace
