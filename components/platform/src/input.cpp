/*
 * Describes backend events for logging and folds keyboard, gamepad and touch state into one set of
 * held buttons. Each source only adds buttons, so a button is held when any device holds it.
 */
#include "platform/input.hpp"

#include <fmt/format.h>

#include "base/format.hpp"

namespace platform {

std::string debug_string(const PlatformEvent& e) {
  return std::visit(base::Overloaded{
                        [](PlatformEvent::Quit) { return std::string("Quit"); },
                        [](PlatformEvent::Back) { return std::string("Back"); },
                        [](PlatformEvent::FunctionKey c) { return fmt::format("FunctionKey({})", c.n); },
                        [](PlatformEvent::KeyDown c) { return fmt::format("KeyDown({})", c.scancode); },
                        [](PlatformEvent::PadButton c) { return fmt::format("PadButton({})", c.button); },
                        [](PlatformEvent::Click c) { return fmt::format("Click({}, {})", c.x, c.y); },
                    },
                    e.kind);
}

std::optional<std::uint8_t> function_key_number(std::uint32_t keycode) {
  constexpr std::uint32_t kF1 = 0x4000003A;
  constexpr std::uint32_t kF12 = 0x40000045;
  // Example: 0x4000003A gives 1 and 0x40000045 gives 12.
  if (keycode < kF1 || keycode > kF12) return std::nullopt;
  return static_cast<std::uint8_t>(keycode - kF1 + 1);
}

ButtonSet held_buttons_from(const KeyMap& keys, const PadMap& pads, const InputState& state) {
  ButtonSet set;
  for (const MapPair& pair : keys) {
    // A mapped scancode past the end of the key flags is skipped rather than read.
    if (pair.code < state.keys.size() && state.keys[pair.code])
      set.insert(Button{static_cast<std::uint8_t>(pair.button)});
  }
  // Without the gamepad subsystem neither pad buttons nor sticks are read, even if pads are
  // listed.
  if (state.gamepads_available) {
    for (const PadState& pad : state.pads) {
      for (const MapPair& pair : pads) {
        if (pair.code < pad.buttons.size() && pad.buttons[pair.code]) {
          set.insert(Button{static_cast<std::uint8_t>(pair.button)});
        }
      }
      set |= stick_buttons(pad.left_x, pad.left_y);
    }
  }
  // The touch pad yields to a named gamepad only while gamepads are available; any_named_pad alone
  // does not hide it.
  if (state.touch != nullptr && !(state.gamepads_available && state.any_named_pad)) {
    set |= touch_hit_test(*state.touch, state.touch_points);
  }
  return set;
}

}  // namespace platform
