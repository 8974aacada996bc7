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

// No title demo is built: an idle title stays, its prompt hidden, and Start still opens its menu.
TEST(TitleActions, AnIdleTitleStaysAndItsMenuStillOpens) {
  auto made = Game::new_with_logo(game_test::fixture_rom());
  ASSERT_TRUE(made);
  Game& game = *made;
  ASSERT_TRUE(idle(game, static_cast<int>(game::kLogoSteps) + 60) && tap(game, pb::start) && idle(game, 45));
  ASSERT_NE(title(game), nullptr);
  ASSERT_TRUE(idle(game, 600));
  EXPECT_GT(title(game)->idle_count(), game::TitleIntro::kIdleLimit);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  EXPECT_TRUE(title(game)->waits_for_start());
  ASSERT_TRUE(tap(game, pb::start) && idle(game, 30));
  EXPECT_TRUE(list_open(game));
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
