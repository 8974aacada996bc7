/*
 * Turns battle graphics from the cartridge into named scenes for picture-dump: every frame of a
 * battle sprite from one of seven tables, a battle background's layers, the formation screen's
 * pictures, and the chosen frames of a story battle fought twice. Sprite frames are sized to the
 * box around their pieces and the origin. Backgrounds and formation pictures are placed tile-map
 * pictures drawn by cell onto a grey screen-sized frame. A picture that cannot be read adds a line
 * to problems and yields no scenes, so the other requests still run.
 */
#include "battle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "battle-run/battle_run.hpp"
#include "dump-support/text_screen.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_combat.hpp"
#include "extraction/tellan_formation.hpp"
#include "gba-runtime/ppu/background.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "picture_parts.hpp"

namespace picture_dump {
namespace {

using platform::Frame;
using platform::Rgb;

constexpr std::int32_t kMargin = 8;
// Clamping the box to this reach keeps any frame at most 512 + 16 pixels on a side, whatever
// offsets a piece claims.
constexpr std::int32_t kReach = 256;  // pixels drawn around a sprite's origin, each way

// is_battle_sprite_table checks names against this list. read_table_sprite tests the same names in
// order and lets any other name fall through to the formation reader.
constexpr std::array<std::string_view, 7> kTables{"animation", "effect", "common",   "unit-a",
                                                  "unit-b",    "vorak",  "formation"};

std::optional<extraction::BattleSprite> read_table_sprite(formats::RomImage rom, std::string_view table,
                                                          std::size_t n) {
  // Only the unit and vorak readers take a 16-bit number, so n above 0xFFFF is clamped to 0xFFFF
  // for them. The other tables get n unchanged.
  const auto word = static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
  if (table == "animation") return extraction::read_animation_sprite(rom, n);
  if (table == "effect") return extraction::read_effect_sprite(rom, n);
  if (table == "common") return extraction::read_common_battle_sprite(rom, n);
  if (table == "unit-a") return extraction::read_unit_battle_sprite(rom, word, 0);
  if (table == "unit-b") return extraction::read_unit_battle_sprite(rom, word, 1);
  if (table == "vorak") return extraction::read_vorak_battle_sprite(rom, word);
  return extraction::read_formation_sprite(rom, n);
}

// The piece as a frame of the sheet, its size cut to the object plane.
extraction::SpriteFrame piece_frame(const extraction::BattlePiece& piece) {
  return {.first_tile = piece.first_tile,
          .width = static_cast<std::uint16_t>(std::min<std::size_t>(piece.width(), extraction::kMaxPieceWidth)),
          .height = static_cast<std::uint16_t>(std::min<std::size_t>(piece.height(), extraction::kMaxPieceHeight)),
          .offset_x = piece.offset_x(),
          .offset_y = piece.offset_y(),
          .mirrored = piece.mirrored()};
}

// The box starts at 0 on every side, so the origin always lies inside it. With pieces spanning x
// from -16 to 32, for example, left is -16 and the frame is 48 + 16 = 64 pixels wide. Each piece
// is then drawn at kMargin - left + offset_x, so a piece at -16 lands at x = 8. A frame with no
// pieces is a 16 x 16 square of backdrop.
Frame draw_frame(const extraction::BattleSprite& sprite, const extraction::BattleFrame& pieces) {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  for (const auto& piece : pieces) {
    const auto f = piece_frame(piece);
    left = std::min<std::int32_t>(left, f.offset_x);
    top = std::min<std::int32_t>(top, f.offset_y);
    right = std::max<std::int32_t>(right, f.offset_x + f.width);
    bottom = std::max<std::int32_t>(bottom, f.offset_y + f.height);
  }
  left = std::max(left, -kReach);
  top = std::max(top, -kReach);
  right = std::min(right, kReach);
  bottom = std::min(bottom, kReach);
  Frame frame(static_cast<std::size_t>(right - left + 2 * kMargin),
              static_cast<std::size_t>(bottom - top + 2 * kMargin), kBackdrop);
  for (const auto& piece : pieces) {
    const auto f = piece_frame(piece);
    const formats::Picture picture = extraction::picture_from_tiles(sprite.tiles, f);
    const gba::IndexedImage image{picture.pixels, picture.width, picture.height};
    gba::draw_indexed_picture(frame, kMargin - left + f.offset_x, kMargin - top + f.offset_y, image,
                              sprite.palette.colors, f.mirrored);
  }
  return frame;
}

// Joins the tiles' pixels into one sheet and draws the map onto a layer of width x height cells.
// The layer is copied at 8 pixels per cell of the picture's position, for example x = 3 to pixel
// 24, and cut at the frame's right and bottom edges. The copy overwrites every pixel, the layer's
// backdrop included.
void draw_placed(Frame& frame, const extraction::PlacedPicture& picture) {
  std::vector<std::uint8_t> tiles;
  for (const auto& tile : picture.tiles) tiles.insert(tiles.end(), tile.pixels.begin(), tile.pixels.end());
  // The picture has one palette: every bank a map entry names shows it.
  const std::vector<gba::Bgr555Bank> colours(16, picture.palette.colors);
  const auto banks = gba::palette_banks_from_bgr555(colours);
  Frame layer(picture.width * 8, picture.height * 8, kBackdrop);
  gba::draw_background_16(layer, formats::TileMap{picture.map, picture.width, picture.height}, tiles, banks, 0, 0,
                          false);
  for (std::size_t y = 0; y < layer.height && 8 * picture.y + y < frame.height; ++y) {
    for (std::size_t x = 0; x < layer.width && 8 * picture.x + x < frame.width; ++x) {
      frame.at(8 * picture.x + x, 8 * picture.y + y) = layer.at(x, y);
    }
  }
}

}  // namespace

bool is_battle_sprite_table(std::string_view table) {
  return std::find(kTables.begin(), kTables.end(), table) != kTables.end();
}

std::vector<Scene> draw_battle_sprite_frames(formats::RomImage rom, std::string_view table, std::size_t n,
                                             std::vector<std::string>& problems) {
  const auto sprite = read_table_sprite(rom, table, n);
  if (!sprite) {
    problems.push_back(fmt::format("battle sprite {} {}: cannot be read", table, n));
    return {};
  }
  std::vector<Scene> scenes;
  for (std::size_t f = 0; f < sprite->frames.size(); ++f) {
    scenes.push_back({fmt::format("battle-{}-{}-{}", table, n, f), draw_frame(*sprite, sprite->frames[f])});
  }
  return scenes;
}

// Numbers above 0xFF are not read at all and are reported like an unreadable background.
std::vector<Scene> draw_battle_background(formats::RomImage rom, std::size_t n, std::vector<std::string>& problems) {
  Frame frame(platform::kScreenWidth, platform::kScreenHeight, kGrey);
  const auto layers = n <= 0xFF ? extraction::read_battle_background(rom, static_cast<std::uint8_t>(n)) : std::nullopt;
  if (!layers) {
    problems.push_back(fmt::format("background {}: cannot be read", n));
    return {};
  }
  // Layers are drawn in the order read, so a later layer replaces an earlier one wherever their
  // cells overlap.
  for (const auto& layer : *layers) draw_placed(frame, layer);
  return {{fmt::format("background-{}", n), std::move(frame)}};
}

std::vector<Scene> draw_formation_pictures(formats::RomImage rom, std::vector<std::string>& problems) {
  const auto pictures = extraction::read_formation_pictures(rom);
  if (!pictures) {
    problems.push_back("formation pictures: cannot be read");
    return {};
  }
  std::vector<Scene> scenes;
  for (std::size_t k = 0; k < pictures->size(); ++k) {
    Frame frame(platform::kScreenWidth, platform::kScreenHeight, kGrey);
    draw_placed(frame, (*pictures)[k]);
    scenes.push_back({fmt::format("formation-{}", k), std::move(frame)});
  }
  return scenes;
}

// Without the window skin neither fight is run. Each fight gets its own copy of the cartridge and
// the same 60000-step limit. A retreat round of 0xFFFFFFFF gives the lost fight and 1 the retreat
// in round 1. A failed fight is noted and the other still runs.
std::vector<Scene> draw_battle_run(formats::RomImage rom, std::vector<std::string>& problems) {
  constexpr std::uint32_t kStepLimit = 60000;
  const auto skin = dump_support::read_skin(rom, problems);
  if (!skin) return {};
  const game::TextRenderer renderer = dump_support::make_renderer(rom, problems);
  std::vector<Scene> scenes;
  for (const auto& [name, retreat_at] : {std::pair<std::string_view, std::uint32_t>{"fight-lost", 0xFFFFFFFF},
                                         std::pair<std::string_view, std::uint32_t>{"fight-retreat", 1}}) {
    auto fought = battle_run::fight_story_battle(std::vector<std::uint8_t>(rom.begin(), rom.end()), retreat_at,
                                                 *skin, renderer, kStepLimit);
    if (!fought) {
      problems.push_back(fmt::format("{}: {}", name, fought.error()));
      continue;
    }
    for (auto& shot : fought->frames) {
      scenes.push_back(Scene{.name = fmt::format("{}-{}", name, shot.moment), .frame = std::move(shot.frame)});
    }
  }
  return scenes;
}

}  // namespace picture_dump
