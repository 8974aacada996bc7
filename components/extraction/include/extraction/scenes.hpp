#pragma once

// Scenes: the picture of a field map and the grid of cells its player and objects move on.
//
// Scene table: 205 records of 24 bytes at 0x1E70AC (revision 1), moved for revision 0.
//   offset  width  meaning
//   0       4      ROM pointer to an LZ77 block of palette banks
//   4       4      ROM pointer to an LZ77 block of 4bpp tiles
//   8       4      ROM pointer to an LZ77 block holding the width x height tile map
//   12      4      ROM pointer to an LZ77 block holding the cell words
//   16      4      ROM pointer to 2,048 raw bytes: a 32 x 32 tile map
//   20      2      width in tiles
//   22      2      height in tiles
//
// A cell word: bit 15 blocked; bit 13 a counter; 0xC000 or more a wall event, 0x4000..0x7FFF a floor
// event, (word & 0xC800) == 0x4800 a front event, each with the event number in the low byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/lz77.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"
#include "formats/tilemap.hpp"

namespace extraction {

inline constexpr std::size_t kSceneCount = 205;

struct Scene {
  std::vector<formats::Tile> tiles;
  std::vector<formats::Bgr555Palette> palettes;
  formats::TileMap map;              // the map's picture; its width and height (in tiles) are the scene's
  formats::TileMap map32;            // 32 x 32
  std::vector<std::uint16_t> cells;  // row-major
  std::size_t cell_size = 2;         // side of a grid cell in tiles

  // A copy with cell_size = max(size, 1) and the cells cut to the new grid when longer.
  Scene with_cell_size(std::size_t size) const;

  std::size_t columns() const;  // width / cell size
  std::size_t rows() const;     // height / cell size

  // The cell word, or nothing outside the grid (column past the columns, index past the cells).
  std::optional<std::uint16_t> cell(std::size_t column, std::size_t row) const;
  std::optional<std::uint8_t> wall_event(std::size_t column, std::size_t row) const;
  std::optional<std::uint8_t> floor_event(std::size_t column, std::size_t row) const;
  std::optional<std::uint8_t> front_event(std::size_t column, std::size_t row) const;
  // Outside the grid (its rows included) counts as blocked.
  bool is_blocked(std::size_t column, std::size_t row) const;
  bool is_counter(std::size_t column, std::size_t row) const;

  friend bool operator==(const Scene&, const Scene&) = default;
};

struct SceneError {
  struct NoSuchScene {
    std::size_t index;
    friend bool operator==(const NoSuchScene&, const NoSuchScene&) = default;
  };
  struct TooShort {
    std::size_t len;  // the image's length
    std::size_t index;
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct Lz77 {
    formats::Lz77Error cause;
    friend bool operator==(const Lz77&, const Lz77&) = default;
  };
  using Kind = std::variant<NoSuchScene, TooShort, Lz77>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SceneError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const SceneError&, const SceneError&) = default;
};
std::string to_string(const SceneError& e);
std::string debug_string(const SceneError& e);

// Scene `index` with cell size 2.
[[nodiscard]] base::Expected<Scene, SceneError> read_scene(formats::RomImage rom, std::size_t index);

}  // namespace extraction

BASE_FORMAT_WITH_TO_STRING(extraction::SceneError);
