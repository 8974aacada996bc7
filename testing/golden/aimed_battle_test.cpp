// A battle won from the buttons alone: an encounter of the fixture fought by the three-unit party
// armed with a row weapon, every unit attacking (A at its prompt), aiming with A on the part and on
// the area the mode offers, until the enemy is destroyed and the ending has paid out. Battle
// animations are off, so each aiming is followed by the direct resolution (the fixture has no
// announcement texts for the party's voices). The presses
// form a button log; replayed into a fresh run the log wins the same battle. Frames of the aiming
// (the part window, the zoom, the markers counting on their targets) and the state image the game
// takes back are checked against aimed_battle.txt (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "battle-run/battle_run.hpp"
#include "dump-support/text_screen.hpp"
#include "formats/header.hpp"
#include "formats/state_offsets.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"

namespace {

namespace pb = platform::buttons;
using battle_run::LogInput;

constexpr std::uint32_t kAimedStepLimit = 60000;

const game::AimState* aiming(const game::Battle& b) {
  return b.effects && b.effects->aim_state ? &*b.effects->aim_state : nullptr;
}

// The aiming moments drawn, each the first time it holds after a step.
struct Moment {
  const char* name;
  bool (*holds)(const game::AimState&);
};
constexpr std::array<Moment, 3> kMoments{{
    {"part-window",
     // The cursor has arrived and the part's window has been written.
     [](const game::AimState& a) {
       return a.state == 4 && a.commands.empty() && a.part_ready == 0 && a.motions[0].kind == 3;
     }},
    {"zoom",
     [](const game::AimState& a) {
       return !a.commands.empty() && a.commands.front().kind == game::aim_command::kZoomIn &&
              a.commands.front().value == 20;
     }},
    {"markers",
     [](const game::AimState& a) {
       if (a.state != 7 || !a.commands.empty()) return false;
       for (std::size_t r = 1; r <= 6; ++r)
         if (a.motions[r].kind == 1 && a.motions[r].phase != 4) return false;
       return true;
     }},
}};

char mark(platform::Button b) {
  if (b == pb::a) return 'A';
  if (b == pb::down) return 'v';
  if (b == pb::up) return '^';
  if (b == pb::b) return 'B';
  return '?';
}

TEST(AimedBattle, WonFromTheButtonsAlone) {
  namespace st = formats::state;
  const auto rom = romkit::make_fixture_rom(romkit::Revision::R1);
  std::vector<std::string> problems;
  const auto skin = dump_support::read_skin(rom, problems);
  const auto renderer = dump_support::make_renderer(rom, problems);
  ASSERT_TRUE(skin);
  const auto request = battle_run::encounter_request(0, 0);
  const auto state = battle_run::armed_party_image(2);

  battle_run::BattleRun run(rom, state, request, 0, 0, false);
  run.set_switches(true, false);
  golden::Table rows;
  std::vector<LogInput> log;
  std::string presses;
  std::array<bool, kMoments.size()> drawn{};
  std::uint32_t aimings = 0;
  bool was_aiming = false;
  bool released = true;
  for (std::uint32_t i = 0; i < kAimedStepLimit && !run.battle().finished(); ++i) {
    platform::ButtonSet held;
    if (!released) {
      released = true;
    } else if (const auto press = run.answer()) {
      held.insert(*press);
      released = false;
      log.push_back({*press, 0});
      presses.push_back(mark(*press));
    }
    if (held.bits == 0) {
      if (log.empty()) {
        log.push_back({pb::none, 0});
      } else {
        ++log.back().idle;
      }
    }
    { auto stepped = run.step(held); ASSERT_TRUE(stepped) << "step " << i << " " << fmt::format("{}", stepped.error()); }
    const game::AimState* aim = aiming(run.battle());
    if (aim != nullptr && !was_aiming) ++aimings;
    was_aiming = aim != nullptr;
    if (aim == nullptr) continue;
    for (std::size_t m = 0; m < kMoments.size(); ++m) {
      if (drawn[m] || !kMoments[m].holds(*aim)) continue;
      drawn[m] = true;
      platform::Frame frame(240, 160, platform::Rgb{});
      run.battle().draw(frame, run.windows(), *skin, renderer);
      if (const char* dir = std::getenv("AIMED_DUMP")) {
        std::FILE* f = std::fopen(fmt::format("{}/{}.ppm", dir, kMoments[m].name).c_str(), "wb");
        const auto rgb = frame.to_rgb24();
        std::fprintf(f, "P6\n240 160\n255\n");
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
      }
      rows[fmt::format("aimed/frame-{}", kMoments[m].name)] =
          fmt::format("step {} {}", run.steps(), golden::frame_digest(frame));
    }
  }
  const game::Battle& b = run.battle();
  ASSERT_TRUE(b.finished()) << "not finished after " << run.steps() << " steps";
  EXPECT_EQ(b.outcome, game::BattleOutcome::Won);
  EXPECT_GE(aimings, 1u);
  for (std::size_t m = 0; m < kMoments.size(); ++m) EXPECT_TRUE(drawn[m]) << kMoments[m].name;
  EXPECT_GE(b.stats.enemy_units_destroyed, 1u);
  EXPECT_EQ(b.stats.own_units_destroyed, 0u);

  // The ending paid into the image the game takes back.
  const base::ByteReader before(state);
  const base::ByteReader after(b.state_image);
  EXPECT_GT(after.u32(st::kMoney).value_or(0), before.u32(st::kMoney).value_or(0));
  EXPECT_GT(after.u32(st::kExperience).value_or(0), before.u32(st::kExperience).value_or(0));

  // The ending's stat screen takes most of the presses; the log is kept as its length and digest.
  rows["aimed/log"] = fmt::format("{} presses, aiming {} {}", presses.size(), presses.substr(0, 12),
                                  formats::sha1_hex(std::vector<std::uint8_t>(presses.begin(), presses.end())));
  rows["aimed/end"] = fmt::format("step {} outcome {} rounds {} destroyed {} best {} won {} {} aimings {}", run.steps(),
                                  static_cast<int>(b.outcome), b.stats.rounds, b.stats.enemy_units_destroyed,
                                  b.stats.best_hit, b.experience_won, b.money_won, aimings);
  rows["aimed/image"] = formats::sha1_hex(b.state_image);

  // The log alone wins the same battle.
  battle_run::BattleRun replay(rom, state, request, 0, 0, false);
  replay.set_switches(true, false);
  ASSERT_TRUE(replay.play(log));
  ASSERT_TRUE(replay.battle().finished());
  EXPECT_EQ(replay.battle().outcome, game::BattleOutcome::Won);
  EXPECT_EQ(replay.steps(), run.steps());
  EXPECT_EQ(replay.battle().state_image, b.state_image);

  golden::check_table(rows, AIMED_BATTLE_FILE);
}

}  // namespace
