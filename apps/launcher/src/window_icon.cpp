/*
 * Draws the launcher's 128×128 RGBA window icon in memory and opens the SDL platform with it; an
 * icon the platform refuses is only reported on `err`, and the opened platform is still returned.
 */
#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "launcher/launch.hpp"

namespace launcher {

// A gold diamond with a dark core on a deep blue tile with rounded corners.
std::vector<std::uint8_t> window_icon() {
  // Four bytes per pixel in R, G, B, A order, all starting at zero, so the corner pixels skipped
  // below stay fully transparent.
  constexpr int kSide = 128;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide * kSide * 4), 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Distance outside the rounded square's inner rectangle, for the corners.
      const int cx = std::max({0, 16 - x, x - (kSide - 17)});
      const int cy = std::max({0, 16 - y, y - (kSide - 17)});
      // At (0,0), cx = cy = 16 and 512 > 256, so the corner is cut away.
      if (cx * cx + cy * cy > 16 * 16) continue;
      const int diamond = std::abs(x - 63) + std::abs(y - 63);
      std::uint8_t r = 16, g = 26, b = 58;
      // The rim covers three pixels along each edge, plus the corner ring where the squared
      // distance passes 13² = 169.
      if (cx * cx + cy * cy > 13 * 13 || x < 3 || y < 3 || x > kSide - 4 || y > kSide - 4) {
        r = 96, g = 120, b = 176;
      } else if (diamond <= 16) {
        r = 232, g = 236, b = 248;
      } else if (diamond <= 48) {
        r = 248, g = 208, b = 72;
      }
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kSide + x) * 4)];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    }
  }
  return pixels;
}

base::Expected<platform_sdl3::SdlPlatform, Error> open_platform(std::string_view title, std::size_t width,
                                                                std::size_t height, std::uint32_t scale,
                                                                std::ostream& err) {
  auto platform = platform_sdl3::SdlPlatform::create(std::string(title), width, height, scale);
  if (!platform) return base::Unexpected(Error::from(platform.error()));
  // 128 is the icon's side and matches kSide.
  if (auto icon = platform->set_icon(window_icon(), 128); !icon) {
    err << "Icon:       " << to_string(icon.error()) << '\n' << std::flush;
  }
  return std::move(*platform);
}

}  // namespace launcher
