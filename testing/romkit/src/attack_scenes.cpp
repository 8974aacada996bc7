/*
 * Builds the attack-scene fixture and writes it into a ROM image. Generator functions paint each
 * picture pixel by pixel through a callback and pack it into 8 x 8 tiles. attack_scenes_fixture
 * gathers the results: backdrops from five colour Looks, four unit pictures, one pose record per
 * unit kind, and a barrel sprite per part in two sprite windows. add_attack_scenes_fixture places
 * backdrops in the picture A tables, unit pictures in the picture B tables, poses at a
 * kind-indexed stride and part sprites at their battle sprite entries.
 */
#include "romkit/attack_scenes.hpp"

#include <cstdlib>
#include <functional>

#include "le_bytes.hpp"
#include "romkit/battle.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/graphics.hpp"

namespace romkit {
namespace {

constexpr std::size_t kSide = 128;  // a scene picture is 16 x 16 tiles

// 256 tiles of one byte a pixel, tile t covering (8 (t % 16), 8 (t / 16)).
std::vector<std::uint8_t> picture_tiles8(const std::function<std::uint8_t(int, int)>& pixel) {
  // 128 x 128 bytes is exactly 256 tiles of 64 bytes, so every tile index below stays in range.
  std::vector<std::uint8_t> out(kSide * kSide);
  for (std::size_t t = 0; t < 256; ++t) {
    for (std::size_t y = 0; y < 8; ++y) {
      for (std::size_t x = 0; x < 8; ++x) {
        // Output is tile-major, not row-major: for t = 17, y = 2, x = 3 the byte at 64 * 17 + 19 =
        // 1107 takes pixel (11, 10).
        out[64 * t + 8 * y + x] = pixel(static_cast<int>(8 * (t % 16) + x), static_cast<int>(8 * (t / 16) + y));
      }
    }
  }
  return out;
}

// Six colours go to palette slots 10 to 15. With open_sky only slot 11 (the clouds) and the sky
// slots are drawn, so the ground fields may be zero.
struct Look {
  std::uint16_t hill_a;
  std::uint16_t hill_b;
  std::uint16_t ground_a;
  std::uint16_t ground_b;
  std::uint16_t ground_c;
  std::uint16_t ground_d;
  bool open_sky;  // clouds instead of hills and ground
};

// A backdrop: a dark band on top (tile 0, which also fills the lines below the picture), a sky
// that brightens downwards, a ridge of hills and a striped ground whose stripes show the raster
// bands moving. Colours 1..15.
PictureRecord backdrop(std::size_t n, const Look& look) {
  // The phase shifts ridge and clouds by picture number, so backdrops 3, 4 and 5 differ: n = 3
  // gives a phase of 21.
  const int phase = static_cast<int>(n) * 7;
  const auto pixel = [&](int x, int y) -> std::uint8_t {
    if (y < 8) return 1;
    const int ridge = 48 + std::abs(((x + phase) % 64) - 32) / 2;
    if (look.open_sky) {
      const bool cloud = ((x + 2 * y + phase) % 48) < 12 && (y / 16) % 2 == 1;
      // The sky brightens one palette step every 15 lines, capped at index 9: at y = 127, (127 -
      // 8) / 15 = 7.
      return cloud ? 11 : static_cast<std::uint8_t>(2 + std::min((y - 8) / 15, 7));
    }
    if (y < 72) {
      // Hill pixels alternate between colours 10 and 11 on a checker of 4 x 4 cells.
      if (y >= ridge) return static_cast<std::uint8_t>(10 + ((x / 4 + y / 4) % 2));
      return static_cast<std::uint8_t>(2 + (y - 8) / 8);
    }
    const int band = (y - 72) / 8;
    return static_cast<std::uint8_t>(12 + (band % 2) * 2 + (((x + band * 4) / 8) % 2));
  };
  // Only entries 1 to 15 are set; the remaining entries of the 64 stay black.
  std::vector<std::uint16_t> colours(64, 0);
  colours[1] = bgr555(3, 3, 5);
  for (unsigned k = 0; k < 8; ++k) colours[2 + k] = bgr555(6 + 2 * k, 10 + 2 * k, 24 + k);
  colours[10] = look.hill_a;
  colours[11] = look.hill_b;
  colours[12] = look.ground_a;
  colours[13] = look.ground_b;
  colours[14] = look.ground_c;
  colours[15] = look.ground_d;
  return PictureRecord{n, picture_tiles8(pixel), colours, 0x05000000};
}

// A unit's large picture facing left: legs, body, head with its visor and an arm; pixels 64 + 1..5,
// the top-left tile empty.
PictureRecord unit_picture(std::uint16_t kind, std::uint16_t body, std::uint16_t accent) {
  // Even kinds get a body 8 pixels wider, grown 4 pixels on each side.
  const int wide = kind % 2 == 0 ? 4 : 0;
  const auto pixel = [&](int x, int y) -> std::uint8_t {
    const auto inside = [&](int x0, int y0, int w, int h) { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h; };
    const auto shape = [&](int x0, int y0, int w, int h, std::uint8_t fill) -> std::uint8_t {
      if (!inside(x0, y0, w, h)) return 0;
      const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
      // Outline pixels take colour 65 and interiors 64 + fill. Zero means outside the rectangle,
      // so the loop below moves on to the next shape.
      return static_cast<std::uint8_t>(64 + (edge ? 1 : fill));
    };
    // The first rectangle containing the pixel decides its value, so earlier entries cover later
    // ones wherever they overlap.
    for (const auto& [x0, y0, w, h, fill] :
         {std::array<int, 5>{54, 42, 22, 16, 2}, std::array<int, 5>{58, 46, 10, 5, 4},
          std::array<int, 5>{40 - wide, 58, 50 + 2 * wide, 38, 2}, std::array<int, 5>{46, 66, 36, 8, 5},
          std::array<int, 5>{16, 64, 32, 9, 3}, std::array<int, 5>{84, 62, 12, 24, 3},
          std::array<int, 5>{46, 96, 14, 28, 3}, std::array<int, 5>{70, 96, 14, 28, 3}}) {
      if (const std::uint8_t v = shape(x0, y0, w, h, static_cast<std::uint8_t>(fill))) return v;
    }
    return 0;
  };
  std::vector<std::uint16_t> colours(64, 0);
  colours[1] = bgr555(2, 2, 4);
  colours[2] = body;
  // Shifting right moves each channel's low bit into the channel below. Mask 0x3DEF clears those
  // three bits, so each 5-bit channel is halved on its own.
  colours[3] = static_cast<std::uint16_t>((body >> 1) & 0x3DEF);  // each channel halved
  colours[4] = bgr555(28, 31, 20);
  colours[5] = accent;
  return PictureRecord{kind, picture_tiles8(pixel), colours, 0x05000000};
}

Bank part_bank(std::uint16_t metal) {
  Bank b{};
  b[1] = bgr555(2, 2, 3);
  b[2] = metal;
  b[3] = bgr555(31, 28, 8);
  b[4] = bgr555(31, 31, 24);
  return b;
}

// A part as a strike shows it: a barrel (16 x 16) and, in its second animation, a muzzle flash
// beside it (8 x 8).
BattleSpriteSpec part_sprite(std::size_t window, std::uint16_t part, int length) {
  // The sprite entry is chosen by window and part number, so each part gets one entry in each
  // window.
  BattleSpriteSpec g{.entry = battle_graphics_offsets::battle_sprite_entry(window, part)};
  std::vector<std::uint8_t> barrel(256, 0);
  // The barrel occupies rows 5 to 10, right-aligned and `length` pixels long. Its top, bottom and
  // left end are outlined in colour 1.
  for (int y = 5; y < 11; ++y) {
    for (int x = 16 - length; x < 16; ++x) {
      const bool edge = y == 5 || y == 10 || x == 16 - length;
      barrel[static_cast<std::size_t>(16 * y + x)] = edge ? 1 : 2;
    }
  }
  // The 16 x 16 barrel yields tiles 0 to 3, so the flash appended after it is tile 4. That is the
  // tile the second frame's extra piece names.
  g.tiles = tiles_of(16, 16, barrel);
  std::vector<std::uint8_t> flash(64, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Diamond distance from the tile centre: corner pixel (0, 0) gives 14 and stays clear, while
      // (3, 3) gives 2 and takes the bright colour 4.
      const int d = std::abs(2 * x - 7) + std::abs(2 * y - 7);
      if (d <= 8) flash[static_cast<std::size_t>(8 * y + x)] = d <= 4 ? 4 : 3;
    }
  }
  const auto flash_tiles = tiles_of(8, 8, flash);
  g.tiles.insert(g.tiles.end(), flash_tiles.begin(), flash_tiles.end());
  g.colours = part_bank(bgr555(static_cast<unsigned>(10 + part % 5 * 3), 14, 18));
  // The first animation holds frame 0 for 30 ticks. The second shows the flash frame for 6 ticks,
  // then the plain barrel for 6.
  g.animations = {{{0, 30}}, {{1, 6}, {0, 6}}};
  // The flash is drawn 8 pixels left of the barrel's left edge at -8, level with its middle rows.
  g.frames = {{upright_piece(0, false, -8, -8, 16, 16)},
              {upright_piece(0, false, -8, -8, 16, 16), upright_piece(4, false, -16, -4, 8, 8)}};
  return g;
}

}  // namespace

AttackScenesFixture attack_scenes_fixture() {
  AttackScenesFixture f;
  const Look plains{bgr555(6, 18, 6), bgr555(4, 14, 5), bgr555(10, 20, 6), bgr555(8, 17, 5),
                    bgr555(12, 22, 8), bgr555(9, 19, 6), false};
  const Look hills{bgr555(16, 12, 6), bgr555(13, 9, 5), bgr555(18, 15, 8), bgr555(15, 12, 6),
                   bgr555(20, 17, 10), bgr555(16, 13, 8), false};
  const Look forest{bgr555(2, 10, 4), bgr555(1, 8, 3), bgr555(4, 12, 4), bgr555(3, 10, 3),
                    bgr555(5, 14, 5), bgr555(4, 11, 4), false};
  const Look sky{bgr555(28, 29, 31), bgr555(30, 30, 31), 0, 0, 0, 0, true};
  const Look desert{bgr555(26, 20, 10), bgr555(23, 17, 8), bgr555(29, 24, 14), bgr555(27, 21, 11),
                    bgr555(30, 26, 16), bgr555(28, 23, 13), false};
  // Backdrop kind 1 (terrain 0) in its three sizes, then kinds 3, 5, 7 and 10.
  f.backdrops = {backdrop(3, plains), backdrop(4, plains), backdrop(5, plains), backdrop(9, hills),
                 backdrop(15, forest), backdrop(21, sky), backdrop(30, desert)};

  namespace bp = battle_parts;
  f.unit_pictures = {unit_picture(15, bgr555(8, 14, 26), bgr555(31, 20, 4)),
                     unit_picture(57, bgr555(8, 22, 12), bgr555(31, 31, 8)),
                     unit_picture(bp::kStriker, bgr555(24, 8, 8), bgr555(31, 24, 6)),
                     unit_picture(bp::kMedic, bgr555(22, 22, 24), bgr555(8, 28, 12))};

  // Slot 0 the arm, 1 the shoulder, 2 the back; the others and the fallback on the body.
  const PoseRecordSpec pose{.kind = 0, .x = {24, 62, 90, 64, 64, 64, 64}, .y = {68, 44, 70, 80, 80, 80, 80}};
  // Each unit kind gets a copy of the one pose template, with only its kind changed.
  for (const std::uint16_t kind : {std::uint16_t{15}, std::uint16_t{57}, bp::kStriker, bp::kMedic}) {
    PoseRecordSpec p = pose;
    p.kind = kind;
    f.poses.push_back(p);
  }

  // Part numbers from kLance to kRocket form one inclusive range. The barrel length is 8 + (part %
  // 4) * 2, giving 8 to 14 pixels.
  for (std::uint16_t part = bp::kLance; part <= bp::kRocket; ++part) {
    const int length = 8 + (part % 4) * 2;
    f.part_sprites.push_back(part_sprite(battle_graphics_offsets::kUnitSpritesA, part, length));
    f.part_sprites.push_back(part_sprite(battle_graphics_offsets::kUnitSpritesB, part, length));
  }
  return f;
}

void add_attack_scenes_fixture(RomBuilder& builder) {
  const AttackScenesFixture f = attack_scenes_fixture();
  for (const PictureRecord& p : f.backdrops)
    place_picture_record(builder, picture_offsets::kPictureATiles, picture_offsets::kPictureAColours, p);
  for (const PictureRecord& p : f.unit_pictures) {
    place_picture_record(builder, picture_offsets::kPictureBTiles, picture_offsets::kPictureBColours, p);
  }
  for (const PoseRecordSpec& p : f.poses) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t x : p.x) put_u16(bytes, x);
    for (const std::uint16_t y : p.y) put_u16(bytes, y);
    // Each record holds 7 x words then 7 y words, 28 bytes in all, matching the 28-byte stride per
    // kind.
    builder.place(world_offsets::kPoseRecords + 28u * p.kind, bytes);
  }
  for (const BattleSpriteSpec& g : f.part_sprites) place_battle_sprite(builder, g);
}

}  // namespace romkit
