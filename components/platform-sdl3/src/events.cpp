// Events, keyboard, gamepads with hot-plug, and held buttons.

#include <cmath>
#include <limits>

#include "platform-sdl3/bindings.hpp"
#include "platform_impl.hpp"

namespace platform_sdl3 {
namespace {

// Rounded down and saturated; 0 for a value that is not a number.
std::int32_t to_pixel(float v) {
  // Example: 12.7 gives 12, -0.5 gives -1, and 3e9 gives the int32 maximum.
  if (std::isnan(v)) return 0;
  // Working in double keeps the comparisons exact, since the int32 limits convert to double
  // without rounding.
  const double d = std::floor(static_cast<double>(v));
  if (d <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (d >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(d);
}

}  // namespace

// When the gamepad subsystem will not start, gamepads stays empty and every pad path below is
// skipped; pads that fail to open are left out.
void SdlPlatform::Impl::open_gamepads() {
  Subsystem sub(SDL_INIT_GAMEPAD);
  if (!sub.ok()) return;
  GamepadState state;
  state.subsystem = std::move(sub);
  int count = 0;
  SDL_JoystickID* ids = SDL_GetGamepads(&count);
  if (ids != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (SDL_Gamepad* pad = SDL_OpenGamepad(ids[i])) state.pads.emplace_back(pad);
    }
    SDL_free(ids);
  }
  // Pad bindings start from the defaults until set_pad_bindings replaces them.
  for (const auto& d : platform::kDefaultPadButtons) state.pad_map.push_back({d.code, d.button.value});
  gamepads = std::move(state);
}

// An id already open is ignored, so a second added event for the same pad does not open it twice.
void SdlPlatform::Impl::add_gamepad(SDL_JoystickID id) {
  auto& pads = gamepads->pads;
  for (const GamepadPtr& pad : pads) {
    if (SDL_GetGamepadID(pad.get()) == id) return;
  }
  if (SDL_Gamepad* pad = SDL_OpenGamepad(id)) pads.emplace_back(pad);
}

void SdlPlatform::Impl::remove_gamepad(SDL_JoystickID id) {
  // A pad whose id cannot be read (0) is kept.
  std::erase_if(gamepads->pads, [id](const GamepadPtr& pad) { return SDL_GetGamepadID(pad.get()) == id; });
}

std::optional<platform::PlatformEvent> SdlPlatform::Impl::translate_event(SDL_Event& event) {
  using platform::PlatformEvent;
  switch (event.type) {
    case SDL_EVENT_QUIT:
      return PlatformEvent::Quit{};
    case SDL_EVENT_WILL_ENTER_BACKGROUND:
      // Touch points are dropped on going to the background, and no event is produced.
      if (touch) touch->points.clear();
      return std::nullopt;
    case SDL_EVENT_KEY_DOWN: {
      // Held-key repeats and keys with no keycode produce nothing.
      if (event.key.key == SDLK_UNKNOWN || event.key.repeat) return std::nullopt;
      // Escape and the AC Back key both mean Back, and are checked before function keys.
      if (event.key.key == SDLK_ESCAPE || event.key.key == SDLK_AC_BACK) return PlatformEvent::Back{};
      if (const auto n = platform::function_key_number(event.key.key)) return PlatformEvent::FunctionKey{*n};
      // Unknown (0) is one of the backend's scancodes too, though it has no name.
      const auto scancode = static_cast<std::int32_t>(event.key.scancode);
      // Any other scancode without an SDL name is dropped, so every KeyDown carries a scancode
      // that scancode_name can name, or 0.
      if (scancode != SDL_SCANCODE_UNKNOWN && !scancode_name(scancode)) return std::nullopt;
      return PlatformEvent::KeyDown{scancode};
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
      // Only the left button clicks, and none do while the touch overlay is on, which reads
      // fingers instead.
      if (event.button.button != SDL_BUTTON_LEFT || touch) return std::nullopt;
      // Turns window coordinates into the renderer's logical ones; a failed conversion drops the
      // click.
      if (!SDL_ConvertEventToRenderCoordinates(renderer.get(), &event)) return std::nullopt;
      if (event.type != SDL_EVENT_MOUSE_BUTTON_DOWN) return std::nullopt;
      return PlatformEvent::Click{to_pixel(event.button.x), to_pixel(event.button.y)};
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      return PlatformEvent::PadButton{event.gbutton.button};
    case SDL_EVENT_GAMEPAD_ADDED:
      if (gamepads) add_gamepad(event.gdevice.which);
      return std::nullopt;
    case SDL_EVENT_GAMEPAD_REMOVED:
      if (gamepads) remove_gamepad(event.gdevice.which);
      return std::nullopt;
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_MOTION:
      if (touch) {
        // Finger positions arrive as fractions from 0 to 1 and are scaled by the output size: x
        // 0.5 on a 1280-wide output is 640.
        const platform::TouchPos pos{event.tfinger.x * static_cast<float>(touch->output_w),
                                     event.tfinger.y * static_cast<float>(touch->output_h)};
        platform::track_touch_point(touch->points, event.tfinger.fingerID, true, pos);
      }
      return std::nullopt;
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_CANCELED:
      if (touch) platform::track_touch_point(touch->points, event.tfinger.fingerID, false, {});
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::vector<platform::PlatformEvent> SdlPlatform::poll_events() {
  // Touch tracking is told a new poll begins before any finger event of this poll is tracked.
  if (impl_->touch) impl_->touch->points.start_poll();
  std::vector<SDL_Event> pending;
  SDL_Event event;
  while (SDL_PollEvent(&event)) pending.push_back(event);
  std::vector<platform::PlatformEvent> out;
  for (SDL_Event& e : pending) {
    // Events that translate to nothing, such as hot-plug and finger events, add no entry.
    if (auto translated = impl_->translate_event(e)) out.push_back(*translated);
  }
  return out;
}

platform::ButtonSet SdlPlatform::held_buttons() const {
  const Impl& s = *impl_;
  int key_count = 0;
  // SDL's array is indexed by scancode; if it is null, the keys span is empty.
  const bool* keys = SDL_GetKeyboardState(&key_count);
  std::vector<platform::PadState> pads;
  if (s.gamepads) {
    for (const GamepadPtr& pad : s.gamepads->pads) {
      platform::PadState state;
      for (std::size_t b = 0; b < platform::kPadButtonCount; ++b) {
        state.buttons[b] = SDL_GetGamepadButton(pad.get(), static_cast<SDL_GamepadButton>(b));
      }
      state.left_x = SDL_GetGamepadAxis(pad.get(), SDL_GAMEPAD_AXIS_LEFTX);
      state.left_y = SDL_GetGamepadAxis(pad.get(), SDL_GAMEPAD_AXIS_LEFTY);
      pads.push_back(state);
    }
  }
  std::vector<platform::TouchPos> touches;
  if (s.touch) touches = platform::active_touch_points(s.touch->points);
  const platform::InputState state{
      .keys = std::span<const bool>(keys, keys != nullptr ? static_cast<std::size_t>(key_count) : 0),
      .gamepads_available = s.gamepads.has_value(),
      .pads = pads,
      .any_named_pad = any_gamepad_open(),
      .touch = s.touch ? &s.touch->layout : nullptr,
      .touch_points = touches,
  };
  // Without a gamepad subsystem an empty map is passed, so the call still gets a map to read.
  static const platform::PadMap no_pads;
  return platform::held_buttons_from(s.key_map, s.gamepads ? s.gamepads->pad_map : no_pads, state);
}

std::vector<std::string> SdlPlatform::gamepad_names() const {
  std::vector<std::string> names;
  if (!impl_->gamepads) return names;
  for (const GamepadPtr& pad : impl_->gamepads->pads) {
    const char* name = SDL_GetGamepadName(pad.get());
    // Pads without a name are left out, so any_gamepad_open is false when every open pad is
    // nameless.
    if (name != nullptr && *name != '\0') names.emplace_back(name);
  }
  return names;
}

bool SdlPlatform::any_gamepad_open() const { return !gamepad_names().empty(); }

void SdlPlatform::set_key_bindings(std::span<const platform::Binding> bindings) {
  impl_->key_map = key_map_from_bindings(bindings);
}

void SdlPlatform::set_pad_bindings(std::span<const platform::Binding> bindings) {
  // Without a gamepad subsystem the bindings are not stored anywhere.
  if (impl_->gamepads) impl_->gamepads->pad_map = pad_map_from_bindings(bindings);
}

}  // namespace platform_sdl3
