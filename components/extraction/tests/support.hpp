#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/tile.hpp"
#include "romkit/fixture.hpp"
#include "romkit/graphics.hpp"

namespace extraction_test {

inline constexpr romkit::Revision kRevisions[] = {romkit::Revision::R0, romkit::Revision::R1};

inline std::vector<formats::Tile> as_tiles(std::span<const romkit::TilePixels> pixels) {
  std::vector<formats::Tile> tiles;
  for (const auto& p : pixels) tiles.push_back(formats::Tile{p});
  return tiles;
}

inline formats::Bgr555Palette as_palette(const std::array<std::uint16_t, 16>& colours) {
  return formats::Bgr555Palette{colours};
}

// A copy of the first `length` bytes, so a read past its end is caught by the sanitizer.
inline std::vector<std::uint8_t> truncated(const std::vector<std::uint8_t>& rom, std::size_t length) {
  return {rom.begin(), rom.begin() + static_cast<std::ptrdiff_t>(length)};
}

}  // namespace extraction_test
