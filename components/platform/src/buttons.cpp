/*
 * Turns button names, rebindings, gamepad button strings and stick positions into the platform's
 * button values and maps. A button's value is its index in kButtonNames, and both name lookups run
 * over that one table.
 */
#include "platform/buttons.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

// The order fixes each button's value: "a" is 4, "fast-forward" is 10, "mute" is 11, so reordering
// renumbers every button.
constexpr std::array<std::string_view, 12> kButtonNames{"up",     "down", "left", "right",        "a",   "b", "start",
                                                        "select", "l",    "r",    "fast-forward", "mute"};

// A pad string not listed here gets no label and is shown as given.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kPadLabels{{
    {"a", "South"},
    {"b", "East"},
    {"x", "West"},
    {"y", "North"},
    {"back", "Back"},
    {"guide", "Guide"},
    {"start", "Start"},
    {"dpup", "D-Up"},
    {"dpdown", "D-Down"},
    {"dpleft", "D-Left"},
    {"dpright", "D-Right"},
    {"leftstick", "LS"},
    {"rightstick", "RS"},
    {"leftshoulder", "LB"},
    {"rightshoulder", "RB"},
}};

}  // namespace

// Exact, case-sensitive match; any other text gives buttons::none.
Button Button::from_name(std::string_view text) {
  for (std::size_t i = 0; i < kButtonNames.size(); ++i) {
    if (kButtonNames[i] == text) return Button{static_cast<std::uint8_t>(i)};
  }
  return buttons::none;
}

std::optional<std::string_view> Button::name() const {
  if (value >= kButtonNames.size()) return std::nullopt;
  return kButtonNames[value];
}

// Gives one pair per default, in the defaults' order. Only the first binding for a button is used,
// so later duplicates are ignored. The default code stays when there is no binding, when the name
// holds a NUL byte, or when lookup finds nothing.
std::vector<MapPair> map_from_bindings(std::span<const DefaultBinding> defaults, std::span<const Binding> bindings,
                                       const NameLookup& lookup) {
  std::vector<MapPair> map;
  map.reserve(defaults.size());
  for (const DefaultBinding& d : defaults) {
    MapPair pair{d.code, d.button.value};
    const auto first =
        std::find_if(bindings.begin(), bindings.end(), [&](const Binding& b) { return b.button == d.button; });
    if (first != bindings.end() && first->name.find('\0') == std::string::npos) {
      if (const auto code = lookup(first->name)) pair.code = *code;
    }
    map.push_back(pair);
  }
  return map;
}

std::string pad_button_label(std::string_view pad_string) {
  for (const auto& [string, label] : kPadLabels) {
    if (string == pad_string) return std::string(label);
  }
  return std::string(pad_string);
}

// The comparisons are strict, so a value exactly at the threshold presses nothing. Both axes can
// fire together for a diagonal, and negative y means up.
ButtonSet stick_buttons(std::int16_t x, std::int16_t y) {
  ButtonSet set;
  if (x < -kStickThreshold) set.insert(buttons::left);
  if (x > kStickThreshold) set.insert(buttons::right);
  if (y < -kStickThreshold) set.insert(buttons::up);
  if (y > kStickThreshold) set.insert(buttons::down);
  return set;
}

}  // namespace platform
