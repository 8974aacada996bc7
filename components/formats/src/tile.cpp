/*
 * Decodes 4-bit tile bytes and 16-bit palette colors, and lays decoded tiles out as one picture of
 * color indices. decode_tiles and read_palettes cut a buffer into fixed-size pieces and drop a
 * shorter tail; tiles_to_picture takes the tiles in order across its placements.
 */
#include "formats/tile.hpp"

#include <algorithm>
#include <optional>

#include "base/bytes.hpp"

namespace formats {

Tile decode_tile(std::span<const std::uint8_t, kTileBytes> bytes) noexcept {
  Tile tile;
  for (std::size_t k = 0; k < kTileBytes; ++k) {
    // Two pixels per byte, low nibble first: byte 0x21 gives pixels 1 then 2.
    tile.pixels[2 * k] = bytes[k] & 0x0F;
    tile.pixels[2 * k + 1] = static_cast<std::uint8_t>(bytes[k] >> 4);
  }
  return tile;
}

std::vector<Tile> decode_tiles(std::span<const std::uint8_t> bytes) {
  std::vector<Tile> tiles;
  tiles.reserve(bytes.size() / kTileBytes);
  // Testing the remaining length, rather than at plus kTileBytes, keeps the check from
  // overflowing.
  for (std::size_t at = 0; bytes.size() - at >= kTileBytes; at += kTileBytes) {
    tiles.push_back(decode_tile(bytes.subspan(at).first<kTileBytes>()));
  }
  return tiles;
}

std::optional<Bgr555Palette> read_palette(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() < kPaletteBytes) return std::nullopt;
  const base::ByteReader reader(bytes);
  Bgr555Palette palette;
  for (std::size_t i = 0; i < palette.colors.size(); ++i) palette.colors[i] = *reader.u16(2 * i);
  return palette;
}

std::vector<Bgr555Palette> read_palettes(std::span<const std::uint8_t> bytes) {
  std::vector<Bgr555Palette> palettes;
  palettes.reserve(bytes.size() / kPaletteBytes);
  for (std::size_t at = 0; bytes.size() - at >= kPaletteBytes; at += kPaletteBytes) {
    // The loop condition leaves at least kPaletteBytes here, so read_palette returns a palette.
    palettes.push_back(*read_palette(bytes.subspan(at)));
  }
  return palettes;
}

std::optional<Picture> tiles_to_picture(std::span<const Tile> tiles, std::span<const TilePlacement> placements) {
  std::size_t width_tiles = 0;
  std::size_t height_tiles = 0;
  for (const auto& p : placements) {
    const auto right = base::checked_add(p.x, p.w);
    const auto bottom = base::checked_add(p.y, p.h);
    if (!right || !bottom) return std::nullopt;
    width_tiles = std::max(width_tiles, *right);
    height_tiles = std::max(height_tiles, *bottom);
  }
  // Every pixel index below must fit, and so must the buffer.
  const auto width = base::checked_mul(width_tiles, 8);
  const auto height = base::checked_mul(height_tiles, 8);
  const auto area = width && height ? base::checked_mul(*width, *height) : std::nullopt;
  if (!area || *area > std::vector<std::uint8_t>().max_size()) return std::nullopt;
  Picture picture{.pixels = std::vector<std::uint8_t>(*area, 0), .width = *width, .height = *height};

  // One slot per tile cell, counted row by row within each placement and through the placements in
  // order. Cells past the last tile stay 0 but still use a slot. Example: placements {x 0, y 0, w
  // 2, h 1} then {x 0, y 1, w 1, h 1} take tiles 0, 1 and 2, with tile 2 starting at pixel row 8.
  std::size_t counter = 0;
  for (const auto& p : placements) {
    for (std::size_t r = 0; r < p.h; ++r) {
      for (std::size_t c = 0; c < p.w; ++c, ++counter) {
        if (counter >= tiles.size()) continue;
        const Tile& tile = tiles[counter];
        const std::size_t left = 8 * (p.x + c);
        const std::size_t top = 8 * (p.y + r);
        for (std::size_t row = 0; row < 8; ++row) {
          // Tile row `row` fills 8 pixels of picture row top + row, starting at column left. Where
          // placements overlap, a later one overwrites an earlier one.
          std::copy_n(tile.pixels.begin() + static_cast<std::ptrdiff_t>(row * 8), 8,
                      picture.pixels.begin() + static_cast<std::ptrdiff_t>((top + row) * picture.width + left));
        }
      }
    }
  }
  return picture;
}

}  // namespace formats
