// One frame of an attack scene from the shown copies: the sprites on a priority plane, the
// backdrop scrolled line by line, the striking unit's large picture under the camera, blending of
// semi-transparent sprites, then the windows and the fade.

#include <algorithm>
#include <array>

#include "battle_shared.hpp"
#include "game-core/battle/effects.hpp"
#include "game-core/text/windows.hpp"

namespace game {
namespace {

constexpr std::size_t kWidth = gba::kSpriteLayerWidth;
constexpr std::size_t kHeight = gba::kSpriteLayerHeight;
// Screen lines above this read the previous frame's line scroll instead of the shown one.
constexpr std::size_t kPreviousLines = 16;

// The colour index of a 16 x 16-tile picture at (column, line) of its tile grid coordinates; tiles
// past the picture give 0.
std::uint8_t picture_index(const extraction::PictureEntry& picture, std::size_t tile, std::size_t column,
                           std::size_t row) {
  // Pictures hold one byte per pixel, so each 8 x 8 tile takes 64 bytes.
  const std::size_t at = tile * 64 + row * 8 + column;
  return at < picture.tiles.bytes.size() ? picture.tiles.bytes[at] : 0;
}

// Picture line `line` (0..127) of a 16 x 16-tile picture, 128 pixels.
void picture_line(const extraction::PictureEntry& picture, std::size_t line,
                  std::array<std::uint8_t, kPictureLines>& out) {
  const std::vector<std::uint8_t>& bytes = picture.tiles.bytes;
  for (std::size_t tile = 0; tile < 16; ++tile) {
    const std::size_t at = (16 * (line >> 3) + tile) * 64 + (line & 7u) * 8;
    if (at + 8 <= bytes.size()) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 8,
                  out.begin() + static_cast<std::ptrdiff_t>(8 * tile));
    } else {
      // A line that runs past the data is padded with colour 0.
      for (std::size_t x = 0; x < 8; ++x) out[8 * tile + x] = at + x < bytes.size() ? bytes[at + x] : 0;
    }
  }
}

// Row `row` of tile 0, repeated across 128 pixels.
void tile0_line(const extraction::PictureEntry& picture, std::size_t row,
                std::array<std::uint8_t, kPictureLines>& out) {
  for (std::size_t x = 0; x < out.size(); ++x) out[x] = picture_index(picture, 0, x & 7u, row);
}

std::uint8_t blend_channel(std::uint8_t front, std::uint8_t back, std::uint8_t eva, std::uint8_t evb) {
  // Channels are cut to 5 bits, weighted in sixteenths and capped at 31. Example: front 248, back
  // 0, eva 15 gives 15·31 >> 4 = 29.
  const unsigned mixed = std::min(31u, (unsigned{eva} * (front >> 3u) + unsigned{evb} * (back >> 3u)) >> 4u);
  return gba::widen_channel(mixed);
}

}  // namespace

void Effects::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                   const TextRenderer& renderer) const {
  // The frame is cleared when nothing is drawn or when it is larger than the layer, so pixels
  // outside the drawn area are not left from an earlier frame.
  if (!palette_bgr || fade_shown > 15 || frame.width > kWidth || frame.height > kHeight) frame.fill(platform::Rgb{});
  if (!palette_bgr || fade_shown > 15) return;

  gba::PrioritySpriteLayer& layer = layer_scratch_;
  layer.clear();
  // In bright mode only the sheets used by the three unit sprite slots get the faded palette.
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
    // A nonzero low byte of state draws the sprite through a scale and angle matrix.
    if ((sprite.state & 0xFFu) != 0) {
      matrix = gba::turned_sprite_matrix(sprite.scale, sprite.angle, mirrored);
      how.matrix = &matrix;
    }
    for (const extraction::BattlePiece& piece : sheet.frames[sprite.frame]) {
      gba::draw_priority_sprite(layer, sheet.tiles, colours,
                                gba::sprite_piece_from_bytes(piece.first_tile, piece.bytes), sprite.x, sprite.y,
                                mirrored, how);
    }
  }

  // Side 1 mirrors the backdrop's upper 128 lines and the unit picture horizontally.
  const bool turned = strike.side == 1;
  const std::int32_t view_x = camera_x_shown >> 16;
  const std::int32_t view_y = camera_y_shown >> 16;
  const std::size_t columns = std::min(frame.width, kWidth);
  const std::size_t lines = std::min(frame.height, kHeight);
  // Each screen line reads one 128-pixel line of each picture (or tile 0's row, repeated), so the
  // lines are looked up once and the columns only index them.
  std::array<std::uint8_t, kPictureLines> back_row{};
  std::array<std::uint8_t, kPictureLines> unit_row{};
  std::array<std::uint8_t, 8> unit_tile0{};
  // Held apart from the members so that writing a pixel's bytes does not make them read again.
  const platform::Rgb* const colours = palette.data();
  const bool have_back = backdrop_picture.has_value();
  const bool have_unit = unit_picture.has_value();
  for (std::size_t u = 0; u < lines; ++u) {
    const std::size_t entry = u == 0 ? 1 : u - 1;
    const std::int32_t scroll = (u < kPreviousLines ? line_scroll_previous[entry] : line_scroll_shown[entry]) >> 16;
    bool back_turned = false;
    if (backdrop_picture) {
      // The first 128 lines come from the picture; lines below repeat tile 0's row.
      if (u < kPictureLines) {
        picture_line(*backdrop_picture, u, back_row);
        back_turned = turned;
      } else {
        tile0_line(*backdrop_picture, u & 7u, back_row);
      }
    }
    const auto t = static_cast<std::uint32_t>(static_cast<std::int64_t>(u) + view_y);
    // The unit picture repeats every 256 lines and every 512 columns; outside its 128 x 128 area
    // it shows tile 0 repeated.
    const bool unit_line = (t & 0xFFu) < kPictureLines;
    if (unit_picture) {
      if (unit_line) picture_line(*unit_picture, t & 127u, unit_row);
      for (std::size_t c = 0; c < unit_tile0.size(); ++c) unit_tile0[c] = picture_index(*unit_picture, 0, c, t & 7u);
    }
    const gba::PriorityTexel* texels = &layer.at(0, u);
    const bool sprite_line = u >= layer.top && u < layer.bottom;
    platform::Rgb* out_line = &frame.at(0, u);
    for (std::size_t j = 0; j < columns; ++j) {
      std::uint8_t back = 0;
      if (have_back) {
        const std::uint32_t w = static_cast<std::uint32_t>(static_cast<std::int64_t>(j) + scroll) & 127u;
        back = back_row[back_turned ? 127u - w : w];
      }
      std::uint8_t unit = 0;
      if (have_unit) {
        const auto v = static_cast<std::uint32_t>(static_cast<std::int64_t>(j) + view_x);
        if (unit_line && (v & 0x180u) == 0) {
          unit = unit_row[turned ? 127u - (v & 127u) : v & 127u];
        } else {
          unit = unit_tile0[v & 7u];
        }
      }

      const gba::PriorityTexel& texel = texels[j];
      platform::Rgb& out = out_line[j];
      if (!sprite_line || texel.drawn == 0) {
        // Without a sprite nothing blends: the front picture or colour 0.
        out = colours[unit != 0 ? unit : back];
        continue;
      }
      std::array<platform::Rgb, 2> candidates{};
      std::size_t found = 0;
      bool front_blends = false;
      const auto offer = [&](platform::Rgb colour) {
        if (found < 2) candidates[found] = colour;
        ++found;
      };
      // Layers from front to back: sprites of priority 0..2, the unit picture, priority 3 sprites,
      // then the backdrop. The two frontmost non-zero layers blend only when the front one is a
      // sprite with mode bit 0.
      if (texel.priority < 3) {
        front_blends = (texel.mode & 1u) != 0;
        offer(texel.colour);
      }
      if (unit != 0) offer(colours[unit]);
      if (texel.priority == 3) {
        if (found == 0) front_blends = (texel.mode & 1u) != 0;
        offer(texel.colour);
      }
      if (back != 0) offer(colours[back]);
      if (found == 0) {
        out = colours[0];
      } else if (found == 1 || !front_blends) {
        out = candidates[0];
      } else {
        out = platform::Rgb{blend_channel(candidates[0].r, candidates[1].r, blend[0], blend[1]),
                            blend_channel(candidates[0].g, candidates[1].g, blend[0], blend[1]),
                            blend_channel(candidates[0].b, candidates[1].b, blend[0], blend[1])};
      }
    }
  }
  // Windows are drawn over the scene, and the fade then darkens the whole frame.
  windows.draw(frame, skin, renderer);
  frame.darken(fade_shown);
}

}  // namespace game
