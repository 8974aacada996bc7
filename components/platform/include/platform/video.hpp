#pragma once

// The picture every renderer draws into and the backend shows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};
static_assert(sizeof(Rgb) == 3, "a row of pixels must be exactly 3 x width bytes");

inline constexpr std::size_t kScreenWidth = 240;
inline constexpr std::size_t kScreenHeight = 160;

// Row-major pixels, top row first; pixel (x, y) is pixels[y * width + x]. Renderers index the
// pixels directly and keep their writes inside the picture themselves.
struct Frame {
  std::vector<Rgb> pixels;
  std::size_t width = 0;
  std::size_t height = 0;

  Frame() = default;
  Frame(std::size_t width, std::size_t height, Rgb colour);

  Rgb& at(std::size_t x, std::size_t y) { return pixels[y * width + x]; }
  const Rgb& at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }

  void fill(Rgb colour);
  // Red, green, blue bytes of every pixel in order (an RGB24 texture or a PPM body).
  std::vector<std::uint8_t> to_rgb24() const;
  // Towards black in 16 steps: every channel becomes (c * (16 - level)) >> 4; 0 changes nothing,
  // 16 or more gives black.
  void darken(std::uint8_t level);
  // Towards white on the handheld's 32-step scale: each channel's 5-bit value u = c >> 3 becomes
  // u + ((31 - u) * d) >> 4 with d the level capped at 16, widened back as (u << 3) | (u >> 2).
  // 0 changes nothing, 16 or more gives white.
  void brighten(std::uint8_t level);

  friend bool operator==(const Frame&, const Frame&) = default;
};

// A binary PPM of the frame: "P6", width, height, 255, then the pixels as red, green, blue bytes.
std::vector<std::uint8_t> encode_ppm(const Frame& frame);

}  // namespace platform
