#pragma once

// What the picture dumps share: their backdrop and frame colours, and tiles as the drawing code takes them.

#include <cstdint>
#include <vector>

#include "formats/tile.hpp"
#include "platform/video.hpp"

namespace picture_dump {

inline constexpr platform::Rgb kBackdrop{24, 24, 40};
inline constexpr platform::Rgb kGrey{96, 96, 96};

// Tiles' pixels one after another, 64 bytes a tile.
inline std::vector<std::uint8_t> tile_bytes(const std::vector<formats::Tile>& tiles) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(tiles.size() * 64);
  for (const formats::Tile& tile : tiles) bytes.insert(bytes.end(), tile.pixels.begin(), tile.pixels.end());
  return bytes;
}

}  // namespace picture_dump
