#pragma once

// The settings pages' tables: which option rows each page lists, the display presets, the controls
// page's positions and the buttons' labels.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/front/front_state.hpp"

namespace launcher {

// Option rows by id: 0 keyboard, 1 gamepad, 2 window scale, 3 fullscreen, 4 display page, 5 preset,
// 6 filter, 7 upscaler, 8 colours, 9 trail, 10 volume, 11 pad size, 12 pad opacity, 13 saves page,
// 14 back.
inline constexpr std::array<std::uint8_t, 8> kOptionsRows = {0, 1, 2, 3, 4, 10, 13, 14};
inline constexpr std::array<std::uint8_t, 6> kDisplayRows = {5, 6, 7, 8, 9, 14};
inline constexpr std::size_t kOptionsRowOfDisplay = 4;
inline constexpr std::size_t kOptionsRowOfSaves = 6;

// The label key of an option row id.
std::string_view option_label_key(std::uint8_t id);

// Four display values set together.
struct DisplayPreset {
  screen_filters::Upscale upscale;
  screen_filters::Trail trail;
  screen_filters::ColorMode color;
  platform::DisplayFilter filter;
  std::string_view name_key;
};
extern const std::array<DisplayPreset, 8> kDisplayPresets;

// The preset the state's four display values form, if any.
std::optional<std::size_t> display_preset(const FrontState& state);

// The controls page: 12 binding positions in two columns of six, then Defaults and Back.
inline constexpr std::uint64_t kControlsDefaults = 12;
inline constexpr std::uint64_t kControlsBack = 13;
inline constexpr std::uint8_t kKeyboard = 0;
inline constexpr std::uint8_t kGamepad = 1;

// The device's bindings: the keyboard's 12 or the gamepad's 11.
const std::vector<platform::Binding>& device_bindings(const FrontState& state, std::uint8_t device);
std::vector<platform::Binding> default_bindings(std::uint8_t device);

// "Up", "Down", "Left", "Right" through the state's texts; "A" to "MUTE" as they are.
std::string button_label(const FrontState& state, platform::Button button);

// The button a controls position stands for: the binding there, or MUTE past the list's end.
platform::Button button_at(const FrontState& state, std::uint8_t device, std::uint64_t position);

}  // namespace launcher
