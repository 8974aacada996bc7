#pragma once

// Pictures of palette indexes drawn through one 16-colour bank. A pixel byte's colour is entry
// (byte & 15); transparency compares the whole byte.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace gba {

// Row-major, rows of `width` bytes, top row first.
struct IndexedImage {
  std::vector<std::uint8_t> pixels;
  std::size_t width = 0;
  std::size_t height = 0;
  friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

// Borrowed bytes seen as a picture (one 8 x 8 tile of a sheet is a 64-byte view of width 8).
struct ImageView {
  std::span<const std::uint8_t> pixels;
  std::size_t width = 0;
  std::size_t height = 0;

  ImageView() = default;
  ImageView(std::span<const std::uint8_t> p, std::size_t w, std::size_t h) : pixels(p), width(w), height(h) {}
  ImageView(const IndexedImage& image) : pixels(image.pixels), width(image.width), height(image.height) {}  // NOLINT
};

// Draws min(height, bytes / width) whole rows with the top-left corner at (x, y), clipping at every
// edge. With has_transparent, bytes equal to `transparent` are skipped. A width of 0 draws nothing.
void blit_indexed(platform::Frame& frame, std::int32_t x, std::int32_t y, ImageView image, const Palette16& palette,
                  bool has_transparent, std::uint8_t transparent);

// Widens the colours, mirrors left-right when asked and blits with index 0 transparent.
void draw_indexed_picture(platform::Frame& frame, std::int32_t x, std::int32_t y, const IndexedImage& image,
                          const Bgr555Bank& colours, bool mirror);

}  // namespace gba
