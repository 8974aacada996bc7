#pragma once

// 4-bpp tiles, 16-colour palette banks and pictures made of tiles.
//
// A stored tile is 32 bytes, 4 per pixel row, top row first; each byte holds two pixels, the low
// nibble the left one. A palette bank is 16 little-endian BGR555 words (32 bytes).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace formats {

inline constexpr std::size_t kTileBytes = 32;
inline constexpr std::size_t kPaletteBytes = 32;

// 8 x 8 palette indexes (0..15), row-major.
struct Tile {
  std::array<std::uint8_t, 64> pixels{};
  friend bool operator==(const Tile&, const Tile&) = default;
};

// One palette bank as stored: bits 0-4 red, 5-9 green, 10-14 blue.
struct Bgr555Palette {
  std::array<std::uint16_t, 16> colors{};
  friend bool operator==(const Bgr555Palette&, const Bgr555Palette&) = default;
};

// Palette indexes, row-major; width and height in pixels, multiples of 8.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::size_t width = 0;
  std::size_t height = 0;
  friend bool operator==(const Picture&, const Picture&) = default;
};

// Where tiles_to_picture puts the next w x h tiles, all in tiles.
struct TilePlacement {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t w = 0;
  std::size_t h = 0;
};

Tile decode_tile(std::span<const std::uint8_t, kTileBytes> bytes) noexcept;
// One tile per whole 32 bytes; a shorter remainder is ignored.
std::vector<Tile> decode_tiles(std::span<const std::uint8_t> bytes);

std::optional<Bgr555Palette> read_palette(std::span<const std::uint8_t> bytes) noexcept;
std::vector<Bgr555Palette> read_palettes(std::span<const std::uint8_t> bytes);

// Lays tiles out row by row in each placement; a running counter numbers the tiles across all
// placements and advances even past the last tile (such places stay 0). Later placements overwrite.
// Nothing when the placements reach beyond what a picture's size in pixels can count.
std::optional<Picture> tiles_to_picture(std::span<const Tile> tiles, std::span<const TilePlacement> placements);

}  // namespace formats
