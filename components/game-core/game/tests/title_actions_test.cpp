// Every title-menu action through the game frame: the fixture's menu is rebuilt to leave each
// value in its saved r1, chosen with A as a player would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "formats/save.hpp"
#include "game-core/game/game.hpp"
#include "game-core/game/title_demo.hpp"
#include "game-core/game/title_intro.hpp"
#include "game-core/records/save_image.hpp"
#include "game_test_support.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/text.hpp"

namespace {

using game::Game;
using game::GamePhaseKind;
using game_test::tap;
namespace pb = platform::buttons;

bool list_open(const Game& game) {
  const game::Window* w = game.windows().slot(0);
  return w != nullptr && w->in_use();
}

bool any_window_open(const Game& game) {
  return std::any_of(game.windows().slots().begin(), game.windows().slots().end(),
                     [](const game::Window& w) { return w.in_use(); });
}

const game::TitleScreen* title(const Game& game) {
  const auto* phase = std::get_if<game::GamePhase::Title>(&game.phase().kind);
  return phase != nullptr ? phase->title.get() : nullptr;
}

// Steps with nothing held.
[[nodiscard]] bool idle(Game& game, int steps) {
  for (int i = 0; i < steps; ++i) {
    if (!game.step({})) return false;
  }
  return true;
}

// From the logo to the title's menu, its list waiting for a choice: the intro skipped with Start,
// then Start on the title.
[[nodiscard]] bool to_menu(Game& game) {
  return idle(game, static_cast<int>(game::kLogoSteps) + 60) && tap(game, pb::start) && idle(game, 45) &&
         tap(game, pb::start) && idle(game, 30) && list_open(game);
}

TEST(TitleActions, EachSavedRegisterValueLeadsTheFrameWhereItShould) {
  enum class After { NameEntry, Continues, TitleWaits, Guide };
  struct Case {
    std::uint16_t saved_r1;
    After after;
  };
  const Case cases[] = {
      {0, After::NameEntry},    // new game
      {1, After::Continues},    // continue
      {4, After::Guide},        // the machine guide
      {5, After::Guide},        // the character guide
      {8, After::TitleWaits},   // action 4: nothing
      {11, After::TitleWaits},  // action 5: nothing
      {2, After::TitleWaits},   // no action
      {12, After::TitleWaits},  // no action
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved_r1);
    const auto rom = std::make_shared<const std::vector<std::uint8_t>>(
        romkit::with_title_script(*game_test::fixture_rom(), romkit::title_script_yielding(c.saved_r1)));
    auto made = Game::new_with_logo(rom);
    ASSERT_TRUE(made);
    Game& game = *made;
    const auto log = game_test::record(game);
    ASSERT_TRUE(to_menu(game));
    log->clear();
    ASSERT_TRUE(tap(game, pb::a) && idle(game, 3));
    // The list's confirmation sound, then what the action plays.
    auto songs = game_test::events_of<game::GameEvent::SongStarted>(*log);
    ASSERT_FALSE(songs.empty());
    EXPECT_EQ(songs.front().song, game::kSoundConfirm);
    songs.erase(songs.begin());

    switch (c.after) {
      case After::NameEntry:
        EXPECT_EQ(game.phase_kind(), GamePhaseKind::NameEntry);
        EXPECT_EQ(songs, (std::vector<game::GameEvent::SongStarted>{{3}}));  // cue 1
        continue;
      case After::Continues:
        // Without a save file the continue starts at once from slot 0, which holds no save.
        EXPECT_EQ(game.phase_kind(), GamePhaseKind::Continuing);
        EXPECT_EQ(game_test::events_of<game::GameEvent::ContinueStarted>(*log).size(), 1u);
        EXPECT_TRUE(songs.empty());
        continue;
      case After::Guide: {
        // The guide over the title's fade: 19 frames, 23 black, the index; B closes it back to the
        // title with the story flags as they were.
        ASSERT_EQ(game.phase_kind(), GamePhaseKind::Guides);
        const auto flags = game.windows().sorted_flags();
        const auto& guide = *std::get<game::GamePhase::Guides>(game.phase().kind).guide;
        EXPECT_FALSE(any_window_open(game));
        EXPECT_EQ(guide.character_guide, c.saved_r1 == 5);
        EXPECT_FALSE(guide.from_menu);
        ASSERT_TRUE(idle(game, 19 + 23 + 10));
        EXPECT_EQ(guide.state, 1);
        ASSERT_TRUE(tap(game, pb::b));
        for (int i = 0; i < 200 && game.phase_kind() == GamePhaseKind::Guides; ++i) ASSERT_TRUE(idle(game, 1));
        EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
        EXPECT_EQ(game.windows().sorted_flags(), flags);
        continue;
      }
      case After::TitleWaits:
        // The menu closes and the title waits; Start opens the menu again with its cue.
        ASSERT_NE(title(game), nullptr);
        EXPECT_FALSE(any_window_open(game));
        EXPECT_TRUE(title(game)->waits_for_start());
        EXPECT_TRUE(songs.empty());
        log->clear();
        ASSERT_TRUE(tap(game, pb::start) && idle(game, 30));
        EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
        EXPECT_TRUE(list_open(game));
        EXPECT_EQ(game_test::events_of<game::GameEvent::SongStarted>(*log),
                  (std::vector<game::GameEvent::SongStarted>{{61}}));  // cue 4
        continue;
    }
  }
}

// The guide is built before the title is handed to it: a guide that cannot be built (its page
// table points past the cartridge) fails that step and leaves the title whole, windows and all, to
// step and draw on; a guide that is built closes every window.
TEST(TitleActions, AGuideThatCannotBeBuiltLeavesTheTitleUsable) {
  constexpr std::size_t kMachineGuidePages = 0x70081C;
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken guide" : "guide");
    auto bytes = romkit::with_title_script(*game_test::fixture_rom(), romkit::title_script_yielding(4));
    if (broken) {
      for (std::size_t i = 0; i < 4; ++i) bytes[kMachineGuidePages + i] = static_cast<std::uint8_t>(0x09FFFFF0u >> 8 * i);
    }
    auto made = Game::new_with_logo(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    ASSERT_TRUE(made);
    Game& game = *made;
    ASSERT_TRUE(to_menu(game));
    game.windows().open(6, 0, game::CellRect{0, 0, 4, 4}.pack(), 0);
    ASSERT_TRUE(game.step(game_test::press(pb::a)));
    std::string error;
    for (int i = 0; i < 4 && error.empty(); ++i) {
      if (auto stepped = game.step({}); !stepped) error = fmt::format("{}", stepped.error());
    }
    if (!broken) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(game.phase_kind(), GamePhaseKind::Guides);
      EXPECT_FALSE(any_window_open(game));
      continue;
    }
    EXPECT_NE(error, "");
    ASSERT_EQ(game.phase_kind(), GamePhaseKind::Title);
    ASSERT_NE(title(game), nullptr);
    EXPECT_TRUE(game.windows().slot(6)->in_use());
    platform::Frame frame(240, 160, platform::Rgb{});
    game.draw(frame);
    ASSERT_TRUE(idle(game, 30));
    game.draw(frame);
    EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  }
}

const game::TitleDemo* demo_of(const Game& game) {
  const auto* phase = std::get_if<game::GamePhase::TitleDemo>(&game.phase().kind);
  return phase != nullptr ? phase->demo->demo_state() : nullptr;
}

// Steps until the phase is `kind`, at most `limit` steps; the steps taken.
int until(Game& game, GamePhaseKind kind, int limit) {
  int n = 0;
  while (game.phase_kind() != kind && n < limit) {
    if (!game.step({})) return -1;
    ++n;
  }
  return n;
}

// An idle title plays the demo: the title's intro for 37 steps, then group 0's scenes; Start during a scene ends it on the next step and the title comes back. The next demo
// plays group 1; Start at intro frame 10 ends it 22 steps later.
TEST(TitleDemo, PlaysAfterAnIdleTitleAndStartEndsIt) {
  auto made = Game::new_with_logo(game_test::fixture_rom());
  ASSERT_TRUE(made);
  Game& game = *made;
  auto log = game_test::record(game);
  ASSERT_TRUE(idle(game, static_cast<int>(game::kLogoSteps) + 60) && tap(game, pb::start) && idle(game, 45));
  ASSERT_NE(title(game), nullptr);
  ASSERT_GE(until(game, GamePhaseKind::TitleDemo, 700), 0);
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::TitleDemo);
  const game::TitleDemo* demo = demo_of(game);
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->group, 0);
  EXPECT_EQ(demo->stage, 0u);
  int intro = 0;
  while (demo_of(game)->stage == 0 && intro < 100) {
    ASSERT_TRUE(game.step({}));
    ++intro;
  }
  EXPECT_EQ(intro, 37);
  EXPECT_EQ(demo_of(game)->stage, 1u);
  log->clear();
  // The first scene plays to its end and the second starts.
  for (int i = 0; i < 3000 && demo_of(game)->scenes == 0; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(demo_of(game)->scenes, 1u);
  // Start held from before the demo would not count; a new press does. The game acts one step late.
  ASSERT_TRUE(game.step(game_test::press(pb::start)));
  ASSERT_TRUE(game.step({}));
  EXPECT_EQ(demo_of(game)->stage, 2u);
  log->clear();
  ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  EXPECT_EQ(game_test::events_of<game::GameEvent::TitleShown>(*log).size(), 1u);
  EXPECT_EQ(game.demo_alternate(), 1u);

  ASSERT_GE(until(game, GamePhaseKind::TitleDemo, 3000), 0);
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::TitleDemo);
  EXPECT_EQ(demo_of(game)->group, 1);
  while (demo_of(game)->frames < 9) ASSERT_TRUE(game.step({}));
  ASSERT_TRUE(game.step(game_test::press(pb::start)));  // seen at intro frame 10
  int left = 0;
  while (game.phase_kind() == GamePhaseKind::TitleDemo && left < 100) {
    ASSERT_TRUE(game.step({}));
    ++left;
  }
  EXPECT_EQ(left, 23) << "the step that sees the press, then 22";
}

}  // namespace

namespace {

// The guides read the latest written save, the autosave as well as the slot files: each image
// knows a machine kind of its own.
TEST(TitleActions, TheGuidesReadTheLatestWrittenSaveAutosaveIncluded) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(
      romkit::with_title_script(*game_test::fixture_rom(), romkit::title_script_yielding(4)));
  const auto layout = formats::read_save_descriptor(*rom);
  ASSERT_TRUE(layout);
  const auto save_knowing = [&](std::uint8_t kind) {
    romkit::GameStateBuilder state;
    state.xolth(kind, 1);
    auto bytes = game::build_save_image(*layout, std::nullopt, std::move(state).take(), "\u30CF\u30E4", {});
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::vector<std::uint8_t>{});
  };
  constexpr std::size_t kResearch = 13282;
  for (const bool autosave_later : {true, false}) {
    SCOPED_TRACE(autosave_later);
    auto made = Game::new_with_logo(rom);
    ASSERT_TRUE(made);
    Game& game = *made;
    fakes::MemorySave slot;
    fakes::MemorySave autosave;
    slot.disk->set_file(save_knowing(5));
    autosave.disk->set_file(save_knowing(6));
    (autosave_later ? autosave : slot).disk->set_file((autosave_later ? autosave : slot).disk->file());
    std::vector<std::unique_ptr<platform::SaveStorage>> storages;
    storages.push_back(slot.storage());
    game.set_slot_storages(std::move(storages));
    game.start_save_writer(autosave.storage());
    ASSERT_TRUE(to_menu(game));
    ASSERT_TRUE(tap(game, pb::a) && idle(game, 3));
    ASSERT_EQ(game.phase_kind(), GamePhaseKind::Guides);
    const auto& work = std::get<game::GamePhase::Guides>(game.phase().kind).guide->work;
    ASSERT_GT(work.size(), kResearch + 6);
    EXPECT_EQ(work[kResearch + 6], autosave_later ? 1 : 0);
    EXPECT_EQ(work[kResearch + 5], autosave_later ? 0 : 1);
  }
}

}  // namespace
