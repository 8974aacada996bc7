#pragma once

// Post-processing of the finished game picture: a colour profile imitating a handheld's screen, a
// frame trail imitating a slow LCD, and the pixel-art upscalers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/video.hpp"

namespace screen_filters {

enum class ColorMode : std::uint8_t { Original = 0, Gba = 1, GbaSpFrontlit = 2, GbaSp = 3, Micro = 4, Ds = 5 };
enum class Trail : std::uint8_t { Off = 0, Mix = 1, Fade = 2 };
enum class Upscale : std::uint8_t { None = 0, Scale2x = 1, Scale3x = 2 };

// The value whose settings name equals the text exactly, else 255.
ColorMode color_mode_from_name(std::string_view text);
Trail trail_from_name(std::string_view text);
Upscale upscale_from_name(std::string_view text);
std::optional<std::string_view> color_mode_name(ColorMode mode);
std::optional<std::string_view> trail_name(Trail trail);
std::optional<std::string_view> upscale_name(Upscale upscale);

ColorMode cycle_color_mode(ColorMode mode, bool forward);
// 0, 1, 2 with wrap-around; any value above 1 counts as 2.
Trail cycle_trail(Trail trail, bool forward);

inline constexpr std::size_t kColorTableSize = 32768;

// Indexed by the top five bits of each channel: (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3).
struct ColorTable {
  std::vector<platform::Rgb> entries;
  const platform::Rgb& operator[](platform::Rgb c) const {
    return entries[static_cast<std::size_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3))];
  }
};

// The table of profiles 1..5; nothing for every other value.
std::optional<ColorTable> build_color_table(ColorMode mode);

class ScreenFilter {
 public:
  // Builds the colour table once.
  ScreenFilter(ColorMode color, Trail trail, Upscale upscale);

  // The colour profile, then the trail.
  void apply(platform::Frame& frame);
  // Mixes with the previous picture (the mean rounded up); the first frame, and the first of a
  // new size, pass unchanged.
  void blend_trail(platform::Frame& frame);
  // The 2x or 3x picture, or nothing when upscaling is off (show the frame itself).
  std::optional<platform::Frame> upscale(const platform::Frame& frame) const;
  // The same picture written into `out` (resized to fit, so a reused frame costs no allocation);
  // false, leaving `out` alone, when upscaling is off.
  bool upscale_into(const platform::Frame& frame, platform::Frame& out) const;

 private:
  std::vector<platform::Rgb> previous_;
  Trail trail_;
  std::optional<ColorTable> table_;
  // The table again, as 0x00BBGGRR words indexed by a packed pixel's top five bits per channel
  // (red lowest), so a pixel is looked up without unpacking it.
  std::vector<std::uint32_t> packed_table_;
  Upscale upscale_;
};

}  // namespace screen_filters
