#pragma once

// The battle's tile backgrounds through one banked renderer: the battle's background layers (the
// vertical offset a byte, map rows wrapping every 32), the formation screen's pictures (no wrap),
// and the background layer that brings its own colours.

#include <cstdint>
#include <span>

#include "extraction/tellan_combat.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace game {

enum class LayerVariant : std::uint8_t {
  Battle,            // y offset taken as a byte; map rows wrap at 32
  FormationPicture,  // no wrap
};

// Draws the placed picture: map cell (column − x, row − y) of each screen tile, entries raised by
// the picture's bank × 4096 (16-bit), cells outside the map entry 0; a bank at or past the banks
// given draws nothing; with `transparent` colour index 0 is not drawn.
void draw_banked_layer(platform::Frame& frame, const extraction::PlacedPicture& layer,
                       std::span<const gba::Palette16> banks, std::int32_t offset_x, std::int32_t offset_y,
                       LayerVariant variant, bool transparent);

// The battle-layer variant.
void draw_battle_layer(platform::Frame& frame, const extraction::PlacedPicture& layer,
                       std::span<const gba::Palette16> banks, std::int32_t offset_x, std::uint8_t offset_y,
                       bool transparent);

// A formation picture at (0, 0) in its own colours (bank `layer`), colour 0 clear.
void draw_formation_picture(platform::Frame& frame, const extraction::PlacedPicture& layer);

// A battle background layer in its own colours, in the bank named by the low four bits of its bank
// byte; every other bank black.
void draw_background_layer(platform::Frame& frame, const extraction::PlacedPicture& layer, std::uint8_t offset);

}  // namespace game
