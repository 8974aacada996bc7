// One frame of a running battle from the drawn copies: layers, units with their flashes, shakes and
// shading, effect sprites, readouts, the cursor, damage numbers, the status panel with its labels,
// the windows and the fade.

#include <algorithm>
#include <iterator>

#include "extraction/tellan_combat.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/layers.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/layer.hpp"
#include "gba-runtime/ppu/pixel_rows.hpp"
#include "sprite_drawing.hpp"

namespace game {
namespace {

// However low a unit stands, its damage number starts no lower than this row.
constexpr std::int32_t kDamageRowCap = 119;
// From this age on, damage numbers blink in runs of four frames.
constexpr std::uint32_t kBlinkFrom = 70;
// The palette index drawn around each lit digit pixel.
constexpr std::uint8_t kOutlineColour = 14;
// This bank replaces the top four bits of a dimmed panel entry.
constexpr std::uint8_t kDimBank = 14;
// Panel tile numbers from 48 to 85 index the panel's own tiles, and numbers from 86 up index the
// window tiles.
constexpr std::size_t kPanelTileBase = 48;
constexpr std::size_t kWindowTileBase = 86;
// The sideways shake of a hit unit, picked by age % 4.
constexpr std::array<std::int32_t, 4> kShake{-2, 0, 2, 0};

// Side 0's slots come first in the per-slot arrays, then side 1's.
std::size_t place_index(UnitRef who) { return kSideSlots * who.side + who.slot; }
bool valid(UnitRef who) { return who.side < 2 && who.slot < kSideSlots; }

gba::Palette16 widened(const formats::Bgr555Palette& p) { return gba::Palette16::from_bgr555(p.colors); }

// The 64-bit coordinates let negative and oversized positions be rejected before the size_t cast.
void put(platform::Frame& frame, std::int64_t x, std::int64_t y, platform::Rgb colour) {
  if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(frame.width) || y >= static_cast<std::int64_t>(frame.height)) {
    return;
  }
  frame.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)) = colour;
}

// An 8 x 8 tile's nonzero pixels through the palette, flipped by entry bits 10 and 11.
void draw_tile(platform::Frame& frame, const formats::Tile& tile, std::int64_t x, std::int64_t y, std::uint16_t flips,
               const gba::Palette16& palette) {
  const bool flip_x = (flips & 0x400u) != 0;
  const bool flip_y = (flips & 0x800u) != 0;
  if (x >= 0 && y >= 0 && x + 8 <= static_cast<std::int64_t>(frame.width) &&
      y + 8 <= static_cast<std::int64_t>(frame.height)) {
    // Wholly on the frame: no pixel needs its own bounds test.
    for (std::size_t py = 0; py < 8; ++py) {
      // A vertical flip reads source rows bottom up.
      const std::uint8_t* row = tile.pixels.data() + (flip_y ? 7 - py : py) * 8;
      platform::Rgb* out = &frame.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y) + py);
      for (std::size_t px = 0; px < 8; ++px) {
        const std::uint8_t index = row[flip_x ? 7 - px : px];
        // Index 0 is transparent, and the mask keeps the lookup inside the 16 colours.
        if (index != 0) out[px] = palette.colours[index & 15u];
      }
    }
    return;
  }
  for (std::size_t py = 0; py < 8; ++py) {
    for (std::size_t px = 0; px < 8; ++px) {
      const std::uint8_t index = tile.pixels[(flip_y ? 7 - py : py) * 8 + (flip_x ? 7 - px : px)];
      if (index == 0) continue;
      put(frame, x + static_cast<std::int64_t>(px), y + static_cast<std::int64_t>(py), palette.colours[index & 15u]);
    }
  }
}

// Focus 0 dims every column and focus 2 dims none. Any other focus dims every column except `row`.
bool dimmed(std::uint64_t focus, std::uint64_t row, std::size_t j) { return focus == 0 || (focus != 2 && j != row); }

// Kinds 0, 1 and 3 start at 8 and rise by 2 to 30 at c = 11, then fall from 30 at c = 12 to 0 at c
// = 27. Kind 2 rises from 0 to 30 at c = 15, then falls from 30 at c = 16 to 0 at c = 31. Kind 4
// is 2c + 2, capped at 22 from c = 10. Other kinds give 32 at c = 28, 31 at c = 29 and 30, and 30
// at c = 31.
std::uint8_t flash_level(std::uint32_t kind, std::uint32_t c) {
  switch (kind) {
    case 0:
    case 1:
    case 3:
      return static_cast<std::uint8_t>(c < 12 ? 8 + 2 * c : c <= 27 ? 2 * (27 - c) : 0);
    case 2:
      return static_cast<std::uint8_t>(c < 16 ? 2 * c : c <= 31 ? 2 * (31 - c) : 0);
    case 4:
      return static_cast<std::uint8_t>(std::min<std::uint32_t>(2 * c + 2, 22));
    default: {
      const std::int64_t level = 32 - (static_cast<std::int64_t>(c) - 28) / 2 - c % 2;
      return static_cast<std::uint8_t>(std::clamp<std::int64_t>(level, 0, 255));
    }
  }
}

// The deck menu's own fades: out until 62, in until 94; out again while it closes.
std::uint8_t battle_menu_darkness(const BattleMenu& menu) {
  const auto clamp31 = [](std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 31)); };
  const std::int64_t n = menu.counter;
  switch (menu.state_) {
    case battle_menu_state::kOpening:
      // The opening darkness climbs from 0 at counter 4 to 31 at 35 and holds there. From 62 it
      // falls back to 0 at 93: 93 - 62 = 31.
      if (n >= 62) return n < 94 ? clamp31(93 - n) : 0;
      return clamp31(n - 4);
    case battle_menu_state::kCommand:
    case battle_menu_state::kSlot:
      return 0;
    case battle_menu_state::kClosing:
      return clamp31(n - 3);
    default:
      return 31;
  }
}

// By this opening counter the fade is already full, since 38 - 4 clamps to 31.
constexpr std::uint32_t kMenuShownAt = 38;

}  // namespace

// The frame named by the graphic's first animation step `step`, drawn piece by piece.
void draw_graphic(gba::SpriteLayer& layer, const extraction::BattleSprite& graphic, std::size_t step, std::int32_t x,
                  std::int32_t y) {
  // A step or frame number out of range draws nothing.
  if (step >= graphic.first_animation.steps.size()) return;
  const std::size_t frame = graphic.first_animation.steps[step].frame;
  if (frame >= graphic.frames.size()) return;
  const gba::Palette16 palette = widened(graphic.palette);
  for (const extraction::BattlePiece& piece : graphic.frames[frame]) {
    gba::draw_sprite(layer, graphic.tiles, palette, gba::sprite_piece_from_bytes(piece.first_tile, piece.bytes), x, y,
                     false);
  }
}

// Copies drawn texels inside the layer's left..right and top..bottom bounds, clipped to both the
// frame and the layer's fixed size. Texels that were not drawn leave the frame as it is.
void copy_layer(platform::Frame& frame, const gba::SpriteLayer& layer) {
  const std::size_t w = std::min({frame.width, gba::kSpriteLayerWidth, layer.right});
  const std::size_t h = std::min({frame.height, gba::kSpriteLayerHeight, layer.bottom});
  for (std::size_t y = layer.top; y < h; ++y) {
    for (std::size_t x = layer.left; x < w; ++x) {
      const gba::SpriteTexel& t = layer.at(x, y);
      if (t.drawn != 0) frame.at(x, y) = t.colour;
    }
  }
}

// Returns the kind and level from the first showing effect on `who` with kind 0 to 5, or {255, 0}
// when there is none. Kinds 1 and 3 run one frame late, so counter 0 shows nothing. Kind 5 shows
// only from counter 28.
std::pair<std::uint8_t, std::uint8_t> unit_flash(std::span<const HitEffect> effects, UnitRef who) {
  for (const HitEffect& e : effects) {
    if (!(e.target == who) || e.kind > 5) continue;
    std::uint32_t c = e.counter;
    if (e.kind == 1 || e.kind == 3) {
      if (c == 0) continue;
      --c;
    }
    if (e.kind == 5 && c < 28) continue;
    return {static_cast<std::uint8_t>(e.kind), flash_level(e.kind, c)};
  }
  return {255, 0};
}

// Draws four tile rows for each label column. Columns are 5 tiles wide when there are six labels
// and 6 tiles wide otherwise. Tiles 1 to 4 of every row become gauge tiles picked by gauge_gap.
// Row 2 shows HP, and the other rows show EP with tile numbers 19 higher. offset_y lifts the whole
// panel.
void draw_battle_panel(platform::Frame& frame, const extraction::BattlePanel& panel,
                       std::span<const gba::Palette16> banks, std::span<const formats::Tile> window_tiles,
                       std::span<const PanelEntry> labels, std::uint64_t focus, std::uint64_t row,
                       std::int32_t offset_y) {
  const std::size_t width = labels.size() == 6 ? 5 : 6;
  for (std::size_t j = 0; j < labels.size(); ++j) {
    const PanelEntry& label = labels[j];
    for (std::size_t r = 0; r < 4; ++r) {
      for (std::size_t d = 0; d < width; ++d) {
        // panel.values is read as 6 entries per row. The min repeats the last entry when the table
        // is shorter.
        std::uint16_t entry = panel.values[std::min<std::size_t>(6 * r + d, panel.values.size() - 1)];
        if (d >= 1 && d <= 4) {
          const bool hp = r == 2;
          const std::uint8_t gap =
              extraction::gauge_gap(static_cast<std::uint32_t>(std::max(hp ? label.hp : label.ep, 0)),
                                    static_cast<std::uint32_t>(std::max(hp ? label.max_hp : label.max_ep, 0)));
          entry = panel.groups[std::min<std::size_t>(gap, panel.groups.size() - 1)][d - 1];
          if (!hp) entry = static_cast<std::uint16_t>(entry + 19);
        }
        // Keeps the tile number and flip bits and swaps in the dim bank.
        if (dimmed(focus, row, j)) entry = static_cast<std::uint16_t>((entry & 0x0FFFu) | kDimBank << 12);
        // The low 10 bits are the tile number and the top 4 bits the bank. The entry itself goes
        // to draw_tile, which reads the flips from bits 10 and 11.
        const std::size_t number = entry & 0x3FFu;
        const std::size_t bank = entry >> 12;
        if (bank >= banks.size()) continue;
        const formats::Tile* tile = nullptr;
        // Tile numbers below 48, or beyond either tile list, draw nothing.
        if (number >= kWindowTileBase) {
          if (number - kWindowTileBase < window_tiles.size()) tile = &window_tiles[number - kWindowTileBase];
        } else if (number >= kPanelTileBase) {
          if (number - kPanelTileBase < panel.tiles.size()) tile = &panel.tiles[number - kPanelTileBase];
        }
        if (tile == nullptr) continue;
        // With six labels, column j = 2 and tile d = 3 land at x = 8 * (2 * 5 + 3) = 104.
        draw_tile(frame, *tile, static_cast<std::int64_t>(8 * (j * width + d)),
                  static_cast<std::int64_t>(8 * r) - offset_y, entry, banks[bank]);
      }
    }
  }
}

// A sliding unit stands at its slide entry, whose top 16 bits are whole pixels, so 0x00500000
// gives 80. A unit that is not sliding stands at its slot's fixed position.
std::pair<std::int32_t, std::int32_t> Battle::standing_place(UnitRef who) const {
  for (const SlideEntry& s : drawn.slides) {
    if (s.side == who.side && s.slot == who.slot) return {s.x >> 16, s.y >> 16};
  }
  const extraction::SlotPosition& p = slot_positions[place_index(who)];
  return {p.x, p.y};
}

void Battle::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                  const TextRenderer& renderer) const {
  // The attack scene, the formation screen, the deck menu and the pause menu draw instead of the
  // battle while they show.
  if (phase == battle_phase::kAttackScene && effects) {
    effects->draw(frame, windows, skin, renderer);
    return;
  }
  // Before it leaves its opening state and reaches switch_at, the formation screen shows only as
  // darkness over the battle.
  if (formation_screen && (formation_screen->state() != formation_state::kOpening ||
                           formation_screen->counter() >= formation_screen->timings.switch_at)) {
    formation_screen->draw(frame, windows, skin, renderer, state_image);
    return;
  }
  if (battle_menu && (battle_menu->state_ != battle_menu_state::kOpening || battle_menu->counter >= kMenuShownAt)) {
    frame.fill(platform::Rgb{});
    draw_window_list(windows.slots(), frame, skin, renderer, windows.picture_fade());
    // The deck menu draws its windows on black under its own fade.
    frame.darken(std::min<std::uint8_t>(battle_menu_darkness(*battle_menu), 16));
    return;
  }
  if (pause_menu) {
    pause_menu->draw(frame, windows, skin, renderer);
    frame.darken(std::min<std::uint8_t>(drawn.fade_level, 16));
    return;
  }
  frame.fill(platform::Rgb{});
  // From fade level 16 the scene is not drawn. The calls below run back to front, each painting
  // over the ones before it.
  if (drawn.fade_level < 16) {
    // Each layer in its own colours, in its bank.
    if (formation_picture) draw_background_layer(frame, *formation_picture, 0);
    // The layers take only the low 8 bits of the scene offset.
    const auto offset = static_cast<std::uint8_t>(drawn.scene_offset);
    if (background_a) draw_background_layer(frame, *background_a, offset);
    if (background_b) draw_background_layer(frame, *background_b, offset);
    draw_units(frame);
    draw_effect_sprites(frame);
    draw_readouts(frame);
    draw_cursor(frame);
    draw_damage_numbers(frame);
    draw_panel_and_labels(frame, skin, renderer);
    windows.draw(frame, skin, renderer);
  }
  frame.darken(std::min<std::uint8_t>(drawn.fade_level, 16));
  // The formation screen's or the deck menu's darkness is applied on top of the battle's own fade.
  if (formation_screen) {
    frame.darken(std::min<std::uint8_t>(formation_screen->darkness(), 16));
  } else if (battle_menu) {
    frame.darken(std::min<std::uint8_t>(battle_menu_darkness(*battle_menu), 16));
  }
}

// Collects one record for each visible unit and sorts the records by y, so lower units paint over
// higher ones. Each sheet's first frame is then drawn with its flash or shade palette, its shake
// and its mirroring.
void Battle::draw_units(platform::Frame& frame) const {
  // The records live in scratch, so each frame reuses one buffer.
  std::vector<UnitDrawRecord>& records = scratch.records;
  records.clear();
  const std::span<const HitEffect> running = drawn.hit_effects;
  for (std::uint8_t side = 0; side < 2; ++side) {
    for (std::size_t slot = 0; slot < kSideSlots; ++slot) {
      const UnitRef who{side, slot};
      if (drawn.hidden_slots[place_index(who)] != 0) continue;
      // A kind-5 effect hides its unit until counter 29. Any other kind with a variant hides it
      // once its age reaches 24.
      const bool covered = std::any_of(running.begin(), running.end(), [&](const HitEffect& e) {
        return e.target == who && ((e.kind == 5 && e.counter < 29) || (e.kind != 5 && e.variant && e.age >= 24));
      });
      const Place& unit = units[side][slot];
      if (covered || !unit || unit->out() || !unit_sprites[side][slot]) continue;
      const auto [x, y] = standing_place(who);
      const auto [kind, level] = unit_flash(running, who);
      std::int32_t shake = 0;
      for (const HitEffect& e : running) {
        // Each active plain hit flash younger than 12 frames adds kShake[age % 4]: age 6 adds 2
        // and age 4 adds -2.
        if (e.target == who && e.kind == kHitFlash && !e.variant && e.active && e.age < 12) shake += kShake[e.age % 4];
      }
      records.push_back(UnitDrawRecord{.x = x,
                                       .y = y,
                                       .sheet = &*unit_sprites[side][slot],
                                       .shake = shake,
                                       .flash_kind = kind,
                                       .flash_level = level,
                                       .shade = slot_shades[place_index(who)],
                                       .side = side});
    }
  }
  // By y, equal ones kept in order: an insertion sort, as there are at most twelve records (and
  // std::stable_sort would take a buffer every frame).
  const auto by_y = [](const UnitDrawRecord& a, const UnitDrawRecord& b) { return a.y < b.y; };
  for (auto it = records.begin(); it != records.end(); ++it) {
    // Rotates *it to just after the last earlier record whose y is not greater, so equal y values
    // keep their order.
    std::rotate(std::upper_bound(records.begin(), it, *it, by_y), it, std::next(it));
  }
  for (const UnitDrawRecord& r : records) {
    const extraction::SpriteSheet& sheet = *r.sheet;
    if (sheet.frames.empty()) continue;
    const extraction::SpriteFrame& f = sheet.frames[0];
    // Side 0 places the frame to the right of x. Side 1 reflects it about x: with x = 100, offset
    // 4 and width 32, side 0 starts at 104 and side 1 at 100 - 4 - 32 = 64.
    const std::int32_t x = r.side == 0 ? r.x + r.shake + f.offset_x : r.x + r.shake - f.offset_x - f.width;
    const std::int32_t y = r.y + f.offset_y - drawn.scene_offset;
    // A frame is drawn mirrored when exactly one of side 1 and the frame's own flag holds.
    const bool mirrored = (r.side == 1) != f.mirrored;
    const gba::Palette16 palette = gba::Palette16::from_bgr555(
        gba::shade_palette16(sheet.palette.colors, r.flash_kind == 255 ? r.shade : 0, r.flash_kind, r.flash_level));
    const std::size_t across = f.width / 8u;
    // Only the rows and columns that land on the frame: a frame's size is the cartridge's word.
    const std::int64_t fw = static_cast<std::int64_t>(frame.width);
    const std::int64_t fh = static_cast<std::int64_t>(frame.height);
    // Source column px lands at x + px, or at x + width - 1 - px when mirrored. These bounds keep
    // only the source columns that fall inside 0..width-1: unmirrored at x = -5, columns 0 to 4
    // are dropped.
    const std::int64_t sx = mirrored ? std::int64_t{x} + f.width - fw : -std::int64_t{x};
    const std::int64_t ex = mirrored ? std::int64_t{x} + f.width : fw - x;
    const auto px0 = static_cast<std::size_t>(std::clamp<std::int64_t>(sx, 0, f.width));
    const auto px1 = static_cast<std::size_t>(std::clamp<std::int64_t>(ex, 0, f.width));
    const auto py0 = static_cast<std::size_t>(std::clamp<std::int64_t>(-std::int64_t{y}, 0, f.height));
    const auto py1 = static_cast<std::size_t>(std::clamp<std::int64_t>(fh - y, 0, f.height));
    // The clipping above keeps every pixel on the frame. A tile at a time: the rows of a whole
    // tile column through the byte-shuffle routine, the cut tiles at the edges pixel by pixel.
    gba::detail::ColourPlanes planes;
    for (std::size_t i = 0; i < 16; ++i) planes.set(i, palette.colours[i]);
    // A frame row in bytes, since put_tile_rows_planar writes through a byte pointer, three bytes
    // per pixel.
    const std::size_t stride = 3 * frame.width;
    for (std::size_t ty = py0 / 8; 8 * ty < py1; ++ty) {
      const std::size_t r0 = std::max(py0, 8 * ty);
      const std::size_t r1 = std::min(py1, 8 * ty + 8);
      for (std::size_t tx = px0 / 8; 8 * tx < px1; ++tx) {
        const std::size_t c0 = std::max(px0, 8 * tx);
        const std::size_t c1 = std::min(px1, 8 * tx + 8);
        // The frame's tiles run row by row from first_tile, `across` tiles to a row.
        const std::size_t tile = f.first_tile + ty * across + tx;
        if (r0 >= r1 || c0 >= c1 || tile >= sheet.tiles.size()) continue;
        const std::uint8_t* pixels = sheet.tiles[tile].pixels.data();
        // A tile column that lands wholly on the frame goes through the row routine. When
        // mirrored, tile tx starts at x + width - 8 - 8 * tx.
        if (c1 - c0 == 8) {
          const std::int64_t left = mirrored ? std::int64_t{x} + f.width - 8 - static_cast<std::int64_t>(8 * tx)
                                             : std::int64_t{x} + static_cast<std::int64_t>(8 * tx);
          auto* out = reinterpret_cast<std::uint8_t*>(frame.pixels.data() +
                                                      (std::int64_t{y} + static_cast<std::int64_t>(r0)) * fw + left);
          // Starts r0 & 7 rows into the tile and writes r1 - r0 rows.
          gba::detail::put_tile_rows_planar(out, stride, pixels + (r0 & 7) * 8, 8, static_cast<int>(r1 - r0), mirrored,
                                            planes, true, 0);
          continue;
        }
        for (std::size_t py = r0; py < r1; ++py) {
          platform::Rgb* line = frame.pixels.data() + (std::int64_t{y} + static_cast<std::int64_t>(py)) * fw;
          for (std::size_t px = c0; px < c1; ++px) {
            const std::uint8_t index = pixels[(py & 7) * 8 + (px & 7)];
            if (index == 0) continue;
            const std::int64_t column =
                mirrored ? x + f.width - 1 - static_cast<std::int64_t>(px) : x + static_cast<std::int64_t>(px);
            line[column] = palette.colours[index & 15u];
          }
        }
      }
    }
  }
}

// Every active effect with a valid target and a known graphic is drawn at its target's slot
// position, not the slide position. Hit flashes are moved 8 right and 16 up. The shared layer is
// copied onto the frame only when something was drawn.
void Battle::draw_effect_sprites(platform::Frame& frame) const {
  gba::SpriteLayer& layer = scratch.layer;
  layer.clear();
  bool any = false;
  for (const HitEffect& e : drawn.hit_effects) {
    if (!valid(e.target) || !e.active) continue;
    const extraction::BattleSprite* graphic = effect_graphic(e.kind, e.variant);
    if (graphic == nullptr) continue;
    const extraction::SlotPosition& p = slot_positions[place_index(e.target)];
    const std::int32_t dx = e.kind == kHitFlash ? 8 : 0;
    const std::int32_t dy = e.kind == kHitFlash ? -16 : 0;
    draw_graphic(layer, *graphic, e.step, p.x + dx, p.y + dy - drawn.scene_offset);
    any = true;
  }
  if (any) copy_layer(frame, layer);
}

void Battle::draw_readouts(platform::Frame& frame) const {
  // When the first readout is hidden, no readout is drawn.
  if (!extra_tiles || drawn.readouts[0].shown == kOverlayHidden) return;
  const gba::Palette16 palette = widened(extra_tiles->palette);
  // Walks from the last readout back. Readouts with shown 0 are skipped, and the walk stops at the
  // first hidden one.
  for (std::size_t i = drawn.readouts.size(); i-- > 0;) {
    const Readout& r = drawn.readouts[i];
    if (r.shown == 0) continue;
    if (r.shown == kOverlayHidden) break;
    const auto hp = static_cast<std::uint32_t>(std::clamp(r.hp, 0, 9999));
    const auto ep = static_cast<std::uint32_t>(std::clamp(r.ep, 0, 999));
    // Tiles 0 to 9 are HP digits, 10 to 19 EP digits and 20 the separator. HP 345 and EP 12 give
    // 0, 3, 4, 5, 20, 10, 11, 12, laid 8 pixels apart from x - 32.
    const std::array<std::size_t, 8> tiles{hp / 1000, hp / 100 % 10, hp / 10 % 10,      hp % 10,
                                           20,        10 + ep / 100, 10 + ep / 10 % 10, 10 + ep % 10};
    for (std::size_t k = 0; k < tiles.size(); ++k) {
      if (tiles[k] >= extra_tiles->tiles.size()) continue;
      draw_tile(frame, extra_tiles->tiles[tiles[k]], std::int64_t{r.x} - 32 + 8 * static_cast<std::int64_t>(k),
                std::int64_t{r.y} - 16, 0, palette);
    }
  }
}

void Battle::draw_cursor(platform::Frame& frame) const {
  if (!formation_sprite || !drawn.cursor.shown) return;
  gba::SpriteLayer& layer = scratch.layer;
  layer.clear();
  // The clamp keeps the cursor on slot positions 0 to kSideSlots - 1, which are side 0's slots.
  const extraction::SlotPosition& p = slot_positions[std::min<std::uint64_t>(drawn.cursor.slot, kSideSlots - 1)];
  draw_graphic(layer, *formation_sprite, 0, p.x + 8, p.y - 16);
  copy_layer(frame, layer);
}

// Each number is drawn in two passes. First a 3 x 3 outline goes around every lit digit pixel,
// then the digit pixels go on top, so the outline never covers a digit of the same number.
void Battle::draw_damage_numbers(platform::Frame& frame) const {
  if (!extra_tiles) return;
  const gba::Palette16 palette = widened(extra_tiles->palette);
  auto& points = scratch.points;
  const auto fw = static_cast<std::int64_t>(frame.width);
  const auto fh = static_cast<std::int64_t>(frame.height);
  for (const DamageNumber& n : drawn.damage_numbers) {
    if (!valid(n.target)) continue;
    // Past kBlinkFrom, ages 70 to 73 show, 74 to 77 hide, and so on.
    if (n.age >= kBlinkFrom && ((n.age - kBlinkFrom) & 4u) != 0) continue;
    const auto [x, y] = standing_place(n.target);
    std::array<std::uint8_t, 10> digits{};
    std::size_t count = 0;
    std::uint32_t v = n.value;
    // Collects digits least significant first. A value of 0 still yields one digit, and 10 places
    // hold any 32-bit value.
    do {
      digits[count++] = static_cast<std::uint8_t>(v % 10);
      v /= 10;
    } while (v != 0 && count < digits.size());
    // Digits step 7 pixels on 8-pixel tiles, and the number is centred on x: three digits start at
    // x - 10.
    const std::int64_t x0 = std::int64_t{x} - (7 * static_cast<std::int64_t>(count)) / 2;
    // During its first 7 frames a number starts up to 6 pixels lower and rises a pixel a frame:
    // age 0 adds 6 and age 6 adds 0.
    const std::int64_t y0 = std::min<std::int64_t>(std::int64_t{y} - drawn.scene_offset, kDamageRowCap) +
                            (n.age < 7 ? 6 - static_cast<std::int64_t>(n.age) : 0);
    points.clear();
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint8_t d = digits[count - 1 - k];
      if (d >= extra_tiles->tiles.size()) continue;
      const formats::Tile& tile = extra_tiles->tiles[d];
      for (std::size_t i = 0; i < 64; ++i) {
        if (tile.pixels[i] == 0) continue;
        points.emplace_back(
            static_cast<std::int32_t>(x0 + 7 * static_cast<std::int64_t>(k) + static_cast<std::int64_t>(i % 8)),
            static_cast<std::int32_t>(y0 + static_cast<std::int64_t>(i / 8)));
      }
    }
    const platform::Rgb outline = palette.colours[kOutlineColour];
    // A number whose outline stays on the frame is drawn without a bounds test per pixel.
    const bool inside = x0 >= 1 && y0 >= 1 && x0 + 7 * static_cast<std::int64_t>(count) + 1 < fw && y0 + 8 < fh;
    for (const auto& [px, py] : points) {
      if (inside) {
        for (std::int64_t oy = -1; oy <= 1; ++oy) {
          // Three outline pixels from px - 1, on each of the rows py - 1 to py + 1.
          platform::Rgb* row = &frame.at(static_cast<std::size_t>(px - 1), static_cast<std::size_t>(py + oy));
          row[0] = row[1] = row[2] = outline;
        }
        continue;
      }
      for (std::int64_t oy = -1; oy <= 1; ++oy) {
        for (std::int64_t ox = -1; ox <= 1; ++ox) put(frame, px + ox, py + oy, outline);
      }
    }
    // The second pass walks the digits and their lit pixels in the order the first pass stored
    // them, so `at` indexes the matching point.
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint8_t d = digits[count - 1 - k];
      if (d >= extra_tiles->tiles.size()) continue;
      for (const std::uint8_t index : extra_tiles->tiles[d].pixels) {
        if (index == 0) continue;
        put(frame, points[at].first, points[at].second, palette.colours[index & 15u]);
        ++at;
      }
    }
  }
}

// Draws the panel first. Then, for each entry, it fills the scratch label frame with the skin's
// second tile repeated and writes the label text on it. A dimmed label is recoloured to the panel
// palette, and the label is copied onto the frame at its column.
void Battle::draw_panel_and_labels(platform::Frame& frame, const gba::WindowSkin& skin,
                                   const TextRenderer& renderer) const {
  if (!panel_graphics) return;
  const std::span<const formats::Tile> window =
      window_tiles ? std::span<const formats::Tile>(*window_tiles) : std::span<const formats::Tile>();
  draw_battle_panel(frame, *panel_graphics, palette_banks, window, drawn.panel_entries, drawn.panel_focus,
                    drawn.panel_row, std::max(drawn.panel_slide, 0));
  const gba::Palette16 panel_colours = widened(panel_graphics->palette);
  platform::Frame& label = scratch.label;
  const bool six = drawn.panel_entries.size() == 6;
  for (std::size_t j = 0; j < drawn.panel_entries.size(); ++j) {
    // Without a second skin tile, the label background is black.
    if (skin.tiles.size() < 2 * gba::kLayerTileBytes) {
      label.fill(platform::Rgb{});
    } else {
      for (std::size_t y = 0; y < label.height; ++y) {
        for (std::size_t x = 0; x < label.width; ++x) {
          label.at(x, y) = skin.palette.colours[skin.tiles[gba::kLayerTileBytes + (y & 7) * 8 + (x & 7)] & 15u];
        }
      }
    }
    renderer.draw_text(label, 0, 0, drawn.panel_entries[j].label, skin.palette, false);
    if (dimmed(drawn.panel_focus, drawn.panel_row, j)) {
      for (platform::Rgb& px : label.pixels) {
        // Each pixel matching a skin colour takes the panel colour at the same index. The first
        // match wins when colours repeat.
        const auto match = std::find(skin.palette.colours.begin(), skin.palette.colours.end(), px);
        if (match != skin.palette.colours.end())
          px = panel_colours.colours[static_cast<std::size_t>(match - skin.palette.colours.begin())];
      }
    }
    // Columns are 40 pixels apart with six entries and 48 otherwise: entry 2 of six starts at 88.
    const std::int64_t left = static_cast<std::int64_t>(8 + (six ? 40 : 48) * j);
    // The part of the label on the frame, a line at a time.
    const std::int64_t top = -std::int64_t{drawn.panel_slide};
    const auto lw = static_cast<std::int64_t>(label.width);
    const auto lh = static_cast<std::int64_t>(label.height);
    const std::int64_t x0 = std::clamp<std::int64_t>(-left, 0, lw);
    // Clamping the end to at least the start makes a label that is off the frame copy nothing.
    const std::int64_t x1 = std::clamp<std::int64_t>(static_cast<std::int64_t>(frame.width) - left, x0, lw);
    const std::int64_t y0 = std::clamp<std::int64_t>(-top, 0, lh);
    const std::int64_t y1 = std::clamp<std::int64_t>(static_cast<std::int64_t>(frame.height) - top, y0, lh);
    for (std::int64_t y = y0; y < y1; ++y) {
      const platform::Rgb* from = label.pixels.data() + y * lw;
      std::copy(from + x0, from + x1,
                frame.pixels.data() + (top + y) * static_cast<std::int64_t>(frame.width) + left + x0);
    }
  }
}

}  // namespace game
