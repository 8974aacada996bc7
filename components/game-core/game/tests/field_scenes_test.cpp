// The field's waits on a cut-scene and on a battle when their boxes hold something and when they
// stay empty, and the autosave notice as the field draws it.

#include <gtest/gtest.h>

#include "fakes/memory_storage.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game-core/game/game.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/port_text.hpp"
#include "game_test_support.hpp"

namespace {

using game::BattleOutcome;
using game::EventCommand;
using game::Game;
using game::GameEvent;
using namespace game_test;
namespace ev = game::ev;

// The colour ScriptedScene fills the whole frame with. The first test checks opposite corners
// against it to show that only the scene is drawn while its wait holds.
constexpr platform::Rgb kSceneColour{70, 0, 70};

// A cut-scene that plays for `steps` steps and queues sound 33 on its second.
struct ScenePlan {
  // The number of steps after which done() turns true. With the default 4, the test expects the
  // wait to hold through three game steps and end on the fourth.
  std::uint32_t steps = 4;
  // Shared with the test through the shared_ptr, so the test can still read how many times step
  // ran after the Game has taken the box.
  std::uint32_t stepped = 0;
};

// A cut-scene box whose progress lives in the shared plan. step only counts, take_sounds hands out
// sound 33 once at count 2, and done compares the count with the plan's length.
class ScriptedScene final : public game::CutsceneBox {
 public:
  explicit ScriptedScene(std::shared_ptr<ScenePlan> plan) : plan_(std::move(plan)) {}
  base::Expected<void, game::GameError> step(formats::RomImage, platform::ButtonSet, game::Windows&) override {
    ++plan_->stepped;
    return {};
  }
  std::vector<std::uint16_t> take_sounds() override {
    // sounded_ keeps sound 33 from being returned again if take_sounds is called a second time
    // while the count is still 2.
    if (plan_->stepped != 2 || sounded_) return {};
    sounded_ = true;
    return {33};
  }
  // Uses >=, so a plan of 0 steps is finished before its first step.
  bool done() const override { return plan_->stepped >= plan_->steps; }
  void snapshot_for_draw() override {}
  void draw(platform::Frame& frame, const game::Windows&, const gba::WindowSkin&,
            const game::TextRenderer&) const override {
    // Paints every pixel and ignores the windows and text, so any pixel not in kSceneColour would
    // show something drawn besides the scene.
    frame.fill(kSceneColour);
  }

 private:
  std::shared_ptr<ScenePlan> plan_;
  bool sounded_ = false;
};

// Scene 7 is missing, scene 1 a scripted scene, every other one none at all; no battle is ever built.
class SceneScreens final : public game::GameScreens {
 public:
  // Holds the same plan as the test, so the scene 1 box it builds reports its steps to the test.
  explicit SceneScreens(std::shared_ptr<ScenePlan> plan) : plan_(std::move(plan)) {}
  base::Expected<std::unique_ptr<game::TitleScreen>, extraction::AssetError> load_title(formats::RomImage) override {
    return std::unique_ptr<game::TitleScreen>(std::make_unique<ScriptedTitle>(std::make_shared<Script>()));
  }
  std::unique_ptr<game::TitleDemoScreen> start_title_demo(formats::RomImage, std::unique_ptr<game::TitleScreen>&,
                                                          std::uint64_t, platform::ButtonSet) override {
    return nullptr;
  }
  // Never builds a battle. The touch test relies on this to see a battle request with no box end
  // as a retreat.
  std::unique_ptr<game::BattleBox> start_battle(formats::RomImage, std::span<const std::uint8_t>,
                                                const extraction::BattleRequest&, std::uint8_t, std::uint8_t) override {
    return nullptr;
  }
  // Three outcomes: scene 7 fails with SceneMissing, which the first test sees as the GameError
  // "no battle scene 7". Scene 1 gives a scripted box, and any other number succeeds with an empty
  // pointer.
  base::Expected<std::unique_ptr<game::CutsceneBox>, game::SceneMissing> load_cutscene(formats::RomImage,
                                                                                       std::uint8_t scene) override {
    if (scene == 7) return base::unexpected(game::SceneMissing{});
    if (scene == 1) return std::unique_ptr<game::CutsceneBox>(std::make_unique<ScriptedScene>(plan_));
    return std::unique_ptr<game::CutsceneBox>{};
  }

 private:
  std::shared_ptr<ScenePlan> plan_;
};

// Builds a game in the first room with the scene screens, then enters kRoamingMap at cell (1, 4).
// It aborts instead of asserting because gtest's ASSERT macros cannot be used in a function that
// returns a value.
Game scene_game(const std::shared_ptr<ScenePlan>& plan) {
  auto made = Game::new_in_first_room(fixture_rom());
  if (!made) std::abort();
  made->set_screens(std::make_unique<SceneScreens>(plan));
  if (!made->enter_room(kRoamingMap, 1, 4)) std::abort();
  return std::move(*made);
}

// True while the runner's wait is a Scene wait, whether or not a cut-scene box exists.
bool waits_on_scene(const Game& game) {
  return std::holds_alternative<game::RunnerWait::Scene>(game.events().wait.kind);
}

TEST(FieldScenes, AnEmptyOrMissingSceneEndsItsWaitAtOnceAndAScriptedOneWhenDone) {
  struct Case {
    const char* name;
    EventCommand command;
    std::optional<game::GameError> error;
    std::uint32_t waiting_steps;  // steps the wait holds after the command
  };
  const Case cases[] = {
      {"a scene number without a scene", ev::play_cutscene(7),
       game::GameError(game::GameError::Text{"no battle scene 7"}), 0},
      {"a scene the screens do not build", ev::play_cutscene(3), std::nullopt, 0},
      {"a scene that plays four steps", ev::play_cutscene(1), std::nullopt, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = std::make_shared<ScenePlan>();
    Game game = scene_game(plan);
    const auto log = record(game);
    // The command, then a sound the thread plays once the wait is over.
    const EventCommand list[] = {c.command, ev::play_sound(44)};
    const auto ran = game.run_room_scripts(game::CommandList(list), false);
    if (c.error) {
      ASSERT_FALSE(ran);
      EXPECT_EQ(ran.error(), *c.error);
    } else {
      ASSERT_TRUE(ran);
    }
    // Only the scripted scene leaves a box. The empty and missing cases still leave a Scene wait,
    // checked next, but with nothing to play.
    EXPECT_EQ(game.boxes().cutscene != nullptr, c.waiting_steps > 0);
    EXPECT_EQ(game.boxes().crawl, nullptr);
    // Even a failed or empty scene leaves the runner waiting, so play_sound(44) cannot run until a
    // later step.
    ASSERT_TRUE(waits_on_scene(game));
    for (std::uint32_t i = 0; i < c.waiting_steps; ++i) {
      ASSERT_TRUE(game.step({}));
      ASSERT_TRUE(waits_on_scene(game)) << i;
      // The scene draws alone.
      platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
      game.draw(frame);
      EXPECT_EQ(frame.at(0, 0), kSceneColour);
      EXPECT_EQ(frame.at(239, 159), kSceneColour);
    }
    // Sound 44 must not have started yet, because the thread is held behind the wait.
    const auto sounds_before = events_of<GameEvent::SongStarted>(*log);
    EXPECT_EQ(std::count(sounds_before.begin(), sounds_before.end(), GameEvent::SongStarted{44}), 0);
    // This step ends the wait. For the empty and missing cases it is the first step; for the
    // scripted scene it is the fourth, when stepped reaches 4 and done() turns true.
    ASSERT_TRUE(game.step({}));
    EXPECT_FALSE(waits_on_scene(game));
    EXPECT_EQ(game.boxes().cutscene, nullptr);
    const auto sounds = events_of<GameEvent::SongStarted>(*log);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), GameEvent::SongStarted{44}), 1);
    // Sound 33 can only come from the scripted scene's second step.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), GameEvent::SongStarted{33}), c.waiting_steps > 0 ? 1 : 0);
    EXPECT_EQ(plan->stepped, c.waiting_steps > 0 ? 4u : 0u);
  }
}

// The game's own cut-scenes: a text sequence lasts until its frame is 9 past its end, an effects
// scene until its black hold is nearly over; then the event goes on.
TEST(FieldScenes, AnEventsCutscenePlaysItsFramesAndThenTheEventGoesOn) {
  struct Case {
    std::uint8_t scene;
    std::uint32_t steps;  // 0: an effects scene, whose length its script decides
  };
  // Scene 0 holds the wait for 319 steps and scene 1 for 309. Scene 2 is an effects scene, so only
  // "more than 10" is checked for it.
  for (const Case c : {Case{0, 319}, Case{1, 309}, Case{2, 0}}) {
    SCOPED_TRACE(int{c.scene});
    auto made = Game::new_in_first_room(fixture_rom());
    ASSERT_TRUE(made);
    Game game = std::move(*made);
    ASSERT_TRUE(game.enter_room(kRoamingMap, 1, 4));
    const auto log = record(game);
    const EventCommand list[] = {ev::play_cutscene(c.scene), ev::play_sound(44)};
    ASSERT_TRUE(game.run_room_scripts(game::CommandList(list), false));
    ASSERT_NE(game.boxes().cutscene, nullptr);
    std::uint32_t steps = 0;
    bool shown = false;
    // The 3000-step cap turns a scene that never ends into a failed step count instead of an
    // endless loop.
    while (waits_on_scene(game) && steps < 3000) {
      ASSERT_TRUE(game.step({}));
      ++steps;
      // A single frame is drawn at step 200, and shown must end up true, so every scene, including
      // the effects one, must still be waiting at step 200 and draw a non-black pixel.
      if (steps == 200) {
        platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
        game.draw(frame);
        shown =
            std::any_of(frame.pixels.begin(), frame.pixels.end(), [](platform::Rgb p) { return p != platform::Rgb{}; });
      }
      if (waits_on_scene(game)) {
        const auto sounds = events_of<GameEvent::SongStarted>(*log);
        ASSERT_EQ(std::count(sounds.begin(), sounds.end(), GameEvent::SongStarted{44}), 0);
      }
    }
    if (c.steps != 0) {
      EXPECT_EQ(steps, c.steps);
    } else {
      EXPECT_GT(steps, 10u);
    }
    EXPECT_TRUE(shown);
    EXPECT_FALSE(waits_on_scene(game));
    EXPECT_EQ(game.boxes().cutscene, nullptr);
    const auto sounds = events_of<GameEvent::SongStarted>(*log);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), GameEvent::SongStarted{44}), 1);
  }
}

TEST(FieldScenes, ATouchWhoseBattleIsNeverBuiltRunsTheTouchListAsARetreat) {
  const auto plan = std::make_shared<ScenePlan>();
  Game game = scene_game(plan);
  const auto log = record(game);
  // Touching kEnemy requests a battle. Because start_battle returns nullptr, the log below shows
  // it as started and then ended as Retreated.
  ASSERT_TRUE(game.react_to_field_event(game::FieldEvent::Touch{kEnemy}));
  bool faded_out = false;
  bool waited_on_battle = false;
  // Steps for up to 300 steps until the room thread is idle. Along the way it records whether the
  // fade reached level 31 and whether a Battle wait was seen.
  for (int i = 0; i < 300 && !game.events().threads[game::EventRunner::kRoomThread].idle(); ++i) {
    ASSERT_TRUE(game.step({}));
    faded_out = faded_out || game.events().fade_level == 31;
    waited_on_battle = waited_on_battle || std::holds_alternative<game::RunnerWait::Battle>(game.events().wait.kind);
  }
  ASSERT_TRUE(game.events().threads[game::EventRunner::kRoomThread].idle());
  EXPECT_TRUE(faded_out);
  EXPECT_TRUE(waited_on_battle);
  EXPECT_EQ(events_of<GameEvent::BattleStarted>(*log), (std::vector<GameEvent::BattleStarted>{{kEnemy}}));
  EXPECT_EQ(events_of<GameEvent::BattleEnded>(*log), (std::vector<GameEvent::BattleEnded>{{BattleOutcome::Retreated}}));
  EXPECT_EQ(game.statistics().retreated, 0u);  // no battle was fought
  EXPECT_EQ(game.records().last_battle_object, kEnemy);
  EXPECT_EQ(game.field()->objects[0].behaviour, game::ObjectBehaviour::PlayerControl);
  // After the retreat the enemy stays active with a pause of 180.
  EXPECT_EQ(game.field()->objects[kEnemy].pause, 180u);
  EXPECT_EQ(game.field()->objects[kEnemy].active, 1u);
  // The screen fades in again.
  for (int i = 0; i < 100 && game.events().fade_level != 0; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.events().fade_level, 0u);
}

// The notice drawn over the field: two games step alike, one with the autosave on; where it shows
// the notice, its frame is the other's with the notice drawn over it.
TEST(FieldScenes, TheAutosaveNoticeIsDrawnOverTheFieldWithItsDotsAndOpacity) {
  // Builds two games that differ only in the autosave switch.
  const auto make = [](bool autosave) {
    auto made = Game::new_in_first_room(fixture_rom());
    if (!made) std::abort();
    game::Enhancements switches;
    switches.autosave = autosave;
    made->set_play_mode(game::PlayMode::with(switches));
    return std::move(*made);
  };
  Game saving = make(true);
  Game plain = make(false);
  fakes::MemorySave autosave;
  fakes::MemorySave other;
  // Each game writes to its own memory storage, so the two sets of saves never mix.
  saving.start_save_writer(autosave.storage());
  plain.start_save_writer(other.storage());
  // Both games step and enter room 6 in the same way, so any difference between their frames comes
  // from the notice.
  for (Game* g : {&saving, &plain}) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(g->step({}));
    ASSERT_TRUE(g->enter_room(6, 1, 4));
  }
  // At notice frames n (state shown, or fading with this fade): the dots and the opacity.
  struct Point {
    // The notice_frames count at which this point is checked.
    std::uint32_t frames;
    // The notice_state required at that moment; 0 is the shown state.
    std::uint32_t state;
    const char* dots;
    // The opacity passed to draw_notice. In the rows below it is frames + 1 capped at 16, so 0
    // gives 1, 11 gives 12 and 24 gives 16.
    std::uint8_t opacity;
  };
  // Dots follow n / 12 % 3 + 1: frames 0 and 11 give one dot, 12 gives two, 24 gives three, and 36
  // wraps back to one.
  const Point points[] = {
      {0, 0, ".", 1}, {11, 0, ".", 12}, {12, 0, "..", 13}, {24, 0, "...", 16}, {36, 0, ".", 16},
  };
  const std::string text = game::port_text(saving.hooks(), "port/autosave/notice");
  ASSERT_FALSE(text.empty());
  std::size_t checked = 0;
  std::size_t faded = 0;
  bool shown = false;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(saving.step({}));
    ASSERT_TRUE(plain.step({}));
    // The plain game's state stays 2 throughout, so 2 means no notice is showing.
    ASSERT_EQ(plain.notice_state(), 2u);
    // State 2 before the notice appears is skipped; state 2 after it has shown ends the loop.
    if (saving.notice_state() == 2) {
      if (shown) break;
      continue;
    }
    shown = true;
    platform::Frame expected(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    plain.draw(expected);
    platform::Frame drawn(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    saving.draw(drawn);
    for (const Point& p : points) {
      // Only the listed frame and state pairs are compared; all other frames are checked only by
      // the fade case below.
      if (saving.notice_frames() != p.frames || saving.notice_state() != p.state) continue;
      game::draw_notice(expected, 4, 0, text + p.dots, saving.windows().font(), p.opacity);
      EXPECT_TRUE(drawn == expected) << "frames " << p.frames;
      ++checked;
    }
    // While fading (state 1) at fade value 5, the notice is drawn with opacity 11. For example, n
    // = 30 gives 30 / 12 = 2, then 2 % 3 + 1 = 3 dots.
    if (saving.notice_state() == 1 && saving.notice_fade() == 5) {
      const std::uint32_t n = saving.notice_frames();
      game::draw_notice(expected, 4, 0, text + std::string(n / 12 % 3 + 1, '.'), saving.windows().font(), 11);
      EXPECT_TRUE(drawn == expected) << "fading";
      ++faded;
    }
  }
  // Every point must have matched, and the fade case must have matched exactly once.
  EXPECT_EQ(checked, std::size(points));
  EXPECT_EQ(faded, 1u);
}

}  // namespace
