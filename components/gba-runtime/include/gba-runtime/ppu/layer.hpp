#pragma once

// The one tile-layer routine. A background is a grid of 8 x 8 tiles named by map entries and
// scrolled by a pixel offset; what turns a tile position into an entry (the map lookup) and an entry
// plus a pixel byte into a colour (the colour rule) are small policies.
//
// Map entry: bits 0-9 tile number, bit 10 horizontal flip, bit 11 vertical flip, bits 12-15 the
// palette bank (16-colour form only). Tiles are 64 bytes each, rows of 8, one byte per pixel.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/tilemap.hpp"
#include "platform/video.hpp"

namespace gba {

// What bounded lookups give outside their map: tile 1023, no flips. It draws nothing unless the tile
// set holds 1024 tiles or more, which then shows its tile 1023 there.
inline constexpr std::uint16_t kEmptyEntry = 0x3FF;

inline constexpr std::size_t kLayerTileBytes = 64;

// Lookups: entry for tile column c and row r, after the scroll's tile part is added.

// The map repeats in both directions. A map without entries, or with fewer than width x height,
// gives the empty entry rather than reading past its end.
struct WrappingLookup {
  const formats::TileMap& map;
  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    if (map.width == 0 || map.height == 0) return kEmptyEntry;
    const std::size_t index = (r % map.height) * map.width + c % map.width;
    return index < map.entries.size() ? map.entries[index] : kEmptyEntry;
  }
};

// 16 columns repeating sideways; nothing below row 15.
struct Wrap16Lookup {
  std::span<const std::uint16_t> entries;
  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    if (r > 15) return kEmptyEntry;
    const std::size_t index = r << 4 | (c & 15);
    return index < entries.size() ? entries[index] : kEmptyEntry;
  }
};

// A 16 x 16-tile picture appearing once in every 64-tile (512-pixel) wide strip.
struct Clip16Lookup {
  std::span<const std::uint16_t> entries;
  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    const std::size_t column = c & 63;
    if (column > 15 || r > 15) return kEmptyEntry;
    const std::size_t index = r << 4 | column;
    return index < entries.size() ? entries[index] : kEmptyEntry;
  }
};

// Colour rules: for one map entry, the colours its pixel bytes index and the mask applied to a byte
// before indexing (the transparency test always sees the whole byte). Null colours skip the tile.
struct TileColours {
  const platform::Rgb* colours = nullptr;
  std::size_t count = 0;
  std::uint8_t mask = 0xFF;
};

namespace detail {

// One row of one tile, columns [begin, end) of the tile; `row` already in reading order.
template <bool kTransparent, bool kBounded>
inline void draw_tile_row(platform::Rgb* out, const std::uint8_t* row, std::int64_t begin, std::int64_t end,
                          const TileColours& colours) {
  for (std::int64_t px = begin; px < end; ++px) {
    const std::uint8_t v = row[px];
    if (kTransparent && v == 0) continue;
    const std::size_t index = v & colours.mask;
    if (kBounded && index >= colours.count) continue;
    out[px] = colours.colours[index];
  }
}

}  // namespace detail

template <typename Lookup, typename ColourRule>
void draw_tile_layer(platform::Frame& frame, const Lookup& lookup, std::span<const std::uint8_t> tiles,
                     const ColourRule& colour_rule, std::uint32_t scroll_x, std::uint32_t scroll_y, bool transparent) {
  const auto width = static_cast<std::int64_t>(frame.width);
  const auto height = static_cast<std::int64_t>(frame.height);
  if (width == 0 || height == 0) return;
  const std::size_t tile_count = tiles.size() / kLayerTileBytes;
  const std::int64_t fine_x = scroll_x & 7u;
  const std::int64_t fine_y = scroll_y & 7u;
  // One row and one column more than the frame holds, to cover the fine scroll.
  const std::int64_t rows = (height + 7) / 8;
  const std::int64_t columns = (width + 7) / 8;

  for (std::int64_t tr = 0; tr <= rows; ++tr) {
    const std::int64_t top = 8 * tr - fine_y;
    const std::int64_t py_begin = std::max<std::int64_t>(0, -top);
    const std::int64_t py_end = std::min<std::int64_t>(8, height - top);
    if (py_begin >= py_end) continue;
    const std::size_t r = scroll_y / 8u + static_cast<std::size_t>(tr);
    for (std::int64_t tc = 0; tc <= columns; ++tc) {
      const std::int64_t left = 8 * tc - fine_x;
      const std::int64_t px_begin = std::max<std::int64_t>(0, -left);
      const std::int64_t px_end = std::min<std::int64_t>(8, width - left);
      if (px_begin >= px_end) continue;
      const std::uint16_t entry = lookup(scroll_x / 8u + static_cast<std::size_t>(tc), r);
      const std::size_t tile = entry & 0x3FFu;
      if (tile >= tile_count) continue;
      const TileColours colours = colour_rule(entry);
      if (colours.colours == nullptr) continue;
      // Every masked byte names a colour unless the colours are fewer than the mask allows.
      const bool bounded = colours.count <= colours.mask;
      const std::uint8_t* pixels = tiles.data() + tile * kLayerTileBytes;
      const bool flip_x = (entry & 0x400u) != 0;
      const bool flip_y = (entry & 0x800u) != 0;
      for (std::int64_t py = py_begin; py < py_end; ++py) {
        const std::uint8_t* source = pixels + 8 * (flip_y ? 7 - py : py);
        std::uint8_t mirrored[8];
        if (flip_x) {
          for (int i = 0; i < 8; ++i) mirrored[i] = source[7 - i];
          source = mirrored;
        }
        platform::Rgb* out = frame.pixels.data() + (top + py) * width + left + px_begin;
        const std::uint8_t* row = source + px_begin;
        const std::int64_t count = px_end - px_begin;
        if (transparent) {
          if (bounded)
            detail::draw_tile_row<true, true>(out, row, 0, count, colours);
          else
            detail::draw_tile_row<true, false>(out, row, 0, count, colours);
        } else {
          if (bounded)
            detail::draw_tile_row<false, true>(out, row, 0, count, colours);
          else
            detail::draw_tile_row<false, false>(out, row, 0, count, colours);
        }
      }
    }
  }
}

}  // namespace gba
