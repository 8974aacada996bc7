// The event runner and its commands, run through the game in the fixture's first room (map 4).

#include <gtest/gtest.h>

#include <functional>

#include "base/fixed16.hpp"
#include "extraction/maps.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game_test_support.hpp"
#include "romkit/world.hpp"

namespace {

using game::CommandList;
using game::EventCommand;
using game::EventRunner;
using game::RunnerWait;
namespace cmd = game::cmd;
using game_test::fixture_rom;

constexpr std::uint16_t kFlagA = 500;
constexpr std::uint16_t kFlagB = 501;
constexpr std::uint16_t kFlagC = 502;

inline constexpr EventCommand kSetA[] = {cmd::SetFlag{kFlagA, 1}};
inline constexpr EventCommand kSetB[] = {cmd::SetFlag{kFlagB, 1}};
inline constexpr EventCommand kEmpty[1] = {cmd::EndThread{}};
inline constexpr CommandList kNothing = CommandList(kEmpty).first(0);

game::Game first_room() {
  auto game = game::Game::new_in_first_room(fixture_rom());
  EXPECT_TRUE(game.has_value());
  return std::move(*game);
}

bool flag(const game::Game& g, std::uint16_t f) { return g.windows().has_flag(f); }

void run_on(game::Game& g, std::uint64_t thread, CommandList list) {
  g.events().start_thread(thread, list);
  ASSERT_TRUE(g.run_event_threads().has_value());
}

// --- Runner --------------------------------------------------------------------------------------

TEST(EventRunner, EmptyRunOnceListPopsAndTheOpenerGoesOn) {
  static constexpr EventCommand kList[] = {cmd::Block{kNothing}, cmd::SetFlag{kFlagA, 1}};
  auto g = first_room();
  ASSERT_TRUE(g.run_room_scripts(CommandList(kList), false).has_value());
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_TRUE(g.events().threads[16].idle());
}

TEST(EventRunner, StartThreadOnTheRunningThreadAppliesTheOutcomeToTheNewFrame) {
  static constexpr EventCommand kNew[] = {cmd::SetFlag{kFlagB, 1}, cmd::SetFlag{kFlagC, 1}};
  static constexpr EventCommand kOld[] = {cmd::StartThread{kNew, 3}, cmd::SetFlag{kFlagA, 1}};
  auto g = first_room();
  run_on(g, 3, kOld);
  EXPECT_FALSE(flag(g, kFlagA));
  EXPECT_FALSE(flag(g, kFlagB));  // the advance skipped the new list's first command
  EXPECT_TRUE(flag(g, kFlagC));
}

TEST(EventRunner, AMessageWaitFromThread16BlocksTheOthersOneFromThread2DoesNot) {
  auto g = first_room();
  g.events().wait = RunnerWait::Message{16};
  g.events().start_thread(3, kSetA);
  ASSERT_TRUE(g.tick_events(false).has_value());
  ASSERT_TRUE(g.run_event_threads().has_value());
  EXPECT_FALSE(flag(g, kFlagA));
  g.events().wait = RunnerWait::Message{2};
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_TRUE(flag(g, kFlagA));
}

TEST(EventRunner, ADelayOfNResumesOnTheNthSweep) {
  static constexpr EventCommand kList[] = {cmd::Sleep{3}, cmd::SetFlag{kFlagA, 1}};
  auto g = first_room();
  run_on(g, 3, kList);
  for (int sweep = 1; sweep <= 2; ++sweep) {
    ASSERT_TRUE(g.run_event_threads().has_value());
    EXPECT_FALSE(flag(g, kFlagA)) << sweep;
  }
  ASSERT_TRUE(g.run_event_threads().has_value());
  EXPECT_TRUE(flag(g, kFlagA));
}

TEST(EventRunner, NoThreadRunsWhileAWaitStands) {
  const std::vector<RunnerWait> waits{RunnerWait::Pause{5, 10}, RunnerWait::Hold{10},
                                      RunnerWait::FadeOut{5},   RunnerWait::FadeOutResume{5, 5},
                                      RunnerWait::FadeIn{0, 0, 5, 0}, RunnerWait::Scene{5},
                                      RunnerWait::EventMenu{5}, RunnerWait::Battle{5}};
  for (const RunnerWait& wait : waits) {
    auto g = first_room();
    g.events().wait = wait;
    g.events().start_thread(3, kSetA);
    EXPECT_EQ(*g.tick_events(false), 1) << wait.code();
    ASSERT_TRUE(g.run_event_threads().has_value());
    EXPECT_FALSE(flag(g, kFlagA)) << wait.code();
  }
}

TEST(EventRunner, ReleasesResumeTheWaitingThreadAndSweepOn) {
  auto g = first_room();
  g.events().wait = RunnerWait::Pause{3, 2};
  g.events().start_thread(4, kSetA);
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_FALSE(flag(g, kFlagA));
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_EQ(g.events().resumed_thread, 3u);
  EXPECT_TRUE(g.events().wait.is_none());

  g.events().wait = RunnerWait::Battle{2};
  g.events().start_thread(5, kSetB);
  EXPECT_EQ(*g.tick_events(true), 1);
  EXPECT_TRUE(flag(g, kFlagB));
}

TEST(EventRunner, FadeInWithHoldSweepsOnceAtZeroAndReportsTwoStepsLater) {
  auto g = first_room();
  g.events().fade_level = 1;
  g.events().wait = RunnerWait::FadeIn{1, 0, 0, 2};
  g.events().start_thread(3, kSetA);
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_EQ(*g.tick_events(false), 2);
  EXPECT_TRUE(g.events().wait.is_none());
}

TEST(EventRunner, SlowFadeTakesTwoStepsALevelAndFadeOutReportsThree) {
  auto g = first_room();
  g.events().fade_level = 2;
  g.events().wait = RunnerWait::FadeIn{0, 1, 0, 0};
  std::vector<int> levels;
  std::uint8_t verdict = 1;
  while (verdict == 1 && levels.size() < 10) {
    verdict = *g.tick_events(false);
    levels.push_back(g.events().fade_level);
  }
  EXPECT_EQ(levels, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(verdict, 2);

  g.events().fade_level = 29;
  g.events().wait = RunnerWait::FadeOut{1};
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_EQ(*g.tick_events(false), 3);
  EXPECT_EQ(g.events().fade_level, 31);
  ASSERT_TRUE(g.step({}).has_value());
  EXPECT_EQ(g.screen_fade(), 31);
}

TEST(EventRunner, TransitionWaitOnThread16AndElsewhere) {
  // Map 5 has 4 objects: a transition of 10 steps.
  static constexpr EventCommand kWarp[] = {cmd::Warp{5, 2, 2, 255}, cmd::SetFlag{kFlagA, 1}};
  {
    auto g = first_room();
    ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), false).has_value());
    EXPECT_TRUE(g.events().wait.is_none());
    EXPECT_TRUE(flag(g, kFlagA));
  }
  {
    auto g = first_room();
    g.events().resumed_thread = 3;
    ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), true).has_value());
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Hold{10}));
    EXPECT_FALSE(g.events().protected_thread.has_value());
  }
  {
    auto g = first_room();
    g.events().wait = RunnerWait::FadeIn{1, 0, 250, 0};
    ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), false).has_value());
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{0, 0, 255, 0}));
  }
  {
    auto g = first_room();
    run_on(g, 2, kWarp);
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Pause{2, 10}));
    EXPECT_FALSE(flag(g, kFlagA));
  }
}

TEST(EventRunner, LoopsThatNeverYieldStopAtTheBudgetAndGoOnNextTime) {
  static constexpr EventCommand kBusy[] = {cmd::Loop{kSetA}};
  static constexpr EventCommand kHollow[] = {cmd::Loop{kNothing}};
  for (const CommandList list : {CommandList(kBusy), CommandList(kHollow)}) {
    auto g = first_room();
    run_on(g, 3, list);
    ASSERT_FALSE(g.events().threads[3].idle());
    EXPECT_EQ(g.events().threads[3].frames->size(), 2u);
    ASSERT_TRUE(g.run_event_threads().has_value());
    EXPECT_FALSE(g.events().threads[3].idle());
    EXPECT_TRUE(g.step({}).has_value());
  }
}

TEST(EventScripts, LookupsAndTreesOfTheCompiledInLists) {
  for (const std::uint64_t map : {0u, 1u, 4u, 340u, 341u}) EXPECT_FALSE(game::map_event_scripts(map).has_value()) << map;
  EXPECT_FALSE(game::script_at_rom_address(0x08006628).has_value());
  for (const auto& key : game::kMapScripts) EXPECT_TRUE(game::check_script_tree(key.list).empty());
  for (const auto& key : game::kAddressScripts) EXPECT_TRUE(game::check_script_tree(key.list).empty());

  static constexpr EventCommand kBad[] = {cmd::Loop{kNothing}, cmd::StartThread{kSetA, 17}};
  EXPECT_EQ(game::check_script_tree(kBad).size(), 2u);
}

// --- Commands ------------------------------------------------------------------------------------

TEST(EventCommands, BlocksBranchesAndWaits) {
  static constexpr std::uint16_t kNoFlags[1] = {0};
  static constexpr game::FlagList kNone = game::FlagList(kNoFlags).first(0);
  static constexpr EventCommand kRepeatZero[] = {cmd::Repeat{kSetA, 0}, cmd::SetFlag{kFlagB, 1}};
  static constexpr EventCommand kSleepZero[] = {cmd::Sleep{0}, cmd::PauseAll{0}, cmd::SetFlag{kFlagB, 1}};
  static constexpr EventCommand kEmptyFlags[] = {cmd::IfFlags{kNone, kNone, kSetB, kSetA}};
  static constexpr EventCommand kEmptyChosen[] = {cmd::IfFlags{kNone, kNone, kNothing, kSetA},
                                                  cmd::SetFlag{kFlagB, 1}};
  static constexpr EventCommand kWaitNone[] = {cmd::WaitAnyFlag{kNone}, cmd::SetFlag{kFlagA, 1}};
  static constexpr EventCommand kMoving[] = {cmd::IfPlayerMoving{kSetA, kSetB}};
  static constexpr EventCommand kArea[] = {cmd::IfPlayerInArea{1, 5, 5, 1, 2, 2, kSetB, kSetA}};
  static constexpr EventCommand kAreaY[] = {cmd::IfPlayerInArea{0, 9, 9, 1, 2, 2, kSetB, kSetA}};
  static constexpr EventCommand kRect[] = {cmd::IfPlayerInRect{kSetA, kSetB, 0, 71, 0, 100}};
  static constexpr EventCommand kStop[] = {cmd::StopThread{3}, cmd::SetFlag{kFlagB, 1}};
  static constexpr EventCommand kEnd[] = {cmd::EndThread{}, cmd::SetFlag{kFlagA, 1}};
  static constexpr EventCommand kMarked[] = {cmd::Mark{7}, cmd::IfMarked{kSetB, kSetA, 7}};
  static constexpr EventCommand kStateByte[] = {cmd::IfStateByte{kSetA, kSetB, 1'000'000}};
  static constexpr EventCommand kThread[] = {cmd::IfThreadRunning{kSetB, kSetA, 16}};
  static constexpr EventCommand kCounter[] = {cmd::ResetStateCounter{}, cmd::IfStateCounterAbove{kSetA, kSetB, 0}};
  static constexpr EventCommand kMarker[] = {cmd::IfMarkerShown{kSetA, kSetB}};
  static constexpr EventCommand kLost[] = {cmd::IfLastBattleLost{kSetA, kSetB}};
  static constexpr EventCommand kSong[] = {cmd::StopAllSound{}, cmd::IfSongPlaying{kSetA, kSetB, 3}};
  struct Row {
    const char* name;
    CommandList list;
    bool a;
    bool b;
  };
  const std::vector<Row> rows{
      {"Repeat 0 advances", kRepeatZero, false, true},
      {"Sleep 0 and PauseAll 0 go on", kSleepZero, false, true},
      {"IfFlags over empty lists takes then", kEmptyFlags, false, true},
      {"an empty chosen list goes on", kEmptyChosen, false, true},
      {"WaitAnyFlag over nothing waits", kWaitNone, false, false},
      {"IfPlayerMoving on a standing player", kMoving, false, true},
      {"IfPlayerInArea on (5, 2)", kArea, false, true},
      {"IfPlayerInArea checks y only", kAreaY, false, true},
      {"IfPlayerInRect: the player stands at x 72", kRect, false, true},
      {"StopThread on itself", kStop, false, false},
      {"EndThread", kEnd, false, false},
      {"Mark and IfMarked", kMarked, false, true},
      {"IfStateByte past the image reads 0", kStateByte, false, true},
      {"IfThreadRunning: 16 is idle", kThread, true, false},
      {"IfStateCounterAbove 0 after a reset", kCounter, false, true},
      {"IfMarkerShown without a marker", kMarker, false, true},
      {"IfLastBattleLost", kLost, false, true},
      {"IfSongPlaying after StopAllSound", kSong, false, true},
  };
  for (const Row& row : rows) {
    auto g = first_room();
    run_on(g, 3, row.list);
    EXPECT_EQ(flag(g, kFlagA), row.a) << row.name;
    EXPECT_EQ(flag(g, kFlagB), row.b) << row.name;
    EXPECT_TRUE(g.events().wait.is_none()) << row.name;
  }
  // The wait over nothing is still there after many sweeps.
  auto g = first_room();
  run_on(g, 3, kWaitNone);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(g.run_event_threads().has_value());
  EXPECT_FALSE(g.events().threads[3].idle());
  EXPECT_EQ(g.events().threads[3].delay, 1u);
}

TEST(EventCommands, WaitsForObjectsRetryUntilTheyHold) {
  static constexpr EventCommand kIdle[] = {cmd::WaitObjectIdle{1}, cmd::SetFlag{kFlagA, 1}};
  static constexpr EventCommand kMissing[] = {cmd::WaitObjectIdle{99}, cmd::WaitAnimationEnd{99},
                                              cmd::WaitObjectFrame{99, 0}, cmd::SetFlag{kFlagA, 1}};
  auto g = first_room();
  g.field()->objects[1].behaviour = game::ObjectBehaviour::WalkToTarget;
  run_on(g, 3, kIdle);
  EXPECT_FALSE(flag(g, kFlagA));
  g.field()->objects[1].behaviour = game::ObjectBehaviour::Standing;
  ASSERT_TRUE(g.run_event_threads().has_value());
  EXPECT_TRUE(flag(g, kFlagA));

  auto h = first_room();
  run_on(h, 3, kMissing);
  EXPECT_TRUE(flag(h, kFlagA));
}

TEST(EventCommands, ScreenCommands) {
  static constexpr EventCommand kFades[] = {cmd::SetFade{40}, cmd::SetFlash{20}, cmd::SetFadeToWhite{1}};
  auto g = first_room();
  run_on(g, 3, kFades);
  EXPECT_EQ(g.events().fade_level, 31);
  EXPECT_EQ(g.flash_level(), 16);
  EXPECT_EQ(g.fade_to_white(), 1);

  static constexpr EventCommand kStepwise[] = {cmd::FadeInStepwise{1}, cmd::SetFlag{kFlagA, 1}};
  g.events().fade_level = 2;
  run_on(g, 3, kStepwise);
  std::vector<int> levels{g.events().fade_level};
  while (!flag(g, kFlagA) && levels.size() < 10) {
    ASSERT_TRUE(g.run_event_threads().has_value());
    levels.push_back(g.events().fade_level);
  }
  EXPECT_EQ(levels, (std::vector<int>{2, 1, 1, 0, 0}));

  static constexpr EventCommand kSlow[] = {cmd::StartSlowFadeIn{}, cmd::SetFlag{kFlagB, 1}};
  run_on(g, 3, kSlow);
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{0, 1, 2, 0}));
  EXPECT_FALSE(flag(g, kFlagB));
  static constexpr EventCommand kResume[] = {cmd::FadeOutAfter{4}};
  g.events().wait = RunnerWait::None{};
  run_on(g, 2, kResume);
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeOutResume{2, 4}));
}

TEST(EventCommands, ScrollCameraStaysWithinTheMap) {
  // The room is 320 x 192 pixels; the player stands at (72, 32): offsets 0..80 and 0..32 pixels.
  struct Row {
    std::int32_t dx;
    std::int32_t dy;
    std::int32_t x;
    std::int32_t y;
  };
  for (const Row row : {Row{80, 32, 80, 32}, Row{81, 33, 0, 0}, Row{-1, -1, 0, 0}}) {
    auto g = first_room();
    const EventCommand list[] = {cmd::ScrollCamera{row.dx << 16, row.dy << 16}};
    run_on(g, 3, list);
    EXPECT_EQ(g.field()->camera_offset_x, row.x << 16) << row.dx;
    EXPECT_EQ(g.field()->camera_offset_y, row.y << 16) << row.dy;
  }
}

TEST(EventCommands, ObjectCommands) {
  auto g = first_room();
  game::Field& f = *g.field();
  // Walk to its own position: ends at once, facing its row.
  f.objects[1].anim_row = 2;
  const auto [x1, y1] = std::pair{base::Fixed16::whole(f.objects[1].pos_x), base::Fixed16::whole(f.objects[1].pos_y)};
  const EventCommand own[] = {cmd::Walk{1, x1, y1, 1, 4, 0}, cmd::SetFlag{kFlagA, 1}};
  run_on(g, 3, own);
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_EQ(f.objects[1].facing, 2);

  // A walk of 4 pixels right then 4 down, legs of 2 steps of 2 pixels.
  const EventCommand legs[] = {cmd::Walk{1, x1 + 4, y1 + 4, 2, 2, 0}, cmd::SetFlag{kFlagB, 1}};
  run_on(g, 3, legs);
  int sweeps = 1;
  while (!flag(g, kFlagB) && sweeps < 20) {
    ASSERT_TRUE(g.run_event_threads().has_value());
    ++sweeps;
  }
  EXPECT_EQ(base::Fixed16::whole(f.objects[1].pos_x), x1 + 4);
  EXPECT_EQ(base::Fixed16::whole(f.objects[1].pos_y), y1 + 4);
  EXPECT_EQ(sweeps, 5);  // four steps, then the ending
  EXPECT_EQ(f.objects[1].facing, game::kDown);

  // SnapToCell: (37, 40) on 16-pixel cells is cell (2, 2), re-centred at (24, 32).
  static constexpr EventCommand kSnap[] = {cmd::SetPixelPosition{2, 37, 40}, cmd::SnapToCell{2}};
  run_on(g, 3, kSnap);
  EXPECT_EQ(f.objects[2].cell_x, 2u);
  EXPECT_EQ(f.objects[2].cell_y, 2u);
  EXPECT_EQ(f.objects[2].pos_x, 24 << 16);
  EXPECT_EQ(f.objects[2].pos_y, 32 << 16);

  // PlaceAtRandom: state 3, counter 0, step 1 draws 12, entry 12 mod 5.
  static constexpr game::CellPair kCells[] = {{1, 1}, {2, 1}, {3, 7}, {4, 1}, {5, 1}};
  static constexpr EventCommand kRandom[] = {cmd::PlaceAtRandom{kCells, 5}};
  f.rng = base::Rng16{3, 0};
  f.step_counter = 1;
  run_on(g, 3, kRandom);
  EXPECT_EQ(f.objects[5].cell_x, 3u);
  EXPECT_EQ(f.objects[5].cell_y, 7u);

  // Face, Hide, Show, Nudge, animations.
  static constexpr EventCommand kMisc[] = {cmd::Face{4, 3},          cmd::Hide{5},  cmd::Nudge{4, -3, 5},
                                           cmd::PlayAnimationOnce{4, 1}, cmd::HoldFrame{3, 2},
                                           cmd::SetBehaviour{2, 1},  cmd::SetPlayerControl{0}};
  const std::int32_t nudged_x = f.objects[4].pos_x;
  run_on(g, 3, kMisc);
  EXPECT_EQ(f.objects[4].facing, 3);
  EXPECT_EQ(f.objects[5].active, 0);
  EXPECT_EQ(f.objects[4].pos_x, nudged_x - (3 << 16));
  EXPECT_EQ(f.objects[4].play_once, 1);
  EXPECT_EQ(f.objects[4].anim_row, 1u);
  EXPECT_EQ(f.objects[3].frame_mode, 1u);
  EXPECT_EQ(f.objects[3].fixed_step, 2u);
  EXPECT_EQ(f.objects[2].behaviour, game::ObjectBehaviour::Wandering);
  EXPECT_EQ(f.objects[0].behaviour, game::ObjectBehaviour::Standing);

  // SetCellSize 4: 32-pixel cells, positions from the cells.
  static constexpr EventCommand kCellSize[] = {cmd::SetCellSize{4}};
  run_on(g, 3, kCellSize);
  EXPECT_EQ(f.objects[1].cell_size, 32u);
  EXPECT_EQ(f.objects[1].pos_x, static_cast<std::int32_t>(32 * f.objects[1].cell_x) << 16);
}

TEST(EventCommands, JumpToFrameShowsTheFrameAtItsLastStep) {
  auto g = first_room();
  // The player's walking rows play more than one frame.
  game::MapObject& o = g.field()->objects[0];
  ASSERT_TRUE(o.sprite.has_value());
  o.anim_row = 5;
  const auto& steps = o.sprite->animations.at(o.anim_row).steps;
  ASSERT_GE(steps.size(), 2u);
  static constexpr EventCommand kJump[] = {cmd::JumpToFrame{0, 1}};
  run_on(g, 3, kJump);
  EXPECT_EQ(o.current_frame(), steps[1].frame);
  EXPECT_TRUE(o.step_ends_now(1));
}

TEST(EventCommands, SightLine) {
  static constexpr std::size_t kWatchers[] = {1};
  static constexpr EventCommand kSeen[] = {cmd::IfSeenByObject{kWatchers, kSetA, kSetB}, cmd::Face{-4, 2}};
  const auto setup = [](game::Game& g) {
    game::Field& f = *g.field();
    f.place_object(1, 5, 0);
    f.objects[1].facing = game::kDown;
    f.off_screen.assign(f.objects.size(), 0);
  };
  {
    auto g = first_room();
    setup(g);
    run_on(g, 3, kSeen);
    EXPECT_TRUE(flag(g, kFlagA));
    EXPECT_EQ(g.event_records().current_object, 1u);
    EXPECT_EQ(g.field()->objects[1].facing, 2);  // the current object turned
  }
  const auto blocked = [](game::Field& f) {
    const std::size_t width = f.scene.map.width / 2;
    f.scene.cells[2 * width + 5] = 8192;
  };
  const auto moving = [](game::Field& f) { f.objects[1].moving = game::kDown; };
  const auto hidden = [](game::Field& f) { f.off_screen[1] = 1; };
  for (const auto& change : {std::function<void(game::Field&)>(blocked), std::function<void(game::Field&)>(moving),
                             std::function<void(game::Field&)>(hidden)}) {
    auto g = first_room();
    setup(g);
    change(*g.field());
    run_on(g, 3, kSeen);
    EXPECT_FALSE(flag(g, kFlagA));
    EXPECT_TRUE(flag(g, kFlagB));
  }
}

TEST(EventCommands, StoryStateStaysInsideItsArrays) {
  namespace st = formats::state;
  static constexpr EventCommand kList[] = {cmd::Mark{40},         cmd::MarkName{200},     cmd::MarkName{3},
                                           cmd::SetReturnPoint{9}, cmd::SetWaterPassable{1},
                                           cmd::CompanionLeaves{5}, cmd::ClearCompanionFlag{7},
                                           cmd::SetTouchSuppressed{1}, cmd::SetFlag{kFlagC, 1}};
  auto g = first_room();
  const std::vector<std::uint8_t> before = g.state_image();
  run_on(g, 3, kList);
  const auto& image = g.state_image();
  EXPECT_EQ(image[st::kXolthData + 3], 1);
  EXPECT_EQ(image[st::kReturnPoint], 9);
  EXPECT_EQ(image[st::kStatusWord] & 1, 1);
  EXPECT_EQ(g.field()->restricted_terrain_allowed, 1);
  EXPECT_EQ(g.field()->touch_suppressed, 1);
  EXPECT_EQ(g.touch_suppressed(), 1);
  EXPECT_TRUE(flag(g, kFlagC));
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (i == st::kXolthData + 3 || i == st::kReturnPoint || i == st::kStatusWord) continue;
    ASSERT_EQ(image[i], before[i]) << i;
  }
}

TEST(EventCommands, PartyListsReportMissingLists) {
  static constexpr EventCommand kList[] = {cmd::JoinPartyList{250}, cmd::LeavePartyList{251},
                                           cmd::SetFlag{kFlagA, 1}};
  auto g = first_room();
  g.events().start_thread(3, kList);
  auto ran = g.run_event_threads();
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(to_string(ran.error()), to_string(game::GameError(game::GameError::Text{"no party list 250"})));
  EXPECT_TRUE(flag(g, kFlagA));  // the command went on
}

TEST(EventCommands, SongsAndTheSavedSong) {
  static constexpr EventCommand kList[] = {cmd::PlayMusic{2}, cmd::SaveMusic{}, cmd::PlaySound{1},
                                           cmd::RestoreMusic{}};
  auto g = first_room();
  auto log = game_test::record(g);
  run_on(g, 3, kList);
  const auto songs = game_test::events_of<game::GameEvent::SongStarted>(*log);
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(songs[0].song, 2u);
  EXPECT_EQ(songs[1].song, 1u);
  EXPECT_EQ(songs[2].song, 2u);
  EXPECT_EQ(g.event_records().last_sound, 2u);
  EXPECT_EQ(g.event_records().saved_song, (game::SavedSong{true, 2}));
}

// --- Warps and rooms ----------------------------------------------------------------------------

TEST(EventWarps, AWarpOnThread16ReplacesTheFieldAndStartsTheRoom) {
  static constexpr EventCommand kLoop[] = {cmd::Sleep{100}};
  static constexpr EventCommand kWarp[] = {cmd::Warp{2, 3, 1, 0}};
  auto g = first_room();
  auto log = game_test::record(g);
  g.events().start_thread(1, kLoop);
  ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), false).has_value());
  EXPECT_EQ(g.field()->map, 2u);
  EXPECT_EQ(g.event_records().pending_map_change, 2u);
  ASSERT_TRUE(g.handle_map_change().has_value());
  EXPECT_FALSE(g.event_records().pending_map_change.has_value());
  EXPECT_EQ(game_test::events_of<game::GameEvent::MapEntered>(*log).back(), (game::GameEvent::MapEntered{3, 1, 2}));
  EXPECT_EQ(game_test::events_of<game::GameEvent::SongStarted>(*log).back().song, 6u);
  EXPECT_TRUE(g.events().threads[1].idle());
  EXPECT_EQ(g.field()->objects[0].facing, game::kUp);
}

TEST(EventWarps, AWarpFromThread2WaitsForTheCountdown) {
  static constexpr EventCommand kWarp[] = {cmd::Warp{2, 3, 1, 255}, cmd::SetFlag{kFlagA, 1}};
  auto g = first_room();
  auto log = game_test::record(g);
  run_on(g, 2, kWarp);
  // Map 2 has no objects of its own: the built-in player, 1 + 6 steps.
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Pause{2, 7}));
  EXPECT_EQ(game_test::events_of<game::GameEvent::MapEntered>(*log).size(), 1u);
  EXPECT_EQ(g.event_records().deferred_room_entry, 2u);
  EXPECT_EQ(g.events().pending_map_song, 2u);
  EXPECT_TRUE(game_test::events_of<game::GameEvent::SongStarted>(*log).empty());
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(g.tick_events(false).has_value());
  EXPECT_FALSE(flag(g, kFlagA));
  ASSERT_TRUE(g.tick_events(false).has_value());
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_EQ(game_test::events_of<game::GameEvent::SongStarted>(*log).back().song, 6u);
}

TEST(EventWarps, ExitOverrideAndFailures) {
  // Mode 0 redirects the map and keeps the given cell.
  static constexpr EventCommand kOverride[] = {cmd::SetExitOverride{0, 9, 9, 1, 3, 5}, cmd::Warp{2, 3, 1, 255}};
  auto g = first_room();
  ASSERT_TRUE(g.run_room_scripts(CommandList(kOverride), false).has_value());
  EXPECT_EQ(g.field()->map, 5u);
  EXPECT_EQ(g.field()->objects[0].cell_x, 3u);
  EXPECT_EQ(g.field()->objects[0].cell_y, 1u);
  ASSERT_TRUE(g.handle_map_change().has_value());
  EXPECT_EQ(g.event_records().exit_override.mode, 2u);

  // A map past the table keeps the field, files a field error and waits 6 steps; the first error
  // of the run is the one returned.
  static constexpr EventCommand kBad[] = {cmd::Warp{400, 1, 1, 255}, cmd::JoinPartyList{250}};
  auto h = first_room();
  h.events().start_thread(2, kBad);
  auto ran = h.run_event_threads();
  ASSERT_FALSE(ran.has_value());
  EXPECT_TRUE(std::holds_alternative<game::GameError::Field>(ran.error().kind));
  EXPECT_EQ(h.field()->map, 4u);
  EXPECT_EQ(h.events().wait, RunnerWait(RunnerWait::Pause{2, 6}));
  EXPECT_TRUE(h.step({}).has_value());
}

TEST(EventWarps, LoadRoomObjectsReadsTheSameRecordsInBothRevisions) {
  namespace room = romkit::first_room;
  constexpr auto kAddress = static_cast<std::uint32_t>(0x08000000 + room::kRoomObjects);
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
    auto g = game::Game::new_in_first_room(rom);
    ASSERT_TRUE(g.has_value());
    auto log = game_test::record(*g);
    static constexpr EventCommand kList[] = {cmd::LoadRoomObjects{6, 2, 4, room::kRoomObjectCount, kAddress}};
    const auto ran = g->run_room_scripts(CommandList(kList), false);
    ASSERT_TRUE(ran.has_value()) << to_string(ran.error());
    const auto records = extraction::read_map_objects(formats::RomImage(*rom), 4);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(g->field()->objects.size(), room::kRoomObjectCount);
    for (std::size_t i = 1; i < room::kRoomObjectCount; ++i) {
      EXPECT_EQ(g->field()->objects[i].cell_x, (*records)[i].x);
      EXPECT_EQ(g->field()->objects[i].sprite_number, (*records)[i].sprite);
    }
    EXPECT_EQ(g->field()->objects[0].cell_x, 6u);
    EXPECT_FALSE(g->event_records().pending_map_change.has_value());
    // On thread 16 without a fade the map's song starts at once.
    EXPECT_EQ(game_test::events_of<game::GameEvent::SongStarted>(*log).back().song, room::kSong);
  }
}

}  // namespace
