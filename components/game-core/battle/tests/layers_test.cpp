#include "game-core/battle/layers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Frame;
using platform::Rgb;

constexpr Rgb kGrey{7, 7, 7};

// Tile t is filled with colour index 1 + t % 15; the map names tile (row % 4) in every cell.
extraction::PlacedPicture striped(std::size_t width, std::size_t height) {
  extraction::PlacedPicture p;
  p.tiles.resize(4);
  for (std::size_t t = 0; t < 4; ++t) p.tiles[t].pixels.fill(static_cast<std::uint8_t>(1 + t));
  p.width = width;
  p.height = height;
  p.map.resize(width * height);
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) p.map[r * width + c] = static_cast<std::uint16_t>(r % 4);
  }
  for (std::size_t i = 0; i < 16; ++i) p.palette.colors[i] = static_cast<std::uint16_t>(i);  // red i
  return p;
}

std::vector<gba::Palette16> numbered_banks(std::size_t count) {
  std::vector<gba::Palette16> banks(count);
  for (std::size_t b = 0; b < count; ++b) {
    for (std::size_t i = 0; i < 16; ++i) banks[b].colours[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(b), 1};
  }
  return banks;
}

TEST(BattleLayer, VerticalOffsetIsAByteAndRowsWrapAt32) {
  const auto layer = striped(30, 40);
  const auto banks = numbered_banks(16);
  Frame a(240, 160, kGrey);
  Frame b(240, 160, kGrey);
  game::draw_battle_layer(a, layer, banks, 0, static_cast<std::uint8_t>(300), false);
  game::draw_battle_layer(b, layer, banks, 0, 44, false);
  EXPECT_EQ(a.pixels, b.pixels);

  // Offset 248: screen tile row 1 is map row 32, which wraps to row 0 (tile 0, colour 1).
  Frame w(240, 160, kGrey);
  game::draw_battle_layer(w, layer, banks, 0, 248, false);
  EXPECT_EQ(w.at(0, 0), (Rgb{4, 0, 1}));  // row 31: tile 3, colour 4
  EXPECT_EQ(w.at(0, 8), (Rgb{1, 0, 1}));
  EXPECT_EQ(w.at(0, 16), (Rgb{2, 0, 1}));

  // The formation picture does not wrap: past its 40 rows every cell is tile 0.
  Frame f(240, 160, kGrey);
  game::draw_banked_layer(f, layer, banks, 0, 8 * 38, game::LayerVariant::FormationPicture, false);
  EXPECT_EQ(f.at(0, 0), (Rgb{3, 0, 1}));  // row 38
  EXPECT_EQ(f.at(0, 16), (Rgb{1, 0, 1}));  // row 40: outside, entry 0
  EXPECT_EQ(f.at(0, 8 * 10), (Rgb{1, 0, 1}));
}

TEST(BattleLayer, PlacementAndNegativeOffsets) {
  auto layer = striped(2, 2);
  layer.x = 3;
  layer.y = 1;
  const auto banks = numbered_banks(1);
  Frame f(240, 160, kGrey);
  game::draw_banked_layer(f, layer, banks, -4, 0, game::LayerVariant::FormationPicture, true);
  // Cell (0, 0) lands at tile (3, 1) shifted 4 pixels right; everything else is tile 0 (colour 1).
  EXPECT_EQ(f.at(24 + 4, 8), (Rgb{1, 0, 1}));
  EXPECT_EQ(f.at(24 + 4, 16), (Rgb{2, 0, 1}));
  EXPECT_EQ(f.at(3, 0), (Rgb{1, 0, 1}));
}

TEST(BattleLayer, BankPastTheListDrawsNothing) {
  auto layer = striped(30, 20);
  layer.layer = 2;
  Frame f(240, 160, kGrey);
  game::draw_battle_layer(f, layer, numbered_banks(2), 0, 0, false);
  EXPECT_EQ(f.pixels, Frame(240, 160, kGrey).pixels);
  game::draw_battle_layer(f, layer, numbered_banks(3), 0, 0, false);
  EXPECT_EQ(f.at(0, 0), (Rgb{1, 2, 1}));
}

TEST(BackgroundLayer, OwnColoursInTheLowBankOthersBlack) {
  auto layer = striped(30, 20);
  layer.layer = 0x1F;
  layer.map[1] = 0x1000 | 1;  // cell (1, 0) names bank 1: with 15 added, bank 0, which is black
  Frame f(240, 160, kGrey);
  game::draw_background_layer(f, layer, 0);
  EXPECT_EQ(f.at(0, 0), (Rgb{8, 0, 0}));   // colour 1 of the layer's own 16: red 1 widened
  EXPECT_EQ(f.at(8, 0), (Rgb{0, 0, 0}));   // another bank: black
  EXPECT_EQ(f.at(0, 8), (Rgb{16, 0, 0}));  // tile 1, colour 2
}

TEST(FormationPicture, OwnBankAndClearZero) {
  auto layer = striped(30, 20);
  layer.layer = 3;
  layer.tiles[0].pixels[0] = 0;
  Frame f(240, 160, kGrey);
  game::draw_formation_picture(f, layer);
  EXPECT_EQ(f.at(0, 0), kGrey);  // colour 0 is clear
  EXPECT_EQ(f.at(1, 0), (Rgb{8, 0, 0}));
}

}  // namespace
