#pragma once

// Window kinds the fixture scripts open (bit 0 set: a list rather than a text window).

#include <cstdint>

namespace romkit {

inline constexpr std::uint8_t kTextKind = 0x00;
inline constexpr std::uint8_t kListKind = 0x01;
inline constexpr std::uint8_t kPlainChoiceWithCancel = 0x10;

}  // namespace romkit
