#pragma once

// The backend's state, shared by its source files.

#include <optional>
#include <vector>

#include "platform-sdl3/sdl_platform.hpp"
#include "platform/touch.hpp"
#include "sdl_common.hpp"

namespace platform_sdl3 {

struct GamepadState {
  std::vector<GamepadPtr> pads;  // in the order they were opened
  platform::PadMap pad_map;
  Subsystem subsystem;
};

struct SdlPlatform::Impl {
  Subsystem video;
  WindowPtr window;
  RendererPtr renderer;
  // The streaming texture frames are uploaded to, kept while their size stays the same.
  TexturePtr frame_texture;
  int texture_width = 0;
  int texture_height = 0;
  bool owns_event_pump = false;
  platform::KeyMap key_map;
  std::optional<GamepadState> gamepads;  // absent when the gamepad subsystem would not start
  std::optional<platform::TouchOverlay> touch;
  float touch_size = 1.0f;
  float touch_opacity = 1.0f;
  std::size_t frame_width = 0;
  std::size_t frame_height = 0;
  std::uint8_t enhanced = 0;
  platform::DisplayFilter filter = platform::DisplayFilter::Sharp;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  // events.cpp
  void open_gamepads();
  void add_gamepad(SDL_JoystickID id);
  void remove_gamepad(SDL_JoystickID id);
  std::optional<platform::PlatformEvent> translate_event(SDL_Event& event);

  // touch_draw.cpp
  base::Expected<void, PlatformError> draw_touch_overlay(platform::ButtonSet held);

  // window.cpp
  // The renderer's output in pixels.
  std::pair<std::uint32_t, std::uint32_t> output_size() const;
  base::Expected<void, PlatformError> draw_overlay_in_output_pixels(const platform::OverlayParams& params);
  base::Expected<void, PlatformError> draw_filter_overlay(const platform::OverlayParams& params,
                                                          const platform::FRect& picture, float unit_scale);
};

}  // namespace platform_sdl3
