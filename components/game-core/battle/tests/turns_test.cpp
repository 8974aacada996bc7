#include <gtest/gtest.h>

#include <vector>

#include "fighters.hpp"
#include "game-core/battle/battle.hpp"
#include "turn_bench.hpp"

namespace {

using game::MessagePart;
using game::UnitRef;
using turn_bench::Bench;
namespace act = game::battle_action;

using turn_bench::queued;
TEST(RoundStart, RulesSwitchPartsOffForOneRound) {
  struct Case {
    std::uint16_t rules;
    std::uint32_t flags;
    std::uint32_t present;
  };
  const Case cases[] = {
      {0x20, 0x100, 0}, {0x20, 0x1, 1}, {0x20 | 0x40, 0x101, 0}, {0x20 | 0x40, 0x1, 0},
      {0x40, 0x101, 1}, {0x40, 0x1, 0}, {0x40, 0x100, 1},        {0x0, 0x101, 1},
  };
  for (const Case& c : cases) {
    Bench b;
    b.battle.units[1][2]->parts[0] = fighters::weapon(10, 90, c.flags);
    b.battle.round_rules = c.rules;
    b.battle.start_new_round();
    EXPECT_EQ(b.battle.round_snapshot.has_value(), c.rules != 0) << c.rules << " " << c.flags;
    EXPECT_EQ(b.battle.units[1][2]->parts[0].present, c.present) << c.rules << " " << c.flags;
    // The round's end gives the parts back and clears the rules.
    b.battle.turn_order.clear();
    EXPECT_EQ(b.battle.end_unit_turn(), 2);
    EXPECT_EQ(b.battle.units[1][2]->parts[0].present, 1u);
    EXPECT_EQ(b.battle.round_rules, 0);
    EXPECT_FALSE(b.battle.round_snapshot);
  }
}

TEST(RoundStart, DoubledCostsAndNoSnapshot) {
  Bench b;
  // No rule and no doubling unit: no snapshot, and a change made during the round stays.
  b.battle.start_new_round();
  EXPECT_FALSE(b.battle.round_snapshot);
  b.battle.units[1][0]->parts[0].power = 7;
  b.battle.end_unit_turn();
  EXPECT_EQ(b.battle.units[1][0]->parts[0].power, 7);

  // Round flag 0x08 doubles the unit's EP costs in 16 bits, until the round ends.
  game::UnitSlot& u = *b.battle.units[1][2];
  u.round_flags = 0x08;
  u.parts[0].ep_cost = 5;
  u.parts[1].ep_cost = static_cast<std::int16_t>(-32767);  // 0x8001 loses its top bit
  b.battle.start_new_round();
  EXPECT_EQ(u.parts[0].ep_cost, 10);
  EXPECT_EQ(u.parts[1].ep_cost, 2);
  EXPECT_EQ(b.battle.units[1][0]->parts[0].ep_cost, 0);  // other units keep theirs
  b.battle.end_unit_turn();
  EXPECT_EQ(u.parts[0].ep_cost, 5);
  EXPECT_EQ(u.round_flags, 0);
}

TEST(RowAdvance, BackRowMovesUpWhenTheFrontIsEmpty) {
  Bench b;
  auto& enemies = b.battle.units[1];
  enemies[0].reset();
  enemies[1].reset();
  enemies[2].reset();
  enemies[5]->flags |= game::kUnitCannotAct;
  const int steps = b.run(act::kRowAdvance, 5);
  // The player's side is looked at once, the enemies' once and then glide for 15 frames.
  EXPECT_EQ(steps, 1 + 1 + 15);
  EXPECT_TRUE(enemies[1] && enemies[2]);
  EXPECT_FALSE(enemies[4] || enemies[5]);
  EXPECT_TRUE(b.battle.slides.empty());
  EXPECT_EQ(b.battle.row_advanced, (std::array<std::uint8_t, 2>{0, 1}));
  EXPECT_EQ(b.battle.slot_shades[6 + 2], 24);  // the unit that cannot act
  EXPECT_EQ(b.battle.busy, 0);

  // A back row of out units moves nothing and does not glide.
  Bench out;
  auto& side = out.battle.units[1];
  side[0].reset();
  side[1].reset();
  side[2].reset();
  side[4]->flags |= game::kUnitOut;
  side[5]->flags |= game::kUnitOut;
  EXPECT_EQ(out.run(act::kRowAdvance, 5), 2);
  EXPECT_TRUE(side[4] && side[5]);
  EXPECT_EQ(out.battle.row_advanced, (std::array<std::uint8_t, 2>{0, 0}));
}

// A round's part snapshot follows a unit the row advance moves, so the round's end gives it back
// its own parts and not those of the slot it moved into.
TEST(RowAdvance, MovedUnitsKeepTheirPartsThroughTheRoundEnd) {
  Bench b;
  auto& enemies = b.battle.units[1];
  enemies[0].reset();
  enemies[1].reset();
  enemies[2].reset();
  const auto parts = enemies[4]->parts;
  ASSERT_NE(parts[0].present, 0u);
  enemies[4]->round_flags = 0x08;  // doubled costs: the round keeps a snapshot
  b.battle.start_new_round();
  ASSERT_TRUE(b.battle.round_snapshot);
  b.run(act::kRowAdvance, 5);
  ASSERT_TRUE(enemies[1]);
  b.battle.turn_order.clear();
  b.battle.turn_index = 0;
  EXPECT_EQ(b.battle.end_unit_turn(), 2);
  ASSERT_TRUE(enemies[1]);
  EXPECT_EQ(enemies[1]->parts, parts);
}

TEST(ExpiredStatuses, AtMost36NumbersAllCleared) {
  Bench b;
  game::UnitSlot& u = *b.battle.units[1][0];
  for (std::uint16_t i = 1; i <= 37; ++i) u.statuses.push_back(game::StatusEntry{.source_part = i});
  u.statuses.push_back(game::StatusEntry{.source_part = 1});                // seen already
  u.statuses.push_back(game::StatusEntry{.source_part = 200, .turns = 1});  // still live
  b.battle.phase = 7;
  b.battle.action = game::BattleAction{.kind = act::kExpiredStatuses};
  b.battle.cue_wait = 200;  // keep the queued cues to look at
  b.step();
  b.step();
  ASSERT_EQ(b.battle.expired_messages.size(), 36u);
  EXPECT_EQ(b.battle.expired_messages.front(), 1);
  EXPECT_EQ(b.battle.expired_messages.back(), 36);
  for (std::size_t i = 0; i < 38; ++i) EXPECT_EQ(u.statuses[i].source_part, 0) << i;
  EXPECT_EQ(u.statuses[38].source_part, 200);
  EXPECT_EQ(b.battle.action.kind, act::kStatusMessages);
  const auto parts = queued(b.battle);
  ASSERT_EQ(parts.size(), 5u);  // battle-menu 6 and 7, the part's name, "expired", battle-menu 5
  EXPECT_EQ(parts[2], (MessagePart{7, 0, 1}));
  EXPECT_EQ(parts[3], (MessagePart{1, 0, 87}));

  // Every number is announced, one message box after the other, and the list is emptied.
  b.battle.cue_wait = 0;
  int steps = 0;
  while (b.battle.phase == 7 && steps < 20000) {
    b.step();
    ++steps;
  }
  EXPECT_EQ(b.battle.phase, 8);
  EXPECT_TRUE(b.battle.expired_messages.empty());
}

TEST(UnitNames, LettersForSameNamedUnits) {
  Bench b;
  EXPECT_EQ(b.battle.unit_name_parts(UnitRef{1, 0}), (std::vector<MessagePart>{{2, 0, 60}, {1, 0, 88}}));
  EXPECT_EQ(b.battle.unit_name_parts(UnitRef{1, 4}), (std::vector<MessagePart>{{2, 0, 60}, {1, 0, 89}}));
  EXPECT_EQ(b.battle.unit_name_parts(UnitRef{1, 2}), (std::vector<MessagePart>{{2, 0, 15}}));
  EXPECT_TRUE(b.battle.unit_name_parts(UnitRef{1, 3}).empty());
  EXPECT_TRUE(b.battle.unit_name_parts(std::nullopt).empty());
}

TEST(UnitTurns, BeginAndEnd) {
  Bench b;
  b.battle.turn_order = {UnitRef{0, 1}, UnitRef{1, 0}, UnitRef{1, 3}, UnitRef{7, 0}};
  b.battle.plan = game::AttackPlan{};
  b.battle.command_ready = 1;
  EXPECT_EQ(b.battle.begin_unit_turn(), 13);
  EXPECT_FALSE(b.battle.plan);
  EXPECT_EQ(b.battle.command_ready, 0);
  EXPECT_EQ(b.battle.action, (game::BattleAction{.kind = act::kTurnPrompt}));
  EXPECT_EQ(b.battle.panel_focus, 1u);

  // A unit marked destroyed during another unit's turn is out when that turn ends.
  b.battle.units[1][2]->flags |= game::kUnitLeaving;
  EXPECT_EQ(b.battle.end_unit_turn(), 10);
  EXPECT_EQ(b.battle.units[1][2]->flags & (game::kUnitOut | 0x0800), game::kUnitOut | 0x0800);

  b.battle.units[1][0]->round_flags = 0x01;
  EXPECT_EQ(b.battle.begin_unit_turn(), 14);  // cannot act
  b.battle.turn_index = 2;
  EXPECT_EQ(b.battle.begin_unit_turn(), 30);  // an empty slot
  b.battle.turn_index = 3;
  EXPECT_EQ(b.battle.begin_unit_turn(), 30);  // a broken entry

  // Beating a side decides the battle before the order goes on.
  for (auto& p : b.battle.units[1]) {
    if (p) p->flags |= game::kUnitLeaving;
  }
  b.battle.turn_index = 0;
  EXPECT_EQ(b.battle.end_unit_turn(), game::battle_phase::kDecide);
  EXPECT_EQ(b.battle.turn_index, 0u);
}

TEST(UnitTurns, RoundEndCountsStatusesDown) {
  Bench b;
  b.battle.turn_order = {UnitRef{0, 0}};
  game::UnitSlot& u = *b.battle.units[0][0];
  u.statuses = {fighters::status(0x801, 5, 2, 2), fighters::status(0x801, 5, 2, 0)};
  u.round_flags = 0x24;
  b.battle.round_rules = 0x1F;
  EXPECT_EQ(b.battle.end_unit_turn(), 2);
  EXPECT_EQ(u.statuses[0].turns, 1);
  EXPECT_EQ(u.statuses[1].turns, 0);
  EXPECT_EQ(u.round_flags, 0);
  EXPECT_EQ(b.battle.round_rules, 0);
  EXPECT_EQ(b.battle.turn_index, 0u);
}

TEST(TurnPrompt, PastTheEndAndTheEnemysPlan) {
  Bench b;
  b.battle.turn_order = {UnitRef{1, 0}};
  b.battle.turn_index = 1;
  b.battle.units[0][4]->flags |= game::kUnitCannotAct;
  b.battle.cue_wait = 200;
  b.battle.phase = 13;
  b.battle.action = game::BattleAction{.kind = act::kTurnPrompt};
  b.step();
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(b.battle.slot_shades[i], i == 4 ? 24 : 12) << i;
  EXPECT_EQ(queued(b.battle), (std::vector<MessagePart>{{0, 0, 6}, {0, 0, 7}, {3, 0, 16}, {1, 0, 5}, {0, 0, 5}}));
  EXPECT_EQ(b.battle.action.stage, 3);
  b.battle.cues.clear();  // the rest waits for a quiet queue
  b.battle.cue_wait = 0;
  b.step();
  EXPECT_EQ(b.battle.action.kind, act::kFinished);
  EXPECT_EQ(b.battle.command_ready, 0);

  // The enemy's own turn: its shade 0, its name, then its plan as the command.
  Bench e;
  e.battle.turn_order = {UnitRef{1, 4}};
  e.battle.cue_wait = 200;
  e.battle.phase = 13;
  e.battle.action = game::BattleAction{.kind = act::kTurnPrompt};
  e.step();
  EXPECT_EQ(e.battle.slot_shades[6 + 4], 0);
  EXPECT_EQ(e.battle.slot_shades[6 + 0], 12);
  EXPECT_EQ(queued(e.battle)[3], (MessagePart{2, 0, 60}));
  EXPECT_EQ(queued(e.battle)[4], (MessagePart{1, 0, 89}));
  const base::Rng16 before = e.battle.rng;
  e.battle.cues.clear();
  e.battle.cue_wait = 0;
  e.step();
  EXPECT_EQ(e.battle.command_ready, 1);
  EXPECT_EQ(e.battle.command, 0);
  ASSERT_TRUE(e.battle.plan);
  EXPECT_EQ(e.battle.plan->side, 0);
  EXPECT_NE(e.battle.rng, before);
}

TEST(TurnPrompt, PauseLasts25Frames) {
  Bench b;
  EXPECT_EQ(b.run(act::kPause, 11), 25);
}

}  // namespace
