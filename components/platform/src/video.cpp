#include "platform/video.hpp"

#include <algorithm>

namespace platform {

Frame::Frame(std::size_t w, std::size_t h, Rgb colour) : pixels(w * h, colour), width(w), height(h) {}

void Frame::fill(Rgb colour) { std::fill(pixels.begin(), pixels.end(), colour); }

std::vector<std::uint8_t> Frame::to_rgb24() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pixels.size() * 3);
  for (const Rgb& p : pixels) {
    bytes.push_back(p.r);
    bytes.push_back(p.g);
    bytes.push_back(p.b);
  }
  return bytes;
}

void Frame::darken(std::uint8_t level) {
  if (level == 0) return;
  const unsigned factor = level > 16 ? 0u : 16u - level;
  auto scale = [factor](std::uint8_t c) { return static_cast<std::uint8_t>((c * factor) >> 4); };
  for (Rgb& p : pixels) p = Rgb{scale(p.r), scale(p.g), scale(p.b)};
}

}  // namespace platform
