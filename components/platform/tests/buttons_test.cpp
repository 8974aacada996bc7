/*
 * Tests for the platform input layer: exact button names, turning key and pad bindings into
 * code-to-button maps, pad button labels, how keys, pads, stick and touch combine into held
 * buttons, the stick threshold, display filter names and cycling, and function-key numbers. The
 * binding tests compare against `default_keys()`, which lists `kDefaultKeys` in order, so a case
 * names a changed pair by its index in that list.
 */
#include "platform/buttons.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/display.hpp"
#include "platform/input.hpp"

namespace {

using namespace platform;

TEST(Button, FromNameIsExact) {
  // Matching is exact and case-sensitive: "Up", the underscore spelling, the empty string and a
  // leading space all give 255.
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"up", 0},   {"right", 3},          {"a", 4},  {"select", 7}, {"r", 9}, {"mute", 11}, {"fast-forward", 10},
      {"Up", 255}, {"fast_forward", 255}, {"", 255}, {" a", 255},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Button::from_name(text).value, value) << text;
  EXPECT_EQ(buttons::fast_forward.name(), "fast-forward");
  // `none` has no name at all, so it never round-trips through `from_name`.
  EXPECT_EQ(buttons::none.name(), std::nullopt);
}

// A lookup like the backend's: a few known names, 0 (unknown) for the rest.
std::optional<std::uint32_t> fake_keys(std::string_view name) {
  // Only these three names resolve; any other name, "NoSuchKey" included, returns nullopt.
  static const std::map<std::string_view, std::uint32_t> known{{"Space", 44}, {"Q", 20}, {"Return", 40}};
  const auto it = known.find(name);
  if (it == known.end()) return std::nullopt;
  return it->second;
}

// Keeps the order of `kDefaultKeys`, so index 4 is A's pair and index 6 is Start's, as the cases
// below rely on.
std::vector<MapPair> default_keys() {
  std::vector<MapPair> map;
  for (const auto& d : kDefaultKeys) map.push_back({d.code, d.button.value});
  return map;
}

TEST(Bindings, ReplaceOnlyTheirOwnButtonsDefault) {
  struct Case {
    const char* name;
    std::vector<Binding> bindings;
    std::vector<std::pair<std::size_t, std::uint32_t>> changed;  // (pair index, new scancode)
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"start to Space, fast-forward stays", {{buttons::start, "Space"}}, {{6, 44}}},
      {"first binding of a button counts", {{buttons::a, "Q"}, {buttons::a, "Space"}}, {{4, 20}}},
      {"a refused name keeps the default", {{buttons::b, "NoSuchKey"}}, {}},
      {"a second binding after a refused one is ignored", {{buttons::b, "NoSuchKey"}, {buttons::b, "Q"}}, {}},
      {"a name with a NUL is refused", {{buttons::l, std::string("Q\0", 2)}}, {}},
      {"buttons without a default pair are ignored", {{buttons::none, "Q"}}, {}},
  };
  for (const Case& c : cases) {
    auto expected = default_keys();
    // Only the listed pairs differ from the defaults; for example "start to Space" sets
    // expected[6].code to 44 and leaves every other pair as it was.
    for (const auto& [index, code] : c.changed) expected[index].code = code;
    EXPECT_EQ(map_from_bindings(kDefaultKeys, c.bindings, fake_keys), expected) << c.name;
  }
}

TEST(Bindings, PadMapHasNoMutePair) {
  const std::vector<Binding> bindings{{buttons::mute, "a"}};
  // Every name resolves to 3, yet no pair ends up with code 3: the pad defaults have no mute pair,
  // so the mute binding has nothing to replace.
  const auto map =
      map_from_bindings(kDefaultPadButtons, bindings, [](std::string_view) { return std::optional<std::uint32_t>(3); });
  ASSERT_EQ(map.size(), 11u);
  for (const MapPair& p : map) EXPECT_NE(p.code, 3u);
}

TEST(Bindings, PadButtonLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"a", "South"},      {"b", "East"},           {"y", "North"},     {"dpleft", "D-Left"},
      {"leftstick", "LS"}, {"rightshoulder", "RB"}, {"misc1", "misc1"}, {"", ""},
  };
  // Strings outside the known set come back unchanged ("misc1"), and the empty string gives an
  // empty label.
  for (const auto& [string, label] : cases) EXPECT_EQ(pad_button_label(string), label);
}

TEST(HeldButtons, KeysPadsStickAndTouchUnite) {
  std::array<bool, 512> keys{};
  keys[44] = true;  // Space: fast-forward
  std::vector<MapPair> key_map = default_keys();
  // Space is now bound to both fast-forward and Start, so one pressed key sets two bits.
  key_map[6].code = 44;  // Start moved to Space as well: one key, two bits
  std::vector<MapPair> pad_map;
  for (const auto& d : kDefaultPadButtons) pad_map.push_back({d.code, d.button.value});

  PadState pad;
  pad.buttons[1] = true;  // east face button: A
  // Just past the exclusive 16000 threshold, upward on the stick, which gives Up.
  pad.left_y = -16001;
  const std::vector<PadState> pads{pad};

  const TouchLayout layout = touch_layout(1920, 1080, 240, 160, 1.0f);
  // Touching one unit inside the corner of Start's touch button presses Start.
  const TouchButton& start_button = layout.buttons[6];
  const std::vector<TouchPos> touches{{start_button.x + 1, start_button.y + 1}};

  InputState state{.keys = keys, .gamepads_available = true, .pads = pads, .touch = &layout, .touch_points = touches};
  const auto bits = [](std::initializer_list<Button> list) {
    ButtonSet s;
    for (Button b : list) s.insert(b);
    return s;
  };
  EXPECT_EQ(held_buttons_from(key_map, pad_map, state),
            bits({buttons::fast_forward, buttons::start, buttons::a, buttons::up}));

  // A named pad hides the touch pad; the touch start was the only Start source besides the key.
  keys[44] = false;
  // Space is released, so fast-forward and the key's Start go; the named pad removes the touch
  // Start, leaving A and Up from the pad.
  state.any_named_pad = true;
  EXPECT_EQ(held_buttons_from(key_map, pad_map, state), bits({buttons::a, buttons::up}));
  // Without the gamepad subsystem pads count for nothing and touch always counts.
  state.gamepads_available = false;
  // Pads no longer count and touch does again, so only the touched Start remains.
  EXPECT_EQ(held_buttons_from(key_map, pad_map, state), bits({buttons::start}));
}

TEST(HeldButtons, StickThresholdIsExclusive) {
  struct Case {
    std::int16_t x, y;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {16000, -16000, 0},   {-16001, 0, 1u << 2}, {16001, 0, 1u << 3},
      {0, -16001, 1u << 0}, {0, 16001, 1u << 1},  {-32768, 32767, (1u << 2) | (1u << 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(stick_buttons(c.x, c.y).bits, c.bits) << c.x << "," << c.y;
}

TEST(Display, FilterNamesAndCycle) {
  EXPECT_EQ(display_filter_from_name("lcd-soft"), DisplayFilter::LcdSoft);
  // Names are exact, so "LCD" is unknown and gives 255.
  EXPECT_EQ(static_cast<int>(display_filter_from_name("LCD")), 255);
  struct Case {
    int from;
    bool forward;
    int to;
  };
  // The cases fix the cycle order both ways, including out-of-range values: 9 forward gives 1 and
  // 200 backward gives 2.
  const Case cases[] = {{6, true, 2}, {2, true, 0}, {0, false, 2}, {1, false, 0},
                        {1, true, 3}, {5, true, 6}, {9, true, 1},  {200, false, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(cycle_filter(static_cast<DisplayFilter>(c.from), c.forward)), c.to)
        << c.from << (c.forward ? " forward" : " backward");
  }
}

TEST(Input, FunctionKeys) {
  // The numbered range is contiguous: 0x4000003A is 1 and 0x40000045, eleven further on, is 12;
  // the codes just outside it give nullopt.
  EXPECT_EQ(function_key_number(0x4000003A), 1);
  EXPECT_EQ(function_key_number(0x40000045), 12);
  EXPECT_EQ(function_key_number(0x40000039), std::nullopt);
  EXPECT_EQ(function_key_number(0x40000046), std::nullopt);
}

}  // namespace
