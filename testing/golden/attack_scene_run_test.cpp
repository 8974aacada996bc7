// Attack scenes in Classic (animations on): story battle 0 fought on the fixture, the first unit's
// Fight at its prompt (the aiming backs out, so the turn starts again at the prompt), then the
// enemies' scenes. Checked against attack_scene_run.txt (refresh as golden_tests does, with
// TELLAN_UPDATE_GOLDEN=1): every change of a scene's state with its pass, fade and target states,
// the sounds played while a scene runs, and the frames of chosen moments of the first enemy scene
// and of the prompt the Fight returns to. Revision 0 plays the same. With TELLAN_SCENE_DUMP=<dir>
// the frames are also written there as PPM pictures for a look.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "battle-run/battle_run.hpp"
#include "dump-support/ppm.hpp"
#include "dump-support/text_screen.hpp"
#include "formats/header.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"

namespace {

constexpr std::uint32_t kAttackFightLimit = 60000;

struct SceneMoment {
  const char* name;
  std::function<bool(const game::Effects&, std::uint32_t in_state)> holds;
};

// Moments of the first enemy scene, each drawn at the first step after which it holds.
const std::vector<SceneMoment>& scene_moments() {
  static const std::vector<SceneMoment> moments{
      {"slide-in", [](const game::Effects& e, std::uint32_t) { return e.state == 5 && e.counter == 20; }},
      {"announcement", [](const game::Effects& e, std::uint32_t in) { return e.state == 10 && in == 16; }},
      {"launch", [](const game::Effects& e, std::uint32_t in) { return e.state == 11 && e.pass == 0 && in == 12; }},
      {"impact", [](const game::Effects& e, std::uint32_t in) { return e.state == 11 && e.pass == 1 && in == 8; }},
      {"reaction", [](const game::Effects& e, std::uint32_t in) { return e.state == 13 && in == 16; }},
      {"fade", [](const game::Effects& e, std::uint32_t) { return e.state == 16 && e.fade_counter == 8; }},
  };
  return moments;
}

std::string target_states(const game::Effects& e) {
  std::string out;
  for (const game::TargetState& t : e.target_states) out += fmt::format(" {}{}{}", t.hit, t.flash, t.special);
  return out;
}

golden::Table play(romkit::Revision revision) {
  const auto rom = romkit::make_fixture_rom(revision);
  std::vector<std::string> problems;
  const auto skin = dump_support::read_skin(rom, problems);
  const auto renderer = dump_support::make_renderer(rom, problems);
  EXPECT_TRUE(skin);
  if (!skin) return {};

  golden::Table rows;
  std::size_t scenes = 0;
  bool in_scene = false;
  std::optional<std::uint8_t> last_state;
  std::uint32_t in_state = 0;
  std::size_t moment = 0;
  bool prompt_again = false;
  const char* dump = std::getenv("TELLAN_SCENE_DUMP");
  const auto shoot = [&](const battle_run::BattleRun& run, const std::string& name) {
    platform::Frame frame(240, 160, platform::Rgb{});
    run.battle().draw(frame, run.windows(), *skin, renderer);
    rows[fmt::format("frame-{}", name)] = fmt::format("step {} {}", run.steps(), golden::frame_digest(frame));
    if (dump != nullptr) dump_support::write_ppm(std::filesystem::path(dump) / (name + ".ppm"), frame);
  };

  battle_run::FightOptions options;
  options.animations_off = false;
  options.fight_first = true;
  options.watch = [&](const battle_run::BattleRun& run) {
    const game::Battle& b = run.battle();
    if (b.effects && !in_scene) {
      ++scenes;
      last_state.reset();
    }
    in_scene = b.effects.has_value();
    if (!in_scene) {
      // The Fight backed out: the same unit's prompt again.
      if (scenes == 1 && !prompt_again && b.phase == 13) {
        prompt_again = true;
        shoot(run, "prompt-again");
      }
      return;
    }
    const game::Effects& e = *b.effects;
    if (last_state != e.state) {
      rows[fmt::format("scene-{}/{:05}", scenes, run.steps())] =
          fmt::format("state {} pass {} fade {} flash {} targets{}", e.state, e.pass, e.fade_level, e.flash_level,
                      target_states(e));
      last_state = e.state;
      in_state = 0;
    }
    ++in_state;
    if (scenes == 2 && moment < scene_moments().size() && scene_moments()[moment].holds(e, in_state)) {
      shoot(run, scene_moments()[moment].name);
      ++moment;
    }
  };
  auto fought = battle_run::fight_story_battle(rom, 0xFFFFFFFF, *skin, renderer, kAttackFightLimit, options);
  EXPECT_TRUE(fought) << fmt::format("{}", fought.error());
  if (!fought) return {};
  const battle_run::BattleRun& run = *fought->run;
  EXPECT_TRUE(run.battle().finished());
  EXPECT_TRUE(prompt_again);
  EXPECT_EQ(moment, scene_moments().size());
  for (const battle_run::TraceRow& row : run.trace()) {
    if (!row.played.empty()) rows[fmt::format("played/{:05}", row.step)] = row.text();
  }
  rows["log"] = fought->log;
  rows["end"] = fmt::format("step {} outcome {} scenes {}", run.steps(), static_cast<int>(run.battle().outcome), scenes);
  return rows;
}

TEST(AttackSceneRun, FightBacksOutThenEnemyScenesPlay) {
  const golden::Table rows = play(romkit::Revision::R1);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(play(romkit::Revision::R0), rows);
  golden::check_table(rows, ATTACK_SCENE_RUN_FILE);
}

}  // namespace
