#include "gba-runtime/ppu/sprite.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gba {
namespace {

constexpr std::int64_t kWidth = kSpriteLayerWidth;
constexpr std::int64_t kHeight = kSpriteLayerHeight;

std::int32_t limited(double v) {
  return static_cast<std::int32_t>(std::clamp<double>(std::trunc(v), -65536.0, 65536.0));
}

// 65536 / |scale|, a magnitude below 2 counting as 1.
double inverse_scale(std::int16_t scale) {
  const std::int32_t magnitude = std::abs(static_cast<std::int32_t>(scale));
  return 65536.0 / (magnitude < 2 ? 1 : magnitude);
}

// Sets the texel unless it is drawn; index 0 and tiles past the sheet draw nothing.
void put(SpriteLayer& layer, std::span<const formats::Tile> tiles, const Palette16& palette, const SpritePiece& piece,
         std::int64_t column, std::int64_t row, std::int64_t source_x, std::int64_t source_y) {
  SpriteTexel& texel = layer.texels[static_cast<std::size_t>(row * kWidth + column)];
  if (texel.drawn != 0) return;
  const std::size_t tile = static_cast<std::size_t>(piece.tile & 0x3FFu) +
                           static_cast<std::size_t>(source_y / 8) * (piece.width / 8u) +
                           static_cast<std::size_t>(source_x / 8);
  if (tile >= tiles.size()) return;
  const std::uint8_t index = tiles[tile].pixels[static_cast<std::size_t>((source_y & 7) * 8 + (source_x & 7))];
  if (index == 0) return;
  texel.drawn = 1;
  texel.colour = palette.colours[index & 15u];
}

}  // namespace

SpritePiece sprite_piece_from_bytes(std::uint16_t first_tile, std::span<const std::uint8_t, 16> bytes) noexcept {
  const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  return SpritePiece{.tile = first_tile,
                     .flips = word(0),
                     .x_offset = static_cast<std::int16_t>(word(2)),
                     .y_offset = static_cast<std::int16_t>(word(4)),
                     .width = word(6),
                     .height = word(8),
                     .scale_x = static_cast<std::int16_t>(word(10)),
                     .scale_y = static_cast<std::int16_t>(word(12)),
                     .affine = word(14)};
}

std::array<std::int32_t, 4> sprite_affine_matrix(const SpritePiece& piece, bool mirrored) {
  const double kx = inverse_scale(piece.scale_x);
  const double ky = piece.scale_y < 0 ? -inverse_scale(piece.scale_y) : inverse_scale(piece.scale_y);
  const unsigned angle = piece.flips >> 8;
  const unsigned turn = (0u - angle * 256u) & 0xFFFFu;
  const double theta = 2.0 * std::numbers::pi * static_cast<double>(turn) / 65536.0;
  std::int32_t pa = limited(std::cos(theta) * kx);
  const std::int32_t pb = limited(-std::sin(theta) * kx);
  const std::int32_t pc = limited(std::sin(theta) * ky);
  std::int32_t pd = limited(std::cos(theta) * ky);
  if (piece.scale_y < 0) pd = -pd;
  if (mirrored) pa = -pa;
  if (piece.scale_x < 0) pa = -pa;
  return {pa, pb, pc, pd};
}

void draw_sprite(SpriteLayer& layer, std::span<const formats::Tile> tiles, const Palette16& palette,
                 const SpritePiece& piece, std::int32_t x, std::int32_t y, bool mirrored) {
  const bool affine = piece.affine != kNotAffine;
  const bool doubled = affine && (piece.affine & 0x200u) != 0;
  const std::int64_t width = piece.width;
  const std::int64_t height = piece.height;
  const std::int64_t w = doubled ? 2 * width : width;
  const std::int64_t h = doubled ? 2 * height : height;
  if (w == 0 || h == 0) return;
  const std::int64_t left =
      mirrored ? std::int64_t{x} - width - piece.x_offset - (doubled ? width : 0) : std::int64_t{x} + piece.x_offset;
  const std::int64_t top = std::int64_t{y} + piece.y_offset;
  // The part of the drawing area on the layer.
  const std::int64_t r0 = std::max<std::int64_t>(0, -top);
  const std::int64_t r1 = std::min<std::int64_t>(h, kHeight - top);
  const std::int64_t c0 = std::max<std::int64_t>(0, -left);
  const std::int64_t c1 = std::min<std::int64_t>(w, kWidth - left);

  if (!affine) {
    const bool reversed = mirrored != ((piece.flips & 1u) != 0);
    const bool flipped = (piece.flips & 2u) != 0;
    for (std::int64_t r = r0; r < r1; ++r) {
      const std::int64_t source_y = flipped ? h - 1 - r : r;
      for (std::int64_t c = c0; c < c1; ++c) {
        put(layer, tiles, palette, piece, left + c, top + r, reversed ? w - 1 - c : c, source_y);
      }
    }
    return;
  }

  const auto [pa, pb, pc, pd] = sprite_affine_matrix(piece, mirrored);
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::int64_t dy = r - h / 2;
    for (std::int64_t c = c0; c < c1; ++c) {
      const std::int64_t dx = c - w / 2;
      const std::int64_t source_x = ((pa * dx + pb * dy) >> 8) + width / 2;
      const std::int64_t source_y = ((pc * dx + pd * dy) >> 8) + height / 2;
      if (source_x < 0 || source_x >= width || source_y < 0 || source_y >= height) continue;
      put(layer, tiles, palette, piece, left + c, top + r, source_x, source_y);
    }
  }
}

}  // namespace gba
