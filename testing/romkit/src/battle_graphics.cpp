#include "romkit/battle_graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fixture_checks.hpp"
#include "le_bytes.hpp"

namespace romkit {
namespace {

static_assert(world_offsets::kPartGraphicsA ==
              battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kUnitSpritesA, 0));
static_assert(world_offsets::kPartGraphicsB ==
              battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kUnitSpritesB, 0));
static_assert(battle_graphics_offsets::kEffectSprites + 128 == battle_graphics_offsets::kAnimationSprites + 282);

constexpr std::uint32_t kBrokenPointer = 0x07FFFFFF;

std::vector<std::uint8_t> pointer_bytes(std::size_t target) {
  std::vector<std::uint8_t> out(4);
  put_u32(out.data(), static_cast<std::uint32_t>(kRomBase + target));
  return out;
}

void append(std::vector<std::uint8_t>& to, std::span<const std::uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

std::size_t add_battle_frame_list(RomBuilder& builder, std::span<const std::vector<BattlePieceSpec>> frames,
                                  std::span<const std::size_t> broken) {
  std::vector<std::uint8_t> list(4 * frames.size() + 4, 0);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const bool is_broken = std::find(broken.begin(), broken.end(), i) != broken.end();
    const std::size_t target = builder.add(encode_battle_frame(frames[i]));
    put_u32(&list[4 * i], is_broken ? kBrokenPointer : static_cast<std::uint32_t>(kRomBase + target));
  }
  return builder.add(list);
}

// A tile of one colour with a border of another.
TilePixels framed_tile(std::uint8_t fill, std::uint8_t border) {
  TilePixels t{};
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) t[8 * y + x] = (x == 0 || y == 0 || x == 7 || y == 7) ? border : fill;
  }
  return t;
}

// A burst of `size` pixels across, centred in a 16 x 16 picture, as four tiles.
std::vector<TilePixels> burst(int size, std::uint8_t colour) {
  std::vector<std::uint8_t> pixels(256, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int dx = 2 * x - 15;
      const int dy = 2 * y - 15;
      const int d = std::abs(dx) + std::abs(dy);
      if (d <= size) pixels[static_cast<std::size_t>(16 * y + x)] = d <= size / 2 ? 3 : colour;
    }
  }
  return tiles_of(16, 16, pixels);
}

Bank fire_bank() {
  Bank b{};
  b[1] = bgr555(31, 12, 2);
  b[2] = bgr555(31, 24, 6);
  b[3] = bgr555(31, 31, 24);
  b[4] = bgr555(8, 8, 10);
  for (unsigned j = 5; j < 16; ++j) b[j] = bgr555(j * 2, j, 31 - j);
  return b;
}

Bank sky_bank(bool dusk) {
  Bank b{};
  for (unsigned j = 1; j < 8; ++j) b[j] = dusk ? bgr555(20 + j, 8 + j, 12 + j) : bgr555(8 + j, 16 + j, 31);
  for (unsigned j = 8; j < 16; ++j) b[j] = bgr555(4 + j, 10 + j / 2, 2 + j / 4);
  return b;
}

// 256 tiles: 0 clear (what a layer shows outside its map), 1 to 127 sky bands by row, 128 to 255
// ground with a stone every few tiles.
std::vector<TilePixels> landscape_tiles(std::uint8_t seed) {
  std::vector<TilePixels> tiles(256);
  for (std::size_t k = 1; k < tiles.size(); ++k) {
    for (std::size_t y = 0; y < 8; ++y) {
      for (std::size_t x = 0; x < 8; ++x) {
        std::uint8_t v = 0;
        if (k < 128) {
          v = static_cast<std::uint8_t>(1 + (k / 16 + y / 4) % 7);
        } else {
          v = static_cast<std::uint8_t>(8 + (k + seed + x / 4) % 4);
          if ((k + seed) % 5 == 0 && x > 1 && x < 6 && y > 2 && y < 6) v = 14;
        }
        tiles[k][8 * y + x] = v;
      }
    }
  }
  return tiles;
}

// 5 x 7 digits, five bits a row with the left pixel highest.
constexpr std::array<std::array<std::uint8_t, 7>, 10> kDigits{{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
}};

// Rows of five bits drawn from (1, 0) in one colour.
TilePixels glyph_tile(std::span<const std::uint8_t> rows, std::uint8_t colour) {
  TilePixels t{};
  for (std::size_t y = 0; y < rows.size() && y < 8; ++y) {
    for (std::size_t x = 0; x < 5; ++x) {
      if (((unsigned{rows[y]} >> (4 - x)) & 1u) != 0) t[8 * y + 1 + x] = colour;
    }
  }
  return t;
}

// The scrolling text's words: tiles of short strokes at the height of the digits.
constexpr std::size_t kTextWords = 8;
constexpr std::uint16_t kLastTextFrame = 35;
constexpr std::uint16_t kDigitTiles = 2;  // tile of digit 0
constexpr std::uint16_t kWordTiles = kDigitTiles + 10;

TilePixels word_tile(std::size_t k) {
  std::array<std::uint8_t, 7> rows{};
  for (std::size_t y = 0; y < rows.size(); ++y) {
    rows[y] = static_cast<std::uint8_t>((y == 0 || y == 6) ? 0x1F >> (k % 3) : (0x11 | (k * 5 + y) % 31) & 0x1F);
  }
  return glyph_tile(rows, static_cast<std::uint8_t>(k % 4 == 3 ? 2 : 3));
}

// A piece drawn as stored: no flips, no transform.
BattlePieceSpec plain_piece(std::uint16_t first_tile, std::int16_t x, std::int16_t y, std::uint16_t width,
                            std::uint16_t height) {
  BattlePieceSpec piece{.first_tile = first_tile};
  std::uint8_t* b = piece.bytes.data();  // piece offset p is b[p - 2]
  put_u16(b + 2, static_cast<std::uint16_t>(x));
  put_u16(b + 4, static_cast<std::uint16_t>(y));
  put_u16(b + 6, width);
  put_u16(b + 8, height);
  put_u16(b + 10, 0x0100);
  put_u16(b + 12, 0x0100);
  put_u16(b + 14, 0x00FF);
  return piece;
}

// Text line frame f: its number in two digits, then six word tiles chosen by f.
std::vector<BattlePieceSpec> text_line_frame(std::uint16_t f) {
  return {plain_piece(static_cast<std::uint16_t>(kDigitTiles + f / 10), 0, 0, 8, 8),
          plain_piece(static_cast<std::uint16_t>(kDigitTiles + f % 10), 8, 0, 8, 8),
          plain_piece(static_cast<std::uint16_t>(kWordTiles + f % 3), 20, 0, 40, 8)};
}

// Panel colours: the low ones dim the window skin's (a dimmed label's picture and frame take them),
// the rest draw the gauges and their markers.
namespace panel_colour {
inline constexpr std::uint8_t kMarker = 8;
inline constexpr std::uint8_t kHp = 9;
inline constexpr std::uint8_t kEp = 10;
inline constexpr std::uint8_t kEmpty = 11;
inline constexpr std::uint8_t kLine = 12;
inline constexpr std::uint8_t kPaper = 13;
}  // namespace panel_colour

// One 8-pixel cell of a gauge: a line above and below, `filled` pixels of `fill` from the left.
TilePixels gauge_cell(std::size_t filled, std::uint8_t fill) {
  namespace pc = panel_colour;
  TilePixels t{};
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      std::uint8_t v = pc::kPaper;
      if (y == 1 || y == 6) v = pc::kLine;
      if (y >= 2 && y <= 5) v = x < filled ? fill : pc::kEmpty;
      t[8 * y + x] = v;
    }
  }
  return t;
}

// The gauge's right end: its closing line.
TilePixels gauge_cap() {
  namespace pc = panel_colour;
  TilePixels t{};
  t.fill(pc::kPaper);
  for (std::size_t y = 1; y <= 6; ++y) t[8 * y] = pc::kLine;
  return t;
}

BackgroundLayerSpec layer(std::uint8_t seed, bool dusk, bool far) {
  BackgroundLayerSpec l;
  l.tiles = landscape_tiles(seed);
  l.colours = sky_bank(dusk);
  l.map.resize(270);
  for (std::size_t r = 0; r < 18; ++r) {
    for (std::size_t c = 0; c < 15; ++c) {
      const std::size_t horizon = far ? 9 : 12;
      const std::size_t tile = r < horizon ? 1 + 16 * (r % 8) + c : 128 + (16 * r + c + seed) % 128;
      l.map[15 * r + c] = map_entry(static_cast<unsigned>(tile), far && c % 2 == 1);
    }
  }
  return l;
}

// Layout flags of an effect row.
namespace row_flag {
constexpr std::uint32_t kAnimated = 0x1;
constexpr std::uint32_t kLooping = 0x2;  // else the animation plays once
constexpr std::uint32_t kAtUnit = 0x4;   // placed at the unit's pose point, moves with the camera
constexpr std::uint32_t kBlended = 0x8;  // semi-transparent
constexpr std::uint32_t kRunning = 0x10;  // runs at once instead of waiting to be started
constexpr std::uint32_t next_at(std::uint32_t step) { return step << 8; }
constexpr std::uint32_t sequence(std::uint32_t kind) { return kind << 16; }
constexpr std::uint32_t kNever = 31u << 8;  // starts no neighbour
constexpr std::uint32_t sheet_of(std::uint32_t row) { return 0x80000000u | row << 26; }
}  // namespace row_flag

// The sounds of the scenes: launches, hits and repairs.
constexpr std::uint8_t kLaunchSound = 15;
constexpr std::uint8_t kHitSound = 8;
constexpr std::uint8_t kRepairSound = 13;

EffectRowSpec scene_row(std::uint8_t sprite, std::uint8_t motion, std::uint32_t flags, std::int16_t x, std::int16_t y,
                        std::uint16_t parameter = 0, std::uint8_t sound = 0, std::uint8_t delay = 0) {
  return EffectRowSpec{.sprite = sprite,
                       .x = x,
                       .y = y,
                       .flags = static_cast<std::int32_t>(flags),
                       .parameter = parameter,
                       .motion = motion,
                       .animation = static_cast<std::int16_t>(delay << 8),
                       .sound = sound};
}

// Two signed 5-bit velocities as motion kinds 17, 20, 22 and 25 read them: horizontal, vertical.
constexpr std::uint16_t velocities(int horizontal, int vertical) {
  return static_cast<std::uint16_t>((horizontal & 31) << 5 | (vertical & 31));
}

EffectBlockSpec scene_block(bool second_table, std::uint8_t n, std::initializer_list<EffectRowSpec> rows) {
  EffectBlockSpec block{.second_table = second_table, .n = n};
  std::size_t k = 0;
  for (const EffectRowSpec& row : rows) block.rows[k++] = row;
  return block;
}

// An effect sprite of the scenes: its tiles, frames of one piece each, and one animation.
BattleSpriteSpec scene_sprite(std::size_t n, std::vector<TilePixels> tiles, std::vector<std::vector<BattlePieceSpec>> frames,
                              Animation animation) {
  BattleSpriteSpec s{.entry = battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kEffectSprites, n)};
  s.tiles = std::move(tiles);
  s.colours = fire_bank();
  s.frames = std::move(frames);
  s.animations = {std::move(animation)};
  return s;
}

// A streak of `length` pixels in a 16 x 8 picture, bright at its head.
std::vector<TilePixels> streak(int length) {
  std::vector<std::uint8_t> pixels(128, 0);
  for (int y = 2; y < 6; ++y) {
    for (int x = 16 - length; x < 16; ++x) pixels[static_cast<std::size_t>(16 * y + x)] = x >= 12 ? 3 : (y == 2 || y == 5 ? 1 : 2);
  }
  return tiles_of(16, 8, pixels);
}

// A heavy shell: `count` tiles of a 64-pixel-wide picture, ringed.
std::vector<TilePixels> shell(std::size_t count) {
  std::vector<TilePixels> tiles(count);
  for (std::size_t t = 0; t < count; ++t) tiles[t] = framed_tile(static_cast<std::uint8_t>(1 + t % 3), 4);
  return tiles;
}

// The text cut-scenes' sprites, effect sprites 2, 13, 29, 34 and 35 (animation sprites 156, 167,
// 183, 188 and 189): 2 is the blast above, 34 a muzzle flash, 35 a burst after it, 13 a round that
// flies off, 29 a flash of the second scene.
void add_cutscene_sprites(BattleGraphicsFixture& f) {
  f.sprites.push_back(scene_sprite(34, {framed_tile(3, 2), framed_tile(2, 1)},
                                   {{upright_piece(0, false, -4, -4, 8, 8)}, {upright_piece(1, false, -4, -4, 8, 8)}},
                                   {{0, 2}, {1, 2}}));
  std::vector<TilePixels> burst_tiles;
  for (const int size : {6, 12, 18}) {
    const auto tiles = burst(size, 1);
    burst_tiles.insert(burst_tiles.end(), tiles.begin(), tiles.end());
  }
  f.sprites.push_back(scene_sprite(35, burst_tiles,
                                   {{upright_piece(0, false, -8, -8, 16, 16)},
                                    {upright_piece(4, false, -8, -8, 16, 16)},
                                    {upright_piece(8, false, -8, -8, 16, 16)}},
                                   {{0, 3}, {1, 3}, {2, 4}}));
  auto round = streak(12);
  const auto faint = streak(6);
  round.insert(round.end(), faint.begin(), faint.end());
  f.sprites.push_back(scene_sprite(13, round,
                                   {{upright_piece(0, false, -8, -4, 16, 8)}, {upright_piece(2, false, -8, -4, 16, 8)}},
                                   {{0, 2}, {1, 2}}));
  f.sprites.push_back(scene_sprite(29, burst(10, 2), {{upright_piece(0, false, -8, -8, 16, 16)}}, {{0, 3}, {0, 3}}));
}

// The effects of story battle 0's weapons (parts 20 to 26): effect sprites 1 to 8, the parts'
// records, blocks 10 to 22 of the first table and the misses of the second; the id lists and the
// wave table. Every motion kind a row uses is started by a neighbour or runs at once, so a scene
// always ends.
void add_scene_effects(BattleGraphicsFixture& f) {
  using row_flag::kAnimated, row_flag::kLooping, row_flag::kAtUnit, row_flag::kBlended, row_flag::kRunning,
      row_flag::kNever, row_flag::next_at, row_flag::sequence, row_flag::sheet_of;

  // 1 a bolt, 2 a blast, 3 a muzzle flash, 4 a chunk of debris, 5 a large blast, 6 and 7 heavy
  // shells of 64 and 65 tiles, 8 a ring of sparks.
  const std::vector<Step> flicker{{0, 3}, {1, 3}, {0, 3}, {1, 3}, {0, 3}, {1, 3}, {0, 3}, {1, 3}};
  auto bolt_tiles = streak(14);
  const auto dim = streak(10);
  bolt_tiles.insert(bolt_tiles.end(), dim.begin(), dim.end());
  f.sprites.push_back(scene_sprite(1, bolt_tiles,
                                   {{upright_piece(0, false, -8, -4, 16, 8)}, {upright_piece(2, false, -8, -4, 16, 8)}},
                                   flicker));
  std::vector<TilePixels> blast;
  for (const int size : {6, 12, 18, 26}) {
    const auto tiles = burst(size, 1);
    blast.insert(blast.end(), tiles.begin(), tiles.end());
  }
  f.sprites.push_back(scene_sprite(2, blast,
                                   {{upright_piece(0, false, -8, -8, 16, 16)},
                                    {upright_piece(4, false, -8, -8, 16, 16)},
                                    {upright_piece(8, false, -8, -8, 16, 16)},
                                    {upright_piece(12, false, -8, -8, 16, 16)}},
                                   {{0, 3}, {1, 3}, {2, 4}, {3, 6}, {2, 3}, {1, 3}}));
  f.sprites.push_back(scene_sprite(3, {framed_tile(3, 2), framed_tile(2, 1)},
                                   {{upright_piece(0, false, -4, -4, 8, 8)}, {upright_piece(1, false, -4, -4, 8, 8)}},
                                   {{0, 2}, {1, 2}, {0, 2}}));
  f.sprites.push_back(scene_sprite(4, {framed_tile(4, 1), framed_tile(1, 4)},
                                   {{upright_piece(0, false, -4, -4, 8, 8)}, {upright_piece(1, true, -4, -4, 8, 8)}},
                                   flicker));
  std::vector<TilePixels> large;
  for (const int size : {14, 28}) {
    std::vector<std::uint8_t> pixels(1024, 0);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const int d = std::abs(2 * x - 31) + std::abs(2 * y - 31);
        if (d <= 2 * size) pixels[static_cast<std::size_t>(32 * y + x)] = d <= size ? 3 : (d % 6 < 3 ? 2 : 1);
      }
    }
    const auto tiles = tiles_of(32, 32, pixels);
    large.insert(large.end(), tiles.begin(), tiles.end());
  }
  f.sprites.push_back(scene_sprite(5, large,
                                   {{upright_piece(0, false, -16, -16, 32, 32)}, {upright_piece(16, false, -16, -16, 32, 32)}},
                                   {{0, 4}, {1, 6}, {0, 4}}));
  f.sprites.push_back(scene_sprite(6, shell(64),
                                   {{upright_piece(0, false, -32, -16, 64, 32)}, {upright_piece(32, false, -32, -16, 64, 32)}},
                                   {{0, 3}, {1, 3}, {0, 3}, {1, 3}}));
  f.sprites.push_back(scene_sprite(7, shell(65),
                                   {{upright_piece(0, false, -32, -16, 64, 32)}, {upright_piece(64, false, -4, -4, 8, 8)}},
                                   {{0, 3}, {1, 3}, {0, 3}}));
  f.sprites.push_back(scene_sprite(8, burst(10, 2), {{upright_piece(0, false, -8, -8, 16, 16)}},
                                   {{0, 4}, {0, 4}, {0, 4}, {0, 4}}));

  // Records: launch, impact, launch and impact over the sky, the attach point's launch; offsets
  // x0, y0, x1, y1.
  const auto record = [](std::uint8_t launch, std::uint8_t impact, std::uint8_t sky_launch, std::uint8_t sky_impact,
                         std::uint8_t attach, std::array<std::int16_t, 4> offsets) {
    EffectRecordSpec r{.blocks = static_cast<std::uint32_t>(launch | impact << 8 | sky_launch << 16 | sky_impact << 24),
                       .attach_block = attach};
    for (std::size_t i = 0; i < 4; ++i) {
      r.offsets[2 * i] = static_cast<std::uint8_t>(offsets[i]);
      r.offsets[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(offsets[i]) >> 8);
    }
    return r;
  };
  f.effect_records[20] = record(10, 11, 0, 0, 0, {-4, 0, 0, 0});   // lance
  f.effect_records[21] = record(16, 17, 0, 0, 0, {0, 2, 0, 0});    // sweep
  f.effect_records[22] = record(12, 13, 14, 11, 15, {2, 0, 6, -2});  // long gun
  f.effect_records[23] = record(20, 20, 0, 0, 0, {0, 0, 0, 0});    // repair
  f.effect_records[24] = record(18, 17, 0, 0, 0, {0, -4, 0, 0});   // jammer
  f.effect_records[26] = record(21, 22, 0, 0, 0, {0, 0, 0, 0});    // rocket

  const std::initializer_list<EffectBlockSpec> blocks{
      // Lance: the part fires (29), its muzzle flashes (1) and a bolt flies (17); the hit blasts
      // and shakes (1), flashes the palette (35) and throws debris (22); a miss streaks past (13).
      scene_block(false, 10,
                  {scene_row(3, 29, kRunning, 0, 0, 1 << 10 | 1),
                   scene_row(3, 1, kAnimated | kAtUnit | next_at(1), -12, 0, 0, kLaunchSound),
                   scene_row(1, 17, kAnimated | kAtUnit | kNever, -16, 0, velocities(6, 0))}),
      scene_block(false, 11,
                  {scene_row(2, 1, kAnimated | kBlended | kRunning | next_at(2) | sequence(1), 64, 64, 0, kHitSound),
                   scene_row(2, 35, 0, 0, 0),
                   scene_row(4, 22, kAnimated | kNever, 72, 70, velocities(2, 0))}),
      scene_block(true, 11,
                  {scene_row(1, 13, kAnimated | kLooping | kRunning, 100, 62, 160 << 8, kLaunchSound),
                   scene_row(3, 1, kAnimated | kRunning | kNever, 110, 60)}),
      // Long gun: the scene pans (9) and starts a slow bolt (20); the hit ramps the blend (15)
      // under a large blast (1) and its echo; a miss sparks and streaks past.
      scene_block(false, 12,
                  {scene_row(3, 9, kAtUnit, 0, 0, 0, kLaunchSound),
                   scene_row(1, 20, kAnimated | kAtUnit | kNever, -16, 0, velocities(15, 0))}),
      scene_block(false, 13,
                  {scene_row(2, 15, kAnimated | kLooping | kBlended | kRunning, 60, 60, 4),
                   scene_row(5, 1, kAnimated | kRunning | kNever | sequence(2), 56, 56, 0, kHitSound),
                   scene_row(5, 1, kAnimated | kRunning | kNever | sheet_of(1), 40, 72, 0, 0, 6)}),
      scene_block(true, 13,
                  {scene_row(3, 1, kAnimated | kRunning | kNever, 90, 40),
                   scene_row(1, 13, kAnimated | kLooping | kRunning, 100, 70, 160 << 8)}),
      // Over the sky the long gun's bolt drops as it flies (17).
      scene_block(false, 14, {scene_row(1, 17, kAnimated | kAtUnit | kRunning | kNever, -16, 0, velocities(5, -1))}),
      // From the attach point: the camera sweeps to the target (8), a bolt leaves (20), the palette
      // brightens the units' sprites (34) and the muzzle flashes (1).
      scene_block(false, 15,
                  {scene_row(3, 8, kRunning, 0, 0, 0, kLaunchSound),
                   scene_row(1, 20, kAnimated | kAtUnit | kRunning | next_at(1), -8, 0, velocities(12, 0)),
                   scene_row(2, 34, 0, 0, 0),
                   scene_row(3, 1, kAnimated | kAtUnit | kNever, -4, 0)}),
      // Sweep: two bolts climb and fall apart (17); a hit throws debris back (22) under a blast that
      // shakes the scene (and flashes it on a critical hit) and flashes the palette (35).
      scene_block(false, 16,
                  {scene_row(1, 17, kAnimated | kAtUnit | kRunning | next_at(2), -16, 0, velocities(5, 1), kLaunchSound),
                   scene_row(1, 17, kAnimated | kAtUnit | kNever, -16, 8, velocities(5, -1))}),
      scene_block(false, 17,
                  {scene_row(4, 22, kAnimated | kRunning | next_at(1), 64, 72, velocities(-3, 0)),
                   scene_row(2, 1, kAnimated | kBlended | next_at(2) | sequence(1), 72, 64, 0, kHitSound),
                   scene_row(2, 35, 0, 0, 0)}),
      scene_block(true, 17, {scene_row(3, 1, kAnimated | kRunning | kNever, 80, 50)}),
      // Jammer: a ring of sparks leaves and rides the wave (22).
      scene_block(false, 18,
                  {scene_row(8, 1, kAnimated | kAtUnit | kRunning | next_at(1), -10, 0, 0, kLaunchSound),
                   scene_row(8, 22, kAnimated | kAtUnit | kNever, -10, 0, velocities(4, 0))}),
      // Repair: the palette flashes (35) and sparkles rise.
      scene_block(false, 20,
                  {scene_row(8, 35, kRunning, 0, 0, 0, kRepairSound),
                   scene_row(8, 1, kAnimated | kBlended | kNever, 64, 40)}),
      // Rocket: two 64-tile shells (4,096 bytes of tiles: no pause); the hit adds a 65-tile one
      // (4,128 bytes: the next frame is skipped).
      scene_block(false, 21,
                  {scene_row(6, 20, kAnimated | kAtUnit | kRunning | next_at(1), -16, 0, velocities(10, -1), kLaunchSound),
                   scene_row(6, 1, kAnimated | kAtUnit | kNever, -40, 0)}),
      scene_block(false, 22,
                  {scene_row(6, 1, kAnimated | kRunning | next_at(1), 64, 64, 0, kHitSound),
                   scene_row(7, 1, kAnimated | kNever, 72, 56)}),
      scene_block(true, 22, {scene_row(3, 1, kAnimated | kRunning | kNever, 80, 50)}),
  };
  f.effect_blocks.insert(f.effect_blocks.end(), blocks.begin(), blocks.end());

  // Offset sequences: 1 shakes, 2 drifts and returns, 3 creeps away and back, 4 bounces, 5 jolts.
  const std::array<std::int16_t, 16> shake{0, 4, -4, 3, -3, 3, -2, 2, -2, 1, -1, 1, -1, 0, 0, 0};
  for (const std::int16_t v : shake) f.effect_id_lists[0].push_back(static_cast<std::uint16_t>(v));
  for (std::size_t i = 0; i < 16; ++i) f.effect_id_lists[1].push_back(static_cast<std::uint16_t>(i < 8 ? 1 : -1));
  for (std::size_t i = 0; i < 152; ++i) {
    const int step = i % 4 == 0 ? 1 : 0;
    f.effect_id_lists[2].push_back(static_cast<std::uint16_t>(i < 76 ? step : -step));
  }
  for (std::size_t i = 0; i < 48; ++i) {
    const int t = static_cast<int>(i % 12);
    f.effect_id_lists[3].push_back(static_cast<std::uint16_t>(t < 6 ? t : 12 - t));
  }
  for (std::size_t i = 0; i < 8; ++i) f.effect_id_lists[4].push_back(static_cast<std::uint16_t>(i < 4 ? 2 : -2));
  for (std::size_t k = 0; k < f.effect_id_lists.size(); ++k) {
    if (f.effect_id_lists[k].size() != battle_graphics_offsets::kEffectIdLists[k].second)
      fail("an effect id list of the wrong length");
  }

  // Kinds 60 and 61 place their screen sprites by size: one step across, two steps down.
  f.effect_words = {{0, 0x0102}, {20, 0x0201}, {21, 0x0101}, {60, 0x0101}, {61, 0x0202}};
  // The wave: one turn of a sine of amplitude 64, both signs, as the scenes' ripples read it.
  for (std::size_t i = 0; i < f.effect_rates.size(); ++i) {
    const double turn = 2.0 * 3.14159265358979323846 * static_cast<double>(i) / 256.0;
    f.effect_rates[i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(64.0 * std::sin(turn))));
  }
}

}  // namespace

BattlePieceSpec battle_piece(std::uint16_t first_tile, bool mirrored, std::int16_t x, std::int16_t y,
                             std::uint16_t width, std::uint16_t height, std::uint16_t extra) {
  BattlePieceSpec piece{.first_tile = first_tile};
  std::uint8_t* b = piece.bytes.data();  // piece offset p is b[p - 2]
  put_u16(b, static_cast<std::uint16_t>(0x2000 | (mirrored ? 1 : 0)));
  put_u16(b + 2, static_cast<std::uint16_t>(x));
  put_u16(b + 4, static_cast<std::uint16_t>(y));
  put_u16(b + 6, width);
  put_u16(b + 8, height);
  put_u16(b + 10, extra);
  put_u16(b + 12, extra);
  put_u16(b + 14, static_cast<std::uint16_t>(first_tile + 1));
  return piece;
}

BattlePieceSpec upright_piece(std::uint16_t first_tile, bool mirrored, std::int16_t x, std::int16_t y,
                              std::uint16_t width, std::uint16_t height) {
  BattlePieceSpec piece = battle_piece(first_tile, mirrored, x, y, width, height);
  put_u16(piece.bytes.data(), mirrored ? 1 : 0);
  put_u16(piece.bytes.data() + 14, 0x00FF);
  return piece;
}

BattlePieceSpec battle_piece_of(const FrameRecord& frame) {
  const auto bytes = encode_piece(frame);
  BattlePieceSpec piece{.first_tile = frame.first_tile};
  std::copy(bytes.begin() + 2, bytes.begin() + 18, piece.bytes.begin());
  return piece;
}

std::array<std::uint8_t, 20> encode_battle_piece(const BattlePieceSpec& piece) {
  std::array<std::uint8_t, 20> out{};
  put_u16(out.data(), piece.first_tile);
  std::copy(piece.bytes.begin(), piece.bytes.end(), out.begin() + 2);
  out[18] = kUnread;
  out[19] = kUnread;
  return out;
}

std::vector<std::uint8_t> encode_battle_frame(std::span<const BattlePieceSpec> pieces) {
  std::vector<std::uint8_t> out;
  for (const BattlePieceSpec& piece : pieces) append(out, encode_battle_piece(piece));
  std::array<std::uint8_t, 20> end{};
  end.fill(kUnread);
  put_u16(end.data(), 0xFFFF);
  append(out, end);
  return out;
}

// Entry: +0 tiles, +4 palette, +8 animation list, +12 frame list (ROM pointers).
void place_battle_sprite(RomBuilder& builder, const BattleSpriteSpec& s) {
  if (s.storage == SpriteStorage::Raw && s.tiles.size() != 64) fail("a raw battle sprite holds 64 tiles");
  const auto tile_bytes = encode_tiles(s.tiles);
  const std::size_t tiles = builder.add(s.storage == SpriteStorage::Raw ? tile_bytes : lz77_compress(tile_bytes));
  std::vector<std::uint8_t> palette_bytes = encode_palette(s.colours);
  std::size_t palette = 0;
  if (s.storage == SpriteStorage::Compressed) {
    append(palette_bytes, encode_tile_map(s.palette_tail));
    palette = builder.add(lz77_compress(palette_bytes));
  } else {
    palette = builder.add(palette_bytes);
  }
  const std::size_t animations = add_animation_list(builder, s.animations);
  const std::size_t frames = add_battle_frame_list(builder, s.frames, s.broken_frames);
  std::vector<std::uint8_t> entry;
  for (const std::size_t target : {tiles, palette, animations, frames}) append(entry, pointer_bytes(target));
  builder.place(s.entry, entry);
}

std::array<std::uint8_t, 272> effect_block_bytes(const EffectBlockSpec& block) {
  std::array<std::uint8_t, 272> out{};
  out[90] = kUnread;
  out[91] = kUnread;
  for (std::size_t k = 0; k < block.rows.size(); ++k) {
    const EffectRowSpec& row = block.rows[k];
    out[k] = row.sprite;
    put_u16(&out[18 + 2 * k], static_cast<std::uint16_t>(row.x));
    put_u16(&out[54 + 2 * k], static_cast<std::uint16_t>(row.y));
    put_u32(&out[92 + 4 * k], static_cast<std::uint32_t>(row.flags));
    put_u16(&out[164 + 2 * k], row.parameter);
    out[200 + k] = row.motion;
    put_u16(&out[218 + 2 * k], static_cast<std::uint16_t>(row.animation));
    out[254 + k] = row.sound;
  }
  return out;
}

BattleGraphicsFixture battle_graphics_fixture() {
  BattleGraphicsFixture f;

  // Animation sprite 0: a burst growing over frames 0 to 2 (the first animation), then two more
  // frames only the second animation reaches; frame 4's list entry is broken.
  BattleSpriteSpec growing{
      .entry = battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kAnimationSprites, 0)};
  for (const int size : {8, 14, 20, 26}) {
    const auto tiles = burst(size, 1);
    growing.tiles.insert(growing.tiles.end(), tiles.begin(), tiles.end());
  }
  growing.colours = fire_bank();
  growing.palette_tail = {0x7FFF, 0x1234, 0x0001};  // past the 16 colours: not the palette
  growing.animations = {{{0, 4}, {1, 4}, {2, 4}}, {{5, 8}}};
  growing.frames = {
      {battle_piece(0, false, -8, -8, 16, 16)},
      {battle_piece(4, false, -8, -8, 16, 16)},
      {battle_piece(8, false, -8, -8, 16, 16), battle_piece(0, true, 8, -8, 16, 16)},
      {battle_piece(12, false, -8, -8, 16, 16)},
      {battle_piece(12, true, -8, -8, 16, 16)},
      {battle_piece(12, false, -16, -8, 16, 16), battle_piece(12, true, 0, -8, 16, 16)},
  };
  growing.broken_frames = {4};

  // Effect sprite 0 (animation sprite 154): three animations over four frames.
  BattleSpriteSpec spark{.entry =
                             battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kEffectSprites, 0)};
  for (const int size : {6, 12}) {
    const auto tiles = burst(size, 2);
    spark.tiles.insert(spark.tiles.end(), tiles.begin(), tiles.end());
  }
  spark.colours = fire_bank();
  spark.colours[2] = bgr555(10, 20, 31);
  spark.animations = {{{0, 2}, {1, 2}}, {{2, 3}}, {{3, 1}, {0, 1}}};
  spark.frames = {
      {battle_piece(0, false, -8, -8, 16, 16)},
      {battle_piece(4, false, -8, -8, 16, 16)},
      {battle_piece(4, true, -8, -8, 16, 16)},
      {battle_piece(0, false, -12, -8, 16, 16), battle_piece(0, false, -4, -8, 16, 16)},
  };

  // Effect sprite 127 (animation sprite 281, the last), the scrolling text's lines: a first
  // animation of two frames, then one animation for each line frame 2 to 35. Frames 33 to 35 are
  // named only past the 32nd animation, so they read only when more animations are allowed.
  BattleSpriteSpec last{.entry =
                            battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kEffectSprites, 127)};
  last.tiles = numbered_tiles(2);
  for (const auto& rows : kDigits) last.tiles.push_back(glyph_tile(rows, 3));
  for (std::size_t k = 0; k < kTextWords; ++k) last.tiles.push_back(word_tile(k));
  last.colours = fire_bank();
  last.animations = {{{1, 6}, {0, 6}}};
  last.frames = {{battle_piece(0, false, 0, 0, 8, 8)}, {battle_piece(1, false, 0, 0, 8, 8)}};
  for (std::uint16_t frame = 2; frame <= kLastTextFrame; ++frame) {
    last.animations.push_back({{frame, 4}});
    last.frames.push_back(text_line_frame(frame));
  }

  // Effect sprite 126, the scrolling text's corner sprite: a burst that grows and shrinks, drawn
  // above its anchor so that it shows in the band.
  BattleSpriteSpec corner{
      .entry = battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kEffectSprites, 126)};
  for (const int size : {6, 12, 18}) {
    const auto tiles = burst(size, 2);
    corner.tiles.insert(corner.tiles.end(), tiles.begin(), tiles.end());
  }
  corner.colours = fire_bank();
  corner.animations = {{{0, 8}, {1, 6}, {2, 10}, {1, 6}}};
  for (const unsigned tile : {0u, 4u, 8u}) {
    corner.frames.push_back({plain_piece(static_cast<std::uint16_t>(tile), -8, -20, 16, 16)});
  }

  // Common sprites 0 and 6: compressed tiles, a raw palette.
  BattleSpriteSpec marker{.entry = battle_graphics_offsets::kCommonSprites, .storage = SpriteStorage::CompressedTiles};
  marker.tiles = {framed_tile(2, 1), framed_tile(3, 1), framed_tile(0, 1)};
  marker.colours = fire_bank();
  marker.animations = {{{0, 10}, {1, 10}}, {{2, 1}}};
  marker.frames = {{battle_piece(0, false, 0, 0, 8, 8)},
                   {battle_piece(1, false, 0, 0, 8, 8)},
                   {battle_piece(2, false, -4, -4, 8, 8), battle_piece(2, true, 4, -4, 8, 8)}};
  // Common sprite 6 (the landing flash): a spark that flares and fades over four steps.
  BattleSpriteSpec cursor{.entry = battle_graphics_offsets::kCommonSprites + 16 * 6,
                          .storage = SpriteStorage::CompressedTiles};
  for (const int size : {6, 12, 18}) {
    const auto tiles = burst(size, 2);
    cursor.tiles.insert(cursor.tiles.end(), tiles.begin(), tiles.end());
  }
  cursor.colours = fire_bank();
  cursor.animations = {{{0, 2}, {1, 2}, {2, 3}, {1, 2}}};
  cursor.frames = {{battle_piece(0, false, -8, -8, 16, 16)},
                   {battle_piece(4, false, -8, -8, 16, 16)},
                   {battle_piece(8, false, -8, -8, 16, 16)}};
  f.sprites = {growing, spark, last, marker, cursor};

  // Common sprites 1 to 5 (the effects of kinds 3, 0, 2, 1 and 5): rings of their own colours that
  // grow over three or four steps.
  const std::array<std::uint16_t, 5> effect_colours{bgr555(8, 31, 12), bgr555(31, 31, 8), bgr555(31, 8, 28),
                                                    bgr555(8, 24, 31), bgr555(31, 16, 4)};
  for (std::size_t n = 1; n <= 5; ++n) {
    BattleSpriteSpec ring{.entry = battle_graphics_offsets::kCommonSprites + 16 * n,
                          .storage = SpriteStorage::CompressedTiles};
    for (const int size : {8, 14, 20}) {
      const auto tiles = burst(size, 1);
      ring.tiles.insert(ring.tiles.end(), tiles.begin(), tiles.end());
    }
    ring.colours = fire_bank();
    ring.colours[1] = effect_colours[n - 1];
    ring.animations = {n % 2 == 0 ? Animation{{0, 3}, {1, 3}, {2, 4}} : Animation{{0, 2}, {1, 2}, {2, 2}, {1, 2}}};
    ring.frames = {{battle_piece(0, false, -8, -8, 16, 16)},
                   {battle_piece(4, false, -8, -8, 16, 16)},
                   {battle_piece(8, false, -8, -8, 16, 16)}};
    f.sprites.push_back(ring);
  }

  // Animation sprite 181 (a destroyed unit's burst): four growing frames, the last held longest.
  BattleSpriteSpec wreck{
      .entry = battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kAnimationSprites, 181)};
  for (const int size : {8, 14, 20, 28}) {
    const auto tiles = burst(size, 1);
    wreck.tiles.insert(wreck.tiles.end(), tiles.begin(), tiles.end());
  }
  wreck.colours = fire_bank();
  wreck.animations = {{{0, 3}, {1, 3}, {2, 4}, {3, 8}}};
  wreck.frames = {{battle_piece(0, false, -8, -8, 16, 16)},
                  {battle_piece(4, false, -8, -8, 16, 16)},
                  {battle_piece(8, false, -8, -8, 16, 16)},
                  {battle_piece(12, false, -8, -8, 16, 16)}};
  f.sprites.push_back(wreck);
  f.sprites.push_back(corner);

  // The aiming mode's sheets. Animation sprite 151, the area frame: animation k (0..24) shows frame k,
  // two corner pieces whose spread grows with k.
  BattleSpriteSpec frame_sheet{
      .entry = battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kAnimationSprites, 151)};
  frame_sheet.tiles = {framed_tile(0, 3), framed_tile(2, 3)};
  frame_sheet.colours = fire_bank();
  for (std::uint16_t k = 0; k < 25; ++k) {
    frame_sheet.animations.push_back({{k, 4}});
    const auto spread = static_cast<std::int16_t>(4 + 2 * (k % 13));
    frame_sheet.frames.push_back({battle_piece(k < 13 ? 0 : 1, false, static_cast<std::int16_t>(-spread - 8), -8, 8, 8),
                                  battle_piece(k < 13 ? 0 : 1, true, spread, -8, 8, 8)});
  }
  f.sprites.push_back(frame_sheet);
  // Animation sprite 152, the hit-chance gauge: step s (0..100) of animation 0 shows frame s / 20,
  // a bar of s / 20 + 1 cells.
  BattleSpriteSpec gauge{
      .entry = battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kAnimationSprites, 152)};
  gauge.tiles = {framed_tile(3, 1)};
  gauge.colours = fire_bank();
  Animation steps;
  for (std::uint16_t s = 0; s <= 100; ++s) steps.push_back({static_cast<std::uint16_t>(s / 20), 1});
  gauge.animations = {steps};
  for (std::int16_t n = 1; n <= 6; ++n) {
    std::vector<BattlePieceSpec> bar;
    for (std::int16_t c = 0; c < n; ++c) bar.push_back(battle_piece(0, false, static_cast<std::int16_t>(4 * c), -4, 8, 8));
    gauge.frames.push_back(bar);
  }
  f.sprites.push_back(gauge);
  // Animation sprite 153, the digits: tile (3, 2, 1, 0, 11, 10, 9, 8, 7, 6)[d] shows digit d, tile 4
  // is blank and tile 5 the overflow mark.
  BattleSpriteSpec digits{
      .entry = battle_graphics_offsets::battle_sprite_entry(battle_graphics_offsets::kAnimationSprites, 153)};
  const std::vector<TilePixels> glyphs = numbered_tiles(16);
  constexpr std::array<std::size_t, 12> kTileOfDigit{3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 4, 5};
  digits.tiles.resize(12);
  for (std::size_t d = 0; d < 10; ++d) digits.tiles[kTileOfDigit[d]] = glyphs[d];
  digits.tiles[4] = TilePixels{};
  digits.tiles[5] = glyphs[15];
  digits.colours = fire_bank();
  digits.animations = {{{0, 1}}};
  digits.frames = {{battle_piece(3, false, 0, -8, 8, 8)}};
  f.sprites.push_back(digits);

  // Formation sprites: 0 with two animations (the screen reads only the first), 1 with one frame.
  FormationSpriteSpec pointer{.n = 0, .loose_bytes = 16};
  pointer.tiles = burst(10, 2);
  pointer.colours = fire_bank();
  pointer.animations = {{{0, 8}, {1, 8}}, {{2, 4}}};
  pointer.frames = {{battle_piece(0, false, -8, -8, 16, 16)},
                    {battle_piece(0, true, -8, -7, 16, 16)},
                    {battle_piece(0, false, -8, -9, 16, 16)}};
  FormationSpriteSpec box{.n = 1};
  box.tiles = {framed_tile(0, 3)};
  box.colours = fire_bank();
  box.animations = {{{0, 1}}};
  box.frames = {{battle_piece(0, false, 0, 0, 8, 8)}};
  f.formation_sprites = {pointer, box};

  // The panel (drawn as tiles 48 and up, in palette bank 14): tiles 0 to 8 an HP gauge cell filled
  // k pixels, 9 its end, 11 and 12 the HP and EP markers, 19 to 28 the EP gauge (an EP row adds 19
  // to its gauge entries). The layout's outer columns use the window skin's frame (tiles 86 and up,
  // bank 15); its gauge groups show a 24-pixel gauge over three cells and its end.
  namespace pc = panel_colour;
  f.panel.tiles.resize(29);
  for (std::size_t k = 0; k <= 8; ++k) {
    f.panel.tiles[k] = gauge_cell(k, pc::kHp);
    f.panel.tiles[19 + k] = gauge_cell(k, pc::kEp);
  }
  f.panel.tiles[9] = gauge_cap();
  f.panel.tiles[28] = gauge_cap();
  for (const std::size_t k : {10u, 13u, 14u, 15u, 16u, 17u, 18u}) f.panel.tiles[k].fill(pc::kPaper);
  const std::array<std::uint8_t, 7> h{0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
  const std::array<std::uint8_t, 7> e{0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
  f.panel.tiles[11] = glyph_tile(h, pc::kMarker);
  f.panel.tiles[12] = glyph_tile(e, pc::kMarker);
  for (const std::size_t k : {11u, 12u}) {
    for (auto& p : f.panel.tiles[k]) p = p == 0 ? pc::kPaper : p;
  }
  f.panel.colours = {bgr555(0, 0, 0),    bgr555(4, 4, 6),    bgr555(7, 7, 9),     bgr555(14, 14, 16),
                     bgr555(16, 14, 4),  bgr555(18, 18, 20), bgr555(10, 4, 2),    bgr555(18, 12, 6),
                     bgr555(30, 24, 6),  bgr555(6, 26, 10),  bgr555(8, 16, 31),   bgr555(2, 2, 3),
                     bgr555(26, 26, 28), bgr555(6, 3, 11),   bgr555(8, 8, 9),     bgr555(18, 18, 18)};
  const auto panel_tile = [](unsigned k) { return map_entry(48 + k, false, false, 14); };
  const auto frame_tile = [](unsigned k, bool flip_x = false) { return map_entry(86 + k, flip_x, false, 15); };
  // Rows of six columns: the frame's top corners, its sides, then the markers beside the gauges.
  f.panel.values = {frame_tile(10), panel_tile(10), panel_tile(10), panel_tile(10), panel_tile(10), frame_tile(11),
                    frame_tile(16), panel_tile(10), panel_tile(10), panel_tile(10), panel_tile(10), frame_tile(17),
                    panel_tile(11), panel_tile(10), panel_tile(10), panel_tile(10), panel_tile(10), frame_tile(17),
                    panel_tile(12), panel_tile(10), panel_tile(10), panel_tile(10), panel_tile(10), frame_tile(17)};
  for (std::size_t gap = 0; gap < f.panel.groups.size(); ++gap) {
    const std::size_t filled = 24 - gap;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t cell = std::min<std::size_t>(filled - std::min(filled, 8 * i), 8);
      f.panel.groups[gap][i] = panel_tile(static_cast<unsigned>(cell));
    }
    f.panel.groups[gap][3] = panel_tile(9);
  }

  // Two backgrounds of two layers each: near ground and far sky, by day and at dusk.
  f.backgrounds = {
      {.n = 0, .layers = {layer(0, false, false), layer(1, false, true)}},
      {.n = 1, .layers = {layer(2, true, false), layer(3, true, true)}},
  };

  // Extra tiles: digits 0-9 in white (the HP readout and the damage numbers, outlined in colour 14),
  // 10-19 in cyan (the EP readout), 20 the separator.
  for (std::size_t set = 0; set < 2; ++set) {
    for (const auto& digit : kDigits) f.extra_tiles.push_back(glyph_tile(digit, set == 0 ? 15 : 13));
  }
  const std::array<std::uint8_t, 7> slash{0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10};
  f.extra_tiles.push_back(glyph_tile(slash, 12));
  f.extra_colours = fire_bank();
  f.extra_colours[12] = bgr555(31, 28, 8);
  f.extra_colours[13] = bgr555(12, 28, 31);
  f.extra_colours[14] = bgr555(10, 2, 2);
  f.extra_colours[15] = bgr555(31, 31, 31);

  f.effect_records = {
      {0, {.blocks = 0x04030201, .attach_block = 5, .offsets = {1, 0, 2, 0, 0xFE, 0xFF, 4, 0}}},
      {3, {.blocks = 0xFFFFFFFF, .attach_block = 0, .offsets = {8, 7, 6, 5, 4, 3, 2, 1}}},
  };

  // Block 0 of the first table: rows 0 to 5 but row 3's presence byte is 0 (its other arrays are
  // full). Block 2 of the first table: only row 17. Block 0 of the second table: every row.
  EffectBlockSpec first{.second_table = false, .n = 0};
  for (std::size_t k = 0; k < 18; ++k) {
    const auto v = static_cast<std::int16_t>(k);
    first.rows[k] = {.sprite = static_cast<std::uint8_t>(k < 6 && k != 3 ? 150 + k : 0),
                     .x = static_cast<std::int16_t>(-10 * v),
                     .y = static_cast<std::int16_t>(5 * v),
                     .flags = static_cast<std::int32_t>(0x80000000u | k),
                     .parameter = static_cast<std::uint16_t>(0xF000 + k),
                     .motion = static_cast<std::uint8_t>(k + 1),
                     .animation = static_cast<std::int16_t>(-v),
                     .sound = static_cast<std::uint8_t>(200 + k)};
  }
  EffectBlockSpec lone{.second_table = false, .n = 2};
  lone.rows[17] = {.sprite = 255, .x = 1, .y = 2, .flags = 3, .parameter = 4, .motion = 5, .animation = 6, .sound = 7};
  EffectBlockSpec full{.second_table = true, .n = 0};
  for (std::size_t k = 0; k < 18; ++k) {
    full.rows[k] = {.sprite = static_cast<std::uint8_t>(1 + k), .x = 100, .y = -100, .flags = -1, .animation = 9};
  }
  f.effect_blocks = {first, lone, full};
  add_scene_effects(f);
  add_cutscene_sprites(f);
  return f;
}

void add_battle_graphics_fixture(RomBuilder& builder) {
  const BattleGraphicsFixture f = battle_graphics_fixture();
  for (const BattleSpriteSpec& sprite : f.sprites) place_battle_sprite(builder, sprite);

  // Formation sprite entry (44 bytes): +0 palette, +12 tiles, +20 their size, +24 animation list,
  // +28 frame list; the other bytes are not read.
  for (const FormationSpriteSpec& s : f.formation_sprites) {
    std::vector<std::uint8_t> tiles = encode_tiles(s.tiles);
    tiles.insert(tiles.end(), s.loose_bytes, 0x5A);
    std::array<std::uint8_t, 44> entry{};
    entry.fill(kUnread);
    put_u32(&entry[0], static_cast<std::uint32_t>(kRomBase + builder.add(encode_palette(s.colours))));
    put_u32(&entry[12], static_cast<std::uint32_t>(kRomBase + builder.add(tiles)));
    put_u32(&entry[20], static_cast<std::uint32_t>(tiles.size()));
    put_u32(&entry[24], static_cast<std::uint32_t>(kRomBase + add_animation_list(builder, s.animations)));
    put_u32(&entry[28], static_cast<std::uint32_t>(kRomBase + add_battle_frame_list(builder, s.frames, {})));
    builder.place(battle_graphics_offsets::kFormationSprites + 44 * s.n, entry);
  }

  const auto panel_block = lz77_compress(encode_tiles(f.panel.tiles));
  if (panel_block.size() > battle_graphics_offsets::kPanelPalette - battle_graphics_offsets::kPanelTiles)
    fail("the panel's tiles do not fit their place");
  builder.place(battle_graphics_offsets::kPanelTiles, panel_block);
  builder.place(battle_graphics_offsets::kPanelPalette, encode_palette(f.panel.colours));
  builder.place(battle_graphics_offsets::kPanelValues, encode_tile_map(f.panel.values));
  std::vector<std::uint16_t> groups;
  for (const auto& group : f.panel.groups) groups.insert(groups.end(), group.begin(), group.end());
  builder.place(battle_graphics_offsets::kPanelGroups, encode_tile_map(groups));

  // Background: two 12-byte layer entries, each +0 palette, +4 tiles (8,192 bytes), +8 map (600
  // bytes, the first 60 never shown).
  for (const BackgroundSpec& background : f.backgrounds) {
    std::vector<std::uint8_t> entries;
    for (const BackgroundLayerSpec& l : background.layers) {
      std::vector<std::uint8_t> map(60, kUnread);
      append(map, encode_tile_map(l.map));
      append(entries, pointer_bytes(builder.add(encode_palette(l.colours))));
      append(entries, pointer_bytes(builder.add(encode_tiles(l.tiles))));
      append(entries, pointer_bytes(builder.add(map)));
    }
    builder.place(battle_graphics_offsets::kBackgrounds + 24 * background.n, entries);
  }

  builder.place(battle_graphics_offsets::kExtraTiles, encode_tiles(f.extra_tiles));
  builder.place(battle_graphics_offsets::kExtraPalette, encode_palette(f.extra_colours));

  for (std::size_t k = 0; k < f.effect_id_lists.size(); ++k) {
    builder.place(battle_graphics_offsets::kEffectIdLists[k].first, encode_tile_map(f.effect_id_lists[k]));
  }
  for (const auto& [n, word] : f.effect_words) {
    std::array<std::uint8_t, 4> bytes{0, 0, kUnread, kUnread};
    put_u16(bytes.data(), word);
    builder.place(battle_graphics_offsets::kEffectWords + 4u * n, bytes);
  }
  builder.place(battle_graphics_offsets::kEffectRates, encode_tile_map(f.effect_rates));
  for (const auto& [n, record] : f.effect_records) {
    std::array<std::uint8_t, 16> bytes{};
    bytes.fill(kUnread);
    put_u32(bytes.data(), record.blocks);
    bytes[4] = record.attach_block;
    std::copy(record.offsets.begin(), record.offsets.end(), bytes.begin() + 6);
    builder.place(battle_graphics_offsets::kEffectRecords + 16u * n, bytes);
  }
  for (const EffectBlockSpec& block : f.effect_blocks) {
    builder.place(
        (block.second_table ? battle_graphics_offsets::kEffectBlocksSecond : battle_graphics_offsets::kEffectBlocks) +
            272u * block.n,
        effect_block_bytes(block));
  }
}

}  // namespace romkit
