#include <gtest/gtest.h>

#include <limits>

#include "formats/state_offsets.hpp"
#include "game-core/battle/battle.hpp"
#include "test_numbers.hpp"
#include "turn_bench.hpp"

namespace {

namespace st = formats::state;
using game::BattleAction;
using turn_bench::Bench;

using battle_test::kA;
using battle_test::kB;
// The item use at stage 7 with A pressed on `slot`, for an item of `kind`.
game::Battle& use_on(Bench& t, std::size_t slot, std::uint8_t kind) {
  auto& b = t.battle;
  b.item_kind = kind;
  b.item_target = slot;
  b.buttons = kA;
  b.previous_buttons = 0;
  b.action = b.use_item(7);
  return b;
}

TEST(Items, KindsOnAUnit) {
  struct Case {
    std::uint8_t kind;
    std::int32_t below;  // HP below the maximum (negative: above it)
    std::uint16_t flags;
    std::int32_t gain;
    std::uint16_t flags_after;
  };
  for (const Case& c : {Case{0, 100, 0, 100, 0}, Case{0, 400, 0, 300, 0}, Case{1, 400, 0, 150, 0},
                        Case{2, 400, 0, 50, 0}, Case{5, 1000, 0, -1, 0}, Case{0, -5, 0, 0, 0},
                        Case{3, 100, 0x4000, 0, 0}, Case{3, 100, 0, 0, 0}, Case{4, 100, 0x4000, 0, 0}}) {
    Bench t;
    auto& u = *t.battle.units[0][0];
    u.max_hp = 900;
    u.hp = u.max_hp - c.below;
    u.flags = static_cast<std::uint16_t>((u.flags & ~0x4000) | c.flags);
    t.battle.state_image[st::kItemCounts + c.kind] = 2;
    auto& b = use_on(t, 0, c.kind);
    EXPECT_EQ(b.action.stage, 8) << int{c.kind};
    const std::int32_t gain = c.gain < 0 ? u.max_hp / 2 : c.gain;
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_EQ(b.results[0].amount, gain) << int{c.kind} << " " << c.below;
    EXPECT_EQ(b.results[0].kind, game::kResultHealed);
    EXPECT_EQ(u.flags & 0x4000, c.flags_after) << int{c.kind};
    if (c.kind == 4) {
      EXPECT_EQ(u.hp, u.max_hp);
    }
    // The item is used in every case.
    EXPECT_EQ(b.state_image[st::kItemCounts + c.kind], 1) << int{c.kind};
  }
}

TEST(Items, SaturatesAndUsesUpOnAnEmptySlot) {
  Bench t;
  auto& u = *t.battle.units[0][0];
  u.max_hp = 0x7FFFFFFF;
  u.hp = 0x7FFFFF00;
  t.battle.state_image[st::kItemCounts + 0] = 1;
  use_on(t, 0, 0);
  EXPECT_EQ(u.hp, 0x7FFFFFFF);
  // A broken image's negative maximum makes the half-maximum item a loss; it stops at the lowest
  // value instead of wrapping round to a large HP.
  Bench low;
  auto& n = *low.battle.units[0][0];
  n.max_hp = std::numeric_limits<std::int32_t>::min();
  n.hp = n.max_hp;
  low.battle.state_image[st::kItemCounts + 5] = 1;
  auto& lb = use_on(low, 0, 5);
  EXPECT_EQ(n.hp, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(lb.results[0].amount, 0);
  // An empty slot: nothing changes and gains 0, but the item is gone; the stock stays at 0.
  Bench e;
  e.battle.units[0][3].reset();
  e.battle.state_image[st::kItemCounts + 2] = 0;
  auto& b = use_on(e, 3, 2);
  EXPECT_EQ(b.results[0].amount, 0);
  EXPECT_EQ(b.state_image[st::kItemCounts + 2], 0);
}

TEST(Items, ListSkipsKindSixAndAnEmptyStockOnlyCancels) {
  Bench t;
  auto& b = t.battle;
  for (std::size_t k = 0; k < 7; ++k) b.state_image[st::kItemCounts + k] = 0;
  b.state_image[st::kItemCounts + 1] = 3;
  b.state_image[st::kItemCounts + 6] = 9;
  b.use_item(2);
  EXPECT_EQ(b.held_items, (std::vector<std::uint8_t>{1}));
  for (std::size_t k = 0; k < 7; ++k) b.state_image[st::kItemCounts + k] = 0;
  b.state_image[st::kItemCounts + 6] = 9;
  b.use_item(2);
  EXPECT_TRUE(b.held_items.empty());
  // A with an empty list goes back to the list; B cancels.
  b.action = BattleAction{.kind = game::battle_action::kItemUse, .stage = 5};
  b.runners[0].registers()[0] = 1;
  b.runners[0].registers()[1] = 0;
  b.item_answer();
  EXPECT_EQ(b.action.stage, 5);  // stage 4 ran at once and waits again
  b.runners[0].registers()[0] = 0;
  b.item_answer();
  EXPECT_EQ(b.action.stage, 0);
  b.action = b.use_item(b.action.stage);
  EXPECT_EQ(b.item_used, 0);
}

TEST(Items, CursorMoves) {
  // Living player slots 0, 1 and 4 (slot 3 emptied); the slots tried in order.
  struct Case {
    std::uint64_t from;
    std::uint16_t pressed;
    std::uint64_t to;
  };
  const std::vector<Case> cases{
      {0, 1u << 3, 4},                                                                   // right: 3 empty, then 4
      {1, 1u << 3, 4}, {4, 1u << 2, 1}, {4, 1u << 0, 4},                                 // up: 3 empty
      {0, 1u << 1, 1}, {1, 1u << 1, 1},                                                  // down: 2 empty
      {1, 1u << 0, 0}, {0, 1u << 2, 0}, {4, 1u << 1, 4}, {0, (1u << 0) | (1u << 3), 0},  // up first: nothing above 0
  };
  for (const Case& c : cases) {
    Bench t;
    auto& b = t.battle;
    b.units[0][2].reset();
    b.units[0][3].reset();
    b.units[0][5].reset();
    std::uint64_t target = c.from;
    b.buttons = c.pressed;
    b.previous_buttons = 0;
    b.move_target_cursor(target);
    EXPECT_EQ(target, c.to) << c.from << " " << c.pressed;
    EXPECT_TRUE(b.cursor.shown);
    EXPECT_EQ(b.cursor.slot, c.to);
  }
}

TEST(Items, ThroughTheRoundPhases) {
  // Phase 22 starts the use at stage 2; the list, A on kind 0, A on the first slot, the heal and its
  // message, then the turn ends at phase 30.
  Bench t;
  auto& b = t.battle;
  b.state_image[st::kItemCounts + 0] = 2;
  auto& u = *b.units[0][0];
  u.hp = u.max_hp - 120;
  b.phase = 22;
  int guard = 0;
  bool chose_kind = false;
  while (b.phase != 30 && b.phase != 12 && guard++ < 3000) {
    platform::ButtonSet held;
    const bool listing = b.pending && b.pending->selector == 0 && b.pending->script == 15 &&
                         b.runners[0].wait() == game::ScriptWait::Choice;
    const bool aiming = b.action.kind == game::battle_action::kItemUse && b.action.stage == 7;
    const bool waiting = b.message_wait.state == 3;
    if ((listing || aiming || waiting) && (guard % 2) == 0) held.insert(platform::buttons::a);
    if (listing) chose_kind = true;
    t.step(held);
  }
  EXPECT_TRUE(chose_kind);
  EXPECT_EQ(b.phase, 30);
  EXPECT_EQ(u.hp, u.max_hp);
  EXPECT_EQ(b.state_image[st::kItemCounts + 0], 1);
  EXPECT_EQ(b.item_used, 2);  // read and set back by phase 23
}

}  // namespace
