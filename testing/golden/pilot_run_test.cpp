// The facility's pilot screens played from a button log through the real game, headless, on both
// revisions: the character list with its bonuses, the unit list, the large-unit row warning and the
// preview. Frames are checked against pilot_run.txt (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "game_run.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/menu_trade.hpp"
#include "romkit/pilot_party.hpp"

namespace {

namespace pb = platform::buttons;
using game::MenuState;

struct PilotRun : golden::GameRun {
  const game::Menu& menu() const { return *game->event_menu(); }
};

void play(PilotRun& run, romkit::Revision revision) {
  const auto rom = golden::fixture_rom(revision);
  auto made = game::Game::new_in_first_room(rom);
  ASSERT_TRUE(made);
  run.game = std::make_unique<game::Game>(std::move(*made));
  auto state = romkit::pilot_party(romkit::kPreviewKind);
  state.money(4000).stored_progress_byte(2);
  ASSERT_TRUE(run.game->load_state_image(std::move(state).take(), "\u30CF\u30E4\u30C6\u30EB", {}));

  ASSERT_TRUE(run.game->open_shop(2, 0));
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{19, 0}));
  run.snapshot("character-list");
  // Character 3 (bonuses of +1000 and -1000) gives up its unit for the large one.
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{19, 1}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{19, 3}));
  run.snapshot("unit-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{19, 6}));
  run.snapshot("row-warning");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{19, 7}));
  run.snapshot("preview");
}

TEST(PilotRun, CharacterListUnitListRowWarningAndPreview) {
  golden::Table frames;
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    PilotRun run{fmt::format("r{}/", static_cast<int>(revision))};
    ASSERT_NO_FATAL_FAILURE(play(run, revision));
    frames.insert(run.frames.begin(), run.frames.end());
  }
  golden::check_revisions_agree(std::move(frames), PILOT_RUN_FILE);
}

}  // namespace
