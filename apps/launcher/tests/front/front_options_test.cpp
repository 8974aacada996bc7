/*
 * Tests the option rows, page moves and key capture of the front screen, first by calling
 * FrontState and the page functions directly, then through the harness loop. Input arrives as
 * Edges, a bit set with one bit per button value, so one call can carry several presses, and the
 * tests check which press wins. The table tests give each case a fresh state, apply one
 * change_option call and check one field. The Capture tests open the keyboard page waiting at row
 * 4 and send keys frame by frame. The last tests check that a change is written to the settings
 * file and sent to the port in the same frame, and that a failing display call stops the frame
 * without saving.
 */
#include "launcher/front/front_options.hpp"

#include <gtest/gtest.h>

#include "front_fakes.hpp"
#include "launcher/front/front_loop.hpp"

namespace {

namespace fs = std::filesystem;
namespace b = platform::buttons;
namespace sf = screen_filters;
namespace keys = launcher_test::keys;
using launcher::Edges;
using launcher::FrontPage;
using launcher::FrontState;
using launcher::Settings;
using launcher_test::FrontTurn;
using platform::DisplayFilter;
using platform::PlatformEvent;
using K = FrontPage::Kind;

// Shifts 1 by the button's value. kLeft | kRight therefore carries both presses in one frame.
constexpr Edges edge_of(platform::Button button) { return Edges{1} << button.value; }
constexpr Edges kLeft = edge_of(b::left), kRight = edge_of(b::right), kUp = edge_of(b::up), kDown = edge_of(b::down),
                kPressA = edge_of(b::a), kB = edge_of(b::b);

// Puts the state on preset n of kDisplayPresets by copying the preset's upscale, trail, colour and
// filter.
void set_preset(FrontState& s, std::size_t n) {
  const auto& p = launcher::kDisplayPresets[n];
  s.upscale = p.upscale;
  s.trail = p.trail;
  s.color = p.color;
  s.filter = p.filter;
}

// Each case gives an option row id, the edges of one frame, a setup and a check on the resulting
// state.
TEST(FrontOptions, ChangeOptionTable) {
  struct Case {
    const char* name;
    std::uint8_t id;
    Edges edges;
    std::function<void(FrontState&)> set;
    std::function<bool(const FrontState&)> check;
  };
  // Expected rules, by example: volume steps by 10 within 0..100, so 5 Left gives 0, 95 Right
  // gives 100 and 100 Left gives 90, and Left wins over Right. Pad size steps by 10 within
  // 60..140, so 135 Right gives 140, and Right wins, so 100 gives 110. Opacity floors at 20, so 25
  // Left gives 20. Scale stays within 1..6 and ignores A. Presets 0..7 wrap: 0 Left gives 7, and 7
  // A gives 0.
  const Case cases[] = {
      {"scale stops at 1", 2, kLeft, [](FrontState& s) { s.scale = 1; },
       [](const FrontState& s) { return s.scale == 1; }},
      {"scale down", 2, kLeft, [](FrontState& s) { s.scale = 3; }, [](const FrontState& s) { return s.scale == 2; }},
      {"scale stops at 6", 2, kRight, [](FrontState& s) { s.scale = 6; },
       [](const FrontState& s) { return s.scale == 6; }},
      {"A leaves the scale", 2, kPressA, [](FrontState& s) { s.scale = 3; },
       [](const FrontState& s) { return s.scale == 3; }},
      {"fullscreen by A", 3, kPressA, [](FrontState&) {}, [](const FrontState& s) { return s.fullscreen == 1; }},
      {"volume 5 Left", 10, kLeft, [](FrontState& s) { s.volume = 5; },
       [](const FrontState& s) { return s.volume == 0; }},
      {"volume 95 Right", 10, kRight, [](FrontState& s) { s.volume = 95; },
       [](const FrontState& s) { return s.volume == 100; }},
      {"volume Left wins", 10, kLeft | kRight, [](FrontState& s) { s.volume = 50; },
       [](const FrontState& s) { return s.volume == 40; }},
      {"pad size floor", 11, kLeft, [](FrontState& s) { s.touch_size = 60; },
       [](const FrontState& s) { return s.touch_size == 60; }},
      {"pad size ceiling", 11, kRight, [](FrontState& s) { s.touch_size = 135; },
       [](const FrontState& s) { return s.touch_size == 140; }},
      {"pad size Right wins", 11, kLeft | kRight, [](FrontState& s) { s.touch_size = 100; },
       [](const FrontState& s) { return s.touch_size == 110; }},
      {"opacity floor", 12, kLeft, [](FrontState& s) { s.touch_opacity = 25; },
       [](const FrontState& s) { return s.touch_opacity == 20; }},
      {"opacity ceiling", 12, kRight, [](FrontState& s) { s.touch_opacity = 100; },
       [](const FrontState& s) { return s.touch_opacity == 100; }},
      {"preset 3 Right", 5, kRight, [](FrontState& s) { set_preset(s, 3); },
       [](const FrontState& s) { return launcher::display_preset(s) == 4u; }},
      {"preset 3 Left", 5, kLeft, [](FrontState& s) { set_preset(s, 3); },
       [](const FrontState& s) { return launcher::display_preset(s) == 2u; }},
      {"preset 0 Left wraps", 5, kLeft, [](FrontState& s) { set_preset(s, 0); },
       [](const FrontState& s) { return launcher::display_preset(s) == 7u; }},
      {"custom A goes forward", 5, kPressA, [](FrontState& s) { s.trail = sf::Trail::Mix; },
       [](const FrontState& s) { return launcher::display_preset(s) == 0u; }},
      {"fullscreen off by Left", 3, kLeft, [](FrontState& s) { s.fullscreen = 1; },
       [](const FrontState& s) { return s.fullscreen == 0; }},
      {"volume 100 Left", 10, kLeft, [](FrontState& s) { s.volume = 100; },
       [](const FrontState& s) { return s.volume == 90; }},
      {"preset 7 A wraps", 5, kPressA, [](FrontState& s) { set_preset(s, 7); },
       [](const FrontState& s) { return launcher::display_preset(s) == 0u; }},
      {"custom Right", 5, kRight,
       [](FrontState& s) {
         // The case name calls this filter and colour mix custom. From custom, Right or A is
         // expected to go to preset 0, and Left (next case) to preset 7.
         s.filter = DisplayFilter::Sharp;
         s.color = sf::ColorMode::Gba;
       },
       [](const FrontState& s) { return launcher::display_preset(s) == 0u; }},
      {"custom Left", 5, kLeft,
       [](FrontState& s) {
         s.filter = DisplayFilter::Sharp;
         s.color = sf::ColorMode::Gba;
       },
       [](const FrontState& s) { return launcher::display_preset(s) == 7u; }},
      {"upscaler wraps forward", 7, kRight, [](FrontState& s) { s.upscale = sf::Upscale::Scale3x; },
       [](const FrontState& s) { return s.upscale == sf::Upscale::None; }},
      {"upscaler wraps back", 7, kLeft, [](FrontState&) {},
       [](const FrontState& s) { return s.upscale == sf::Upscale::Scale3x; }},
      {"trail wraps back", 9, kLeft, [](FrontState&) {},
       [](const FrontState& s) { return s.trail == sf::Trail::Fade; }},
      {"colours back", 8, kLeft, [](FrontState&) {}, [](const FrontState& s) { return s.color == sf::ColorMode::Ds; }},
      {"keyboard page", 0, kPressA, [](FrontState&) {},
       [](const FrontState& s) { return s.page == FrontPage{.kind = K::Controls, .device = 0}; }},
      {"gamepad page", 1, kPressA, [](FrontState&) {},
       [](const FrontState& s) { return s.page == FrontPage{.kind = K::Controls, .device = 1}; }},
      {"Right opens no page", 1, kRight, [](FrontState&) {},
       [](const FrontState& s) { return s.page == FrontPage::main(); }},
      {"display page", 4, kPressA, [](FrontState&) {},
       [](const FrontState& s) { return s.page == FrontPage::at(K::Display, 0); }},
      {"saves page clears the status", 13, kPressA, [](FrontState& s) { s.status_key = "port/launcher/exported"; },
       [](const FrontState& s) { return s.page == FrontPage::at(K::Saves, 0) && !s.status_key; }},
      {"back", 14, kPressA, [](FrontState& s) { s.page = FrontPage::at(K::Options, 7); },
       [](const FrontState& s) { return s.page == FrontPage::main(); }},
  };
  // Every case starts from a fresh state with default Settings, so no case depends on another.
  for (const Case& c : cases) {
    FrontState state(Settings{}, {});
    c.set(state);
    state.change_option(c.id, c.edges);
    EXPECT_TRUE(c.check(state)) << c.name;
  }
}

TEST(FrontOptions, TheFilterCyclesBothWays) {
  // Filters in their cycle order. The first Right from the default state is expected to give
  // PixelArt.
  const DisplayFilter order[] = {DisplayFilter::Sharp,   DisplayFilter::PixelArt, DisplayFilter::Lcd,
                                 DisplayFilter::LcdSoft, DisplayFilter::LcdFine,  DisplayFilter::Scanlines,
                                 DisplayFilter::Smooth};
  FrontState state(Settings{}, {});
  // i runs from 1 to 7, so the seventh Right gives order[7 % 7], Sharp again, after one full
  // cycle.
  for (std::size_t i = 1; i <= std::size(order); ++i) {
    state.change_option(6, kRight);
    EXPECT_EQ(state.filter, order[i % std::size(order)]) << i;
  }
  // Counts i down from 6 to 0, so the first Left from Sharp gives Smooth and the last returns to
  // Sharp.
  for (std::size_t i = std::size(order); i-- > 0;) {
    state.change_option(6, kLeft);
    EXPECT_EQ(state.filter, order[i]) << i;
  }
}

TEST(FrontOptions, OptionsAndDisplayPagesMoveAndLeave) {
  FrontState state(Settings{}, {});
  launcher::options_page(state, 0, kUp | kDown);  // Up wins, at the top
  EXPECT_EQ(state.page, FrontPage::at(K::Options, 0));
  launcher::options_page(state, 7, kDown);
  EXPECT_EQ(state.page, FrontPage::at(K::Options, 7));
  // From the default volume of 100, Left on this row gives 90.
  launcher::options_page(state, 5, kLeft);  // the volume row
  EXPECT_EQ(state.volume, 90);
  launcher::options_page(state, 3, kB);
  EXPECT_EQ(state.page, FrontPage::main());
  // Expected to leave the Display page for the Options page at row 4.
  launcher::display_page(state, 4, kDown | kPressA);  // A on the back row
  EXPECT_EQ(state.page, FrontPage::at(K::Options, 4));
  launcher::display_page(state, 0, kRight);
  EXPECT_EQ(state.page, FrontPage::at(K::Display, 0));
  EXPECT_EQ(launcher::display_preset(state), 0u);
  // B on the Display page is expected to return to the Options page at row 4, the row it was
  // opened from.
  launcher::display_page(state, 2, kB);
  EXPECT_EQ(state.page, FrontPage::at(K::Options, 4));
}

TEST(FrontOptions, ControlsMoves) {
  struct Case {
    std::uint64_t from;
    Edges edges;
    std::uint64_t to;
  };
  // Each case runs controls_page from row `from` with `edges` on the keyboard device and expects
  // the page at row `to`. For example, rows 2 and 8 swap with Right and Left, 5 Down gives 12, 11
  // Down gives 13, and Up with Down at row 4 stays put.
  const Case cases[] = {
      {5, kDown, 12}, {11, kDown, 13}, {13, kUp, 11},           {12, kUp, 5},         {0, kUp, 0},
      {6, kUp, 6},    {3, kDown, 4},   {12, kDown, 12},         {12, kLeft, 13},      {13, kRight, 12},
      {2, kRight, 8}, {8, kLeft, 2},   {5, kDown | kRight, 13}, {13, kUp | kLeft, 5}, {4, kUp | kDown, 4},
  };
  for (const Case& c : cases) {
    FrontState state(Settings{}, {});
    launcher::controls_page(state, 0, c.from, c.edges);
    EXPECT_EQ(state.page, (FrontPage{.kind = K::Controls, .cursor = c.to, .device = 0})) << c.from << " " << c.edges;
  }
  FrontState state(Settings{}, {});
  // A on row 13 is expected to return to the Options page at the device's row (1 here). B returns
  // to the Options page at row 0 for device 0.
  launcher::controls_page(state, 1, 13, kPressA);
  EXPECT_EQ(state.page, FrontPage::at(K::Options, 1));
  launcher::controls_page(state, 0, 3, kB);
  EXPECT_EQ(state.page, FrontPage::at(K::Options, 0));
  // A on a button row opens capture, shown as waiting = 1 on the same row.
  launcher::controls_page(state, 1, 4, kPressA);
  EXPECT_EQ(state.page, (FrontPage{.kind = K::Controls, .cursor = 4, .device = 1, .waiting = 1}));
}

TEST(FrontOptions, AssignBinding) {
  FrontState state(Settings{}, {});
  const auto key = [&](platform::Button button) { return state.key_bindings[button.value].name; };
  // A is expected to take Z and B to end with X. The next frame's input is skipped, and capture
  // stops on row 4.
  state.assign_binding(0, 4, "Z");  // B's key for A
  EXPECT_EQ(key(b::a), "Z");
  EXPECT_EQ(key(b::b), "X");
  EXPECT_EQ(state.skip_input, 1);
  EXPECT_EQ(state.page, (FrontPage{.kind = K::Controls, .cursor = 4, .device = 0}));

  const auto keys_before = state.key_bindings;
  const auto pads_before = state.pad_bindings;
  // Neither a row with no gamepad entry nor a nullopt name may change any binding.
  state.assign_binding(1, 11, "a");  // no gamepad entry at 11
  state.assign_binding(0, 2, std::nullopt);
  EXPECT_EQ(state.key_bindings, keys_before);
  EXPECT_EQ(state.pad_bindings, pads_before);

  state.assign_binding(1, 0, "y");
  EXPECT_EQ(state.pad_bindings[0].name, "y");
  // Defaults resets that device only.
  launcher::controls_page(state, 0, 12, kPressA);
  EXPECT_EQ(state.key_bindings, platform_sdl3::default_key_bindings());
  EXPECT_EQ(state.pad_bindings[0].name, "y");
  EXPECT_EQ(state.page, (FrontPage{.kind = K::Controls, .cursor = 12, .device = 0}));
}

// The loop with the keyboard page open and waiting at the A button.
struct Capture : launcher_test::FrontHarness {
  // Starts the loop, then opens the keyboard Controls page waiting at row 4, the A row.
  Capture() {
    start();
    state().page = FrontPage{.kind = K::Controls, .cursor = 4, .device = 0, .waiting = 1};
  }
  // Sends one KeyDown event and reports the key as held in the same turn, as a real press would.
  void capture(std::int32_t scancode) { turn({{PlatformEvent::KeyDown{scancode}}, {scancode}}); }
};

TEST(FrontOptions, TheCapturedKeyDoesNotActAgain) {
  Capture run;
  run.capture(keys::kZ);
  EXPECT_EQ(run.state().key_bindings[4].name, "Z");
  EXPECT_EQ(run.state().key_bindings[5].name, "X");
  // The new map reached the port in the frame of the capture.
  ASSERT_FALSE(run.port.key_binding_calls.empty());
  EXPECT_EQ(run.port.key_binding_calls.back(), run.state().to_settings().key_bindings);
  // Z is now A's key, yet holding it for five more frames must not open capture again.
  for (int i = 0; i < 5; ++i) {
    run.turn({{}, {keys::kZ}});
    EXPECT_EQ(run.state().page.waiting, 0) << i;
  }
  // After a frame with Z released, a fresh Z press acts as A on row 4 and opens capture once more.
  run.turn({});
  run.turn({{}, {keys::kZ}});
  EXPECT_EQ(run.state().page.waiting, 1);
  // Only the changed lines were written.
  const std::string cfg = launcher_test::read_file(run.cfg);
  EXPECT_NE(cfg.find("key.a=Z\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("key.b=X\n"), std::string::npos) << cfg;
  EXPECT_EQ(cfg.find("key.up"), std::string::npos) << cfg;
}

// While waiting on the keyboard, a pad button is ignored, and Escape ends capture with the
// defaults kept.
TEST(FrontOptions, WaitingTakesOnlyItsDeviceAndStopsOnEscape) {
  Capture run;
  run.turn({{PlatformEvent::PadButton{0}}, {}});
  EXPECT_EQ(run.state().page.waiting, 1);
  EXPECT_EQ(run.state().pad_bindings, platform_sdl3::default_pad_bindings());
  run.turn({{PlatformEvent::KeyDown{keys::kEscape}}, {}});
  EXPECT_EQ(run.state().page, (FrontPage{.kind = K::Controls, .cursor = 4, .device = 0}));
  EXPECT_EQ(run.state().key_bindings, platform_sdl3::default_key_bindings());

  // On the gamepad device the roles reverse: a key is ignored, and pad button 3 is taken as the
  // new binding.
  run.state().page = FrontPage{.kind = K::Controls, .cursor = 0, .device = 1, .waiting = 1};
  run.turn({{PlatformEvent::KeyDown{keys::kA}}, {}});
  EXPECT_EQ(run.state().page.waiting, 1);
  run.turn({{PlatformEvent::PadButton{3}}, {}});  // the pad's north button
  EXPECT_EQ(run.state().page.waiting, 0);
  EXPECT_NE(run.state().pad_bindings, platform_sdl3::default_pad_bindings());
}

TEST(FrontOptions, ChangesReachTheFileAndThePortInTheirFrame) {
  launcher_test::FrontHarness run;
  run.start();
  run.state().page = FrontPage::at(K::Options, 5);
  // One Left on the volume row writes 90 to the settings file in that same frame.
  run.turn({{}, {keys::kLeft}});
  EXPECT_EQ(launcher::parse_settings(run.cfg).volume, 90);
  fs::remove(run.cfg);
  // With the file removed, a held key and two idle frames must write nothing, because the file is
  // written only when a setting changes.
  run.turn({{}, {keys::kLeft}});  // still held: no new press
  run.turn({});
  run.turn({});
  EXPECT_FALSE(fs::exists(run.cfg));

  run.state().page = FrontPage::at(K::Options, 2);
  // Right on Options row 2 is expected to send a display call at once, whose first element is 4.
  run.turn({{}, {keys::kRight}});
  ASSERT_FALSE(run.port.display_calls.empty());
  EXPECT_EQ(std::get<0>(run.port.display_calls.back()), 4u);
}

TEST(FrontOptions, ADisplayFailureEndsTheLoopUnsaved) {
  launcher_test::FrontHarness run;
  run.start();
  run.state().page = FrontPage::at(K::Options, 3);
  // Makes the port's display call fail. The scripted X on row 3 then reaches it inside the frame
  // call.
  run.port.display_failure = "no fullscreen";
  run.port.script.push_back(FrontTurn{{}, {keys::kX}});
  // The frame returns the error with the port's message, and no settings file is written.
  auto result = run.screen->frame();
  ASSERT_FALSE(result);
  EXPECT_NE(to_string(result.error()).find("no fullscreen"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.cfg));
}

}  // namespace
