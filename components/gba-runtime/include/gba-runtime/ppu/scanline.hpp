#pragma once

// Per-line motion of the scrolling backdrops: each backdrop picture has a list of line bands that
// drift at their own speed (modes 2 and 3, added every frame) or ripple through the wave table
// (modes 0 and 1, which set their lines). The offsets are 16.16 pixels, kept in wrapping 32-bit
// arithmetic, so a scene left running for hours never overflows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gba {

inline constexpr std::size_t kScanlines = 160;
inline constexpr std::size_t kWaveEntries = 256;

struct ScanlineSegment {
  std::int32_t mode = 0;
  std::int32_t shift = 0;
  std::uint64_t first = 0;  // lines, within 0..159
  std::uint64_t last = 0;
  std::int32_t m = 0;
  std::int32_t o = 0;
  std::int64_t o2 = 0;
  std::int8_t step = 0;
};

// The segments of backdrop index n; empty for a backdrop without line motion.
std::span<const ScanlineSegment> scanline_segments(std::uint8_t backdrop) noexcept;

// One frame of backdrop n's line motion into `line_offsets`. `wave` is the cartridge's wave table
// (an entry past its end counts 0); its entries are signed offsets. `raster_state` is the ripple's
// phase, kept by the caller between frames.
void apply_scanline_effect(std::span<const std::uint16_t> wave, std::uint8_t backdrop,
                           std::span<std::int32_t, kScanlines> line_offsets, std::uint8_t& raster_state) noexcept;

}  // namespace gba
