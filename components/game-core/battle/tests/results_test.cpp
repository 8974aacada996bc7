/*
 * Drives game::Battle through turn_bench's Bench to check result handling. resolve_turn_action
 * applies an attack plan and adds rewards and stats. The result display is stepped frame by frame
 * in phase 29, covering damage numbers, sounds, hidden slots and fade. The message makers queue
 * MessageParts and cues, and queue_hit_effects is checked along with the binding a kind-4 effect
 * applies. The display helper samples damage numbers on the frame after kApplied, when the results
 * have just been applied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fighters.hpp"
#include "game-core/battle/battle.hpp"
#include "test_numbers.hpp"
#include "turn_bench.hpp"

namespace {

using game::MessagePart;
using game::ResultEntry;
using game::UnitRef;
using turn_bench::Bench;
namespace act = game::battle_action;

using battle_test::kOne;
using turn_bench::queued;
// 8 × three panel rows + 17: the frame the results are applied.
constexpr int kApplied = 24 + 17 + 37;

std::size_t count(const std::vector<std::uint16_t>& v, std::uint16_t x) {
  return static_cast<std::size_t>(std::count(v.begin(), v.end(), x));
}

TEST(Resolution, CountsRewardsAndTheBestHit) {
  // The same attack runs from each side so that stats counting only the player's hits can be told
  // apart.
  for (const std::size_t side : {0u, 1u}) {
    Bench b;
    game::UnitSlot attacker = fighters::unit(500);
    attacker.parts[0] = fighters::weapon(200, 99, 0x1, 2, 2);  // a row
    b.battle.units[side][0] = attacker;
    b.battle.units[side][1].reset();
    b.battle.turn_order = {UnitRef{side, 0}};
    const std::size_t other = 1 - side;
    b.battle.plan = game::AttackPlan{
        .slots = {{other, 0}, {other, 1}, {other, 2}}, .part = 0, .side = static_cast<std::uint8_t>(other)};
    b.battle.percentages.fill(50);  // hits, never critical
    for (auto& p : b.battle.units[other]) {
      if (p) p->defence = 0;
    }
    // HP 10 with defence 0 leaves slot 0 destroyed, so its rewards of 5 experience and 7 money are
    // added.
    b.battle.units[other][0]->hp = 10;
    b.battle.units[other][0]->rewards = {5, 7};
    // 0xFFFFFFFE + 5 would overflow 32 bits, so the total stops at 0xFFFFFFFF.
    b.battle.experience_won = 0xFFFFFFFEu;
    const auto triples = b.battle.resolve_turn_action();
    ASSERT_EQ(triples.size(), 3u) << side;
    EXPECT_EQ(triples[0], (game::Battle::ResultTriple{true, false, true})) << side;
    EXPECT_EQ(b.battle.results.size(), 3u);
    EXPECT_EQ(b.battle.experience_won, 0xFFFFFFFFu);  // saturating
    EXPECT_EQ(b.battle.money_won, 7u);
    // Only the player's hits on the enemy count as the best hit.
    const bool player = side == 0;
    EXPECT_EQ(b.battle.stats.best_hit, player ? 200u : 0u) << side;
    EXPECT_EQ(b.battle.stats.enemy_units_destroyed, player ? 1u : 0u);
    EXPECT_EQ(b.battle.stats.own_units_destroyed, player ? 0u : 1u);
  }
  // Without a plan nothing changes.
  Bench n;
  n.battle.turn_order = {UnitRef{1, 0}};
  n.battle.results = {ResultEntry{.amount = 3}};
  // With no attack plan the call returns no triples and keeps the existing result in place.
  EXPECT_TRUE(n.battle.resolve_turn_action().empty());
  EXPECT_EQ(n.battle.results.size(), 1u);
}

// Runs the result display of `results` to its end; the damage numbers as the results were applied.
std::vector<std::uint16_t> display(Bench& b, std::vector<ResultEntry> results, int limit = 20000) {
  b.battle.results = std::move(results);
  b.battle.phase = 29;
  b.battle.action = game::BattleAction{.kind = act::kResultDisplay};
  std::vector<std::uint16_t> values;
  for (int n = 1; b.battle.phase == 29 && n <= limit; ++n) {
    b.step();
    // Sampled only once, on step kApplied + 1, the first frame after the results are applied.
    if (n == kApplied + 1) {
      for (const auto& d : b.battle.damage_numbers) values.push_back(d.value);
    }
  }
  return values;
}

TEST(ResultDisplay, DamageNumbersSoundsAndMarks) {
  Bench b;
  b.battle.show_damage_numbers = 1;
  const auto values = display(b, {
                                     {.target = {1, 0}, .amount = 30000, .flags = 0x1},            // below 1.0
                                     {.target = {1, 1}, .amount = 10000 * kOne, .flags = 0x8001},  // size 2
                                     {.target = {1, 2}, .amount = 0, .flags = 0x0},                // missed
                                     {.target = {1, 4}, .amount = 3 * kOne, .flags = 0x8001},      // size 0
                                 });
  EXPECT_EQ(b.battle.phase, 30);
  // 30000 raw is below kOne and shows 0. 10000 whole points are capped at 9999, and 3 × kOne shows
  // 3. The missed entry gets no number at all.
  EXPECT_EQ(values, (std::vector<std::uint16_t>{0, 9999, 3}));
  EXPECT_EQ(count(b.sounds, 90), 1u);
  EXPECT_EQ(count(b.sounds, 93), 1u);  // the largest destroyed unit's sound, once
  EXPECT_EQ(count(b.sounds, 91), 0u);
  // Hidden slots index the enemy side from 6. The two 0x8001 entries at slots 1 and 4 are hidden;
  // the merely landed slot 0 is not.
  EXPECT_EQ(b.battle.hidden_slots[6 + 1], 1);
  EXPECT_EQ(b.battle.hidden_slots[6 + 4], 1);
  EXPECT_EQ(b.battle.hidden_slots[6 + 0], 0);
  EXPECT_FALSE(b.battle.hit_effects);
  EXPECT_EQ(b.battle.fade_mode, 2);
}

TEST(ResultDisplay, NothingLandedAndNumbersOff) {
  Bench b;
  b.battle.show_damage_numbers = 1;
  b.battle.damage_numbers = {game::DamageNumber{.value = 5}};
  // When nothing lands, the earlier number 5 is gone and no landing sound 90 plays.
  EXPECT_TRUE(display(b, {{.target = {0, 0}, .flags = 0}, {.target = {0, 1}, .flags = 0}}).empty());
  EXPECT_EQ(count(b.sounds, 90), 0u);
  EXPECT_EQ(b.battle.phase, 30);

  // Damage numbers off: the list stays as it was.
  Bench off;
  off.battle.damage_numbers = {game::DamageNumber{.value = 5}};
  // With show_damage_numbers left unset the old 5 stays, yet the landing sound still plays.
  EXPECT_EQ(display(off, {{.target = {1, 0}, .amount = 8 * kOne, .flags = 0x1}}), (std::vector<std::uint16_t>{5}));
  EXPECT_EQ(count(off.sounds, 90), 1u);
}

TEST(ResultDisplay, HeldOpenByAMessageWaitingForA) {
  // Message speed 5: every message waits for A. Held 300 frames, the timed steps still ran once.
  Bench b(5);
  b.battle.show_damage_numbers = 1;
  display(b, {{.target = {1, 0}, .amount = 8 * kOne, .flags = 0x1}}, 300);
  EXPECT_EQ(b.battle.phase, 29);
  EXPECT_EQ(count(b.sounds, 90), 1u);
  EXPECT_EQ(b.battle.fade_mode, 2);
  EXPECT_EQ(b.battle.fade_level, 0);
  EXPECT_EQ(b.battle.action.counter, 300u - 1u);  // one step held after the landing sound
}

TEST(ResultMessages, Makers) {
  Bench b;
  b.battle.cue_wait = 200;
  b.battle.results = {
      {.target = {1, 0}, .amount = 1234 * kOne + 5, .flags = 0x3},
      {.target = {0, 1}, .flags = 0x0},
      {.target = {1, 2}, .amount = 15, .flags = 0x1, .effects = 0x22, .kind = 2},
      {.target = {0, 4}, .amount = 120, .flags = 0x1, .kind = 3},
      {.target = {0, 0}, .flags = 0x1, .kind = 5},
  };
  // Collects the queued parts and notes whether a PanelValues cue was queued. It then clears the
  // cues so each maker is checked on its own.
  const auto take = [&b] {
    auto parts = queued(b.battle);
    const bool panel = b.battle.cues.contains(game::CueKind::PanelValues);
    b.battle.cues.clear();
    // Drop battle-menu 6 and 7 before and battle-menu 5 after.
    return std::pair{std::vector<MessagePart>(parts.begin() + 2, parts.end() - 1), panel};
  };
  const auto digits = [](std::initializer_list<std::uint16_t> ds) {
    std::vector<MessagePart> out;
    // Digit d is queued as the part {1, 0, 0x5E + d}.
    for (const auto d : ds) out.push_back({1, 0, static_cast<std::uint16_t>(0x5E + d)});
    return out;
  };
  const auto join = [](std::vector<MessagePart> a, const std::vector<MessagePart>& b2) {
    a.insert(a.end(), b2.begin(), b2.end());
    return a;
  };

  b.battle.attack_message(0);  // the second wording, 1234
  // 1234 × kOne + 5 shows as the digits 1, 2, 3, 4, dropping the part below kOne.
  EXPECT_EQ(take(),
            std::pair(join(join({{2, 0, 60}, {1, 0, 88}, {1, 0, 37}}, digits({1, 2, 3, 4})), {{1, 0, 38}}), false));
  EXPECT_EQ(b.battle.result_step, 0);
  // Not landed, on the player's side (the second of two kind-15 units): a panel cue.
  b.battle.attack_message(1);
  EXPECT_EQ(take(), std::pair(std::vector<MessagePart>{{2, 0, 15}, {1, 0, 89}, {1, 0, 4}}, true));
  b.battle.effect_message(1);  // the next landed entry: 2; 0x20 named before 0x100, 0x02 closes
  EXPECT_EQ(take(), std::pair(join(join({{2, 0, 15}, {1, 0, 63}, {1, 0, 66}}, digits({1, 5})), {{1, 0, 73}}), false));
  EXPECT_EQ(b.battle.result_index, 2u);
  b.battle.heal_message(3);
  // Entry 3's amount of 120 shows as 1, 2, 0, and because the target is on side 0 it brings a
  // panel cue.
  EXPECT_EQ(take(), std::pair(join(join({{2, 0, 57}, {1, 0, 63}, {1, 0, 69}}, digits({1, 2, 0})), {{1, 0, 74}}), true));
  b.battle.status_message(4);
  EXPECT_EQ(take(), std::pair(std::vector<MessagePart>{{2, 0, 15}, {1, 0, 88}, {1, 0, 82}}, true));
  b.battle.status_message(1);  // not landed: only the wait
  EXPECT_TRUE(queued(b.battle).empty());
  EXPECT_TRUE(b.battle.cues.contains(game::CueKind::WaitStart));
  b.battle.cues.clear();
  // Index 5 is past the five results, so no cues are queued and result_step becomes 7.
  b.battle.heal_message(5);
  EXPECT_EQ(b.battle.result_step, 7);
  EXPECT_TRUE(b.battle.cues.empty());
}

TEST(HitEffects, QueuedKindsAndABinding) {
  Bench b;
  b.battle.results = {{.target = {1, 0}, .flags = 0x0}};
  // With nothing landed, no effect is queued and no sound plays. Two landed entries queue two
  // effects, and kind 3 plays sound 75 once.
  EXPECT_EQ(b.battle.queue_hit_effects(3), 0u);
  EXPECT_FALSE(b.battle.hit_effects);
  EXPECT_TRUE(b.battle.sounds.empty());
  b.battle.results = {{.target = {1, 0}, .flags = 0x1}, {.target = {1, 2}, .flags = 0x1}};
  EXPECT_EQ(b.battle.queue_hit_effects(3), 2u);
  EXPECT_EQ(b.battle.sounds, (std::vector<std::uint16_t>{75}));
  EXPECT_EQ(b.battle.queue_hit_effects(4), 2u);  // kind 4 plays nothing
  EXPECT_EQ(b.battle.sounds.size(), 1u);

  // A kind-4 effect binds its unit when it finishes, after its 10 frames.
  b.battle.phase = 29;
  // Starting the counter at kApplied + 1 resumes the display after the results are applied. Eleven
  // steps cover the effect's 10 frames plus one.
  b.battle.action = game::BattleAction{.kind = act::kResultDisplay, .counter = kApplied + 1};
  b.battle.result_step = 9;
  b.battle.effect_stage = 0xFF;
  for (int i = 0; i < 11; ++i) b.step();
  // Slot 6 + 0 is enemy slot 0, the first result's target. It takes shade 22 and kUnitCannotAct,
  // and the effect is cleared.
  EXPECT_EQ(b.battle.slot_shades[6 + 0], 22);
  EXPECT_NE(b.battle.units[1][0]->flags & game::kUnitCannotAct, 0);
  EXPECT_FALSE(b.battle.hit_effects);
}

}  // namespace
