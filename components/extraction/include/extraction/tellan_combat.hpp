#pragma once

// The battle scene's graphics and the effects player's data: battle sprites in their three storage
// modes, formation sprites, the panel, the two-layer backgrounds, the extra tiles, the effect tables
// and the gauge arithmetic. Offsets are revision-1 offsets, moved for revision 0; stored pointers
// are never moved. Readers answer nothing when anything they need lies outside the image.
//
//   table                      offset (revision 1)     entry
//   battle sprite array        0x6F6E44 + 16j          16-byte battle sprite entries; the sprite
//                                                      tables are windows on this one array:
//     unit sprites, slot 0/2   j = p                   (part p)
//     unit sprites, slot 1     j = 152 + p
//     animation sprites        j = 153 + n             n < 282
//     effect sprites           j = 307 + n             n < 128: the last 128 animation sprites
//   common battle sprites      0x66B99C + 16n          n < 7
//   Vorak battle sprites       0x670210 + 76k + 48     the kind's Vorak record
//   formation sprites          0x66B5F8 + 44n          n < 7; see read_formation_sprite
//   backgrounds                0x66B72C + 24n          two 12-byte layer entries
//   panel                      0x36BB40 LZ77 tiles, 0x36BC5C palette, 0x66B882 24 u16,
//                              0x66B8B2 + 8k group k (k < 25) of four u16
//   extra tiles                0x3664EC 672 bytes (21 tiles), 0x366238 palette
//   effect id lists            0x6D4168 (16), 0x6D41E8 (16), 0x6D4218 (152), 0x6D4188 (48),
//                              0x6D4208 (8) u16 for kinds 1 to 5
//   effect words               0x6E8A88 + 4n           u16
//   pose records               0x6E78EC + 28k          two arrays of seven u16
//   effect rates               0x6D3B94 + 2n           u16
//   effect records             0x6E51BC + 16n          see read_effect_record
//   effect blocks              0x6D718C + 272n, the second table 0x6E8F64 + 272n
//
// Battle sprite entry (16 bytes): +0 ROM pointer to the tiles, +4 to the palette, +8 to the
// animation list, +12 to the frame list. Storage modes:
//   mode 0: tiles an LZ77 block, palette the first 32 bytes of an LZ77 block
//   mode 1: tiles an LZ77 block, palette 32 raw bytes
//   mode 2: tiles 2,048 raw bytes (64 tiles), palette 32 raw bytes

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "extraction/sprites.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"

namespace extraction {

inline constexpr std::size_t kAnimationSpriteCount = 282;
inline constexpr std::size_t kEffectSpriteCount = 128;
inline constexpr std::size_t kCommonBattleSpriteCount = 7;
inline constexpr std::size_t kFormationSpriteCount = 7;
inline constexpr std::size_t kBattleAnimationLimit = 32;
inline constexpr std::size_t kEffectRows = 18;

// A tile-map picture and where its caller puts it.
struct PlacedPicture {
  std::vector<formats::Tile> tiles;
  formats::Bgr555Palette palette;
  std::vector<std::uint16_t> map;  // width x height tile-map entries, row-major
  std::size_t width = 0;           // cells
  std::size_t height = 0;
  std::size_t x = 0;  // the cell where the picture goes
  std::size_t y = 0;
  std::uint8_t layer = 0;  // which layer the caller draws it on
  friend bool operator==(const PlacedPicture&, const PlacedPicture&) = default;
};

struct BattlePanel {
  std::vector<formats::Tile> tiles;
  formats::Bgr555Palette palette;
  std::array<std::uint16_t, 24> values{};
  std::array<std::array<std::uint16_t, 4>, 25> groups{};
  friend bool operator==(const BattlePanel&, const BattlePanel&) = default;
};

struct ExtraTiles {
  std::vector<formats::Tile> tiles;  // 21
  formats::Bgr555Palette palette;
  friend bool operator==(const ExtraTiles&, const ExtraTiles&) = default;
};

// One piece of a battle sprite frame: its first tile and the 16 bytes that follow it, kept as stored
// for the battle's drawing code. Sizes are the stored ones; whoever draws clips them.
struct BattlePiece {
  std::uint16_t first_tile = 0;
  std::array<std::uint8_t, 16> bytes{};  // piece bytes +2 to +17

  bool mirrored() const { return (bytes[0] & 1u) != 0; }
  std::int16_t offset_x() const { return static_cast<std::int16_t>(word(4)); }
  std::int16_t offset_y() const { return static_cast<std::int16_t>(word(6)); }
  std::uint16_t width() const { return word(8); }  // pixels
  std::uint16_t height() const { return word(10); }

  friend bool operator==(const BattlePiece&, const BattlePiece&) = default;

 private:
  // The u16 at piece offset `at` (2..16).
  std::uint16_t word(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at - 2] | bytes[at - 1] << 8); }
};

using BattleFrame = std::vector<BattlePiece>;

struct BattleSprite {
  std::vector<formats::Tile> tiles;
  std::vector<BattleFrame> frames;
  SpriteAnimation first_animation;
  std::vector<SpriteAnimation> animations;  // the first one included
  formats::Bgr555Palette palette;
  friend bool operator==(const BattleSprite&, const BattleSprite&) = default;
};

enum class BattleSpriteMode : std::uint8_t {
  Compressed = 0,       // LZ77 tiles, LZ77 palette
  CompressedTiles = 1,  // LZ77 tiles, raw palette
  Raw = 2,              // 64 raw tiles, raw palette
};

struct PosePoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const PosePoint&, const PosePoint&) = default;
};

// offset  width  meaning
// 0       4      effect blocks of the launch, the impact, the launch over the sky backdrop and the
//                impact over it, one byte each
// 4       1      effect block of the launch from the attach point
// 6       8      four u16 offsets: x0, y0, x1, y1
struct EffectRecord {
  std::uint32_t blocks = 0;
  std::uint8_t attach_block = 0;
  std::array<std::uint8_t, 8> offsets{};
  friend bool operator==(const EffectRecord&, const EffectRecord&) = default;
};

// One row of an effect block; a row that is not present carries zeros.
struct EffectRow {
  bool present = false;
  std::int32_t flags = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t parameter = 0;
  std::int16_t animation = 0;
  std::uint8_t sprite = 0;  // the presence byte
  std::uint8_t motion = 0;
  std::uint8_t sound = 0;
  friend bool operator==(const EffectRow&, const EffectRow&) = default;
};

using EffectBlock = std::array<EffectRow, kEffectRows>;

// Empty pixels of a 24-pixel gauge: 24 for value 0, 0 for a value above the maximum, else
// 24 - floor(24 value / maximum) but at most 23.
std::uint8_t gauge_gap(std::uint32_t value, std::uint32_t maximum);

// The battle sprite whose 16-byte entry lies at image offset `entry`. The first animation and the
// frames it names must read; up to limit - 1 further animations follow until one fails or is empty;
// frames only they name are empty where they fail.
std::optional<BattleSprite> read_battle_sprite(formats::RomImage rom, std::size_t entry, BattleSpriteMode mode,
                                               std::size_t animation_limit);

std::optional<BattleSprite> read_effect_sprite(formats::RomImage rom, std::size_t index);
std::optional<BattleSprite> read_effect_sprite_sized(formats::RomImage rom, std::size_t index,
                                                     std::size_t animation_limit);
std::optional<BattleSprite> read_animation_sprite(formats::RomImage rom, std::size_t index);
std::optional<BattleSprite> read_common_battle_sprite(formats::RomImage rom, std::size_t index);
// A part's sprite as the striking unit shows it: selector 1 (part slot 1) reads the second unit table.
std::optional<BattleSprite> read_unit_battle_sprite(formats::RomImage rom, std::uint16_t index, std::uint8_t selector);
std::optional<BattleSprite> read_vorak_battle_sprite(formats::RomImage rom, std::uint16_t kind);
// Formation sprite n (0..6) with up to 32 animations.
std::optional<BattleSprite> read_formation_sprite(formats::RomImage rom, std::size_t n);

std::optional<BattlePanel> read_battle_panel(formats::RomImage rom);
// Layer entry 0 at cell (15, 2) on layer 1, entry 1 at (0, 2) on layer 2; 15 x 18 cells each.
std::optional<std::array<PlacedPicture, 2>> read_battle_background(formats::RomImage rom, std::uint8_t n);
std::optional<ExtraTiles> read_battle_extra_tiles(formats::RomImage rom);

// Kinds 1 to 5.
std::optional<std::vector<std::uint16_t>> read_effect_id_list(formats::RomImage rom, std::size_t kind);
std::optional<std::uint16_t> read_effect_word(formats::RomImage rom, std::uint16_t n);
// Entry min(i, 5) of each pose array, 0xFFFF replaced by the array's entry 6.
std::optional<PosePoint> read_vorak_poses(formats::RomImage rom, std::uint16_t kind, std::size_t i);
// Entry min(i, 5) of the second pose array as stored.
std::optional<std::uint16_t> read_vorak_pose(formats::RomImage rom, std::uint16_t kind, std::size_t i);
std::optional<std::uint16_t> read_effect_rate(formats::RomImage rom, std::uint8_t n);
std::optional<EffectRecord> read_effect_record(formats::RomImage rom, std::uint16_t n);
// Block n of the second table when `second_table` is set, else of the first.
std::optional<EffectBlock> read_effect_block(formats::RomImage rom, std::uint8_t n, bool second_table);

}  // namespace extraction
