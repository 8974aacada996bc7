// Drawing the guide, and the machine page's picture set.

#include <algorithm>
#include <span>

#include "game-core/menu/guide_screen.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/color256.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

// The main picture's resting horizontal position; the slide-in animation of state 7 ends here.
constexpr std::uint32_t kRestingX = 112;
// Width of the main layer's strip; scroll offsets are taken modulo this.
constexpr std::uint32_t kStrip = 512;
constexpr std::int32_t kPortraitX = 96;
constexpr std::int32_t kPortraitY = 32;
// First palette index of the background picture's colours; the main picture's colours start at 0.
constexpr std::size_t kBackgroundColours = 64;

// Each 5-bit channel divided by 8.
std::uint16_t silhouette(std::uint16_t c) { return static_cast<std::uint16_t>((c >> 3) & 0x0C63); }

// The step of `steps` shown at tick t of a loop whose step lengths `length` gives; nothing for a
// loop of no length.
template <typename Length>
std::optional<std::uint16_t> frame_at(const std::vector<extraction::AnimationStep>& steps, std::uint32_t t,
                                      Length length) {
  // Sums the step lengths, takes t modulo the sum, then returns the first step whose running end
  // passes that point. For lengths 2 and 3 at t = 7: total 5, at 2, the first step ends at 2 (not
  // past it), so the second step's frame is returned.
  std::uint64_t total = 0;
  for (const auto& s : steps) total += length(s.duration);
  if (total == 0) return std::nullopt;
  const std::uint64_t at = t % total;
  std::uint64_t run = 0;
  for (const auto& s : steps) {
    run += length(s.duration);
    if (run > at) return s.frame;
  }
  return std::nullopt;
}

void draw_picture(platform::Frame& frame, std::int32_t x, std::int32_t y, const formats::Picture& picture,
                  const formats::Bgr555Palette& palette, bool mirrored) {
  const gba::IndexedImage image{picture.pixels, picture.width, picture.height};
  gba::draw_indexed_picture(frame, x, y, image, palette.colors, mirrored);
}

}  // namespace

// Eases from right to left over counts 0 to 16, then stays at kRestingX. At c = 0, g is 17 and
// (133 × 17 × 3641) >> 16 gives 125, so x is 237. At c = 16 it is 120, and from c = 17 on it is
// 112.
std::uint32_t guide_slide_x(std::uint32_t c) noexcept {
  const std::uint32_t g = c < 17 ? 17 - c : 0;
  return (150 - g) * g * 3641 / 65536 + kRestingX;
}

base::Expected<std::optional<GuidePictureSet>, extraction::AssetError> build_guide_picture(formats::RomImage rom,
                                                                                           std::size_t kind,
                                                                                           bool full_colour) {
  // Any read error is passed on. A kind without a main picture yields an empty set rather than an
  // error.
  auto main = extraction::read_guide_picture(rom, kind);
  if (!main) return base::unexpected(std::move(main.error()));
  if (!*main) return std::optional<GuidePictureSet>{};
  auto background = extraction::read_vorak_guide_picture(rom, kind);
  if (!background) return base::unexpected(std::move(background.error()));
  auto parts = extraction::read_vorak_part_sprites(rom, kind);
  if (!parts) return base::unexpected(std::move(parts.error()));

  GuidePictureSet set;
  set.main = std::move(**main);
  set.background = std::move(*background);
  set.part_sprites = std::move(*parts);
  // Colours are dimmed before the palette is built, so the palette carries the silhouette colours
  // too.
  if (!full_colour) {
    for (auto& c : set.main.colours) c = silhouette(c);
    for (auto& sprite : set.part_sprites) {
      for (auto& c : sprite.palette.colors) c = silhouette(c);
    }
  }
  set.palette = gba::palette_from_bgr555({});
  gba::update_palette_range(set.palette, 0, set.main.colours);
  if (set.background) gba::update_palette_range(set.palette, kBackgroundColours, set.background->colours);
  // Taken after both ranges are written, so it is the main picture's first colour whenever that
  // range is not empty.
  set.backdrop = set.palette[0];
  return std::optional<GuidePictureSet>(std::move(set));
}

std::uint8_t GuideScreen::fade_level() const noexcept {
  // Every level lies in 0..16. For example, state 0 reaches 16 at counter 19, and state 5 drops
  // from 16 to 0 by counter 8.
  const auto clamp = [](std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 16)); };
  switch (state) {
    case 0:
      return sub_state == 0 ? clamp(std::int64_t{counter} - 3) : 16;
    case 1:
      return clamp(std::int64_t{fade_length} - counter);
    case 3:
      return clamp(counter);
    case 4:
      return 16;
    case 5:
      return clamp(16 - 2 * std::int64_t{counter});
    default:
      return 0;
  }
}

void GuideScreen::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                       const TextRenderer& renderer) const {
  const auto& kept = windows.kept();
  // Windows kept aside take precedence over the live slots.
  const std::span<const Window> list = kept ? std::span<const Window>(*kept) : std::span<const Window>(windows.slots());
  const auto windows_only = [&] { draw_window_list(list, frame, skin, renderer, windows.picture_fade()); };

  // While the guide opens, the previous screen is drawn darkened in place of the guide, and
  // nothing else is drawn.
  if (state == 0 && sub_state == 0 && previous) {
    previous->draw(frame);
    frame.darken(fade_level());
    return;
  }
  frame.fill(kBlack);
  // These states show only the windows, on black.
  if (state == 1 || state == kGuideClosed || (state == 4 && sub_state >= 2)) {
    windows_only();
    frame.darken(fade_level());
    return;
  }
  if (picture) {
    frame.fill(picture->backdrop);
    if (picture->background) {
      gba::draw_layer_256_wrap16(frame, picture->background->map, picture->background->tiles.bytes, picture->palette);
    }
    const bool shown = state == 2 || state == 3 || state == 7 || state == 8 || state == 9;
    if (shown) {
      const std::uint32_t x = state == 7 ? guide_slide_x(counter) : kRestingX;
      gba::draw_layer_256_clip16(frame, picture->main.map, picture->main.tiles.bytes, picture->palette,
                                 (kStrip - x % kStrip) % kStrip);
      for (const auto& sprite : picture->part_sprites) {
        if (sprite.animations.empty()) continue;
        // The first animation drives each part sprite. Step lengths are forced to at least 1, so
        // zero-length steps still show for one tick.
        const auto shown_frame = frame_at(sprite.animations.front().steps, frame_count,
                                          [](std::uint16_t d) { return std::max<std::uint16_t>(d, 1); });
        // Sprites with no current frame, or a frame index past the frame list, are skipped.
        if (!shown_frame || *shown_frame >= sprite.frames.size()) continue;
        for (const auto& piece : sprite.frames[*shown_frame]) {
          const formats::Picture image = extraction::picture_from_tiles(sprite.tiles, piece);
          // Sprite coordinates are read as signed 16-bit and move with the main picture's x.
          draw_picture(frame, static_cast<std::int16_t>(sprite.x) + static_cast<std::int32_t>(x) + piece.offset_x,
                       static_cast<std::int16_t>(sprite.y) + piece.offset_y, image, sprite.palette, piece.mirrored);
        }
      }
    }
  }
  windows_only();
  // The portrait uses its second animation at half the step lengths, minimum 1. It is drawn after
  // the windows, so it lies on top of them.
  if (portrait && portrait->animations.size() >= 2) {
    const auto shown_frame = frame_at(portrait->animations[1].steps, frame_count, [](std::uint16_t d) {
      return std::max<std::uint16_t>(static_cast<std::uint16_t>(d / 2), 1);
    });
    if (shown_frame && *shown_frame < portrait->frames.size()) {
      if (const auto image = portrait->frame_picture(*shown_frame)) {
        const extraction::SpriteFrame& f = portrait->frames[*shown_frame];
        draw_picture(frame, kPortraitX + f.offset_x, kPortraitY + f.offset_y, *image, portrait->palette, f.mirrored);
      }
    }
  }
  // Darkening comes last so that it covers windows and portrait alike.
  frame.darken(fade_level());
}

}  // namespace game
