#pragma once

// 16.16 fixed point held in a signed 32-bit value: the high 16 bits are whole pixels. Positions can
// come from cells far beyond what 32 bits hold, so conversions and sums wrap through unsigned
// arithmetic instead of overflowing.

#include <cstdint>

namespace base {

struct Fixed16 {
  static constexpr std::int32_t kOne = 0x10000;

  // Whole units as 16.16, wrapping to 32 bits.
  static constexpr std::int32_t from_whole(std::int64_t whole) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole) << 16));
  }
  // The whole part, rounded towards minus infinity.
  static constexpr std::int32_t whole(std::int32_t value) noexcept { return value >> 16; }
  // a + b, wrapping.
  static constexpr std::int32_t add(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  }
  // a - b, wrapping.
  static constexpr std::int32_t sub(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  }
  // The 32 bits read unsigned, whole part: what a scroll register takes.
  static constexpr std::uint32_t unsigned_whole(std::int32_t value) noexcept {
    return static_cast<std::uint32_t>(value) >> 16;
  }
};

}  // namespace base
