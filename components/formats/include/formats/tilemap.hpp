#pragma once

// Tile maps: width x height little-endian 16-bit entries, row-major, kept exactly as stored (tile
// number, flips and palette bank are read by the picture runtime).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace formats {

struct TileMap {
  std::vector<std::uint16_t> entries;
  std::size_t width = 0;   // in tiles
  std::size_t height = 0;  // in tiles
  friend bool operator==(const TileMap&, const TileMap&) = default;
};

// The first width x height entries; nothing when that count overflows or the bytes are too few.
std::optional<TileMap> read_tile_map(std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height);

}  // namespace formats
