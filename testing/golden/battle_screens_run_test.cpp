// A battle played from its intro through its screens and into its rounds: the formation screen (a
// character placed, one taken out), the deck command menu (two commands handed out), Fight; in the
// round a deck command is given and shown, a unit repairs another with an item, and the battle is
// fought to its end. Frames of the screens and the state image's digest are golden rows.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>

#include "battle-run/battle_run.hpp"
#include "dump-support/text_screen.hpp"
#include "formats/header.hpp"
#include "formats/state_offsets.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"

namespace {

namespace pb = platform::buttons;

constexpr int kScreenStepLimit = 40000;

// The run's rows on the fixture of one revision.
void play_battle_screens(romkit::Revision revision, golden::Table& rows) {
  const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(revision);
  std::vector<std::string> problems;
  const auto skin = dump_support::read_skin(rom, problems);
  const auto renderer = dump_support::make_renderer(rom, problems);
  ASSERT_TRUE(skin);
  battle_run::BattleRun run(rom, battle_run::screens_image(2), battle_run::encounter_request(0, 0), 0, 0, false);
  battle_run::ScreenDriver drive(run);
  game::Battle& b = run.battle();
  platform::Frame frame(240, 160, platform::Rgb{});
  const auto shot = [&](const std::string& name) {
    b.snapshot_for_draw();
    b.draw(frame, run.windows(), *skin, renderer);
    rows[name] = fmt::format("step {} {}", run.steps(), golden::frame_digest(frame));
  };

  // The formation screen's fades: the battle darkening, the screen black, fading in, open.
  ASSERT_TRUE(drive.choose(1));
  for (const std::uint32_t counter : {20u, 61u, 77u, 96u}) {
    ASSERT_TRUE(drive.until([&] { return b.formation_screen && b.formation_screen->counter() == counter; }));
    shot(fmt::format("screens/formation-{}", counter));
  }
  ASSERT_TRUE(drive.formation_press(pb::r));
  ASSERT_TRUE(drive.formation_press(pb::down));
  ASSERT_TRUE(drive.formation_press(pb::a));
  ASSERT_TRUE(drive.slot_press(pb::right));
  ASSERT_TRUE(drive.slot_press(pb::down));
  ASSERT_TRUE(drive.slot_press(pb::a));
  ASSERT_TRUE(drive.formation_press(pb::l));
  ASSERT_TRUE(drive.formation_press(pb::down));
  ASSERT_TRUE(drive.formation_press(pb::down));
  ASSERT_TRUE(drive.formation_press(pb::a));
  ASSERT_TRUE(drive.slot_press(pb::a));
  ASSERT_TRUE(drive.until([&] { return b.formation_screen && b.formation_screen->wait == 0; }));
  shot("screens/formation-after");
  ASSERT_TRUE(drive.formation_press(pb::start));

  ASSERT_TRUE(drive.choose(2));
  ASSERT_TRUE(drive.deck_press(pb::a));
  ASSERT_TRUE(drive.deck_press(pb::a));
  ASSERT_TRUE(drive.deck_press(pb::down));
  ASSERT_TRUE(drive.deck_press(pb::down));
  ASSERT_TRUE(drive.deck_press(pb::a));
  ASSERT_TRUE(drive.deck_press(pb::down));
  ASSERT_TRUE(drive.deck_press(pb::a));
  ASSERT_TRUE(drive.until([&] { return b.battle_menu && b.battle_menu->wait == 0; }));
  shot("screens/deck-menu");
  ASSERT_TRUE(drive.deck_press(pb::start));
  ASSERT_TRUE(drive.until([&] { return !b.battle_menu; }));
  rows["screens/image"] = formats::sha1_hex(b.state_image);
  ASSERT_TRUE(drive.choose(0));

  // The round menu's second row: the command list, the first command given and shown.
  const auto round_menu = [&] {
    return b.phase == game::battle_phase::kRoundMenu && b.pending && b.pending->script == 3 &&
           b.runners[0].wait() == game::ScriptWait::Choice;
  };
  ASSERT_TRUE(drive.until(round_menu, kScreenStepLimit));
  ASSERT_TRUE(drive.press(pb::down));
  ASSERT_TRUE(drive.until([&] { return b.runners[0].wait() == game::ScriptWait::Choice; }));
  ASSERT_TRUE(drive.press(pb::a));
  ASSERT_TRUE(drive.until([&] { return b.action.kind == 6 && b.runners[0].wait() == game::ScriptWait::Choice; }));
  ASSERT_TRUE(drive.press(pb::a));
  const auto quiet = [&] { return !b.pending && b.cues.empty(); };
  ASSERT_TRUE(drive.until([&] { return (b.action.kind < 5 || b.action.kind > 7) && quiet(); }));
  if (b.action.kind == 8) {
    ASSERT_TRUE(drive.press(pb::a));  // the command needs a target: the first unit
  }
  ASSERT_TRUE(drive.until([&] { return b.action.kind == 16 || b.action.kind == 17 || b.action.kind == 22; }));
  shot("screens/command-presentation");
  ASSERT_TRUE(drive.until([&] { return b.phase == 4 || b.phase == 5 || round_menu(); }, kScreenStepLimit));
  EXPECT_EQ(b.deck_commands[0], 255);  // used up

  // A player's turn: the command prompt's third row, the first item on the first unit.
  const auto prompt = [&] {
    return b.action.kind == game::battle_action::kTurnPrompt && b.action.stage == 2 && b.pending &&
           b.runners[0].wait() == game::ScriptWait::Choice;
  };
  ASSERT_TRUE(drive.until([&] { return prompt() || round_menu(); }, kScreenStepLimit));
  if (round_menu()) {
    ASSERT_TRUE(drive.press(pb::a));
    ASSERT_TRUE(drive.until(prompt, kScreenStepLimit));
  }
  ASSERT_TRUE(drive.press(pb::down));
  ASSERT_TRUE(drive.until([&] { return b.runners[0].wait() == game::ScriptWait::Choice; }));
  ASSERT_TRUE(drive.press(pb::down));
  ASSERT_TRUE(drive.until([&] { return b.runners[0].wait() == game::ScriptWait::Choice; }));
  ASSERT_TRUE(drive.press(pb::a));
  ASSERT_TRUE(drive.until([&] {
    return b.action.kind == game::battle_action::kItemUse && b.action.stage == 5 &&
           b.runners[0].wait() == game::ScriptWait::Choice;
  }));
  const std::uint8_t before = b.state_image[formats::state::kItemCounts];
  ASSERT_TRUE(drive.press(pb::a));
  ASSERT_TRUE(
      drive.until([&] { return b.action.kind == game::battle_action::kItemUse && b.action.stage == 7 && quiet(); }));
  shot("screens/item-cursor");
  ASSERT_TRUE(drive.press(pb::a));
  ASSERT_TRUE(drive.until([&] { return b.phase == 30; }, kScreenStepLimit));
  EXPECT_EQ(b.state_image[formats::state::kItemCounts], before - 1);

  // The player's attacks land only once the attack scene is built: the enemies are taken out here.
  for (auto& p : b.units[1]) {
    if (p) p->flags |= game::kUnitOut | 0x0800;
  }
  ASSERT_TRUE(run.finish_answering(kScreenStepLimit));
  ASSERT_TRUE(b.finished());
  rows["screens/end"] =
      fmt::format("step {} outcome {} rounds {}", run.steps(), static_cast<int>(b.outcome), b.stats.rounds);
  rows["screens/final-image"] = formats::sha1_hex(b.state_image);
}

TEST(BattleScreensRun, IntroScreensCommandAndItem) {
  golden::Table rows;
  play_battle_screens(romkit::Revision::R1, rows);
  if (HasFatalFailure()) return;
  golden::check_table(rows, BATTLE_SCREENS_FILE);
  // The other revision's moved tables give the same run.
  golden::Table zero;
  play_battle_screens(romkit::Revision::R0, zero);
  EXPECT_EQ(zero, rows);
}

}  // namespace
