#pragma once

// 256-colour tile layers: one byte per pixel, colours from a 256-entry Palette.

#include <cstdint>
#include <span>

#include "formats/tilemap.hpp"
#include "gba-runtime/ppu/layer.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace gba {

// The whole pixel byte indexes the palette; bytes past a short palette are not drawn.
struct Colour256 {
  const Palette& palette;
  TileColours operator()(std::uint16_t) const noexcept { return {palette.data(), palette.size(), 0xFF}; }
  // Only a whole palette makes a table: with fewer colours some bytes draw nothing.
  static std::uint8_t table_base(std::uint16_t) noexcept { return 0; }
  bool layer_table(detail::LayerTable& table) const noexcept {
    if (palette.size() < 256) return false;
    for (std::size_t i = 0; i < 256; ++i) table.set(i, palette[i]);
    table.mask = 0xFF;
    return true;
  }
};

template <typename Lookup>
void draw_layer_256(platform::Frame& frame, const Lookup& lookup, std::span<const std::uint8_t> tiles,
                    const Palette& palette, std::uint32_t scroll_x, std::uint32_t scroll_y, bool transparent) {
  draw_tile_layer(frame, lookup, tiles, Colour256{palette}, scroll_x, scroll_y, transparent);
}

// A layer over a TileMap that repeats in both directions.
void draw_background_256(platform::Frame& frame, const formats::TileMap& map, std::span<const std::uint8_t> tiles,
                         const Palette& palette, std::uint32_t scroll_x, std::uint32_t scroll_y, bool transparent);

// A plain list of entries 16 columns wide, repeating sideways, nothing below row 15; drawn at scroll
// (0, 0) with colour 0 transparent.
void draw_layer_256_wrap16(platform::Frame& frame, std::span<const std::uint16_t> entries,
                           std::span<const std::uint8_t> tiles, const Palette& palette);

// A 16 x 16-tile picture once per 512-pixel strip, colour 0 transparent. Its left edge lands on
// frame column p for scroll_x = (-p) mod 512.
void draw_layer_256_clip16(platform::Frame& frame, std::span<const std::uint16_t> entries,
                           std::span<const std::uint8_t> tiles, const Palette& palette, std::uint32_t scroll_x);

}  // namespace gba
