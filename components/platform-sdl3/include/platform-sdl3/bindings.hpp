#pragma once

// Bindings as the backend names keys and pad buttons.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/buttons.hpp"

namespace platform_sdl3 {

// The default bindings in table order, named by the backend's scancode names and pad strings.
std::vector<platform::Binding> default_key_bindings();
std::vector<platform::Binding> default_pad_bindings();

// The 12 default key pairs or 11 default pad pairs, each replaced by its button's first binding
// when the backend knows that binding's name.
platform::KeyMap key_map_from_bindings(std::span<const platform::Binding> bindings);
platform::PadMap pad_map_from_bindings(std::span<const platform::Binding> bindings);

// The name of a defined scancode; nothing for negative, undefined or unnamed ones.
std::optional<std::string> scancode_name(std::int32_t scancode);
// The pad string of a button 0..25 (empty text when it has none); nothing otherwise.
std::optional<std::string> pad_button_name(std::int32_t index);

}  // namespace platform_sdl3
