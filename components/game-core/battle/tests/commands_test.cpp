/*
 * Tests the helpers that pick targets and turn command results into numbers, hit effects and
 * message parts, using the fixture's story battle 0. Target selection happens in two steps.
 * living_slots lists a side's units that are not out over a half-open slot range. slot_filter then
 * turns a flag word into a predicate, using only the first matching rule in a fixed order, and
 * filter_slots applies it. Other helpers list reserve slots, units of a kind and items the state
 * image holds. They also filter results and render numbers as digit scripts. The sprite cache
 * stores only sprites that read successfully.
 */
#include "game-core/battle/commands.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "battle-run/battle_run.hpp"
#include "fighters.hpp"
#include "formats/state_offsets.hpp"
#include "romkit/fixture.hpp"

namespace {

using game::MessagePart;
using game::SlotList;

const std::vector<std::uint8_t>& fixture() {
  // Built once on first use and shared by reference across every test in this file.
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(romkit::Revision::R1);
  return rom;
}

// The fixture's story battle 0 with the three-unit party: side 0 holds units in slots 0, 1 (the
// hero's) and 4.
game::Battle battle() {
  // Each call builds a new battle, so tests may change its units freely.
  const auto& rom = fixture();
  return game::Battle(rom, battle_run::party_image(), battle_run::story_request(rom, 0), 0, 0);
}

TEST(TargetSets, SlotFilterRulesInTheirOrder) {
  game::Battle b = battle();
  b.cursor.slot = 4;
  // Marks slot 0 with flag 0x2 and slot 4 with 0x4, and gives them sizes 1 and 2, so the flag and
  // size rules each pick a different subset.
  b.units[0][0]->flags |= 0x2;
  b.units[0][4]->flags |= 0x4;
  b.units[0][4]->size = 2;
  b.units[0][0]->size = 1;
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::size_t side;
    SlotList slots;
  };
  // When several rule bits are set, only the first rule in the order 0x10, 0x20, 0x40, 0x80,
  // 0x200, 0x100, 0x400, 0x800, 0x1000, 0x2000 applies. For example, 0x10 | 0x20 gives every
  // living slot, and the hero's slot alone only when 0x10 is absent. With no rule bit set, the
  // cursor's slot is used.
  const Case cases[] = {
      {"0x10 every living slot", 0x10 | 0x20, 0, {0, 1, 4}},
      {"0x20 the hero's slot", 0x20 | 0x40, 0, {1}},
      {"0x40 the front row", 0x40 | 0x80, 0, {0, 1}},
      {"0x80 the back row", 0x80, 0, {4}},
      {"0x200 before 0x100: flag 0x2", 0x200 | 0x100, 0, {0}},
      {"0x100 flag 0x4", 0x100, 0, {4}},
      {"0x400 not large", 0x400, 0, {0, 1}},
      {"0x800 not small", 0x800, 0, {0, 4}},
      {"0x1000 on the player's side: all but the cursor's", 0x1000, 0, {0, 1}},
      {"0x1000 on the computer's side: all", 0x1000, 1, {0, 1, 2, 4, 5}},
      {"0x2000 all but the hero's", 0x2000, 0, {0, 4}},
      {"none: the cursor's slot", 0x0, 0, {4}},
  };
  for (const Case& c : cases) {
    // The range 0 to 6 covers all six slots of the side.
    const SlotList living = game::living_slots(b.units, c.side, 0, 6);
    EXPECT_EQ(game::filter_slots(living, game::slot_filter(c.flags, b, c.side)), c.slots) << c.name;
  }
  // The hero out: rule 0x20 gives nothing, 0x2000 everything living; an out unit is never listed.
  b.units[0][1]->flags |= game::kUnitOut;
  const SlotList living = game::living_slots(b.units, 0, 0, 6);
  EXPECT_EQ(living, (SlotList{0, 4}));
  EXPECT_TRUE(game::filter_slots(living, game::slot_filter(0x20, b, 0)).empty());
  EXPECT_EQ(game::filter_slots(living, game::slot_filter(0x2000, b, 0)), (SlotList{0, 4}));
  b.cursor.slot = 0;
  EXPECT_EQ(game::filter_slots(living, game::slot_filter(0x1000, b, 0)), (SlotList{4}));

  // Each given slot becomes one result on side 1 with flags 1 and kind 3.
  EXPECT_EQ(game::pending_results(std::vector<std::size_t>{2, 5}, 1),
            (std::vector<game::ResultEntry>{{.target = {1, 2}, .flags = 1, .kind = 3},
                                            {.target = {1, 5}, .flags = 1, .kind = 3}}));
}

TEST(TargetSets, ReserveKindsAndItems) {
  game::Battle b = battle();
  // Unit 1 (slot 4, character 1) is out; the hero's unit stands in slot 1.
  b.units[0][4]->flags |= game::kUnitOut;
  // With flags 0 only the hero's slot is offered. With 0x2000 the slots whose unit is out are
  // offered, and once slot 0 is emptied it is offered as well.
  EXPECT_EQ(game::callable_reserve_slots(b, 0x0, 0, 6), (SlotList{1}));     // the hero's
  EXPECT_EQ(game::callable_reserve_slots(b, 0x2000, 0, 6), (SlotList{4}));  // others whose slot is out
  b.units[0][0].reset();
  EXPECT_EQ(game::callable_reserve_slots(b, 0x2000, 0, 6), (SlotList{0, 4}));

  EXPECT_EQ(game::slots_of_kind(b.units, 1, 0, 6, 60), (SlotList{0, 4}));
  // The range end is exclusive: 1 to 4 excludes slot 4, which holds the only kind-60 unit besides
  // slot 0.
  EXPECT_EQ(game::slots_of_kind(b.units, 1, 1, 4, 60), (SlotList{}));

  std::vector<std::uint8_t> image(formats::state::kItemCounts + 7, 0);
  // Item counts are 0, 1, 2, 0, 1, 2, 0, so items 1, 2, 4 and 5 are owned within the exclusive
  // range 0 to 6.
  for (std::size_t i = 0; i < 7; ++i) image[formats::state::kItemCounts + i] = static_cast<std::uint8_t>(i % 3);
  EXPECT_EQ(game::owned_battle_items(image, 0, 6), (std::vector<std::uint8_t>{1, 2, 4, 5}));  // never item 6
  // With the image cut after item 4's count, item 5 can no longer be read and is dropped.
  image.resize(formats::state::kItemCounts + 5);
  EXPECT_EQ(game::owned_battle_items(image, 0, 6), (std::vector<std::uint8_t>{1, 2, 4}));
}

TEST(TargetSets, ResultFilters) {
  const std::vector<game::ResultEntry> results{
      {.target = {1, 0}, .amount = 120 * 65536 + 30000, .flags = 0x1},
      {.target = {1, 1}, .flags = 0x0},
      {.target = {1, 2}, .amount = 20000 * 65536, .flags = 0x1 | 0x8 | 0x8000},
      {.target = {0, 3}, .amount = 120, .flags = 0x1 | 0x4, .kind = 3},
      {.target = {0, 4}, .amount = -5 * 65536, .flags = 0x1},
  };
  const auto targets = [](const std::vector<game::ResultEntry>& rs) {
    std::vector<std::uint64_t> out;
    for (const auto& r : rs) out.push_back(r.target.slot);
    return out;
  };
  // Outcomes 1 and 3 both select the entry carrying flags 0x8 and 0x8000; outcome 2 selects the
  // one carrying 0x4.
  EXPECT_EQ(targets(game::results_with_outcome(results, 1)), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(targets(game::results_with_outcome(results, 2)), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(targets(game::results_with_outcome(results, 3)), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(targets(game::hit_results(results)), (std::vector<std::uint64_t>{0, 2, 3, 4}));
  // Damage by its whole part, a restore of 120 as 120, at most 9,999 and at least 0; a miss none.
  std::vector<std::uint16_t> values;
  for (const auto& n : game::collect_damage_numbers(results)) values.push_back(n.value);
  // 120 × 65536 + 30000 shows its whole part, 120. 20000 × 65536 is capped at 9999. The kind-3
  // entry's 120 is taken as it stands, and -5 × 65536 rises to 0. The entry without flag 0x1
  // yields no number.
  EXPECT_EQ(values, (std::vector<std::uint16_t>{120, 9999, 120, 0}));
  // Hit effects: one per landed result in the first variant, or one per result in the given one,
  // each fresh with its first step's frames (at least 1).
  const auto hits = game::animations_for_hits(results, 2, 5);
  EXPECT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[1], (game::HitEffect{.target = {1, 2}, .kind = 2, .step_left = 5}));
  const auto all = game::animations_for_results(results, game::kHitFlash, 0, true);
  EXPECT_EQ(all.size(), results.size());
  EXPECT_EQ(all[1], (game::HitEffect{.target = {1, 1}, .kind = game::kHitFlash, .step_left = 1, .variant = true}));
}

std::vector<std::uint16_t> scripts(const std::vector<MessagePart>& parts) {
  std::vector<std::uint16_t> out;
  for (const MessagePart& p : parts) {
    EXPECT_EQ(p.selector, 1);
    out.push_back(p.script);
  }
  return out;
}

TEST(TargetSets, NumberParts) {
  constexpr std::uint16_t kMinus = 0x69;
  constexpr std::uint16_t kPlus = 0x68;
  constexpr std::uint16_t kBlank = 0x6A;
  const auto d = [](std::uint16_t digit) { return static_cast<std::uint16_t>(0x5E + digit); };
  struct Case {
    std::int32_t number;
    std::uint8_t width;
    std::uint8_t style;
    std::vector<std::uint16_t> parts;
  };
  // The magnitude is capped at 9,999,999 and then only the last `width` positions are kept (1234
  // at width 2 gives 34). A sign comes ahead of those positions, and style 0x1 drops leading
  // blanks. Style 0x2 pads with zeros, and 0x4 adds a plus sign. A width of 0 gives no parts.
  const Case cases[] = {
      {-45, 4, 0, {kMinus, kBlank, kBlank, d(4), d(5)}},
      {0, 3, 0x1, {d(0)}},
      {7, 3, 0x2, {d(0), d(0), d(7)}},
      {305, 5, 0x4 | 0x1, {kPlus, d(3), d(0), d(5)}},
      {12345678, 7, 0x1, {d(9), d(9), d(9), d(9), d(9), d(9), d(9)}},
      {1234, 2, 0x1, {d(3), d(4)}},  // only the last two positions
      {INT32_MIN, 9, 0x1, {kMinus, d(9), d(9), d(9), d(9), d(9), d(9), d(9)}},
      {5, 0, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scripts(game::number_parts(c.number, c.width, c.style)), c.parts) << c.number << " " << +c.width;
  }
}

TEST(TargetSets, SpriteCache) {
  game::VorakSpriteCache cache;
  const auto first = game::cached_vorak_sprite(cache, fixture(), 15);
  const auto read = extraction::read_vorak_sprite(fixture(), 15);
  ASSERT_EQ(first.has_value(), read.has_value());
  // A successful read is stored once under its kind; the second lookup leaves the size unchanged.
  EXPECT_EQ(cache.size(), read ? 1u : 0u);
  EXPECT_EQ(game::cached_vorak_sprite(cache, fixture(), 15), first);
  EXPECT_EQ(cache.size(), read ? 1u : 0u);
  // A kind without a sprite caches nothing.
  const std::vector<std::uint8_t> empty(0x200, 0);
  game::VorakSpriteCache none;
  EXPECT_FALSE(game::cached_vorak_sprite(none, empty, 15));
  EXPECT_TRUE(none.empty());
}

}  // namespace
