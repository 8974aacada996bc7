/*
 * Tests the achievement checks through the whole game, from a first room with both chapter flags
 * already set. A step counts toward a check, and the thirtieth step evaluates the flags. That step
 * unlocks what is new, writes the attached file, starts the achievement song once and raises one
 * pop-up. The helpers step the game and read unlock ids and song starts from the log that record()
 * collects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "game-core/game/game.hpp"
#include "game_test_support.hpp"

namespace {

using game::Game;
using game::GameEvent;
using namespace game_test;

// Story flags that finish the first and the second chapter.
constexpr std::uint16_t kChapter1Flag = 324;
constexpr std::uint16_t kChapter2Flag = 344;

// An ASSERT failure here returns only from this helper, so the calling test keeps stepping after a
// failed step, though it is still marked failed.
void step_ok_for(Game& game, int steps = 1) {
  for (int i = 0; i < steps; ++i) {
    const auto stepped = game.step({});
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
}

// A quiet first room with both chapter flags set.
Game field_with_two_chapters(const game::PlayMode& mode) {
  Game game = make(Game::new_in_first_room(fixture_rom()));
  game.set_play_mode(mode);
  game.windows().set_flag(kChapter1Flag, true);
  game.windows().set_flag(kChapter2Flag, true);
  return game;
}

// Ids keep the order the events were logged in, so comparing against a list also checks the unlock
// order.
std::vector<std::string> unlocked_ids(const std::vector<GameEvent>& log) {
  std::vector<std::string> ids;
  for (const auto& e : events_of<GameEvent::Achievement>(log)) ids.push_back(e.text);
  return ids;
}

std::size_t songs_started(const std::vector<GameEvent>& log, std::uint64_t song) {
  const auto songs = events_of<GameEvent::SongStarted>(log);
  return static_cast<std::size_t>(
      std::count_if(songs.begin(), songs.end(), [song](const auto& e) { return e.song == song; }));
}

TEST(GameAchievements, TwoUnlocksInOneCheckGiveOnePopupWithTheCountAndOneSong) {
  Game game = field_with_two_chapters(game::PlayMode::with({}));
  fakes::MemorySave file;
  game.attach_achievements(file.storage(), "x.achievements");
  const auto log = record(game);

  // Twenty-nine steps leave the counter at 29 with nothing unlocked; the thirtieth runs the check
  // and resets the counter to 0.
  step_ok_for(game, 29);
  EXPECT_EQ(game.progress_check_count(), 29u);
  EXPECT_EQ(game.achievements().unlocked(), 0u);

  step_ok_for(game);
  EXPECT_EQ(game.progress_check_count(), 0u);
  EXPECT_EQ(unlocked_ids(*log), (std::vector<std::string>{"chapter-1", "chapter-2"}));
  // Both unlocks of one check share a single pop-up holding their count, 2, and one song start.
  EXPECT_EQ(game.achievements().popup(), (game::AchievementPopup{game::AchievementPopup::Many{2}}));
  EXPECT_EQ(songs_started(*log, game::kAchievementSong), 1u);
  const auto bytes = file.disk->file();
  ASSERT_TRUE(bytes);
  const std::string written(bytes->begin(), bytes->end());
  EXPECT_EQ(written, game::achievements_file_text(game.achievements().unlocked()));

  // The pop-up shows for its time, then goes; later checks find nothing new.
  step_ok_for(game, 100);
  EXPECT_TRUE(game.achievements().popup());
  // The pop-up expires between 100 and 200 steps after the unlock; the six checks in these 200
  // steps find both flags already unlocked.
  step_ok_for(game, 100);
  EXPECT_FALSE(game.achievements().popup());
  EXPECT_EQ(unlocked_ids(*log).size(), 2u);
  EXPECT_EQ(songs_started(*log, game::kAchievementSong), 1u);
}

TEST(GameAchievements, TheFileReadAtAttachKeepsItsUnlocksAndAFailedReadIsReportedAtOnce) {
  Game game = field_with_two_chapters(game::PlayMode::with({}));
  const auto log = record(game);
  fakes::MemorySave file;
  const std::string text = game::achievements_file_text(1u);  // chapter-1
  file.disk->set_file(std::vector<std::uint8_t>(text.begin(), text.end()));
  game.attach_achievements(file.storage(), "x.achievements");
  EXPECT_EQ(game.achievements_path(), "x.achievements");
  // A readable file raises no events on attach; at the first check only chapter-2 unlocks, giving
  // a one-unlock pop-up.
  EXPECT_TRUE(log->empty());
  step_ok_for(game, 30);
  EXPECT_EQ(unlocked_ids(*log), (std::vector<std::string>{"chapter-2"}));
  EXPECT_EQ(game.achievements().popup(), (game::AchievementPopup{game::AchievementPopup::One{1}}));

  Game other = make(Game::create(fixture_rom()));
  const auto other_log = record(other);
  fakes::MemorySave failing;
  // The failed read is reported by a SaveReport event during attach_achievements itself, before
  // any step, carrying the storage's error text.
  failing.disk->fail_reads("disk on fire");
  other.attach_achievements(failing.storage(), "y.achievements");
  const auto reports = events_of<GameEvent::SaveReport>(*other_log);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].text.find("disk on fire"), std::string::npos) << reports[0].text;
}

TEST(GameAchievements, ClassicPlayAndTheStopSwitchEvaluateNothing) {
  struct Case {
    const char* name;
    game::PlayMode mode;
    bool stopped;
  };
  // 61 steps span two full check periods and one more step, so any check that ran would have
  // unlocked both chapters.
  for (const Case& c :
       {Case{"classic", game::PlayMode::classic(), false}, Case{"stopped", game::PlayMode::with({}), true}}) {
    SCOPED_TRACE(c.name);
    Game game = field_with_two_chapters(c.mode);
    EXPECT_FALSE(game.achievements_stopped());
    game.set_achievements_stopped(c.stopped);
    const auto log = record(game);
    step_ok_for(game, 61);
    EXPECT_EQ(game.achievements().unlocked(), 0u);
    EXPECT_FALSE(game.achievements().popup());
    EXPECT_TRUE(unlocked_ids(*log).empty());
    EXPECT_EQ(songs_started(*log, game::kAchievementSong), 0u);
  }
}

TEST(GameAchievements, ThePopupIsDrawnOverTheField) {
  Game game = field_with_two_chapters(game::PlayMode::with({}));
  step_ok_for(game, 30 + 20);
  ASSERT_TRUE(game.achievements().popup());
  platform::Frame frame(240, 160, platform::Rgb{1, 2, 3});
  game.draw(frame);
  // The empty field is black; the pop-up is what is not.
  EXPECT_TRUE(std::any_of(frame.pixels.begin(), frame.pixels.end(), [](const platform::Rgb& p) {
    return !(p == platform::Rgb{0, 0, 0});
  }));
}

}  // namespace
