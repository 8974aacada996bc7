// Start on the field and the Enhanced play's autosave with its notice.

#include <gtest/gtest.h>

#include "fakes/memory_storage.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/game.hpp"
#include "game_test_support.hpp"

namespace {

using game::Game;
using game::GameEvent;
using game::GamePhaseKind;
using namespace game_test;
namespace pb = platform::buttons;

// Start is tried in three separate games: during a room message, during a scripted walk, and on a
// quiet field; only the last leaves the Field phase.
TEST(FieldPause, StartOpensThePauseMenuOnlyOnAQuietField) {
  Game game = first_room();
  // During a message Start does nothing.
  static constexpr game::EventCommand kMessage[] = {game::ev::show_message(30)};
  ASSERT_TRUE(game.run_room_scripts(game::CommandList(kMessage), false));
  ASSERT_TRUE(tap(game, pb::start));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Field);
  // While the player walks a scripted path neither.
  Game walking = first_room();
  static constexpr game::EventCommand kWalk[] = {game::ev::walk_to(8, 2, 0, game::ev::fixed(1.0), 1, 0)};
  ASSERT_TRUE(walking.run_room_scripts(game::CommandList(kWalk), false));
  ASSERT_TRUE(tap(walking, pb::start));
  EXPECT_EQ(walking.phase_kind(), GamePhaseKind::Field);

  Game quiet = first_room();
  const auto log = record(quiet);
  // One empty step first, so nothing is running when Start is tapped.
  ASSERT_TRUE(quiet.step({}));
  ASSERT_TRUE(tap(quiet, pb::start));
  EXPECT_EQ(quiet.phase_kind(), GamePhaseKind::PauseOpening);
  // The pause opens over several steps; wait at most 40 for the Menu phase.
  for (int i = 0; i < 40 && quiet.phase_kind() != GamePhaseKind::Menu; ++i) ASSERT_TRUE(quiet.step({}));
  ASSERT_EQ(quiet.phase_kind(), GamePhaseKind::Menu);
  EXPECT_EQ(events_of<GameEvent::MenuOpened>(*log).size(), 1u);
  // Tap B until the menu closes, at most 200 taps.
  for (int i = 0; i < 200 && quiet.phase_kind() == GamePhaseKind::Menu; ++i) ASSERT_TRUE(tap(quiet, pb::b));
  EXPECT_EQ(quiet.phase_kind(), GamePhaseKind::Field);
}

struct AutosaveCase {
  const char* name;
  bool enhanced;
  bool autosave;
  // Expected save writes after one map change: 1 only with Enhanced play and autosave on, 0
  // otherwise.
  std::size_t jobs;
};

TEST(FieldAutosave, OneJobPerMapChangeInEnhancedPlayWithAutosaveOn) {
  const AutosaveCase cases[] = {
      {"enhanced with autosave", true, true, 1},
      {"enhanced without autosave", true, false, 0},
      {"classic", false, true, 0},
  };
  for (const AutosaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = first_room();
    if (c.enhanced) {
      game::Enhancements switches;
      switches.autosave = c.autosave;
      game.set_play_mode(game::PlayMode::with(switches));
    }
    fakes::MemorySave autosave;
    game.start_save_writer(autosave.storage());
    const auto log = record(game);
    // Five steps on the starting map write nothing, and notice_state 2 means no notice is up.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(game.step({}));  // the first map: nothing to save
    EXPECT_EQ(game.notice_state(), 2u);
    ASSERT_TRUE(game.enter_room(6, 1, 4));
    ASSERT_TRUE(game.step({}));
    if (c.jobs == 0) {
      for (int i = 0; i < 100; ++i) ASSERT_TRUE(game.step({}));
      EXPECT_EQ(autosave.disk->writes(), 0u);
      EXPECT_EQ(game.notice_state(), 2u);
      continue;
    }
    // Right after the map change the notice is showing (0) and the tracker holds map 6.
    EXPECT_EQ(game.notice_state(), 0u);
    EXPECT_EQ(game.autosave_tracker(), std::optional<std::uint64_t>{6});
    // The notice shows at least 60 steps, then fades over 16 and hides.
    std::uint32_t shown = 0;
    while (game.notice_state() == 0 && shown < 10'000) {
      ASSERT_TRUE(game.step({}));
      ++shown;
    }
    // The step at the map change already showed the notice once, so 59 more make the 60.
    EXPECT_GE(shown, 59u);
    EXPECT_EQ(game.notice_state(), 1u);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(game.step({}));
    EXPECT_EQ(game.notice_state(), 2u);
    // Exactly one save, tagged with map 6, reached storage as one write.
    EXPECT_EQ(events_of<GameEvent::SaveWritten>(*log), (std::vector<GameEvent::SaveWritten>{{6}}));
    EXPECT_EQ(autosave.disk->writes(), 1u);
    // The autosave holds where the player stands.
    const auto summary = game.slot_summary(game::SaveSourceKind::Autosave, 0);
    EXPECT_NE(summary.saved(), nullptr);
  }
}

}  // namespace
