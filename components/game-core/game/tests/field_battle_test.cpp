// Battles from the field: a touch on a roaming enemy and a story battle, run through a scripted
// battle in the field's battle box, and what the field takes back when it ends.

#include <gtest/gtest.h>

#include "formats/progress.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game-core/game/game.hpp"
#include "game_test_support.hpp"
#include "romkit/world.hpp"

namespace {

using game::BattleOutcome;
using game::Game;
using game::GameEvent;
using namespace game_test;

[[maybe_unused]] constexpr std::uint16_t kPuff = 253;

// What the scripted battle is told to do, and what it was given.
struct BattlePlan {
  // Counted against `stepped`. With the default 5 the battle is finished on its fifth step. The
  // field takes the first step when it starts the battle, so four remain after the touch test sees
  // stepped == 1.
  std::uint32_t steps = 5;  // steps until it is finished (the first comes with its start)
  BattleOutcome outcome = BattleOutcome::Won;
  // Only the retreat test sets this, to 100 bytes, so the image the battle hands back no longer
  // matches the field's image in size.
  std::optional<std::size_t> image_size;  // the image it hands back, resized
  // Zero leaves the copied image as it was; any other value is written through the progress format
  // before any resize.
  std::uint32_t money = 0;                // money the battle writes into its image
  game::BattleStats stats{};
  // Given at the start.
  std::vector<std::uint8_t> image;
  // This and the fields after it are filled by BattleScreens::start_battle and ScriptedBattle, so
  // a test reads them afterwards to see what the field passed in and how often it stepped.
  extraction::BattleRequest request{};
  std::uint8_t terrain_a = 0;
  std::uint8_t terrain_b = 0;
  // Counts start_battle calls; tests use it to wait out the fade and to check that exactly one
  // battle started.
  std::uint32_t battles = 0;
  bool scripted = false;
  std::uint32_t stepped = 0;
  // One pair per set_play_switches call, so its size counts how often the field passed the
  // switches; the third flag is dropped.
  std::vector<std::pair<bool, bool>> switches;  // animations off, damage numbers on
};

// A BattleBox whose progress and result come from a shared BattlePlan, so the test keeps the plan
// and reads it after the Game has taken ownership of the box.
class ScriptedBattle final : public game::BattleBox {
 public:
  // image_ copies plan_->image, which start_battle assigns just before constructing this, so the
  // copy is the field's image at the battle's start; money is patched in first and the resize
  // comes after it.
  explicit ScriptedBattle(std::shared_ptr<BattlePlan> plan) : plan_(std::move(plan)), image_(plan_->image) {
    if (plan_->money != 0) {
      // The optional is dereferenced unchecked, so a plan with money set needs an image that holds
      // readable progress.
      auto progress = formats::read_progress(image_);
      progress->money = plan_->money;
      static_cast<void>(formats::write_progress(*progress, image_));
    }
    if (plan_->image_size) image_.resize(*plan_->image_size);
  }
  void set_play_switches(bool animations_off, bool damage_numbers_on, bool) override {
    plan_->switches.emplace_back(animations_off, damage_numbers_on);
  }
  void snapshot_for_draw() override {}
  // Only counts steps; the ROM, buttons and windows are ignored, and it never returns an error.
  base::Expected<void, game::GameError> step(formats::RomImage, platform::ButtonSet, game::Windows&) override {
    ++plan_->stepped;
    // Only the first step asks for a song, which the touch test later sees as song 20.
    if (plan_->stepped == 1) song_ = 20;
    return {};
  }
  // exchange empties the request, so song 20 is handed over once however often the field asks.
  std::optional<std::uint16_t> take_song_request() override { return std::exchange(song_, std::nullopt); }
  std::vector<std::uint16_t> take_sounds() override { return {}; }
  // Undecided until stepped reaches steps, then the planned outcome.
  BattleOutcome outcome() const override { return finished() ? plan_->outcome : BattleOutcome::Undecided; }
  bool finished() const override { return plan_->stepped >= plan_->steps; }
  const game::BattleStats& stats() const override { return plan_->stats; }
  const extraction::BattleRequest& request() const override { return plan_->request; }
  const std::vector<std::uint8_t>& state_image() const override { return image_; }
  void set_scripted() override { plan_->scripted = true; }
  // Fills the whole frame with one colour so a single pixel shows that the battle drew, not the
  // field.
  void draw(platform::Frame& frame, const game::Windows&, const gba::WindowSkin&,
            const game::TextRenderer&) const override {
    frame.fill(platform::Rgb{0, 80, 0});
  }

 private:
  std::shared_ptr<BattlePlan> plan_;
  std::vector<std::uint8_t> image_;
  std::optional<std::uint16_t> song_;
};

// Screens that hand out ScriptedBattle boxes bound to one plan; the title is a ScriptedTitle with
// an empty script and no title demo is ever made.
class BattleScreens final : public game::GameScreens {
 public:
  explicit BattleScreens(std::shared_ptr<BattlePlan> plan) : plan_(std::move(plan)) {}
  base::Expected<std::unique_ptr<game::TitleScreen>, extraction::AssetError> load_title(formats::RomImage) override {
    return std::unique_ptr<game::TitleScreen>(std::make_unique<ScriptedTitle>(std::make_shared<Script>()));
  }
  std::unique_ptr<game::TitleDemoScreen> start_title_demo(formats::RomImage, std::unique_ptr<game::TitleScreen>&,
                                                          std::uint64_t, platform::ButtonSet) override {
    return nullptr;
  }
  // Records the image, request and both terrain bytes the field supplies and counts the call, then
  // returns a battle sharing the same plan.
  std::unique_ptr<game::BattleBox> start_battle(formats::RomImage, std::span<const std::uint8_t> image,
                                                const extraction::BattleRequest& request, std::uint8_t a,
                                                std::uint8_t b) override {
    ++plan_->battles;
    plan_->image.assign(image.begin(), image.end());
    plan_->request = request;
    plan_->terrain_a = a;
    plan_->terrain_b = b;
    return std::make_unique<ScriptedBattle>(plan_);
  }

 private:
  std::shared_ptr<BattlePlan> plan_;
};

// Builds a Game in the fixture's first room, installs the battle screens and enters the roaming
// map at cell (1, 4); it aborts if either fails, since every test here needs that field.
Game roaming_game(const std::shared_ptr<BattlePlan>& plan) {
  auto made = Game::new_in_first_room(fixture_rom());
  if (!made) std::abort();
  made->set_screens(std::make_unique<BattleScreens>(plan));
  if (!made->enter_room(kRoamingMap, 1, 4)) std::abort();
  return std::move(*made);
}

// Steps until the runner waits for the battle, then until it has let go of it and every thread of
// the touch list has finished.
void run_touch(Game& game) {
  // Two phases of at most 200 steps each: first until the runner waits on a battle, then until the
  // room thread is idle, which with the default five steps covers the battle's end and the rest of
  // the touch list.
  for (int i = 0; i < 200 && !std::holds_alternative<game::RunnerWait::Battle>(game.events().wait.kind); ++i) {
    ASSERT_TRUE(game.step({}));
  }
  ASSERT_TRUE(std::holds_alternative<game::RunnerWait::Battle>(game.events().wait.kind));
  for (int i = 0; i < 200 && !game.events().threads[game::EventRunner::kRoomThread].idle(); ++i) {
    ASSERT_TRUE(game.step({}));
  }
  ASSERT_TRUE(game.events().threads[game::EventRunner::kRoomThread].idle());
}

TEST(FieldBattle, ATouchFadesIntoTheBattleWithTheEnemysGroupAndTerrain) {
  const auto plan = std::make_shared<BattlePlan>();
  Game game = roaming_game(plan);
  const auto log = record(game);
  const auto consumed = game.react_to_field_event(game::FieldEvent::Touch{kEnemy});
  ASSERT_TRUE(consumed);
  EXPECT_TRUE(*consumed);
  // The touch stops the player and holds the enemy with pause 65535 before any step runs.
  EXPECT_EQ(game.field()->objects[0].behaviour, game::ObjectBehaviour::Standing);
  EXPECT_EQ(game.field()->objects[kEnemy].pause, 65535u);
  EXPECT_EQ(game.records().battle_touch, (game::BattleTouch{true, kEnemy}));
  // The battle starts only once the fade is over, so step until start_battle has been called, at
  // most 200 times.
  for (int i = 0; i < 200 && plan->battles == 0; ++i) ASSERT_TRUE(game.step({}));
  ASSERT_EQ(plan->battles, 1u);
  // The screen faded out first, with the touch's sound.
  EXPECT_EQ(game.events().fade_level, 31u);
  const auto songs = events_of<GameEvent::SongStarted>(*log);
  ASSERT_FALSE(songs.empty());
  EXPECT_EQ(songs.front().song, game::kTouchSound);
  EXPECT_EQ(events_of<GameEvent::BattleStarted>(*log), (std::vector<GameEvent::BattleStarted>{{kEnemy}}));
  // The enemy's rolled entry, its terrain, and one step already taken with the start.
  const std::uint16_t entry = game.field()->objects[kEnemy].encounter_index;
  // The request must equal a random request built from the area entry the enemy rolled, looked up
  // by its encounter_index.
  EXPECT_EQ(plan->request, extraction::BattleRequest::random(game.area_enemies().entries.at(entry)));
  const auto& enemy = game.field()->objects[kEnemy];
  const auto& player = game.field()->objects[0];
  const std::uint16_t under_player = game.field()->cell_value(player.cell_x, player.feet_y());
  const auto under_enemy = static_cast<std::uint8_t>(game.field()->cell_value(enemy.cell_x, enemy.feet_y()));
  // Terrain a is the value under the player's feet when it is below 256, otherwise the low byte
  // under the enemy; for example 300 under the player and 7 under the enemy gives a = 7 and b = 7.
  EXPECT_EQ(plan->terrain_a, under_player < 256 ? under_player : under_enemy);
  EXPECT_EQ(plan->terrain_b, under_enemy);
  // Still 1 before the test's own first step: starting the battle took that step.
  EXPECT_EQ(plan->stepped, 1u);
  EXPECT_FALSE(plan->scripted);
  EXPECT_TRUE(game.boxes().battle != nullptr);
  // The battle draws itself.
  ASSERT_TRUE(game.step({}));
  platform::Frame frame(240, 160, platform::Rgb{});
  game.draw(frame);
  // (120, 80) is the centre of the 240 by 160 frame; the battle's green there means its draw
  // covered the field.
  EXPECT_EQ(frame.at(120, 80), (platform::Rgb{0, 80, 0}));
  // Its first step asked for song 20.
  EXPECT_EQ(events_of<GameEvent::SongStarted>(*log).back().song, 20u);
}

TEST(FieldBattle, AWonBattleRecordsItsStatisticsAndTheEnemyStaysAway) {
  const auto plan = std::make_shared<BattlePlan>();
  // 4321 is written into the battle's image only; seeing it in live_progress after the win shows
  // the field took the money back from that image.
  plan->money = 4321;
  plan->stats.enemy_units_destroyed = 3;
  Game game = roaming_game(plan);
  const std::uint16_t counter = formats::state_counter(game.state_image());
  // The enemy's state record slot, taken before the battle so the record can be checked
  // afterwards.
  const std::uint64_t slot = *game.field()->objects[kEnemy].state_record;
  const auto log = record(game);
  ASSERT_TRUE(game.react_to_field_event(game::FieldEvent::Touch{kEnemy}));
  // The enemy stands between two cells when the battle ends: both go back onto their own.
  game.field()->objects[kEnemy].pos_x += 5 << 16;
  run_touch(game);
  EXPECT_EQ(game.statistics().won, 1u);
  EXPECT_EQ(game.statistics().enemies_destroyed, 3u);
  EXPECT_EQ(game.live_progress().money, 4321u);
  EXPECT_EQ(events_of<GameEvent::BattleEnded>(*log), (std::vector<GameEvent::BattleEnded>{{BattleOutcome::Won}}));
  EXPECT_EQ(game.records().last_battle_object, kEnemy);
  EXPECT_EQ(game.records().last_battle_outcome, 255u);  // taken by the touch list's end
  EXPECT_EQ(game.records().last_battle_lost, 0u);
  EXPECT_FALSE(game.records().battle_touch.set);
  // The map's song again once the battle has ended.
  const auto ended = std::find_if(log->begin(), log->end(), [](const GameEvent& e) {
    return std::holds_alternative<GameEvent::BattleEnded>(e.kind);
  });
  ASSERT_NE(ended, log->end());
  const auto song = std::find_if(
      ended, log->end(), [](const GameEvent& e) { return std::holds_alternative<GameEvent::SongStarted>(e.kind); });
  ASSERT_NE(song, log->end());
  EXPECT_EQ(std::get<GameEvent::SongStarted>(song->kind).song,
            *extraction::read_map_music(*fixture_rom(), kRoamingMap));
  // The enemy vanishes as the puff; its record no longer counts it, and the counter moved on.
  const auto& enemy = game.field()->objects[kEnemy];
  // pos_x is 16.16 fixed point, so the 5 pixels added before are gone; with cell_x 3 the expected
  // pixel is 3 * 16 + 8 - 16 = 40.
  EXPECT_EQ(enemy.pos_x >> 16, static_cast<std::int32_t>(enemy.cell_x * 16 + 8 - 16));
  EXPECT_EQ(enemy.behaviour, game::ObjectBehaviour::Vanishing);
  EXPECT_FALSE(enemy.state_record.has_value());
  EXPECT_EQ(game.field()->objects[0].behaviour, game::ObjectBehaviour::PlayerControl);
  const auto records = formats::read_map_state_records(game.state_image());
  EXPECT_FALSE(records.at(slot).flag);
  // Bit 0x80 of the record's second byte is cleared as well.
  EXPECT_EQ(game.state_image()[formats::state::map_state_at(slot) + 1] & 0x80, 0);
  // Cast to 16 bits so the check also holds when the counter wraps from 65535 to 0.
  EXPECT_EQ(formats::state_counter(game.state_image()), static_cast<std::uint16_t>(counter + 1));
  // Up to 300 steps for the vanishing to finish and the enemy to turn inactive.
  for (int i = 0; i < 300 && game.field()->objects[kEnemy].active != 0; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.field()->objects[kEnemy].active, 0u);
  // Entering the map again (same area: no new roll) leaves it away.
  ASSERT_TRUE(game.enter_room(kRoamingMap, 1, 4));
  EXPECT_EQ(game.field()->objects[kEnemy].active, 0u);
  // Object 2 is still active, so only the defeated enemy stays away.
  EXPECT_EQ(game.field()->objects[2].active, 1u);
}

TEST(FieldBattle, ALostBattleSendsThePlayerToTheAreasReturnPoint) {
  const auto plan = std::make_shared<BattlePlan>();
  plan->outcome = BattleOutcome::Lost;
  Game game = roaming_game(plan);
  const auto log = record(game);
  ASSERT_TRUE(game.react_to_field_event(game::FieldEvent::Touch{kEnemy}));
  run_touch(game);
  EXPECT_EQ(game.records().last_battle_lost, 1u);
  EXPECT_EQ(game.statistics().lost, 1u);
  // On a loss the player vanishes, not the enemy.
  EXPECT_EQ(game.field()->objects[0].behaviour, game::ObjectBehaviour::Vanishing);
  // Once the player has vanished the screen fades out, and the area's return point takes them in.
  const std::uint8_t point = game.state_image()[formats::state::kReturnPoint];
  const auto target = extraction::read_return_point(*fixture_rom(), point);
  ASSERT_TRUE(target);
  // Steps at most 300 times while the player is still on the roaming map.
  for (int i = 0; i < 300 && game.field()->map == kRoamingMap; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.field()->map, target->map);
  EXPECT_EQ(game.field()->objects[0].cell_x, target->x);
  EXPECT_EQ(game.field()->objects[0].cell_y, target->y);
}

TEST(FieldBattle, ARetreatLeavesTheEnemyWaitingAndAForeignImageIsIgnored) {
  const auto plan = std::make_shared<BattlePlan>();
  plan->outcome = BattleOutcome::Retreated;
  // A 100-byte image with money 999: the test expects the field to take neither the money nor any
  // other byte from it.
  plan->image_size = 100;
  plan->money = 999;
  Game game = roaming_game(plan);
  const std::vector<std::uint8_t> image = game.state_image();
  const game::LiveProgress live = game.live_progress();
  ASSERT_TRUE(game.react_to_field_event(game::FieldEvent::Touch{kEnemy}));
  run_touch(game);
  // After a retreat the enemy stays active and is held with pause 180 instead of vanishing.
  EXPECT_EQ(game.field()->objects[kEnemy].pause, 180u);
  EXPECT_EQ(game.field()->objects[kEnemy].active, 1u);
  EXPECT_EQ(game.field()->objects[0].behaviour, game::ObjectBehaviour::PlayerControl);
  EXPECT_EQ(game.statistics().retreated, 1u);
  EXPECT_EQ(game.live_progress(), live);
  // Only the enemies' cells may have moved in the image meanwhile.
  EXPECT_EQ(game.state_image().size(), image.size());
  // Compares everything from kMapStateListEnd to the end; bytes before it, the enemies' records,
  // may have changed.
  EXPECT_TRUE(std::equal(image.begin() + formats::state::kMapStateListEnd, image.end(),
                         game.state_image().begin() + formats::state::kMapStateListEnd));
}

TEST(FieldBattle, AStoryBattleIsScriptedAndATouchWithoutABattleEndsAsARetreat) {
  const auto plan = std::make_shared<BattlePlan>();
  Game game = roaming_game(plan);
  const auto log = record(game);
  // Story battle 1 from a room script starts at once with no touch fade, is marked scripted, and
  // takes both terrain bytes from the request's background.
  static constexpr game::EventCommand kStory[] = {game::ev::start_story_battle(1)};
  ASSERT_TRUE(game.run_room_scripts(game::CommandList(kStory), false));
  ASSERT_EQ(plan->battles, 1u);
  EXPECT_TRUE(plan->scripted);
  EXPECT_TRUE(plan->request.is_scripted());
  EXPECT_EQ(plan->request.battle_number(), 1u);
  EXPECT_EQ(plan->terrain_a, plan->request.background());
  EXPECT_EQ(plan->terrain_b, plan->request.background());
  // No BattleStarted event here: in these tests only the touch produced one.
  EXPECT_TRUE(events_of<GameEvent::BattleStarted>(*log).empty());
  // Ten steps pass the plan's five, after which the box is gone and the wait is cleared.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(game.step({}));
  EXPECT_EQ(game.boxes().battle, nullptr);
  EXPECT_TRUE(game.events().wait.is_none());

  // A story battle the cartridge does not have: the error, no battle, and the wait ends retreated.
  static constexpr game::EventCommand kMissing[] = {game::ev::start_story_battle(42)};
  // Battle 42 does not exist: the call returns the error, and the next step ends the wait with a
  // Retreated BattleEnded event.
  const auto missing = game.run_room_scripts(game::CommandList(kMissing), false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), game::GameError(game::GameError::Text{"no story battle 42"}));
  ASSERT_TRUE(game.step({}));
  EXPECT_EQ(events_of<GameEvent::BattleEnded>(*log).back().outcome, BattleOutcome::Retreated);
  EXPECT_TRUE(game.events().wait.is_none());
}

TEST(FieldBattle, TheBattleGetsThePlayModesSwitches) {
  const auto plan = std::make_shared<BattlePlan>();
  // 100 steps keep the battle running through both steps the test checks.
  plan->steps = 100;
  Game game = roaming_game(plan);
  static constexpr game::EventCommand kStory[] = {game::ev::start_story_battle(0)};
  ASSERT_TRUE(game.run_room_scripts(game::CommandList(kStory), false));
  ASSERT_TRUE(game.step({}));
  // After the start and one step the switches have been passed exactly once.
  ASSERT_EQ(plan->switches.size(), 1u);
  EXPECT_EQ(plan->switches.back(), std::make_pair(false, false));  // Classic: both off
  game::Enhancements switches;
  switches.battle_animations = false;
  switches.damage_numbers = true;
  game.set_play_mode(game::PlayMode::with(switches));
  ASSERT_TRUE(game.step({}));
  // animations_off is the inverse of battle_animations, so animations off with damage numbers on
  // arrives as (true, true) on the next step.
  EXPECT_EQ(plan->switches.back(), std::make_pair(true, true));
}

}  // namespace
