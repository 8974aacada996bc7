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
};

// Answers the battle's questions as a player would, one press and one release at a time: Fight at
// the round menu (or Retreat from round `retreat_at` on), command 1 at every unit's prompt. The
// presses it made form the run's button log, kept in the rows.
class Answerer {
 public:
  explicit Answerer(std::uint32_t retreat_at) : retreat_at_(retreat_at) {}

  platform::ButtonSet next(const game::Battle& b) {
    platform::ButtonSet held;
    if (released_ == false) {
      released_ = true;
      return held;
    }
    const auto& menu = b.runners[0];
    if (!b.pending || b.pending->selector != 0 || menu.wait() != game::ScriptWait::Choice) return held;
    const std::uint16_t script = b.pending->script;
    std::uint64_t row = 0;
    if (script == 3 || script == 25) {
      row = b.stats.rounds >= retreat_at_ ? 2 : 0;
    } else if (script == 4 || script == 26) {
      row = 1;
    } else {
      return held;
    }
    const platform::Button press = menu.cursor() < row ? pb::down : menu.cursor() > row ? pb::up : pb::a;
    held.insert(press);
    released_ = false;
    log_.push_back(press == pb::a ? 'A' : press == pb::down ? 'v' : '^');
    return held;
  }
  const std::string& log() const noexcept { return log_; }

 private:
  std::uint32_t retreat_at_;
  bool released_ = true;
  std::string log_;
};

void fight(romkit::Revision revision, const std::string& name, std::uint32_t retreat_at, Played& out) {
  const auto rom = romkit::make_fixture_rom(revision);
  const auto request = battle_run::story_request(rom, 0);
  battle_run::BattleRun battle(rom, battle_run::party_image(2), request, request.background(), request.background(),
                               true);
  battle.set_switches(true, true);
  Answerer answerer(retreat_at);
  for (std::uint32_t i = 0; i < kFightLimit && !battle.battle().finished(); ++i) {
    const auto stepped = battle.step(answerer.next(battle.battle()));
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  ASSERT_TRUE(battle.battle().finished()) << name << " not finished after " << battle.steps() << " steps";
  for (std::size_t t = 0; t < battle.turns().size(); ++t) out.rows[fmt::format("{}/turn-{:03}", name, t)] = battle.turns()[t];
  const auto& stats = battle.battle().stats;
  out.rows[fmt::format("{}/log", name)] = answerer.log();
  out.rows[fmt::format("{}/end", name)] =
      fmt::format("step {} outcome {} rounds {} destroyed {} {} best {} won {} {}", battle.steps(),
                  static_cast<int>(battle.battle().outcome), stats.rounds, stats.enemy_units_destroyed,
                  stats.own_units_destroyed, stats.best_hit, battle.battle().experience_won,
                  battle.battle().money_won);
  out.finished_at = battle.steps();
  out.outcome = battle.battle().outcome;
  out.rounds = stats.rounds;
  out.stats = stats;
}

void run(romkit::Revision revision, const std::string& name, const extraction::BattleRequest& request,
         std::span<const LogInput> log, bool scripted, Played& out) {
  battle_run::BattleRun battle(romkit::make_fixture_rom(revision), battle_run::party_image(2), request,
                               request.background(), request.background(), scripted);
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
