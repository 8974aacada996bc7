// The field map: loading, the camera, the drawing order and the drawing.

#include "game-core/game/field.hpp"

#include <algorithm>
#include <limits>

#include "base/fixed16.hpp"
#include "game_shared.hpp"
#include "gba-runtime/ppu/background.hpp"

namespace game {

namespace {

using base::Fixed16;

// The camera starts to follow once the player's whole-pixel x passes 104 or y passes 64. The
// screen is 240 by 160.
constexpr std::int64_t kCameraLeft = 104;  // the player's place in the frame until an edge
constexpr std::int64_t kCameraTop = 64;
constexpr std::int64_t kScreenWidth = 240;
constexpr std::int64_t kScreenHeight = 160;

// The scene of a map with the map's grid cell size.
base::Expected<extraction::Scene, FieldError> load_scene(formats::RomImage rom, std::uint64_t map) {
  // The map record is read first because it names the scene and the cell size. A failure in either
  // read becomes a FieldError.
  auto record = extraction::read_map(rom, map);
  if (!record) return base::unexpected(FieldError(record.error()));
  auto scene = extraction::read_scene(rom, record->scene);
  if (!scene) return base::unexpected(FieldError(std::move(scene.error())));
  // The scene takes its cell size from the map record.
  return scene->with_cell_size(record->cell_size);
}

// Palettes are converted in scene order, so a bank's index equals the palette's index in the
// scene.
std::vector<gba::Palette16> banks_of(const extraction::Scene& scene) {
  std::vector<gba::Bgr555Bank> colours;
  colours.reserve(scene.palettes.size());
  for (const auto& palette : scene.palettes) colours.push_back(palette.colors);
  return gba::palette_banks_from_bgr555(colours);
}

// One axis of the camera: the player's place held within the map, plus the offset's whole pixels,
// held within 0..u64 max and the map.
std::uint64_t camera_axis(std::int32_t position, std::int32_t offset, std::size_t tiles, std::int64_t margin,
                          std::int64_t screen) {
  // Map extent in pixels at 8 per tile, saturating at u64 max instead of overflowing.
  const std::uint64_t span = tiles > kU64Max / 8 ? kU64Max : 8 * static_cast<std::uint64_t>(tiles);
  // The farthest the camera may go: the extent minus the screen, or 0 when the map is no larger
  // than the screen. A 60-tile width gives 480 − 240 = 240.
  const std::uint64_t limit = span > static_cast<std::uint64_t>(screen) ? span - static_cast<std::uint64_t>(screen) : 0;
  const std::int64_t whole = Fixed16::whole(position);
  // The whole-pixel position minus the margin, never below 0. With a margin of 104, x 300 gives
  // 196 and x 50 gives 0.
  const auto follow = static_cast<std::uint64_t>(std::max<std::int64_t>(whole, margin) - margin);
  // Clamped to the limit. For the 60-tile map, x 400 gives follow 296 and base 240.
  const std::uint64_t base = std::min(limit, follow);
  const std::int64_t shift = Fixed16::whole(offset);
  std::uint64_t sum = base;
  // The offset's whole pixels are added, saturating at 0 and at u64 max. The result is clamped
  // again, so no offset can push the view past the map. Base 196 with an offset of −250 gives 0.
  if (shift < 0) {
    const auto back = static_cast<std::uint64_t>(-shift);
    sum = back > base ? 0 : base - back;
  } else {
    const auto forward = static_cast<std::uint64_t>(shift);
    sum = base > kU64Max - forward ? kU64Max : base + forward;
  }
  return std::min(limit, sum);
}

// The offset that puts the camera at `at` for the player's place now.
std::int32_t offset_keeping(std::uint64_t at, std::int32_t position, std::size_t tiles, std::int64_t margin,
                            std::int64_t screen) {
  // The camera's place with no offset. An `at` below it wraps in the unsigned subtraction, and the
  // int64 cast turns that back into the negative difference.
  const std::uint64_t base = camera_axis(position, 0, tiles, margin, screen);
  return Fixed16::from_whole(static_cast<std::int64_t>(at - base));
}

std::int32_t clamp_i32(std::int64_t v) {
  // Saturates into the int32 range instead of truncating.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A coordinate that leaves 32 bits counts as the largest one.
std::int64_t as_i32_or_max(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return v;
}

// A value of 0x80000000 or more, which is no positive int32, is drawn as 0.
std::int64_t camera_coordinate(std::uint64_t v) { return v >= 0x80000000u ? 0 : static_cast<std::int64_t>(v); }

// The background's map entries, except where the main layer's opaque tiles cover the whole 8 x 8
// cell: there an entry naming no tile, so nothing is drawn that would be painted over.
struct UncoveredBackground {
  // The map32 layer's entries, read per 8 x 8 cell.
  gba::WrappingLookup background;
  // The main map layer, whose tiles may hide the background.
  gba::WrappingLookup main;
  std::span<const std::uint8_t> opaque;  // per tile
  std::int64_t background_x;             // scrolls, pixels
  std::int64_t background_y;
  std::int64_t camera_x;
  std::int64_t camera_y;
  std::uint16_t hidden;  // an entry whose tile is past the tile set

  // A main-map pixel is covered when its entry's low 10 bits name a tile flagged opaque. Negative
  // coordinates, and tiles past the flag table, count as uncovered.
  bool covered(std::int64_t x, std::int64_t y) const noexcept {
    if (x < 0 || y < 0) return false;
    const std::uint16_t entry = main(static_cast<std::size_t>(x / 8), static_cast<std::size_t>(y / 8));
    const std::size_t tile = entry & 0x3FFu;
    return tile < opaque.size() && opaque[tile] != 0;
  }
  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    // The cell's screen corner, then the same pixels in the main map: its four corners' tiles.
    const std::int64_t left = 8 * static_cast<std::int64_t>(c) - background_x + camera_x;
    const std::int64_t top = 8 * static_cast<std::int64_t>(r) - background_y + camera_y;
    // A background cell sits off the main grid by the difference in scroll, so it can straddle up
    // to four main cells; each corner tests one. With bx 3 and camera_x 10, column 2 gives left 23
    // and right 30, which fall in main columns 2 and 3.
    if (covered(left, top) && covered(left + 7, top) && covered(left, top + 7) && covered(left + 7, top + 7)) {
      return hidden;
    }
    return background(c, r);
  }
};

}  // namespace

// Cell size in tiles times 8: a size of 2 gives 16. A size above 0x0FFFFFFF falls back to 16.
std::uint32_t Field::grid_cell_pixels() const {
  const std::size_t size = scene.cell_size;
  return size > 0x0FFFFFFF ? 16 : static_cast<std::uint32_t>(8 * size);
}

base::Expected<Field, FieldError> Field::load(formats::RomImage rom, std::uint64_t map, std::uint64_t x,
                                              std::uint64_t y) {
  // Reads the map's object records and passes them on to build.
  auto records = extraction::read_map_objects(rom, map);
  if (!records) return base::unexpected(FieldError(records.error()));
  return build(rom, map, x, y, *records);
}

base::Expected<Field, FieldError> Field::build(formats::RomImage rom, std::uint64_t map, std::uint64_t x,
                                               std::uint64_t y, std::span<const extraction::MapObjectRecord> records) {
  // The scene is loaded before the objects, and each read's failure returns before a Field is
  // made.
  auto scene = load_scene(rom, map);
  if (!scene) return base::unexpected(std::move(scene.error()));
  auto objects = build_objects(rom, records);
  if (!objects) return base::unexpected(FieldError(std::move(objects.error())));
  Field field;
  field.scene = std::move(*scene);
  field.objects = std::move(*objects);
  const std::uint32_t size = field.grid_cell_pixels();
  for (auto& o : field.objects) {
    // cell_size must be set before stand_on so that the object's pixel place uses this map's cell
    // size.
    o.cell_size = size;
    o.stand_on(o.cell_x, o.cell_y);
  }
  field.banks = banks_of(field.scene);
  field.map = map;
  // The first object is the player. It is placed on (x, y) after every object has stood on its own
  // cell.
  field.objects.front().stand_on(x, y);
  // Palette slots and the draw order are made only once the object list is final.
  field.fill_palette_slots();
  field.sort_objects();
  return field;
}

base::Expected<void, FieldError> Field::reload_for_exit(formats::RomImage rom, const extraction::MapWarp& exit) {
  // All three reads finish before any member changes, so a failed read leaves the current field as
  // it was.
  auto records = extraction::read_map_objects(rom, exit.map);
  if (!records) return base::unexpected(FieldError(records.error()));
  auto new_scene = load_scene(rom, exit.map);
  if (!new_scene) return base::unexpected(std::move(new_scene.error()));
  auto new_objects = build_objects(rom, *records);
  if (!new_objects) return base::unexpected(FieldError(std::move(new_objects.error())));

  // The old player's facing is saved before the objects are replaced; an empty list falls back to
  // kDown.
  const std::uint8_t facing = objects.empty() ? kDown : objects.front().facing;
  scene = std::move(*new_scene);
  banks = banks_of(scene);
  objects = std::move(*new_objects);
  const std::uint32_t size = grid_cell_pixels();
  for (auto& o : objects) {
    o.cell_size = size;
    o.stand_on(o.cell_x, o.cell_y);
  }
  // Draw order, off-screen flags, the cached list and the cached pictures all refer to the old
  // objects by index or to the old tiles. With draw_order emptied, sort_objects rebuilds it from
  // identity.
  draw_order.clear();
  off_screen.clear();
  cached_draw_list.reset();
  forget_drawing();
  map = exit.map;
  MapObject& player = objects.front();
  player.facing = facing;
  player.stand_on(exit.x, exit.y);
  player.behaviour = ObjectBehaviour::PlayerControl;
  // An extra value of 0..3 turns the player; any other value keeps the carried facing.
  if (exit.extra && *exit.extra < 4) player.turn_to(static_cast<std::uint8_t>(*exit.extra));
  fill_palette_slots();
  sort_objects();
  return {};
}

// Each object with a sprite fills slot palette_slot & 15. A later object on the same slot
// overwrites an earlier one.
void Field::fill_palette_slots() {
  palette_slots = {};
  for (const auto& o : objects) {
    if (o.sprite) palette_slots[o.palette_slot & 15u] = PaletteSlot{1, o.sprite->palette.colors};
  }
}

CameraPosition Field::camera() const {
  // With no objects, the player's place counts as 0.
  const std::int32_t px = objects.empty() ? 0 : objects.front().pos_x;
  const std::int32_t py = objects.empty() ? 0 : objects.front().pos_y;
  return {camera_axis(px, camera_offset_x, scene.map.width, kCameraLeft, kScreenWidth),
          camera_axis(py, camera_offset_y, scene.map.height, kCameraTop, kScreenHeight)};
}

// Chooses offsets so that camera() returns `before` for the player's new place, so the view stays
// put while the player moves. camera() still clamps the result to the map.
void Field::place_player_keeping_camera(CameraPosition before) {
  camera_offset_x = offset_keeping(before.x, objects.front().pos_x, scene.map.width, kCameraLeft, kScreenWidth);
  camera_offset_y = offset_keeping(before.y, objects.front().pos_y, scene.map.height, kCameraTop, kScreenHeight);
}

// Orders draw_order so that movable entries with larger pos_y come first. It then marks the
// objects outside a window around the camera.
void Field::sort_objects() {
  const std::size_t n = objects.size();
  // The order is reset to identity only when the object count changes. Otherwise sorting starts
  // from the last call's order, which is usually nearly sorted already.
  if (draw_order.size() != n) {
    draw_order.resize(n);
    for (std::size_t i = 0; i < n; ++i) draw_order[i] = i;
    off_screen.assign(n, 0);
  }
  const auto flagged_off = [this](std::uint64_t k) { return k < off_screen.size() && off_screen[k] != 0; };
  // off_screen is rewritten only at the end, so movable reads the flags from the previous call.
  const auto movable = [&](std::uint64_t k) { return k < n && objects[k].active != 0 && !flagged_off(k); };
  // The pass at i exchanges something only when a later movable entry lies lower than the entry at
  // i. The lowest y at or after each position answers that without the pass, so a list already in
  // order costs n comparisons instead of n^2.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  // Despite the name, lowest_after_[p] holds the largest movable pos_y at p..n−1. Index n holds
  // the kNone sentinel.
  lowest_after_.resize(n + 1);
  lowest_after_[n] = kNone;
  // Positions `from` to `to`; those after `to` are as they were.
  const auto renew_lowest = [&](std::size_t from, std::size_t to) {
    // Runs from `to` down to `from`, so each step reads a p + 1 that is either just renewed or
    // unchanged.
    for (std::size_t p = to + 1; p-- > from;) {
      const std::uint64_t k = draw_order[p];
      lowest_after_[p] = std::max(lowest_after_[p + 1], movable(k) ? std::int64_t{objects[k].pos_y} : kNone);
    }
  };
  if (n > 0) renew_lowest(0, n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // The entry at i only needs to be active to receive a swap. A flagged entry at i can still be
    // moved forward.
    if (draw_order[i] >= n || objects[draw_order[i]].active == 0) continue;
    // Nothing after i is lower, so the pass is skipped. For y values 30, 20, 10 the checks see 30
    // ≥ 20 and 20 ≥ 10, and nothing is swapped.
    if (objects[draw_order[i]].pos_y >= lowest_after_[i + 1]) continue;
    std::size_t last = i;
    // Each later movable entry below the current one trades places with it, so position i ends
    // with the largest y. `last` marks the farthest swap, since only i+1..last changed.
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::uint64_t k = draw_order[j];
      if (!movable(k)) continue;
      if (objects[draw_order[i]].pos_y < objects[k].pos_y) {
        std::swap(draw_order[i], draw_order[j]);
        last = j;
      }
    }
    renew_lowest(i + 1, last);
  }
  // The camera is read after sorting. An object is on screen when its whole-pixel offset from the
  // camera's corner lies in −56..264 horizontally and −32..160 vertically. With camera x 100, an
  // object at 50 is on (dx −50) and one at 30 is off (dx −70).
  const CameraPosition cam = camera();
  const auto cx = static_cast<std::int64_t>(std::min<std::uint64_t>(cam.x, std::numeric_limits<std::int64_t>::max()));
  const auto cy = static_cast<std::int64_t>(std::min<std::uint64_t>(cam.y, std::numeric_limits<std::int64_t>::max()));
  for (std::size_t k = 0; k < n && k < off_screen.size(); ++k) {
    const std::int64_t dx = Fixed16::whole(objects[k].pos_x) - cx;
    const std::int64_t dy = Fixed16::whole(objects[k].pos_y) - cy;
    const bool on = dx >= -56 && dx <= 264 && dy >= -32 && dy <= 160;
    off_screen[k] = on ? 0 : 1;
  }
}

// Follows the given order and skips bad indices, inactive or spriteless objects, and frames
// missing from the sheet. Off-screen flags are not consulted here.
std::vector<ObjectSprite> collect_object_sprites(std::span<const std::uint64_t> order, const Field& field) {
  std::vector<ObjectSprite> sprites;
  sprites.reserve(order.size());
  for (const std::uint64_t k : order) {
    if (k >= field.objects.size()) continue;
    const MapObject& o = field.objects[k];
    if (o.active == 0 || !o.sprite) continue;
    const auto frame = o.current_frame();
    if (!frame || *frame >= o.sprite->frames.size()) continue;
    sprites.push_back(ObjectSprite{Fixed16::whole(o.pos_x), Fixed16::whole(o.pos_y), k, o.sprite->frames[*frame],
                                   o.sprite->anchor_x, o.sprite->anchor_y});
  }
  return sprites;
}

FieldDrawList Field::draw_list() const {
  const CameraPosition cam = camera();
  // The background scroll goes in as unsigned whole pixels.
  return FieldDrawList{collect_object_sprites(draw_order, *this), cam.x, cam.y, Fixed16::unsigned_whole(background_x),
                       Fixed16::unsigned_whole(background_y)};
}

void Field::forget_pictures(std::size_t object) const {
  if (object < drawn_.pictures.size()) drawn_.pictures[object].clear();
}

void Field::forget_drawing() const { drawn_ = DrawCache(); }

// Cached pictures are keyed on the sprite's tile data pointer and count plus both frames. The
// returned reference points into the object's vector, so a later call that adds a picture for the
// same object may move it.
const Field::CachedPicture& Field::picture_for(std::uint64_t object, const extraction::SpriteSheet& sprite,
                                               const extraction::SpriteFrame& a,
                                               const extraction::SpriteFrame& b) const {
  // Grows lazily to the object count; callers must pass an object index below objects.size().
  if (drawn_.pictures.size() < objects.size()) drawn_.pictures.resize(objects.size());
  std::vector<CachedPicture>& kept = drawn_.pictures[object];
  const formats::Tile* tiles = sprite.tiles.data();
  for (const auto& cached : kept) {
    if (cached.tiles == tiles && cached.tile_count == sprite.tiles.size() && cached.a == a && cached.b == b) {
      return cached;
    }
  }
  // Pictures of a sprite the object no longer shows are dropped.
  std::erase_if(kept, [&](const CachedPicture& c) { return c.tiles != tiles || c.tile_count != sprite.tiles.size(); });
  CachedPicture made{tiles, sprite.tiles.size(), a, b, std::nullopt};
  // A failed composite is still cached with no picture, so it is not retried each frame, and draw
  // skips it.
  if (auto picture = sprite.composite_picture(a, b)) {
    gba::IndexedImage image{std::move(picture->pixels), picture->width, picture->height};
    // Reverses each full row in place; a trailing partial row is left as it is.
    if (a.mirrored && image.width > 0) {
      for (std::size_t row = 0; row + image.width <= image.pixels.size(); row += image.width) {
        std::reverse(image.pixels.begin() + static_cast<std::ptrdiff_t>(row),
                     image.pixels.begin() + static_cast<std::ptrdiff_t>(row + image.width));
      }
    }
    made.picture = std::move(image);
  }
  kept.push_back(std::move(made));
  return kept.back();
}

const Field::OpaqueTiles& Field::opaque_tiles() const {
  OpaqueTiles& opaque = drawn_.opaque;
  // Flags are rebuilt only when the tile vector's data or size changes. A tile is opaque when none
  // of its pixels uses index 0.
  if (opaque.tiles != scene.tiles.data() || opaque.count != scene.tiles.size()) {
    opaque.tiles = scene.tiles.data();
    opaque.count = scene.tiles.size();
    opaque.flags.resize(scene.tiles.size());
    for (std::size_t k = 0; k < scene.tiles.size(); ++k) {
      const auto& pixels = scene.tiles[k].pixels;
      opaque.flags[k] = std::find(pixels.begin(), pixels.end(), std::uint8_t{0}) == pixels.end() ? 1 : 0;
    }
  }
  return opaque;
}

void Field::draw(platform::Frame& frame) const {
  std::optional<FieldDrawList> fresh;
  // A stored draw list is used when there is one; otherwise one is made for this frame only.
  if (!cached_draw_list) fresh = draw_list();
  const FieldDrawList& list = cached_draw_list ? *cached_draw_list : *fresh;

  // The tile set as one run of bytes, as the layers read it.
  const std::span<const std::uint8_t> tile_bytes(reinterpret_cast<const std::uint8_t*>(scene.tiles.data()),
                                                 scene.tiles.size() * sizeof(formats::Tile));
  static_assert(sizeof(formats::Tile) == 64);
  const auto bx = static_cast<std::uint32_t>(list.background_x);
  const auto by = static_cast<std::uint32_t>(list.background_y);
  const auto cam_x = static_cast<std::uint32_t>(list.camera_x);
  const auto cam_y = static_cast<std::uint32_t>(list.camera_y);
  // Hiding is used only when the tile count is below 1024, so that the hidden entry, equal to the
  // count, fits the 10-bit tile field and names no tile. Otherwise the whole background is drawn.
  if (scene.tiles.size() < 1024 && scene.map.width > 0 && scene.map.height > 0) {
    const UncoveredBackground lookup{gba::WrappingLookup{scene.map32},
                                     gba::WrappingLookup{scene.map},
                                     opaque_tiles().flags,
                                     bx,
                                     by,
                                     cam_x,
                                     cam_y,
                                     static_cast<std::uint16_t>(scene.tiles.size())};
    // The background is drawn before the main map so the main map paints over it.
    gba::draw_layer_16(frame, lookup, tile_bytes, banks, bx, by, false);
  } else {
    gba::draw_background_16(frame, scene.map32, tile_bytes, banks, bx, by, false);
  }
  gba::draw_background_16(frame, scene.map, tile_bytes, banks, cam_x, cam_y, true);

  const std::int64_t cx = camera_coordinate(list.camera_x);
  const std::int64_t cy = camera_coordinate(list.camera_y);
  // Sprites are drawn in reverse, so the entries sorted first, with larger y, are drawn last and
  // end up on top.
  for (auto it = list.sprites.rbegin(); it != list.sprites.rend(); ++it) {
    const ObjectSprite& entry = *it;
    if (entry.object >= objects.size()) continue;
    const MapObject& o = objects[entry.object];
    if (!o.sprite) continue;
    const extraction::SpriteSheet& sheet = *o.sprite;
    extraction::SpriteFrame shown = entry.frame;
    // The object's current frame overrides the list's frame when it is valid, so a stored list
    // still animates.
    if (const auto current = o.current_frame(); current && *current < sheet.frames.size()) {
      shown = sheet.frames[*current];
    }
    const CachedPicture& cached = picture_for(entry.object, sheet, entry.frame, shown);
    if (!cached.picture) continue;
    const PaletteSlot& slot = palette_slots[o.palette_slot & 15u];
    // The slot's colours are used when the slot is filled, and the sheet's own colours otherwise.
    const gba::Palette16 palette = gba::Palette16::from_bgr555(slot.used != 0 ? slot.colours : sheet.palette.colors);
    // A mirrored frame measures its anchor from the other side of a 32-pixel width, so an anchor
    // of 10 becomes 22.
    const std::int64_t anchor_x = entry.frame.mirrored ? 32 - std::int64_t{entry.anchor_x} : entry.anchor_x;
    const std::int64_t x = as_i32_or_max(entry.x + anchor_x + entry.frame.offset_x);
    const std::int64_t y = as_i32_or_max(entry.y + entry.anchor_y + entry.frame.offset_y);
    // Screen position is world position minus camera, clamped into int32 for the blit.
    gba::blit_indexed(frame, clamp_i32(x - cx), clamp_i32(y - cy), gba::ImageView(*cached.picture), palette, true, 0);
  }
}

}  // namespace game
