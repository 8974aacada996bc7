/*
 * Exercises GameLoop, which on each turn polls the port for events and held buttons, steps the
 * game zero or more times, pushes each step's sound, filters the picture, draws the overlays over
 * it, presents it and sleeps to the frame period. ScriptedPort feeds one scripted TurnInput per
 * poll and keeps a clock that moves only by sleeps and scripted work; FakeGame records the buttons
 * of every step. RecordingOverlays records each overlay state and marks a pixel, and LoopHarness
 * wires the three together. The tests cover the quit question opened by Back, mute, fast forward
 * with catching up, the audio queue bound, volume scaling, errors, the exit phase and the order of
 * filter, overlays and upscaler.
 */
#include "launcher/game_loop.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fakes.hpp"

namespace {

using launcher_test::FakeGame;

using launcher::Duration;
using launcher::Error;
using launcher::GameLoop;
using launcher::OverlayState;
using launcher::TimePoint;
using launcher::TurnResult;
using platform::ButtonSet;
using platform::PlatformEvent;
using namespace std::chrono_literals;

constexpr Duration kFrame = launcher::FramePacer::kPeriod;

// Builds a ButtonSet from a list; duplicates collapse to one button.
ButtonSet set(std::initializer_list<platform::Button> buttons) {
  ButtonSet s;
  for (const platform::Button b : buttons) s.insert(b);
  return s;
}
namespace b = platform::buttons;

// What one turn's poll reports, and how long the previous turn's work took.
struct TurnInput {
  ButtonSet held;
  std::vector<PlatformEvent> events;
  // Added to the clock just before the turn, so the loop finds itself that far behind.
  Duration work{0};
};

// A port whose clock, input and audio queue follow a script, turn by turn.
class ScriptedPort final : public launcher::LoopPort {
 public:
  // The clock starts at a nonzero point and moves only through sleep_for and the harness's
  // scripted work.
  TimePoint t = TimePoint(50s);
  std::deque<TurnInput> script;
  TurnInput current;
  bool audio = true;
  std::uint32_t queued = 0;  // grows with pushes; the script sets it when it wants
  std::vector<std::vector<std::int16_t>> pushes;
  std::vector<platform::Frame> presented;
  std::optional<std::string> push_failure;
  std::optional<std::string> present_failure;
  std::vector<Duration> sleeps;

  TimePoint now() override { return t; }
  void sleep_for(Duration d) override {
    sleeps.push_back(d);
    t += d;
  }
  std::vector<PlatformEvent> poll_events() override {
    // Takes the next scripted input, or an empty one once the script runs out; held_buttons then
    // answers from the same input, so the loop must poll before it reads buttons.
    current = script.empty() ? TurnInput{} : script.front();
    if (!script.empty()) script.pop_front();
    return current.events;
  }
  ButtonSet held_buttons() override { return current.held; }
  bool has_audio() const override { return audio; }
  std::uint32_t queued_audio_frames() override { return queued; }
  base::Expected<void, Error> push_audio(std::span<const std::int16_t> samples) override {
    if (push_failure) return base::Unexpected(Error(*push_failure));
    pushes.emplace_back(samples.begin(), samples.end());
    // Samples are counted two to a frame, so a push of 1056 samples adds 528 queued frames.
    queued += static_cast<std::uint32_t>(samples.size() / 2);
    return {};
  }
  base::Expected<void, Error> present(const platform::Frame& frame) override {
    if (present_failure) return base::Unexpected(Error(*present_failure));
    presented.push_back(frame);
    return {};
  }
};

class RecordingOverlays final : public launcher::LoopOverlays {
 public:
  std::vector<OverlayState> seen;
  std::vector<platform::Rgb> first_pixel;
  void draw(platform::Frame& frame, const OverlayState& state) override {
    seen.push_back(state);
    first_pixel.push_back(frame.at(0, 0));
    // Overwrites the top-left pixel, so a presented frame carrying the mark proves the overlays
    // ran before present, while first_pixel keeps what lay beneath.
    frame.at(0, 0) = platform::Rgb{1, 2, 3};
  }
};

struct LoopHarness {
  ScriptedPort port;
  FakeGame game;
  RecordingOverlays overlays;
  // Built in place after the port, game and overlays exist, since the loop is given those members.
  std::optional<GameLoop> loop;

  // The default filter keeps original colours, no trail and no upscaling, so the presented frame
  // is the game's own picture.
  explicit LoopHarness(std::uint8_t volume = 100, screen_filters::ScreenFilter filter = screen_filters::ScreenFilter(
                                                      screen_filters::ColorMode::Original, screen_filters::Trail::Off,
                                                      screen_filters::Upscale::None)) {
    loop.emplace(port, game, std::move(filter), volume, &overlays);
  }

  // Runs one turn per input; every turn must go on.
  void turns(std::initializer_list<TurnInput> inputs) {
    for (const TurnInput& in : inputs) {
      port.script.push_back(in);
      // The work is added before the turn runs, which is how a test puts the loop whole periods
      // behind.
      port.t += in.work;
      const auto r = loop->turn();
      ASSERT_TRUE(r) << to_string(r.error());
      ASSERT_EQ(*r, TurnResult::Continue);
    }
  }
  TurnResult last_turn(TurnInput in) {
    port.script.push_back(std::move(in));
    const auto r = loop->turn();
    EXPECT_TRUE(r);
    // After a failed expectation an error still returns Continue, so the caller can go on.
    return r ? *r : TurnResult::Continue;
  }
  std::size_t step_count() const { return game.steps.size(); }
};

const PlatformEvent kBackEvent = PlatformEvent::Back{};
const PlatformEvent kQuitEvent = PlatformEvent::Quit{};

TEST(GameLoop, OneStepAndOnePictureEachTurnOnTime) {
  LoopHarness h;
  // Three turns with no work give two sleeps of exactly one period each.
  h.turns({{set({b::up})}, {set({b::a, b::r})}, {}});
  EXPECT_EQ(h.game.steps, (std::vector<ButtonSet>{set({b::up}), set({b::a, b::r}), {}}));
  EXPECT_EQ(h.port.presented.size(), 3u);
  EXPECT_EQ(h.port.sleeps, (std::vector<Duration>{kFrame, kFrame}));
  // The picture is the game's, drawn after its step, with the overlays over it.
  EXPECT_EQ(h.overlays.first_pixel.back(), (platform::Rgb{24, 0x80, 0x40}));
  EXPECT_EQ(h.port.presented.back().at(0, 0), (platform::Rgb{1, 2, 3}));
  EXPECT_EQ(h.port.presented.back().at(1, 0), (platform::Rgb{24, 0x80, 0x40}));
  EXPECT_EQ(h.overlays.seen.back(), OverlayState{});
}

TEST(GameLoop, EscapeTwiceWithholdsButtonsUntilAllAreReleased) {
  LoopHarness h;
  h.turns({
      {set({b::up}), {kBackEvent}},       // shown: no step
      {set({b::up}), {kBackEvent}},       // hidden: steps with no buttons
      {set({b::up})},                     // still held: nothing
      {set({b::fast_forward, b::mute})},  // only non-game buttons held: released, but this turn still gets none
      {set({b::up})},
  });
  // Four steps: none while the question is shown, three with no buttons while they are withheld,
  // and up only once everything was released.
  EXPECT_EQ(h.game.steps, (std::vector<ButtonSet>{{}, {}, {}, set({b::up})}));
  EXPECT_TRUE(h.overlays.seen[0].question);
  EXPECT_FALSE(h.overlays.seen[1].question);
  EXPECT_EQ(h.port.presented.size(), 5u);
}

TEST(GameLoop, AButtonHeldWhenTheQuestionOpensDoesNotAnswerIt) {
  LoopHarness h;
  h.turns({
      {set({b::a}), {kBackEvent}},
      {set({b::a})},
      {set({b::a, b::right})},  // Yes selected
      {set({b::a})},
      {},
  });
  EXPECT_TRUE(h.game.steps.empty());
  EXPECT_TRUE(h.loop->state().question_shown);
  EXPECT_TRUE(h.loop->state().yes_selected);
  EXPECT_TRUE(h.overlays.seen.back().question);
  EXPECT_TRUE(h.overlays.seen.back().yes_selected);
  // After a turn with nothing held, a new press of A on Yes answers and closes the game.
  EXPECT_EQ(h.last_turn({set({b::a})}), TurnResult::Closed);
}

TEST(GameLoop, QuestionAnswers) {
  struct Case {
    const char* name;
    std::vector<ButtonSet> held;    // one turn each, after the question opened with nothing held
    std::optional<TurnResult> end;  // the last turn's result when not Continue
    bool shown_after;
    bool yes_after;
    std::size_t steps;
  };
  const Case cases[] = {
      {"A on No closes and steps", {set({b::a})}, std::nullopt, false, false, 1},
      {"Start on No closes", {set({b::start})}, std::nullopt, false, false, 1},
      {"B closes", {set({b::b})}, std::nullopt, false, false, 1},
      {"left then start on Yes quits", {set({b::left}), set({}), set({b::start})}, TurnResult::Closed, true, true, 0},
      {"right and A in one turn quits", {set({b::right, b::a})}, TurnResult::Closed, true, true, 0},
      {"B wins over A on Yes", {set({b::right}), set({b::b, b::a})}, std::nullopt, false, false, 1},
      {"holding right switches once", {set({b::right}), set({b::right}), set({b::right})}, std::nullopt, true, true, 0},
      {"left and right together switch once", {set({b::left, b::right})}, std::nullopt, true, true, 0},
      {"a release and a new press switch back",
       {set({b::right}), set({}), set({b::left})},
       std::nullopt,
       true,
       false,
       0},
      {"other buttons do nothing", {set({b::up}), set({b::select, b::l, b::r})}, std::nullopt, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopHarness h;
    // The question opens with nothing held, so every button in a row counts as a new press.
    h.turns({{{}, {kBackEvent}}});
    std::optional<TurnResult> end;
    for (const ButtonSet held : c.held) {
      h.port.script.push_back({held});
      const auto r = h.loop->turn();
      ASSERT_TRUE(r);
      // Only the last non-Continue result is kept; each row has at most one.
      if (*r != TurnResult::Continue) end = *r;
    }
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(h.loop->state().question_shown, c.shown_after);
    EXPECT_EQ(h.loop->state().yes_selected, c.yes_after);
    EXPECT_EQ(h.step_count(), c.steps);
    // The closing turn's steps get no buttons.
    for (const ButtonSet s : h.game.steps) EXPECT_EQ(s, ButtonSet{});
  }
}

TEST(GameLoop, TheWindowsCloseEndsAtOnceEvenWithTheQuestionShown) {
  LoopHarness h;
  h.turns({{{}, {kBackEvent}}});
  // The quit event ends the turn before any step or picture, whatever else is held or queued in
  // the same poll.
  EXPECT_EQ(h.last_turn({set({b::a}), {kQuitEvent, kBackEvent}}), TurnResult::Closed);
  EXPECT_EQ(h.port.presented.size(), 1u);
  EXPECT_TRUE(h.game.steps.empty());

  LoopHarness g;
  g.turns({{set({b::up})}});
  // The step count stays at the first turn's one: the closing turn does not step even with up
  // held.
  EXPECT_EQ(g.last_turn({set({b::up}), {PlatformEvent::KeyDown{4}, kQuitEvent}}), TurnResult::Closed);
  EXPECT_EQ(g.step_count(), 1u);
}

TEST(GameLoop, OtherEventsAreIgnoredAndTwoBacksInOnePollCancel) {
  LoopHarness h;
  h.turns({{set({b::down}), {PlatformEvent::FunctionKey{10}, PlatformEvent::Click{5, 5}, PlatformEvent::PadButton{1}}},
           {set({b::down}), {kBackEvent, kBackEvent}},
           {}});
  // The turn with two Backs withholds the held down button as a shown-then-hidden question does,
  // and the later turn has nothing held.
  EXPECT_EQ(h.game.steps, (std::vector<ButtonSet>{set({b::down}), {}, {}}));
  EXPECT_FALSE(h.loop->state().question_shown);
}

TEST(GameLoop, MuteTogglesOnEachPressAndSilencesTheSteps) {
  LoopHarness h(/*volume=*/100);
  h.turns({
      {set({b::mute})},                // muted
      {set({b::mute})},                // still held: stays muted
      {},                              // released
      {set({b::mute}), {kBackEvent}},  // pressed with the question shown: unmuted, no step
      {set({b::mute})},
      {set({b::b})},  // closes the question: one step with sound
  });
  std::vector<bool> muted;
  for (const OverlayState& s : h.overlays.seen) muted.push_back(s.muted);
  // Mute flips only on a press edge, including while the question is shown; a held button keeps
  // the state it set.
  EXPECT_EQ(muted, (std::vector<bool>{true, true, true, false, false, false}));
  // Steps run on turns one, two, three and six, one push each; turns four and five hold the
  // question and push nothing.
  ASSERT_EQ(h.port.pushes.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(h.port.pushes[i], std::vector<std::int16_t>(1056, 0)) << i;
  EXPECT_EQ(h.port.pushes[3][0], 43);
  EXPECT_EQ(h.port.pushes[3][1], -43);
  // The game never sees the mute button.
  for (const ButtonSet s : h.game.steps) EXPECT_FALSE(s.contains(b::mute));
}

TEST(GameLoop, FastForward) {
  struct Case {
    const char* name;
    std::uint32_t factor;
    TurnInput before;  // a turn that runs first
    TurnInput turn;
    std::size_t steps;  // in the second turn
    std::optional<std::uint32_t> marker;
    std::uint32_t told;  // steps per frame the game was told
  };
  const TurnInput nothing;
  const TurnInput ff{set({b::fast_forward})};
  const TurnInput question{{}, {kBackEvent}};
  const Case cases[] = {
      {"Classic ignores the button", 1, nothing, ff, 1, std::nullopt, 1},
      {"Enhanced, factor 3", 3, nothing, ff, 3, 3u, 3},
      {"not held", 4, nothing, nothing, 1, std::nullopt, 1},
      {"with the question shown", 4, question, ff, 0, std::nullopt, 1},
      {"in the turn the question closes", 4, question, {set({b::fast_forward, b::b})}, 1, std::nullopt, 1},
      {"three periods behind, factor 4", 4, nothing, {set({b::fast_forward}), {}, 3 * kFrame}, 12, 4u, 4},
      {"three periods behind without it", 4, nothing, {{}, {}, 3 * kFrame}, 3, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopHarness h;
    // The fast forward factor the fake game reports; 1 behaves as Classic and the button does
    // nothing.
    h.game.factor = c.factor;
    h.turns({c.before});
    const std::size_t before = h.step_count();
    h.turns({c.turn});
    EXPECT_EQ(h.step_count() - before, c.steps);
    EXPECT_EQ(h.overlays.seen.back().fast_forward, c.marker);
    // The last value the game was told is 1 whenever fast forward is not in effect for that turn.
    EXPECT_EQ(h.game.fast_forward_calls.back(), c.told);
    for (const ButtonSet s : h.game.steps) EXPECT_FALSE(s.contains(b::fast_forward));
  }
}

TEST(GameLoop, TheAudioQueueBoundDropsSoundWhenTooMuchWaits) {
  LoopHarness h;
  h.game.factor = 4;
  h.turns({{}});
  ASSERT_EQ(h.port.pushes.size(), 1u);
  h.port.queued = 0;
  h.port.pushes.clear();
  // Twelve steps in one turn: six pushes fill the queue to 3,168 frames, the rest is dropped.
  h.turns({{set({b::fast_forward}), {}, 3 * kFrame}});
  EXPECT_EQ(h.step_count(), 13u);
  EXPECT_EQ(h.port.pushes.size(), 6u);
  EXPECT_EQ(h.port.pushes.front()[0], 23);  // the sound of the step just run

  h.port.pushes.clear();
  // The bound is inclusive: a queue at exactly kAudioQueueLimit still takes a push, one frame over
  // takes none.
  h.port.queued = launcher::kAudioQueueLimit;
  h.turns({{}});
  EXPECT_EQ(h.port.pushes.size(), 1u);
  h.port.queued = launcher::kAudioQueueLimit + 1;
  h.turns({{}});
  EXPECT_EQ(h.port.pushes.size(), 1u);

  LoopHarness silent;
  silent.port.audio = false;
  // Without audio the steps still run and nothing is pushed.
  silent.turns({{}, {}});
  EXPECT_EQ(silent.step_count(), 2u);
  EXPECT_TRUE(silent.port.pushes.empty());
}

TEST(GameLoop, SoundIsScaledByTheVolume) {
  LoopHarness h(/*volume=*/50);
  h.turns({{}});
  ASSERT_EQ(h.port.pushes.size(), 1u);
  EXPECT_EQ(h.port.pushes[0][0], 6);   // 13 * 50 / 100
  EXPECT_EQ(h.port.pushes[0][1], -6);  // truncated towards zero

  const std::int16_t samples[] = {1000, -3, 3, -32768, 32767, 100, -32768};
  struct Case {
    std::uint32_t volume;
    std::vector<std::int16_t> expected;
  };
  const Case cases[] = {
      {100, {1000, -3, 3, -32768, 32767, 100, -32768}},
      {50, {500, -1, 1, -16384, 16383, 50, -16384}},
      {0, {0, 0, 0, 0, 0, 0, 0}},
      {1, {10, 0, 0, -327, 327, 1, -327}},
      // Products that do not fit keep the sample.
      {255, {2550, -7, 7, -32768, 32767, 255, -32768}},
  };
  // Each sample is multiplied by the volume and divided by 100, truncating towards zero: at 50, −3
  // gives −1 and 32767 gives 16383.
  for (const Case& c : cases) EXPECT_EQ(launcher::scale_volume(samples, c.volume), c.expected) << c.volume;
}

TEST(GameLoop, ErrorsOfTheGameThePushAndThePresentEndTheLoop) {
  {
    LoopHarness h;
    // The game fails on its second step of a turn that is two periods behind; the error is
    // prefixed with "step: " and nothing is presented.
    h.game.fail_at = 2;
    h.port.script.push_back({{}, {}, 2 * kFrame});
    h.port.t += 2 * kFrame;
    const auto r = h.loop->turn();
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "step: script error");
    EXPECT_EQ(h.port.pushes.size(), 2u);
    EXPECT_TRUE(h.port.presented.empty());
  }
  {
    LoopHarness h;
    h.port.push_failure = "sdl3: audio gone";
    // run repeats turns until one fails or ends; the push error comes back with its text
    // unchanged.
    const auto r = h.loop->run();
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "sdl3: audio gone");
  }
  {
    LoopHarness h;
    h.port.present_failure = "sdl3: renderer lost";
    const auto r = h.loop->run();
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "sdl3: renderer lost");
    // The present failure comes after the first step, so exactly one step ran.
    EXPECT_EQ(h.step_count(), 1u);
  }
}

TEST(GameLoop, TheExitPhaseEndsTheLoopWithoutDrawing) {
  LoopHarness h;
  h.game.exit_after = 3;
  h.turns({{}, {}});
  // The game enters its exit phase on the third step; that turn ends with Exited and is not
  // presented, leaving the two earlier pictures.
  const auto r = h.loop->run();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, TurnResult::Exited);
  EXPECT_EQ(h.step_count(), 3u);
  EXPECT_EQ(h.port.presented.size(), 2u);
}

TEST(GameLoop, TheFilterRunsBeforeTheOverlaysAndTheUpscalerAfter) {
  LoopHarness h(100, screen_filters::ScreenFilter(screen_filters::ColorMode::Gba, screen_filters::Trail::Off,
                                                  screen_filters::Upscale::Scale2x));
  h.turns({{}});
  const auto table = screen_filters::build_color_table(screen_filters::ColorMode::Gba);
  ASSERT_TRUE(table);
  // The Gba colour table is applied to the game's pixel before the overlays see the frame.
  const platform::Rgb filtered = (*table)[platform::Rgb{8, 0x80, 0x40}];
  EXPECT_EQ(h.overlays.first_pixel[0], filtered);
  ASSERT_EQ(h.port.presented.size(), 1u);
  const platform::Frame& shown = h.port.presented[0];
  // Scale2x doubles each side, so the presented frame is 480 by 320 and the overlay mark in the
  // top-left corner came before the upscaling.
  EXPECT_EQ(shown.width, 480u);
  EXPECT_EQ(shown.height, 320u);
  EXPECT_EQ(shown.at(0, 0), (platform::Rgb{1, 2, 3}));
  EXPECT_EQ(shown.at(479, 319), filtered);
}

}  // namespace
