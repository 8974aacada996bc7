/*
 * Converts button bindings between the names stored for them and SDL's scancodes and gamepad
 * buttons. The default_* functions name each entry of the platform's default tables with SDL's own
 * names. The *_map_from_bindings functions hand those tables, the bindings and a name lookup to
 * platform::map_from_bindings; each lookup gives nullopt for any name SDL does not know.
 * scancode_name and pad_button_name range-check an index before asking SDL.
 */
#include "platform-sdl3/bindings.hpp"

#include <SDL3/SDL.h>

namespace platform_sdl3 {
namespace {

std::optional<std::uint32_t> scancode_from_name(std::string_view name) {
  // SDL wants a NUL-terminated name, which a string_view need not be.
  const std::string text(name);
  const SDL_Scancode code = SDL_GetScancodeFromName(text.c_str());
  if (code == SDL_SCANCODE_UNKNOWN) return std::nullopt;
  return static_cast<std::uint32_t>(code);
}

std::optional<std::uint32_t> pad_button_from_name(std::string_view name) {
  const std::string text(name);
  const int button = SDL_GetGamepadButtonFromString(text.c_str());
  if (button < 0 || button >= SDL_GAMEPAD_BUTTON_COUNT) return std::nullopt;
  return static_cast<std::uint32_t>(button);
}

}  // namespace

std::vector<platform::Binding> default_key_bindings() {
  std::vector<platform::Binding> out;
  for (const auto& d : platform::kDefaultKeys) {
    out.push_back({d.button, SDL_GetScancodeName(static_cast<SDL_Scancode>(d.code))});
  }
  return out;
}

std::vector<platform::Binding> default_pad_bindings() {
  std::vector<platform::Binding> out;
  for (const auto& d : platform::kDefaultPadButtons) {
    const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(d.code));
    out.push_back({d.button, name != nullptr ? name : ""});
  }
  return out;
}

platform::KeyMap key_map_from_bindings(std::span<const platform::Binding> bindings) {
  return platform::map_from_bindings(platform::kDefaultKeys, bindings, scancode_from_name);
}

platform::PadMap pad_map_from_bindings(std::span<const platform::Binding> bindings) {
  return platform::map_from_bindings(platform::kDefaultPadButtons, bindings, pad_button_from_name);
}

std::optional<std::string> scancode_name(std::int32_t scancode) {
  if (scancode < 0 || scancode >= SDL_SCANCODE_COUNT) return std::nullopt;
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  // A scancode SDL cannot name counts as absent; pad_button_name below instead returns an empty
  // string for such a button.
  if (name == nullptr || *name == '\0') return std::nullopt;
  return std::string(name);
}

std::optional<std::string> pad_button_name(std::int32_t index) {
  if (index < 0 || index >= SDL_GAMEPAD_BUTTON_COUNT) return std::nullopt;
  const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(index));
  return std::string(name != nullptr ? name : "");
}

}  // namespace platform_sdl3
