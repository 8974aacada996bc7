/*
 * Tests for the end of a battle. Each test puts a Battle, usually from turn_bench::Bench, into a
 * chosen `ending_step` with its outcome, money, experience, stat points or request already set. It
 * then calls `run_ending_step`, `draw_reward`, `take_stat_point` or a message queuer once or in a
 * loop. Results are checked in three places: the step it moves to, the bytes of `state_image`, and
 * the sounds and cues it queued. Message parts are read out of the cue list and grouped into
 * boxes. Reward tests read a patched copy of the fixture ROM, while the Battle itself is built on
 * the plain fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/bytes.hpp"
#include "battle-run/battle_run.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/ending.hpp"
#include "romkit/fixture.hpp"
#include "romkit/world.hpp"
#include "turn_bench.hpp"

namespace {

namespace st = formats::state;
using game::BattleCue;
using game::BattleOutcome;
using game::CueKind;
using game::MessagePart;

// ROM offsets that reward_rom writes over. There are 40 reward-code bytes: round rule 0x01 reads
// index 0, and area 10 reads index 20. There are fifteen two-byte level-scaled bases, and the
// enemy table whose first record is T1 (0, 0).
constexpr std::size_t kRewardCodes = 0x66BB10;
constexpr std::size_t kLevelScaled = 0x66BB38;
constexpr std::size_t kEnemyTable = 0x67664C;  // T1, 896 bytes a group, 28 an enemy

// A part with first field 1 and the number as its script. Digits are scripts 0x5E to 0x67, so
// subtracting 0x5E from a shown digit gives back its value.
MessagePart text(std::uint16_t n) { return MessagePart{1, 0, n}; }
MessagePart digit(std::uint16_t d) { return MessagePart{1, 0, static_cast<std::uint16_t>(0x5E + d)}; }
constexpr MessagePart kBlank{1, 0, 106};

// Only Message cues count; WaitFrames, StatPoint and other kinds are skipped. A `from` at or past
// the end gives an empty list.
std::vector<MessagePart> messages(const game::Battle& b, std::size_t from = 0) {
  std::vector<MessagePart> out;
  for (std::size_t i = from; i < b.cues.size(); ++i) {
    if (b.cues[i].kind == CueKind::Message) out.push_back(b.cues[i].part);
  }
  return out;
}

// The parts between each battle-menu 7 and 5: the contents of the message boxes.
std::vector<std::vector<MessagePart>> boxes(const game::Battle& b) {
  std::vector<std::vector<MessagePart>> out;
  // `open` becomes true only right after emplace_back, so `out.back()` always exists when a part
  // is added. Parts before the first opener are dropped. A 5 with no open box does nothing. A
  // second 7 without a 5 starts a new box.
  bool open = false;
  for (const MessagePart& p : messages(b)) {
    if (p == MessagePart{0, 0, 7}) {
      out.emplace_back();
      open = true;
    } else if (p == MessagePart{0, 0, 5}) {
      open = false;
    } else if (open) {
      out.back().push_back(p);
    }
  }
  return out;
}

// An offset the image cannot cover reads as 0 through value_or, which lets tests on truncated
// images compare against 0.
std::uint32_t u32(const game::Battle& b, std::size_t at) { return base::ByteReader(b.state_image).u32(at).value_or(0); }
std::uint16_t u16(const game::Battle& b, std::size_t at) { return base::ByteReader(b.state_image).u16(at).value_or(0); }
std::uint8_t u8(const game::Battle& b, std::size_t at) { return base::ByteReader(b.state_image).u8(at).value_or(0); }

// A copy of the fixture with reward codes, level-scaled bases and one T1 enemy (group 0, index 0)
// whose drops are: entry 0 flagged with part 12, entry 1 unflagged, entry 2 flagged with no part.
std::vector<std::uint8_t> reward_rom(std::uint8_t code) {
  std::vector<std::uint8_t> rom = turn_bench::fixture();
  // Grows the copy only if the fixture is too short to hold the enemy record being written.
  rom.resize(std::max<std::size_t>(rom.size(), kEnemyTable + 64));
  // Every code byte gets the same value, so the test result does not depend on which index the
  // round rules or area make the draw read.
  for (std::size_t i = 0; i < 40; ++i) rom[kRewardCodes + i] = code;
  for (std::size_t k = 0; k < 15; ++k) {
    rom[kLevelScaled + 2 * k] = static_cast<std::uint8_t>(k + 1);
    // Entry 14 reads as 0x1000 + 15, the value whose product with the level the level-scaled test
    // checks against 16 bits.
    rom[kLevelScaled + 2 * k + 1] = k == 14 ? 0x10 : 0;
  }
  std::uint8_t* enemy = &rom[kEnemyTable];
  // Clears the whole 28-byte record first, so fixture bytes cannot leak into fields the lines
  // below leave unset.
  std::fill(enemy, enemy + 28, 0);
  enemy[0] = 33;  // kind
  enemy[4] = 1;
  enemy[6] = 12;
  enemy[7] = 0;
  enemy[10] = 40;
  enemy[11] = 0;
  enemy[12] = 0;
  enemy[13] = 1;
  enemy[14] = 0xFF;
  enemy[15] = 0xFF;
  return rom;
}

// An encounter whose slot 2 holds T1 (0, 0); reward candidates 5 (kind 0) and 255 (kind 1).
game::Battle encounter_battle() {
  auto request = battle_run::encounter_request(1, 3);
  // Zeroes request bytes 13 and 14, slot 2's pair, to name group 0, index 0: the record reward_rom
  // writes at kEnemyTable.
  request.bytes[1 + 4 + 4 * 2] = 0;
  request.bytes[1 + 5 + 4 * 2] = 0;
  request.bytes[33] = 5;
  request.bytes[34] = 255;
  // Built on the unpatched fixture; tests pass reward_rom's bytes to `draw_reward` separately.
  return game::Battle(turn_bench::fixture(), battle_run::party_image(0), request, 0, 0);
}

TEST(Ending, PresentEncounterEntriesSkipEmptySlots) {
  extraction::EncounterEntry entry;
  for (std::size_t s = 0; s < 6; ++s) entry.bytes[5 + 4 * s] = 0xFF;
  EXPECT_TRUE(game::present_encounter_entries(entry).empty());
  // 0 and 254 both count as present while 0xFF does not, and the present slots come back in
  // ascending order.
  entry.bytes[5 + 4 * 1] = 0;
  entry.bytes[5 + 4 * 4] = 254;
  EXPECT_EQ(game::present_encounter_entries(entry), (std::vector<std::size_t>{1, 4}));
}

TEST(Ending, OutcomesChooseTheirPath) {
  struct Case {
    BattleOutcome outcome;
    std::uint8_t next;
    std::vector<std::uint16_t> sounds;
  };
  // From step 1, Won goes to step 2 with sound 51, Lost to step 11 in silence, and Retreated to
  // step 12 with sound 83.
  for (const Case& c : {Case{BattleOutcome::Won, 2, {51}}, Case{BattleOutcome::Lost, 11, {}},
                        Case{BattleOutcome::Retreated, 12, {83}}}) {
    turn_bench::Bench b;
    b.battle.outcome = c.outcome;
    b.battle.ending_step = 1;
    b.battle.run_ending_step(turn_bench::fixture());
    EXPECT_EQ(b.battle.ending_step, c.next);
    EXPECT_EQ(b.battle.take_sounds(), c.sounds);
  }
}

TEST(Ending, MoneyIsDoubledSaturatedAndCapped) {
  struct Case {
    std::uint32_t won;
    std::uint16_t rules;
    std::uint32_t purse;
    std::uint32_t after;
    std::uint32_t paid;
    std::vector<MessagePart> shown;
  };
  // Worked cases. Rule 0x2 doubles 3,000,000 to 6,000,000 paid, and 5,000,000 + 6,000,000 is
  // capped at 9,999,999. Doubling 0x80000000 saturates at 0xFFFFFFFF, shown as seven 9s. Rule 0x1
  // pays 12 as is, and 3 + 12 = 15.
  const std::vector<Case> cases{
      {3000000, 0x2, 5000000, 9999999, 6000000, {digit(6), digit(0), digit(0), digit(0), digit(0), digit(0), digit(0)}},
      {0x80000000u, 0x2, 0, 9999999, 0xFFFFFFFFu, std::vector<MessagePart>(7, digit(9))},
      {12, 0x1, 3, 15, 12, {digit(1), digit(2)}},
  };
  for (const Case& c : cases) {
    turn_bench::Bench b;
    b.battle.outcome = BattleOutcome::Won;
    b.battle.money_won = c.won;
    b.battle.round_rules = c.rules;
    base::ByteWriter(b.battle.state_image).u32(st::kMoney, c.purse);
    b.battle.ending_step = 2;
    b.battle.run_ending_step(turn_bench::fixture());
    EXPECT_EQ(u32(b.battle, st::kMoney), c.after) << c.won;
    EXPECT_EQ(b.battle.stats.money_won, c.paid);
    EXPECT_EQ(b.battle.ending_step, 0);
    auto shown = c.shown;
    shown.push_back(text(10));
    // The sequence is a box holding only text 11, then the amount's digits followed by text 10.
    // The last cue is a RewardDraw, and the step drops to 0 while that cue is pending.
    EXPECT_EQ(boxes(b.battle), (std::vector<std::vector<MessagePart>>{{text(11)}, shown}));
    EXPECT_EQ(b.battle.cues[b.battle.cues.size() - 1].kind, CueKind::RewardDraw);
  }
}

TEST(Ending, ThreeLevelsAnnouncedThenThirtyPoints) {
  turn_bench::Bench b;
  auto& t = b.battle;
  t.outcome = BattleOutcome::Won;
  base::ByteWriter(t.state_image).u8(st::kPartyLevel, 4);
  base::ByteWriter(t.state_image).u32(st::kExperience, 100);
  // Every other threshold is 0xFFFFFFFF, so only entries 4 to 7 matter. Experience 100 + 2 × 75 =
  // 250 reaches 150, 200 and the equal 250, but not 251, which takes level 4 to 7.
  t.level_table.assign(99, 0xFFFFFFFFu);
  t.level_table[4] = 150;
  t.level_table[5] = 200;
  t.level_table[6] = 250;
  t.level_table[7] = 251;
  t.experience_won = 75;
  t.round_rules = 0x4;  // doubled: 250
  t.ending_step = 4;
  t.run_ending_step(turn_bench::fixture());
  EXPECT_EQ(u32(t, st::kExperience), 250u);
  EXPECT_EQ(u8(t, st::kPartyLevel), 7);
  EXPECT_EQ(t.levels_gained, 3);
  ASSERT_EQ(t.ending_step, 5);
  std::vector<std::uint8_t> announced;
  // Each call at step 5 announces one level, with the new level as the third part of its box and
  // sound 52, until step 6 is reached.
  while (t.ending_step == 5) {
    t.cues.clear();
    t.run_ending_step(turn_bench::fixture());
    const auto box = boxes(t).at(0);
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[0], text(51));
    EXPECT_EQ(box[3], text(46));
    announced.push_back(static_cast<std::uint8_t>(box[2].script - 0x5E));
  }
  EXPECT_EQ(announced, (std::vector<std::uint8_t>{5, 6, 7}));
  EXPECT_EQ(t.take_sounds(), (std::vector<std::uint16_t>{52, 52, 52}));
  ASSERT_EQ(t.ending_step, 6);
  t.cues.clear();
  // With three levels gained, step 6 grants 30 points. It queues battle-menu 22 and 23 as the
  // first messages, a wait as the third cue and a StatPoint cue last.
  t.run_ending_step(turn_bench::fixture());
  EXPECT_EQ(t.stat_points, 30);
  EXPECT_EQ(t.ending_step, 0);
  EXPECT_EQ(t.cues[t.cues.size() - 1].kind, CueKind::StatPoint);
  const auto shown = messages(t);
  EXPECT_EQ(shown[0], (MessagePart{0, 0, 22}));
  EXPECT_EQ(shown[1], (MessagePart{0, 0, 23}));
  EXPECT_EQ(t.cues[2].kind, CueKind::WaitFrames);

  // A level byte outside the image gains nothing.
  turn_bench::Bench s;
  // Truncated so the level byte cannot be read: no level is gained, and step 4 jumps straight to
  // the write-back at step 14.
  s.battle.state_image.resize(st::kPartyLevel);
  s.battle.experience_won = 1000;
  s.battle.ending_step = 4;
  s.battle.run_ending_step(turn_bench::fixture());
  EXPECT_EQ(s.battle.levels_gained, 0);
  EXPECT_EQ(s.battle.ending_step, 14);
}

TEST(Ending, StatPointChoices) {
  struct Case {
    std::uint16_t chosen_value;  // the stat at choice 1 (3298)
    bool others_full;
    std::uint16_t points;
    std::uint16_t after;
    std::uint16_t points_after;
    std::uint8_t step_after;
    bool screen_again;  // the whole screen (true) or only the menu (false) when not finished
  };
  const std::vector<Case> cases{
      {199, false, 5, 200, 4, 0, true},     // spent: the screen again
      {200, false, 5, 200, 5, 0, false},    // not spent: the menu again
      {200, true, 5, 200, 5, 10, false},    // all at 200: finished at the first cue
      {199, true, 1, 200, 0, 10, false},    // the last point
  };
  for (const Case& c : cases) {
    turn_bench::Bench b;
    auto& t = b.battle;
    for (const std::size_t at : game::kStatScreenOffsets) {
      base::ByteWriter(t.state_image).u16(at, c.others_full ? 200 : 50);
    }
    base::ByteWriter(t.state_image).u16(3298, c.chosen_value);
    t.stat_points = c.points;
    // The runner's first two registers carry the menu's answer; with both at 1 the point goes to
    // the stat at 3298.
    t.runners[0].registers()[0] = 1;
    t.runners[0].registers()[1] = 1;
    // A stat at 200 takes no point. Spending one redraws the whole screen with message 14. Not
    // spending only reopens the menu with message 15. With no stat able to rise, or the last point
    // spent, the step becomes 10 and a box with text 49 is shown.
    t.take_stat_point();
    EXPECT_EQ(u16(t, 3298), c.after) << c.chosen_value;
    EXPECT_EQ(t.stat_points, c.points_after);
    EXPECT_EQ(t.ending_step, c.step_after);
    if (c.step_after == 10) {
      EXPECT_EQ(boxes(t).back(), (std::vector<MessagePart>{text(49)}));
    } else if (c.screen_again) {
      EXPECT_EQ(messages(t)[0], (MessagePart{0, 0, 14}));
      EXPECT_EQ(t.cues[t.cues.size() - 1].kind, CueKind::StatPoint);
    } else {
      ASSERT_EQ(t.cues.size(), 2u);
      EXPECT_EQ(t.cues[0], BattleCue::message(0, 15));
      EXPECT_EQ(t.cues[1].kind, CueKind::StatPoint);
    }
  }
}

TEST(Ending, RewardsRaiseStocksUpToTheirCaps) {
  struct Case {
    std::uint8_t kind;
    std::uint8_t value;
    std::uint8_t before;
    std::uint8_t after;
    std::vector<std::vector<MessagePart>> shown;
  };
  const std::vector<Case> cases{
      {0, 3, 98, 99, {{text(39), MessagePart{5, 0, 244}, text(9)}}},
      {0, 3, 150, 150, {{text(39), MessagePart{5, 0, 244}, text(9)}}},  // above the cap: kept
      {1, 63, 99, 99, {{text(40), MessagePart{6, 0, 63}, text(9)}}},
      {2, 149, 8, 9, {{text(41), MessagePart{7, 0, 149}, text(9)}}},
      {2, 0, 9, 9, {{text(41), MessagePart{7, 0, 0}, text(9)}}},
      {3, 7, 0, 1, {{text(42), MessagePart{5, 0, 8}, text(43)}}},
      {3, 7, 1, 1, {{text(42), MessagePart{5, 0, 8}, text(43)}, {text(44)}}},
  };
  // The reward raises the byte at kStocks[kind] + value. At 99 for kind 1, 9 for kind 2 or 1 for
  // kind 3 the byte stays, as does kind 0's 150. Kind 3 at its limit adds a second box with text
  // 44.
  constexpr std::array<std::size_t, 4> kStocks{13061, 13068, 13132, 13282};
  for (const Case& c : cases) {
    turn_bench::Bench b;
    auto& t = b.battle;
    base::ByteWriter(t.state_image).u8(kStocks[c.kind] + c.value, c.before);
    t.ending_kind = c.kind;
    t.ending_value = c.value;
    t.ending_step = 3;
    t.run_ending_step(turn_bench::fixture());
    EXPECT_EQ(u8(t, kStocks[c.kind] + c.value), c.after) << int{c.kind} << " " << int{c.value};
    EXPECT_EQ(boxes(t), c.shown);
    EXPECT_EQ(t.ending_step, 4);
  }
}

TEST(Ending, RewardDraw) {
  struct Case {
    std::uint8_t code;
    std::uint16_t rules;
    std::uint8_t area;
    bool event;
    std::uint8_t kind_byte;  // request byte 33
    std::uint8_t step;
  };
  // Codes 1 and 2 name the request's bytes (5 available, 255 not); a code past 4 gives nothing; an
  // event battle gives nothing; a candidate past its seven items gives nothing.
  const std::vector<Case> cases{
      {1, 0, 0, false, 5, 3}, {2, 0, 0, false, 5, 4}, {5, 0, 0, false, 5, 4},
      {1, 0, 0, true, 5, 4},  {1, 0, 0, false, 7, 4}, {0, 0, 0, false, 5, 4},
  };
  for (const Case& c : cases) {
    const auto rom = reward_rom(c.code);
    game::Battle t = encounter_battle();
    t.request.bytes[33] = c.kind_byte;
    if (c.event) t.request.bytes[0] = 1;
    base::Rng16 expected = t.rng;
    // Advances a copy of the generator three times with the same frame word. `draw_reward`
    // consumes exactly that many whichever path it takes, so later draws stay aligned.
    for (int i = 0; i < 3; ++i) expected.next(t.frame_word);
    t.draw_reward(rom);
    EXPECT_EQ(t.rng, expected) << int{c.code};  // always three draws
    EXPECT_EQ(t.ending_step, c.step) << int{c.code} << " " << c.event;
    if (c.step == 3) {
      EXPECT_EQ(t.ending_kind, 0);
      EXPECT_EQ(t.ending_value, c.kind_byte);
      EXPECT_EQ(t.take_sounds(), (std::vector<std::uint16_t>{53}));
    } else {
      EXPECT_TRUE(t.take_sounds().empty());
    }
  }

  // Round rule 0x01 reads code index 0; byte 2 at 10 reads the second table.
  auto rom = reward_rom(0);
  // Index 0 is set to code 1, which gives a reward. Index 20 is set to 9, past the codes that give
  // anything, so area 10 must end at step 4.
  rom[kRewardCodes] = 1;
  rom[kRewardCodes + 20] = 9;
  game::Battle first = encounter_battle();
  first.round_rules = 0x1;
  first.draw_reward(rom);
  EXPECT_EQ(first.ending_step, 3);
  game::Battle area = encounter_battle();
  area.round_rules = 0x1;
  area.state_image[st::kArea] = 10;
  area.draw_reward(rom);
  EXPECT_EQ(area.ending_step, 4);

  // The enemy drops: k picks the enemy, j its drop entry; kind 3 is the enemy's kind.
  for (const std::uint8_t code : {std::uint8_t{3}, std::uint8_t{4}}) {
    std::vector<std::uint8_t> got;
    for (std::uint16_t frame = 0; frame < 64; ++frame) {
      game::Battle t = encounter_battle();
      t.frame_word = frame;
      // Each frame seeds a different generator state. Across 64 frames, both values of k and all
      // three of j occur.
      t.rng.state = static_cast<std::uint16_t>(frame * 977);
      base::Rng16 probe = t.rng;
      const std::uint16_t k = probe.next(frame) % 2;
      const std::uint16_t j = probe.next(frame) % 3;
      t.draw_reward(reward_rom(code));
      // Code 3 gives the enemy's drop part (kind 2, part 12), and only from entry 0. Code 4 gives
      // the enemy's kind 33 as kind 3 for any j. When k is 0, neither code gives anything.
      if (k == 0 || (code == 3 && j != 0)) {
        EXPECT_EQ(t.ending_step, 4) << frame;
      } else {
        ASSERT_EQ(t.ending_step, 3) << frame;
        EXPECT_EQ(t.ending_kind, code - 1);
        EXPECT_EQ(t.ending_value, code == 3 ? 12 : 33);
        got.push_back(t.ending_value);
      }
    }
    EXPECT_FALSE(got.empty()) << int{code};
  }
}

TEST(Ending, FixtureRewardCodesInBothRevisions) {
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    // Round rule 0x01 reads code 0 (no reward); in area 10 the second table's code 4 (the enemy's
    // kind, which an encounter without enemies does not have).
    for (const std::uint8_t area : {std::uint8_t{0}, std::uint8_t{10}}) {
      game::Battle t(rom, battle_run::party_image(0), battle_run::encounter_request(1, 3), 0, 0);
      t.round_rules = 0x1;
      t.state_image[st::kArea] = area;
      t.draw_reward(rom);
      EXPECT_EQ(t.ending_step, 4);
      // Reads the fixture's own code byte at the revision's address, confirming the ending came
      // from code 0 or code 4 rather than from the patching above.
      EXPECT_EQ(base::ByteReader(rom).u8(formats::rom_offset_for_revision(rom, kRewardCodes + (area == 10 ? 20 : 0))),
                area == 10 ? 4 : 0);
    }
  }
}

// The fixture's field encounter whose one enemy, T1 (0, 0), drops a part from its first entry only
// (flags set, part 25), not from its second (flags clear) nor its third (part 65535); every reward
// code names the part kind.
TEST(Ending, FixtureEnemyDropsInBothRevisions) {
  const auto world = romkit::world_fixture();
  extraction::EncounterEntry entry;
  const auto& stored = world.encounters[1].entries[3];
  std::copy(stored.begin(), stored.end(), entry.bytes.begin());
  ASSERT_EQ(game::present_encounter_entries(entry), (std::vector<std::size_t>{0}));
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    auto rom = romkit::make_fixture_rom(revision);
    // Sets the twenty codes outside area 10's index, at each revision's own addresses, so any draw
    // reads code 3.
    for (std::size_t i = 0; i < 20; ++i) rom[formats::rom_offset_for_revision(rom, kRewardCodes + i)] = 3;
    std::array<int, 3> seen{};
    for (std::uint16_t frame = 0; frame < 48; ++frame) {
      game::Battle t(rom, battle_run::party_image(0), extraction::BattleRequest::random(entry), 0, 0);
      t.frame_word = frame;
      t.rng.state = static_cast<std::uint16_t>(frame * 977);
      base::Rng16 probe = t.rng;
      const std::uint16_t k = probe.next(frame) % 2;
      const std::uint16_t j = probe.next(frame) % 3;
      t.draw_reward(rom);
      // Counts the entries seen when k is 1, to prove the unflagged entry and the entry without a
      // part were each actually drawn and refused.
      if (k == 1) ++seen[j];
      if (k == 1 && j == 0) {
        EXPECT_EQ(t.ending_step, 3) << frame;
        EXPECT_EQ(t.ending_kind, 2) << frame;
        EXPECT_EQ(t.ending_value, 25) << frame;
      } else {
        EXPECT_EQ(t.ending_step, 4) << frame << " k " << k << " j " << j;
      }
    }
    for (std::size_t j = 0; j < 3; ++j) EXPECT_GT(seen[j], 0) << j;
  }
}

TEST(Ending, LevelScaledValuesAndRecalculatedUnits) {
  const auto rom = reward_rom(0);
  turn_bench::Bench b;
  auto& t = b.battle;
  t.state_image[st::kPartyLevel] = 3;
  t.ending_step = 10;
  // Step 10 runs on to the write-back at 14. The values 3, 15, 18 and 33 are bases 1, 5, 6 and 11
  // times the party level 3, and entry 14's base 0x100F gives 0x302D.
  t.run_ending_step(rom);
  EXPECT_EQ(t.ending_step, 14);
  EXPECT_EQ(u16(t, 3308), 3);
  EXPECT_EQ(u16(t, 3316), 15);
  EXPECT_EQ(u16(t, 3324), 18);
  EXPECT_EQ(u16(t, 3340), 33);
  EXPECT_EQ(u16(t, 3348), static_cast<std::uint16_t>((0x1000 + 15) * 3));  // modulo 65536
}

TEST(Ending, WriteBack) {
  // Won: living units keep their HP and EP and gain a grade; the destroyed one is taken out.
  turn_bench::Bench w;
  auto& t = w.battle;
  t.outcome = BattleOutcome::Won;
  ASSERT_TRUE(t.units[0][1] && t.units[0][0] && t.units[0][4]);
  t.units[0][1]->hp = 123;  // the hero's unit (unit 0)
  t.units[0][1]->ep = -5;
  // Sets bits 0x2000 and 0x0800 in the unit's flags, which the write-back treats as destroyed.
  t.units[0][0]->flags |= 0x2000 | 0x0800;  // character 2's unit destroyed
  const auto formation = extraction::read_formation(t.state_image);
  ASSERT_TRUE(formation[1] && formation[0]);
  const std::uint8_t hero_unit = formation[1]->unit;
  const std::uint8_t lost_unit = formation[0]->unit;
  const std::uint8_t grade = u8(t, st::unit_at(hero_unit) + 52);
  t.ending_step = 14;
  t.run_ending_step(turn_bench::fixture());
  EXPECT_EQ(t.ending_step, 15);
  EXPECT_EQ(u32(t, st::unit_at(hero_unit) + 8), 123u);
  // An EP of -5 is stored as 0, and the grade byte at +52 rises by one.
  EXPECT_EQ(u32(t, st::unit_at(hero_unit) + 12), 0u);
  EXPECT_EQ(u8(t, st::unit_at(hero_unit) + 52), grade + 1);
  EXPECT_EQ(u32(t, st::unit_at(lost_unit) + 8), 0u);
  // The destroyed unit ends with HP 0, bit 0x08 of byte +1 set and bit 0x2 of word +2 clear. Its
  // formation slot becomes 255, 255, and character 2 loses bit 0x10.
  EXPECT_NE(u8(t, st::unit_at(lost_unit) + 1) & 0x08, 0);
  EXPECT_EQ(u16(t, st::unit_at(lost_unit) + 2) & 0x2, 0);
  EXPECT_EQ(u8(t, st::formation_at(0)), 255);
  EXPECT_EQ(u8(t, st::formation_at(0) + 1), 255);
  EXPECT_EQ(u8(t, st::character_at(2)) & 0x10, 0);

  // Lost with every unit destroyed: the leader is back in slot 1 at full HP and EP.
  turn_bench::Bench l;
  auto& s = l.battle;
  s.outcome = BattleOutcome::Lost;
  for (auto& p : s.units[0]) {
    if (p) p->flags |= 0x2000 | 0x0800;
  }
  s.ending_step = 14;
  s.run_ending_step(turn_bench::fixture());
  EXPECT_EQ(u8(s, st::formation_at(1)), hero_unit);
  EXPECT_EQ(u8(s, st::formation_at(1) + 1), 0);
  EXPECT_EQ(u8(s, st::formation_at(0)), 255);
  EXPECT_EQ(u8(s, st::formation_at(4)), 255);
  // After a loss with every unit destroyed, HP and EP are refilled from the maximums at +40 and
  // +44, and the leader returns to slot 1.
  EXPECT_EQ(u32(s, st::unit_at(hero_unit) + 8), u32(s, st::unit_at(hero_unit) + 40));
  EXPECT_EQ(u32(s, st::unit_at(hero_unit) + 12), u32(s, st::unit_at(hero_unit) + 44));
  EXPECT_EQ(u8(s, st::unit_at(hero_unit) + 1) & 0x08, 0);
  EXPECT_NE(u16(s, st::unit_at(hero_unit) + 2) & 0x2, 0);
  EXPECT_NE(u8(s, st::character_at(0)) & 0x10, 0);

  // A formation slot naming a unit past the unit records touches no record: the offsets would land
  // in the image's later fields.
  turn_bench::Bench o;
  o.battle.outcome = BattleOutcome::Won;
  // Unit number 200 lies past the unit records, so its record stays byte for byte, but the slot is
  // still emptied to 255.
  base::ByteWriter(o.battle.state_image).u8(st::formation_at(5), 200);
  base::ByteWriter(o.battle.state_image).u8(st::formation_at(5) + 1, 50);
  const std::vector<std::uint8_t> past(o.battle.state_image.begin() + static_cast<std::ptrdiff_t>(st::unit_at(200)),
                                       o.battle.state_image.begin() + static_cast<std::ptrdiff_t>(st::unit_at(201)));
  o.battle.ending_step = 14;
  o.battle.run_ending_step(turn_bench::fixture());
  EXPECT_TRUE(std::equal(past.begin(), past.end(),
                         o.battle.state_image.begin() + static_cast<std::ptrdiff_t>(st::unit_at(200))));
  EXPECT_EQ(u8(o.battle, st::formation_at(5)), 255);

  // The write-back leaves a short image alone past its end.
  turn_bench::Bench c;
  c.battle.outcome = BattleOutcome::Lost;
  c.battle.state_image.resize(st::kUnits + 10);
  c.battle.ending_step = 14;
  c.battle.run_ending_step(turn_bench::fixture());
  // The image keeps its truncated size, so the write-back never grows it.
  EXPECT_EQ(c.battle.state_image.size(), st::kUnits + 10);
}

TEST(ResultMessages, AbilityTableAndStatPoints) {
  turn_bench::Bench b;
  auto& t = b.battle;
  t.stats_before = {0, 5, 42, 200, 7};
  base::ByteWriter(t.state_image).u16(3292, 0);
  base::ByteWriter(t.state_image).u16(3298, 6);
  t.stat_points = 0;
  t.queue_stat_points(true);
  const auto shown = messages(t);
  // Row 0: blank, the label, blank, 0 before (two blanks and a 0), the arrow, 0 now.
  const std::vector<MessagePart> row0{kBlank,   MessagePart{6, 0, 143}, kBlank,   kBlank, kBlank, digit(0),
                                      text(45), kBlank,                 kBlank,   digit(0), text(0)};
  EXPECT_TRUE(std::equal(row0.begin(), row0.end(), shown.begin() + 2));
  // The points: the single digit 0 between 47 and 48, then the stat menu and a stat-point cue.
  const std::vector<MessagePart> tail{MessagePart{0, 0, 6}, MessagePart{0, 0, 7}, text(47), digit(0), text(48),
                                      MessagePart{0, 0, 5}, MessagePart{0, 0, 15}};
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), shown.rbegin()));
  EXPECT_EQ(t.cues[t.cues.size() - 1].kind, CueKind::StatPoint);
  EXPECT_EQ(t.ending_step, 0);
  std::size_t waits = 0;
  for (std::size_t i = 0; i < t.cues.size(); ++i) if (t.cues[i].kind == CueKind::WaitFrames) ++waits;
  // The step becomes 0 while the StatPoint cue is pending.
  EXPECT_EQ(waits, 3u);  // after rows 1 and 3, and the extra one

  // An image of 3,301 bytes shows 0 for the last row's current value.
  turn_bench::Bench s;
  s.battle.stats_before = {1, 1, 1, 1, 1};
  base::ByteWriter(s.battle.state_image).u16(3300, 77);
  // A u16 at 3300 needs byte 3301, which this resize removes, so the 77 written first can no
  // longer be read and the row shows 0.
  s.battle.state_image.resize(3301);
  s.battle.queue_ability_table(false);
  const auto rows = messages(s.battle);
  EXPECT_EQ(rows[rows.size() - 2], digit(0));  // before battle-menu 10
  EXPECT_EQ(rows[rows.size() - 3], kBlank);
}

}  // namespace
