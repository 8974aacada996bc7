// One frame of an attack scene from the shown copies: the sprites on a priority plane, the
// backdrop scrolled line by line, the striking unit's large picture under the camera, blending of
// semi-transparent sprites, then the windows and the fade.

#include <algorithm>

#include "game-core/battle/effects.hpp"
#include "game-core/text/windows.hpp"

namespace game {
namespace {

constexpr std::size_t kWidth = gba::kSpriteLayerWidth;
constexpr std::size_t kHeight = gba::kSpriteLayerHeight;
constexpr std::size_t kPictureLines = 128;
constexpr std::size_t kPreviousLines = 16;

// The colour index of a 16 x 16-tile picture at (column, line) of its tile grid coordinates; tiles
// past the picture give 0.
std::uint8_t picture_index(const extraction::PictureEntry& picture, std::size_t tile, std::size_t column,
                           std::size_t row) {
  const std::size_t at = tile * 64 + row * 8 + column;
  return at < picture.tiles.bytes.size() ? picture.tiles.bytes[at] : 0;
}

std::uint8_t blend_channel(std::uint8_t front, std::uint8_t back, std::uint8_t eva, std::uint8_t evb) {
  const unsigned mixed = std::min(31u, (unsigned{eva} * (front >> 3u) + unsigned{evb} * (back >> 3u)) >> 4u);
  return gba::widen_channel(mixed);
}

}  // namespace

gba::SpritePiece sprite_piece(const extraction::BattlePiece& p) {
  const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(p.bytes[at - 2] | p.bytes[at - 1] << 8); };
  return gba::SpritePiece{.tile = p.first_tile,
                          .flips = word(2),
                          .x_offset = static_cast<std::int16_t>(word(4)),
                          .y_offset = static_cast<std::int16_t>(word(6)),
                          .width = word(8),
                          .height = word(10),
                          .scale_x = static_cast<std::int16_t>(word(12)),
                          .scale_y = static_cast<std::int16_t>(word(14)),
                          .affine = word(16)};
}

void Effects::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                   const TextRenderer& renderer) const {
  frame.fill(platform::Rgb{});
  if (!palette_bgr || fade_shown > 15) return;

  gba::PrioritySpriteLayer& layer = layer_scratch_;
  layer.clear();
  const bool bright = brightness_shown.mode == 1;
  std::vector<bool>& targets = sheet_scratch_;
  targets.assign(stage.sheets.size(), false);
  if (bright) {
    for (std::size_t n = kUnitSpriteSlot; n < kUnitSpriteSlot + 3 && n < stage.slots.size(); ++n) {
      const SpriteSlot& s = stage.slots[n];
      if (s.in_use() && s.sheet < targets.size()) targets[s.sheet] = true;
    }
  }
  for (const EffectSprite& sprite : draw_list_shown) {
    if (sprite.sheet >= stage.sheets.size()) continue;
    const extraction::BattleSprite& sheet = stage.sheets[sprite.sheet];
    if (sprite.frame >= sheet.frames.size()) continue;
    const gba::Palette16 colours = gba::fade_palette16_to_rgb(
        sheet.palette.colors,
        targets[sprite.sheet] ? std::optional<std::uint8_t>(brightness_shown.level) : std::nullopt);
    const bool mirrored = sprite.mirrored != 0;
    std::array<std::int32_t, 4> matrix{};
    gba::PriorityDraw how{sprite.draw_b, sprite.draw_a, nullptr};
    if ((sprite.state & 0xFFu) != 0) {
      matrix = gba::turned_sprite_matrix(sprite.scale, sprite.angle, mirrored);
      how.matrix = &matrix;
    }
    for (const extraction::BattlePiece& piece : sheet.frames[sprite.frame]) {
      gba::draw_priority_sprite(layer, sheet.tiles, colours, sprite_piece(piece), sprite.x, sprite.y, mirrored, how);
    }
  }

  const bool turned = strike.side == 1;
  const std::int32_t view_x = camera_x_shown >> 16;
  const std::int32_t view_y = camera_y_shown >> 16;
  const std::size_t columns = std::min(frame.width, kWidth);
  const std::size_t lines = std::min(frame.height, kHeight);
  for (std::size_t u = 0; u < lines; ++u) {
    const std::size_t entry = u == 0 ? 1 : u - 1;
    const std::int32_t scroll = (u < kPreviousLines ? line_scroll_previous[entry] : line_scroll_shown[entry]) >> 16;
    const auto t = static_cast<std::uint32_t>(static_cast<std::int64_t>(u) + view_y);
    const bool unit_line = (t & 0xFFu) < kPictureLines;
    for (std::size_t j = 0; j < columns; ++j) {
      std::uint8_t back = 0;
      if (backdrop_picture) {
        const auto w = static_cast<std::uint32_t>(static_cast<std::int64_t>(j) + scroll);
        std::size_t tile = 0;
        std::size_t column = w & 7u;
        if (u < kPictureLines) {
          tile = 16 * ((u >> 3) & 15u) + ((w >> 3) & 15u);
          if (turned) {
            tile ^= 15u;
            column = 7 - column;
          }
        }
        back = picture_index(*backdrop_picture, tile, column, u & 7u);
      }
      std::uint8_t unit = 0;
      if (unit_picture) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::int64_t>(j) + view_x);
        std::size_t tile = 0;
        std::size_t column = v & 7u;
        if (unit_line && (v & 0x180u) == 0) {
          tile = 16 * ((t >> 3) & 15u) + ((v >> 3) & 15u);
          if (turned) {
            tile ^= 15u;
            column = 7 - column;
          }
        }
        unit = picture_index(*unit_picture, tile, column, t & 7u);
      }

      const gba::PriorityTexel& texel = layer.at(j, u);
      const bool sprite = texel.drawn != 0;
      std::array<platform::Rgb, 2> candidates{};
      std::size_t found = 0;
      bool front_blends = false;
      const auto offer = [&](platform::Rgb colour) {
        if (found < 2) candidates[found] = colour;
        ++found;
      };
      if (sprite && texel.priority < 3) {
        front_blends = (texel.mode & 1u) != 0;
        offer(texel.colour);
      }
      if (unit != 0) offer(palette[unit]);
      if (sprite && texel.priority == 3) {
        if (found == 0) front_blends = (texel.mode & 1u) != 0;
        offer(texel.colour);
      }
      if (back != 0) offer(palette[back]);
      platform::Rgb& out = frame.at(j, u);
      if (found == 0) {
        out = palette[0];
      } else if (found == 1 || !front_blends) {
        out = candidates[0];
      } else {
        out = platform::Rgb{blend_channel(candidates[0].r, candidates[1].r, blend[0], blend[1]),
                            blend_channel(candidates[0].g, candidates[1].g, blend[0], blend[1]),
                            blend_channel(candidates[0].b, candidates[1].b, blend[0], blend[1])};
      }
    }
  }
  windows.draw(frame, skin, renderer);
  frame.darken(fade_shown);
}

}  // namespace game
