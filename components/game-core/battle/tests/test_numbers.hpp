#pragma once

// Numbers several battle tests share: the A and B bits of the held buttons and 1.0 in 16.16.

#include <cstdint>

namespace battle_test {

inline constexpr std::uint16_t kA = 1u << 4;
inline constexpr std::uint16_t kB = 1u << 5;
inline constexpr std::int32_t kOne = 65536;

}  // namespace battle_test
