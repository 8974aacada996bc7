// The event runner and its commands, run through the game in the fixture's first room (map 4).

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "base/fixed16.hpp"
#include "extraction/maps.hpp"
#include "extraction/tellan_party_members.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game_test_support.hpp"
#include "romkit/world.hpp"

namespace {

using game::CommandList;
using game::EventCommand;
using game::EventRunner;
using game::RunnerWait;
namespace ev = game::ev;
using game_test::fixture_rom;

// Three flag numbers that the lists below set and that the tests read back through flag(); each
// case builds its own game, so a flag set in one case never shows up in another.
constexpr std::uint16_t kFlagA = 500;
constexpr std::uint16_t kFlagB = 501;
constexpr std::uint16_t kFlagC = 502;

// One-command lists used as branch targets. Which of flags A, B and C ends up set shows which
// branch a conditional took.
inline constexpr EventCommand kSetA[] = {ev::set_flag(kFlagA, 1)};
inline constexpr EventCommand kSetB[] = {ev::set_flag(kFlagB, 1)};
inline constexpr EventCommand kSetC[] = {ev::set_flag(kFlagC, 1)};
// An empty command list, used for empty blocks, empty loop bodies and branches that must do
// nothing.
inline constexpr CommandList kNothing{};

// Builds a new game in the first room from the fixture ROM and moves it out of the returned
// optional, so every table row starts from the same state.
game::Game expect_first_room() {
  auto game = game::Game::new_in_first_room(fixture_rom());
  EXPECT_TRUE(game.has_value());
  return std::move(*game);
}

// Flags are read through the game's windows state; a set_flag(f, 1) command makes this return
// true.
bool flag(const game::Game& g, std::uint16_t f) { return g.windows().has_flag(f); }

// Starts the list on the given thread, then runs one sweep of all threads. ASSERT_TRUE in a void
// helper only returns from the helper, so the calling test keeps going after a failed sweep.
void run_on(game::Game& g, std::uint64_t thread, CommandList list) {
  g.events().start_thread(thread, list);
  ASSERT_TRUE(g.run_event_threads().has_value());
}

// --- Runner --------------------------------------------------------------------------------------

TEST(EventRunner, EmptyRunOnceListPopsAndTheOpenerGoesOn) {
  // The block's empty list must be popped and the following set_flag must run within the same
  // run_room_scripts call. Afterwards thread 16 is idle, which shows that room scripts run on that
  // thread.
  static constexpr EventCommand kList[] = {ev::block(kNothing), ev::set_flag(kFlagA, 1)};
  auto g = expect_first_room();
  ASSERT_TRUE(g.run_room_scripts(CommandList(kList), false).has_value());
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_TRUE(g.events().threads[16].idle());
}

// Thread 3 restarts itself. The old list stops, so A stays unset. The advance that follows the
// start command lands on the new frame and skips its first command, so B stays unset while C is
// set.
TEST(EventRunner, StartThreadOnTheRunningThreadAppliesTheOutcomeToTheNewFrame) {
  static constexpr EventCommand kNew[] = {ev::set_flag(kFlagB, 1), ev::set_flag(kFlagC, 1)};
  static constexpr EventCommand kOld[] = {ev::start_thread(kNew, 3), ev::set_flag(kFlagA, 1)};
  auto g = expect_first_room();
  run_on(g, 3, kOld);
  EXPECT_FALSE(flag(g, kFlagA));
  EXPECT_FALSE(flag(g, kFlagB));  // the advance skipped the new list's first command
  EXPECT_TRUE(flag(g, kFlagC));
}

// A Message wait owned by thread 16 holds thread 3 through both tick_events and a direct sweep.
// Once the same wait names thread 2, the next tick reports 1 and thread 3 runs on that tick.
TEST(EventRunner, AMessageWaitFromThread16BlocksTheOthersOneFromThread2DoesNot) {
  auto g = expect_first_room();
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
  // The sweep inside run_on starts the sleep. After that, two more sweeps leave the thread asleep
  // and the third one runs set_flag, so sleep(3) resumes on the third sweep after the one that
  // began it.
  static constexpr EventCommand kList[] = {ev::sleep(3), ev::set_flag(kFlagA, 1)};
  auto g = expect_first_room();
  run_on(g, 3, kList);
  for (int sweep = 1; sweep <= 2; ++sweep) {
    ASSERT_TRUE(g.run_event_threads().has_value());
    EXPECT_FALSE(flag(g, kFlagA)) << sweep;
  }
  ASSERT_TRUE(g.run_event_threads().has_value());
  EXPECT_TRUE(flag(g, kFlagA));
}

TEST(EventRunner, NoThreadRunsWhileAWaitStands) {
  // One value of each blocking wait kind, each with a count or level greater than 1, so that none
  // of them releases on the first tick.
  const std::vector<RunnerWait> waits{
      RunnerWait::Pause{5, 10},       RunnerWait::Hold{10}, RunnerWait::FadeOut{5},   RunnerWait::FadeOutResume{5, 5},
      RunnerWait::FadeIn{0, 0, 5, 0}, RunnerWait::Scene{5}, RunnerWait::EventMenu{5}, RunnerWait::Battle{5}};
  // For every wait, tick_events reports 1 and a following direct sweep still does not run thread
  // 3. run_event_threads therefore honours a standing wait on its own. wait.code() names the
  // failing kind.
  for (const RunnerWait& wait : waits) {
    auto g = expect_first_room();
    g.events().wait = wait;
    g.events().start_thread(3, kSetA);
    EXPECT_EQ(*g.tick_events(false), 1) << wait.code();
    ASSERT_TRUE(g.run_event_threads().has_value());
    EXPECT_FALSE(flag(g, kFlagA)) << wait.code();
  }
}

TEST(EventRunner, ReleasesResumeTheWaitingThreadAndSweepOn) {
  auto g = expect_first_room();
  // Pause{3, 2}: the first tick only counts down. The second tick releases the pause, records
  // thread 3 as resumed, clears the wait and sweeps in that same tick, so flag A is set.
  g.events().wait = RunnerWait::Pause{3, 2};
  g.events().start_thread(4, kSetA);
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_FALSE(flag(g, kFlagA));
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_EQ(g.events().resumed_thread, 3u);
  EXPECT_TRUE(g.events().wait.is_none());

  // When tick_events is given true, a Battle wait releases on the first tick, and thread 5 runs
  // within that tick.
  g.events().wait = RunnerWait::Battle{2};
  g.events().start_thread(5, kSetB);
  EXPECT_EQ(*g.tick_events(true), 1);
  EXPECT_TRUE(flag(g, kFlagB));
}

// With fade_level 1, the first tick reaches level 0 and sweeps once (A is set). The last field, 2,
// then holds the wait for two more ticks: they report 1 and then 2, and the second clears the
// wait.
TEST(EventRunner, FadeInWithHoldSweepsOnceAtZeroAndReportsTwoStepsLater) {
  auto g = expect_first_room();
  g.events().fade_level = 1;
  g.events().wait = RunnerWait::FadeIn{1, 0, 0, 2};
  g.events().start_thread(3, kSetA);
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_EQ(*g.tick_events(false), 1);
  EXPECT_EQ(*g.tick_events(false), 2);
  EXPECT_TRUE(g.events().wait.is_none());
}

// The slow fade starting at level 2 gives levels 1, 1, 0 after successive ticks, so it moves one
// level every two ticks after the first drop. Reaching 0 reports 2. The cap of 10 entries stops
// the loop if the verdict never changes.
TEST(EventRunner, SlowFadeTakesTwoStepsALevelAndFadeOutReportsThree) {
  auto g = expect_first_room();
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

  // FadeOut{1} from level 29 climbs over three ticks. The third reaches 31 and reports 3 instead
  // of 2. A following step() copies the runner's level to screen_fade.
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
  static constexpr EventCommand kWarp[] = {ev::warp(5, 2, 2, 255), ev::set_flag(kFlagA, 1)};
  {
    // On thread 16 with no fade standing, the warp sets no wait and the list goes on at once.
    auto g = expect_first_room();
    ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), false).has_value());
    EXPECT_TRUE(g.events().wait.is_none());
    EXPECT_TRUE(flag(g, kFlagA));
  }
  {
    auto g = expect_first_room();
    // With resumed_thread set to 3 and true passed, the same warp leaves a Hold for the
    // transition's 10 steps instead, with no protected thread recorded.
    g.events().resumed_thread = 3;
    ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), true).has_value());
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Hold{10}));
    EXPECT_FALSE(g.events().protected_thread.has_value());
  }
  {
    auto g = expect_first_room();
    // A fade-in already standing is rewritten to FadeIn{0, 0, 255, 0} by the warp rather than
    // replaced by a pause.
    g.events().wait = RunnerWait::FadeIn{1, 0, 250, 0};
    ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), false).has_value());
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{0, 0, 255, 0}));
  }
  {
    auto g = expect_first_room();
    // Off thread 16, the warp pauses thread 2 for the 10-step transition, so set_flag has not run
    // after the first sweep.
    run_on(g, 2, kWarp);
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Pause{2, 10}));
    EXPECT_FALSE(flag(g, kFlagA));
  }
}

// A loop whose body sets a flag and a loop with an empty body both leave thread 3 busy with two
// frames, the list and the loop. The sweep must return at its budget rather than spin forever, and
// the thread picks up again on later sweeps and steps.
TEST(EventRunner, LoopsThatNeverYieldStopAtTheBudgetAndGoOnNextTime) {
  static constexpr EventCommand kBusy[] = {ev::loop(kSetA)};
  static constexpr EventCommand kHollow[] = {ev::loop(kNothing)};
  for (const CommandList list : {CommandList(kBusy), CommandList(kHollow)}) {
    auto g = expect_first_room();
    run_on(g, 3, list);
    ASSERT_FALSE(g.events().threads[3].idle());
    EXPECT_EQ(g.events().threads[3].frames->size(), 2u);
    ASSERT_TRUE(g.run_event_threads().has_value());
    EXPECT_FALSE(g.events().threads[3].idle());
    EXPECT_TRUE(g.step({}).has_value());
  }
}

TEST(EventScripts, LookupsAndTreesOfTheCompiledInLists) {
  // Only map 4 among these has compiled-in event scripts; the other maps return no value.
  for (const std::uint64_t map : {0u, 1u, 5u, 340u, 341u})
    EXPECT_FALSE(game::map_event_scripts(map).has_value()) << map;
  EXPECT_TRUE(game::map_event_scripts(4).has_value());
  // check_script_tree returns a list of findings, so an empty result means the tree passed. Every
  // compiled-in list, whether keyed by map or by address, is checked.
  EXPECT_TRUE(game::check_script_tree(game::kFrontEventList).empty());
  EXPECT_TRUE(game::check_script_tree(game::kFlagObjectList).empty());
  // An address with no compiled-in script gives no value.
  EXPECT_FALSE(game::script_at_rom_address(0x08006628).has_value());
  for (const auto& key : game::kMapScripts) {
    EXPECT_TRUE(game::check_script_tree(key.list).empty());
  }
  for (const auto& key : game::kAddressScripts) EXPECT_TRUE(game::check_script_tree(key.list).empty());

  // Both commands in this list are expected to yield a finding, two in all: the loop over an empty
  // list and the start of thread 17.
  static constexpr EventCommand kBad[] = {ev::loop(kNothing), ev::start_thread(kSetA, 17)};
  EXPECT_EQ(game::check_script_tree(kBad).size(), 2u);
}

// --- Commands ------------------------------------------------------------------------------------

TEST(EventCommands, BlocksBranchesAndWaits) {
  // An empty flag list, used below both as the condition lists of if_flags and as the set that
  // wait_any_flag watches.
  static constexpr game::FlagList kNone{};
  static constexpr EventCommand kRepeatZero[] = {ev::repeat(kSetA, 0), ev::set_flag(kFlagB, 1)};
  static constexpr EventCommand kSleepZero[] = {ev::sleep(0), ev::pause_all(0), ev::set_flag(kFlagB, 1)};
  static constexpr EventCommand kEmptyFlags[] = {ev::if_flags(kNone, kNone, kSetB, kSetA)};
  static constexpr EventCommand kEmptyChosen[] = {ev::if_flags(kNone, kNone, kNothing, kSetA), ev::set_flag(kFlagB, 1)};
  static constexpr EventCommand kWaitNone[] = {ev::wait_any_flag(kNone), ev::set_flag(kFlagA, 1)};
  static constexpr EventCommand kMoving[] = {ev::if_player_moving(kSetA, kSetB)};
  static constexpr EventCommand kArea[] = {ev::if_player_in_area(1, 5, 5, 1, 2, 2, kSetB, kSetA)};
  static constexpr EventCommand kAreaY[] = {ev::if_player_in_area(0, 9, 9, 1, 2, 2, kSetB, kSetA)};
  static constexpr EventCommand kRect[] = {ev::if_player_in_rect(kSetA, kSetB, 0, 71, 0, 100)};
  static constexpr EventCommand kStop[] = {ev::stop_thread(3), ev::set_flag(kFlagB, 1)};
  static constexpr EventCommand kEnd[] = {ev::end_thread(), ev::set_flag(kFlagA, 1)};
  static constexpr EventCommand kMarked[] = {ev::mark(7), ev::if_marked(kSetB, kSetA, 7)};
  static constexpr EventCommand kStateByte[] = {ev::if_state_byte(kSetA, kSetB, 1'000'000)};
  static constexpr EventCommand kThread[] = {ev::if_thread_running(kSetB, kSetA, 16)};
  static constexpr EventCommand kCounter[] = {ev::reset_state_counter(), ev::if_state_counter_above(kSetA, kSetB, 0)};
  static constexpr EventCommand kMarker[] = {ev::if_marker_shown(kSetA, kSetB)};
  static constexpr EventCommand kLost[] = {ev::if_last_battle_lost(kSetA, kSetB)};
  static constexpr EventCommand kSong[] = {ev::stop_all_sound(), ev::if_song_playing(kSetA, kSetB, 3)};
  // One case per row: a label printed on failure, the list run on thread 3, and the expected final
  // states of flags A and B.
  struct Row {
    const char* name;
    CommandList list;
    bool a;
    bool b;
  };
  // In every row the thread must end with no wait standing. The branch rows use kSetA and kSetB in
  // different orders, so the expected pair shows which branch ran. For example, kThread puts kSetA
  // second, and thread 16 being idle takes that branch, giving A true and B false.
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
  // Each row gets a fresh game, because rows such as StopThread and EndThread leave thread 3
  // ended.
  for (const Row& row : rows) {
    auto g = expect_first_room();
    run_on(g, 3, row.list);
    EXPECT_EQ(flag(g, kFlagA), row.a) << row.name;
    EXPECT_EQ(flag(g, kFlagB), row.b) << row.name;
    EXPECT_TRUE(g.events().wait.is_none()) << row.name;
  }
  // The wait over nothing is still there after many sweeps.
  auto g = expect_first_room();
  run_on(g, 3, kWaitNone);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(g.run_event_threads().has_value());
  EXPECT_FALSE(g.events().threads[3].idle());
  // After five more sweeps the thread has not advanced past the wait, and its delay stays at 1, so
  // it rechecks on every sweep.
  EXPECT_EQ(g.events().threads[3].delay, 1u);
}

TEST(EventCommands, WaitsForObjectsRetryUntilTheyHold) {
  // Each wait command retries on every sweep until its condition holds.
  static constexpr EventCommand kIdle[] = {ev::wait_object_idle(1), ev::set_flag(kFlagA, 1)};
  static constexpr EventCommand kMissing[] = {ev::wait_object_idle(99), ev::wait_animation_end(99),
                                              ev::wait_object_frame(99, 0), ev::set_flag(kFlagA, 1)};
  auto g = expect_first_room();
  // While object 1 is walking to a target, the idle wait holds. Once the object is Standing, the
  // next sweep passes the wait and sets A.
  g.field()->objects[1].behaviour = game::ObjectBehaviour::WalkToTarget;
  run_on(g, 3, kIdle);
  EXPECT_FALSE(flag(g, kFlagA));
  g.field()->objects[1].behaviour = game::ObjectBehaviour::Standing;
  ASSERT_TRUE(g.run_event_threads().has_value());
  EXPECT_TRUE(flag(g, kFlagA));

  auto h = expect_first_room();
  // Object 99 does not exist. All three waits pass at once and the list reaches set_flag within
  // the first sweep.
  run_on(h, 3, kMissing);
  EXPECT_TRUE(flag(h, kFlagA));
}

TEST(EventCommands, ScreenCommands) {
  // Out-of-range values are clamped: the fade level of 40 ends at 31 and the flash of 20 at 16.
  static constexpr EventCommand kFades[] = {ev::set_fade(40), ev::set_flash(20), ev::set_fade_to_white(1)};
  auto g = expect_first_room();
  run_on(g, 3, kFades);
  EXPECT_EQ(g.events().fade_level, 31);
  EXPECT_EQ(g.flash_level(), 16);
  EXPECT_EQ(g.fade_to_white(), 1);

  static constexpr EventCommand kStepwise[] = {ev::fade_in_stepwise(1), ev::set_flag(kFlagA, 1)};
  g.events().fade_level = 2;
  run_on(g, 3, kStepwise);
  // The first entry is read right after run_on's sweep and is still 2. Further sweeps give 1, 1,
  // 0, 0, so the level drops one step every two sweeps, and set_flag runs on the sweep that
  // records the second 0. The size cap ends the loop if the flag never comes.
  std::vector<int> levels{g.events().fade_level};
  while (!flag(g, kFlagA) && levels.size() < 10) {
    ASSERT_TRUE(g.run_event_threads().has_value());
    levels.push_back(g.events().fade_level);
  }
  EXPECT_EQ(levels, (std::vector<int>{2, 1, 1, 0, 0}));

  // The fade-ins set the wait and the thread goes on under it.
  static constexpr EventCommand kSlow[] = {ev::start_slow_fade_in(), ev::set_flag(kFlagB, 1)};
  run_on(g, 3, kSlow);
  // The slow fade-in and the plain fade-in each only set the wait, FadeIn{0, 1, 2, 0} and
  // FadeIn{0, 0, 1, 0} respectively. The same sweep goes on to the next command. The wait is
  // cleared by hand between cases so that each case starts from none.
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{0, 1, 2, 0}));
  EXPECT_TRUE(flag(g, kFlagB));
  static constexpr EventCommand kFast[] = {ev::start_fade_in(), ev::set_flag(kFlagC, 1)};
  g.events().wait = RunnerWait::None{};
  run_on(g, 3, kFast);
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{0, 0, 1, 0}));
  EXPECT_TRUE(flag(g, kFlagC));
  static constexpr EventCommand kResume[] = {ev::fade_out_after(4)};
  g.events().wait = RunnerWait::None{};
  run_on(g, 2, kResume);
  // Run on thread 2, fade_out_after stores that thread number with its count 4 in the
  // FadeOutResume wait.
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
  // The row at the maximum offsets is kept as given. Rows beyond the maximum or below zero leave
  // both offsets at 0 rather than clamped to the nearest edge.
  for (const Row row : {Row{80, 32, 80, 32}, Row{81, 33, 0, 0}, Row{-1, -1, 0, 0}}) {
    auto g = expect_first_room();
    const EventCommand list[] = {ev::scroll_camera(row.dx << 16, row.dy << 16)};
    run_on(g, 3, list);
    EXPECT_EQ(g.field()->camera_offset_x, row.x << 16) << row.dx;
    EXPECT_EQ(g.field()->camera_offset_y, row.y << 16) << row.dy;
  }
}

TEST(EventCommands, ObjectCommands) {
  auto g = expect_first_room();
  game::Field& f = *g.field();
  // Walk to its own position: ends at once, facing its row.
  f.objects[1].anim_row = 2;
  // The object's pixel position reduced to whole pixels gives the walk's target, which is the spot
  // where the object already stands.
  const auto [x1, y1] = std::pair{base::Fixed16::whole(f.objects[1].pos_x), base::Fixed16::whole(f.objects[1].pos_y)};
  const EventCommand own[] = {ev::walk(1, x1, y1, 1, 4, 0), ev::set_flag(kFlagA, 1)};
  run_on(g, 3, own);
  EXPECT_TRUE(flag(g, kFlagA));
  // After a walk with no distance to cover, the facing is taken from the anim_row of 2 set above.
  EXPECT_EQ(f.objects[1].facing, 2);

  // A walk of 4 pixels right then 4 down, legs of 2 steps of 2 pixels.
  const EventCommand legs[] = {ev::walk(1, x1 + 4, y1 + 4, 2, 2, 0), ev::set_flag(kFlagB, 1)};
  run_on(g, 3, legs);
  // Sweeps are counted from 1 because run_on already ran one. The walk needs four more, one per
  // 2-pixel step over the two 4-pixel legs, plus the sweep that ends it, giving 5. The down leg
  // comes last, so the object ends facing down.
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
  static constexpr EventCommand kSnap[] = {ev::set_pixel_position(2, 37, 40), ev::snap_to_cell(2)};
  run_on(g, 3, kSnap);
  EXPECT_EQ(f.objects[2].cell_x, 2u);
  EXPECT_EQ(f.objects[2].cell_y, 2u);
  EXPECT_EQ(f.objects[2].pos_x, 24 << 16);
  EXPECT_EQ(f.objects[2].pos_y, 32 << 16);

  // PlaceAtRandom: state 3, counter 0, step 1 draws 12, entry 12 mod 5.
  static constexpr game::CellPair kCells[] = {{1, 1}, {2, 1}, {3, 7}, {4, 1}, {5, 1}};
  // The draw of 12 mod 5 gives index 2, so object 5 goes to the third entry of kCells, (3, 7).
  static constexpr EventCommand kRandom[] = {ev::place_at_random(kCells, 5)};
  f.rng = base::Rng16{3, 0};
  f.step_counter = 1;
  run_on(g, 3, kRandom);
  EXPECT_EQ(f.objects[5].cell_x, 3u);
  EXPECT_EQ(f.objects[5].cell_y, 7u);

  // Face, Hide, Show, Nudge, animations.
  static constexpr EventCommand kMisc[] = {ev::face(4, 3),           ev::hide(5),
                                           ev::nudge(4, -3, 5),      ev::play_animation_once(4, 1),
                                           ev::hold_frame(3, 2),     ev::set_behaviour(2, 1),
                                           ev::set_player_control(0)};
  // The x position is taken before the list runs, so the nudge of -3 pixels is checked relative to
  // where object 4 started.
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
  // After set_player_control(0), the player object 0 is expected to be Standing.
  EXPECT_EQ(f.objects[0].behaviour, game::ObjectBehaviour::Standing);

  // SetCellSize 4: 32-pixel cells, positions from the cells.
  static constexpr EventCommand kCellSize[] = {ev::set_cell_size(4)};
  run_on(g, 3, kCellSize);
  EXPECT_EQ(f.objects[1].cell_size, 32u);
  // After the cell size becomes 32, each position is recomputed from the stored cell: cell_x times
  // 32, in 16-bit-fraction form.
  EXPECT_EQ(f.objects[1].pos_x, static_cast<std::int32_t>(32 * f.objects[1].cell_x) << 16);
}

TEST(EventCommands, JumpToFrameShowsTheFrameAtItsLastStep) {
  auto g = expect_first_room();
  // The player's walking rows play more than one frame.
  game::MapObject& o = g.field()->objects[0];
  // The ASSERTs make sure the sprite exists and that row 5 has a step 1 before the command jumps
  // to it.
  ASSERT_TRUE(o.sprite.has_value());
  o.anim_row = 5;
  const auto& steps = o.sprite->animations.at(o.anim_row).steps;
  ASSERT_GE(steps.size(), 2u);
  static constexpr EventCommand kJump[] = {ev::jump_to_frame(0, 1)};
  run_on(g, 3, kJump);
  // The object must show the frame of step 1 and be at the end of that step.
  EXPECT_EQ(o.current_frame(), steps[1].frame);
  EXPECT_TRUE(o.step_ends_now(1));
}

TEST(EventCommands, SightLine) {
  static constexpr std::size_t kWatchers[] = {1};
  static constexpr EventCommand kSeen[] = {ev::if_seen_by_object(kWatchers, kSetA, kSetB), ev::face(-4, 2)};
  // Object 1 is put two cells above the player's cell (5, 2), facing down toward the player.
  // off_screen is cleared so that every object counts as visible.
  const auto setup = [](game::Game& g) {
    game::Field& f = *g.field();
    f.place_object(1, 5, 0);
    f.objects[1].facing = game::kDown;
    f.off_screen.assign(f.objects.size(), 0);
  };
  {
    auto g = expect_first_room();
    setup(g);
    run_on(g, 3, kSeen);
    EXPECT_TRUE(flag(g, kFlagA));
    // A successful sight check makes the watcher the current object, and face(-4, 2) then turns
    // that object, so -4 addresses the current object here.
    EXPECT_EQ(g.event_records().current_object, 1u);
    EXPECT_EQ(g.field()->objects[1].facing, 2);  // the current object turned
  }
  // Writes 8192 into one scene cell in column 5, indexed with half the map width as the row
  // length. The test expects this cell to block the watcher's line.
  const auto blocked = [](game::Field& f) {
    const std::size_t width = f.scene.map.width / 2;
    f.scene.cells[2 * width + 5] = 8192;
  };
  const auto moving = [](game::Field& f) { f.objects[1].moving = game::kDown; };
  const auto hidden = [](game::Field& f) { f.off_screen[1] = 1; };
  // Each change is applied on its own: a blocking cell, a watcher that is moving, or a watcher off
  // screen. Each makes the check take its second branch, so B is set and A is not.
  for (const auto& change : {std::function<void(game::Field&)>(blocked), std::function<void(game::Field&)>(moving),
                             std::function<void(game::Field&)>(hidden)}) {
    auto g = expect_first_room();
    setup(g);
    change(*g.field());
    run_on(g, 3, kSeen);
    EXPECT_FALSE(flag(g, kFlagA));
    EXPECT_TRUE(flag(g, kFlagB));
  }
}

TEST(EventCommands, StoryStateStaysInsideItsArrays) {
  namespace st = formats::state;
  static constexpr EventCommand kList[] = {ev::mark(40),
                                           ev::mark_name(200),
                                           ev::mark_name(3),
                                           ev::set_return_point(9),
                                           ev::set_water_passable(1),
                                           ev::companion_leaves(5),
                                           ev::clear_companion_flag(7),
                                           ev::set_touch_suppressed(1),
                                           ev::set_flag(kFlagC, 1)};
  auto g = expect_first_room();
  // A copy taken before the run. image below is a reference to the game's current state, so
  // comparing the two shows every byte that changed.
  const std::vector<std::uint8_t> before = g.state_image();
  run_on(g, 3, kList);
  const auto& image = g.state_image();
  // Exactly three bytes of the image may change. The others, companion_leaves(5),
  // clear_companion_flag(7) and mark_name(200) included, must leave the image as it was. Water
  // passability and touch suppression live in the field and game, not the image.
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
  static constexpr EventCommand kList[] = {ev::join_party_list(250), ev::leave_party_list(251),
                                           ev::set_flag(kFlagA, 1)};
  auto g = expect_first_room();
  // join_party_list(250) fails, yet the thread carries on through leave_party_list(251) to
  // set_flag. The run returns only the first error, whose text names list 250.
  g.events().start_thread(3, kList);
  auto ran = g.run_event_threads();
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(to_string(ran.error()), to_string(game::GameError(game::GameError::Text{"no party list 250"})));
  EXPECT_TRUE(flag(g, kFlagA));  // the command went on
}

TEST(EventCommands, SongsAndTheSavedSong) {
  static constexpr EventCommand kList[] = {ev::play_music(2), ev::save_music(), ev::play_sound(1), ev::restore_music()};
  auto g = expect_first_room();
  auto log = game_test::record(g);
  run_on(g, 3, kList);
  const auto songs = game_test::events_of<game::GameEvent::SongStarted>(*log);
  // play_sound is logged as a song start too. restore_music replays the saved song 2, so the log
  // reads 2, 1, 2, and the last sound and saved song both end at 2.
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(songs[0].song, 2u);
  EXPECT_EQ(songs[1].song, 1u);
  EXPECT_EQ(songs[2].song, 2u);
  EXPECT_EQ(g.event_records().last_sound, 2u);
  EXPECT_EQ(g.event_records().saved_song, (game::SavedSong{true, 2}));
}

// --- Warps and rooms ----------------------------------------------------------------------------

TEST(EventWarps, AWarpOnThread16ReplacesTheFieldAndStartsTheRoom) {
  static constexpr EventCommand kLoop[] = {ev::sleep(100)};
  static constexpr EventCommand kWarp[] = {ev::warp(2, 3, 1, 0)};
  auto g = expect_first_room();
  auto log = game_test::record(g);
  // Thread 1 sleeps for 100 sweeps, so it is still running when the warp comes. Only the room
  // change can leave it idle.
  g.events().start_thread(1, kLoop);
  ASSERT_TRUE(g.run_room_scripts(CommandList(kWarp), false).has_value());
  // On thread 16 the field is replaced at once, and the map change stays pending until
  // handle_map_change. That call clears the pending map, logs the entry, starts the map's song 6
  // and stops the other threads.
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
  static constexpr EventCommand kWarp[] = {ev::warp(2, 3, 1, 255), ev::set_flag(kFlagA, 1)};
  auto g = expect_first_room();
  auto log = game_test::record(g);
  // Off thread 16 the warp logs its room entry at once but holds back the room start and the song.
  // pending_map_song holds map 2, while the song that later starts is 6.
  run_on(g, 2, kWarp);
  // Map 2 has no objects of its own: the built-in player, 1 + 6 steps.
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Pause{2, 7}));
  EXPECT_EQ(game_test::events_of<game::GameEvent::MapEntered>(*log).size(), 1u);
  EXPECT_EQ(g.event_records().deferred_room_entry, 2u);
  EXPECT_EQ(g.events().pending_map_song, 2u);
  EXPECT_TRUE(game_test::events_of<game::GameEvent::SongStarted>(*log).empty());
  // Six ticks leave the pause standing. The seventh releases it: thread 2 runs set_flag and the
  // held song starts in that same tick.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(g.tick_events(false).has_value());
  EXPECT_FALSE(flag(g, kFlagA));
  ASSERT_TRUE(g.tick_events(false).has_value());
  EXPECT_TRUE(flag(g, kFlagA));
  EXPECT_EQ(game_test::events_of<game::GameEvent::SongStarted>(*log).back().song, 6u);
}

TEST(EventWarps, ExitOverrideAndFailures) {
  // Mode 0 redirects the map and keeps the given cell.
  static constexpr EventCommand kOverride[] = {ev::set_exit_override(0, 9, 9, 1, 3, 5), ev::warp(2, 3, 1, 255)};
  auto g = expect_first_room();
  // The override sends the warp to map 5 while the player keeps the warp's own cell (3, 1). After
  // the map change the override's mode reads 2.
  ASSERT_TRUE(g.run_room_scripts(CommandList(kOverride), false).has_value());
  EXPECT_EQ(g.field()->map, 5u);
  EXPECT_EQ(g.field()->objects[0].cell_x, 3u);
  EXPECT_EQ(g.field()->objects[0].cell_y, 1u);
  ASSERT_TRUE(g.handle_map_change().has_value());
  EXPECT_EQ(g.event_records().exit_override.mode, 2u);

  // A map past the table keeps the field, files a field error and waits 6 steps; the first error
  // of the run is the one returned.
  static constexpr EventCommand kBad[] = {ev::warp(400, 1, 1, 255), ev::join_party_list(250)};
  auto h = expect_first_room();
  h.events().start_thread(2, kBad);
  auto ran = h.run_event_threads();
  ASSERT_FALSE(ran.has_value());
  EXPECT_TRUE(std::holds_alternative<game::GameError::Field>(ran.error().kind));
  // The field stays on map 4, yet thread 2 is still paused for 6 steps, and a later step() goes on
  // without error.
  EXPECT_EQ(h.field()->map, 4u);
  EXPECT_EQ(h.events().wait, RunnerWait(RunnerWait::Pause{2, 6}));
  EXPECT_TRUE(h.step({}).has_value());
}

TEST(EventWarps, LoadRoomObjectsReadsTheSameRecordsInBothRevisions) {
  namespace room = romkit::first_room;
  // The room's record offset plus the base constant gives the address that load_room_objects reads
  // from.
  constexpr auto kAddress = static_cast<std::uint32_t>(0x08000000 + room::kRoomObjects);
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    // Each revision of the fixture ROM gets its own game. The objects loaded by the command must
    // match the records that the extraction code reads for map 4.
    auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
    auto g = game::Game::new_in_first_room(rom);
    ASSERT_TRUE(g.has_value());
    auto log = game_test::record(*g);
    static constexpr EventCommand kList[] = {ev::load_room_objects(6, 2, 4, room::kRoomObjectCount, kAddress)};
    const auto ran = g->run_room_scripts(CommandList(kList), false);
    ASSERT_TRUE(ran.has_value()) << to_string(ran.error());
    const auto records = extraction::read_map_objects(formats::RomImage(*rom), 4);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(g->field()->objects.size(), room::kRoomObjectCount);
    // Object 0 is skipped in the record comparison because it is the player. The command places it
    // at its own given cell, column 6.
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

TEST(EventCommands, SetSpriteChangesTheShownSpriteNotTheKind) {
  static constexpr EventCommand kList[] = {ev::set_sprite(0, 2)};
  auto g = expect_first_room();
  // The kind is taken before the run, so the check shows that set_sprite replaced only the shown
  // sprite number.
  const std::uint16_t kind = g.field()->objects[0].kind;
  run_on(g, 3, kList);
  EXPECT_EQ(g.field()->objects[0].sprite_number, 2u);
  EXPECT_EQ(g.field()->objects[0].kind, kind);
}

TEST(EventCommands, PlayerWalksAndPlacesNearThePlayer) {
  // The player stands on (5, 2) facing down; the clerk (1) on (4, 3).
  struct Row {
    const char* name;
    std::vector<EventCommand> list;
    std::size_t object;
    // x and y are compared against the walk target when target is true and against the cell
    // otherwise. The walk speed is checked only for walking rows.
    std::uint64_t x;
    std::uint64_t y;
    bool target;  // the walk target, else the cell
    game::ObjectBehaviour behaviour;
  };
  using B = game::ObjectBehaviour;
  // From the player at (5, 2): step_back facing down targets (5, 1), and from (5, 0) it stays at
  // row 0. walk_player_by(-9, 2) stops x at 0 and gives y 4. place_near_player(1, 2, -1) gives (7,
  // 1), while -6 in x wraps to 255. place_on_object copies the clerk's (4, 3), and a missing
  // object leaves object 2 on (10, 6).
  const std::vector<Row> rows{
      {"StepBack goes against the facing", {ev::step_back(ev::fixed(1), 2)}, 0, 5, 1, true, B::WalkThroughToTarget},
      {"StepBack stops at row 0",
       {ev::place_at(5, 0, 0), ev::step_back(ev::fixed(1), 2)},
       0,
       5,
       0,
       true,
       B::WalkThroughToTarget},
      {"WalkPlayerBy saturates at 0", {ev::walk_player_by(-9, 2, ev::fixed(1), 0)}, 0, 0, 4, true, B::WalkToTarget},
      {"PlaceNearPlayer", {ev::place_near_player(1, 2, -1)}, 1, 7, 1, false, B::Standing},
      {"PlaceNearPlayer: below 0 is 255", {ev::place_near_player(1, -6, 1)}, 1, 255, 3, false, B::Standing},
      {"PlaceOnObject", {ev::place_on_object(2, 1)}, 2, 4, 3, false, B::Standing},
      {"PlaceOnObject of nothing", {ev::place_on_object(2, 99)}, 2, 10, 6, false, B::Standing},
  };
  for (const Row& row : rows) {
    auto g = expect_first_room();
    // Each row's object starts Standing, and object 2 starts on (10, 6), so the place rows must
    // keep Standing and a missing target leaves that cell.
    g.field()->objects[row.object].behaviour = B::Standing;
    g.field()->place_object(2, 10, 6);
    run_on(g, 3, row.list);
    const game::MapObject& o = g.field()->objects[row.object];
    EXPECT_EQ(row.target ? o.target_x : o.cell_x, row.x) << row.name;
    EXPECT_EQ(row.target ? o.target_y : o.cell_y, row.y) << row.name;
    EXPECT_EQ(o.behaviour, row.behaviour) << row.name;
    if (row.target) {
      EXPECT_EQ(o.walk_speed, ev::fixed(1)) << row.name;
    }
  }
}

TEST(EventCommands, WalkNearPlayerWalksToTheCellBesideThePlayer) {
  // On 32-pixel cells the player stands at (160, 64) and the clerk at (128, 96): one leg up of 8
  // steps of 4 pixels to (128, 64).
  static constexpr EventCommand kList[] = {ev::set_cell_size(4), ev::walk_near_player(1, -1, 0, 4, 0),
                                           ev::set_flag(kFlagA, 1)};
  auto g = expect_first_room();
  run_on(g, 3, kList);
  // Counted from run_on's sweep: eight 4-pixel steps cover the 32 pixels, and one more sweep ends
  // the walk, giving 9.
  int sweeps = 1;
  while (!flag(g, kFlagA) && sweeps < 20) {
    ASSERT_TRUE(g.run_event_threads().has_value());
    ++sweeps;
  }
  const game::MapObject& o = g.field()->objects[1];
  EXPECT_EQ(sweeps, 9);
  EXPECT_EQ(o.pos_x, 128 << 16);
  EXPECT_EQ(o.pos_y, 64 << 16);
  EXPECT_EQ(o.facing, game::kUp);
}

TEST(EventCommands, StoreObjectCellWritesTheObjectsMapStateRecord) {
  namespace st = formats::state;
  static constexpr EventCommand kList[] = {ev::place_at(300, 7, 1), ev::store_object_cell(1), ev::store_object_cell(2)};
  auto g = expect_first_room();
  // Object 1 writes to map-state record 2. store_object_cell(2) is expected to change no byte, as
  // the full comparison below shows.
  g.field()->objects[1].state_record = 2;
  const std::vector<std::uint8_t> before = g.state_image();
  run_on(g, 3, kList);
  const auto& image = g.state_image();
  const std::size_t at = st::map_state_at(2) + st::map_state::kColumn;
  EXPECT_EQ(image[at], 255);  // a column past 255 is kept at 255
  EXPECT_EQ(image[at + 1], 7);
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (i != at && i != at + 1) {
      ASSERT_EQ(image[i], before[i]) << i;
    }
  }
}

TEST(EventCommands, PartyCommands) {
  namespace st = formats::state;
  // A character's status is a little-endian 16-bit word at character_at(c) in the state image.
  const auto character = [](const game::Game& g, std::size_t c) {
    const auto& image = g.state_image();
    return static_cast<std::uint16_t>(image[st::character_at(c)] | image[st::character_at(c) + 1] << 8);
  };
  const auto in_party = [&](const game::Game& g, std::size_t c) {
    return (character(g, c) & st::character::kInParty) != 0;
  };
  static constexpr EventCommand kUnit[] = {ev::form_starting_party(1), ev::if_unit_of_kind(kSetA, kSetB, 15)};
  static constexpr EventCommand kJoin[] = {ev::join_party_list(0)};
  static constexpr EventCommand kJoinLeave[] = {ev::join_party_list(0), ev::leave_party_list(0)};
  static constexpr EventCommand kGroup[] = {ev::add_character_group(0), ev::add_character_group(200)};
  static constexpr EventCommand kLeaves[] = {ev::companion_leaves(0)};
  static constexpr EventCommand kSlots[] = {ev::clear_companion_slots()};
  static constexpr EventCommand kRefresh[] = {ev::set_flag(1, 1), ev::refresh_companion_flags()};
  static constexpr EventCommand kClear[] = {ev::set_flag(25, 1), ev::set_flag(26, 1), ev::set_flag(27, 1),
                                            ev::clear_companion_flag(0)};
  struct Row {
    const char* name;
    CommandList list;
    // The two companion-slot bytes written into the image before loading it.
    std::array<std::uint8_t, 2> slots;  // the companion slots before
    std::function<void(const game::Game&)> check;
  };
  const std::vector<Row> rows{
      {"FormStartingParty 1 gives a unit of kind 15",
       kUnit,
       {255, 255},
       [&](const game::Game& g) {
         EXPECT_TRUE(flag(g, kFlagA));
         EXPECT_TRUE(in_party(g, 0));
       }},
      {"JoinPartyList: every character known, those with the flag in the party",
       kJoin,
       {255, 255},
       [&](const game::Game& g) {
         for (const std::size_t c : {1u, 2u, 3u}) {
           EXPECT_NE(character(g, c) & st::character::kKnown, 0) << c;
         }
         EXPECT_TRUE(in_party(g, 1));
         EXPECT_FALSE(in_party(g, 3));
       }},
      {"LeavePartyList",
       kJoinLeave,
       {255, 255},
       [&](const game::Game& g) {
         for (const std::size_t c : {1u, 2u, 3u}) {
           EXPECT_FALSE(in_party(g, c)) << c;
         }
       }},
      {"AddCharacterGroup; a missing group changes nothing",
       kGroup,
       {255, 255},
       [&](const game::Game& g) {
         for (const std::size_t c : {1u, 2u, 3u}) {
           EXPECT_NE(character(g, c) & st::character::kGroupMark, 0) << c;
         }
         EXPECT_EQ(character(g, 4) & st::character::kGroupMark, 0);
       }},
      {"CompanionLeaves empties its slot",
       kLeaves,
       {0, 255},
       [&](const game::Game& g) {
         EXPECT_EQ(g.state_image()[st::kCompanionSlots], 255);
         EXPECT_FALSE(in_party(g, 18));
       }},
      {"ClearCompanionSlots",
       kSlots,
       {3, 4},
       [&](const game::Game& g) {
         EXPECT_EQ(g.state_image()[st::kCompanionSlots], 255);
         EXPECT_EQ(g.state_image()[st::kCompanionSlots + 1], 255);
       }},
      {"RefreshCompanionFlags: present, absent, switched off",
       kRefresh,
       {255, 255},
       [&](const game::Game& g) {
         EXPECT_TRUE(flag(g, 0));   // no presence test
         EXPECT_FALSE(flag(g, 1));  // its character is not known
         EXPECT_FALSE(flag(g, 5));  // switched off
         EXPECT_TRUE(flag(g, 29));
       }},
      {"ClearCompanionFlag 25 clears 25 and 27",
       kClear,
       {25, 255},
       [&](const game::Game& g) {
         EXPECT_FALSE(flag(g, 25));
         EXPECT_FALSE(flag(g, 27));
         EXPECT_TRUE(flag(g, 26));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto g = expect_first_room();
    std::vector<std::uint8_t> image = g.state_image();
    // When the first slot is 0, companion 0 is added to the image first, and character 18 must be
    // in the party once the image is loaded. This is what lets CompanionLeaves show it removed.
    if (row.slots[0] == 0) {
      ASSERT_TRUE(extraction::add_companion(formats::RomImage(*fixture_rom()), image, 0, false));
    }
    image[st::kCompanionSlots] = row.slots[0];
    image[st::kCompanionSlots + 1] = row.slots[1];
    ASSERT_TRUE(g.load_state_image(image, "HERO", {}).has_value());
    if (row.slots[0] == 0) {
      ASSERT_TRUE(in_party(g, 18));
    }
    // The list runs on thread 3 over the loaded image, and each row's check reads the result.
    // SCOPED_TRACE tags every failure with the row name.
    g.events().start_thread(3, row.list);
    const auto ran = g.run_event_threads();
    ASSERT_TRUE(ran.has_value()) << to_string(ran.error());
    row.check(g);
  }
}

TEST(EventWarps, ReturnPointsAndExits) {
  // Return point 2 is the hall (map 10: the player and the marker) at (7, 5); exit 0 of map 4 leads
  // to map 2 (the player alone) at (3, 3).
  static constexpr EventCommand kReturn[] = {ev::set_return_point(2), ev::warp_to_return_point(),
                                             ev::set_flag(kFlagA, 1)};
  static constexpr EventCommand kNoReturn[] = {ev::set_return_point(30), ev::warp_to_return_point(),
                                               ev::set_flag(kFlagA, 1)};
  static constexpr EventCommand kExit[] = {ev::warp_through_exit(), ev::set_flag(kFlagA, 1)};
  struct Row {
    const char* name;
    CommandList list;
    std::optional<game::FrontEventRecord> front;
    std::uint64_t map;
    std::uint64_t x;
    std::uint64_t y;
    std::uint8_t facing;
    std::optional<std::uint32_t> pause;  // none: the thread went on
    bool error;
  };
  // Each pause is the target room's object count plus 6: 8 for map 10's two objects and 7 for map
  // 2's player. A warp that never leaves map 4 still pauses for 6. Only a missing return point
  // lets the thread go on without a pause.
  const std::vector<Row> rows{
      {"WarpToReturnPoint faces up", kReturn, std::nullopt, 10, 7, 5, game::kUp, 8, false},
      {"WarpToReturnPoint without a point goes on", kNoReturn, std::nullopt, 4, 5, 2, game::kDown, std::nullopt, false},
      {"WarpThroughExit keeps the facing", kExit, game::FrontEventRecord{4, 0}, 2, 3, 3, game::kDown, 7, false},
      {"WarpThroughExit without a front event", kExit, std::nullopt, 4, 5, 2, game::kDown, 6, false},
      {"WarpThroughExit to a missing exit", kExit, game::FrontEventRecord{400, 0}, 4, 5, 2, game::kDown, 6, true},
  };
  for (const Row& row : rows) {
    auto g = expect_first_room();
    // The front event record chooses the exit that warp_through_exit uses. nullopt leaves no
    // record.
    g.event_records().front_event = row.front;
    g.events().start_thread(2, row.list);
    const auto ran = g.run_event_threads();
    EXPECT_EQ(!ran.has_value(), row.error) << row.name;
    // The one failing row must report a Field error, and it still leaves the player on map 4 at
    // (5, 2).
    if (!ran) {
      EXPECT_TRUE(std::holds_alternative<game::GameError::Field>(ran.error().kind)) << row.name;
    }
    const game::MapObject& p = g.field()->objects[0];
    EXPECT_EQ(g.field()->map, row.map) << row.name;
    EXPECT_EQ(p.cell_x, row.x) << row.name;
    EXPECT_EQ(p.cell_y, row.y) << row.name;
    EXPECT_EQ(p.facing, row.facing) << row.name;
    if (row.pause) {
      EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Pause{2, *row.pause})) << row.name;
      EXPECT_FALSE(flag(g, kFlagA)) << row.name;
    } else {
      EXPECT_TRUE(g.events().wait.is_none()) << row.name;
      EXPECT_TRUE(flag(g, kFlagA)) << row.name;
    }
  }
}

TEST(EventWarps, QuietRoomLoadsAndTheDelayedMapSong) {
  namespace room = romkit::first_room;
  constexpr auto kAddress = static_cast<std::uint32_t>(0x08000000 + room::kRoomObjects);
  constexpr std::uint64_t kCount = room::kRoomObjectCount;
  static constexpr EventCommand kQuiet[] = {ev::load_room_objects_quiet(6, 2, 4, kCount, kAddress)};
  static constexpr EventCommand kLoud[] = {ev::load_room_objects(6, 2, 4, kCount, kAddress)};
  {
    // Off thread 16: a pause of count + 5 steps and no song, now or after it.
    auto g = expect_first_room();
    auto log = game_test::record(g);
    run_on(g, 2, kQuiet);
    // Off thread 16 the quiet load pauses for the object count plus 5 and queues no map song.
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Pause{2, kCount + 5}));
    EXPECT_FALSE(g.events().pending_map_song.has_value());
    EXPECT_EQ(g.field()->objects.size(), kCount);
    EXPECT_TRUE(game_test::events_of<game::GameEvent::SongStarted>(*log).empty());
  }
  {
    // On thread 16 under a fade-in: the song waits count + 6 ticks, the fade as long again.
    auto g = expect_first_room();
    auto log = game_test::record(g);
    g.events().wait = RunnerWait::FadeIn{0, 0, 1, 0};
    ASSERT_TRUE(g.run_room_scripts(CommandList(kLoud), false).has_value());
    // Under a fade-in on thread 16, the loud load delays the song by count + 6 ticks and lengthens
    // the fade to count + 7.
    EXPECT_EQ(g.events().delayed_map_song, (EventRunner::DelayedSong{kCount + 6, 4}));
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{0, 0, kCount + 7, 0}));
    // count + 5 ticks pass with no song. The next tick, count + 6 in all, starts the room's song
    // and clears the delay.
    for (std::uint64_t tick = 1; tick < kCount + 6; ++tick) ASSERT_TRUE(g.tick_events(false).has_value());
    EXPECT_TRUE(game_test::events_of<game::GameEvent::SongStarted>(*log).empty());
    ASSERT_TRUE(g.tick_events(false).has_value());
    EXPECT_FALSE(g.events().delayed_map_song.has_value());
    EXPECT_EQ(game_test::events_of<game::GameEvent::SongStarted>(*log).back().song, room::kSong);
  }
}

TEST(EventCommands, TheMarkerAndItsPlaces) {
  namespace room = romkit::first_room;
  // The marker's arrival row: the wait for its step 41 holds until the row has played that far.
  static constexpr EventCommand kArrive[] = {ev::place_at(-3, -3, 0), ev::play_animation_once(-2, 1),
                                             ev::wait_object_frame(-2, 41), ev::set_flag(kFlagC, 1)};
  static constexpr EventCommand kShown[] = {ev::if_marker_shown(kSetA, kSetB), ev::hide(1),
                                            ev::if_marker_shown(kSetC, {})};
  auto g = expect_first_room();
  // In the marker map, object 1 is the marker, and place_at(-3, -3, 0) must put the player on (6,
  // 5).
  ASSERT_TRUE(g.enter_room(room::kMarkerMap, 3, 4).has_value());
  ASSERT_EQ(game::marker_object(*g.field()), 1u);
  run_on(g, 3, kArrive);
  EXPECT_EQ(g.field()->objects[0].cell_x, 6u);
  EXPECT_EQ(g.field()->objects[0].cell_y, 5u);
  EXPECT_EQ(g.field()->objects[1].anim_row, 1u);
  int steps = 0;
  // Each pass steps the objects so that the animation advances, then sweeps the events. The frame
  // wait holds for more than 60 passes, and the cap of 200 stops the loop if it never ends.
  while (!flag(g, kFlagC) && steps < 200) {
    static_cast<void>(g.field()->step_objects({}));
    ASSERT_TRUE(g.run_event_threads().has_value());
    ++steps;
  }
  EXPECT_GT(steps, 60);  // 41 steps of 2 frames
  EXPECT_LT(steps, 200);

  auto h = expect_first_room();
  ASSERT_TRUE(h.enter_room(room::kMarkerMap, 3, 4).has_value());
  // The first check sees the marker and sets A. After hide(1) the second check finds no marker and
  // takes its empty branch, so C stays unset.
  run_on(h, 3, kShown);
  EXPECT_TRUE(flag(h, kFlagA));
  EXPECT_FALSE(flag(h, kFlagB));
  EXPECT_FALSE(flag(h, kFlagC));  // hidden, no marker
}

TEST(EventWarps, ShowPartySceneBuildsTheStage) {
  namespace room = romkit::first_room;
  static constexpr EventCommand kScene[] = {ev::show_party_scene(0)};
  auto g = expect_first_room();
  // On thread 2 the scene replaces the field with the party-scene map, with the player on (8, 7).
  // It pauses for that map's object count plus 6 and holds the map number in pending_map_song,
  // with no map change pending.
  run_on(g, 2, kScene);
  ASSERT_EQ(g.field()->map, room::kPartySceneMap);
  EXPECT_EQ(g.field()->objects[0].cell_x, 8u);
  EXPECT_EQ(g.field()->objects[0].cell_y, 7u);
  const auto objects = static_cast<std::uint32_t>(g.field()->objects.size());
  EXPECT_GT(objects, 1u);
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Pause{2, objects + 6}));
  EXPECT_EQ(g.events().pending_map_song, room::kPartySceneMap);
  EXPECT_FALSE(g.event_records().pending_map_change.has_value());
}

}  // namespace
