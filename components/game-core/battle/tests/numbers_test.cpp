/*
 * Checks game::unit_numbers, which turns a UnitSlot's base stats, pilot bonuses, status entries
 * and round flags into effective speed, defence, energy defence and per-part power and accuracy.
 * It also checks the word reader and the i16/i32 stat adjusters. Every status case starts from a
 * fresh unit with speed 80, defence 40 and energy defence 20, so each expected triple traces from
 * those numbers.
 */
#include "game-core/battle/numbers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fighters.hpp"

namespace {

using fighters::status;
using game::UnitSlot;

// Worked values: a kind 0 status of 50 gives 80 × 1.5 = 120. A pilot speed bonus of 10 then
// applies to that result, giving 120 + 12 = 132. A flat 20 and a 50 % entry give (80 + 20) × 1.5 =
// 150 in either order. A kind 2 amount of 5 takes 40 and 20 down to 35 and 15.
TEST(UnitNumbers, StatusPassesClampAndBonuses) {
  struct Case {
    const char* name;
    std::function<void(UnitSlot&)> set;
    std::int16_t speed;
    std::int16_t defence;
    std::int16_t energy_defence;
  };
  const Case cases[] = {
      {"kind 0 +50 % of speed 80", [](UnitSlot& u) { u.statuses = {status(0x801, 50, 0)}; }, 120, 40, 20},
      {"then a 10 % pilot bonus",
       [](UnitSlot& u) {
         u.statuses = {status(0x801, 50, 0)};
         u.speed_bonus = 10;
       },
       132, 40, 20},
      {"a -20 % pilot bonus is ignored", [](UnitSlot& u) { u.speed_bonus = -20; }, 80, 40, 20},
      {"kind 1 pushes a bonus of 20 by -30 below 0",
       [](UnitSlot& u) {
         u.speed = 100;
         u.speed_bonus = 20;
         u.statuses = {status(0x800, 150, 1)};
       },
       100, 40, 20},
      {"kind 1 raises a bonus of 20 by 10",
       [](UnitSlot& u) {
         u.speed = 100;
         u.speed_bonus = 20;
         u.statuses = {status(0x801, 50, 1)};
       },
       130, 40, 20},
      {"a live 0x2000 status suspends every bonus",
       [](UnitSlot& u) {
         u.speed = 100;
         u.speed_bonus = 20;
         u.defence_bonus = 50;
         u.statuses = {status(0x2000, 0, 3)};
       },
       100, 40, 20},
      {"a spent one does not",
       [](UnitSlot& u) {
         u.speed = 100;
         u.speed_bonus = 20;
         u.statuses = {status(0x2000, 0, 3, 0)};
       },
       120, 40, 20},
      {"round flag 0x10 suspends them too",
       [](UnitSlot& u) {
         u.speed = 100;
         u.speed_bonus = 20;
         u.round_flags = 0x10;
       },
       100, 40, 20},
      {"flat amounts come before percentages whatever the order",
       [](UnitSlot& u) { u.statuses = {status(0x801, 50, 0), status(0x801, 20, 2)}; }, 150, 40, 20},
      {"a flat defence bonus also raises energy defence",
       [](UnitSlot& u) { u.statuses = {status(0x101, 10, 3)}; }, 80, 44, 33},
      {"a percentage defence bonus does not",
       [](UnitSlot& u) {
         u.defence_bonus = 10;
         u.statuses = {status(0x101, 100, 1)};
       },
       80, 48, 24},
      {"kind 2 on both defences, lowering", [](UnitSlot& u) { u.statuses = {status(0x100, 5, 2)}; }, 80, 35, 15},
      {"numbers below 0 are 0, bonus or not",
       [](UnitSlot& u) {
         u.speed_bonus = 50;
         // Speed 80 − 90 = −10 and defence 40 − 41 = −1 both become 0, and the 50 % speed bonus
         // does not lift that 0. The 0x200 entry leaves energy defence at 20.
         u.statuses = {status(0x800, 90, 2), status(0x200, 41, 2)};
       },
       0, 0, 20},
  };
  for (const Case& c : cases) {
    UnitSlot u = fighters::unit();
    u.speed = 80;
    u.defence = 40;
    u.energy_defence = 20;
    c.set(u);
    const game::UnitNumbers n = game::unit_numbers(u);
    EXPECT_EQ(n.speed, c.speed) << c.name;
    EXPECT_EQ(n.defence, c.defence) << c.name;
    EXPECT_EQ(n.energy_defence, c.energy_defence) << c.name;
  }
}

TEST(UnitNumbers, PartPowersAndAccuracies) {
  UnitSlot u = fighters::unit();
  u.parts[0] = fighters::weapon(100, 80);
  u.parts[2] = fighters::weapon(40, 50);
  u.parts[2].present = 0;
  u.power_bonus = 10;
  u.accuracy_bonus = 10;
  game::UnitNumbers n = game::unit_numbers(u);
  // Powers are 16.16 fixed point, so power 100 with a 10 % bonus is 110 × 65536. Accuracy 80 with
  // the same bonus is the plain 88.
  EXPECT_EQ(n.powers[0], 110 * 65536);
  EXPECT_EQ(n.accuracies[0], 88);
  EXPECT_EQ(n.powers[2], 0);  // absent
  EXPECT_EQ(n.accuracies[2], 0);

  // Weakening lowers every accuracy by its amount; a flat power raise adds the plain amount.
  u.statuses = {status(0x22, 15, 2), status(0x11, 7, 2)};
  n = game::unit_numbers(u);
  EXPECT_EQ(n.accuracies[0], 71);  // (80 - 15) + 9
  // The flat 7 is added to the 16.16 value unshifted. The 10 % bonus is then taken by dividing by
  // 100 before multiplying by 10.
  EXPECT_EQ(n.powers[0], (100 * 65536 + 7) + (100 * 65536 + 7) / 100 * 10);
}

TEST(UnitNumbers, StatWordsAndAdjustments) {
  const std::vector<std::uint8_t> table{0x34, 0x12, 0xFF, 0xFF, 0x05, 0x00};
  // Words are little-endian and signed: 34 12 reads 0x1234 and FF FF reads −1. Offsets 5 and 99
  // both read 0.
  EXPECT_EQ(game::read_stat_words(table, {0, 2, 4, 5, 99}), (std::array<std::int16_t, 5>{0x1234, -1, 5, 0, 0}));

  std::array<std::int16_t, 6> small{32767, 100, -100, 0, 200, 50};
  // This call adds 1 to every entry, which the later checks build on: 32767 wraps, 100 becomes 101
  // and −100 becomes −99.
  game::adjust_stats_i16(small, false, 1, true);
  EXPECT_EQ(small[0], -32768);  // wraps
  game::adjust_stats_i16(small, true, 50, false);
  EXPECT_EQ(small[1], 101 - 50);  // 50 % of 101 in 16.16 rounds down
  EXPECT_EQ(small[2], -99 + 0);  // a hundredth of 99 is 0, times 50
  std::array<std::int32_t, 6> wide{0x7FFFFFFF, 65536 * 100, 0, 0, 0, 0};
  game::adjust_stats_i32(wide, false, 1, true);
  EXPECT_EQ(wide[0], INT32_MIN);
  game::adjust_stats_i32(wide, true, 50, true);
  // 6553601 / 100 is 65536 whole hundredths; times 50 this gives the 65536 × 50 added.
  EXPECT_EQ(wide[1], (65536 * 100 + 1) + 65536 * 50);  // by whole hundredths
}

}  // namespace
