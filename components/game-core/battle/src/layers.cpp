/*
 * Draws a placed picture as a 16-colour tile layer. A scroll offset is split into whole tiles,
 * which PlacedLookup adds as it finds each map entry, and a 0..7 pixel remainder, which goes with
 * the tile bytes and palette banks to gba::draw_layer_16. PlacedLookup gives 0 for cells outside
 * the picture and adds the picture's layer number to every entry. The battle variant wraps rows at
 * 32; formation pictures and background layers build their own banks with own_colours.
 */
#include "game-core/battle/layers.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "gba-runtime/ppu/background.hpp"

namespace game {
namespace {

// tile_bytes reinterprets the tile vector as raw bytes, so its length is right only while each
// Tile is exactly kLayerTileBytes with no padding.
static_assert(sizeof(formats::Tile) == gba::kLayerTileBytes);

std::span<const std::uint8_t> tile_bytes(const std::vector<formats::Tile>& tiles) {
  return {reinterpret_cast<const std::uint8_t*>(tiles.data()), tiles.size() * gba::kLayerTileBytes};
}

// The map entry of tile column c and row r (the scroll's tile part included through `shift`).
struct PlacedLookup {
  const extraction::PlacedPicture& layer;
  std::int64_t shift_x = 0;
  std::int64_t shift_y = 0;
  bool wrap_rows = false;

  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    std::int64_t row = static_cast<std::int64_t>(r) + shift_y;
    // The mask keeps the row in 0..31 even for negative sums: r = 30 with shift_y = 5 gives 35 &
    // 31 = 3, and -1 & 31 = 31.
    if (wrap_rows) row &= 31;
    const std::int64_t cell_x = static_cast<std::int64_t>(c) + shift_x - static_cast<std::int64_t>(layer.x);
    const std::int64_t cell_y = row - static_cast<std::int64_t>(layer.y);
    if (cell_x < 0 || cell_y < 0 || cell_x >= static_cast<std::int64_t>(layer.width) ||
        cell_y >= static_cast<std::int64_t>(layer.height)) {
      return 0;
    }
    const auto index = static_cast<std::size_t>(cell_x) + layer.width * static_cast<std::size_t>(cell_y);
    if (index >= layer.map.size()) return 0;
    // 4096 is 1 << 12, so the layer number is added at bit 12 and up, next to the map value; the
    // sum is cut to 16 bits.
    return static_cast<std::uint16_t>(layer.map[index] + layer.layer * 4096u);
  }
  // The entries of columns c, c + 1, ... of row r: the same as one call each, the row found once.
  void row_entries(std::size_t c, std::size_t r, std::span<std::uint16_t> out) const noexcept {
    std::int64_t row = static_cast<std::int64_t>(r) + shift_y;
    if (wrap_rows) row &= 31;
    const std::int64_t cell_y = row - static_cast<std::int64_t>(layer.y);
    // Zeroing first makes skipped columns, and a row outside the picture, read 0, as operator()
    // would.
    std::fill(out.begin(), out.end(), std::uint16_t{0});
    if (cell_y < 0 || cell_y >= static_cast<std::int64_t>(layer.height)) return;
    const std::int64_t first_x = static_cast<std::int64_t>(c) + shift_x - static_cast<std::int64_t>(layer.x);
    const std::size_t row_start = layer.width * static_cast<std::size_t>(cell_y);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::int64_t cell_x = first_x + static_cast<std::int64_t>(i);
      if (cell_x < 0 || cell_x >= static_cast<std::int64_t>(layer.width)) continue;
      const std::size_t index = row_start + static_cast<std::size_t>(cell_x);
      if (index < layer.map.size()) out[i] = static_cast<std::uint16_t>(layer.map[index] + layer.layer * 4096u);
    }
  }
};

// 16 banks, black but for the layer's colours in bank `bank` (none past 15); built on the stack, as
// the battle draws its layers every frame.
std::array<gba::Palette16, gba::kPaletteBanks> own_colours(const extraction::PlacedPicture& layer, std::size_t bank) {
  std::array<gba::Palette16, gba::kPaletteBanks> banks{};
  // A bank of 16 or more leaves every bank in its zero-initialized state.
  if (bank < banks.size()) banks[bank] = gba::Palette16::from_bgr555(layer.palette.colors);
  return banks;
}

}  // namespace

void draw_banked_layer(platform::Frame& frame, const extraction::PlacedPicture& layer,
                       std::span<const gba::Palette16> banks, std::int32_t offset_x, std::int32_t offset_y,
                       LayerVariant variant, bool transparent) {
  // The fine part goes to the renderer, the tile part (rounded down) to the lookup.
  const PlacedLookup lookup{
      .layer = layer, .shift_x = offset_x >> 3, .shift_y = offset_y >> 3, .wrap_rows = variant == LayerVariant::Battle};
  // The shift rounds down and the mask keeps 0..7: offset_x = -3 gives a tile shift of -1 and a
  // fine part of 5, and -8 + 5 = -3, so negative offsets need no special case.
  gba::draw_layer_16(frame, lookup, tile_bytes(layer.tiles), banks, static_cast<std::uint32_t>(offset_x & 7),
                     static_cast<std::uint32_t>(offset_y & 7), transparent);
}

void draw_battle_layer(platform::Frame& frame, const extraction::PlacedPicture& layer,
                       std::span<const gba::Palette16> banks, std::int32_t offset_x, std::uint8_t offset_y,
                       bool transparent) {
  // offset_y is a byte, 0..255, and the 32 wrapped rows span 32 × 8 = 256 pixels, so every
  // vertical scroll stays on the map.
  draw_banked_layer(frame, layer, banks, offset_x, offset_y, LayerVariant::Battle, transparent);
}

void draw_formation_picture(platform::Frame& frame, const extraction::PlacedPicture& layer) {
  const auto banks = own_colours(layer, layer.layer);
  draw_banked_layer(frame, layer, banks, 0, 0, LayerVariant::FormationPicture, true);
}

void draw_background_layer(platform::Frame& frame, const extraction::PlacedPicture& layer, std::uint8_t offset) {
  // The mask keeps the bank in 0..15, so own_colours always places the layer's colours.
  const auto banks = own_colours(layer, layer.layer & 0x0Fu);
  draw_battle_layer(frame, layer, banks, 0, offset, true);
}

}  // namespace game
