#pragma once

// The per-frame picture work as it was first written, a pixel at a time: what the fast code must
// match byte for byte, and what the benchmarks measure it against. Only brighten is the plain
// per-channel rule rather than the first (already vectorised) code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/layer.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"
#include "screen-filters/screen_filter.hpp"
#include "screen-filters/upscale.hpp"

namespace frame_reference {

void fill(platform::Frame& frame, platform::Rgb colour);
std::vector<std::uint8_t> to_rgb24(const platform::Frame& frame);
void darken(platform::Frame& frame, std::uint8_t level);
void brighten(platform::Frame& frame, std::uint8_t level);

// The colour profile (when there is a table) and the trail, keeping the previous picture.
class Filter {
 public:
  Filter(screen_filters::ColorMode color, screen_filters::Trail trail);
  void apply(platform::Frame& frame);

 private:
  std::vector<platform::Rgb> previous_;
  screen_filters::Trail trail_;
  std::optional<screen_filters::ColorTable> table_;
};

// A new frame of width x factor by height x factor, one kernel call per source pixel.
platform::Frame upscale_frame(const platform::Frame& frame, std::size_t factor, screen_filters::Kernel kernel);

void blit_indexed(platform::Frame& frame, std::int32_t x, std::int32_t y, gba::ImageView image,
                  const gba::Palette16& palette, bool has_transparent, std::uint8_t transparent);
// Mirrors into a new array, then blits with index 0 transparent.
void draw_indexed_picture(platform::Frame& frame, std::int32_t x, std::int32_t y, const gba::IndexedImage& image,
                          const gba::Bgr555Bank& colours, bool mirror);

// The tile-layer routine as it first was: tile by tile, a branch per pixel.
namespace detail {

// One row of one tile, columns [begin, end) of the tile; `row` already in reading order.
template <bool kTransparent, bool kBounded>
inline void draw_layer_row(platform::Rgb* out, const std::uint8_t* row, std::int64_t begin, std::int64_t end,
                           const gba::TileColours& colours) {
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
  const std::size_t tile_count = tiles.size() / gba::kLayerTileBytes;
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
      const gba::TileColours colours = colour_rule(entry);
      if (colours.colours == nullptr) continue;
      // Every masked byte names a colour unless the colours are fewer than the mask allows.
      const bool bounded = colours.count <= colours.mask;
      const std::uint8_t* pixels = tiles.data() + tile * gba::kLayerTileBytes;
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
            detail::draw_layer_row<true, true>(out, row, 0, count, colours);
          else
            detail::draw_layer_row<true, false>(out, row, 0, count, colours);
        } else {
          if (bounded)
            detail::draw_layer_row<false, true>(out, row, 0, count, colours);
          else
            detail::draw_layer_row<false, false>(out, row, 0, count, colours);
        }
      }
    }
  }
}

}  // namespace frame_reference
