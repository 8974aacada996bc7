/*
 * Pushes made-up SDL events into a headless platform and checks what poll_events, held_buttons and
 * the binding helpers make of them: keys, clicks, gamepad hot-plug and stick directions, and the
 * on-screen touch pad. The helpers fill only the event fields a translation reads, and drain
 * discards whatever SDL queued on its own, so each poll's count is exact. The touch tests read
 * back the drawn output and compare pixels with positions taken from platform::touch_layout for
 * the same window and picture sizes.
 */
#include <gtest/gtest.h>

#include "headless.hpp"
#include "platform-sdl3/bindings.hpp"
#include "platform/touch.hpp"

namespace {

using platform::PlatformEvent;
using testing_support::make_platform;
using testing_support::ok;

// ASSERT_TRUE works here because the function returns void; a failure ends only this helper, and
// the calling test carries on with the failure recorded.
void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError(); }

SDL_Event key_down(SDL_Keycode key, SDL_Scancode scancode, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_DOWN;
  e.key.key = key;
  e.key.scancode = scancode;
  e.key.repeat = repeat;
  e.key.down = true;
  return e;
}

// x and y are window pixels; the window ID ties the click to the test's one window.
SDL_Event mouse_down(float x, float y, std::uint8_t button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  e.button.windowID = SDL_GetWindowID(testing_support::only_window());
  e.button.button = button;
  e.button.down = true;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// x and y are fractions of the window's size: the touch test divides layout pixels by the 480 x
// 320 window.
SDL_Event finger(SDL_EventType type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerID = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// Drops whatever SDL queued on its own (window shown, pads added, ...).
void drain(platform_sdl3::SdlPlatform& p) { (void)p.poll_events(); }

TEST(Events, KeysClicksAndQuitTranslate) {
  auto p = make_platform(8, 6, 3);  // 24 x 18, integer scale 3
  drain(p);
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  SDL_Event key_up = key_down(SDLK_X, SDL_SCANCODE_X);
  key_up.type = SDL_EVENT_KEY_UP;
  SDL_Event pad_down{};
  pad_down.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  pad_down.gbutton.button = SDL_GAMEPAD_BUTTON_START;
  SDL_Event pad_up = pad_down;
  pad_up.type = SDL_EVENT_GAMEPAD_BUTTON_UP;

  push(key_down(SDLK_X, SDL_SCANCODE_X));
  push(key_down(SDLK_X, SDL_SCANCODE_X, true));  // a repeat
  push(key_up);
  push(key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
  push(key_down(SDLK_AC_BACK, SDL_SCANCODE_AC_BACK));
  push(key_down(SDLK_F5, SDL_SCANCODE_F5));
  push(key_down(SDLK_F12, SDL_SCANCODE_F12));
  push(key_down(SDLK_UNKNOWN, SDL_SCANCODE_A));
  push(key_down(SDLK_A, static_cast<SDL_Scancode>(3)));   // not a defined scancode
  push(key_down(SDLK_MEDIA_PLAY, SDL_SCANCODE_UNKNOWN));  // a known key without a scancode
  push(mouse_down(10.5f, 7.0f));
  push(mouse_down(10.5f, 7.0f, SDL_BUTTON_RIGHT));
  push(pad_down);
  push(pad_up);
  push(quit);
  // Fifteen pushes give nine events: the repeat, the key up, the right click and the pad release
  // give none, and of the three odd keys only one gives an event, a KeyDown carrying
  // SDL_SCANCODE_UNKNOWN. The click at 10.5, 7 divides by the scale of 3 to 3.5, 2.33 and becomes
  // 3, 2.
  const std::vector<PlatformEvent> expected{
      PlatformEvent::KeyDown{SDL_SCANCODE_X},
      PlatformEvent::Back{},
      PlatformEvent::Back{},
      PlatformEvent::FunctionKey{5},
      PlatformEvent::FunctionKey{12},
      PlatformEvent::KeyDown{SDL_SCANCODE_UNKNOWN},
      PlatformEvent::Click{3, 2},
      PlatformEvent::PadButton{SDL_GAMEPAD_BUTTON_START},
      PlatformEvent::Quit{},
  };
  const auto got = p.poll_events();
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << i << ": " << platform::debug_string(got[i]);
  }
}

TEST(Events, ClicksInTheBarsLieOutsideThePicture) {
  auto p = make_platform(8, 6, 3);
  // Widening the window to 40 leaves the 24-pixel-wide picture centred with 8-pixel bars; drawing
  // and updating the presentation makes the platform take in that layout before the clicks arrive.
  ASSERT_TRUE(SDL_SetWindowSize(testing_support::only_window(), 40, 18));
  SDL_PumpEvents();
  ASSERT_TRUE(ok(p.draw_frame(platform::Frame(8, 6, {}))));
  ASSERT_TRUE(ok(p.update_presentation()));
  drain(p);
  push(mouse_down(1, 1));    // left bar: the picture starts at x = 8
  push(mouse_down(39, 17));  // right bar
  const auto got = p.poll_events();
  ASSERT_EQ(got.size(), 2u);
  // (1 - 8) / 3 is -2.33, which becomes -3: the coordinate rounds down, not towards zero, so a
  // click left of the picture never lands on column 0.
  EXPECT_EQ(got[0], (PlatformEvent{PlatformEvent::Click{-3, 0}}));
  // (39 - 8) / 3 is 10.33 and 17 / 3 is 5.67, giving 10, 5: past the 8 x 6 picture, yet still
  // reported.
  EXPECT_EQ(got[1], (PlatformEvent{PlatformEvent::Click{10, 5}}));
}

TEST(Bindings, BackendNamesAndMaps) {
  testing_support::use_headless_drivers();
  const auto keys = platform_sdl3::default_key_bindings();
  ASSERT_EQ(keys.size(), 12u);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].name, platform::kDefaultKeys[i].name);
    EXPECT_EQ(keys[i].button, platform::kDefaultKeys[i].button);
  }
  const auto pads = platform_sdl3::default_pad_bindings();
  ASSERT_EQ(pads.size(), 11u);
  for (std::size_t i = 0; i < pads.size(); ++i) EXPECT_EQ(pads[i].name, platform::kDefaultPadButtons[i].name);

  // SDL scancode 40 is the Return key; 0, -1, 3 and 512 name nothing.
  EXPECT_EQ(platform_sdl3::scancode_name(40), "Return");
  EXPECT_EQ(platform_sdl3::scancode_name(0), std::nullopt);
  EXPECT_EQ(platform_sdl3::scancode_name(-1), std::nullopt);
  EXPECT_EQ(platform_sdl3::scancode_name(3), std::nullopt);
  EXPECT_EQ(platform_sdl3::scancode_name(512), std::nullopt);
  EXPECT_EQ(platform_sdl3::pad_button_name(0), "a");
  // Both 26 and -1 fall outside SDL's gamepad buttons.
  EXPECT_EQ(platform_sdl3::pad_button_name(26), std::nullopt);
  EXPECT_EQ(platform_sdl3::pad_button_name(-1), std::nullopt);

  const std::vector<platform::Binding> bindings{{platform::buttons::start, "Space"},
                                                {platform::buttons::a, "NoSuchKey"},
                                                {platform::buttons::a, "Q"},
                                                {platform::buttons::b, "dpup"}};
  const auto key_map = platform_sdl3::key_map_from_bindings(bindings);
  // Space fills entries 6 and 10, so one binding can set more than one entry of the map.
  EXPECT_EQ(key_map[6], (platform::MapPair{SDL_SCANCODE_SPACE, 6}));
  EXPECT_EQ(key_map[10], (platform::MapPair{SDL_SCANCODE_SPACE, 10}));
  EXPECT_EQ(key_map[4], (platform::MapPair{SDL_SCANCODE_X, 4}));  // the refused name counted
  EXPECT_EQ(key_map[5], (platform::MapPair{SDL_SCANCODE_Z, 5}));  // "dpup" is no key
  const auto pad_map = platform_sdl3::pad_map_from_bindings(bindings);
  EXPECT_EQ(pad_map[5], (platform::MapPair{SDL_GAMEPAD_BUTTON_DPAD_UP, 5}));
  // Start's binding "Space" names no pad button, so this entry keeps its default.
  EXPECT_EQ(pad_map[9], (platform::MapPair{SDL_GAMEPAD_BUTTON_BACK, 7}));  // Start's "Space" is no pad button
}

// A virtual pad with every button and the two stick axes.
SDL_JoystickID attach_pad(const char* name) {
  SDL_VirtualJoystickDesc desc;
  // SDL_INIT_INTERFACE zeroes the description and sets its version field, which
  // SDL_AttachVirtualJoystick requires.
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
  desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
  // Shifting right by 32 minus the button count leaves exactly the low bits that stand for SDL's
  // buttons; the axis mask is built the same way with a subtraction.
  desc.button_mask = 0xFFFFFFFFu >> (32 - SDL_GAMEPAD_BUTTON_COUNT);
  desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
  desc.name = name;
  const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  // SDL gives 0 when attaching fails; the id is returned either way so that the test's later calls
  // report the failure.
  EXPECT_NE(id, 0u) << SDL_GetError();
  return id;
}

TEST(Gamepads, HotPlugButtonsAndStick) {
  auto p = make_platform(8, 6, 1);
  EXPECT_TRUE(p.gamepad_names().empty());
  const SDL_JoystickID id = attach_pad("Test Pad");
  drain(p);
  EXPECT_EQ(p.gamepad_names(), std::vector<std::string>{"Test Pad"});
  EXPECT_TRUE(p.any_gamepad_open());

  // A second added event for a device that is already open must not open it again.
  SDL_Event again{};
  again.type = SDL_EVENT_GAMEPAD_ADDED;
  again.gdevice.which = id;
  push(again);
  drain(p);
  EXPECT_EQ(p.gamepad_names().size(), 1u);  // opened once

  SDL_Joystick* joystick = SDL_GetJoystickFromID(id);
  ASSERT_NE(joystick, nullptr);
  struct Case {
    std::int16_t x, y;
    int button;  // -1 none
    std::uint32_t bits;
  };
  // A stick counts only beyond 16000 in either direction: -16000 / 16000 gives nothing, -16001 on
  // x gives bit 2, and 16001 / -16001 gives bits 3 and 0, so a negative y sets bit 0. The east
  // button is bit 4 and the right stick's click is bit 10.
  const Case cases[] = {
      {-16000, 16000, -1, 0},
      {-16001, 0, -1, 1u << 2},
      {16001, -16001, -1, (1u << 3) | (1u << 0)},
      {0, 0, SDL_GAMEPAD_BUTTON_EAST, 1u << 4},
      {0, 0, SDL_GAMEPAD_BUTTON_RIGHT_STICK, 1u << 10},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTX, c.x));
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTY, c.y));
    // Each button is set in every case, so a press left from the case before is released.
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) {
      ASSERT_TRUE(SDL_SetJoystickVirtualButton(joystick, b, b == c.button));
    }
    drain(p);
    EXPECT_EQ(p.held_buttons().bits, c.bits) << c.x << "," << c.y << " button " << c.button;
  }

  // A binding moves A to the south button.
  const std::vector<platform::Binding> bindings{{platform::buttons::a, "a"}};
  p.set_pad_bindings(bindings);
  ASSERT_TRUE(SDL_SetJoystickVirtualButton(joystick, SDL_GAMEPAD_BUTTON_RIGHT_STICK, false));
  ASSERT_TRUE(SDL_SetJoystickVirtualButton(joystick, SDL_GAMEPAD_BUTTON_SOUTH, true));
  drain(p);
  EXPECT_EQ(p.held_buttons().bits, (1u << 4) | (1u << 5));  // A by the binding, B by default

  // Detaching removes the pad's name and releases every button it held.
  ASSERT_TRUE(SDL_DetachVirtualJoystick(id));
  drain(p);
  EXPECT_TRUE(p.gamepad_names().empty());
  EXPECT_EQ(p.held_buttons().bits, 0u);
}

TEST(Touch, FingersPressButtonsUntilANamedPadIsOpen) {
  // Scale 2 makes the window 480 x 320, the size the layout below is computed for.
  auto p = make_platform(240, 160, 2);  // landscape 480 x 320
  p.set_enhanced(1);
  ASSERT_TRUE(ok(p.set_touch_controls(true)));
  ASSERT_TRUE(ok(p.draw_frame(platform::Frame(240, 160, {}))));  // lays out for the output
  drain(p);
  const platform::TouchLayout layout = platform::touch_layout(480, 320, 240, 160, 1.0f);
  const platform::TouchButton& a = layout.buttons[1];
  ASSERT_EQ(a.button, platform::buttons::a);

  // A tap whose down and up arrive in one poll still counts for the read after it.
  push(finger(SDL_EVENT_FINGER_DOWN, 7, a.x / 480, a.y / 320));
  push(finger(SDL_EVENT_FINGER_UP, 7, a.x / 480, a.y / 320));
  EXPECT_TRUE(p.poll_events().empty());
  // The tap's up has already arrived, yet A reads as held once; only the next poll releases it.
  EXPECT_EQ(p.held_buttons().bits, 1u << 4);
  drain(p);
  EXPECT_EQ(p.held_buttons().bits, 0u);

  // A mouse click with touch controls on is no click.
  push(mouse_down(100, 100));
  push(finger(SDL_EVENT_FINGER_DOWN, 8, a.x / 480, a.y / 320));
  EXPECT_TRUE(p.poll_events().empty());
  EXPECT_EQ(p.held_buttons().bits, 1u << 4);

  // With a named pad open the fingers press nothing; once the pad is gone, finger 8, which is
  // still down, holds A again.
  const SDL_JoystickID id = attach_pad("Named Pad");
  drain(p);
  EXPECT_EQ(p.held_buttons().bits, 0u);
  ASSERT_TRUE(SDL_DetachVirtualJoystick(id));
  drain(p);
  EXPECT_EQ(p.held_buttons().bits, 1u << 4);

  // Going into the background releases whatever the fingers hold.
  SDL_Event background{};
  background.type = SDL_EVENT_WILL_ENTER_BACKGROUND;
  push(background);
  drain(p);
  EXPECT_EQ(p.held_buttons().bits, 0u);
}

TEST(Touch, PadDrawnOverThePictureAndHiddenWithAGamepad) {
  auto p = make_platform(240, 160, 2);
  p.set_touch_style(100, 100);
  ASSERT_TRUE(ok(p.set_touch_controls(true)));
  const platform::Frame black(240, 160, {0, 0, 0});
  ASSERT_TRUE(ok(p.draw_frame(black)));
  auto out = p.read_output();
  ASSERT_TRUE(ok(out));
  const platform::TouchLayout layout = platform::touch_layout(480, 320, 240, 160, 1.0f);
  const platform::TouchButton& dpad = layout.buttons[0];
  // Idle white at 0.18 over black: about 46.
  const auto at = [&](float x, float y) { return out->at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)); };
  EXPECT_NEAR(at(dpad.x + 0.9f * dpad.w, dpad.y).r, 46, 2);
  EXPECT_EQ(at(dpad.x + 1.2f * dpad.w, dpad.y - 1.2f * dpad.w).r, 0);

  // With a gamepad no pad is drawn and the picture is centred: in whole steps (2 in a 600 x 400
  // window) for sharp, filling the window (2.5) for smooth.
  const SDL_JoystickID id = attach_pad("Pad");
  ASSERT_TRUE(SDL_SetWindowSize(testing_support::only_window(), 600, 400));
  drain(p);
  const platform::Frame grey(240, 160, {90, 90, 90});
  struct Case {
    platform::DisplayFilter filter;
    platform::FRect picture;
  };
  // At scale 2 the 480 x 320 picture leaves a 60 x 40 border in the 600 x 400 window; smooth
  // stretches 240 x 160 by 2.5 onto the whole window.
  for (const Case& c : {Case{platform::DisplayFilter::Sharp, {60, 40, 480, 320}},
                        Case{platform::DisplayFilter::Smooth, {0, 0, 600, 400}}}) {
    ASSERT_TRUE(ok(p.set_display(2, false, c.filter)));
    // The window is set back to 600 x 400 after each set_display, so both cases measure the same
    // window.
    ASSERT_TRUE(SDL_SetWindowSize(testing_support::only_window(), 600, 400));
    drain(p);
    ASSERT_TRUE(ok(p.draw_frame(grey)));
    ASSERT_TRUE(ok(p.draw_frame(grey)));
    out = p.read_output();
    ASSERT_TRUE(ok(out));
    ASSERT_EQ(out->width, 600u);
    // Every third pixel in each direction is sampled: grey inside the expected picture, black in
    // the bars, and no pad anywhere, since a gamepad is open.
    for (std::size_t y = 0; y < out->height; y += 3) {
      for (std::size_t x = 0; x < out->width; x += 3) {
        const bool inside = static_cast<float>(x) >= c.picture.x && static_cast<float>(x) < c.picture.x + c.picture.w &&
                            static_cast<float>(y) >= c.picture.y && static_cast<float>(y) < c.picture.y + c.picture.h;
        ASSERT_EQ(out->at(x, y), (inside ? platform::Rgb{90, 90, 90} : platform::Rgb{0, 0, 0})) << x << "," << y;
      }
    }
  }
  ASSERT_TRUE(SDL_DetachVirtualJoystick(id));
}

TEST(Touch, FilterLinesThenTranslucentButtonsOverThePicture) {
  // Each picture pixel covers 4 x 4 output pixels, and with the Lcd filter the last column and row
  // of each cell are darkened to about 176.
  auto p = make_platform(240, 160, 4);  // 960 x 640: whole output pixels of 4, grid lines of 1
  ASSERT_TRUE(ok(p.set_display(4, false, platform::DisplayFilter::Lcd)));
  ASSERT_TRUE(ok(p.set_touch_controls(true)));
  ASSERT_TRUE(ok(p.draw_frame(platform::Frame(240, 160, {255, 255, 255}))));
  auto out = p.read_output();
  ASSERT_TRUE(ok(out));
  // Pixel (2, 1) is inside the first cell; x = 3 and y = 3 are its last column and last row.
  EXPECT_EQ(out->at(2, 1), (platform::Rgb{255, 255, 255}));
  EXPECT_NEAR(out->at(3, 1).r, 176, 1);  // the right edge of the first column
  EXPECT_NEAR(out->at(2, 3).r, 176, 1);  // the bottom edge of the first row

  // The line pass multiplies; the buttons after it must blend again, or they would vanish on black.
  ASSERT_TRUE(ok(p.draw_frame(platform::Frame(240, 160, {0, 0, 0}))));
  out = p.read_output();
  ASSERT_TRUE(ok(out));
  const platform::TouchButton dpad = platform::touch_layout(960, 640, 240, 160, 1.0f).buttons[0];
  // Over black the d-pad still shows the same 46 as it does without a filter, so the buttons are
  // drawn after the line pass.
  EXPECT_NEAR(out->at(static_cast<std::size_t>(dpad.x + 0.9f * dpad.w), static_cast<std::size_t>(dpad.y)).r, 46, 2);
}

TEST(Touch, StyleScalesAndFadesThePad) {
  auto p = make_platform(240, 160, 2);
  ASSERT_TRUE(ok(p.set_touch_controls(true)));
  // The 140 corresponds to the layout's scale of 1.4 below, and the 50 halves the pad's
  // brightness.
  p.set_touch_style(140, 50);  // lays out again at the next draw
  ASSERT_TRUE(ok(p.draw_frame(platform::Frame(240, 160, {0, 0, 0}))));
  const auto out = p.read_output();
  ASSERT_TRUE(ok(out));
  const platform::TouchButton big = platform::touch_layout(480, 320, 240, 160, 1.4f).buttons[0];
  const platform::TouchButton normal = platform::touch_layout(480, 320, 240, 160, 1.0f).buttons[0];
  ASSERT_GT(big.w, normal.w);
  // Just inside the larger d-pad's rim and outside the normal one's: idle white at 0.18 x 0.5.
  const float r = (big.w + normal.w) / 2;
  // The point lies straight below the d-pad's centre, at a distance between the two pads' reaches,
  // so only the larger pad covers it: 46 halved is about 23.
  const auto px = out->at(static_cast<std::size_t>(big.x), static_cast<std::size_t>(big.y + r));
  EXPECT_NEAR(px.r, 23, 2);
}

}  // namespace
