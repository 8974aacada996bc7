// The facility's build screen played from a button log through the real game, headless, on both
// revisions: the kind list with a kind's requirements, the kind's summary and a default loadout
// page, the material list and the build question; then the build, and after the facility closes
// the building achievement in Enhanced play only. Frames are checked against
// facility_build_run.txt (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extraction/tellan_party.hpp"
#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "game_run.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"

namespace {

namespace pb = platform::buttons;
using game::MenuState;

constexpr std::uint8_t kBuild = 17;

// Four characters on their units; kind 40 researched, two cores 7 and a free unit of kind
// 12 that kind 40 takes as material.
std::vector<std::uint8_t> build_state() {
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(5).money(5000).stored_progress_byte(2);
  romkit::UnitSpec unit;
  unit.kind = romkit::kPreviewKind;
  unit.hp = unit.max_hp = 500;
  unit.ep = unit.max_ep = 40;
  for (std::uint8_t c = 0; c < 4; ++c) state.unit(c, unit).character(c, 0x02, c);
  unit.kind = 12;
  state.unit(4, unit).unit_count(5);
  state.xolth(40, 1).core(7, 2);
  return std::move(state).take();
}

struct BuildRun : golden::GameRun {
  const game::Menu& menu() const { return *game->event_menu(); }
};

void start(BuildRun& run, romkit::Revision revision, const game::PlayMode& mode) {
  const auto rom = golden::fixture_rom(revision);
  auto made = game::Game::new_in_first_room(rom);
  ASSERT_TRUE(made);
  run.game = std::make_unique<game::Game>(std::move(*made));
  run.game->set_play_mode(mode);
  ASSERT_TRUE(run.game->load_state_image(build_state(), "\u30CF\u30E4\u30C6\u30EB", {}));
}

// Builds kind 40 from unit 4, snapshotting the screens on the way, and leaves the facility.
void play_build(BuildRun& run) {
  ASSERT_TRUE(run.game->open_shop(2, 0));
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{kBuild, 0}));
  run.snapshot("kind-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{kBuild, 1}));
  run.snapshot("kind-summary");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{kBuild, 1 << 8 | 2}));
  run.snapshot("loadout-page-1");
  for (int page = 1; page < 6; ++page) ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{kBuild, 1}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{kBuild, 4}));
  run.snapshot("material-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{kBuild, 7}));
  run.snapshot("build-question");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, (MenuState{kBuild, 8}));
  EXPECT_EQ(run.menu().built_count, 1u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_EQ(run.menu().state, MenuState::shop(0));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  for (int i = 0; i < 200 && run.game->event_menu() != nullptr; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_EQ(run.game->event_menu(), nullptr);
  const auto made = extraction::read_unit(run.game->state_image(), 4);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->kind, 40);
  EXPECT_EQ(run.game->live_progress().money, 3000u);
}

TEST(FacilityBuildRun, KindListToBuildAndTheAchievement) {
  golden::Table frames;
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    const std::string prefix = fmt::format("r{}/", static_cast<int>(revision));
    BuildRun run{prefix};
    ASSERT_NO_FATAL_FAILURE(start(run, revision, game::PlayMode::with({})));
    const auto before = run.game->achievements().unlocked();
    ASSERT_NO_FATAL_FAILURE(play_build(run));
    EXPECT_NE(run.game->achievements().unlocked(), before);
    frames.insert(run.frames.begin(), run.frames.end());
  }
  // Enhanced play that builds nothing unlocks nothing.
  {
    BuildRun idle{"idle/"};
    ASSERT_NO_FATAL_FAILURE(start(idle, romkit::Revision::R1, game::PlayMode::with({})));
    const auto before = idle.game->achievements().unlocked();
    ASSERT_TRUE(idle.game->open_shop(2, 0));
    for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(idle.step());
    // Start over the open facility opens no pause menu.
    ASSERT_NO_FATAL_FAILURE(idle.press(pb::start, 4));
    ASSERT_EQ(idle.game->phase().which(), game::GamePhaseKind::Field);
    ASSERT_NE(idle.game->event_menu(), nullptr);
    ASSERT_NO_FATAL_FAILURE(idle.press(pb::b, 0));
    for (int i = 0; i < 200 && idle.game->event_menu() != nullptr; ++i) ASSERT_NO_FATAL_FAILURE(idle.step());
    ASSERT_EQ(idle.game->event_menu(), nullptr);
    EXPECT_EQ(idle.game->achievements().unlocked(), before);
  }
  // Classic play builds the same and unlocks nothing.
  BuildRun classic{"classic/"};
  ASSERT_NO_FATAL_FAILURE(start(classic, romkit::Revision::R1, game::PlayMode::classic()));
  const auto before = classic.game->achievements().unlocked();
  ASSERT_NO_FATAL_FAILURE(play_build(classic));
  EXPECT_EQ(classic.game->achievements().unlocked(), before);
  golden::check_revisions_agree(std::move(frames), FACILITY_BUILD_RUN_FILE);
}

}  // namespace
