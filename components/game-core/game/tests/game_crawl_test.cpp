// The scrolling text through the real game: an event starts it, the field plays it in its box with
// its songs and frames, the event goes on once it is over, and the ending's achievement sees it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "game-core/game/crawl.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/game.hpp"
#include "game_test_support.hpp"

namespace {

using game::Game;
using game::GameEvent;
using namespace game_test;

constexpr std::uint16_t kAfterFlag = 500;
constexpr std::uint32_t kFixtureCrawlSteps = 565 + 818;  // its ending begins at 565
constexpr std::uint32_t kFifteenHours = 3'240'000;

// Runs the crawl and then sets a flag; thread 16 waits for it.
constexpr game::EventCommand kCrawlThenFlag[] = {game::ev::play_text_crawl(), game::ev::set_flag(kAfterFlag, 1)};
// The same a few steps later, so that a step's own event starts it.
constexpr game::EventCommand kLaterCrawl[] = {game::ev::sleep(3), game::ev::play_text_crawl()};

void step_ok_once(Game& game) {
  const auto stepped = game.step({});
  ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
}

TEST(GameCrawl, AnEventWaitsForTheWholeCrawlAndSeesItsFramesAndSongs) {
  Game game = first_room();
  const auto log = record(game);
  ASSERT_TRUE(game.run_room_scripts(game::CommandList(kCrawlThenFlag), false));
  ASSERT_NE(game.boxes().crawl, nullptr);
  EXPECT_TRUE(std::holds_alternative<game::RunnerWait::Scene>(game.events().wait.kind));

  // A crawl of its own beside it: the frame drawn after a step shows the lines and fade its start
  // held, over the band's offsets as the step left them.
  game::TextCrawl twin{formats::RomImage(*fixture_rom())};
  platform::Frame frame(240, 160, platform::Rgb{});
  platform::Frame expected(240, 160, platform::Rgb{});
  std::uint32_t steps = 0;
  while (game.boxes().crawl != nullptr && steps < 2 * kFixtureCrawlSteps) {
    twin.snapshot();
    twin.advance();
    step_ok_once(game);
    ++steps;
    if (steps == 1 || steps == 300 || steps == 1175) {
      twin.draw(expected);
      game.draw(frame);
      EXPECT_EQ(frame, expected) << "after step " << steps;
    }
    if (game.boxes().crawl != nullptr) {
      EXPECT_FALSE(game.windows().has_flag(kAfterFlag)) << steps;
    }
  }
  EXPECT_EQ(steps, kFixtureCrawlSteps);
  EXPECT_TRUE(game.windows().has_flag(kAfterFlag));
  EXPECT_TRUE(game.events().wait.is_none());
  EXPECT_EQ(songs(*log), (std::vector<std::uint64_t>{2, 0}));
  EXPECT_EQ(game.event_records().last_sound, 0);

  // The field draws itself again.
  step_ok_once(game);
  game.draw(frame);
  EXPECT_NE(frame, expected);
}

std::size_t ending_unlocks(const std::vector<GameEvent>& log) {
  const auto all = events_of<GameEvent::Achievement>(log);
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [](const auto& e) { return e.text == "against-the-clock"; }));
}

// Steps until the crawl has started; the number of steps, and the play time in that step.
std::pair<std::uint32_t, std::uint32_t> step_until_crawl(Game& game) {
  std::uint32_t steps = 0;
  while (game.boxes().crawl == nullptr && steps < 100) {
    step_ok_once(game);
    ++steps;
  }
  return {steps, game.statistics().play_frames};
}

// The unlocks of "against-the-clock" over a crawl started by a step's own event at this play time.
std::size_t unlocks_at(std::uint32_t play_time, const game::PlayMode& mode) {
  // A first run finds the step in which the event starts the crawl.
  Game probe = first_room();
  probe.set_play_mode(mode);
  if (!probe.run_room_scripts(game::CommandList(kLaterCrawl), false)) std::abort();
  const auto [steps, time] = step_until_crawl(probe);

  Game game = first_room();
  game.set_play_mode(mode);
  fakes::MemorySave file;
  game.attach_achievements(file.storage(), "x.achievements");
  const auto log = record(game);
  game::StatsRecord stats = game.statistics();
  stats.play_frames = play_time - time;
  if (!game.load_state_image(game.state_image(), game.hero_name(), stats)) std::abort();
  if (!game.run_room_scripts(game::CommandList(kLaterCrawl), false)) std::abort();
  const auto [again, started_at] = step_until_crawl(game);
  EXPECT_EQ(again, steps);
  EXPECT_EQ(started_at, play_time);
  const std::size_t in_that_step = ending_unlocks(*log);
  // The rest of the crawl, and the field after it, unlock nothing more.
  for (std::uint32_t n = 0; n < kFixtureCrawlSteps + 5; ++n) step_ok_once(game);
  EXPECT_EQ(game.boxes().crawl, nullptr);
  EXPECT_EQ(ending_unlocks(*log), in_that_step);
  return in_that_step;
}

TEST(GameCrawl, TheEndingWithinFifteenHoursUnlocksOnceInEnhancedPlay) {
  const auto enhanced = game::PlayMode::with({});
  EXPECT_EQ(unlocks_at(kFifteenHours - 1, enhanced), 1u);
  EXPECT_EQ(unlocks_at(kFifteenHours, enhanced), 0u);
  EXPECT_EQ(unlocks_at(kFifteenHours - 1, game::PlayMode{}), 0u);
}

}  // namespace
