#pragma once

// The twelve virtual buttons, the held-button mask and the user's key and pad bindings. Key names
// are the backend's scancode names and pad names its gamepad button strings, so the backend does
// the name lookups and hands them in here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Button {
  std::uint8_t value = 255;

  // The number whose settings name equals the text exactly (lower case, no trimming), else 255.
  static Button from_name(std::string_view text);
  // The settings name, or nothing for 255 and other numbers without one.
  std::optional<std::string_view> name() const;

  friend constexpr bool operator==(Button, Button) = default;
};

namespace buttons {
inline constexpr Button up{0};
inline constexpr Button down{1};
inline constexpr Button left{2};
inline constexpr Button right{3};
inline constexpr Button a{4};
inline constexpr Button b{5};
inline constexpr Button start{6};
inline constexpr Button select{7};
inline constexpr Button l{8};
inline constexpr Button r{9};
inline constexpr Button fast_forward{10};
inline constexpr Button mute{11};
inline constexpr Button none{255};
}  // namespace buttons

// Bit n set while button n is held; the game sees bits 0 to 9 only.
struct ButtonSet {
  std::uint32_t bits = 0;

  static constexpr std::uint32_t kGameMask = 0x3FF;

  constexpr bool contains(Button b) const { return b.value < 32 && (bits >> b.value & 1u) != 0; }
  constexpr void insert(Button b) {
    if (b.value < 32) bits |= 1u << b.value;
  }
  constexpr ButtonSet game() const { return ButtonSet{bits & kGameMask}; }
  constexpr ButtonSet& operator|=(ButtonSet o) {
    bits |= o.bits;
    return *this;
  }
  friend constexpr ButtonSet operator|(ButtonSet x, ButtonSet y) { return ButtonSet{x.bits | y.bits}; }
  friend constexpr bool operator==(ButtonSet, ButtonSet) = default;
};

// One "key." or "pad." line of the settings: a button and a scancode name or pad button string.
struct Binding {
  Button button;
  std::string name;
  friend bool operator==(const Binding&, const Binding&) = default;
};

// (backend key or pad button number, button number)
struct MapPair {
  std::uint32_t code = 0;
  std::uint32_t button = 0;
  friend constexpr bool operator==(MapPair, MapPair) = default;
};
using KeyMap = std::vector<MapPair>;
using PadMap = std::vector<MapPair>;

struct DefaultBinding {
  std::uint32_t code;
  std::string_view name;
  Button button;
};

inline constexpr std::array<DefaultBinding, 12> kDefaultKeys{{
    {82, "Up", buttons::up},
    {81, "Down", buttons::down},
    {80, "Left", buttons::left},
    {79, "Right", buttons::right},
    {27, "X", buttons::a},
    {29, "Z", buttons::b},
    {40, "Return", buttons::start},
    {42, "Backspace", buttons::select},
    {4, "A", buttons::l},
    {22, "S", buttons::r},
    {44, "Space", buttons::fast_forward},
    {16, "M", buttons::mute},
}};

// The right face button is A and the bottom one B; there is no pad button for mute.
inline constexpr std::array<DefaultBinding, 11> kDefaultPadButtons{{
    {11, "dpup", buttons::up},
    {12, "dpdown", buttons::down},
    {13, "dpleft", buttons::left},
    {14, "dpright", buttons::right},
    {1, "b", buttons::a},
    {0, "a", buttons::b},
    {9, "leftshoulder", buttons::l},
    {10, "rightshoulder", buttons::r},
    {6, "start", buttons::start},
    {4, "back", buttons::select},
    {8, "rightstick", buttons::fast_forward},
}};

// Answers the backend's number for a name, or nothing when the backend does not know it.
using NameLookup = std::function<std::optional<std::uint32_t>(std::string_view)>;

// The default pairs in order; a pair takes the code of the first binding of its button when the
// lookup accepts that binding's name (a name holding a NUL is never accepted). Later bindings of
// the same button and bindings of buttons without a default pair are ignored.
std::vector<MapPair> map_from_bindings(std::span<const DefaultBinding> defaults, std::span<const Binding> bindings,
                                       const NameLookup& lookup);

// The text shown for a pad binding: "a" is "South", "dpup" "D-Up", ...; other strings as they are.
std::string pad_button_label(std::string_view pad_string);

// Left stick to directions: beyond +-16000 on an axis (exclusive) sets that direction.
inline constexpr std::int32_t kStickThreshold = 16000;
ButtonSet stick_buttons(std::int16_t x, std::int16_t y);

}  // namespace platform
