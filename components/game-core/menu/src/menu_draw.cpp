// Menu::draw: the boxed formation screen, or the menu picture and the darkening of the running
// animations.

#include <algorithm>
#include <span>

#include "game-core/menu/menu.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/color256.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/sprite.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

// Builds each menu frame. Menu::draw picks one screen (the formation screen, the guide screen, or
// the menu frame from draw_menu_frame) and then applies zero or more darken calls. Their levels
// come from the *_fade_level functions, each clamped to 0..16 from a frame counter.
// draw_menu_frame paints the backdrop or logo, the scrolling texture, the unit preview, the
// windows, the reach label plate and the unit picture in that order, so later items cover earlier
// ones. draw_unit_preview keeps its three sprite layers between calls and uses the saved used
// rectangle to clear only what the previous call composed.
constexpr std::uint32_t kMapSize = 256;
constexpr std::int32_t kVorakX = 40;
constexpr std::int32_t kVorakY = 88;
constexpr std::uint32_t kPanelLeft = 8;
constexpr std::uint32_t kPanelTop = 32;
constexpr std::uint32_t kPanelRight = 151;
constexpr std::uint32_t kPanelBottom = 95;

constexpr std::size_t kPreviewTiles = 16;
constexpr std::size_t kPreviewSize = 128;

// Two colours mixed half and half at five bits a channel, widened back to eight.
std::uint8_t half_mix(std::uint8_t a, std::uint8_t b) {
  // Masking with 0xF8 keeps each channel's top five bits, and the sum shifted by four is their
  // five-bit average. Example: a = 0x80 and b = 0x00 give v = 8, widened to 8 << 3 | 8 >> 2 = 66.
  // Two 0xF8 inputs give v = 31 and 255.
  const auto v = static_cast<std::uint8_t>(((a & 0xF8) + (b & 0xF8)) >> 4);
  return static_cast<std::uint8_t>(v << 3 | v >> 2);
}

// Empties columns x0 <= x < x1 of rows y0 <= y < y1 (clipped to the layer).
void clear_area(gba::SpriteLayer& layer, const std::array<std::size_t, 4>& area) {
  // area holds {x0, y0, x1, y1} with exclusive right and bottom edges. Only those two edges are
  // clipped. The row loop skips a y0 past the bottom, and the early return covers an empty or
  // off-layer column range.
  const std::size_t right = std::min(area[2], gba::kSpriteLayerWidth);
  const std::size_t bottom = std::min(area[3], gba::kSpriteLayerHeight);
  if (area[0] >= right) return;
  for (std::size_t row = area[1]; row < bottom; ++row) {
    const auto first = layer.texels.begin() + static_cast<std::ptrdiff_t>(row * gba::kSpriteLayerWidth + area[0]);
    std::fill(first, first + static_cast<std::ptrdiff_t>(right - area[0]), gba::SpriteTexel{});
  }
}

// Grows the area by where a piece drawn at (x, y) can land: twice its size around its offset covers
// the flipped, the affine and the doubled pieces alike.
void widen_to_piece(std::array<std::size_t, 4>& area, const gba::SpritePiece& piece, std::int32_t x, std::int32_t y) {
  // Each edge is clamped into 0..limit, so a piece partly or wholly off the layer still leaves a
  // valid rectangle. Example: x = 40, x_offset = -8 and width 16 give cx = 32, so columns 0 to 64
  // are added.
  const auto clip = [](std::int64_t v, std::size_t limit) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, static_cast<std::int64_t>(limit)));
  };
  const std::int64_t cx = std::int64_t{x} + piece.x_offset;
  const std::int64_t cy = std::int64_t{y} + piece.y_offset;
  area[0] = std::min(area[0], clip(cx - 2 * std::int64_t{piece.width}, gba::kSpriteLayerWidth));
  area[1] = std::min(area[1], clip(cy - 2 * std::int64_t{piece.height}, gba::kSpriteLayerHeight));
  area[2] = std::max(area[2], clip(cx + 2 * std::int64_t{piece.width}, gba::kSpriteLayerWidth));
  area[3] = std::max(area[3], clip(cy + 2 * std::int64_t{piece.height}, gba::kSpriteLayerHeight));
}

// Levels passed to darken stay within 0..16, so the 31 - c formulas below hold at 16 until c
// reaches 15.
std::uint8_t clamp_level(std::int64_t value, std::int64_t limit = 16) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, limit));
}

}  // namespace

// For n below 13, c is at most 2, so the level is 16. From 13 on the level is 41 - n, clamped: it
// stays 16 up to n = 25, then drops one step per frame (n = 30 gives 11) and reaches 0 at n = 41.
std::uint8_t open_fade_level(std::uint32_t n) noexcept {
  const std::int64_t c = n < 13 ? std::clamp<std::int64_t>(std::int64_t{n} - 8, 0, 2) : std::int64_t{n} - 10;
  return clamp_level(31 - c);
}

// Below n = 8 the level is 16. From 8 on it is 36 - n, clamped: 16 through n = 20, 6 at n = 30,
// and 0 from n = 36.
std::uint8_t return_fade_level(std::uint32_t n) noexcept {
  const std::int64_t shifted = std::max<std::int64_t>(std::int64_t{n} - 3, 0);
  const std::int64_t c = n < 8 ? std::min<std::int64_t>(shifted, 2) : shifted - 2;
  return clamp_level(31 - c);
}

// Rises one step per frame from 0 and starts one frame earlier when a shop is open: n = 10 gives 7
// with a shop and 6 without, capped at 16.
std::uint8_t closing_fade_level(std::uint32_t n, bool shop) noexcept {
  return clamp_level(std::int64_t{n} - (shop ? 3 : 4));
}

// Before e, the level climbs from 0 at n = s and hits the 16 cap at s + 16. From e on, 31 - (n -
// e) stays clamped at 16 for 15 frames and then falls to 0 at e + 31.
std::uint8_t formation_fade_level(std::uint32_t n, std::uint32_t s, std::uint32_t e) noexcept {
  const std::int64_t level = n < e ? std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{n} - s, 0), 31)
                                   : std::max<std::int64_t>(31 - (std::int64_t{n} - e), 0);
  return clamp_level(level);
}

void Menu::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                const TextRenderer& renderer) const {
  // Screens are tried in a fixed priority: formation, then the return fade, then the guide, then
  // the plain menu. Each earlier branch returns, so only one of them draws.
  if (formation) {
    // While the formation is in state 0 and its counter is below its limit, the menu behind it is
    // shown, darkened by formation_fade_level. After that the formation draws itself from work.
    if (formation->state() == 0 && formation->counter() < formation->limit()) {
      draw_menu_frame(frame, windows, skin, renderer);
      frame.darken(formation_fade_level(formation->counter(), formation->fade_start(), formation->fade_end()));
    } else {
      formation->draw(frame, windows, skin, renderer, work);
    }
    return;
  }
  if (fade_return.active) {
    draw_menu_frame(frame, windows, skin, renderer);
    frame.darken(return_fade_level(fade_return.count));
    return;
  }
  if (guide) {
    // In guide state 0 with an even sub_state the menu stays visible. Sub_state 0 ramps the level
    // as counter - 3, capped at 16 (counter 10 gives 7); any other even sub_state uses 16.
    if (guide->state == 0 && (guide->sub_state & 1) == 0) {
      draw_menu_frame(frame, windows, skin, renderer);
      frame.darken(guide->sub_state == 0 ? static_cast<std::uint8_t>(
                                               std::min<std::uint32_t>(guide->counter > 3 ? guide->counter - 3 : 0, 16))
                                         : 16);
    } else {
      guide->draw(frame, windows, skin, renderer);
    }
    return;
  }
  draw_menu_frame(frame, windows, skin, renderer);
  // These fades are independent, and each active one applies its own darken on top of the previous
  // one. The guide fade holds 16 until count 27 and reaches 0 at count 43; the shop fade does the
  // same from count 24 to 40.
  if (fade_guide.active) frame.darken(clamp_level(31 - std::max<std::int64_t>(std::int64_t{fade_guide.count} - 12, 0)));
  if (fade_open.active) frame.darken(open_fade_level(fade_open.count));
  if (fade_shop.active) frame.darken(clamp_level(31 - std::max<std::int64_t>(std::int64_t{fade_shop.count} - 9, 0)));
  // While closing, state.payload serves as the frame counter for closing_fade_level.
  if (state.is(MenuTag::Closing)) {
    frame.darken(closing_fade_level(static_cast<std::uint32_t>(state.payload), shop.has_value()));
  }
}

void Menu::draw_menu_frame(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                           const TextRenderer& renderer) const {
  // The frame is filled black whenever the backdrop cannot be copied as a whole picture, and
  // always after a battle, where no wallpaper is drawn.
  if (from_battle || frame.width != backdrop.width || frame.height != backdrop.height) frame.fill(kBlack);
  if (!from_battle) {
    if (frame.width == backdrop.width && frame.height == backdrop.height) {
      frame.pixels = backdrop.pixels;
    } else {
      gba::draw_background_256(frame, wallpaper.logo_map, wallpaper.tiles.bytes, palette, 0, 0, false);
    }
    // The texture moves one pixel a frame on each axis, wrapping at the 256-pixel map, with x
    // scroll counting down while y counts up. Example: anim = 300 gives drift 44, so x scroll 212
    // and y scroll 44.
    const std::uint32_t drift = anim % kMapSize;
    gba::draw_background_256(frame, wallpaper.texture_map, wallpaper.tiles.bytes, palette,
                             (kMapSize - drift) % kMapSize, drift, true);
  }
  // The preview is drawn before the windows, so windows cover it.
  if (preview && parts_preview != 0) draw_unit_preview(frame);
  const auto& kept = windows.kept();
  // A kept window list, when present, is drawn instead of the live slots.
  const std::span<const Window> list = kept ? std::span<const Window>(*kept) : std::span<const Window>(windows.slots());
  draw_window_list(list, frame, skin, renderer, windows.picture_fade());
  // reach_kind of -1 means no label plate; reach_plate_back picks which of the two port texts the
  // plate shows.
  if (reach_kind != -1) {
    draw_label_plate(frame, reach,
                     port_text(windows.hooks(), reach_plate_back ? "port/reach/back" : "port/reach/front"), skin,
                     windows.font());
  }
  if (vorak_shown != 0) draw_vorak_picture(frame);
}

void Menu::draw_unit_preview(platform::Frame& frame) const {
  // The layers are created on first use and kept, which in this const method needs preview_layers
  // to be mutable. Later calls reuse their texels.
  if (!preview_layers) preview_layers = std::make_unique<PreviewLayers>();
  PreviewLayers& layers = *preview_layers;
  // Only what the last frame drew needs clearing, and only what this frame draws composing.
  for (gba::SpriteLayer* layer : {&layers.back, &layers.picture, &layers.front}) clear_area(*layer, layers.used);
  // Starts as an inverted empty rectangle so the first min and max calls set it.
  std::array<std::size_t, 4> used{kPreviewSize, kPreviewSize, 0, 0};

  // The kind's picture: 16 x 16 tiles of 8 x 8 at the top-left corner, colour 0 transparent.
  if (preview->picture) {
    const gba::Palette colours = gba::palette_from_bgr555(preview->picture->colours);
    const std::vector<std::uint8_t>& bytes = preview->picture->tiles.bytes;
    // At most 16 x 16 tiles fit the 128-pixel square. Each tile is 64 bytes, one per pixel in row
    // order, so tile t sits at column (t % 16) * 8 and row (t / 16) * 8; tile 18, for example,
    // lands at (16, 8).
    const std::size_t tiles = std::min<std::size_t>(preview->picture->tiles.count(), kPreviewTiles * kPreviewTiles);
    for (std::size_t t = 0; t < tiles; ++t) {
      const std::size_t x0 = (t % kPreviewTiles) * 8;
      const std::size_t y0 = (t / kPreviewTiles) * 8;
      for (std::size_t i = 0; i < 64; ++i) {
        const std::uint8_t index = bytes[t * 64 + i];
        // Index 0 is transparent, and an index past the palette is skipped rather than read out of
        // range.
        if (index == 0 || index >= colours.size()) continue;
        layers.picture.texels[(y0 + i / 8) * gba::kSpriteLayerWidth + x0 + i % 8] = {1, colours[index]};
      }
    }
    used = {0, 0, kPreviewSize, kPreviewSize};
  }

  const TeamRecord* record = team_at_cursor();
  // Without a record at the cursor no parts are drawn. Parts missing from part_sprites, or cached
  // as failed reads, are skipped; refresh_unit_preview is what fills that cache.
  for (const SlotPreview& p : record != nullptr ? collect_slot_previews(record->loadout) : std::vector<SlotPreview>{}) {
    if (!p.shown) continue;
    const std::pair<std::uint16_t, std::uint64_t> key{p.part, p.slot};
    const auto cached =
        std::find_if(part_sprites.begin(), part_sprites.end(), [&](const auto& entry) { return entry.first == key; });
    if (cached == part_sprites.end() || !cached->second) continue;
    const extraction::BattleSprite& sprite = *cached->second;
    // The shown frame is the first step of the first animation, or frame 0 when there are no
    // steps.
    const std::size_t n = sprite.first_animation.steps.empty() ? 0 : sprite.first_animation.steps.front().frame;
    if (n >= sprite.frames.size()) continue;
    // Slots above 2 share the third anchor.
    const auto& [x, y] = preview->anchors[std::min<std::uint64_t>(p.slot, 2)];
    const gba::Palette16 colours = gba::Palette16::from_bgr555(sprite.palette.colors);
    // A part merged into the picture stays inside the picture's square; the others go straight to
    // their layer, where the first part drawn keeps its pixels.
    const bool merged = p.placement == 1;
    // A slot 0 part that is not merged goes to the front layer; every other unmerged slot goes to
    // the back layer.
    gba::SpriteLayer& target = merged ? layers.scratch : p.slot == 0 ? layers.front : layers.back;
    // The scratch square is emptied for each merged part so that each one is copied in alone.
    if (merged) clear_area(layers.scratch, {0, 0, kPreviewSize, kPreviewSize});
    for (const extraction::BattlePiece& stored : sprite.frames[n]) {
      const gba::SpritePiece piece = gba::sprite_piece_from_bytes(stored.first_tile, stored.bytes);
      gba::draw_sprite(target, sprite.tiles, colours, piece, x, y, false);
      if (!merged) widen_to_piece(used, piece, x, y);
    }
    if (!merged) continue;
    // The copy fills only picture texels that are still empty, so the kind's picture stays over a
    // merged part.
    for (std::size_t row = 0; row < kPreviewSize; ++row) {
      for (std::size_t column = 0; column < kPreviewSize; ++column) {
        const std::size_t i = row * gba::kSpriteLayerWidth + column;
        if (layers.scratch.texels[i].drawn != 0 && layers.picture.texels[i].drawn == 0) {
          layers.picture.texels[i] = layers.scratch.texels[i];
        }
      }
    }
    // A merged part can change any texel of the square, so the whole square is composed.
    used[0] = 0;
    used[1] = 0;
    used[2] = std::max(used[2], kPreviewSize);
    used[3] = std::max(used[3], kPreviewSize);
  }
  // Saved so the next call clears exactly the texels composed now.
  layers.used = used;

  const std::size_t right = std::min({frame.width, gba::kSpriteLayerWidth, used[2]});
  const std::size_t bottom = std::min({frame.height, gba::kSpriteLayerHeight, used[3]});
  // In the third slot's screen the picture is blended half and half with what lies under it.
  const bool mix = edit_slot == 2;
  // The back layer goes under the picture, which goes under the front layer, all over the frame
  // pixels and clipped to both the frame and the layer.
  for (std::size_t row = used[1]; row < bottom; ++row) {
    for (std::size_t column = used[0]; column < right; ++column) {
      const std::size_t i = row * gba::kSpriteLayerWidth + column;
      platform::Rgb& out = frame.at(column, row);
      if (layers.back.texels[i].drawn != 0) out = layers.back.texels[i].colour;
      if (layers.picture.texels[i].drawn != 0) {
        const platform::Rgb c = layers.picture.texels[i].colour;
        out = mix ? platform::Rgb{half_mix(out.r, c.r), half_mix(out.g, c.g), half_mix(out.b, c.b)} : c;
      }
      if (layers.front.texels[i].drawn != 0) out = layers.front.texels[i].colour;
    }
  }
}

void Menu::draw_vorak_picture(platform::Frame& frame) const {
  const auto kind = static_cast<std::uint16_t>(vorak_kind);
  const auto entry = std::find_if(unit_sprites.begin(), unit_sprites.end(),
                                  [kind](const auto& cached) { return cached.first == kind; });
  if (entry == unit_sprites.end()) return;
  const extraction::SpriteSheet& sheet = entry->second;
  // The unit shows the first frame of its first animation. An empty sheet, a bad frame index or a
  // failed picture draws nothing.
  if (sheet.animations.empty() || sheet.animations.front().steps.empty()) return;
  const std::size_t n = sheet.animations.front().steps.front().frame;
  if (n >= sheet.frames.size()) return;
  const auto picture = sheet.frame_picture(n);
  if (!picture) return;
  const extraction::SpriteFrame& f = sheet.frames[n];
  const gba::IndexedImage image{picture->pixels, picture->width, picture->height};
  // The equipment slot screens keep their panel clear of the picture.
  const bool keep_panel = state.is(MenuTag::EquipSlot) || state == MenuState::message(4);
  std::vector<platform::Rgb> panel;
  // The panel is a half-open box of 143 x 63 cells from (8, 32), saved before drawing and written
  // back after. The restore loop walks it row by row with the same frame clipping, so
  // collect_grid_cells must return the cells in that order and count.
  if (keep_panel) panel = collect_grid_cells(frame, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom);
  // The frame's own offsets shift the picture from its fixed anchor at (40, 88).
  gba::draw_indexed_picture(frame, kVorakX + f.offset_x, kVorakY + f.offset_y, image, sheet.palette.colors, f.mirrored);
  if (!keep_panel) return;
  std::size_t i = 0;
  for (std::uint32_t y = kPanelTop; y < std::min<std::uint32_t>(kPanelBottom, static_cast<std::uint32_t>(frame.height));
       ++y) {
    for (std::uint32_t x = kPanelLeft;
         x < std::min<std::uint32_t>(kPanelRight, static_cast<std::uint32_t>(frame.width)); ++x) {
      frame.at(x, y) = panel[i++];
    }
  }
}

}  // namespace game
