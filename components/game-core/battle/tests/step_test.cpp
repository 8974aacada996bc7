/*
 * Tests game::Battle by stepping it one frame at a time on the fixture ROM. StepBench owns the
 * ROM, the text windows and the battle; step feeds one frame's buttons and fails the test on any
 * error, and step_until drives to a given phase. Most tests set a phase or cue list directly and
 * check the next steps' phase changes, cue timing, fades, gauge readouts, damage numbers and
 * window waits. Phase 39 with outcome Won serves as a stage where only queued cues and
 * presentation run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/text.hpp"

namespace {

using game::Battle;
using game::BattleCue;
using game::CueKind;
namespace pb = platform::buttons;

// Collects the listed buttons into one set for a single step; an empty list means nothing is held.
platform::ButtonSet held(std::initializer_list<platform::Button> buttons) {
  platform::ButtonSet set;
  for (const auto b : buttons) set.insert(b);
  return set;
}

// A battle on the fixture with the three-unit party, stepped by hand.
struct StepBench {
  // Declared before windows and battle, so it is built first and both can read it in their
  // initializers; members are initialized in declaration order, so moving this line down would
  // hand them an unbuilt vector.
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  game::Windows windows{rom, "HERO"};
  Battle battle;

  // value_or evaluates its argument before the call, so the story request is built from this
  // bench's ROM even when a request is passed.
  explicit StepBench(std::vector<std::uint8_t> image = battle_run::party_image(0),
                     std::optional<extraction::BattleRequest> request = std::nullopt)
      : battle(rom, image, request.value_or(battle_run::story_request(rom, 0)), 0, 0) {}

  // ASSERT_TRUE inside a helper returns only from the helper, so a failed step marks the test
  // failed but the caller's loop goes on stepping.
  void step(platform::ButtonSet buttons = {}) {
    const auto stepped = battle.step(rom, buttons, windows);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  // Steps until the phase is `phase`, at most `limit` steps; the number of steps taken. The intro
  // is taken as finished (its own tests run it).
  int step_until(std::uint8_t phase, int limit = 400) {
    // Only a battle still in the intro phase is touched; a bench already moved to another phase
    // keeps its intro_scene.
    if (battle.phase == game::battle_phase::kIntro) battle.intro_scene = game::kIntroFinished;
    int n = 0;
    // A phase never reached returns limit, and so does one reached on the last allowed step, so
    // callers that care check the phase, not the count.
    while (battle.phase != phase && n < limit) {
      step();
      ++n;
    }
    return n;
  }
};

TEST(BattleRandom, FirstDrawsWorkedByHand) {
  base::Rng16 rng;
  std::vector<std::uint16_t> draws;
  // Draws from a default-constructed generator with argument 0, so the expected list depends only
  // on its starting state.
  for (int i = 0; i < 5; ++i) draws.push_back(rng.next(0));
  // c 1: 0 + (1 >> 0) - 1 = 0; c 2: 0 + 2 - 1 = 1; c 3: 5 + (3 >> 1) - 1 = 5; c 4: 25 + (4 >> 5) - 1 = 24;
  // c 5: 120 + (5 >> 8) - 1 = 119.
  EXPECT_EQ(draws, (std::vector<std::uint16_t>{0, 1, 5, 24, 119}));
}

TEST(BattleStep, HoldFramesCountOnly) {
  StepBench b;
  b.battle.hold_frames = 1;
  // Copies the counters before the step so each can be compared with its value afterwards.
  struct {
    std::uint32_t frame_count;
    std::uint16_t frame_word;
    std::uint8_t phase;
    std::uint32_t intro_scene;
    std::uint32_t fade_timer;
  } const before{b.battle.frame_count, b.battle.frame_word, b.battle.phase, b.battle.intro_scene, b.battle.fade_timer};
  b.step(held({pb::a}));
  // With one hold frame left, the step only uses it up: the frame counters advance by one while
  // the phase, intro scene and fade timer stay put.
  EXPECT_EQ(b.battle.hold_frames, 0u);
  EXPECT_EQ(b.battle.frame_count, before.frame_count + 1);
  EXPECT_EQ(b.battle.frame_word, before.frame_word + 1);
  EXPECT_EQ(b.battle.phase, before.phase);
  EXPECT_EQ(b.battle.intro_scene, before.intro_scene);
  EXPECT_EQ(b.battle.fade_timer, before.fade_timer);
  b.step();
  // The empty step after the held one leaves bit 4 in previous_buttons, so the buttons held during
  // the hold step are still recorded.
  EXPECT_EQ(b.battle.previous_buttons, 1u << 4);
}

TEST(BattleStep, FromTheIntroToTheRoundMenu) {
  StepBench b;
  b.battle.intro_scene = game::kIntroFinished;
  // The first step after the intro only reaches phase 0; each later step moves one phase on,
  // through 1 and 2 to 3.
  b.step();
  EXPECT_EQ(b.battle.phase, 0);
  b.step();  // phase 0: the song cue, taken at once
  EXPECT_EQ(b.battle.phase, 1);
  EXPECT_EQ(b.battle.take_song_request(), std::optional<std::uint16_t>(b.battle.request.song_byte()));
  b.step();
  EXPECT_EQ(b.battle.phase, 2);
  b.step();
  EXPECT_EQ(b.battle.phase, 3);
  ASSERT_TRUE(b.battle.pending);
  EXPECT_EQ(b.battle.pending->script, 6);  // the box opens first
}

TEST(BattleStep, EncounterSongAndScriptedMenu) {
  StepBench encounter(battle_run::party_image(0), battle_run::encounter_request(0, 0));
  encounter.step_until(1);
  // An encounter request asks for song 23 once phase 1 is reached, while the story request asks
  // for its own song byte.
  EXPECT_EQ(encounter.battle.take_song_request(), std::optional<std::uint16_t>(23));

  StepBench story;
  story.battle.set_scripted();
  story.step_until(3);
  std::vector<std::uint16_t> menus;
  // Gathers the script of every queued cue; with set_scripted the last one queued by phase 3 is
  // 25.
  for (std::size_t i = 0; i < story.battle.cues.size(); ++i) menus.push_back(story.battle.cues[i].part.script);
  ASSERT_FALSE(menus.empty());
  EXPECT_EQ(menus.back(), 25);
}

TEST(BattleStep, EmptySidesAtPhaseOne) {
  struct Case {
    const char* name;
    bool player;
    bool enemy;
    game::BattleOutcome outcome;
  };
  // The test expects Lost when both sides are empty, the same as with no player.
  const Case cases[] = {{"no player", false, true, game::BattleOutcome::Lost},
                        {"no enemy", true, false, game::BattleOutcome::Won},
                        {"neither", false, false, game::BattleOutcome::Lost}};
  for (const Case& c : cases) {
    StepBench b;
    // Clears the whole player side, while the enemy case below keeps its places and marks each
    // filled one out; empty places are skipped.
    if (!c.player) b.battle.units[0] = {};
    if (!c.enemy) {
      for (auto& place : b.battle.units[1]) {
        if (place) place->flags |= game::kUnitOut;
      }
    }
    b.step_until(1);
    b.step();
    // From phase 1 the emptiness check goes to phase 31, and the step after settles the outcome at
    // phase 34.
    EXPECT_EQ(b.battle.phase, 31) << c.name;
    b.step();
    EXPECT_EQ(b.battle.phase, 34) << c.name;
    EXPECT_EQ(b.battle.outcome, c.outcome) << c.name;
  }
}

TEST(BattleStep, CalledOperationsPhaseWins) {
  StepBench b;
  b.battle.phase = 31;
  b.step();
  EXPECT_EQ(b.battle.phase, 34);
  EXPECT_EQ(b.battle.outcome, game::BattleOutcome::Won);
  // A retreat decided in the round menu is kept.
  StepBench r;
  r.battle.phase = 3;
  // Register 1 of runner 0 carries the chosen row; row 2 of script 3 sends the battle to phase 31
  // with a retreat, which phase 34 then keeps as Retreated instead of Won.
  r.battle.runners[0].registers()[1] = 2;
  r.battle.menu_completion(3);
  EXPECT_EQ(r.battle.phase, 31);
  r.step();
  EXPECT_EQ(r.battle.phase, 34);
  EXPECT_EQ(r.battle.outcome, game::BattleOutcome::Retreated);
}

TEST(BattleStep, RoundMenuAndCommandPromptAnswers) {
  struct Case {
    std::uint16_t script;
    std::uint16_t row;
    std::uint8_t phase;
  };
  // Each case is script, row, next phase: row 0 of scripts 3 and 4 leads to phase 4, row 1 of 25
  // to 24, row 2 of 26 to 31, and row 3 of 3 or row 7 of 25 back to 2.
  const Case cases[] = {{3, 0, 4}, {25, 1, 24}, {3, 3, 2}, {25, 7, 2}, {4, 0, 4}, {26, 2, 31}};
  for (const Case& c : cases) {
    StepBench b;
    b.battle.phase = 3;
    b.battle.runners[0].registers()[1] = c.row;
    b.battle.menu_completion(c.script);
    EXPECT_EQ(b.battle.phase, c.phase) << c.script << " row " << c.row;
  }
  // Outside the round menu the prompt answers the turn prompt.
  StepBench p;
  p.battle.phase = 13;
  // The prompt's own working values do not matter, only its stage.
  p.battle.action = game::BattleAction{.kind = game::battle_action::kTurnPrompt, .stage = 2, .step = 4, .counter = 9};
  p.battle.plan = game::AttackPlan{};
  p.battle.runners[0].registers()[1] = 1;
  // At phase 13 with the turn prompt at stage 2, script 26's row becomes the command, the plan is
  // dropped and the action finishes.
  p.battle.menu_completion(26);
  EXPECT_EQ(p.battle.command_ready, 1);
  EXPECT_EQ(p.battle.command, 1);
  EXPECT_FALSE(p.battle.plan);
  EXPECT_EQ(p.battle.action.kind, game::battle_action::kFinished);
  // Any other action, or the prompt at another stage: nothing.
  StepBench q;
  q.battle.phase = 13;
  // No prompt action: the answer is ignored, and a prompt at stage 1 is left running.
  q.battle.menu_completion(4);
  EXPECT_EQ(q.battle.command_ready, 0);
  q.battle.action = game::BattleAction{.kind = game::battle_action::kTurnPrompt, .stage = 1};
  q.battle.menu_completion(4);
  EXPECT_EQ(q.battle.command_ready, 0);
  EXPECT_EQ(q.battle.action.kind, game::battle_action::kTurnPrompt);
}

TEST(BattleStep, CommandChoiceAtPhase13) {
  struct Case {
    std::uint16_t ready;
    std::uint16_t command;
    std::uint8_t next;
  };
  // Commands 0, 1 and 2 lead to phases 18, 16 and 22; command 3, or no command ready at all, leads
  // to phase 30.
  const Case cases[] = {{1, 0, 18}, {1, 1, 16}, {1, 2, 22}, {1, 3, 30}, {0, 0, 30}};
  for (const Case& c : cases) {
    StepBench b;
    b.battle.phase = 13;
    b.battle.command_ready = c.ready;
    b.battle.command = c.command;
    // The first step only waits while the action is not finished; the choice is made on the step
    // after it finishes, which also resets the action to idle.
    b.step();
    EXPECT_EQ(b.battle.phase, 13) << "waits for the action";
    b.battle.action.kind = game::battle_action::kFinished;
    b.step();
    EXPECT_EQ(b.battle.phase, c.next) << c.command;
    EXPECT_EQ(b.battle.action.kind, game::battle_action::kIdle);
  }
}

TEST(BattleStep, TurnOrderModeAndRounds) {
  struct Case {
    std::uint16_t rules;
    std::uint8_t mode;
  };
  // Bit 0x08 of the round rules gives mode 1 and bit 0x10 mode 2; with both set the test expects
  // mode 1.
  for (const Case c : {Case{0, 0}, Case{0x08, 1}, Case{0x10, 2}, Case{0x18, 1}}) {
    StepBench b;
    b.battle.phase = 8;
    b.battle.round_rules = c.rules;
    b.step();
    EXPECT_EQ(b.battle.turn_order_mode, c.mode) << c.rules;
    EXPECT_EQ(b.battle.phase, 9);
  }
  StepBench r;
  r.battle.phase = 4;
  // Phase 4 counts a round: 0xFFFFFFFE becomes 0xFFFFFFFF, and a further round leaves it there
  // instead of wrapping to 0.
  r.battle.stats.rounds = 0xFFFFFFFE;
  r.step();
  EXPECT_EQ(r.battle.stats.rounds, 0xFFFFFFFFu);
  r.battle.phase = 4;
  r.step();
  EXPECT_EQ(r.battle.stats.rounds, 0xFFFFFFFFu);
}

TEST(BattleStep, PercentagesDrawnBeforeEachTurn) {
  StepBench b;
  b.battle.phase = 9;
  b.battle.frame_word = 0;
  b.battle.excess_accuracy = 7;
  // The generator is copied before the step so the same 16 draws can be replayed here and
  // compared, each taken modulo 100.
  base::Rng16 rng = b.battle.rng;
  b.step();
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(b.battle.percentages[i], rng.next(0) % 100) << i;
  EXPECT_EQ(b.battle.excess_accuracy, 0);
  EXPECT_EQ(b.battle.action, (game::BattleAction{.kind = game::battle_action::kPause, .stage = 1}));
  EXPECT_EQ(b.battle.phase, 11);
}

TEST(BattleStep, ResultDisplayTiming) {
  // An empty party gives no panel entries and party image 0 gives three, so phase 26 lasts 18 and
  // 42 steps.
  for (const std::size_t entries : {0u, 3u}) {
    romkit::GameStateBuilder empty;
    empty.empty_party();
    StepBench b(entries == 0 ? empty.bytes() : battle_run::party_image(0));
    ASSERT_EQ(b.battle.panel_entries.size(), entries);
    b.battle.phase = 26;
    int closing_step = 0;
    int steps = 0;
    while (b.battle.phase == 26 && steps < 100) {
      b.step();
      ++steps;
      // Records the step on which the closing message (selector 0, script 2) is first pending; it
      // comes one step before phase 26 ends.
      if (closing_step == 0 && b.battle.pending && b.battle.pending->selector == 0 && b.battle.pending->script == 2) {
        closing_step = steps;
      }
      if (steps == 1) {
        EXPECT_EQ(b.battle.panel_focus, 2u);
        EXPECT_EQ(b.battle.fade_level, 31);
      }
    }
    const int limit = static_cast<int>(8 * entries + 18);
    EXPECT_EQ(steps, limit) << entries;
    EXPECT_EQ(closing_step, limit - 1) << entries;
    EXPECT_EQ(b.battle.phase, 27);
    EXPECT_EQ(b.battle.stats.result_frames, 0u);
    EXPECT_EQ(b.battle.fade_mode, 0);
  }
}

// Steps until a sound cue behind `wait` is taken: the step number that took it.
TEST(BattleCueWaits, WaitFramesCues) {
  struct Case {
    std::uint8_t a;
    int taken;
  };
  // Waits of 0 and 1 frames both let the sound through on step 2 and a wait of 3 on step 4, so a
  // zero wait counts like one frame.
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{3, 4}}) {
    StepBench b;
    b.battle.phase = 39;  // nothing else runs
    b.battle.outcome = game::BattleOutcome::Won;
    b.battle.cues.push_back(BattleCue::of(CueKind::WaitFrames, c.a));
    b.battle.cues.push_back(BattleCue::of(CueKind::Sound, 0, 77));
    int n = 0;
    while (b.battle.sounds.empty() && n < 10) {
      b.step();
      ++n;
    }
    EXPECT_EQ(n, c.taken) << int{c.a};
  }
}

TEST(BattleCueWaits, TimedWaitOfOneFrame) {
  StepBench b(battle_run::party_image(0));  // speed 0: one frame
  b.battle.phase = 39;
  b.battle.outcome = game::BattleOutcome::Won;
  b.battle.cues.push_back(BattleCue::of(CueKind::WaitStart));
  b.step();
  // With message speed 0 the wait passes through state 2 to state 4 in two steps; party image 9
  // instead stays in state 3 until A, ignoring B.
  EXPECT_EQ(b.battle.message_wait.state, 2);
  b.step();
  EXPECT_EQ(b.battle.message_wait.state, 4);

  StepBench a(battle_run::party_image(9));  // until A
  a.battle.phase = 39;
  a.battle.outcome = game::BattleOutcome::Won;
  a.battle.cues.push_back(BattleCue::of(CueKind::WaitStart));
  a.step();
  EXPECT_EQ(a.battle.message_wait.state, 3);
  a.step(held({pb::b}));
  EXPECT_EQ(a.battle.message_wait.state, 3);
  a.step(held({pb::a}));
  EXPECT_EQ(a.battle.message_wait.state, 4);
}

TEST(BattleCueWaits, MessagesWaitForTheirScripts) {
  StepBench b;
  b.battle.phase = 39;
  b.battle.outcome = game::BattleOutcome::Won;
  // Script 5 waits four frames: script 7 starts only once it has finished.
  b.battle.cues.push_back(BattleCue::message(0, 5));
  b.battle.cues.push_back(BattleCue::message(0, 7));
  b.step();
  ASSERT_TRUE(b.battle.pending);
  EXPECT_EQ(b.battle.pending->script, 5);
  int n = 1;
  // Counts the steps script 5 stays pending; it must outlast more than one step before script 7
  // takes over.
  while (b.battle.pending && b.battle.pending->script == 5 && n < 20) {
    b.step();
    ++n;
  }
  ASSERT_TRUE(b.battle.pending);
  EXPECT_EQ(b.battle.pending->script, 7);
  EXPECT_GT(n, 2);
}

TEST(BattleCueWaits, TwoMessagesInOneStepWhenTheFirstFinishesAtOnce) {
  StepBench b;
  b.battle.phase = 39;
  b.battle.outcome = game::BattleOutcome::Won;
  // Scripts 21 and 22 are the fixture's one-character message into a window not open: each finishes
  // in the step it starts, so the sound behind both is taken in the same step.
  b.battle.cues.push_back(BattleCue::message(0, 21));
  b.battle.cues.push_back(BattleCue::message(0, 22));
  b.battle.cues.push_back(BattleCue::of(CueKind::Sound, 0, 5));
  b.step();
  EXPECT_FALSE(b.battle.pending);
  EXPECT_EQ(b.battle.sounds, std::vector<std::uint16_t>{5});
}

TEST(BattleCueWaits, CaptureBehindAMessageKeepsTheTextWindow) {
  StepBench b;
  b.battle.phase = 39;
  b.battle.outcome = game::BattleOutcome::Won;
  // With a Capture queued behind the message, runner 1's window stays 5; the second bench without
  // it sees the message move runner 1 to window 1.
  b.battle.runners[1].set_current_window(5);
  b.battle.text_window = 1;
  b.battle.cues.push_back(BattleCue::message(1, 51));
  b.battle.cues.push_back(BattleCue::of(CueKind::Capture, 0, 0, 0));
  b.step();
  EXPECT_EQ(b.battle.runners[1].current_window(), 5);
  StepBench c;
  c.battle.phase = 39;
  c.battle.outcome = game::BattleOutcome::Won;
  c.battle.runners[1].set_current_window(5);
  c.battle.cues.push_back(BattleCue::message(1, 51));
  c.step();
  EXPECT_EQ(c.battle.runners[1].current_window(), 1);
}

TEST(BattleCueWaits, NameWindowCaptureAndPadding) {
  StepBench b;
  b.battle.phase = 39;
  b.battle.outcome = game::BattleOutcome::Won;
  b.battle.cues.push_back(BattleCue::of(CueKind::OpenWindow));
  b.battle.cues.push_back(BattleCue::of(CueKind::Capture, 0, 0, 1));
  b.step();
  ASSERT_NE(b.windows.slot(0), nullptr);
  EXPECT_TRUE(b.windows.slot(0)->in_use());
  // Opening the window makes slot 0 the text window of runners 1 and 2.
  EXPECT_EQ(b.battle.runners[1].text_window(), 0);
  EXPECT_EQ(b.battle.runners[2].text_window(), 0);
  // Two characters typed into window 0 become panel entry 1's label at the next Capture whose
  // third value is 1.
  b.windows.put_char(0, U'\u30C6');
  b.windows.put_char(0, U'\u30E9');
  b.battle.cues.push_back(BattleCue::of(CueKind::Capture, 0, 0, 1));
  b.battle.cues.push_back(BattleCue::of(CueKind::Capture, 0, 0, 9));  // no such entry: nothing
  b.step();
  EXPECT_EQ(b.battle.panel_entries[1].label, U"\u30C6\u30E9");

  // Pad the name window's line of two characters to five with battle-text 60 ("\u3042"): three
  // messages inserted at the front, taken before the sound behind.
  b.battle.text_window = 0;
  b.battle.cues.push_back(BattleCue::of(CueKind::PadLine, 0, 60, 5));
  b.battle.cues.push_back(BattleCue::of(CueKind::Sound, 0, 9));
  for (int i = 0; i < 20 && b.battle.sounds.empty(); ++i) b.step();
  EXPECT_EQ(b.battle.sounds, std::vector<std::uint16_t>{9});
  EXPECT_EQ(b.windows.slot(0)->lines.back(), U"\u30C6\u30E9\u3042\u3042\u3042");
}

TEST(BattleCueWaits, SongBeforeSounds) {
  battle_run::BattleRun run(romkit::make_fixture_rom(), battle_run::party_image(0),
                            battle_run::story_request(romkit::make_fixture_rom(), 0), 0, 0, false);
  run.battle().phase = 39;
  run.battle().outcome = game::BattleOutcome::Won;
  run.battle().cues.push_back(BattleCue::of(CueKind::Sound, 0, 64));
  run.battle().cues.push_back(BattleCue::of(CueKind::Song, 0, 30));
  run.battle().cues.push_back(BattleCue::of(CueKind::Sound, 0, 65));
  ASSERT_TRUE(run.step({}));
  // The song is played before either sound, even though it was queued between them.
  EXPECT_EQ(run.played(), (std::vector<std::uint16_t>{30, 64, 65}));
}

TEST(BattlePresentation, Fades) {
  for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{0}}) {
    StepBench b;
    b.battle.phase = 39;
    b.battle.outcome = game::BattleOutcome::Won;
    b.battle.fade_mode = mode;
    b.battle.fade_timer = 0;
    std::vector<int> levels;
    for (int t = 0; t <= 33; ++t) {
      b.step();
      levels.push_back(b.battle.fade_level);
    }
    // Both modes start at level 31; mode 1 stays at 0 for two steps and then rises one a step (t =
    // 3 gives 1, t = 33 gives 31), and mode 0 falls from 31 to 0 (t = 3 gives 30, t = 33 gives 0).
    std::vector<int> expected{31};
    for (int t = 1; t <= 33; ++t)
      expected.push_back(mode == 1 ? std::min(std::max(t - 2, 0), 31) : std::min(33 - t, 31));
    EXPECT_EQ(levels, expected) << int{mode};
  }
}

TEST(BattlePresentation, GaugeOverlayToggleAndPreference) {
  StepBench b;
  b.battle.phase = 3;
  // Bit 0x10 of state byte 1 is the stored overlay choice; while gauges are blocked the overlay
  // stays hidden whatever L does.
  b.battle.state_image[1] |= 0x10;  // the stored preference: shown
  b.battle.gauges_blocked = 1;
  b.step(held({pb::l}));
  EXPECT_EQ(b.battle.readouts[0].shown, game::kOverlayHidden);
  b.battle.gauges_blocked = 0;
  // Readout 1 copies unit 1's hp and its slot position, and readout 2 stays 0 because slot 2 holds
  // no unit.
  b.step(held({pb::l}));  // L held through: the stored preference, not a toggle
  EXPECT_EQ(b.battle.readouts[1].shown, 1u);
  EXPECT_EQ(b.battle.readouts[1].hp, b.battle.units[0][1]->hp);
  EXPECT_EQ(b.battle.readouts[1].x, b.battle.slot_positions[1].x);
  EXPECT_EQ(b.battle.readouts[2].shown, 0u);  // slot 2 is empty
  b.step();
  // Only a fresh press after a release toggles; each toggle writes the choice back into bit 0x10.
  b.step(held({pb::l}));  // a new press hides it and stores that
  EXPECT_EQ(b.battle.readouts[0].shown, game::kOverlayHidden);
  EXPECT_EQ(b.battle.state_image[1] & 0x10, 0);
  b.step(held({pb::l}));  // still held: stays hidden
  EXPECT_EQ(b.battle.readouts[0].shown, game::kOverlayHidden);
  b.step();
  b.step(held({pb::l}));
  EXPECT_EQ(b.battle.readouts[1].shown, 1u);
  EXPECT_EQ(b.battle.state_image[1] & 0x10, 0x10);
}

TEST(BattlePresentation, OverlayRefreshOneStepAfterTheTurnEnds) {
  StepBench b;
  b.battle.state_image[1] |= 0x10;
  b.battle.phase = 3;
  b.step();
  ASSERT_EQ(b.battle.readouts[1].shown, 1u);
  b.battle.units[0][1]->hp = 5;
  b.step();  // no refresh while the phase stays
  // Readouts are not rebuilt while the phase stays the same, so the changed hp shows only one step
  // after phase 30 is left.
  EXPECT_NE(b.battle.readouts[1].hp, 5);
  b.battle.phase = 29;
  b.battle.action.kind = game::battle_action::kFinished;
  b.step();
  EXPECT_EQ(b.battle.phase, 30);  // the turn ends at 30
  EXPECT_NE(b.battle.readouts[1].hp, 5);
  b.step();  // one step later the phase has left 30: rebuilt
  EXPECT_EQ(b.battle.phase, 2);
  EXPECT_EQ(b.battle.readouts[1].hp, 5);
  // Entering the attack phases hides the overlay and disarms the gauges.
  b.battle.phase = 28;  // hidden in the attack's phases
  b.step();
  EXPECT_EQ(b.battle.phase, 29);
  EXPECT_EQ(b.battle.readouts[0].shown, game::kOverlayHidden);
  EXPECT_EQ(b.battle.gauges_armed, 0);
}

TEST(BattlePresentation, DamageNumbersAge) {
  StepBench b;
  b.battle.phase = 39;
  b.battle.outcome = game::BattleOutcome::Won;
  b.battle.set_play_switches(false, true, false);
  b.battle.damage_numbers.push_back({.target = {1, 0}, .value = 12});
  b.battle.damage_numbers.push_back({.target = {1, 1}, .value = 34, .age = 10});
  int seen = 0;
  for (int i = 0; i < 95; ++i) {
    b.battle.snapshot_for_draw();
    for (const auto& n : b.battle.drawn.damage_numbers) seen += n.value == 12 ? 1 : 0;
    b.step();
    // The entry starting at age 10 is gone after step 89; value 12 is drawn in 90 snapshots and
    // removed by the 90th step.
    if (i == 88) {
      EXPECT_EQ(b.battle.damage_numbers.size(), 1u);
    }
    if (i == 89) {
      EXPECT_TRUE(b.battle.damage_numbers.empty());
    }
  }
  EXPECT_EQ(seen, 90);
  b.battle.damage_numbers.push_back({});
  // Turning the second play switch off clears any queued damage numbers at once.
  b.battle.set_play_switches(false, false, false);
  EXPECT_TRUE(b.battle.damage_numbers.empty());
}

TEST(BattlePresentation, WindowWaitHoldsThePanel) {
  StepBench b;
  b.battle.phase = 39;
  b.battle.outcome = game::BattleOutcome::Won;
  b.battle.snapshot_for_draw();
  b.windows.open(3, 0, 0x02020000, 0);
  // While window 3 is open, the snapshot keeps the panel label it had before, so the new label is
  // not drawn.
  b.battle.window_wait = {true, 3};
  b.battle.panel_entries[0].label = U"\u30A2";
  b.battle.snapshot_for_draw();
  EXPECT_TRUE(b.battle.drawn.panel_entries[0].label.empty());
  b.step();
  EXPECT_TRUE(b.battle.window_wait.set);
  b.windows.close(true, 3);
  // Closing window 3 ends the wait on the next step, after which the snapshot picks up the new
  // label.
  b.step();
  EXPECT_FALSE(b.battle.window_wait.set);
  b.battle.snapshot_for_draw();
  EXPECT_EQ(b.battle.drawn.panel_entries[0].label, U"\u30A2");
}

}  // namespace
