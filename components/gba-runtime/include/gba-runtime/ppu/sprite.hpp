#pragma once

// Battle sprite pieces drawn as the picture unit draws objects: rectangles of 8 x 8 tiles, plain,
// flipped, or through an affine matrix with an optional doubled area, into a 240 x 160 layer the
// caller composes over its backgrounds afterwards. A drawn pixel is never overwritten, so callers
// draw their front-most sprites first.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/tile.hpp"
#include "gba-runtime/ppu/palette.hpp"

namespace gba {

inline constexpr std::size_t kSpriteLayerWidth = 240;
inline constexpr std::size_t kSpriteLayerHeight = 160;

struct SpriteTexel {
  std::uint8_t drawn = 0;  // 0: empty
  Rgb colour{};
  friend bool operator==(const SpriteTexel&, const SpriteTexel&) = default;
};

// 240 x 160 texels, row-major; cleared by its owner. Rows `top` to `bottom` and columns `left` to
// `right` (exclusive) hold every texel draw_sprite has drawn since the last clear, so clearing and
// copying can skip the others.
struct SpriteLayer {
  std::vector<SpriteTexel> texels = std::vector<SpriteTexel>(kSpriteLayerWidth * kSpriteLayerHeight);
  std::size_t top = kSpriteLayerHeight;
  std::size_t bottom = 0;
  std::size_t left = kSpriteLayerWidth;
  std::size_t right = 0;

  void clear() noexcept {
    if (top < bottom) {
      std::fill(texels.begin() + static_cast<std::ptrdiff_t>(top * kSpriteLayerWidth),
                texels.begin() + static_cast<std::ptrdiff_t>(bottom * kSpriteLayerWidth), SpriteTexel{});
    }
    top = kSpriteLayerHeight;
    bottom = 0;
    left = kSpriteLayerWidth;
    right = 0;
  }
  const SpriteTexel& at(std::size_t x, std::size_t y) const { return texels[y * kSpriteLayerWidth + x]; }
};

// One piece of a sprite frame, as the caller reads it from its sheet.
struct SpritePiece {
  std::uint16_t tile = 0;   // low 10 bits: the piece's first tile
  std::uint16_t flips = 0;  // bit 0 horizontal, bit 1 vertical; high byte: an affine piece's angle
  std::int16_t x_offset = 0;
  std::int16_t y_offset = 0;
  std::uint16_t width = 0;  // pixels
  std::uint16_t height = 0;
  std::int16_t scale_x = 256;  // 8.8
  std::int16_t scale_y = 256;
  std::uint16_t affine = 255;  // 255: not affine; bit 9 doubles the drawing area
};
inline constexpr std::uint16_t kNotAffine = 255;

// A piece as sprite sheets store it: its first tile and the 16 bytes that follow (flips, offsets,
// size, scales, affine word; little-endian u16 each).
SpritePiece sprite_piece_from_bytes(std::uint16_t first_tile, std::span<const std::uint8_t, 16> bytes) noexcept;

// pa, pb, pc, pd in 8.8 of an affine piece, mirrored or not.
std::array<std::int32_t, 4> sprite_affine_matrix(const SpritePiece& piece, bool mirrored);

// Draws the piece with its anchor at (x, y), mirrored around the anchor when asked, clipped to the
// layer. Colour index 0 is transparent; tiles past the sheet's end are skipped.
void draw_sprite(SpriteLayer& layer, std::span<const formats::Tile> tiles, const Palette16& palette,
                 const SpritePiece& piece, std::int32_t x, std::int32_t y, bool mirrored);

// A layer whose texels remember the priority (lower in front) and the mode byte of the sprite that
// drew them, for scenes that compose sprites with their backgrounds by priority and blending.
struct PriorityTexel {
  std::uint8_t drawn = 0;
  std::uint8_t priority = 0;
  std::uint8_t mode = 0;  // bit 0: semi-transparent
  Rgb colour{};
  friend bool operator==(const PriorityTexel&, const PriorityTexel&) = default;
};

struct PrioritySpriteLayer {
  std::vector<PriorityTexel> texels = std::vector<PriorityTexel>(kSpriteLayerWidth * kSpriteLayerHeight);
  // The lines drawn since the last clear lie in [top, bottom); the others are empty.
  std::size_t top = kSpriteLayerHeight;
  std::size_t bottom = 0;

  void clear() noexcept {
    if (top < bottom) {
      std::fill(texels.begin() + static_cast<std::ptrdiff_t>(top * kSpriteLayerWidth),
                texels.begin() + static_cast<std::ptrdiff_t>(bottom * kSpriteLayerWidth), PriorityTexel{});
    }
    top = kSpriteLayerHeight;
    bottom = 0;
  }
  const PriorityTexel& at(std::size_t x, std::size_t y) const { return texels[y * kSpriteLayerWidth + x]; }
};

// The matrix of a sprite turned by its own scale word (two 8.8 halves, low horizontal) and angle
// word (high byte, 256 steps a turn), in 8.8.
std::array<std::int32_t, 4> turned_sprite_matrix(std::int32_t scale, std::uint16_t angle, bool mirrored);

struct PriorityDraw {
  std::uint8_t priority = 0;
  std::uint8_t mode = 0;
  // When set, every piece is drawn affine through it, without a doubled area.
  const std::array<std::int32_t, 4>* matrix = nullptr;
};

// As draw_sprite, on a plane that wraps: a column shows at (x & 511) when that is below 240, a line
// at (y & 255) below 160; a pixel is written over an empty texel or one of a higher priority.
void draw_priority_sprite(PrioritySpriteLayer& layer, std::span<const formats::Tile> tiles, const Palette16& palette,
                          const SpritePiece& piece, std::int32_t x, std::int32_t y, bool mirrored,
                          const PriorityDraw& how);

}  // namespace gba
