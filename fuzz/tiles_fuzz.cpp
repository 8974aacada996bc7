/*
 * The bytes past the first two are fed to the tile-map, tile and palette readers. Any tile map
 * that parses must hold exactly data[0] × data[1] entries.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/tile.hpp"
#include "formats/tilemap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  const auto map = formats::read_tile_map(bytes, data[0], data[1]);
  if (map && map->entries.size() != std::size_t{data[0]} * data[1]) __builtin_trap();
  (void)formats::decode_tiles(bytes);
  (void)formats::read_palettes(bytes);
  return 0;
}
