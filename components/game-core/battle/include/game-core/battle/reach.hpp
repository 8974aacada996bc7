#pragma once

// How a part's reach code and target shape show in the aiming table: the area byte.

#include <cstdint>

namespace game {

// 15 for a part on the user itself (flags 0x4); 16, 17, 18 for own-side shapes 0, 2, 4 (flags 0x2;
// other shapes stand for themselves); for opponents, shape 0 by reach through (5, 6, 0, 7, 8, 9),
// shape 2 through (10, 11, 2, 12, 13, 14), reach 6 and above giving 0 and 2; other shapes stand for
// themselves.
std::uint8_t area_byte(std::uint32_t flags, std::uint8_t reach, std::uint8_t shape) noexcept;

}  // namespace game
