#pragma once

// Battle sprites drawn piece by piece into a sprite layer, then copied onto the frame: the battle's
// effect sprites and cursor, and the formation screen's cursor.

#include <cstddef>
#include <cstdint>

#include "extraction/tellan_combat.hpp"
#include "gba-runtime/ppu/sprite.hpp"
#include "platform/video.hpp"

namespace game {

// The frame named by step `step` of the graphic's first animation, drawn piece by piece.
void draw_graphic(gba::SpriteLayer& layer, const extraction::BattleSprite& graphic, std::size_t step, std::int32_t x,
                  std::int32_t y);
// Every drawn texel of the layer onto the frame.
void copy_layer(platform::Frame& frame, const gba::SpriteLayer& layer);

}  // namespace game
