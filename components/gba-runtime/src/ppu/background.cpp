/*
 * Draws a 16-colour tile map as a background by passing draw_layer_16 a WrappingLookup over the
 * map, together with the given scroll and transparency.
 */
#include "gba-runtime/ppu/background.hpp"

namespace gba {

void draw_background_16(platform::Frame& frame, const formats::TileMap& map, std::span<const std::uint8_t> tiles,
                        std::span<const Palette16> banks, std::uint32_t scroll_x, std::uint32_t scroll_y,
                        bool transparent) {
  draw_layer_16(frame, WrappingLookup{map}, tiles, banks, scroll_x, scroll_y, transparent);
}

}  // namespace gba
