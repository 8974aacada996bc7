#pragma once

// The title screen's picture data: which tiles of the title graphics the opening animation and the
// finished title put where. Map entries are written as stored: bits 0..9 the tile number (16-colour
// tiles from 258, 256-colour tiles from 277), bit 10 horizontal flip, bit 11 vertical flip, bits
// 12..15 the palette bank.

#include <array>
#include <cstdint>

namespace game::title_pictures {

constexpr std::uint16_t tile_a(std::uint16_t n, std::uint16_t bank) {
  return static_cast<std::uint16_t>(258 + n + (bank << 12));
}
constexpr std::uint16_t kFlipH = 0x400;
constexpr std::uint16_t kFlipV = 0x800;

// `count` entries from (row, column) of one map, rightwards; the tile number rises by `step`.
struct MapRun {
  std::uint8_t map;
  std::uint8_t row;
  std::uint8_t column;
  std::uint8_t count;
  std::uint16_t first;
  std::uint8_t step;
};

// Set-up: the frame around the picture window on map 2 (rows 0..5, columns 0..14), copied into map 1
// at frame 104. Corner tile 0, edges 1 (top and bottom) and 2 (sides), bank 1.
inline constexpr std::array<MapRun, 6> kSetupRuns{{
    {2, 0, 0, 1, tile_a(0, 1), 0},
    {2, 0, 1, 13, tile_a(1, 1), 0},
    {2, 0, 14, 1, static_cast<std::uint16_t>(tile_a(0, 1) | kFlipH), 0},
    {2, 5, 0, 1, static_cast<std::uint16_t>(tile_a(0, 1) | kFlipV), 0},
    {2, 5, 1, 13, static_cast<std::uint16_t>(tile_a(1, 1) | kFlipV), 0},
    {2, 5, 14, 1, static_cast<std::uint16_t>(tile_a(0, 1) | kFlipH | kFlipV), 0},
}};
// The frame's sides, rows 1..4 of columns 0 and 14.
inline constexpr std::uint16_t kSetupSide = tile_a(2, 1);

// The opening frame on map 3, rows 0..3: the left column's tiles top to bottom; the right column
// shows them mirrored.
inline constexpr std::array<std::uint16_t, 4> kOpeningFrame{tile_a(3, 2), tile_a(4, 2), tile_a(4, 2),
                                                            static_cast<std::uint16_t>(tile_a(3, 2) | kFlipV)};

// Intro pieces name tiles 0..15 of the 16-colour set in bank 3.
inline constexpr std::uint16_t kPieceBank = 3;

// The logo on map 0, rows 0..3, and the title text below it (rows 4 and 5), 16-colour tiles in bank
// 4 and 5.
inline constexpr std::array<MapRun, 4> kLogoRuns{{
    {0, 0, 2, 24, tile_a(5, 4), 0},
    {0, 1, 2, 24, tile_a(6, 4), 0},
    {0, 2, 2, 24, tile_a(6, 4), 0},
    {0, 3, 2, 24, static_cast<std::uint16_t>(tile_a(5, 4) | kFlipV), 0},
}};
inline constexpr std::array<MapRun, 2> kTitleTextRuns{{
    {0, 4, 6, 16, tile_a(7, 5), 0},
    {0, 5, 6, 16, static_cast<std::uint16_t>(tile_a(7, 5) | kFlipV), 0},
}};

// The prompt's two parts (map 1, row 9, columns 10..13 and 14..18), bank 6.
inline constexpr std::array<std::uint16_t, 4> kPromptFirst{tile_a(5, 6), tile_a(6, 6), tile_a(7, 6), tile_a(6, 6)};
inline constexpr std::array<std::uint16_t, 5> kPromptSecond{tile_a(6, 6), tile_a(7, 6), tile_a(5, 6), tile_a(7, 6),
                                                            tile_a(6, 6)};

// The title picture: tiles f .. f + n - 1 drawn from (x, y) rightwards, through palette 0 or 1. Tile
// k up to 111 is tile k + 175 of the first set, a higher one tile k - 112 of the third.
struct Placement {
  std::int16_t x;
  std::int16_t y;
  std::uint8_t count;
  std::uint8_t first;
  std::uint8_t palette;
};
inline constexpr std::array<Placement, 8> kPlacement{{
    // The name plate: three rows of 24 tiles.
    {24, 16, 24, 0, 0},
    {24, 24, 24, 24, 0},
    {24, 32, 24, 48, 0},
    // Its subtitle.
    {56, 44, 16, 72, 1},
    // The emblem under it, from the third set.
    {104, 112, 4, 112, 1},
    {104, 120, 4, 116, 1},
    // The corner marks, partly off the screen's edge.
    {-4, 148, 3, 120, 0},
    {220, 148, 3, 120, 0},
}};

}  // namespace game::title_pictures
