/*
 * Entry points for 256-colour layers, each of which picks a lookup and forwards to draw_layer_256.
 * The tile-map form takes a WrappingLookup with both scrolls, while the Wrap16Lookup and
 * Clip16Lookup forms over raw entries always draw transparently with no vertical scroll.
 */
#include "gba-runtime/ppu/color256.hpp"

namespace gba {

void draw_background_256(platform::Frame& frame, const formats::TileMap& map, std::span<const std::uint8_t> tiles,
                         const Palette& palette, std::uint32_t scroll_x, std::uint32_t scroll_y, bool transparent) {
  draw_layer_256(frame, WrappingLookup{map}, tiles, palette, scroll_x, scroll_y, transparent);
}

void draw_layer_256_wrap16(platform::Frame& frame, std::span<const std::uint16_t> entries,
                           std::span<const std::uint8_t> tiles, const Palette& palette) {
  // This form has no horizontal scroll either.
  draw_layer_256(frame, Wrap16Lookup{entries}, tiles, palette, 0, 0, true);
}

void draw_layer_256_clip16(platform::Frame& frame, std::span<const std::uint16_t> entries,
                           std::span<const std::uint8_t> tiles, const Palette& palette, std::uint32_t scroll_x) {
  draw_layer_256(frame, Clip16Lookup{entries}, tiles, palette, scroll_x, 0, true);
}

}  // namespace gba
