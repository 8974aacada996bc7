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

namespace game {

namespace {

constexpr platform::Rgb kBlack{0, 0, 0};
constexpr std::uint32_t kMapSize = 256;
constexpr std::int32_t kVorakX = 40;
constexpr std::int32_t kVorakY = 88;
constexpr std::uint32_t kPanelLeft = 8;
constexpr std::uint32_t kPanelTop = 32;
constexpr std::uint32_t kPanelRight = 151;
constexpr std::uint32_t kPanelBottom = 95;

std::uint8_t clamp_level(std::int64_t value, std::int64_t limit = 16) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, limit));
}

}  // namespace

std::uint8_t open_fade_level(std::uint32_t n) noexcept {
  const std::int64_t c = n < 13 ? std::clamp<std::int64_t>(std::int64_t{n} - 8, 0, 2) : std::int64_t{n} - 10;
  return clamp_level(31 - c);
}

std::uint8_t return_fade_level(std::uint32_t n) noexcept {
  const std::int64_t shifted = std::max<std::int64_t>(std::int64_t{n} - 3, 0);
  const std::int64_t c = n < 8 ? std::min<std::int64_t>(shifted, 2) : shifted - 2;
  return clamp_level(31 - c);
}

std::uint8_t closing_fade_level(std::uint32_t n, bool shop) noexcept {
  return clamp_level(std::int64_t{n} - (shop ? 3 : 4));
}

std::uint8_t formation_fade_level(std::uint32_t n, std::uint32_t s, std::uint32_t e) noexcept {
  const std::int64_t level = n < e ? std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{n} - s, 0), 31)
                                   : std::max<std::int64_t>(31 - (std::int64_t{n} - e), 0);
  return clamp_level(level);
}

void Menu::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                const TextRenderer& renderer) const {
  if (formation) {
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
    if (guide->state == 0 && (guide->sub_state & 1) == 0) {
      draw_menu_frame(frame, windows, skin, renderer);
      frame.darken(guide->sub_state == 0 ? static_cast<std::uint8_t>(std::min<std::uint32_t>(
                                               guide->counter > 3 ? guide->counter - 3 : 0, 16))
                                         : 16);
    } else {
      guide->draw(frame, windows, skin, renderer);
    }
    return;
  }
  draw_menu_frame(frame, windows, skin, renderer);
  if (fade_guide.active) frame.darken(clamp_level(31 - std::max<std::int64_t>(std::int64_t{fade_guide.count} - 12, 0)));
  if (fade_open.active) frame.darken(open_fade_level(fade_open.count));
  if (fade_shop.active) frame.darken(clamp_level(31 - std::max<std::int64_t>(std::int64_t{fade_shop.count} - 9, 0)));
  if (state.is(MenuTag::Closing)) frame.darken(closing_fade_level(static_cast<std::uint32_t>(state.payload), false));
}

void Menu::draw_menu_frame(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                           const TextRenderer& renderer) const {
  if (from_battle || frame.width != backdrop.width || frame.height != backdrop.height) frame.fill(kBlack);
  if (!from_battle) {
    if (frame.width == backdrop.width && frame.height == backdrop.height) {
      frame.pixels = backdrop.pixels;
    } else {
      gba::draw_background_256(frame, wallpaper.logo_map, wallpaper.tiles.bytes, palette, 0, 0, false);
    }
    const std::uint32_t drift = anim % kMapSize;
    gba::draw_background_256(frame, wallpaper.texture_map, wallpaper.tiles.bytes, palette,
                             (kMapSize - drift) % kMapSize, drift, true);
  }
  // The unit preview belongs to the equipment screens, which are not built yet.
  const auto& kept = windows.kept();
  const std::span<const Window> list =
      kept ? std::span<const Window>(*kept) : std::span<const Window>(windows.slots());
  draw_window_list(list, frame, skin, renderer, windows.picture_fade());
  if (reach_kind != -1) {
    draw_label_plate(frame, reach, port_text(windows.hooks(), reach_plate_back ? "port/reach/back" : "port/reach/front"),
                     skin, windows.font());
  }
  if (vorak_shown != 0) draw_vorak_picture(frame);
}

void Menu::draw_vorak_picture(platform::Frame& frame) const {
  const auto kind = static_cast<std::uint16_t>(vorak_kind);
  const auto entry = std::find_if(unit_sprites.begin(), unit_sprites.end(),
                                  [kind](const auto& cached) { return cached.first == kind; });
  if (entry == unit_sprites.end()) return;
  const extraction::SpriteSheet& sheet = entry->second;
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
  if (keep_panel) panel = collect_grid_cells(frame, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom);
  gba::draw_indexed_picture(frame, kVorakX + f.offset_x, kVorakY + f.offset_y, image, sheet.palette.colors, f.mirrored);
  if (!keep_panel) return;
  std::size_t i = 0;
  for (std::uint32_t y = kPanelTop; y < std::min<std::uint32_t>(kPanelBottom, static_cast<std::uint32_t>(frame.height)); ++y) {
    for (std::uint32_t x = kPanelLeft; x < std::min<std::uint32_t>(kPanelRight, static_cast<std::uint32_t>(frame.width));
         ++x) {
      frame.at(x, y) = panel[i++];
    }
  }
}

}  // namespace game
