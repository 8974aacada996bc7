#pragma once

// What the backend reports per poll, and the held buttons computed from the input devices' state.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/buttons.hpp"
#include "platform/touch.hpp"

namespace platform {

struct PlatformEvent {
  struct Quit {
    friend constexpr bool operator==(Quit, Quit) = default;
  };
  // Escape or the system's back key.
  struct Back {
    friend constexpr bool operator==(Back, Back) = default;
  };
  struct FunctionKey {
    std::uint8_t n;  // 1..12
    friend constexpr bool operator==(FunctionKey, FunctionKey) = default;
  };
  struct KeyDown {
    std::int32_t scancode;
    friend constexpr bool operator==(KeyDown, KeyDown) = default;
  };
  struct PadButton {
    std::uint32_t button;
    friend constexpr bool operator==(PadButton, PadButton) = default;
  };
  // In logical picture pixels; outside the picture for a click in the bars.
  struct Click {
    std::int32_t x;
    std::int32_t y;
    friend constexpr bool operator==(Click, Click) = default;
  };
  using Kind = std::variant<Quit, Back, FunctionKey, KeyDown, PadButton, Click>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> PlatformEvent(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const PlatformEvent&, const PlatformEvent&) = default;
};
std::string debug_string(const PlatformEvent& e);

// 1..12 for the keycodes of F1..F12 (0x4000003A..0x40000045), else nothing.
std::optional<std::uint8_t> function_key_number(std::uint32_t keycode);

inline constexpr std::size_t kPadButtonCount = 26;

// One open gamepad's buttons (by the backend's pad button number) and left stick.
struct PadState {
  std::array<bool, kPadButtonCount> buttons{};
  std::int16_t left_x = 0;
  std::int16_t left_y = 0;
};

struct InputState {
  std::span<const bool> keys;          // down flags indexed by scancode
  bool gamepads_available = false;     // the gamepad subsystem is running
  std::span<const PadState> pads;      // every open gamepad
  bool any_named_pad = false;          // an open gamepad has a name: the touch pad is hidden
  const TouchLayout* touch = nullptr;  // the on-screen pad, when touch controls are on
  std::span<const TouchPos> touch_points;
};

// Keys through the key map, every pad through the pad map plus its left stick, and the on-screen
// pad unless a named gamepad is open.
ButtonSet held_buttons_from(const KeyMap& keys, const PadMap& pads, const InputState& state);

}  // namespace platform
