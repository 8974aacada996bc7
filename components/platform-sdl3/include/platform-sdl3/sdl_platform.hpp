#pragma once

// The one platform backend: window and presentation, input, touch controls, audio and dialogs.
// Everything runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "platform-sdl3/audio.hpp"
#include "platform-sdl3/error.hpp"
#include "platform-sdl3/files.hpp"
#include "platform/buttons.hpp"
#include "platform/display.hpp"
#include "platform/input.hpp"
#include "platform/video.hpp"

namespace platform_sdl3 {

class SdlPlatform {
 public:
  // A window of frame size x scale showing a picture of frame_width x frame_height logical pixels.
  // At most one exists at a time.
  [[nodiscard]] static base::Expected<SdlPlatform, PlatformError> create(const std::string& title,
                                                                         std::size_t frame_width,
                                                                         std::size_t frame_height, std::uint32_t scale);
  SdlPlatform(SdlPlatform&&) noexcept;
  SdlPlatform& operator=(SdlPlatform&&) noexcept;
  ~SdlPlatform();

  // Window and presentation.
  // A square RGBA picture, side x side pixels of 4 bytes.
  [[nodiscard]] base::Expected<void, PlatformError> set_icon(std::span<const std::uint8_t> pixels, std::uint32_t side);
  [[nodiscard]] base::Expected<void, PlatformError> set_display(std::uint32_t scale, bool fullscreen,
                                                                platform::DisplayFilter filter);
  [[nodiscard]] base::Expected<void, PlatformError> update_presentation();
  // Draws a frame of the logical size or a whole multiple of it into the back buffer.
  [[nodiscard]] base::Expected<void, PlatformError> draw_frame(const platform::Frame& frame);
  // draw_frame, then shows the back buffer.
  [[nodiscard]] base::Expected<void, PlatformError> present(const platform::Frame& frame);
  // The back buffer as drawn, in output pixels (frame dumps and tests).
  [[nodiscard]] base::Expected<platform::Frame, PlatformError> read_output();

  // Input.
  std::vector<platform::PlatformEvent> poll_events();
  platform::ButtonSet held_buttons() const;
  std::vector<std::string> gamepad_names() const;
  bool any_gamepad_open() const;
  void set_key_bindings(std::span<const platform::Binding> bindings);
  void set_pad_bindings(std::span<const platform::Binding> bindings);

  // Touch controls. The enhanced flag decides, when they are turned on, whether the on-screen pad
  // has a fast-forward button.
  void set_enhanced(std::uint8_t enhanced);
  [[nodiscard]] base::Expected<void, PlatformError> set_touch_controls(bool on);
  // Percentages, as in the settings.
  void set_touch_style(std::uint8_t size, std::uint8_t opacity);

  // Sound.
  [[nodiscard]] base::Expected<AudioOutput, PlatformError> open_audio(std::uint32_t rate);

  // File dialogs: the chosen path arrives later on the returned channel, exactly one message.
  [[nodiscard]] base::Expected<DialogReceiver, PlatformError> open_file_dialog(
      std::span<const DialogFilter> filters, const std::optional<std::filesystem::path>& default_location);
  [[nodiscard]] base::Expected<DialogReceiver, PlatformError> save_file_dialog(
      std::span<const DialogFilter> filters, const std::optional<std::filesystem::path>& default_location);

  struct Impl;

 private:
  explicit SdlPlatform(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform_sdl3
