// What the field does with what the player runs into: exits, talk, flag objects and their rewards,
// front events, the return point, and the field step's waits around messages.

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/state_offsets.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game_test_support.hpp"
#include "romkit/world.hpp"

namespace {

using game::CommandList;
using game::EventCommand;
using game::FieldEvent;
using game::Game;
using game::GameEvent;
using game::RunnerWait;
using namespace game_test;
namespace ev = game::ev;
namespace room = romkit::first_room;
namespace state = formats::state;

// Like first_room, but it reports the creation error as a test failure before aborting.
Game first_room_or_fail() {
  auto made = Game::new_in_first_room(fixture_rom());
  if (!made) {
    ADD_FAILURE() << fmt::format("{}", made.error());
    std::abort();
  }
  return std::move(*made);
}

// Steps without buttons until `done` holds, at most `limit` steps; whether it held.
template <typename Done>
bool step_until(Game& g, Done done, int limit = 400) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    if (!g.step({})) return false;
  }
  return done();
}

// Steps answering every message with A until the runner has no wait and no thread runs the list.
bool answer_messages(Game& g, int limit = 2000) {
  for (int i = 0; i < limit; ++i) {
    // Thread 16 is the one run_room_scripts uses, as the Message{16} waits below show; idle also
    // needs no pending deferred action and a finished dialogue.
    const bool idle = g.events().wait.is_none() && g.events().threads[16].idle() && !g.deferred_action().pending &&
                      g.dialogue_runner().finished();
    if (idle) return true;
    // A on even steps and no buttons on odd ones, so each A is a fresh press rather than a held
    // button.
    if (!g.step(i % 2 == 0 ? press(platform::buttons::a) : platform::ButtonSet{})) return false;
  }
  return false;
}

// --- Reactions -----------------------------------------------------------------------------------

TEST(FieldReactions, AnExitsSongFieldChoosesTheSong) {
  struct Case {
    std::uint64_t exit;
    std::uint16_t player_sprite;
    std::vector<std::uint64_t> songs;
  };
  const Case cases[] = {
      {room::kWallExit, game::kPlayerSprite, {}},  // 68: the music goes on
      {0, game::kPlayerSprite, {69}},              // 0: the player's own sprite
      {0, 2, {130}},                               // 0 with another sprite: cue 5
  };
  for (const Case& c : cases) {
    Game g = first_room_or_fail();
    auto log = record(g);
    g.field()->objects[0].sprite_number = c.player_sprite;
    const auto consumed = g.react_to_field_event(FieldEvent::Floor{static_cast<std::uint8_t>(c.exit)});
    ASSERT_TRUE(consumed.has_value());
    EXPECT_TRUE(*consumed);
    EXPECT_EQ(songs(*log), c.songs) << c.exit;
    EXPECT_EQ(g.pending_exit(), (game::PendingExit{c.exit, false}));
    // A floor exit waits with FadeOut{1} and a pending exit marked false; the wall case below
    // gives FadeOut{2} and true.
    EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeOut{1}));
  }
  Game g = first_room_or_fail();
  ASSERT_TRUE(g.react_to_field_event(FieldEvent::Wall{room::kWallExit}).has_value());
  EXPECT_EQ(g.pending_exit(), (game::PendingExit{room::kWallExit, true}));
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeOut{2}));
}

TEST(FieldReactions, TalkWithoutAScriptStartsItsMessageOnTheThirdStep) {
  Game g = first_room_or_fail();
  auto log = record(g);
  const FieldEvent talk = FieldEvent::Talk{room::kClerk, extraction::ObjectRoutine::Number{room::kClerkMessage}};
  // A talk with a plain message number is not consumed: after two steps a deferred action is
  // pending, and the third step runs it and queues the message.
  ASSERT_FALSE(*g.react_to_field_event(talk));
  EXPECT_EQ(events_of<GameEvent::TalkStarted>(*log),
            (std::vector{GameEvent::TalkStarted{room::kClerk, room::kClerkMessage}}));
  ASSERT_TRUE(g.step({}));
  ASSERT_TRUE(g.step({}));
  EXPECT_TRUE(g.dialogue_runner().finished());
  EXPECT_TRUE(g.deferred_action().pending);
  ASSERT_TRUE(g.step({}));
  EXPECT_FALSE(g.deferred_action().pending);
  EXPECT_EQ(g.dialogue_runner().pending_start(), std::optional<std::uint64_t>(room::kClerkMessage));
}

TEST(FieldReactions, ATakenFlagObjectAndAnAddressWithoutAListDoNothing) {
  Game g = first_room_or_fail();
  auto log = record(g);
  // Flag number plus 30 marks a flag object as taken, the flag the list sets after a grant, so the
  // chest does nothing.
  g.windows().set_flag(room::kChestFlag + 30, true);
  EXPECT_FALSE(*g.react_to_field_event(FieldEvent::FlagObject{room::kChest, room::kChestFlag}));
  EXPECT_FALSE(g.deferred_action().pending);
  EXPECT_FALSE(g.event_records().flag_object.has_value());

  // A routine given by address has no list here, so the talk starts no thread and no deferred
  // action.
  const FieldEvent talk = FieldEvent::Talk{room::kWanderer, extraction::ObjectRoutine::Address{room::kWandererRoutine}};
  EXPECT_FALSE(*g.react_to_field_event(talk));
  EXPECT_FALSE(g.deferred_action().pending);
  EXPECT_TRUE(g.events().threads[16].idle());
  EXPECT_TRUE(log->empty() || events_of<GameEvent::TalkStarted>(*log).empty());
}

TEST(FieldReactions, ExitsFadeInLongerIntoMapOneAndHonourAnOverrideOnce) {
  // The fixture's map 1 does not load (its roaming enemies have no sprite), so the rule is shown
  // on its own.
  EXPECT_EQ(game::exit_fade_in(1, 10), (RunnerWait::FadeIn{1, 0, 16, 1}));
  EXPECT_EQ(game::exit_fade_in(1, 15), (RunnerWait::FadeIn{1, 0, 21, 1}));
  EXPECT_EQ(game::exit_fade_in(2, 10), (RunnerWait::FadeIn{1, 0, 10, 1}));
  Game g = first_room_or_fail();
  auto log = record(g);
  // The override redirects exit 0: taking it lands on map 6 at (3, 3) with the plain fade of 15,
  // and afterwards the override's mode is 2.
  static constexpr EventCommand kOverride[] = {ev::set_exit_override(0, 9, 9, 1, 3, 6)};
  ASSERT_TRUE(g.run_room_scripts(CommandList(kOverride), false).has_value());
  ASSERT_TRUE(g.take_exit(0, 15).has_value());  // exit 0 leads to map 2 (3, 3)
  EXPECT_EQ(g.field()->map, 6u);
  EXPECT_EQ(g.field()->objects[0].cell_x, 3u);
  EXPECT_EQ(g.field()->objects[0].cell_y, 3u);
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{1, 0, 15, 1}));
  EXPECT_EQ(g.event_records().exit_override.mode, 2u);
  EXPECT_EQ(events_of<GameEvent::ExitTaken>(*log), (std::vector{GameEvent::ExitTaken{4, 0, 15}}));
  EXPECT_EQ(events_of<GameEvent::MapEntered>(*log), (std::vector{GameEvent::MapEntered{3, 3, 6}}));
}

// --- The field step ------------------------------------------------------------------------------

TEST(FieldStep, AWarpDuringACountdownRunsTheRoomScriptsAfterIt) {
  Game g = first_room_or_fail();
  // Cleared first, so the room scripts running after the warp show by setting it again.
  g.windows().set_flag(game::scripts::kOpeningDone, false);
  static constexpr EventCommand kWarp[] = {ev::warp(4, 5, 2, 255), ev::end_thread()};
  // The warp runs on thread 2 under a Pause wait, so the entry to map 4 is deferred rather than
  // done at once.
  g.events().start_thread(2, kWarp);
  ASSERT_TRUE(g.run_event_threads().has_value());
  ASSERT_TRUE(std::holds_alternative<RunnerWait::Pause>(g.events().wait.kind));
  EXPECT_EQ(g.event_records().deferred_room_entry, std::optional<std::uint64_t>(4));
  EXPECT_FALSE(g.windows().has_flag(game::scripts::kOpeningDone));
  ASSERT_TRUE(step_until(
      g, [&] { return !g.event_records().deferred_room_entry.has_value(); }, 40));
  EXPECT_TRUE(g.windows().has_flag(game::scripts::kOpeningDone));
  EXPECT_FALSE(g.events().threads[3].idle());  // the opening scene
}

TEST(FieldStep, AVanishedPlayerReturnsToTheAreasReturnPoint) {
  Game g = first_room_or_fail();
  auto log = record(g);
  static constexpr EventCommand kPoint[] = {ev::set_return_point(5)};
  static constexpr EventCommand kWait[] = {ev::sleep(1000)};
  ASSERT_TRUE(g.run_room_scripts(CommandList(kPoint), false).has_value());
  // Threads 1, 2, 3 and 5 sleep long; the return clears the first three and leaves 5 running.
  for (const std::uint64_t thread : {1u, 2u, 3u, 5u}) g.events().start_thread(thread, kWait);
  // Vanishing the player is what sends them to return point 5 set above.
  g.field()->make_vanish(0, std::nullopt);
  const auto point = extraction::read_return_point(formats::RomImage(*fixture_rom()), 5);
  ASSERT_TRUE(point.has_value());
  // Waits until the player is on the return point's map and the map reload count is back to 0.
  ASSERT_TRUE(step_until(g, [&] { return g.field()->map == point->map && g.map_reload() == 0; }));
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::FadeIn{1, 0, 13, 1}));
  for (const std::uint64_t thread : {1u, 2u, 3u}) EXPECT_TRUE(g.events().threads[thread].idle()) << thread;
  EXPECT_FALSE(g.events().threads[5].idle());
  EXPECT_EQ(g.field()->objects[0].facing, 0u);
  EXPECT_EQ(events_of<GameEvent::MapEntered>(*log).back(), (GameEvent::MapEntered{point->x, point->y, point->map}));
}

// A message from thread 2 lets the step counter advance; the same message from the room scripts
// (thread 16) holds it, and thread 4 started meanwhile does not run, so flag 600 stays unset.
TEST(FieldStep, MessagesFromThreadsMoveTheMapAndRoomMessagesHoldIt) {
  static constexpr EventCommand kMessage[] = {ev::show_message(room::kClerkMessage), ev::end_thread()};
  static constexpr EventCommand kCount[] = {ev::set_flag(600, 1), ev::end_thread()};
  {
    Game g = first_room_or_fail();
    g.events().start_thread(2, kMessage);
    ASSERT_TRUE(g.run_event_threads().has_value());
    ASSERT_EQ(g.events().wait, RunnerWait(RunnerWait::Message{2}));
    const auto before = g.field()->step_counter;
    ASSERT_TRUE(g.step({}));
    EXPECT_NE(g.field()->step_counter, before);
  }
  Game g = first_room_or_fail();
  ASSERT_TRUE(g.run_room_scripts(CommandList(kMessage), false).has_value());
  ASSERT_EQ(g.events().wait, RunnerWait(RunnerWait::Message{16}));
  g.events().start_thread(4, kCount);
  const auto before = g.field()->step_counter;
  ASSERT_TRUE(g.step({}));
  EXPECT_EQ(g.field()->step_counter, before);
  EXPECT_FALSE(g.windows().has_flag(600));
}

TEST(FieldStep, AChainOfMessagesThatFinishAtOnceStopsAtTheBound) {
  // Without a flag object the reward is nothing: its name message starts nothing and ends at once.
  static constexpr EventCommand kRewardName[] = {ev::show_reward_name()};
  // loop repeats the reward name forever and each one ends at once, so the message step needs a
  // bound to return at all.
  static constexpr EventCommand kForever[] = {ev::loop(kRewardName)};
  Game g = first_room_or_fail();
  g.events().start_thread(2, kForever);
  ASSERT_TRUE(g.run_event_threads().has_value());
  ASSERT_EQ(g.events().wait, RunnerWait(RunnerWait::Message{2}));
  // step_message_mode returns with the wait still on thread 2, and a full step afterwards still
  // succeeds.
  ASSERT_TRUE(g.step_message_mode({}).has_value());
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Message{2}));
  EXPECT_TRUE(g.step({}).has_value());
}

// --- Message commands ----------------------------------------------------------------------------

TEST(MessageCommands, AChoiceAndTheRegistersPassFromMessageToMessage) {
  static constexpr std::uint16_t kMessageFlagA = 500;
  static constexpr std::uint16_t kMessageFlagB = 501;
  static constexpr std::uint16_t kMessageFlagC = 502;
  static constexpr EventCommand kSetMessageFlagA[] = {ev::set_flag(kMessageFlagA, 1)};
  static constexpr EventCommand kSetMessageFlagB[] = {ev::set_flag(kMessageFlagB, 1)};
  static constexpr EventCommand kSetMessageFlagC[] = {ev::set_flag(kMessageFlagC, 1)};
  static constexpr std::uint16_t kCounted[] = {kMessageFlagA, kMessageFlagB, kMessageFlagC};
  static constexpr EventCommand kTable[] = {ev::show_table_message("battle-menu", 6)};
  static constexpr EventCommand kChoice[] = {ev::if_chose_first(kSetMessageFlagA, kSetMessageFlagB)};
  static constexpr EventCommand kCount[] = {ev::show_message_with_count(kCounted, room::kClerkMessage)};
  static constexpr EventCommand kOverride[] = {ev::set_reward(0x0500), ev::if_reward_kind(kSetMessageFlagC, {}, 0)};
  Game g = first_room_or_fail();
  const auto clear_wait = [&] {
    g.events().wait = RunnerWait{};
    g.events().clear_thread(16);
  };
  // The table message leaves one saved runner and sets both the message source and the register
  // handover to index 0.
  ASSERT_TRUE(g.run_room_scripts(CommandList(kTable), false).has_value());
  EXPECT_EQ(g.events().wait, RunnerWait(RunnerWait::Message{16}));
  ASSERT_EQ(g.event_records().saved_runners.size(), 1u);
  EXPECT_EQ(g.event_records().message_source, std::optional<std::size_t>(0));
  EXPECT_EQ(g.event_records().register_handover, std::optional<std::size_t>(0));
  // The message's choice: the first of two, saved by the script.
  g.event_records().saved_runners[0].saved() = {1, 0, 0, 0, 0, 0, 0, 7};
  clear_wait();
  ASSERT_TRUE(g.run_room_scripts(CommandList(kChoice), false).has_value());
  EXPECT_TRUE(g.windows().has_flag(kMessageFlagA));
  EXPECT_FALSE(g.windows().has_flag(kMessageFlagB));
  // The next dialogue message takes the handed-over set over, then counts the set flags into r0.
  ASSERT_TRUE(g.run_room_scripts(CommandList(kCount), false).has_value());
  EXPECT_EQ(g.dialogue_runner().registers()[0], 1u);
  EXPECT_EQ(g.dialogue_runner().registers()[7], 7u);
  EXPECT_EQ(g.dialogue_runner().saved()[7], 7u);
  EXPECT_FALSE(g.event_records().register_handover.has_value());
  clear_wait();
  // An override stands for the flag object's reward until it is cleared.
  ASSERT_TRUE(g.run_room_scripts(CommandList(kOverride), false).has_value());
  EXPECT_TRUE(g.windows().has_flag(kMessageFlagC));
  EXPECT_EQ(g.event_records().reward_override, 0x0500u);
}

// --- The built-in lists --------------------------------------------------------------------------

TEST(FlagObjectList, EachRewardKindShowsItsMessagesAndGrantsOnce) {
  struct Case {
    std::uint16_t reward;  // the flag object's number
    std::size_t offset;    // where the grant shows in the image, or 0
    // Byte written at offset before the grant, and the byte expected there after it.
    std::uint8_t before;
    std::uint8_t after;
    // Non-dialogue scripts the list showed, in order, as table name and script number.
    std::vector<std::pair<std::string, std::uint64_t>> tables;
    // Money expected afterwards; only reward 7 grants any, 300.
    std::uint32_t money = 0;
  };
  using T = std::vector<std::pair<std::string, std::uint64_t>>;
  // Rewards 3 and 6 start at 99 and 255 and stay there, 4 and 5 rise by one, and 8 shows nothing
  // at all.
  const Case cases[] = {
      {3, state::kCoreStock + 5, 99, 99,
       T{{"battle-menu", 6},
         {"battle-menu", 7},
         {"battle-text", 40},
         {"item", 5},
         {"battle-text", 9},
         {"battle-menu", 5}}},
      {4, state::kXolthData + 7, 0, 1,
       T{{"battle-menu", 6},
         {"battle-menu", 7},
         {"battle-text", 42},
         {"name", 8},
         {"battle-text", 43},
         {"battle-menu", 5}}},
      {5, state::kPartStock + 12, 8, 9,
       T{{"battle-menu", 6},
         {"battle-menu", 7},
         {"battle-text", 41},
         {"part", 12},
         {"battle-text", 9},
         {"battle-menu", 5}}},
      {6, state::kItemCounts + 2, 255, 255,
       T{{"battle-menu", 6},
         {"battle-menu", 7},
         {"battle-text", 39},
         {"name", 243},
         {"battle-text", 9},
         {"battle-menu", 5}}},
      {7, 0, 0, 0, T{{"battle-menu", 6}, {"battle-menu", 7}, {"battle-text", 10}, {"battle-menu", 5}}, 300},
      {8, 0, 0, 0, T{}},
      {9, state::kPartStock + 149, 0, 0,
       T{{"battle-menu", 6},
         {"battle-menu", 7},
         {"battle-text", 41},
         {"part", 150},
         {"battle-text", 9},
         {"battle-menu", 5}}},
  };
  for (const Case& c : cases) {
    Game g = first_room_or_fail();
    auto log = record(g);
    // Only cases with an offset rewrite and reload the image; the opening flag is set again after
    // the reload.
    if (c.offset != 0) {
      auto image = g.state_image();
      image[c.offset] = c.before;
      ASSERT_TRUE(g.load_state_image(image, g.hero_name(), g.statistics()).has_value());
      g.windows().set_flag(game::scripts::kOpeningDone, true);
    }
    g.field()->objects[room::kChest].flag_value = c.reward;
    // The flag object is not consumed; the next step's deferred action runs the list.
    ASSERT_FALSE(*g.react_to_field_event(FieldEvent::FlagObject{room::kChest, c.reward}));
    ASSERT_TRUE(g.step({}));  // the deferred action runs the list
    EXPECT_TRUE(g.deferred_action().list == std::nullopt);
    const auto counter = g.field()->step_counter;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(g.step({}));
    // The step counter stays put over 20 steps, so every object is held while the list runs.
    EXPECT_EQ(g.field()->step_counter, counter) << "objects stand while the list runs";
    // This chest's list starts with song 72; the tagged chest below starts with 70.
    EXPECT_EQ(songs(*log).front(), 72u);
    EXPECT_EQ(g.field()->objects[room::kChest].anim_row, 1u);
    ASSERT_TRUE(answer_messages(g)) << c.reward;
    EXPECT_TRUE(g.windows().has_flag(static_cast<std::uint16_t>(c.reward + 30)));
    if (c.offset != 0) {
      EXPECT_EQ(g.state_image()[c.offset], c.after) << c.reward;
    }
    EXPECT_EQ(g.live_progress().money, c.money) << c.reward;
    std::vector<std::pair<std::string, std::uint64_t>> shown;
    for (const auto& s : events_of<GameEvent::ScriptStarted>(*log)) {
      // Dialogue scripts are left out, so only the list's own windows are compared.
      if (s.table != "dialogue") shown.emplace_back(s.table, s.script);
    }
    EXPECT_EQ(shown, c.tables) << c.reward;
    // Every window the list opened is closed again: none stays up while the player walks.
    for (std::uint8_t n = 0; n < game::kWindowSlots; ++n) {
      EXPECT_EQ(g.windows().slot(n), nullptr) << c.reward << " window " << +n;
    }
    // Taken now: the object reacts no more.
    EXPECT_FALSE(*g.react_to_field_event(FieldEvent::FlagObject{room::kChest, c.reward}));
    EXPECT_FALSE(g.deferred_action().pending);
  }
}

TEST(FlagObjectList, TheTaggedChestSoundsOtherwise) {
  Game g = first_room_or_fail();
  auto log = record(g);
  ASSERT_TRUE(g.enter_room(room::kPortalMap, 13, 4).has_value());
  ASSERT_FALSE(*g.react_to_field_event(FieldEvent::FlagObject{2, room::kTaggedChestFlag}));
  ASSERT_TRUE(g.step({}));
  EXPECT_EQ(songs(*log).front(), 70u);
}

TEST(FrontEventList, WithoutAMarkerThePlayerArrivesAtTheExitsEnd) {
  Game g = first_room_or_fail();
  auto log = record(g);
  // A front exit without a marker: the player stands, thread 10 runs the list, and within 600
  // steps they arrive on map 5 at (2, 4) with control back, without song 111 ever playing.
  ASSERT_FALSE(*g.react_to_field_event(FieldEvent::Front{room::kFrontExit}));
  EXPECT_EQ(g.field()->objects[0].behaviour, game::ObjectBehaviour::Standing);
  ASSERT_TRUE(step_until(
      g, [&] { return g.events().threads[10].idle(); }, 600));
  EXPECT_EQ(g.field()->map, 5u);
  EXPECT_EQ(g.field()->objects[0].cell_x, 2u);
  EXPECT_EQ(g.field()->objects[0].cell_y, 4u);
  EXPECT_EQ(g.field()->objects[0].behaviour, game::ObjectBehaviour::PlayerControl);
  const auto played = songs(*log);
  EXPECT_EQ(played.front(), 69u);  // the exit's song field 0 with the player's sprite
  EXPECT_EQ(std::count(played.begin(), played.end(), 111u), 0);
}

TEST(FrontEventList, AMarkerTakesThePlayerAndLetsThemOut) {
  Game g = first_room_or_fail();
  // Starting at (15, 4) on the portal map, the list keeps the player on that map and lets them out
  // at (16, 5) within 900 steps.
  ASSERT_TRUE(g.enter_room(room::kPortalMap, 15, 4).has_value());
  auto log = record(g);
  ASSERT_FALSE(*g.react_to_field_event(FieldEvent::Front{room::kFrontExit}));
  ASSERT_TRUE(step_until(
      g, [&] { return g.events().threads[10].idle(); }, 900));
  EXPECT_EQ(g.field()->map, room::kPortalMap);
  EXPECT_EQ(g.field()->objects[0].cell_x, 16u);  // below the marker
  EXPECT_EQ(g.field()->objects[0].cell_y, 5u);
  const auto played = songs(*log);
  const std::vector<std::uint64_t> expected{111, 68, room::kPortalSong, 111, 73};
  std::vector<std::uint64_t> heard;
  // Songs outside the five expected ones are dropped, so only their order is checked.
  for (const auto s : played) {
    if (std::find(expected.begin(), expected.end(), s) != expected.end()) heard.push_back(s);
  }
  EXPECT_EQ(heard, expected);
}

}  // namespace

// Reward 7 grants 300: 9,999,900 + 300 would be 10,000,200, so it stops at 9,999,999, while
// 20,000,000, already above that, stays as it is.
TEST(FlagObjectList, MoneyRisesToTheCapAndNeverFalls) {
  constexpr std::uint16_t kMoneyChest = 7;  // 300
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{9'999'900, 9'999'999}, {20'000'000, 20'000'000}};
  for (const auto& [before, after] : cases) {
    Game g = first_room_or_fail();
    auto image = g.state_image();
    // Writes the four money bytes low byte first: 9,999,900 is 0x98961C, stored as 1C 96 98 00.
    for (std::size_t i = 0; i < 4; ++i) image[state::kMoney + i] = static_cast<std::uint8_t>(before >> (8 * i));
    ASSERT_TRUE(g.load_state_image(image, g.hero_name(), g.statistics()).has_value());
    ASSERT_EQ(g.live_progress().money, before);
    g.windows().set_flag(game::scripts::kOpeningDone, true);
    g.field()->objects[room::kChest].flag_value = kMoneyChest;
    ASSERT_FALSE(*g.react_to_field_event(FieldEvent::FlagObject{room::kChest, kMoneyChest}));
    // Here answer_messages alone drives the list, including the step that runs the deferred
    // action.
    ASSERT_TRUE(answer_messages(g));
    EXPECT_EQ(g.live_progress().money, after) << before;
  }
}
