#pragma once

// Owning handles for SDL objects and the turning of SDL failures into PlatformError.

#include <SDL3/SDL.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "base/expected.hpp"
#include "base/fatal.hpp"
#include "platform-sdl3/error.hpp"

namespace platform_sdl3 {

template <auto Destroy>
struct SdlDeleter {
  template <typename T>
  void operator()(T* p) const {
    Destroy(p);
  }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_DestroyTexture>>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter<SDL_DestroySurface>>;
using GamepadPtr = std::unique_ptr<SDL_Gamepad, SdlDeleter<SDL_CloseGamepad>>;
using AudioStreamPtr = std::unique_ptr<SDL_AudioStream, SdlDeleter<SDL_DestroyAudioStream>>;

// SDL's text for the last failure.
inline PlatformError sdl_error() { return PlatformError::backend(SDL_GetError()); }
inline base::Unexpected<PlatformError> sdl_failure() { return base::Unexpected<PlatformError>(sdl_error()); }
inline base::Unexpected<PlatformError> failure(std::string message) {
  return base::Unexpected<PlatformError>(PlatformError::backend(std::move(message)));
}

// Calls that cannot fail with a valid renderer stop the program when they do.
inline void must(bool ok) {
  if (!ok) base::fatal(SDL_GetError());
}

// One reference to an SDL subsystem; SDL shuts down when the last one is released.
class Subsystem {
 public:
  Subsystem() = default;
  // Starts (or counts another user of) the subsystem; check ok().
  explicit Subsystem(SDL_InitFlags flags) : flags_(SDL_InitSubSystem(flags) ? flags : 0) {}
  Subsystem(Subsystem&& o) noexcept : flags_(std::exchange(o.flags_, 0)) {}
  Subsystem& operator=(Subsystem&& o) noexcept {
    if (this != &o) {
      release();
      flags_ = std::exchange(o.flags_, 0);
    }
    return *this;
  }
  ~Subsystem() { release(); }
  bool ok() const { return flags_ != 0; }

 private:
  void release() {
    if (flags_ == 0) return;
    SDL_QuitSubSystem(flags_);
    flags_ = 0;
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
  SDL_InitFlags flags_ = 0;
};

// Dimensions handed to SDL are 32-bit.
inline base::Expected<int, PlatformError> checked_dimension(std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    return failure(fmt::format("dimension {} is too large", value));
  }
  return static_cast<int>(static_cast<std::uint32_t>(value));
}

}  // namespace platform_sdl3
