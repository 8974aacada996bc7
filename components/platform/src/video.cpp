#include "platform/video.hpp"

#include <algorithm>
#include <cstring>
#include <string>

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

std::vector<std::uint8_t> encode_ppm(const Frame& frame) {
  const std::string head = "P6\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  const std::vector<std::uint8_t> body = frame.to_rgb24();
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

void Frame::darken(std::uint8_t level) {
  if (level == 0) return;
  const unsigned factor = level > 16 ? 0u : 16u - level;
  auto scale = [factor](std::uint8_t c) { return static_cast<std::uint8_t>((c * factor) >> 4); };
  for (Rgb& p : pixels) p = Rgb{scale(p.r), scale(p.g), scale(p.b)};
}

namespace {

// One channel on the 32-step scale; the vector loop below must give exactly this.
constexpr std::uint8_t brighten_channel(std::uint8_t c, unsigned level) noexcept {
  const unsigned u = c >> 3;
  const unsigned v = u + (((31 - u) * level) >> 4);
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

constexpr std::size_t kLanes = 16;
using Bytes16 = std::uint8_t __attribute__((vector_size(kLanes)));
using Words16 = std::uint16_t __attribute__((vector_size(2 * kLanes)));

// Sixteen channels at once, in 16-bit lanes so that (31 - u) * level cannot overflow.
void brighten_block(std::uint8_t* bytes, std::uint16_t level) noexcept {
  Bytes16 in;
  std::memcpy(&in, bytes, kLanes);
  const Words16 u = __builtin_convertvector(in, Words16) >> 3;
  const Words16 v = u + (((31 - u) * level) >> 4);
  const Bytes16 out = __builtin_convertvector((v << 3) | (v >> 2), Bytes16);
  std::memcpy(bytes, &out, kLanes);
}

}  // namespace

void Frame::brighten(std::uint8_t level) {
  if (level == 0) return;
  const std::uint16_t d = std::min<std::uint16_t>(level, 16);
  // Rgb is three packed bytes, so each row is one run of 3 x width channels.
  const std::size_t row_bytes = 3 * width;
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels.data());
  for (std::size_t row = 0; row < height; ++row) {
    std::uint8_t* line = bytes + row * row_bytes;
    std::size_t i = 0;
    for (; i + kLanes <= row_bytes; i += kLanes) brighten_block(line + i, d);
    for (; i < row_bytes; ++i) line[i] = brighten_channel(line[i], d);
  }
}

}  // namespace platform
