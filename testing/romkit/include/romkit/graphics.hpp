#pragma once

// Encoders for the cartridge's picture data: LZ77 blocks, 4-bpp tiles, palette banks, tile maps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace romkit {

// 64 palette indexes (0..15), row-major.
using TilePixels = std::array<std::uint8_t, 64>;

// Compresses into a type-0x10 block: greedy longest matches (length 3..18, distance 1..4096,
// overlapping allowed), literals elsewhere. Sizes up to 16 MiB - 1.
std::vector<std::uint8_t> lz77_compress(std::span<const std::uint8_t> plain);

std::array<std::uint8_t, 32> encode_tile(const TilePixels& pixels);
std::vector<std::uint8_t> encode_tiles(std::span<const TilePixels> tiles);

constexpr std::uint16_t bgr555(unsigned r5, unsigned g5, unsigned b5) {
  return static_cast<std::uint16_t>((r5 & 31u) | (g5 & 31u) << 5 | (b5 & 31u) << 10);
}
std::vector<std::uint8_t> encode_palette(std::span<const std::uint16_t> colors);
std::vector<std::uint8_t> encode_tile_map(std::span<const std::uint16_t> entries);

// A tile map entry: tile number, flips and palette bank.
constexpr std::uint16_t map_entry(unsigned tile, bool flip_x = false, bool flip_y = false, unsigned bank = 0) {
  return static_cast<std::uint16_t>((tile & 0x3FFu) | (flip_x ? 0x400u : 0u) | (flip_y ? 0x800u : 0u) |
                                    (bank & 15u) << 12);
}

}  // namespace romkit
