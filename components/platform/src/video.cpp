#include "platform/video.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {

Frame::Frame(std::size_t w, std::size_t h, Rgb colour) : pixels(w * h, colour), width(w), height(h) {}

void Frame::fill(Rgb colour) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels.data());
  const std::size_t total = 3 * pixels.size();
  if (total == 0) return;
  if (colour.r == colour.g && colour.g == colour.b) {
    std::memset(bytes, colour.r, total);
    return;
  }
  // A few pixels by hand, then the filled start copied onward in growing blocks: the pattern
  // repeats every three bytes and every block is a whole number of pixels.
  constexpr std::size_t kSeedPixels = 16;
  constexpr std::size_t kMaxBlock = 3 * 1024;
  const std::size_t seed = std::min(pixels.size(), kSeedPixels);
  for (std::size_t i = 0; i < seed; ++i) pixels[i] = colour;
  for (std::size_t done = 3 * seed; done < total;) {
    const std::size_t block = std::min({done, kMaxBlock, total - done});
    std::memcpy(bytes + done, bytes, block);
    done += block;
  }
}

std::vector<std::uint8_t> Frame::to_rgb24() const {
  std::vector<std::uint8_t> bytes(3 * pixels.size());
  if (!bytes.empty()) std::memcpy(bytes.data(), pixels.data(), bytes.size());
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
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels.data());
  const std::size_t total = 3 * pixels.size();
  if (level >= 16) {
    if (total != 0) std::memset(bytes, 0, total);
    return;
  }
  // Every channel alike, so the pixels are one run of bytes; 16-bit products vectorise.
  const auto factor = static_cast<std::uint16_t>(16 - level);
  for (std::size_t i = 0; i < total; ++i) bytes[i] = static_cast<std::uint8_t>((bytes[i] * factor) >> 4);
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
  // Rgb is three packed bytes, so the whole picture is one run of channels.
  const std::size_t total = 3 * pixels.size();
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels.data());
  std::size_t i = 0;
  for (; i + kLanes <= total; i += kLanes) brighten_block(bytes + i, d);
  for (; i < total; ++i) bytes[i] = brighten_channel(bytes[i], d);
}

}  // namespace platform
