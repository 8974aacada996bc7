#pragma once

// Headless SDL for tests: the offscreen video driver with the software renderer and the dummy
// audio driver, and a temporary folder per test.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform-sdl3/sdl_platform.hpp"

namespace testing_support {

inline void use_headless_drivers() {
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // The window surface in plain memory, not through a GPU renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
}

inline platform_sdl3::SdlPlatform make_platform(std::size_t w, std::size_t h, std::uint32_t scale) {
  use_headless_drivers();
  auto p = platform_sdl3::SdlPlatform::create("test", w, h, scale);
  if (!p) ADD_FAILURE() << platform_sdl3::to_string(p.error());
  return std::move(p).value();
}

// The backend's window (there is only one).
inline SDL_Window* only_window() {
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  SDL_Window* w = count > 0 ? windows[0] : nullptr;
  SDL_free(windows);
  return w;
}

// Success, or the failure with the backend's message.
template <typename T>
::testing::AssertionResult ok(const base::Expected<T, platform_sdl3::PlatformError>& r) {
  if (r) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << platform_sdl3::to_string(r.error());
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "platform-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
