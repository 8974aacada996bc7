/*
 * Checks attack resolution against hand-worked numbers. A Scene fixture sets up an attacker at
 * side 0 slot 0 and three 1000-unit targets on side 1. It feeds resolve_attack a list of target
 * slots, sixteen preset percentage rolls and a context holding the excess and the area. The roll
 * tests read which bits each result's flags get. hit_odds and hit_damage are called directly with
 * each unit's numbers to pin the chance clamp, the speed rounding, the defence cap and the
 * critical rules. The last tests check what a landed part does to HP, EP, flags, statuses and
 * summed rewards, including parts aimed at the attacker's own side.
 */
#include "game-core/battle/attack.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fighters.hpp"
#include "test_numbers.hpp"

namespace {

using game::ResultEntry;
using game::Sides;
using game::UnitSlot;

using battle_test::kOne;
// Each test builds a fresh Scene, so HP, EP, statuses and the excess never carry from one case
// into the next.
struct Scene {
  Sides units;
  std::array<std::uint16_t, 16> percentages{};
  // The cases expect a new value here after attack() returns, so the resolution writes the excess
  // it settles on back through the context.
  std::uint16_t excess = 0;
  // Passed as the context's third field; the flag 0x200 cases show a critical is refused above
  // area 5 and allowed at 5.
  std::uint8_t area = 0;

  Scene() {
    UnitSlot attacker = fighters::unit();
    attacker.parts[0] = fighters::weapon(100, 120);
    units[0][0] = attacker;
    for (std::size_t s = 0; s < 3; ++s) units[1][s] = fighters::unit(1000);
  }
  UnitSlot& attacker() { return *units[0][0]; }
  UnitSlot& target(std::size_t s) { return *units[1][s]; }
  // Targets are slot numbers and may repeat or name empty slots; the own-side cases show the part
  // decides which side they address.
  game::AttackOutcome attack(std::vector<std::uint8_t> targets, std::size_t part = 0) {
    return game::resolve_attack(units, 0, 0, part, targets, percentages, game::AttackContext{excess, 0, area});
  }
};

TEST(Attack, ChanceAndCriticalRolls) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> set;
    std::vector<std::uint8_t> targets;
    std::vector<std::uint16_t> flags;  // per result: landed and critical bits
    std::uint16_t excess;
  };
  const Case cases[] = {
      // raw 120: chance 99, excess 20, a critical below 12 for this and later targets.
      {"raw 120, roll 11: critical", [](Scene& s) { s.percentages[15] = 11; }, {0}, {0x3}, 20},
      {"raw 120, roll 12: a plain hit", [](Scene& s) { s.percentages[15] = 12; }, {0}, {0x1}, 20},
      {"a later raw 90 keeps the earlier excess",
       [](Scene& s) {
         // Target 0 reads percentage 15 and target 1 reads 14. Roll 50 lands target 0 without a
         // critical. Target 1's raw 90 (120 minus evasion 30) is not above 99, so the excess stays
         // 20 and roll 11 is still under 12.
         s.percentages[15] = 50;
         s.percentages[14] = 11;
         s.target(1).evasion = 30;
       },
       {0, 1},
       {0x1, 0x3},
       20},
      {"a later raw above 99 replaces it, even smaller",
       [](Scene& s) {
         // Raw 105 is above 99, so its excess of 5 replaces 20 even though it is smaller, and roll
         // 11 is no longer a critical.
         s.percentages[15] = 50;
         s.percentages[14] = 11;
         s.target(1).evasion = 15;  // raw 105: excess 5, criticals below 4
       },
       {0, 1},
       {0x1, 0x1},
       5},
      {"a 100 % chance never crits",
       [](Scene& s) { s.attacker().round_flags = 0x4; },  // every roll 0
       {0},
       {0x1},
       20},
      {"a never-hit target is missed", [](Scene& s) { s.target(0).round_flags = 0x2; }, {0}, {0x0}, 20},
      {"a roll above the chance misses",
       [](Scene& s) {
         // Accuracy 120 minus evasion 60 gives raw 60, which is not above 99, so the excess keeps
         // its starting 0; roll 61 exceeds the chance of 60.
         s.target(0).evasion = 60;  // raw 60
         s.percentages[15] = 61;
       },
       {0},
       {0x0},
       0},
      {"flag 0x80 doubles the threshold, at least 10",
       [](Scene& s) {
         // Raw 90 leaves the excess at 0, where the plain threshold is 2. Flag 0x80 lifts it to at
         // least 10, so roll 9 becomes a critical.
         s.attacker().parts[0] = fighters::weapon(100, 90, 0x81);
         s.percentages[15] = 9;
       },
       {0},
       {0x3},
       0},
      {"without it the threshold is 2",
       [](Scene& s) {
         s.attacker().parts[0] = fighters::weapon(100, 90);
         s.percentages[15] = 9;
       },
       {0},
       {0x1},
       0},
      {"no critical against flag 0x200 above area 5",
       [](Scene& s) {
         // The percentages stay 0 here, so the hit always lands and only the target's flag and the
         // area decide the critical bit.
         s.area = 6;
         s.target(0).flags = 0x200;
       },
       {0},
       {0x1},
       20},
      {"area 5 still allows it",
       [](Scene& s) {
         s.area = 5;
         s.target(0).flags = 0x200;
       },
       {0},
       {0x3},
       20},
  };
  for (const Case& c : cases) {
    Scene s;
    c.set(s);
    const auto out = s.attack(c.targets);
    ASSERT_EQ(out.results.size(), c.flags.size()) << c.name;
    // Only the low two bits are compared, so follow-up bits such as 0x4 or 0x8000 cannot disturb
    // these cases.
    for (std::size_t i = 0; i < c.flags.size(); ++i)
      EXPECT_EQ(out.results[i].flags & 0x3, c.flags[i]) << c.name << " target " << i;
    EXPECT_EQ(s.excess, c.excess) << c.name;
  }
}

TEST(Attack, PercentagesFromTheLastOneDown) {
  Scene s;
  s.attacker().parts[0] = fighters::weapon(1, 60);
  // Even places roll 99 (a miss at chance 60), odd ones 0 (a hit).
  for (std::size_t k = 0; k < 16; ++k) s.percentages[k] = k % 2 == 0 ? 99 : 0;
  // All seventeen entries aim at slot 0; with chance 60, only the roll read for each entry
  // separates a hit from a miss.
  const auto out = s.attack(std::vector<std::uint8_t>(17, 0));
  std::vector<int> hits;
  for (const ResultEntry& r : out.results) hits.push_back(r.flags & 1);
  // Target i reads percentage 15 - i; the 17th reads percentage 0 again.
  EXPECT_EQ(hits, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0}));
}

TEST(Attack, Damage) {
  UnitSlot attacker = fighters::unit();
  attacker.parts[0] = fighters::weapon(100, 90);
  UnitSlot target = fighters::unit();
  target.defence = 80;
  target.energy_defence = 10;
  // unit_numbers is recomputed on every call, so each flag, power or target change below takes
  // effect in the next check.
  const auto damage = [&](bool critical) {
    return game::hit_damage(attacker, game::unit_numbers(attacker), target, game::unit_numbers(target), 0, critical);
  };
  EXPECT_EQ(damage(false), 35 * kOne);  // defence 80 counts as 65
  EXPECT_EQ(damage(true), 150 * kOne);  // a critical ignores defence and adds half
  attacker.parts[0].flags |= 0x10;      // energy: the energy defence
  // Energy defence 10 takes the place of defence 80, leaving 90 of the 100.
  EXPECT_EQ(damage(false), 90 * kOne);
  attacker.parts[0].flags |= 0x400;  // piercing
  EXPECT_EQ(damage(false), 100 * kOne);
  target.flags = game::kUnitHalfDamage;
  EXPECT_EQ(damage(false), 50 * kOne);
  attacker.parts[0].power = 0;
  EXPECT_EQ(damage(false), 1);  // never nothing
  target.round_flags = 0x20;
  EXPECT_EQ(damage(false), 0);  // unless the target takes none
}

// Boundaries worked by hand: a hundredth of speed rounds by bit 15 of its 16.16 form, the raw
// chance clamps to 50..99, defence counts up to 65, and a power between 0.5 and 1.0 takes the
// signed 32-bit percentage (x × 65536 read as negative).
TEST(Attack, ChanceAndDamageBoundaries) {
  // Accuracy 100 is where the raw chance starts; the damage loop below overwrites the power 10.
  UnitSlot attacker = fighters::unit();
  attacker.parts[0] = fighters::weapon(10, 100);
  struct Chance {
    std::int16_t speed;
    std::int16_t evasion;
    std::int32_t raw;
    std::uint16_t chance;
  };
  // Traced: speed 150 is 1.5 hundredths and rounds to 2, so raw is 100 − 2 = 98. Speed 32767 is
  // 327.67 and rounds to 328. Raw 49 at evasion 51 is lifted to chance 50.
  for (const Chance c : std::initializer_list<Chance>{{49, 0, 100, 99},
                                                      {50, 0, 99, 99},
                                                      {149, 0, 99, 99},
                                                      {150, 0, 98, 98},
                                                      {0, 50, 50, 50},
                                                      {0, 51, 49, 50},
                                                      {50, 48, 51, 51},
                                                      {32767, 0, 100 - 328, 50}}) {
    // A fresh target per row keeps one row's speed and evasion out of the next.
    UnitSlot target = fighters::unit();
    target.speed = c.speed;
    target.evasion = c.evasion;
    const auto odds = game::hit_odds(attacker, game::unit_numbers(attacker), target, game::unit_numbers(target), 0, 0);
    EXPECT_EQ(odds.raw, c.raw) << c.speed << " " << c.evasion;
    EXPECT_EQ(odds.chance, c.chance) << c.speed << " " << c.evasion;
  }

  struct Damage {
    std::int32_t power;
    std::int16_t defence;
    bool critical;
    std::int32_t damage;
  };
  // Defence 64 leaves 36 % of 100, while 65 and 66 both leave 35 %. Raw power 1000 at defence 50
  // halves to 500, and a critical ignores the defence and adds half, giving 1500.
  for (const Damage c : std::initializer_list<Damage>{{100 * kOne, 64, false, 36 * kOne},
                                                      {100 * kOne, 65, false, 35 * kOne},
                                                      {100 * kOne, 66, false, 35 * kOne},
                                                      {1000, 50, false, 500},
                                                      {1000, 50, true, 1500},
                                                      {40000, 50, false, 52768}}) {
    // The attacker is shared across rows; only its part's power changes.
    attacker.parts[0].power = c.power;
    UnitSlot target = fighters::unit();
    target.defence = c.defence;
    EXPECT_EQ(
        game::hit_damage(attacker, game::unit_numbers(attacker), target, game::unit_numbers(target), 0, c.critical),
        c.damage)
        << c.power << " " << c.defence;
  }
}

TEST(Attack, WhatATargetTakes) {
  // A target at 5 HP hit for 4.9 loses 4 and stays.
  // Rolls of 50: hits, never critical.
  Scene s;
  s.percentages.fill(50);
  // 321126 is 4.9 × 65536 rounded down. HP 5 falls to 1, so only the whole 4 is taken, while the
  // result still reports the full 16.16 amount.
  s.attacker().parts[0].power = 321126;
  s.target(0).hp = 5;
  auto out = s.attack({0});
  EXPECT_EQ(s.target(0).hp, 1);
  EXPECT_EQ(out.results[0], (ResultEntry{.target = {1, 0}, .amount = 321126, .flags = 0x1}));

  // Destroyed: HP and EP 0, leaving, its rewards summed; the 0x1000 and 0x2000 follow-ups.
  Scene d;
  d.percentages.fill(50);
  d.attacker().parts[0].flags = 0x3001;
  d.attacker().parts[0].ep_cost = 80;  // more than it has: EP stops at 0
  d.target(0).hp = 100;
  // 0xFFFFFFF0 plus target 1's 0x20 would pass 32 bits, so the first sum stops at 0xFFFFFFFF; the
  // second sum adds 7 and 5 to give 12.
  d.target(0).rewards = {0xFFFFFFF0u, 7};
  d.target(1).hp = 100;
  d.target(1).rewards = {0x20, 5};
  out = d.attack({0, 1, 4});
  EXPECT_EQ(d.attacker().ep, 0);
  EXPECT_EQ(d.target(0).hp, 0);
  EXPECT_EQ(d.target(0).ep, 0);
  EXPECT_EQ(d.target(0).flags, game::kUnitLeaving);
  EXPECT_EQ(out.results[0].flags, 0x1 | 0x4 | 0x8 | 0x8000);
  EXPECT_EQ(out.results[2], (ResultEntry{.target = {1, 4}}));               // an empty slot
  EXPECT_EQ(out.rewards, (std::array<std::uint32_t, 2>{0xFFFFFFFFu, 12}));  // saturating
  ASSERT_EQ(d.target(0).statuses.size(), 1u);
  EXPECT_EQ(d.target(0).statuses[0],
            (game::StatusEntry{.effect = 0x2000, .amount = 0, .source_part = 300, .kind = 3, .turns = 2}));

  // A status attack always applies, weakening accuracies; a used-up part leaves its slot.
  Scene w;
  // Part 1 is a status part used against the enemy side with amount 15. part_ids gets 77 so that
  // its reset to kNoPart shows once the part is used up.
  w.attacker().parts[1] = fighters::support(0x80000801, 15);
  w.attacker().part_ids[1] = 77;
  w.target(0).round_flags = 0x2;  // never hit: the status applies all the same
  out = w.attack({0}, 1);
  EXPECT_EQ(out.results[0], (ResultEntry{.target = {1, 0}, .amount = 15, .flags = 0x1, .effects = 0x22, .kind = 2}));
  EXPECT_EQ(w.target(0).statuses.at(0).effect, 0x22);
  EXPECT_EQ(w.attacker().parts[1].present, 0u);
  EXPECT_EQ(w.attacker().part_ids[1], game::kNoPart);

  // An absent part: nothing at all, nothing spent.
  Scene n;
  // Part 3 is given a cost but stays absent, and index 6 yields nothing either; the unchanged 50
  // EP shows no cost was taken.
  n.attacker().parts[3].ep_cost = 5;
  EXPECT_TRUE(n.attack({0}, 3).results.empty());
  EXPECT_TRUE(n.attack({0}, 6).results.empty());
  EXPECT_EQ(n.attacker().ep, 50);
}

TEST(Attack, OwnSideParts) {
  struct Case {
    const char* name;
    game::PartSlot part;
    std::function<void(UnitSlot&)> set;
    ResultEntry result;
    std::size_t statuses;
  };
  const auto none = [](UnitSlot&) {};
  const Case cases[] = {
      {"shields",
       fighters::support(0x4000, 30, 12),
       none,
       {.target = {0, 1}, .amount = 42, .flags = 1, .effects = 0x101, .kind = 1},
       2},
      {"guards without accuracy",
       fighters::support(0x8000, 30),
       none,
       {.target = {0, 1}, .amount = 30, .flags = 1, .effects = 0x201, .kind = 1},
       2},
      {"haste raising speed",
       fighters::support(0x20000, 9),
       none,
       {.target = {0, 1}, .amount = 9, .flags = 1, .effects = 0x801, .kind = 1},
       1},
      {"haste raising evasion",
       fighters::support(0x10000, 9),
       none,
       {.target = {0, 1}, .amount = 9, .flags = 1, .effects = 0x8001, .kind = 1},
       1},
      {"sharpen",
       fighters::support(0x40000, 5),
       none,
       {.target = {0, 1}, .amount = 5, .flags = 1, .effects = 0x21, .kind = 1},
       1},
      {"full restore",
       fighters::support(0x400000, 0),
       [](UnitSlot& u) { u.hp = 1; },
       {.target = {0, 1}, .flags = 1, .kind = 5},
       0},
      {"binding", fighters::support(0x100000, 3), none, {.target = {0, 1}, .flags = 1, .kind = 4}, 1},
      {"a heal up to the maximum",
       fighters::support(0x80000, 120),
       [](UnitSlot& u) { u.hp = 30; },
       {.target = {0, 1}, .amount = 70, .flags = 1, .kind = 3},
       0},
      {"a heal on a unit above its maximum",
       fighters::support(0x80000, 50),
       [](UnitSlot& u) { u.hp = 120; },
       {.target = {0, 1}, .amount = 0, .flags = 1, .kind = 3},
       0},
      {"no flags: nothing, the hit bit clear", fighters::support(0x0, 10), none, {.target = {0, 1}}, 0},
  };
  // Slot 1 of the attacker's side holds the ally, so each result names {0, 1}. Worked rows: the
  // shield reports 30 + 12 = 42; the heal on 30 HP reports 70, the room left up to 100; the heal
  // on 120 HP reports 0.
  for (const Case& c : cases) {
    Scene s;
    s.percentages.fill(50);
    s.attacker().parts[0] = c.part;
    // unit(100) caps the heals at 100 HP, as the heal rows show.
    UnitSlot ally = fighters::unit(100);
    ally.speed = 40;
    ally.defence = 20;
    c.set(ally);
    s.units[0][1] = ally;
    const auto out = s.attack({1});
    ASSERT_EQ(out.results.size(), 1u) << c.name;
    EXPECT_EQ(out.results[0], c.result) << c.name;
    EXPECT_EQ(s.units[0][1]->statuses.size(), c.statuses) << c.name;
  }
  // The full restore raised base speed and defence by half and filled HP and EP.
  Scene r;
  // A fresh Scene with the ally at 1 HP and 0 EP shows the restore filling both, and speed 40 plus
  // half becomes 60.
  r.attacker().parts[0] = fighters::support(0x400000, 0);
  UnitSlot ally = fighters::unit(100);
  ally.hp = 1;
  ally.ep = 0;
  ally.speed = 40;
  ally.defence = 21;
  r.units[0][1] = ally;
  r.attack({1});
  EXPECT_EQ(r.units[0][1]->speed, 60);
  EXPECT_EQ(r.units[0][1]->defence, 31);  // half of 21 in 16.16 rounds to 10
  EXPECT_EQ(r.units[0][1]->hp, 100);
  EXPECT_EQ(r.units[0][1]->ep, 50);
}

}  // namespace
