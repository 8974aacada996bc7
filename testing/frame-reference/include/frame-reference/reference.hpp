#pragma once

// Plain implementations of the per-frame picture work, one pixel at a time. They are what the fast
// code must match byte for byte, and what the benchmarks measure it against.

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

// The tile-layer routine one pixel at a time, in the order rows, tiles, pixel rows, pixel columns.
template <typename Lookup, typename ColourRule>
void draw_tile_layer(platform::Frame& frame, const Lookup& lookup, std::span<const std::uint8_t> tiles,
                     const ColourRule& colour_rule, std::uint32_t scroll_x, std::uint32_t scroll_y, bool transparent) {
  const auto width = static_cast<std::int64_t>(frame.width);
  const auto height = static_cast<std::int64_t>(frame.height);
  if (width == 0 || height == 0) return;
  const std::size_t tile_count = tiles.size() / gba::kLayerTileBytes;
  const std::int64_t fine_x = scroll_x & 7u;
  const std::int64_t fine_y = scroll_y & 7u;
  for (std::int64_t tr = 0; tr <= (height + 7) / 8; ++tr) {
    for (std::int64_t tc = 0; tc <= (width + 7) / 8; ++tc) {
      const std::uint16_t entry =
          lookup(scroll_x / 8u + static_cast<std::size_t>(tc), scroll_y / 8u + static_cast<std::size_t>(tr));
      const std::size_t tile = entry & 0x3FFu;
      if (tile >= tile_count) continue;
      const gba::TileColours colours = colour_rule(entry);
      if (colours.colours == nullptr) continue;
      for (std::int64_t py = 0; py < 8; ++py) {
        const std::int64_t y = 8 * tr + py - fine_y;
        if (y < 0 || y >= height) continue;
        const std::int64_t row = (entry & 0x800u) != 0 ? 7 - py : py;
        for (std::int64_t px = 0; px < 8; ++px) {
          const std::int64_t x = 8 * tc + px - fine_x;
          if (x < 0) continue;
          const std::int64_t column = (entry & 0x400u) != 0 ? 7 - px : px;
          const std::uint8_t v = tiles[tile * gba::kLayerTileBytes + static_cast<std::size_t>(8 * row + column)];
          if (transparent && v == 0) continue;
          if (x >= width) continue;
          const std::size_t index = v & colours.mask;
          if (index >= colours.count) continue;
          frame.pixels[static_cast<std::size_t>(y * width + x)] = colours.colours[index];
        }
      }
    }
  }
}

}  // namespace frame_reference
