/*
 * Renders maps and sprite sheets read from a ROM image into frames for inspection. draw_map reads
 * a map record and then its scene, and draws the scene's 4bpp tilemap opaque on the backdrop. It
 * copies that picture to tint the cells by behaviour, and only then places the map's objects on
 * the original, so the cells picture carries no sprites. Objects and sprite frames go through the
 * same sprite-sheet reader and indexed-picture renderer, while zones and party machines get a
 * yellow outline instead. Failures are appended to the caller's `problems`; they either drop the
 * picture or skip just one object or frame.
 */
#include "world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "extraction/maps.hpp"
#include "extraction/scenes.hpp"
#include "extraction/sprites.hpp"
#include "gba-runtime/ppu/background.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "picture_parts.hpp"

namespace picture_dump {
namespace {

using platform::Frame;
using platform::Rgb;

constexpr Rgb kZoneMarker{255, 220, 0};
constexpr std::size_t kMaxSide = 2048;  // pixels; a larger scene is cut
constexpr std::size_t kFieldCell = 16;  // the field places objects on 16-pixel cells
constexpr std::uint16_t kZoneKind = 1;
// A sprite field with this bit set is outlined like a zone instead of being read as a sheet.
constexpr std::uint16_t kPartyMachine = 0x8000;

gba::IndexedImage image_of(const formats::Picture& picture) { return {picture.pixels, picture.width, picture.height}; }

// Averages each channel with truncation, a half-and-half blend: (255, 0, 0) over (0, 0, 0) gives
// (127, 0, 0).
Rgb mix(Rgb a, Rgb b) {
  return {static_cast<std::uint8_t>((a.r + b.r) / 2), static_cast<std::uint8_t>((a.g + b.g) / 2),
          static_cast<std::uint8_t>((a.b + b.b) / 2)};
}

// Sets only the border pixels of the w x h box at (x, y), clipped at the frame's right and bottom
// edges, so a box running off the frame loses its far sides.
void outline(Frame& frame, std::size_t x, std::size_t y, std::size_t w, std::size_t h, Rgb colour) {
  for (std::size_t py = y; py < std::min(y + h, frame.height); ++py) {
    for (std::size_t px = x; px < std::min(x + w, frame.width); ++px) {
      if (py == y || py == y + h - 1 || px == x || px == x + w - 1) frame.at(px, py) = colour;
    }
  }
}

// Checks run in priority order, so a cell that is both blocked and a wall event is shown orange; a
// cell matching none stays untinted.
std::optional<Rgb> cell_colour(const extraction::Scene& scene, std::size_t column, std::size_t row) {
  if (scene.wall_event(column, row)) return Rgb{255, 140, 0};
  if (scene.front_event(column, row)) return Rgb{0, 230, 230};
  if (scene.floor_event(column, row)) return Rgb{40, 90, 255};
  if (scene.is_counter(column, row)) return Rgb{170, 60, 220};
  if (scene.is_blocked(column, row)) return Rgb{230, 30, 30};
  return std::nullopt;
}

void draw_cells(Frame& frame, const extraction::Scene& scene) {
  // Cells are cell_size tiles of 8 pixels on a side: cell_size 2 gives 16-pixel cells. Each tinted
  // cell is blended with the picture under it and clipped to the frame, which may be cut at
  // kMaxSide.
  const std::size_t side = 8 * scene.cell_size;
  for (std::size_t row = 0; row < scene.rows(); ++row) {
    for (std::size_t column = 0; column < scene.columns(); ++column) {
      const auto colour = cell_colour(scene, column, row);
      if (!colour) continue;
      for (std::size_t y = row * side; y < std::min((row + 1) * side, frame.height); ++y) {
        for (std::size_t x = column * side; x < std::min((column + 1) * side, frame.width); ++x) {
          frame.at(x, y) = mix(frame.at(x, y), *colour);
        }
      }
    }
  }
}

// The first frame of an object's first animation where the field would place it.
void draw_object(Frame& frame, formats::RomImage rom, const extraction::MapObjectRecord& object,
                 std::vector<std::string>& problems) {
  // Object positions count 16-pixel field cells and are widened to signed 64 bits, so the pixel
  // offsets added below can go negative.
  const auto cell_x = static_cast<std::int64_t>(object.x) * static_cast<std::int64_t>(kFieldCell);
  const auto cell_y = static_cast<std::int64_t>(object.y) * static_cast<std::int64_t>(kFieldCell);
  if (object.kind == kZoneKind || (object.sprite & kPartyMachine) != 0) {
    // Zones are invisible and party machines are chosen by the field: mark their cells.
    if (cell_x >= 0 && cell_y >= 0) {
      outline(frame, static_cast<std::size_t>(cell_x), static_cast<std::size_t>(cell_y), kFieldCell, kFieldCell,
              kZoneMarker);
    }
    return;
  }
  const auto sheet = extraction::read_sprite(rom, object.sprite);
  if (!sheet) {
    problems.push_back(fmt::format("object sprite: {}", sheet.error()));
    return;
  }
  // A sheet with no animation, or whose first animation has no step, draws nothing and records no
  // problem.
  if (sheet->animations.empty() || sheet->animations.front().steps.empty()) return;
  const std::size_t n = sheet->animations.front().steps.front().frame;
  const auto picture = sheet->frame_picture(n);
  if (!picture) return;
  const extraction::SpriteFrame& f = sheet->frames[n];
  // A mirrored frame measures the anchor from the other side of a 32-pixel width: anchor_x 10
  // becomes 22.
  const std::int64_t anchor = f.mirrored ? 32 - sheet->anchor_x : sheet->anchor_x;
  // Left edge: cell x, back 8, plus anchor and frame offset; object x 9 with anchor 10 and offset
  // 0 gives 144 - 8 + 10 = 146. The top edge adds the sheet's anchor and the frame's offset to the
  // cell's top.
  const std::int64_t x = cell_x - 8 + anchor + f.offset_x;
  const std::int64_t y = cell_y + sheet->anchor_y + f.offset_y;
  gba::draw_indexed_picture(frame, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), image_of(*picture),
                            sheet->palette.colors, f.mirrored);
}

}  // namespace

std::vector<Scene> draw_map(formats::RomImage rom, std::size_t map, std::vector<std::string>& problems) {
  const auto record = extraction::read_map(rom, map);
  // A missing map record or scene returns no scenes at all, with the map number prefixed to the
  // extractor's error.
  if (!record) {
    problems.push_back(fmt::format("map {}: {}", map, record.error()));
    return {};
  }
  const auto read = extraction::read_scene(rom, record->scene);
  if (!read) {
    problems.push_back(fmt::format("map {}: {}", map, read.error()));
    return {};
  }
  // The map record's cell size is applied to the scene, which sets the tinted-cell side in
  // draw_cells.
  const extraction::Scene scene = read->with_cell_size(record->cell_size);
  std::vector<gba::Bgr555Bank> colours;
  for (const auto& palette : scene.palettes) colours.push_back(palette.colors);
  const auto banks = gba::palette_banks_from_bgr555(colours);

  // Eight pixels per map tile, each side capped at kMaxSide: a 34 x 22 map gives 272 x 176, while
  // a map 300 tiles wide is cut to 2048.
  Frame picture(std::min(scene.map.width * 8, kMaxSide), std::min(scene.map.height * 8, kMaxSide), kBackdrop);
  gba::draw_background_16(picture, scene.map, tile_bytes(scene.tiles), banks, 0, 0, false);
  // Copied before objects are drawn, so the cells picture shows the bare map.
  Frame cells = picture;
  draw_cells(cells, scene);

  const auto objects = extraction::read_map_objects(rom, map);
  // Unreadable object data still returns both pictures, only without objects.
  if (objects) {
    for (const auto& object : *objects) draw_object(picture, rom, object, problems);
  } else {
    problems.push_back(fmt::format("map {} objects: {}", map, objects.error()));
  }
  return {{fmt::format("map-{}", map), std::move(picture)}, {fmt::format("map-{}-cells", map), std::move(cells)}};
}

std::vector<Scene> draw_sprite_frames(formats::RomImage rom, std::size_t id, std::vector<std::string>& problems) {
  const auto sheet = extraction::read_sprite(rom, id);
  if (!sheet) {
    problems.push_back(fmt::format("{}", sheet.error()));
    return {};
  }
  std::vector<Scene> scenes;
  // Scenes are named by animation and step indices, so a skipped step leaves a gap in the names
  // instead of renumbering the later ones.
  for (std::size_t a = 0; a < sheet->animations.size(); ++a) {
    const auto& steps = sheet->animations[a].steps;
    for (std::size_t s = 0; s < steps.size(); ++s) {
      const auto picture = sheet->frame_picture(steps[s].frame);
      if (!picture) {
        problems.push_back(fmt::format("sprite {} frame {}: no picture", id, steps[s].frame));
        continue;
      }
      // An 8-pixel margin on each side: a 16 x 16 frame becomes a 32 x 32 picture.
      Frame frame(picture->width + 16, picture->height + 16, kBackdrop);
      // Mirroring comes from the sheet's record for the step's frame, not from the step itself.
      gba::draw_indexed_picture(frame, 8, 8, image_of(*picture), sheet->palette.colors,
                                sheet->frames[steps[s].frame].mirrored);
      scenes.push_back({fmt::format("sprite-{}-{}-{}", id, a, s), std::move(frame)});
    }
  }
  return scenes;
}

}  // namespace picture_dump
