/*
 * Checks TitleDemo, which runs the title intro and then demo scenes before it finishes. The `Demo`
 * harness builds one from the fixture image, with a chosen `alternate` and Start held or not at
 * construction. Each test then steps it with Start pressed or released. Between steps it reads
 * `stage`, `frames`, `limit`, `scenes`, `scene` and `intro`, and compares `draw` against the
 * intro's own drawing.
 */
#include "game-core/game/title_demo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "game_test_support.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "romkit/fixture.hpp"

namespace {

using game::TitleDemo;

using game_test::fixture_image;
// Start alone when `start`, otherwise an empty set.
platform::ButtonSet held_start(bool start) {
  platform::ButtonSet b;
  if (start) b.insert(platform::buttons::start);
  return b;
}

// The windows carry the fixture's text and the name "HERO"; the intro is dereferenced at once, so
// the fixture's title must load.
struct Demo {
  game::Windows windows{fixture_image(), "HERO"};
  TitleDemo demo;
  explicit Demo(std::uint64_t alternate = 0, bool start_held = false)
      : demo(alternate, *game::TitleIntro::load(fixture_image()), held_start(start_held)) {}
  // One step; true once finished.
  bool step(bool start, formats::RomImage rom = fixture_image()) {
    // An error result fails the test and counts as not finished, so loops end instead of spinning
    // on it.
    auto finished = demo.step(rom, held_start(start), windows);
    EXPECT_TRUE(finished);
    return finished && *finished;
  }
};

// Start held since construction never counts as a press, however long it stays down. Only a
// release and then a new press moves stage 1 to stage 2, with limit 32 and no scene. `frames` is
// then at least 37, past 32, so the next step finishes.
TEST(TitleDemoRun, HeldStartNeverEndsItANewPressDoesOnTheNextStepAfterTheIntro) {
  Demo d(0, true);
  for (int i = 0; i < 37; ++i) ASSERT_FALSE(d.step(true));
  EXPECT_EQ(d.demo.stage, 1u);
  EXPECT_EQ(d.demo.frames, 37u);
  for (int i = 0; i < 200; ++i) ASSERT_FALSE(d.step(true));
  EXPECT_EQ(d.demo.stage, 1u);
  ASSERT_FALSE(d.step(false));
  ASSERT_FALSE(d.step(true));
  EXPECT_EQ(d.demo.stage, 2u);
  EXPECT_EQ(d.demo.limit, 32u);
  EXPECT_FALSE(d.demo.scene);
  EXPECT_TRUE(d.step(true)) << "frames already past 32";
}

// Steps after the one that saw the press, by the intro frame it came at: the countdown goes on from
// there to 32, but takes at least a step. A second press while it counts changes nothing.
TEST(TitleDemoRun, StartDuringTheIntroCountsDownTo32) {
  // Pairs of (intro frame of the press, steps left). For example, a press at frame 10 leaves 32 -
  // 10 = 22 steps. Presses at 31, 32 and 36 all leave 1.
  for (const auto [at, left] :
       std::array<std::array<std::uint32_t, 2>, 5>{{{0, 32}, {10, 22}, {31, 1}, {32, 1}, {36, 1}}}) {
    SCOPED_TRACE(at);
    Demo d;
    while (d.demo.frames < at) ASSERT_FALSE(d.step(false));
    ASSERT_FALSE(d.step(true));
    ASSERT_EQ(d.demo.stage, 2u);
    EXPECT_EQ(d.demo.frames, at);
    EXPECT_FALSE(d.demo.intro);
    std::uint32_t steps = 0;
    bool pressed = true;
    bool finished = false;
    while (!finished && steps < 100) {
      pressed = !pressed;  // pressed anew every other step
      finished = d.step(pressed);
      ++steps;
    }
    EXPECT_EQ(steps, left);
  }
}

TEST(TitleDemoRun, EachGroupPlaysItsFourScenesThenCountsDownTo28) {
  // The low bit of `alternate` picks the group: 2 plays group 0 and 3 plays group 1.
  for (const std::uint64_t alternate : {std::uint64_t{2}, std::uint64_t{3}}) {
    Demo d(alternate);
    EXPECT_EQ(d.demo.group, alternate & 1u);
    std::vector<std::uint16_t> voices;
    int steps = 0;
    bool finished = false;
    int held_from = -1;  // the step a scene began to hold
    std::vector<int> held_for;
    int counting = 0;
    while (!finished && steps < 20000) {
      const std::uint64_t scenes = d.demo.scenes;
      if (d.demo.stage == 2) ++counting;
      finished = d.step(false);
      ++steps;
      // A change in `scenes` marks the end of a scene, so the steps since it began holding are
      // recorded.
      if (d.demo.scenes != scenes) {
        held_for.push_back(steps - held_from);
        held_from = -1;
      } else if (held_from < 0 && d.demo.scene && d.demo.scene->holding != 0) {
        held_from = steps;
      }
      // Keeps one attacker voice per scene, taken while that scene is current.
      if (d.demo.scene && (voices.size() < d.demo.scenes + 1))
        voices.push_back(d.demo.scene->effects.setup.attacker.voice);
      if (d.demo.stage == 2) {
        EXPECT_EQ(d.demo.limit, 28u);
        EXPECT_EQ(d.demo.scenes, 4u);
      }
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(counting, 1) << "frames, still 37, pass 28 on the first count";
    // A scene that begins holding 5 frames gives way when one is left: 4 steps later.
    EXPECT_EQ(held_for, (std::vector<int>{4, 4, 4, 4}));
    // The fixture gives scene e of group g the voice 4g + e.
    const auto first = static_cast<std::uint16_t>(4 * (alternate & 1u));
    EXPECT_EQ(voices, (std::vector<std::uint16_t>{first, static_cast<std::uint16_t>(first + 1),
                                                  static_cast<std::uint16_t>(first + 2),
                                                  static_cast<std::uint16_t>(first + 3)}));
  }
}

TEST(TitleDemoRun, AMissingSceneEndsTheDemoAtOnce) {
  Demo d;
  // Only the first 0x1000 bytes: the intro still plays its 36 steps, but the next step finishes
  // instead of failing when no scene loads.
  const std::vector<std::uint8_t> cut(fixture_image().begin(), fixture_image().begin() + 0x1000);
  for (int i = 0; i < 36; ++i) ASSERT_FALSE(d.step(false, cut));
  EXPECT_TRUE(d.step(false, cut));
}

TEST(TitleDemoRun, TheIntroIsDarkenedByItsFramesLessFiveUpTo16) {
  Demo d;
  const game::TextRenderer renderer(fixture_image(), {}, std::nullopt);
  const gba::WindowSkin skin({}, gba::Bgr555Bank{});
  // (frames, level)
  constexpr std::array<std::array<std::uint8_t, 2>, 6> kCases{{{0, 0}, {5, 0}, {6, 1}, {20, 15}, {21, 16}, {30, 16}}};
  for (const auto& [frames, level] : kCases) {
    while (d.demo.frames < frames) ASSERT_FALSE(d.step(false));
    // The intro drawn alone and then darkened by the level must match the demo's whole frame.
    platform::Frame bare(240, 160, platform::Rgb{});
    d.demo.intro->draw(bare);
    platform::Frame frame(240, 160, platform::Rgb{});
    d.demo.draw(frame, d.windows, skin, renderer);
    platform::Frame expected = bare;
    expected.darken(level);
    EXPECT_EQ(frame, expected) << int{frames};
  }
}

}  // namespace
