// Battles run headless from button logs on the fixture, as the game frame runs them: story battle 0
// with the three-unit party, whose round menu is answered with row 3 (the menu again) and then with
// a retreat, and an encounter without enemies, won at its first round phase. The trace rows (each
// step that changed the phase or played something) are checked against battle_run.txt (refresh as
// golden_test.cpp says); revision 0 gives the same rows.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/rng16.hpp"
#include "battle-run/battle_run.hpp"
#include "dump-support/text_screen.hpp"
#include "formats/header.hpp"
#include "formats/state_offsets.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/text.hpp"

namespace {

namespace pb = platform::buttons;
using battle_run::LogInput;

constexpr std::uint32_t kLimit = 400;
constexpr std::uint32_t kFightLimit = 60000;

// The round menu is up after 40 quiet steps; each move is a press and a release.
const std::vector<LogInput> kRetreatLog{
    {pb::none, 40}, {pb::down, 1}, {pb::down, 1}, {pb::down, 1}, {pb::a, 40},  // row 3: the menu again
    {pb::down, 1},  {pb::down, 1}, {pb::a, 1},                                 // row 2: retreat
};

struct Played {
  golden::Table rows;
  std::uint32_t finished_at = 0;
  game::BattleOutcome outcome = game::BattleOutcome::Undecided;
  std::uint32_t rounds = 0;
  game::BattleStats stats;
  std::vector<std::uint8_t> image;
};

void fight(romkit::Revision revision, const std::string& name, std::uint32_t retreat_at, Played& out) {
  const auto rom = romkit::make_fixture_rom(revision);
  std::vector<std::string> problems;
  const auto skin = dump_support::read_skin(rom, problems);
  const auto renderer = dump_support::make_renderer(rom, problems);
  ASSERT_TRUE(skin);
  // The chosen frames; `picture-dump <dir> --battle-run` writes them as PPM pictures for a look.
  auto fought = battle_run::fight_story_battle(rom, retreat_at, *skin, renderer, kFightLimit);
  ASSERT_TRUE(fought) << fmt::format("{}", fought.error());
  const battle_run::BattleRun& battle = *fought->run;
  for (const auto& shot : fought->frames) {
    out.rows[fmt::format("{}/frame-{}", name, shot.moment)] =
        fmt::format("step {} {}", shot.step, golden::frame_digest(shot.frame));
  }

  ASSERT_TRUE(battle.battle().finished()) << name << " not finished after " << battle.steps() << " steps";
  for (std::size_t t = 0; t < battle.turns().size(); ++t) out.rows[fmt::format("{}/turn-{:03}", name, t)] = battle.turns()[t];
  const auto& stats = battle.battle().stats;
  out.rows[fmt::format("{}/log", name)] = fought->log;
  out.rows[fmt::format("{}/end", name)] =
      fmt::format("step {} outcome {} rounds {} destroyed {} {} best {} won {} {}", battle.steps(),
                  static_cast<int>(battle.battle().outcome), stats.rounds, stats.enemy_units_destroyed,
                  stats.own_units_destroyed, stats.best_hit, battle.battle().experience_won,
                  battle.battle().money_won);
  if (name == "fight-lost") {
    EXPECT_EQ(fought->frames.size(), battle_run::kFightMoments.size());
  }
  out.finished_at = battle.steps();
  out.outcome = battle.battle().outcome;
  out.rounds = stats.rounds;
  out.stats = stats;
  // What the game takes at phase 39: the image and the statistics.
  out.rows[fmt::format("{}/image", name)] = formats::sha1_hex(battle.battle().state_image);
  out.rows[fmt::format("{}/stats", name)] =
      fmt::format("{} {} {} {} {}", stats.enemy_units_destroyed, stats.own_units_destroyed, stats.money_won,
                  stats.best_hit, stats.rounds);
  out.image = battle.battle().state_image;
}

void run(romkit::Revision revision, const std::string& name, const extraction::BattleRequest& request,
         std::span<const LogInput> log, bool scripted, Played& out) {
  battle_run::BattleRun battle(romkit::make_fixture_rom(revision), battle_run::party_image(2), request,
                               request.background(), request.background(), scripted);
  const auto intro = battle.finish_answering(kLimit, std::uint8_t{0});
  ASSERT_TRUE(intro) << fmt::format("{}", intro.error());
  const auto played = battle.play(log);
  ASSERT_TRUE(played) << fmt::format("{}", played.error());
  const auto finished = battle.finish_answering(kLimit);
  ASSERT_TRUE(finished) << fmt::format("{}", finished.error());
  ASSERT_TRUE(battle.battle().finished()) << name << " not finished after " << battle.steps() << " steps";
  for (const auto& row : battle.trace()) out.rows[fmt::format("{}/{:04}", name, row.step)] = row.text();
  out.finished_at = battle.steps();
  out.outcome = battle.battle().outcome;
  out.rounds = battle.battle().stats.rounds;
}

golden::Table play_all(romkit::Revision revision, Played& story, Played& encounter, Played& fought,
                       Played& retreated) {
  const auto rom = romkit::make_fixture_rom(revision);
  run(revision, "story-0", battle_run::story_request(rom, 0), kRetreatLog, true, story);
  run(revision, "encounter-empty", battle_run::encounter_request(1, 3), {}, false, encounter);
  fight(revision, "fight-lost", 0xFFFFFFFF, fought);
  fight(revision, "fight-retreat", 1, retreated);
  golden::Table rows = story.rows;
  for (const Played* p : {&encounter, &fought, &retreated}) rows.insert(p->rows.begin(), p->rows.end());
  return rows;
}

TEST(BattleRun, RoundMenuAgainThenRetreatAndAnEmptyEncounter) {
  Played story;
  Played encounter;
  Played fought;
  Played retreated;
  golden::Table rows = play_all(romkit::Revision::R1, story, encounter, fought, retreated);
  ASSERT_FALSE(HasFailure());
  // Enemies plan and attack until the player's three units are out; the player only guards.
  EXPECT_EQ(fought.outcome, game::BattleOutcome::Lost);
  EXPECT_EQ(fought.stats.own_units_destroyed, 3u);
  EXPECT_EQ(fought.stats.best_hit, 0u);
  EXPECT_GE(fought.rounds, 1u);
  // One round fought, then a retreat at the next round menu.
  EXPECT_EQ(retreated.outcome, game::BattleOutcome::Retreated);
  EXPECT_EQ(retreated.rounds, 1u);
  EXPECT_EQ(story.outcome, game::BattleOutcome::Retreated);
  EXPECT_EQ(story.rounds, 0u);
  EXPECT_EQ(encounter.outcome, game::BattleOutcome::Won);
  // The last row of each run is its arrival at phase 39.
  EXPECT_EQ(rows.at(fmt::format("story-0/{:04}", story.finished_at)).substr(0, 8), "phase 39");
  EXPECT_EQ(rows.at(fmt::format("encounter-empty/{:04}", encounter.finished_at)).substr(0, 8), "phase 39");

  // The battle's generator from state 0, counter 0, frame 0: fifty draws.
  base::Rng16 rng;
  std::vector<std::uint16_t> draws;
  for (int i = 0; i < 50; ++i) draws.push_back(rng.next(0));
  rows["rng/50-draws"] = fmt::format("{}", fmt::join(draws, " "));
  golden::check_table(rows, BATTLE_RUN_FILE);
}

TEST(BattleRun, LostFightEndsWithTheLeaderBack) {
  Played fought;
  fight(romkit::Revision::R1, "fight-lost", 0xFFFFFFFF, fought);
  ASSERT_FALSE(HasFailure());
  namespace st = formats::state;
  const base::ByteReader image(fought.image);
  // Every formation unit was destroyed: HP and EP 0, wrecked; only the leader is back, in slot 1.
  for (const std::size_t s : {0u, 4u}) EXPECT_EQ(image.u8(st::formation_at(s)), 255) << s;
  const std::uint8_t leader = image.u8(st::formation_at(1)).value_or(255);
  EXPECT_EQ(image.u8(st::formation_at(1) + 1), 0);
  EXPECT_EQ(image.u32(st::unit_at(leader) + 8), image.u32(st::unit_at(leader) + 40));
  for (const std::uint8_t u : {std::uint8_t{1}, std::uint8_t{2}}) {
    EXPECT_EQ(image.u32(st::unit_at(u) + 8), 0u) << int{u};
    EXPECT_EQ(image.u32(st::unit_at(u) + 12), 0u) << int{u};
    EXPECT_NE(image.u8(st::unit_at(u) + 1).value_or(0) & 0x08, 0) << int{u};
  }
}

// An encounter taken at its first round menu, its enemies set out and its winnings set, then the
// round's check for a beaten side (a Fight now backs out of its aiming); the ending's messages and
// the stat screen answered (one stat at 199, one at 200).
TEST(BattleRun, WonEncounterPaysIntoTheImage) {
  namespace st = formats::state;
  auto rom = romkit::make_fixture_rom(romkit::Revision::R1);
  for (std::size_t i = 0; i < 40; ++i) rom[0x66BB10 + i] = 1;  // every code: the request's item
  for (std::size_t k = 0; k < 15; ++k) rom[0x66BB38 + 2 * k] = static_cast<std::uint8_t>(3 + k);
  auto request = battle_run::encounter_request(0, 0);  // one enemy, kind 21
  request.bytes[33] = 2;
  auto state = battle_run::party_image(2);
  base::ByteWriter(state).u16(3292, 199);
  base::ByteWriter(state).u16(3298, 200);
  battle_run::BattleRun battle(rom, state, request, 0, 0, false);
  ASSERT_TRUE(battle.finish_answering(kLimit, std::uint8_t{3}));
  ASSERT_EQ(battle.battle().phase, 3);
  game::Battle& b = battle.battle();
  for (auto& p : b.units[1]) {
    if (p) p->flags |= game::kUnitOut | 0x0800;
  }
  b.experience_won = 400000;
  // Three levels to gain from the party's level.
  const std::uint8_t level = base::ByteReader(b.state_image).u8(st::kPartyLevel).value_or(0);
  std::fill(b.level_table.begin(), b.level_table.end(), 0xFFFFFFFFu);
  for (std::size_t l = level; l < level + 3u; ++l) b.level_table.at(l) = static_cast<std::uint32_t>(1000 * l);
  b.money_won = 1234;
  const std::size_t played_before = battle.played().size();
  b.phase = 1;
  ASSERT_TRUE(battle.finish_answering(kFightLimit));
  ASSERT_TRUE(b.finished());
  EXPECT_EQ(b.outcome, game::BattleOutcome::Won);
  std::vector<std::uint16_t> ending;
  for (std::size_t i = played_before; i < battle.played().size(); ++i) {
    const std::uint16_t s = battle.played()[i];
    if (s == 51 || s == 52 || s == 53) ending.push_back(s);
  }
  ASSERT_GE(ending.size(), 3u);
  EXPECT_EQ((std::vector<std::uint16_t>(ending.begin(), ending.begin() + 3)), (std::vector<std::uint16_t>{51, 53, 52}));
  const base::ByteReader image(b.state_image);
  EXPECT_EQ(image.u32(st::kMoney).value_or(0), base::ByteReader(state).u32(st::kMoney).value_or(0) + 1234);
  EXPECT_EQ(image.u8(st::kItemCounts + 2).value_or(0), base::ByteReader(state).u8(st::kItemCounts + 2).value_or(0) + 1);
  EXPECT_EQ(image.u8(st::kPartyLevel), level + 3);
  EXPECT_EQ(image.u16(3292), 200);
  EXPECT_EQ(image.u16(3298), 200);
  EXPECT_EQ(image.u16(3308), 3 * (level + 3));  // the level-scaled values
  EXPECT_EQ(image.u16(3348), 17 * (level + 3));
  const std::uint8_t hero_unit = image.u8(st::formation_at(1)).value_or(0);
  EXPECT_EQ(image.u8(st::unit_at(hero_unit) + 52), base::ByteReader(state).u8(st::unit_at(hero_unit) + 52).value_or(0) + 1);
  golden::Table rows;
  rows["won/image"] = formats::sha1_hex(b.state_image);
  rows["won/ending"] = fmt::format("steps {} level {} experience {} money {} sounds {}", battle.steps(),
                                   image.u8(st::kPartyLevel).value_or(0), image.u32(st::kExperience).value_or(0),
                                   image.u32(st::kMoney).value_or(0), fmt::join(ending, " "));
  golden::check_table(rows, BATTLE_WON_FILE);
}

TEST(BattleRun, RevisionZeroGivesTheSameRows) {
  Played story[2];
  Played encounter[2];
  Played fought[2];
  Played retreated[2];
  const golden::Table r0 = play_all(romkit::Revision::R0, story[0], encounter[0], fought[0], retreated[0]);
  const golden::Table r1 = play_all(romkit::Revision::R1, story[1], encounter[1], fought[1], retreated[1]);
  EXPECT_EQ(r0, r1);
}

}  // namespace
