// Battles run headless from button logs on the fixture, as the game frame runs them: story battle 0
// with the three-unit party, whose round menu is answered with row 3 (the menu again) and then with
// a retreat, and an encounter without enemies, won at its first round phase. The trace rows (each
// step that changed the phase or played something) are checked against battle_run.txt (refresh as
// golden_test.cpp says); revision 0 gives the same rows.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/rng16.hpp"
#include "battle-run/battle_run.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/text.hpp"

namespace {

namespace pb = platform::buttons;
using battle_run::LogInput;

constexpr std::uint32_t kLimit = 400;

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
};

void run(romkit::Revision revision, const std::string& name, const extraction::BattleRequest& request,
         std::span<const LogInput> log, bool scripted, Played& out) {
  battle_run::BattleRun battle(romkit::make_fixture_rom(revision), battle_run::party_image(2), request,
                               request.background(), request.background(), scripted);
  const auto played = battle.play(log);
  ASSERT_TRUE(played) << fmt::format("{}", played.error());
  const auto finished = battle.finish(kLimit);
  ASSERT_TRUE(finished) << fmt::format("{}", finished.error());
  ASSERT_TRUE(battle.battle().finished()) << name << " not finished after " << battle.steps() << " steps";
  for (const auto& row : battle.trace()) out.rows[fmt::format("{}/{:04}", name, row.step)] = row.text();
  out.finished_at = battle.steps();
  out.outcome = battle.battle().outcome;
  out.rounds = battle.battle().stats.rounds;
}

golden::Table play_all(romkit::Revision revision, Played& story, Played& encounter) {
  const auto rom = romkit::make_fixture_rom(revision);
  run(revision, "story-0", battle_run::story_request(rom, 0), kRetreatLog, true, story);
  run(revision, "encounter-empty", battle_run::encounter_request(1, 3), {}, false, encounter);
  golden::Table rows = story.rows;
  rows.insert(encounter.rows.begin(), encounter.rows.end());
  return rows;
}

TEST(BattleRun, RoundMenuAgainThenRetreatAndAnEmptyEncounter) {
  Played story;
  Played encounter;
  golden::Table rows = play_all(romkit::Revision::R1, story, encounter);
  ASSERT_FALSE(HasFailure());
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

TEST(BattleRun, RevisionZeroGivesTheSameRows) {
  Played story[2];
  Played encounter[2];
  const golden::Table r0 = play_all(romkit::Revision::R0, story[0], encounter[0]);
  const golden::Table r1 = play_all(romkit::Revision::R1, story[1], encounter[1]);
  EXPECT_EQ(r0, r1);
}

}  // namespace
