#pragma once

// Window skins for tests and the fixture cartridge: tiles drawn for the roles the window drawing
// gives them (interior, frame corners and edges in two styles, joints, markers, arrows, the list
// cursor), every other tile numbered, so that each of the first 64 tiles differs from all others.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "romkit/graphics.hpp"

namespace romkit {

inline constexpr std::size_t kFullWindowSkinTiles = 64;

// The first `count` tiles of the skin (tiles past 63 are numbered like the unused ones).
std::vector<TilePixels> window_skin_tiles(std::size_t count = kFullWindowSkinTiles);

// 0 black, 1 the window's paper, 2 and 3 the frame, 4 the list cursor, 5 the arrows and markers,
// 6 and 7 the second frame style, 8 to 13 the numbered tiles, 14 a shadow grey, 15 white ink.
std::array<std::uint16_t, 16> window_skin_colours();

}  // namespace romkit
