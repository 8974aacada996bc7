/*
 * Draws sprite pieces, rectangles of 8x8 tiles, into layer texel buffers, with index 0 transparent
 * and other indexes masked into a 16-colour palette. visit_piece works out which layer pixels a
 * piece covers and which source pixel each shows, either plainly with flips or through a 2x2
 * matrix. It passes each pair to a callback. draw_sprite clips to the layer; the first texel drawn
 * wins, and the layer's drawn bounds grow. draw_priority_sprite wraps around the plane and lets a
 * lower priority value replace a texel. The remaining functions decode a 16-byte piece record and
 * build the matrices.
 */
#include "gba-runtime/ppu/sprite.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gba {
namespace {

constexpr std::int64_t kWidth = kSpriteLayerWidth;
constexpr std::int64_t kHeight = kSpriteLayerHeight;

// Truncates toward zero, then clamps to -65536 to 65536, so an infinite or huge product still
// fits.
std::int32_t limited(double v) {
  return static_cast<std::int32_t>(std::clamp<double>(std::trunc(v), -65536.0, 65536.0));
}

// 65536 / |scale|, a magnitude below 2 counting as 1.
double inverse_scale(std::int16_t scale) {
  // For example, scale 256 gives 256.0 and scale 512 gives 128.0. Scales 0 and ±1 give 65536.0, so
  // there is never a division by zero.
  const std::int32_t magnitude = std::abs(static_cast<std::int32_t>(scale));
  return 65536.0 / (magnitude < 2 ? 1 : magnitude);
}

// The colour index of a piece's source pixel; 0 (transparent) for tiles past the sheet.
std::uint8_t source_index(std::span<const formats::Tile> tiles, const SpritePiece& piece, std::int64_t source_x,
                          std::int64_t source_y) {
  // Tiles run row-major across the piece, width / 8 to a row, after the first tile number's low
  // ten bits. For example, with width 32, source (10, 17) is tile +9 and pixel 1 * 8 + 2 = 10.
  const std::size_t tile = static_cast<std::size_t>(piece.tile & 0x3FFu) +
                           static_cast<std::size_t>(source_y / 8) * (piece.width / 8u) +
                           static_cast<std::size_t>(source_x / 8);
  if (tile >= tiles.size()) return 0;
  return tiles[tile].pixels[static_cast<std::size_t>((source_y & 7) * 8 + (source_x & 7))];
}

// Calls put(column, row, source x, source y) for every layer pixel the piece covers. A wrapping
// plane takes columns modulo 512 and lines modulo 256, one turn of the piece at most.
template <typename Put>
void visit_piece(const SpritePiece& piece, std::int32_t x, std::int32_t y, bool mirrored,
                 const std::array<std::int32_t, 4>* matrix, bool wrap, Put put) {
  // An explicit matrix makes the piece affine and uses the drawing area's plain size. Only the
  // piece's own affine mode can double the area, via bit 0x200.
  const bool affine = matrix != nullptr || piece.affine != kNotAffine;
  const bool doubled = affine && matrix == nullptr && (piece.affine & 0x200u) != 0;
  const std::int64_t width = piece.width;
  const std::int64_t height = piece.height;
  const std::int64_t w = doubled ? 2 * width : width;
  const std::int64_t h = doubled ? 2 * height : height;
  if (w == 0 || h == 0) return;
  // Mirroring reflects the piece about x. For example, x = 100, width 16 and x_offset 4 give left
  // 80, covering columns 80 to 95, against 104 when not mirrored. A doubled area shifts left by
  // one more width.
  const std::int64_t left =
      mirrored ? std::int64_t{x} - width - piece.x_offset - (doubled ? width : 0) : std::int64_t{x} + piece.x_offset;
  const std::int64_t top = std::int64_t{y} + piece.y_offset;
  const std::array<std::int32_t, 4> own =
      affine && matrix == nullptr ? sprite_affine_matrix(piece, mirrored) : std::array<std::int32_t, 4>{};
  const std::array<std::int32_t, 4>& m = matrix != nullptr ? *matrix : own;
  // A mirrored draw reverses the piece's own horizontal flip, so the two cancel.
  const bool reversed = mirrored != ((piece.flips & 1u) != 0);
  const bool flipped = (piece.flips & 2u) != 0;
  const auto pixel = [&](std::int64_t column, std::int64_t row, std::int64_t c, std::int64_t r) {
    if (!affine) {
      put(column, row, reversed ? w - 1 - c : c, flipped ? h - 1 - r : r);
      return;
    }
    const std::int64_t dx = c - w / 2;
    const std::int64_t dy = r - h / 2;
    // Works from the centre of the drawing area, applies the matrix with 8 fractional bits, and
    // returns to the source centre. With identity 256/0/0/256 and a doubled area, c = 0 gives dx =
    // -width and source_x = -width / 2, which is skipped.
    const std::int64_t source_x = ((m[0] * dx + m[1] * dy) >> 8) + width / 2;
    const std::int64_t source_y = ((m[2] * dx + m[3] * dy) >> 8) + height / 2;
    // Points the matrix sends outside the source are left undrawn, which clips a rotated or
    // doubled piece to its tiles.
    if (source_x < 0 || source_x >= width || source_y < 0 || source_y >= height) return;
    put(column, row, source_x, source_y);
  };
  if (wrap) {
    // The columns a turn of the plane covers: at most two runs of the layer's width, found once
    // rather than tested pixel by pixel on every line.
    std::array<std::array<std::int64_t, 2>, 2> runs{};
    std::size_t run_count = 0;
    // A drawing area at least 512 wide covers every column of the layer once.
    if (w >= 512) {
      runs[run_count++] = {0, kWidth};
    } else {
      // The mask gives left modulo 512 even for negative left. The run starting at base covers the
      // piece, and the one at base - 512 covers its wrapped copy. For example, left = -10 gives
      // runs starting at 502 and at -10.
      const std::int64_t base = left & 0x1FF;
      for (const std::int64_t start : {base, base - 512}) {
        const std::int64_t from = std::max<std::int64_t>(start, 0);
        const std::int64_t to = std::min<std::int64_t>(start + w, kWidth);
        if (from < to) runs[run_count++] = {from, to};
      }
    }
    for (std::int64_t row = 0; row < kHeight; ++row) {
      // A row belongs to the piece when its distance below top, modulo 256, falls within the
      // height.
      const std::int64_t r = (row - top) & 0xFF;
      if (r >= h) continue;
      for (std::size_t n = 0; n < run_count; ++n) {
        for (std::int64_t column = runs[n][0]; column < runs[n][1]; ++column) {
          pixel(column, row, (column - left) & 0x1FF, r);
        }
      }
    }
    return;
  }
  // The part of the drawing area on the layer.
  const std::int64_t r0 = std::max<std::int64_t>(0, -top);
  const std::int64_t r1 = std::min<std::int64_t>(h, kHeight - top);
  const std::int64_t c0 = std::max<std::int64_t>(0, -left);
  const std::int64_t c1 = std::min<std::int64_t>(w, kWidth - left);
  for (std::int64_t r = r0; r < r1; ++r) {
    for (std::int64_t c = c0; c < c1; ++c) pixel(left + c, top + r, c, r);
  }
}

}  // namespace

SpritePiece sprite_piece_from_bytes(std::uint16_t first_tile, std::span<const std::uint8_t, 16> bytes) noexcept {
  // Fields are 16-bit little-endian words at even offsets. The tile number comes from the caller,
  // not from the record.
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

// The rotation is the high byte of flips, turned negative and spread over 65536 steps. For
// example, angle 64 gives turn 49152, which is 3π/2. A negative scale_y makes ky negative, but pd
// is negated back, so only pc changes sign. Mirroring and a negative scale_x each negate pa, and
// together they cancel.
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

// A texel already drawn is never overwritten, so the piece drawn first wins. Bounds grow as
// half-open ranges: bottom and right are one past the last drawn row and column.
void draw_sprite(SpriteLayer& layer, std::span<const formats::Tile> tiles, const Palette16& palette,
                 const SpritePiece& piece, std::int32_t x, std::int32_t y, bool mirrored) {
  // The drawn bounds kept in locals while drawing: texel stores could otherwise alias them.
  std::size_t top = layer.top, bottom = layer.bottom, left = layer.left, right = layer.right;
  SpriteTexel* texels = layer.texels.data();
  // No matrix and no wrapping, so the piece is clipped to the layer.
  visit_piece(piece, x, y, mirrored, nullptr, false,
              [&](std::int64_t column, std::int64_t row, std::int64_t source_x, std::int64_t source_y) {
                SpriteTexel& texel = texels[static_cast<std::size_t>(row * kWidth + column)];
                if (texel.drawn != 0) return;
                const std::uint8_t index = source_index(tiles, piece, source_x, source_y);
                if (index == 0) return;
                texel.drawn = 1;
                texel.colour = palette.colours[index & 15u];
                top = std::min(top, static_cast<std::size_t>(row));
                bottom = std::max(bottom, static_cast<std::size_t>(row) + 1);
                left = std::min(left, static_cast<std::size_t>(column));
                right = std::max(right, static_cast<std::size_t>(column) + 1);
              });
  layer.top = top;
  layer.bottom = bottom;
  layer.left = left;
  layer.right = right;
}

// The high byte of angle gives 256 steps per turn, and cos and sin are scaled by 16384. scale
// packs signed sx in its low 16 bits and sy in its high 16. For example, angle 0 with scale
// 0x01000100 gives pa = pd = 256 and pb = pc = 0.
std::array<std::int32_t, 4> turned_sprite_matrix(std::int32_t scale, std::uint16_t angle, bool mirrored) {
  const double theta = 2.0 * std::numbers::pi * static_cast<double>(angle >> 8) / 256.0;
  const auto c = static_cast<std::int64_t>(std::lround(std::cos(theta) * 16384.0));
  const auto s = static_cast<std::int64_t>(std::lround(std::sin(theta) * 16384.0));
  const std::int64_t sx = static_cast<std::int16_t>(static_cast<std::uint32_t>(scale) & 0xFFFFu);
  const std::int64_t sy = static_cast<std::int16_t>(static_cast<std::uint32_t>(scale) >> 16);
  // Arithmetic shifts of the products, the negation of pb taken before its shift.
  std::int64_t pa = (c * sx) >> 14;
  if (mirrored) pa = -pa;
  // For example, s * sx = 1 gives -1 >> 14 = -1, where negating after the shift would give 0.
  const std::int64_t pb = (-(s * sx)) >> 14;
  const std::int64_t pc = (sy * s) >> 14;
  const std::int64_t pd = (c * sy) >> 14;
  return {static_cast<std::int32_t>(pa), static_cast<std::int32_t>(pb), static_cast<std::int32_t>(pc),
          static_cast<std::int32_t>(pd)};
}

// The plane wraps, and any explicit matrix in `how` replaces the piece's own. A texel is replaced
// only when empty or when the new priority value is lower, so among equal values the first drawn
// stays. Only top and bottom of the layer bounds are tracked here.
void draw_priority_sprite(PrioritySpriteLayer& layer, std::span<const formats::Tile> tiles, const Palette16& palette,
                          const SpritePiece& piece, std::int32_t x, std::int32_t y, bool mirrored,
                          const PriorityDraw& how) {
  visit_piece(piece, x, y, mirrored, how.matrix, true,
              [&](std::int64_t column, std::int64_t row, std::int64_t source_x, std::int64_t source_y) {
                PriorityTexel& texel = layer.texels[static_cast<std::size_t>(row * kWidth + column)];
                if (texel.drawn != 0 && how.priority >= texel.priority) return;
                const std::uint8_t index = source_index(tiles, piece, source_x, source_y);
                if (index == 0) return;
                // The whole texel is replaced, including its mode, so nothing from the pixel
                // underneath survives.
                texel = PriorityTexel{1, how.priority, how.mode, palette.colours[index & 15u]};
                layer.top = std::min(layer.top, static_cast<std::size_t>(row));
                layer.bottom = std::max(layer.bottom, static_cast<std::size_t>(row) + 1);
              });
}

}  // namespace gba
