#pragma once

// Small fields built by hand for the field and object tests: a grid of cells (16-pixel cells of
// 2 x 2 tiles), tiles of one colour index each, and objects with a one-tile sprite.

#include <string_view>
#include <vector>

#include "game-core/game/field.hpp"

namespace field_test {

// Tile k is filled with colour index k (k = 0..7).
inline std::vector<formats::Tile> solid_tiles() {
  std::vector<formats::Tile> tiles(8);
  for (std::size_t k = 0; k < tiles.size(); ++k) tiles[k].pixels.fill(static_cast<std::uint8_t>(k));
  return tiles;
}

// Bank 0 colour i is (i * 16, 0, 0) as BGR555 red i * 2 widened; bank 1 is green.
inline std::vector<gba::Palette16> test_banks() {
  std::vector<gba::Bgr555Bank> colours(2);
  for (unsigned i = 0; i < 16; ++i) {
    colours[0][i] = static_cast<std::uint16_t>(i * 2);
    colours[1][i] = static_cast<std::uint16_t>((i * 2) << 5);
  }
  return gba::palette_banks_from_bgr555(colours);
}

// A field over `rows` of cell words ('.' 0, '#' 0x8000 blocked, 'C' 0xA000 counter, 'w' 0xC012
// wall event 0x12, 'f' 0x4805 front event 5, 'e' 0x4001 floor event 1, '6' restricted terrain).
// Its main map shows tile 0 (transparent) everywhere; the background shows tile 1 in bank 0.
inline game::Field grid_field(std::initializer_list<std::string_view> rows) {
  game::Field field;
  const std::size_t columns = rows.size() == 0 ? 0 : rows.begin()->size();
  for (std::string_view row : rows) {
    for (char c : row) {
      std::uint16_t word = 0;
      switch (c) {
        case '#': word = 0x8000; break;
        case 'C': word = 0xA000; break;
        case 'w': word = 0xC012; break;
        case 'f': word = 0x4805; break;
        case 'e': word = 0x4001; break;
        case '6': word = 0x0006; break;
        default: break;
      }
      field.scene.cells.push_back(word);
    }
  }
  field.scene.cell_size = 2;
  field.scene.tiles = solid_tiles();
  field.scene.map = formats::TileMap{std::vector<std::uint16_t>(columns * 2 * rows.size() * 2, 0), columns * 2,
                                     rows.size() * 2};
  field.scene.map32 = formats::TileMap{std::vector<std::uint16_t>(32 * 32, 1), 32, 32};
  field.banks = test_banks();
  return field;
}

// A sprite of one 8 x 8 tile of colour index 3; every row 0..7 plays frame 0 for 10 frames, with
// anchor (0, 0).
inline extraction::SpriteSheet dot_sprite(bool mirrored = false, std::int16_t anchor_x = 0) {
  extraction::SpriteSheet sheet;
  formats::Tile tile;
  tile.pixels.fill(3);
  tile.pixels[0] = 4;  // the top-left pixel tells the mirrored picture apart
  sheet.tiles = {tile};
  sheet.frames = {extraction::SpriteFrame{0, 8, 8, 0, 0, mirrored}};
  for (int row = 0; row < 8; ++row) sheet.animations.push_back({{{0, 10}}});
  sheet.palette.colors[3] = 31;       // red
  sheet.palette.colors[4] = 31 << 10;  // blue
  sheet.anchor_x = anchor_x;
  return sheet;
}

// An object on (x, y) with a dot sprite.
inline game::MapObject object_at(std::uint64_t x, std::uint64_t y, std::uint16_t kind = 0,
                                 game::ObjectBehaviour behaviour = game::ObjectBehaviour::Standing) {
  extraction::MapObjectRecord record;
  record.x = static_cast<std::uint16_t>(x);
  record.y = static_cast<std::uint16_t>(y);
  record.kind = kind;
  record.facing = game::kDown;
  game::MapObject o = game::MapObject::from_record(record, dot_sprite());
  o.behaviour = behaviour;
  o.anim_shift = kind == 0 ? 1 : 0;
  return o;
}

}  // namespace field_test
