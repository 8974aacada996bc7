/*
 * Reads a width-by-height grid of 16-bit tile map entries from the start of a buffer, refusing
 * sizes whose byte count overflows or exceeds the buffer; extra bytes are ignored.
 */
#include "formats/tilemap.hpp"

#include "base/bytes.hpp"

namespace formats {

std::optional<TileMap> read_tile_map(std::span<const std::uint8_t> bytes, std::size_t width, std::size_t height) {
  const auto count = base::checked_mul(width, height);
  if (!count) return std::nullopt;
  const auto byte_count = base::checked_mul(*count, 2);
  if (!byte_count || *byte_count > bytes.size()) return std::nullopt;
  const base::ByteReader reader(bytes);
  TileMap map{.entries = std::vector<std::uint16_t>(*count), .width = width, .height = height};
  for (std::size_t i = 0; i < *count; ++i) map.entries[i] = *reader.u16(2 * i);
  return map;
}

}  // namespace formats
