#include "game-core/battle/reach.hpp"

#include <array>

namespace game {
namespace {

constexpr std::array<std::uint8_t, 6> kSingleAreas{5, 6, 0, 7, 8, 9};
constexpr std::array<std::uint8_t, 6> kRowAreas{10, 11, 2, 12, 13, 14};

}  // namespace

std::uint8_t area_byte(std::uint32_t flags, std::uint8_t reach, std::uint8_t shape) noexcept {
  if ((flags & 0x4u) != 0) return 15;
  if ((flags & 0x2u) != 0) {
    switch (shape) {
      case 0:
        return 16;
      case 2:
        return 17;
      case 4:
        return 18;
      default:
        return shape;
    }
  }
  if (shape == 0) return reach < kSingleAreas.size() ? kSingleAreas[reach] : 0;
  if (shape == 2) return reach < kRowAreas.size() ? kRowAreas[reach] : 2;
  return shape;
}

}  // namespace game
