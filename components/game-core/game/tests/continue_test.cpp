// Continuing from the title over slot files in memory: the list or the continue at once, the
// Continuing phase's messages, and where the loaded game starts.

#include <gtest/gtest.h>

#include "fakes/memory_storage.hpp"
#include "game-core/game/game.hpp"
#include "game_test_support.hpp"
#include "romkit/saves.hpp"

namespace {

using game::Game;
using game::GameEvent;
using game::GamePhaseKind;
using namespace game_test;
namespace pb = platform::buttons;

// The action the scripted title reports by default on its next step.
constexpr std::uint8_t kActionContinue = 1;

// Storages are made from the saves when the game takes them, so files must be set on a save's disk
// before title_game.
struct Slots {
  std::vector<fakes::MemorySave> saves;
  explicit Slots(std::size_t n) : saves(n) {}
  std::vector<std::unique_ptr<platform::SaveStorage>> storages() const {
    std::vector<std::unique_ptr<platform::SaveStorage>> list;
    for (const auto& s : saves) list.push_back(s.storage());
    return list;
  }
};

// A game at the title over these slots, whose title chooses the action (continue) on its next step.
Game title_game(const Slots& slots, const std::shared_ptr<Script>& script,
                std::optional<std::uint8_t> action = kActionContinue) {
  // The helper aborts instead of asserting, because gtest's ASSERT macros need a function that
  // returns void.
  auto made = Game::new_with_logo(fixture_rom());
  if (!made) std::abort();
  made->set_screens(std::make_unique<ScriptedScreens>(script));
  made->set_slot_storages(slots.storages());
  for (std::uint32_t i = 0; i < game::kLogoSteps; ++i) {
    if (!made->step({})) std::abort();
  }
  // The action is queued only after the logo steps, so the title uses it on the caller's first
  // step.
  if (action) script->title_actions.push_back(*action);
  return std::move(*made);
}

// True only while the runner is unfinished and the outermost entry on its stack runs script n.
bool running_message(const Game& game, std::uint64_t n) {
  const auto& stack = game.dialogue_runner().stack();
  return !game.dialogue_runner().finished() && !stack.empty() && stack.front().script == n;
}

// Steps until the dialogue runner shows message n; false past `limit` steps.
[[nodiscard]] bool until_message(Game& game, std::uint64_t n, int limit, int* steps) {
  // On success, steps holds how many game steps ran before the message appeared.
  for (*steps = 0; *steps < limit; ++*steps) {
    if (running_message(game, n)) return true;
    if (!game.step({})) return false;
  }
  return running_message(game, n);
}

// Taps A until the phase leaves Continuing.
[[nodiscard]] bool dismiss(Game& game) {
  // At most 200 taps, so a phase that never ends fails the test instead of looping.
  for (int i = 0; i < 200 && game.phase_kind() == GamePhaseKind::Continuing; ++i) {
    if (!tap(game, pb::a)) return false;
  }
  return game.phase_kind() != GamePhaseKind::Continuing;
}

struct MessageCase {
  const char* name;
  std::size_t slots;
  // Empty means the slot's disk is left without a file.
  std::vector<std::uint8_t> slot0;  // empty: no file
  std::uint64_t message;
  GamePhaseKind after;
};

TEST(Continue, MessagesOfTheContinuingPhase) {
  // Four empty slots show message 10 and return to the title; a damaged first copy with a good
  // second one shows message 12 and then loads into the field.
  const MessageCase cases[] = {
      {"four empty slots", 4, {}, 10, GamePhaseKind::Title},
      {"only the second copy is good", 1, romkit::fixture_save_with_damaged_first_copy(), 12, GamePhaseKind::Field},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Slots slots(c.slots);
    if (!c.slot0.empty()) slots.saves[0].disk->set_file(c.slot0);
    const auto script = std::make_shared<Script>();
    Game game = title_game(slots, script);
    const auto log = record(game);
    ASSERT_TRUE(game.step({}));  // the title's choice, carried out at once
    ASSERT_EQ(game.phase_kind(), GamePhaseKind::Continuing);
    EXPECT_EQ(events_of<GameEvent::ContinueStarted>(*log).size(), 1u);
    // The message starts on the 40th step of the phase.
    int steps = 0;
    ASSERT_TRUE(until_message(game, c.message, 60, &steps));
    // The count starts after the step that made the choice, so the message appears on exactly the
    // 40th step after it.
    EXPECT_EQ(steps, 40);
    ASSERT_TRUE(dismiss(game));
    if (c.after == GamePhaseKind::Title) {
      EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
      EXPECT_EQ(events_of<GameEvent::TitleShown>(*log).size(), 1u);
      continue;
    }
    EXPECT_EQ(game.phase_kind(), GamePhaseKind::Field);
    EXPECT_EQ(game.hero_name(), "\u30A2\u30AD\u30E9");
    EXPECT_EQ(game.continued_slot(), std::optional<std::size_t>{0});
  }
}

TEST(Continue, AGoodFirstCopyEntersItsMapAfter75StepsWithoutAMessage) {
  Slots slots(1);
  slots.saves[0].disk->set_file(romkit::fixture_save_at(6, 3, 4, true));
  const auto script = std::make_shared<Script>();
  Game game = title_game(slots, script);
  const auto log = record(game);
  ASSERT_TRUE(game.step({}));  // the title's choice, carried out at once
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Continuing);
  // After 74 steps the load is still running; the 75th step after the choice enters the field.
  for (int i = 0; i < 74; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Continuing);
  EXPECT_TRUE(game.dialogue_runner().finished());
  ASSERT_TRUE(game.step({}));
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Field);
  EXPECT_EQ(game.field()->map, 6u);
  EXPECT_EQ(game.field()->objects[0].cell_x, 3u);
  EXPECT_EQ(game.field()->objects[0].cell_y, 4u);
  EXPECT_EQ(game.live_progress().money, 1234u);
  EXPECT_EQ(game.statistics().play_frames, 216'000u);
  EXPECT_EQ(game.events().fade_level, 31u);
  // The save was made at map 6, cell (3, 4), and the event holds x, y, map in that order.
  EXPECT_EQ(events_of<GameEvent::MapEntered>(*log), (std::vector<GameEvent::MapEntered>{{3, 4, 6}}));
  EXPECT_FALSE(game.pending_load().has_value());
}

TEST(Continue, ASaveFromBeforeTheOpeningStartsItAgain) {
  Slots slots(1);
  slots.saves[0].disk->set_file(romkit::fixture_save_at(4, 9, 9, false));
  const auto script = std::make_shared<Script>();
  Game game = title_game(slots, script);
  const auto log = record(game);
  // Here the save holds cell (9, 9), but the player enters at (5, 2), because the room's opening
  // runs again.
  for (int i = 0; i < 1 + 75; ++i) ASSERT_TRUE(game.step({}));
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Field);
  EXPECT_EQ(game.field()->map, 4u);
  EXPECT_EQ(events_of<GameEvent::MapEntered>(*log), (std::vector<GameEvent::MapEntered>{{5, 2, 4}}));
  // The room's opening ran (it sets the flag).
  EXPECT_TRUE(game.windows().has_flag(287));
}

TEST(Continue, TheListStartsOnTheOnlySaveAndRefusesAnEmptySlot) {
  Slots slots(4);
  slots.saves[3].disk->set_file(romkit::fixture_save_at(6, 3, 4, true));
  const auto script = std::make_shared<Script>();
  Game game = title_game(slots, script);
  // With only slot 3 filled, the title opens the list instead of continuing at once, and the
  // cursor starts on slot 3.
  ASSERT_TRUE(game.step({}) && game.step({}));
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Title);
  ASSERT_NE(game.slot_list(), nullptr);
  EXPECT_EQ(game.slot_list()->cursor, 3u);
  EXPECT_EQ(game.slot_sources().size(), 4u);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(game.step({}));
  ASSERT_TRUE(tap(game, pb::up));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.slot_list()->cursor, 2u);
  // Slot 2 is empty: A is refused, the list stays open and song 79 plays.
  ASSERT_TRUE(tap(game, pb::a));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(game.step({}));
  ASSERT_NE(game.slot_list(), nullptr);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  const auto& players = game.sound_driver().players();
  EXPECT_TRUE(std::any_of(players.begin(), players.end(), [](const auto& p) { return p.song == 79; }));
  // Slot 3 is taken.
  ASSERT_TRUE(tap(game, pb::down));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(game.step({}));
  ASSERT_TRUE(tap(game, pb::a));
  for (int i = 0; i < 5 && game.phase_kind() != GamePhaseKind::Continuing; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Continuing);
  EXPECT_EQ(game.slot_list(), nullptr);
  EXPECT_EQ(game.continued_slot(), std::optional<std::size_t>{3});
}

TEST(Continue, ThePauseMenusSaveListStartsOnTheContinuedSlotElseTheFirstEmptyOne) {
  Slots slots(4);
  slots.saves[0].disk->set_file(romkit::fixture_save_at(6, 3, 4, true));
  slots.saves[2].disk->set_file(romkit::fixture_save_at(6, 5, 4, true));
  // No action is queued, and continue_from skips the title menu and goes straight to the
  // Continuing phase.
  Game game = title_game(slots, std::make_shared<Script>(), std::nullopt);
  game.continue_from(game::SaveSourceKind::Slot, 2);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Continuing);
  auto menu = game::Menu::create(*fixture_rom(), game::MenuStatus{}, game.state_image());
  ASSERT_TRUE(menu);
  game.prepare_menu_slots(*menu);
  EXPECT_EQ(menu->save_slot, 2u);
  // A new game forgets the slot: the first empty one.
  Game fresh = title_game(slots, std::make_shared<Script>(), 0);
  ASSERT_TRUE(fresh.step({}) && fresh.step({}));
  ASSERT_EQ(fresh.phase_kind(), GamePhaseKind::NameEntry);
  EXPECT_FALSE(fresh.continued_slot().has_value());
  fresh.prepare_menu_slots(*menu);
  EXPECT_EQ(menu->save_slot, 1u);
}

// Saves whose sums hold but whose place is out of the ordinary: a map the cartridge lacks ends the
// game with a field error; a cell off the map's grid loads with the player standing there.
TEST(Continue, ASaveOutsideTheMapsEndsTheGameAndOffTheGridStillPlays) {
  struct Case {
    const char* name;
    std::uint16_t map, x, y;
    bool enters;
  };
  // Maps 343 and 65535 are not in the fixture cartridge; cells 65535 and 200 lie outside the grid
  // of map 6.
  const Case cases[] = {
      {"map 343", 343, 3, 4, false},
      {"map 65535", 65535, 3, 4, false},
      {"cell far off the grid", 6, 65535, 65535, true},
      {"cell just off the grid", 6, 200, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slots slots(1);
    slots.saves[0].disk->set_file(romkit::fixture_save_at(c.map, c.x, c.y, true));
    Game game = title_game(slots, std::make_shared<Script>());
    // These 75 steps are the choice plus 74 loading steps; the next step is the one that enters
    // the map or fails.
    for (int i = 0; i < 75; ++i) ASSERT_TRUE(game.step({}));
    const auto entered = game.step({});
    if (!c.enters) {
      ASSERT_FALSE(entered);
      EXPECT_TRUE(std::holds_alternative<game::GameError::Field>(entered.error().kind));
      continue;
    }
    ASSERT_TRUE(entered);
    ASSERT_EQ(game.phase_kind(), GamePhaseKind::Field);
    EXPECT_EQ(game.field()->objects[0].cell_x, c.x);
    EXPECT_EQ(game.field()->objects[0].cell_y, c.y);
    // Walking and drawing for 120 steps from the off-grid cell must not fail.
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    for (int i = 0; i < 120; ++i) {
      platform::ButtonSet held;
      held.insert(i % 2 == 0 ? pb::left : pb::up);
      ASSERT_TRUE(game.step(held));
      game.draw(frame);
    }
  }
}

}  // namespace
