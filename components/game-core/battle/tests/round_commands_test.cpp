#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "formats/state_offsets.hpp"
#include "game-core/battle/battle.hpp"
#include "turn_bench.hpp"

namespace {

using game::BattleAction;
using game::CueKind;
using game::MessagePart;
using turn_bench::Bench;

// The fixed battle: the player's units in slots 0 (the chosen unit), 1 (the hero) and 4; the
// enemies in 0, 1, 2, 4 and 5. Player 4 has flag 0x02, enemy 5 flag 0x04; player 0 is small (size 0),
// enemy 2 large, every other unit size 1. The player's units are 100 HP below their maxima, no EP.
constexpr std::array<std::pair<std::size_t, std::size_t>, 8> kPlaces{
    {{0, 0}, {0, 1}, {0, 4}, {1, 0}, {1, 1}, {1, 2}, {1, 4}, {1, 5}}};

void set_up(game::Battle& b) {
  for (const auto& [side, slot] : kPlaces) {
    ASSERT_TRUE(b.units[side][slot]) << side << "/" << slot;
    auto& u = *b.units[side][slot];
    u.size = 1;
    u.statuses.clear();
    u.round_flags = 0;
    if (side == 0) {
      u.hp = u.max_hp - 100;
      u.ep = 0;
    }
  }
  b.units[0][0]->size = 0;
  b.units[1][2]->size = 2;
  b.units[0][4]->flags |= 0x02;
  b.units[1][5]->flags |= 0x04;
  b.units[0][1]->flags |= 0x4000;
  b.command_target = 0;
  b.round_rules = 0;
}

TEST(RoundCommands, EveryNumberOnOneBattle) {
  struct Case {
    std::uint8_t number;
    std::uint16_t rules;
    std::array<std::uint16_t, 8> round_flags;  // in the order of kPlaces
    std::array<std::size_t, 8> modifiers;
  };
  constexpr std::array<std::uint16_t, 8> none{};
  constexpr std::array<std::size_t, 8> zero{};
  const std::vector<Case> cases{
      {0, 0x01, none, zero},
      {1, 0x04, none, zero},
      {2, 0x02, none, zero},
      {3, 0, {0, 1, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 0, 0, 0, 0, 0}},
      {4, 0, none, zero},
      {5, 0, none, zero},
      {6, 0, {0, 0, 1, 0, 0, 0, 0, 0}, zero},
      {7, 0, {0, 0, 0, 0, 0, 0, 0, 1}, zero},
      {8, 0, {0, 1, 1, 1, 1, 1, 1, 1}, zero},
      {9, 0x20, none, zero},
      {10, 0x40, none, zero},
      {11, 0, {1, 0, 0, 0, 0, 0, 1, 1}, zero},
      {12, 0, {0, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}},
      {13, 0, {0, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}},
      {14, 0, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 1}},
      {15, 0x08, none, zero},
      {16, 0x10, none, zero},
      {17, 0, {1, 1, 1, 1, 1, 0, 1, 1}, zero},
      {18, 0, {0, 1, 1, 1, 1, 1, 1, 1}, zero},
      {19, 0, none, zero},
      {20, 0, {0, 1, 0, 0, 0, 0, 0, 0}, zero},
      {21, 0, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0, 0, 0}},
      {22, 0, {1, 1, 1, 0, 0, 0, 0, 0}, zero},
      {23, 0, {2, 0, 0, 0, 0, 0, 0, 0}, zero},
      {24, 0, none, {2, 2, 2, 0, 0, 0, 0, 0}},
      {25, 0, none, {1, 1, 1, 1, 1, 1, 1, 1}},
      {26, 0, none, {1, 1, 1, 1, 1, 1, 1, 1}},
      {27, 0, {8, 8, 8, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 1}},
      {28, 0, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 1}},
      {29, 0, none, {1, 1, 1, 0, 0, 0, 0, 0}},
      {30, 0, none, {2, 2, 2, 0, 0, 0, 0, 0}},
      {31, 0, {4, 0, 0, 0, 0, 0, 0, 0}, zero},
      {32, 0, {4, 4, 4, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}},
      {200, 0, {4, 4, 4, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bench t;
    auto& b = t.battle;
    set_up(b);
    EXPECT_EQ(b.apply_command(c.number), std::nullopt) << int{c.number};
    EXPECT_EQ(b.round_rules, c.rules) << int{c.number};
    for (std::size_t i = 0; i < kPlaces.size(); ++i) {
      const auto& u = *b.units[kPlaces[i].first][kPlaces[i].second];
      EXPECT_EQ(u.round_flags, c.round_flags[i]) << int{c.number} << " place " << i;
      EXPECT_EQ(u.statuses.size(), c.modifiers[i]) << int{c.number} << " place " << i;
    }
  }
}

TEST(RoundCommands, ModifiersHealsAndEnergy) {
  Bench t;
  auto& b = t.battle;
  set_up(b);
  b.apply_command(3);
  const game::StatusEntry first = b.units[0][0]->statuses[0];
  EXPECT_EQ(first, (game::StatusEntry{.effect = 17, .amount = 100, .source_part = 0, .kind = 1, .turns = 1}));
  EXPECT_EQ(b.units[0][0]->statuses[3].effect, 2049);

  set_up(b);
  b.apply_command(14);
  EXPECT_EQ(b.units[1][0]->statuses[0], (game::StatusEntry{.effect = 258, .amount = 50, .kind = 0, .turns = 1}));

  // 19: a quarter of the maximum, not past it.
  set_up(b);
  const std::int32_t max = b.units[0][0]->max_hp;
  b.apply_command(19);
  EXPECT_EQ(b.units[0][0]->hp, std::min(max, max - 100 + (max >> 2)));
  // ... and a unit above its maximum keeps its HP.
  set_up(b);
  b.units[0][0]->hp = max + 7;
  b.apply_command(19);
  EXPECT_EQ(b.units[0][0]->hp, max + 7);

  // 20: every player unit whole and free to act.
  set_up(b);
  b.apply_command(20);
  EXPECT_EQ(b.units[0][1]->hp, b.units[0][1]->max_hp);
  EXPECT_EQ(b.units[0][1]->flags & 0x4000, 0);

  // 21: the hero whole and free to act, the chosen unit untouched but sitting out.
  set_up(b);
  b.apply_command(21);
  EXPECT_EQ(b.units[0][1]->hp, b.units[0][1]->max_hp);
  EXPECT_EQ(b.units[0][1]->flags & 0x4000, 0);
  EXPECT_EQ(b.units[0][0]->hp, b.units[0][0]->max_hp - 100);

  // 22: half the chosen unit's maximum EP, saturating.
  set_up(b);
  b.units[0][0]->max_ep = 41;
  b.apply_command(22);
  EXPECT_EQ(b.units[0][0]->ep, 20);
  b.units[0][0]->ep = 0x7FFFFFF0;
  b.units[0][0]->max_ep = 0x7FFFFFFF;
  b.apply_command(22);
  EXPECT_EQ(b.units[0][0]->ep, 0x7FFFFFFF);
}

TEST(RoundCommands, RefusalsAreUsedUp) {
  struct Case {
    std::uint8_t number;
    std::uint8_t refusal;
  };
  for (const Case& c :
       {Case{3, 1}, Case{4, 1}, Case{20, 1}, Case{21, 1}, Case{5, 2}, Case{12, 4}, Case{13, 4}, Case{14, 4}}) {
    Bench t;
    auto& b = t.battle;
    set_up(b);
    // The hero out; character 0 out of the formation; the back row empty.
    b.units[0][1]->flags |= game::kUnitOut;
    b.state_image[formats::state::formation_at(1)] = 255;
    b.state_image[formats::state::formation_at(1) + 1] = 255;
    b.units[0][4].reset();
    b.deck_commands = {c.number, 9, c.number, 255, 255, 255};
    b.command_id = c.number;
    const BattleAction next = b.run_command_flow(BattleAction{.kind = 9});
    EXPECT_EQ(next.kind, 11u) << int{c.number};
    EXPECT_EQ(next.stage, c.refusal) << int{c.number};
    // Only the first of the two is used up.
    EXPECT_EQ(b.deck_commands, (std::array<std::uint8_t, 6>{255, 9, c.number, 255, 255, 255})) << int{c.number};
    if (c.number == 21) {
      EXPECT_EQ(b.units[0][0]->round_flags, 1);  // the chosen unit sits out all the same
    }
    b.cues.clear();
    EXPECT_EQ(b.run_command_flow(next).kind, 12u);
    ASSERT_EQ(b.cues.size(), 5u);
    EXPECT_EQ(b.cues[2].part, (MessagePart{1, 0, static_cast<std::uint16_t>(52 + c.refusal)}));
    EXPECT_EQ(b.run_command_flow(BattleAction{.kind = 12}).kind, 24u);
  }
  // With a back row its units sit out before the front row's modifiers are given.
  Bench t;
  set_up(t.battle);
  EXPECT_EQ(t.battle.apply_command(12), std::nullopt);
  EXPECT_EQ(t.battle.units[0][4]->round_flags, 1);
}

TEST(RoundCommands, PresentationStages) {
  struct Case {
    std::array<std::uint32_t, 2> flags;
    std::vector<std::uint32_t> kinds;
    bool effects;
  };
  const std::vector<Case> cases{
      // No flags: only the messages.
      {{0, 0}, {15, 16, 22, 16, 22, 23, 25}, false},
      // A heal on the chosen unit, then a hit on every enemy.
      {{0x02000001, 0x04000010}, {15, 16, 17, 22, 16, 17, 22, 23, 25}, true},
      // Once per side.
      {{0x80000014, 0}, {15, 16, 17, 18, 17, 22, 16, 22, 23, 25}, true},
      // Destruction of the player's empty back row: nothing landed, the stage moves on.
      {{0x10000081, 0}, {15, 16, 19, 17, 22, 16, 22, 23, 25}, false},
  };
  for (const Case& c : cases) {
    Bench t;
    auto& b = t.battle;
    set_up(b);
    b.units[0][4].reset();
    b.command_id = 7;
    b.command_defs[7].stage_flags = c.flags;
    bool any = false;
    BattleAction a{.kind = 15};
    std::vector<std::uint32_t> kinds;
    for (int i = 0; i < 2000 && a.kind != game::battle_action::kFinished; ++i) {
      if (kinds.empty() || kinds.back() != a.kind) kinds.push_back(a.kind);
      any = any || b.hit_effects.has_value();
      b.cues.clear();
      a = b.run_command_flow(a);
    }
    EXPECT_EQ(kinds, c.kinds) << std::hex << c.flags[0];
    EXPECT_EQ(any, c.effects) << std::hex << c.flags[0];
    EXPECT_EQ(b.command_given, 1);
  }
}

TEST(RoundCommands, DestructionAndReserve) {
  Bench t;
  auto& b = t.battle;
  set_up(b);
  // Destroy every enemy: HP 0, leaving, then out once the flashes end.
  b.command_id = 3;
  b.command_defs[3].stage_flags = {0x10000010, 0};
  BattleAction a{.kind = 16};
  while (a.kind != 22) {
    b.cues.clear();
    a = b.run_command_flow(a);
  }
  for (const auto& p : b.units[1]) {
    if (p) {
      EXPECT_EQ(p->hp, 0);
      EXPECT_TRUE(p->out());
    }
  }
  // The hero's reserve unit back into its slot, its effect copied for drawing at once.
  set_up(b);
  b.units[0][1].reset();
  b.unit_sprites[0][1].reset();
  b.build_command_targets(0x08000000, 0);
  ASSERT_TRUE(b.units[0][1]);
  EXPECT_EQ(b.units[0][1]->pilot, 0);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_EQ(b.results[0].target, (game::UnitRef{0, 1}));
  // The others' reserve units with their bonuses doubled.
  b.units[0][0]->flags |= game::kUnitOut;
  auto& kept = *b.reserve_units[0];
  kept.hp_bonus = 3;
  kept.speed_bonus = 5;
  kept.defence_bonus = 0x4001;  // doubled within its 16 bits
  kept.power_bonus = -9;
  kept.accuracy_bonus = 11;
  b.build_command_targets(0x08002020, 0);
  EXPECT_FALSE(b.units[0][0]->out());
  const auto& back = *b.units[0][0];
  EXPECT_EQ((std::array<std::int16_t, 5>{back.hp_bonus, back.speed_bonus, back.defence_bonus, back.power_bonus,
                                         back.accuracy_bonus}),
            (std::array<std::int16_t, 5>{3, 10, static_cast<std::int16_t>(0x8002), -18, 22}));
  EXPECT_EQ(b.reserve_units[0]->speed_bonus, 5);  // the reserve keeps its own
  EXPECT_EQ(b.units[0][1]->pilot, 0);  // the hero's slot is not among them
}

TEST(RoundCommands, RetreatMovesOntoAnOutUnit) {
  // The move before a reserve stage can put a front-row unit on an out unit left in the back row;
  // the out unit is dropped.
  Bench t;
  auto& b = t.battle;
  set_up(b);
  b.units[1][4]->flags |= game::kUnitOut;
  const std::uint16_t front_kind = b.units[1][1]->kind;
  b.row_advanced[1] = 1;
  b.command_id = 2;
  b.command_defs[2].stage_flags = {0x08000000, 0};
  BattleAction a = b.run_command_flow(BattleAction{.kind = 16});
  EXPECT_EQ(a.kind, 0u);
  for (int i = 0; i < 20 && a.kind == 0; ++i) a = b.run_command_flow(a);
  EXPECT_EQ(a.kind, 1u);
  a = b.run_command_flow(a);
  EXPECT_EQ(b.row_advanced[1], 0);
  ASSERT_TRUE(b.units[1][4]);
  EXPECT_EQ(b.units[1][4]->kind, front_kind);
  EXPECT_FALSE(b.units[1][4]->out());
}

TEST(RoundCommands, ListAndDescription) {
  Bench t;
  auto& b = t.battle;
  b.deck_commands = {4, 255, 12, 255, 255, 255};
  b.command_cursor = 0;
  b.show_command_description();
  ASSERT_EQ(b.cues.size(), 4u);
  EXPECT_EQ(b.cues[2].part, (MessagePart{6, 0, 114}));
  b.cues.clear();
  b.show_command_description();  // already shown
  EXPECT_TRUE(b.cues.empty());
  b.command_cursor = 1;
  b.show_command_description();
  EXPECT_EQ(b.cues.size(), 2u);
  EXPECT_EQ(b.command_shown, 0);
  b.cues.clear();
  b.queue_command_list();
  std::vector<MessagePart> parts;
  for (std::size_t i = 0; i < b.cues.size(); ++i) {
    if (b.cues[i].kind == CueKind::Message && b.cues[i].part.selector != 0) parts.push_back(b.cues[i].part);
  }
  ASSERT_GE(parts.size(), 7u);
  EXPECT_EQ(parts[0], (MessagePart{1, 0, 95}));
  EXPECT_EQ(parts[2], (MessagePart{6, 0, 81}));
  EXPECT_EQ(parts[3], (MessagePart{1, 0, 0}));
  EXPECT_EQ(parts[6], (MessagePart{1, 0, 35}));
}

TEST(RoundCommands, OrderAnswer) {
  struct Case {
    std::uint16_t r0;
    std::uint16_t r1;
    std::uint32_t next;
  };
  // The answer continues the flow at once: cancel at 24 (then 25), a command that needs a target at 7
  // (then 8), one that does not at 9 (then 10), an empty row or a cursor move at 5 (then 6).
  for (const Case& c : {Case{0, 0, 25}, Case{1, 0, 8}, Case{1, 2, 10}, Case{1, 1, 6}, Case{1, 9, 6}, Case{64, 2, 6}}) {
    Bench t;
    auto& b = t.battle;
    set_up(b);
    b.deck_commands = {4, 255, 12, 255, 255, 255};
    b.command_defs[4].head = 0x100;  // needs a target
    b.command_defs[12].head = 0;
    b.action = BattleAction{.kind = 6};
    b.runners[0].registers()[0] = c.r0;
    b.runners[0].registers()[1] = c.r1;
    b.order_answer();
    EXPECT_EQ(b.action.kind, c.next) << c.r0 << " " << c.r1;
  }
}

}  // namespace
