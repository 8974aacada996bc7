#pragma once

// The fixture cartridge's battle graphics and effect data: battle sprites in the three storage modes,
// formation sprites, the panel, two backgrounds, the extra tiles and the effect tables.
//
// The part graphic tables of the world fixture, the animation sprites and the effect sprites are one
// array of 16-byte battle sprite entries; each table is a window on it (battle_sprite_entry). The
// world's Vorak sprites are the Vorak battle sprites and its pose records the battle's poses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/graphics.hpp"
#include "romkit/pictures.hpp"
#include "romkit/world.hpp"

namespace romkit {

// Where the cartridge keeps these tables (revision-1 offsets).
namespace battle_graphics_offsets {
inline constexpr std::size_t kSpriteArray = 0x6F6E44;  // 16 bytes an entry
inline constexpr std::size_t kUnitSpritesA = 0;        // windows on the array: their first entry
inline constexpr std::size_t kUnitSpritesB = 152;
inline constexpr std::size_t kAnimationSprites = 153;       // 282 sprites
inline constexpr std::size_t kEffectSprites = 307;          // 128 sprites, the last animation sprites
inline constexpr std::size_t kCommonSprites = 0x66B99C;     // 16 bytes a sprite, 7 sprites
inline constexpr std::size_t kFormationSprites = 0x66B5F8;  // 44 bytes a sprite, 7 sprites
inline constexpr std::size_t kBackgrounds = 0x66B72C;       // 24 bytes a background
inline constexpr std::size_t kPanelTiles = 0x36BB40;        // an LZ77 block of at most 284 bytes
inline constexpr std::size_t kPanelPalette = 0x36BC5C;
inline constexpr std::size_t kPanelValues = 0x66B882;  // 24 u16
inline constexpr std::size_t kPanelGroups = 0x66B8B2;  // 25 groups of four u16
inline constexpr std::size_t kExtraTiles = 0x3664EC;   // 21 raw tiles
inline constexpr std::size_t kExtraPalette = 0x366238;
inline constexpr std::array<std::pair<std::size_t, std::size_t>, 5> kEffectIdLists{{
    {0x6D4168, 16},
    {0x6D41E8, 16},
    {0x6D4218, 152},
    {0x6D4188, 48},
    {0x6D4208, 8},
}};                                                      // kinds 1 to 5: offset, count of u16
inline constexpr std::size_t kEffectWords = 0x6E8A88;    // 4 bytes a word
inline constexpr std::size_t kEffectRates = 0x6D3B94;    // 256 u16
inline constexpr std::size_t kEffectRecords = 0x6E51BC;  // 16 bytes a record
inline constexpr std::size_t kEffectBlocks = 0x6D718C;   // 272 bytes a block
inline constexpr std::size_t kEffectBlocksSecond = 0x6E8F64;

// The revision-1 offset of entry n of a window on the battle sprite array.
constexpr std::size_t battle_sprite_entry(std::size_t window, std::size_t n) {
  return kSpriteArray + 16 * (window + n);
}
}  // namespace battle_graphics_offsets

enum class SpriteStorage : std::uint8_t {
  Compressed = 0,       // LZ77 tiles, LZ77 palette block
  CompressedTiles = 1,  // LZ77 tiles, raw palette
  Raw = 2,              // 64 raw tiles, raw palette
};

// A 20-byte piece: the first tile, the 16 bytes the battle keeps, two bytes never read.
struct BattlePieceSpec {
  std::uint16_t first_tile = 0;
  std::array<std::uint8_t, 16> bytes{};  // piece bytes +2 to +17
};

// +2 the flags (bit 0 mirrored, an angle in the high byte), +4 x, +6 y, +8 width, +10 height, then
// scale x, scale y and an affine word.
BattlePieceSpec battle_piece(std::uint16_t first_tile, bool mirrored, std::int16_t x, std::int16_t y,
                             std::uint16_t width, std::uint16_t height, std::uint16_t extra = 0x0100);
// A piece drawn as stored: no angle and not affine (its affine word 255).
BattlePieceSpec upright_piece(std::uint16_t first_tile, bool mirrored, std::int16_t x, std::int16_t y,
                              std::uint16_t width, std::uint16_t height);
// The piece as the world fixture encodes a frame record or piece (encode_piece).
BattlePieceSpec battle_piece_of(const FrameRecord& frame);

struct BattleSpriteSpec {
  std::size_t entry = 0;  // revision-1 offset of its 16-byte entry
  SpriteStorage storage = SpriteStorage::Compressed;
  std::vector<TilePixels> tiles;  // 64 for Raw
  Bank colours{};
  std::vector<std::uint16_t> palette_tail;  // Compressed: further words in the palette block
  std::vector<Animation> animations;        // a list ended by a zero word
  std::vector<std::vector<BattlePieceSpec>> frames;
  std::vector<std::size_t> broken_frames;  // frame list entries stored as 0x07FFFFFF
};

struct FormationSpriteSpec {
  std::size_t n = 0;
  std::vector<TilePixels> tiles;
  std::size_t loose_bytes = 0;  // stored after the tiles and counted in the size, not a whole tile
  Bank colours{};
  std::vector<Animation> animations;
  std::vector<std::vector<BattlePieceSpec>> frames;
};

struct PanelSpec {
  std::vector<TilePixels> tiles;
  Bank colours{};
  std::array<std::uint16_t, 24> values{};
  std::array<std::array<std::uint16_t, 4>, 25> groups{};
};

struct BackgroundLayerSpec {
  std::vector<TilePixels> tiles;  // 256
  Bank colours{};
  std::vector<std::uint16_t> map;  // 270 entries, 15 x 18, stored after 60 bytes never shown
};

struct BackgroundSpec {
  std::size_t n = 0;
  std::array<BackgroundLayerSpec, 2> layers;
};

struct EffectRowSpec {
  std::uint8_t sprite = 0;  // the presence byte
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int32_t flags = 0;
  std::uint16_t parameter = 0;
  std::uint8_t motion = 0;
  std::int16_t animation = 0;
  std::uint8_t sound = 0;
};

struct EffectBlockSpec {
  bool second_table = false;
  std::uint8_t n = 0;
  std::array<EffectRowSpec, 18> rows{};
};

struct EffectRecordSpec {
  std::uint32_t blocks = 0;
  std::uint8_t attach_block = 0;
  std::array<std::uint8_t, 8> offsets{};
};

struct BattleGraphicsFixture {
  // Animation sprite 0 (first animation frames 0-2, second frame 5, frame 4's entry broken),
  // effect sprites 0 and 127 (animation sprites 154 and 281), common sprites 0 and 6; then common
  // sprites 1 to 5 and animation sprite 181, the battle's effect graphics, each of several steps.
  std::vector<BattleSpriteSpec> sprites;
  std::vector<FormationSpriteSpec> formation_sprites;  // 0 and 1
  PanelSpec panel;
  std::vector<BackgroundSpec> backgrounds;  // 0 and 1
  std::vector<TilePixels> extra_tiles;      // 21
  Bank extra_colours{};
  std::array<std::vector<std::uint16_t>, 5> effect_id_lists;
  std::map<std::uint16_t, std::uint16_t> effect_words;
  std::array<std::uint16_t, 256> effect_rates{};
  std::map<std::uint16_t, EffectRecordSpec> effect_records;
  std::vector<EffectBlockSpec> effect_blocks;
};

BattleGraphicsFixture battle_graphics_fixture();
void add_battle_graphics_fixture(RomBuilder& builder);

// Pieces for tests that build their own images.
std::array<std::uint8_t, 20> encode_battle_piece(const BattlePieceSpec& piece);
// Pieces followed by the end piece.
std::vector<std::uint8_t> encode_battle_frame(std::span<const BattlePieceSpec> pieces);
void place_battle_sprite(RomBuilder& builder, const BattleSpriteSpec& sprite);
std::array<std::uint8_t, 272> effect_block_bytes(const EffectBlockSpec& block);

}  // namespace romkit
