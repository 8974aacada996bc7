#include "gba-runtime/ppu/sprite.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gba::SpriteLayer;
using gba::SpritePiece;
using platform::Rgb;

gba::Palette16 numbered() {
  gba::Palette16 p;
  for (std::size_t i = 0; i < 16; ++i) p.colours[i] = Rgb{static_cast<std::uint8_t>(10 * i), 1, 2};
  return p;
}

// n tiles; pixel (col, row) of tile t holds 1 + (t + col + 8 * row) % 15.
std::vector<formats::Tile> numbered_tiles(std::size_t n) {
  std::vector<formats::Tile> tiles(n);
  for (std::size_t t = 0; t < n; ++t) {
    for (std::size_t i = 0; i < 64; ++i) tiles[t].pixels[i] = static_cast<std::uint8_t>(1 + (t + i) % 15);
  }
  return tiles;
}

std::size_t drawn(const SpriteLayer& layer) {
  std::size_t n = 0;
  for (const auto& t : layer.texels) n += t.drawn != 0 ? 1 : 0;
  return n;
}

TEST(DrawSprite, EmptyPiecesDrawNothing) {
  const auto tiles = numbered_tiles(4);
  for (const auto& [w, h] : {std::pair{0, 16}, std::pair{16, 0}}) {
    for (const std::uint16_t affine : {std::uint16_t{255}, std::uint16_t{0x200}}) {
      SpriteLayer layer;
      SpritePiece piece{
          .width = static_cast<std::uint16_t>(w), .height = static_cast<std::uint16_t>(h), .affine = affine};
      gba::draw_sprite(layer, tiles, numbered(), piece, 100, 80, false);
      EXPECT_EQ(drawn(layer), 0u);
    }
  }
}

TEST(DrawSprite, ClippedAtEveryEdgeWithoutWrapping) {
  const auto tiles = numbered_tiles(4);
  const SpritePiece piece{.width = 16, .height = 16};
  struct Case {
    std::int32_t x;
    std::int32_t y;
    std::size_t pixels;
  };
  for (const Case& c : {Case{232, 0, 8 * 16}, Case{-8, 0, 8 * 16}, Case{0, 152, 16 * 8}, Case{0, -12, 16 * 4},
                        Case{240, 0, 0}, Case{0, 160, 0}, Case{-16, 0, 0}, Case{230, 150, 10 * 10}}) {
    SpriteLayer layer;
    gba::draw_sprite(layer, tiles, numbered(), piece, c.x, c.y, false);
    EXPECT_EQ(drawn(layer), c.pixels) << c.x << "," << c.y;
  }
  // The right edge: column 239 drawn, column 0 of the next row not.
  SpriteLayer layer;
  gba::draw_sprite(layer, tiles, numbered(), piece, 232, 0, false);
  EXPECT_NE(layer.at(239, 0).drawn, 0);
  EXPECT_EQ(layer.at(0, 1).drawn, 0);
}

TEST(DrawSprite, FirstDrawnStaysAndIndexZeroIsClear) {
  auto tiles = numbered_tiles(1);
  SpriteLayer layer;
  gba::draw_sprite(layer, tiles, numbered(), SpritePiece{.width = 8, .height = 8}, 0, 0, false);
  const auto first = layer.at(3, 3);
  std::vector<formats::Tile> other(1);
  other[0].pixels.fill(9);
  other[0].pixels[0] = 0;
  gba::draw_sprite(layer, other, numbered(), SpritePiece{.width = 8, .height = 8}, 0, 0, false);
  EXPECT_EQ(layer.at(3, 3), first);
  SpriteLayer fresh;
  gba::draw_sprite(fresh, other, numbered(), SpritePiece{.width = 8, .height = 8}, 0, 0, false);
  EXPECT_EQ(fresh.at(0, 0).drawn, 0);
  EXPECT_EQ(fresh.at(1, 0).colour, (Rgb{90, 1, 2}));
  // A tile past the sheet draws nothing.
  SpriteLayer past;
  gba::draw_sprite(past, other, numbered(), SpritePiece{.tile = 1, .width = 8, .height = 8}, 0, 0, false);
  EXPECT_EQ(drawn(past), 0u);
}

// The layer keeps the rows it was drawn on: clearing empties them (and only they held anything), and
// the layer draws again afresh.
TEST(DrawSprite, ClearEmptiesTheDrawnRows) {
  const auto tiles = numbered_tiles(4);
  SpriteLayer layer;
  gba::draw_sprite(layer, tiles, numbered(), SpritePiece{.width = 16, .height = 16}, 10, 150, false);
  gba::draw_sprite(layer, tiles, numbered(), SpritePiece{.width = 8, .height = 8}, 100, 20, false);
  EXPECT_EQ(layer.top, 20u);
  EXPECT_EQ(layer.bottom, 160u);
  layer.clear();
  EXPECT_EQ(drawn(layer), 0u);
  EXPECT_EQ(layer.top, 160u);
  EXPECT_EQ(layer.bottom, 0u);
  gba::draw_sprite(layer, tiles, numbered(), SpritePiece{.width = 8, .height = 8}, 100, 20, false);
  EXPECT_EQ(drawn(layer), 64u);
  EXPECT_EQ(layer.top, 20u);
  EXPECT_EQ(layer.bottom, 28u);
}

// The priority plane keeps its drawn rows too, wrapped lines included.
TEST(DrawSprite, PriorityPlaneClearEmptiesTheDrawnRows) {
  const auto tiles = numbered_tiles(4);
  gba::PrioritySpriteLayer layer;
  const auto count = [&] {
    std::size_t n = 0;
    for (const auto& t : layer.texels) n += t.drawn != 0 ? 1 : 0;
    return n;
  };
  gba::draw_priority_sprite(layer, tiles, numbered(), SpritePiece{.width = 8, .height = 8}, 100, 40, false, {});
  EXPECT_EQ(layer.top, 40u);
  EXPECT_EQ(layer.bottom, 48u);
  gba::draw_priority_sprite(layer, tiles, numbered(), SpritePiece{.width = 16, .height = 16}, 10, 252, false, {});
  EXPECT_EQ(layer.top, 0u);  // lines 252..255 are 0..3 of the next turn of the plane
  layer.clear();
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(layer.top, 160u);
  EXPECT_EQ(layer.bottom, 0u);
  gba::draw_priority_sprite(layer, tiles, numbered(), SpritePiece{.width = 8, .height = 8}, 20, 156, false, {});
  EXPECT_EQ(count(), 32u);  // lines 156..159; 160..163 are off the plane's shown lines
  EXPECT_EQ(layer.top, 156u);
  EXPECT_EQ(layer.bottom, 160u);
}

// The priority plane wraps columns modulo 512: a piece drawn at x and at x - 512 covers the same
// texels, and one at least 512 wide (a doubled affine piece) covers every column.
TEST(DrawSprite, PriorityPlaneWrapsColumns) {
  const auto tiles = numbered_tiles(64);
  struct Case {
    std::int32_t x;
    std::uint16_t width;
    std::uint16_t affine;
  };
  for (const Case& k : {Case{500, 32, 0xFF}, Case{-12, 32, 0xFF}, Case{230, 16, 0xFF}, Case{250, 16, 0xFF},
                        Case{-600, 128, 0xFF}, Case{-700, 256, 0x200}, Case{100, 40, 0x200}}) {
    gba::PrioritySpriteLayer layer;
    gba::PrioritySpriteLayer shifted;
    const SpritePiece piece{.width = k.width, .height = 8, .scale_x = 256, .scale_y = 256, .affine = k.affine};
    gba::draw_priority_sprite(layer, tiles, numbered(), piece, k.x, 40, false, {});
    gba::draw_priority_sprite(shifted, tiles, numbered(), piece, k.x - 512, 40, false, {});
    const std::int64_t w = k.affine == 0x200 ? 2 * k.width : k.width;
    for (std::size_t c = 0; c < gba::kSpriteLayerWidth; ++c) {
      const std::int64_t along = (static_cast<std::int64_t>(c) - k.x) & 0x1FF;
      const bool inside = along < w;
      // A doubled piece shows its picture only in the middle of its area: there only outside counts.
      if (k.affine != 0x200 || !inside) {
        EXPECT_EQ(layer.at(c, 40).drawn != 0, inside) << k.x << " " << c;
      }
      EXPECT_EQ(layer.at(c, 40).drawn, shifted.at(c, 40).drawn) << k.x << " " << c;
      EXPECT_EQ(layer.at(c, 40).colour, shifted.at(c, 40).colour) << k.x << " " << c;
    }
  }
}

TEST(DrawSprite, MirroredAndFlippedCancel) {
  const auto tiles = numbered_tiles(2);
  SpriteLayer plain;
  gba::draw_sprite(plain, tiles, numbered(), SpritePiece{.x_offset = 4, .width = 16, .height = 8}, 50, 20, false);
  SpriteLayer both;
  // Mirrored around the anchor: the piece lands at 50 - 16 - 4, its columns in their own order.
  gba::draw_sprite(both, tiles, numbered(), SpritePiece{.flips = 1, .x_offset = 4, .width = 16, .height = 8}, 50, 20,
                   true);
  for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(both.at(30 + c, 20), plain.at(54 + c, 20)) << c;
  SpriteLayer flipped;
  gba::draw_sprite(flipped, tiles, numbered(), SpritePiece{.flips = 1, .x_offset = 4, .width = 16, .height = 8}, 50, 20,
                   false);
  for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(flipped.at(54 + c, 20), plain.at(69 - c, 20)) << c;
  SpriteLayer vertical;
  gba::draw_sprite(vertical, tiles, numbered(), SpritePiece{.flips = 2, .x_offset = 4, .width = 16, .height = 8}, 50,
                   20, false);
  for (std::size_t r = 0; r < 8; ++r) EXPECT_EQ(vertical.at(54, 20 + r), plain.at(54, 27 - r)) << r;
}

TEST(DrawSprite, AffineScalesAndMatrix) {
  // A scale of 0, 1 or -1 is a magnitude of 1: kx = 65536.
  for (const std::int16_t s : {std::int16_t{0}, std::int16_t{1}, std::int16_t{-1}}) {
    const auto m = gba::sprite_affine_matrix(SpritePiece{.scale_x = s, .scale_y = 256, .affine = 0}, false);
    EXPECT_EQ(std::abs(m[0]), 65536) << s;
    EXPECT_EQ(m[1], 0);
  }
  EXPECT_EQ(gba::sprite_affine_matrix(SpritePiece{.scale_x = 256, .scale_y = -512, .affine = 0}, true),
            (std::array<std::int32_t, 4>{-256, 0, 0, 128}));
  // A quarter turn (angle 64): pb = -sin θ × kx with θ = 2π × (−64 × 256 & 0xFFFF) / 65536.
  const auto q =
      gba::sprite_affine_matrix(SpritePiece{.flips = 64 << 8, .scale_x = 256, .scale_y = 256, .affine = 0}, false);
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 256);
  EXPECT_EQ(q[2], -256);

  // At scale 1 an affine piece draws as the plain one; doubled, it is centred in twice the area.
  const auto tiles = numbered_tiles(4);
  SpriteLayer plain;
  gba::draw_sprite(plain, tiles, numbered(), SpritePiece{.width = 16, .height = 16}, 40, 40, false);
  SpriteLayer affine;
  gba::draw_sprite(affine, tiles, numbered(), SpritePiece{.width = 16, .height = 16, .affine = 0}, 40, 40, false);
  EXPECT_EQ(affine.texels, plain.texels);
  SpriteLayer doubled;
  gba::draw_sprite(doubled, tiles, numbered(), SpritePiece{.width = 16, .height = 16, .affine = 0x200}, 32, 32, false);
  EXPECT_EQ(doubled.texels, plain.texels);
}

TEST(DrawSprite, HugeAffinePieceDrawsItsScreenPartOnly) {
  const auto tiles = numbered_tiles(8);
  SpriteLayer layer;
  const SpritePiece piece{.flips = 17 << 8,
                          .x_offset = -30000,
                          .y_offset = -30000,
                          .width = 65535,
                          .height = 65535,
                          .scale_x = 3,
                          .scale_y = -7,
                          .affine = 0x200};
  gba::draw_sprite(layer, tiles, numbered(), piece, 0, 0, true);
  gba::draw_sprite(layer, tiles, numbered(), piece, 0, 0, false);
  // At scale 1 its corner is the layer's: only the first row of its eight tiles is in the sheet.
  SpriteLayer corner;
  gba::draw_sprite(corner, tiles, numbered(), SpritePiece{.width = 65535, .height = 65535, .affine = 0}, 0, 0, false);
  EXPECT_EQ(drawn(corner), 8u * 64u);
  EXPECT_NE(corner.at(63, 7).drawn, 0);
  EXPECT_EQ(corner.at(64, 0).drawn, 0);
}

}  // namespace
