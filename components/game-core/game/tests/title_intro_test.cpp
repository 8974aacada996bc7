#include "game-core/game/title_intro.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "game-core/text/windows.hpp"
#include "game_test_support.hpp"
#include "romkit/fixture.hpp"

namespace {

using game::IntroScreen;
using game::TitleAction;
using game::TitleIntro;

using game_test::fixture_image;
TitleIntro loaded_title() {
  auto title = TitleIntro::load(fixture_image());
  if (!title) ADD_FAILURE() << "the fixture's title does not load";
  return std::move(*title);
}

platform::ButtonSet pressed(platform::Button b) {
  platform::ButtonSet set;
  set.insert(b);
  return set;
}

void advance_to(IntroScreen& screen, std::uint32_t frame) {
  while (screen.frame() < frame) screen.advance(false);
}

// A title played through to the title screen.
TitleIntro on_title() {
  TitleIntro title = loaded_title();
  while (title.screen().phase() != 2) title.advance(false);
  return title;
}

TEST(IntroScreen, StartsAtItsFirstShownFrameFadingIn) {
  const TitleIntro title = loaded_title();
  EXPECT_EQ(title.screen().frame(), 26u);
  EXPECT_EQ(title.screen().phase(), 0u);
  EXPECT_EQ(title.screen().display_control(), 0x1740);
  EXPECT_EQ(title.screen().brightness(), 31 - 20);  // fading in from frame 5
}

// The intro takes Start only once its frame is past 69; the title only from the second frame after
// it was shown.
TEST(IntroScreen, StartBeforeTheAllowedFrameIsIgnored) {
  struct Case {
    bool on_title;
    std::uint32_t frame_before;
    bool skips;
  };
  for (const Case c : {Case{false, 60, false}, Case{false, 68, false}, Case{false, 69, true}, Case{false, 200, true},
                       Case{true, 298, false}, Case{true, 299, true}}) {
    TitleIntro title = c.on_title ? on_title() : loaded_title();
    advance_to(title.screen(), c.frame_before);
    const bool accepted = title.advance(true);
    if (c.on_title) {
      EXPECT_EQ(accepted, c.skips) << c.frame_before;
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(title.screen().phase(), c.skips ? 1u : 0u) << c.frame_before;
    }
  }
}

TEST(IntroScreen, PlaysThroughToTheTitleAtFrame298) {
  TitleIntro title = loaded_title();
  advance_to(title.screen(), 297);
  EXPECT_EQ(title.screen().phase(), 0u);
  title.advance(false);
  EXPECT_EQ(title.screen().phase(), 2u);
  EXPECT_EQ(title.screen().phase_frame(), 298u);
  EXPECT_TRUE(title.screen().picture_layer_on());
  EXPECT_TRUE(title.screen().title_build());
  // Map 0 (the logo's build) is off again and the picture layer on; the blinking prompt shows.
  EXPECT_EQ(title.screen().display_control() & 0x1F00, 0x1E00);
  advance_to(title.screen(), 300);
  EXPECT_TRUE(title.screen().prompt_blink());
  EXPECT_FALSE(title.screen().prompt_blank());
}

// Skipped before the frame is copied (104), before the picture map replaces it (120), after it, and
// while the title text shows.
TEST(IntroScreen, SkippingShowsTheFinishedTitle36FramesAfterThePress) {
  const TitleIntro played = on_title();
  for (const std::uint32_t before : {69u, 100u, 110u, 200u, 290u}) {
    SCOPED_TRACE(before);
    TitleIntro skipped = loaded_title();
    advance_to(skipped.screen(), before);
    skipped.advance(true);
    const std::uint32_t press = skipped.screen().frame();
    while (skipped.screen().phase() != 2) skipped.advance(false);
    EXPECT_EQ(skipped.screen().frame(), press + 36);
    for (std::size_t map = 1; map < 4; ++map) {
      EXPECT_EQ(skipped.screen().scroll()[map], played.screen().scroll()[map]);
    }
    // The same finished maps, apart from the prompt row, which blinks on its own clock.
    std::size_t differing = 0;
    for (std::size_t map = 1; map < 4; ++map) {
      for (std::size_t row = 0; row < 32; ++row) {
        if (map == IntroScreen::kPromptMap && row == IntroScreen::kPromptRow) continue;
        for (std::size_t col = 0; col < 32; ++col) {
          differing += skipped.screen().map_entry(map, row, col) != played.screen().map_entry(map, row, col);
        }
      }
    }
    EXPECT_EQ(differing, 0u);
  }
}

// Intro pieces from hand-made graphics: bits 2..4 the column, 5..7 the row, 2 in bits 0..1 mirrors,
// and the two tile numbers go to that entry and the one five rows below.
// The registers the timeline's commands leave, read after the advance that ends at each frame: a
// command set during one advance takes effect at the start of the next.
TEST(IntroScreen, CommandsTakeEffectOnTheFrameAfterTheTimelineSetsThem) {
  struct Regs {
    std::uint32_t frame;
    std::uint16_t display, blend, alpha, brightness;
  };
  // Played through: command 0 at 68, 1 over 69..82, 2 at 83, 3 at 119, 4 at 121, line darkness runs
  // out at 136 (command 6), the logo's alpha build 7..10 over 138..171, the title text's window
  // 11..13 over 278..295, 14 at 296.
  const Regs played[] = {
      {37, 0x1740, 0x3FFF, 0, 0},       {69, 0x1740, 0x3FFF, 0, 0},       {70, 0x1F40, 0xC8, 0, 15},
      {71, 0x1F40, 0xC8, 0, 14},        {84, 0x1F40, 0xC8, 0, 1},         {85, 0x1F40, 0, 0, 0},
      {120, 0x1F40, 0, 0, 0},           {121, 0x1A40, 0, 0, 0},           {123, 0x1E40, 0xC4, 0, 15},
      {137, 0x1E40, 0xC4, 0, 15},       {138, 0x1E40, 0, 0, 0},           {139, 0x1F40, 0x3F41, 0x1000, 0},
      {140, 0x1F40, 0x3F41, 0x1001, 0}, {155, 0x1F40, 0x3F41, 0x1010, 0}, {156, 0x1F40, 0x3F41, 0x0F10, 0},
      {171, 0x1F40, 0x3F41, 0x0010, 0}, {172, 0x1F40, 0, 0, 0},           {279, 0x1F40, 0, 0, 0},
      {280, 0x3F40, 0x3F41, 0x1000, 0}, {281, 0x3F40, 0x3F41, 0x0F01, 0}, {296, 0x3F40, 0x3F41, 0x0010, 0},
      {297, 0x1F40, 0, 0, 0},           {298, 0x1E40, 0, 0, 0},
  };
  IntroScreen screen{extraction::TitleGraphics{}};
  for (const Regs& r : played) {
    advance_to(screen, r.frame);
    EXPECT_EQ(screen.display_control(), r.display) << r.frame;
    EXPECT_EQ(screen.blend_control(), r.blend) << r.frame;
    EXPECT_EQ(screen.blend_alpha(), r.alpha) << r.frame;
    EXPECT_EQ(screen.brightness(), r.brightness) << r.frame;
  }
  EXPECT_EQ(screen.window_in(), 0);
  EXPECT_EQ(screen.map_control()[0], 0);      // command 7 kept only bits 4..6
  EXPECT_EQ(screen.map_control()[2], 0x282);  // command 4: priority 2, 256 colours, map 2

  // Skipped at frame 101 (Start in the advance that ends there): command 15 clears every layer and
  // blend, the title fades in from the press's next frame and shows 36 frames after the press.
  const Regs skipped[] = {
      {102, 0x0040, 0x3FFF, 0, 31}, {103, 0x1E40, 0x3FFF, 0, 31}, {104, 0x1E40, 0x3FFF, 0, 30},
      {134, 0x1E40, 0x3FFF, 0, 0},  {137, 0x1E40, 0x3FFF, 0, 0},
  };
  IntroScreen skip{extraction::TitleGraphics{}};
  advance_to(skip, 100);
  skip.advance(true);
  ASSERT_EQ(skip.phase(), 1u);
  for (const Regs& r : skipped) {
    advance_to(skip, r.frame);
    EXPECT_EQ(skip.display_control(), r.display) << r.frame;
    EXPECT_EQ(skip.blend_control(), r.blend) << r.frame;
    EXPECT_EQ(skip.blend_alpha(), r.alpha) << r.frame;
    EXPECT_EQ(skip.brightness(), r.brightness) << r.frame;
    EXPECT_EQ(skip.phase(), r.frame == 137 ? 2u : 1u) << r.frame;
  }
  EXPECT_EQ(skip.phase_frame(), 136u);
  EXPECT_EQ(skip.map_control()[2], 0x282);
}

TEST(IntroScreen, IntroPiecesLandWhereTheirWordsSay) {
  extraction::TitleGraphics graphics;
  graphics.intro_pieces = {{0x21A6}, {0xF0FC}};  // (row 5, column 1, mirrored), (row 7, column 7)
  IntroScreen screen(graphics);
  EXPECT_EQ(screen.map_entry(1, 5, 1), IntroScreen::kBlankTile);
  advance_to(screen, 69);  // piece 0 at frame 68
  EXPECT_EQ(screen.map_entry(1, 5, 1), 0x3000 | 0x400 | (258 + 1));
  EXPECT_EQ(screen.map_entry(1, 10, 1), 0x3000 | 0x400 | (258 + 2));
  EXPECT_EQ(screen.map_entry(1, 7, 7), IntroScreen::kBlankTile);
  advance_to(screen, 73);  // piece 1 at frame 72
  EXPECT_EQ(screen.map_entry(1, 7, 7), 0x3000 | (258 + 0));
  EXPECT_EQ(screen.map_entry(1, 12, 7), 0x3000 | (258 + 15));
  // The opening frame's fifth left column would be column -1: it is dropped, never wrapped.
  advance_to(screen, 104);
  for (std::size_t row = 0; row < 32; ++row) EXPECT_EQ(screen.map_entry(3, row, 31), IntroScreen::kBlankTile);
  EXPECT_NE(screen.map_entry(3, 0, 0), IntroScreen::kBlankTile);
  EXPECT_NE(screen.map_entry(3, 0, 11), IntroScreen::kBlankTile);
}

TEST(IntroScreen, PictureMapIsThirtyBySixteenConsecutiveTiles) {
  IntroScreen screen{extraction::TitleGraphics{}};
  screen.fill_picture_map();
  EXPECT_EQ(screen.map_entry(2, 0, 0), 128);
  EXPECT_EQ(screen.map_entry(2, 19, 29), 128);
  EXPECT_EQ(screen.map_entry(2, 2, 0), 277);
  EXPECT_EQ(screen.map_entry(2, 17, 29), 277 + 30 * 15 + 29);
  EXPECT_EQ(screen.map_entry(2, 2, 30), IntroScreen::kBlankTile);
}

TEST(IntroScreen, PictureLayerDrawsOnlyAtPriorityOne) {
  TitleIntro title = on_title();
  advance_to(title.screen(), 340);  // faded in
  IntroScreen& screen = title.screen();
  // A pixel of the picture layer over the 256-colour picture map.
  std::size_t at = 0;
  for (std::size_t i = 160 * 16; i < 240 * 140; ++i) {
    if (screen.picture_layer()[i].present) {
      at = i;
      break;
    }
  }
  ASSERT_NE(at, 0u);
  screen.set_display_control(0x1000 | 0x400);  // the picture layer and map 2
  platform::Frame frame(240, 160, {});
  screen.draw(frame);
  const platform::Rgb picture = frame.pixels[at];
  for (const int priority : {0, 1, 2, 3}) {
    screen.set_map_control(2, static_cast<std::uint16_t>(0x280 | priority));
    screen.draw(frame);
    EXPECT_EQ(frame.pixels[at] == picture, priority != 0) << priority;
  }
  screen.set_display_control(0x400);
  screen.draw(frame);
  EXPECT_NE(frame.pixels[at], picture);
}

// Hand-made graphics: 16-colour tiles 3 (the opening frame) and 5 (the logo) of every pixel 1,
// through banks 2 (white) and 4 (red), over a blue backdrop; everything else is transparent. The
// blend, darken and window arithmetic then shows at pixels whose layers are known.
TEST(IntroScreen, DrawBlendsDarkensAndWindowsAsTheRegistersSay) {
  extraction::TitleGraphics graphics;
  graphics.tiles.resize(8);
  graphics.tiles[3].pixels.fill(1);
  graphics.tiles[5].pixels.fill(1);
  graphics.palettes[0].colors[0] = 31 << 10;
  graphics.palettes[2].colors[1] = 0x7FFF;
  graphics.palettes[4].colors[1] = 31;
  IntroScreen screen(graphics);
  platform::Frame frame(240, 160, {});
  struct Case {
    std::uint32_t frame;
    std::size_t x, y;
    platform::Rgb rgb;
  };
  const Case cases[] = {
      // Command 0: map 3 darkened by 15, so 255 - 15 * 255 / 16. The opening frame's first left
      // column (map 3 column 3, scrolled by (-76, -64)) starts at (100, 64).
      {70, 100, 64, {16, 16, 16}},
      {70, 99, 64, {0, 0, 255}},
      // Command 8 with 1: the logo (map 0 row 0 column 2, scrolled by (-8, -36)) weighs 1, the
      // backdrop under it 16.
      {140, 24, 36, {15, 0, 255}},
      // Command 11: inside the window (rows 64..87) the logo blends away to the backdrop (weights 0
      // and 16); above it the window forbids blending.
      {280, 24, 63, {255, 0, 0}},
      {280, 24, 64, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    advance_to(screen, c.frame);
    screen.draw(frame);
    EXPECT_EQ(frame.at(c.x, c.y), c.rgb) << c.frame << " (" << c.x << ", " << c.y << ")";
  }
}

TEST(TitleIntro, ActionComesFromSavedRegisterOne) {
  struct Case {
    std::uint16_t r1;
    TitleAction action;
  };
  for (const Case c :
       {Case{0, TitleAction::NewGame}, Case{1, TitleAction::Continue}, Case{4, TitleAction::MachineGuide},
        Case{5, TitleAction::CharacterGuide}, Case{8, TitleAction::Option4}, Case{11, TitleAction::Option5},
        Case{2, TitleAction::None}, Case{3, TitleAction::None}, Case{6, TitleAction::None}, Case{7, TitleAction::None},
        Case{9, TitleAction::None}, Case{10, TitleAction::None}, Case{12, TitleAction::None},
        Case{0xFFFF, TitleAction::None}}) {
    EXPECT_EQ(game::title_action_for(c.r1), c.action) << c.r1;
  }
}

// Start while the prompt is blank starts the menu script on the 4th step after the press, while it
// shows on the 5th.
TEST(TitleIntro, MenuCountdownDependsOnThePrompt) {
  struct Case {
    std::uint32_t since_shown;  // c - phase_frame - 1 at the press
    bool blank;
    std::uint32_t steps;
  };
  for (const Case c : {Case{10, false, 5}, Case{35, true, 4}, Case{80, true, 4}, Case{140, false, 5}}) {
    TitleIntro title = on_title();
    game::Windows windows(fixture_image(), "");
    const std::uint32_t press = title.screen().phase_frame() + c.since_shown;  // the frame before the press
    while (title.screen().frame() < press) ASSERT_TRUE(title.step(fixture_image(), {}, windows));
    ASSERT_TRUE(title.step(fixture_image(), pressed(platform::buttons::start), windows));
    ASSERT_EQ(title.menu_state(), 1u);
    EXPECT_EQ(title.countdown_limit(), c.blank ? 4u : 5u) << c.since_shown;
    std::uint32_t steps = 0;
    while (title.menu_state() == 1 && steps < 10) {
      ASSERT_TRUE(title.step(fixture_image(), {}, windows));
      ++steps;
    }
    EXPECT_EQ(steps, c.steps) << c.since_shown;
    EXPECT_EQ(title.menu_state(), 2u);
  }
}

// The fixture's menu: A on the first line starts a new game, Down then A continues.
TEST(TitleIntro, MenuScriptReportsTheChosenAction) {
  for (const bool second : {false, true}) {
    TitleIntro title = on_title();
    game::Windows windows(fixture_image(), "");
    while (title.screen().frame() < 310) ASSERT_TRUE(title.step(fixture_image(), {}, windows));
    ASSERT_TRUE(title.step(fixture_image(), pressed(platform::buttons::start), windows));
    std::vector<platform::ButtonSet> keys;
    for (int i = 0; i < 20; ++i) keys.emplace_back();
    if (second) keys.push_back(pressed(platform::buttons::down)), keys.emplace_back();
    keys.push_back(pressed(platform::buttons::a));
    for (int i = 0; i < 30; ++i) keys.emplace_back();
    TitleAction action = TitleAction::None;
    for (const auto buttons : keys) {
      const auto result = title.step(fixture_image(), buttons, windows);
      ASSERT_TRUE(result) << fmt::format("{}", result.error());
      if (*result != TitleAction::None) {
        action = *result;
        break;
      }
    }
    EXPECT_EQ(action, second ? TitleAction::Continue : TitleAction::NewGame);
    EXPECT_EQ(title.menu_state(), 0u);
    EXPECT_TRUE(title.menu_used());
  }
}

TEST(TitleIntro, IdleTitleClearsThePromptAfter600Steps) {
  TitleIntro title = on_title();
  game::Windows windows(fixture_image(), "");
  while (title.idle_steps() <= TitleIntro::kIdleLimit) ASSERT_TRUE(title.step(fixture_image(), {}, windows));
  EXPECT_FALSE(title.screen().prompt_blink());
  ASSERT_TRUE(title.step(fixture_image(), {}, windows));
  EXPECT_TRUE(title.screen().prompt_blank());
}

// The idle count starts on the first step after the title's first frame; the prompt stops on the
// 600th idle step, not before. A used menu stops the count.
TEST(TitleIntro, IdleCountBoundaries) {
  TitleIntro title = on_title();
  game::Windows windows(fixture_image(), "");
  ASSERT_TRUE(title.step(fixture_image(), {}, windows));
  EXPECT_EQ(title.idle_steps(), 1u);
  while (title.idle_steps() < TitleIntro::kIdleLimit) ASSERT_TRUE(title.step(fixture_image(), {}, windows));
  EXPECT_TRUE(title.screen().prompt_blink());
  ASSERT_TRUE(title.step(fixture_image(), {}, windows));
  EXPECT_EQ(title.idle_steps(), TitleIntro::kIdleLimit + 1);
  EXPECT_FALSE(title.screen().prompt_blink());

  // Once the menu has been used (here it chose nothing), idle steps no longer count.
  TitleIntro used = on_title();
  while (used.screen().frame() < 310) ASSERT_TRUE(used.step(fixture_image(), {}, windows));
  ASSERT_TRUE(used.step(fixture_image(), pressed(platform::buttons::start), windows));
  const std::uint32_t counted = used.idle_steps();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(used.step(fixture_image(), {}, windows));
  ASSERT_TRUE(used.step(fixture_image(), pressed(platform::buttons::a), windows));
  for (int i = 0; i < 30 && used.menu_state() != 0; ++i) ASSERT_TRUE(used.step(fixture_image(), {}, windows));
  ASSERT_EQ(used.menu_state(), 0u);
  windows.close(false, 0);
  for (std::uint32_t i = 0; i <= TitleIntro::kIdleLimit; ++i) ASSERT_TRUE(used.step(fixture_image(), {}, windows));
  EXPECT_EQ(used.idle_steps(), counted);
  EXPECT_FALSE(used.screen().prompt_blink());
}

// The title says it waits for Start exactly when a press would be taken, played through or skipped
// (the game plays the menu's cue on it).
TEST(TitleIntro, IdleMeansStartWouldBeAccepted) {
  for (const bool skip : {false, true}) {
    TitleIntro title = loaded_title();
    if (skip) {
      advance_to(title.screen(), 120);
      title.advance(true);
    }
    while (title.screen().phase() != 2) title.advance(false);
    for (int i = 0; i < 4; ++i) {
      TitleIntro copy = title;
      EXPECT_EQ(title.idle(), copy.advance(true)) << skip << " " << title.screen().frame();
      title.advance(false);
    }
  }
}

TEST(TitleIntro, MissingTitleTableFailsOnlyWhenTheMenuStarts) {
  TitleIntro title = on_title();
  title.runner() = game::ScriptRunner("title", {});
  game::Windows windows(fixture_image(), "");
  while (title.screen().frame() < 310) ASSERT_TRUE(title.step(fixture_image(), {}, windows));
  ASSERT_TRUE(title.step(fixture_image(), pressed(platform::buttons::start), windows));
  base::Expected<TitleAction, game::ScriptError> result = TitleAction::None;
  for (int i = 0; i < 6 && result; ++i) result = title.step(fixture_image(), {}, windows);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), game::ScriptError{game::ScriptError::NoSuchString{0}});
}

TEST(TitleIntro, LoadFailsOnAnImageWithoutTitleGraphics) {
  const std::vector<std::uint8_t> tiny(0x1000, 0);
  EXPECT_FALSE(TitleIntro::load(tiny));
}

}  // namespace
