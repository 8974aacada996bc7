#pragma once

// 16-colour tile layers: the same geometry as the 256-colour form, with the palette bank named by
// bits 12-15 of each map entry and the low four bits of a pixel byte choosing its colour.

#include <cstdint>
#include <span>

#include "formats/tilemap.hpp"
#include "gba-runtime/ppu/layer.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace gba {

// A bank number past the banks given draws nothing for that tile.
struct BankedColours {
  std::span<const Palette16> banks;
  TileColours operator()(std::uint16_t entry) const noexcept {
    const std::size_t bank = entry >> 12;
    if (bank >= banks.size()) return {};
    return {banks[bank].colours.data(), banks[bank].colours.size(), 0x0F};
  }
  // The banks side by side, bank n at 16 n.
  static std::uint8_t table_base(std::uint16_t entry) noexcept { return static_cast<std::uint8_t>(entry >> 12 << 4); }
  bool layer_table(detail::LayerTable& table) const noexcept {
    for (std::size_t bank = 0; bank < banks.size() && bank < 16; ++bank) {
      for (std::size_t i = 0; i < 16; ++i) table.set(16 * bank + i, banks[bank].colours[i]);
    }
    table.mask = 0x0F;
    return true;
  }
};

template <typename Lookup>
void draw_layer_16(platform::Frame& frame, const Lookup& lookup, std::span<const std::uint8_t> tiles,
                   std::span<const Palette16> banks, std::uint32_t scroll_x, std::uint32_t scroll_y, bool transparent) {
  draw_tile_layer(frame, lookup, tiles, BankedColours{banks}, scroll_x, scroll_y, transparent);
}

// A banked layer over a TileMap that repeats in both directions.
void draw_background_16(platform::Frame& frame, const formats::TileMap& map, std::span<const std::uint8_t> tiles,
                        std::span<const Palette16> banks, std::uint32_t scroll_x, std::uint32_t scroll_y,
                        bool transparent);

}  // namespace gba
