/*
 * Reads battle-screen graphics and effect tables: battle sprites in three storage modes, formation
 * sprites, the status panel, two-layer backgrounds, extra tiles, effect id lists, effect records
 * and blocks, and Vorak pose points. A battle sprite entry holds four ROM pointers (tiles,
 * palette, animation list, frame list). read_battle_sprite loads the tiles and palette as the mode
 * says, then assemble reads the animations and the frames they use; each frame is a list of
 * 20-byte pieces from read_pieces. Unit, animation and effect sprites are windows on one entry
 * array, chosen by a starting index. Any step that cannot be read makes the whole reader return
 * nothing.
 */
#include "extraction/tellan_combat.hpp"

#include <algorithm>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "battle_sprite_reading.hpp"
#include "extraction/tellan_party.hpp"
#include "rom_tables.hpp"

namespace extraction {
namespace {

using detail::moved;
using formats::RomImage;

constexpr std::size_t kBattleSpriteEntrySize = 16;
// One array of battle sprite entries; the sprite tables are windows on it.
constexpr std::size_t kBattleSprites = 0x6F6E44;
constexpr std::size_t kUnitSpritesA = 0;    // part slots 0 and 2
// Slot 1's sprite n is entry 152 + n, with no upper bound on n here.
constexpr std::size_t kUnitSpritesB = 152;  // part slot 1
constexpr std::size_t kAnimationSprites = 153;
constexpr std::size_t kEffectSprites = 307;
// Effect sprite 0 is animation sprite 154 and both windows end on the same entry, so
// kAnimationSpriteCount must be kEffectSpriteCount + 154.
static_assert(kEffectSprites + kEffectSpriteCount == kAnimationSprites + kAnimationSpriteCount,
              "the effect sprites are the last animation sprites");

constexpr std::size_t kCommonBattleSprites = 0x66B99C;
// Raw mode always reads exactly 64 tiles.
constexpr std::size_t kRawTileBytes = 64 * formats::kTileBytes;

constexpr std::size_t kFormationSprites = 0x66B5F8;
constexpr std::size_t kFormationSpriteSize = 44;

constexpr std::uint16_t kFrameEnd = 0xFFFF;

constexpr std::size_t kPanelTiles = 0x36BB40;
constexpr std::size_t kPanelPalette = 0x36BC5C;
constexpr std::size_t kPanelValues = 0x66B882;
constexpr std::size_t kPanelGroups = 0x66B8B2;

constexpr std::size_t kBackgrounds = 0x66B72C;
constexpr std::size_t kBackgroundSize = 24;
constexpr std::size_t kLayerEntrySize = 12;
constexpr std::size_t kLayerTileBytes = 256 * formats::kTileBytes;
constexpr std::size_t kLayerMapBytes = 600;
// Skipping 60 bytes leaves 540 bytes, 270 words, one for each of the 15 x 18 cells.
constexpr std::size_t kLayerMapUsed = 60;  // the first bytes of the map are not shown
constexpr std::size_t kLayerColumns = 15;
constexpr std::size_t kLayerRows = 18;

constexpr std::size_t kExtraTiles = 0x3664EC;
constexpr std::size_t kExtraTileBytes = 21 * formats::kTileBytes;
constexpr std::size_t kExtraPalette = 0x366238;

struct IdList {
  std::size_t offset;
  std::size_t count;
};
// Effect list kinds 1 to 5 map to these entries in order; kind 3 reads 152 words from 0x6D4218.
constexpr std::array<IdList, 5> kEffectIdLists{{
    {0x6D4168, 16},
    {0x6D41E8, 16},
    {0x6D4218, 152},
    {0x6D4188, 48},
    {0x6D4208, 8},
}};
constexpr std::size_t kEffectWords = 0x6E8A88;
// Pose indexes above 5 are clamped to 5; entry 6 is reached only through the fallback.
constexpr std::size_t kPoseEntries = 6;  // entry 6 of each array is the fallback
constexpr std::size_t kPoseFallback = 12;
constexpr std::uint16_t kNoPose = 0xFFFF;
constexpr std::size_t kEffectRates = 0x6D3B94;
constexpr std::size_t kEffectRecords = 0x6E51BC;
constexpr std::size_t kEffectRecordSize = 16;
constexpr std::size_t kEffectBlocks = 0x6D718C;
constexpr std::size_t kEffectBlocksSecond = 0x6E8F64;
constexpr std::size_t kEffectBlockSize = 272;

// The gauge's full width, in the units gauge_gap returns.
constexpr std::size_t kGaugeWidth = 24;

// offset  width  meaning (of a 20-byte piece)
// 0       2      first tile; 0xFFFF ends the frame
// 2       16     kept as stored: +2 bit 0 mirrored, +4 x offset, +6 y offset, +8 width, +10 height
// 18      2      not read
std::optional<BattleFrame> read_pieces(RomImage rom, std::size_t offset) {
  const base::ByteReader reader(rom);
  BattleFrame pieces;
  for (std::size_t p = 0;; ++p) {
    const auto at = base::checked_add(offset, kPieceSize * p);
    // A piece running past the image, or a frame with no end marker before the image ends, fails
    // the whole frame.
    if (!at || !reader.contains(*at, kPieceSize)) return std::nullopt;
    const std::uint16_t first_tile = *reader.u16(*at);
    if (first_tile == kFrameEnd) return pieces;
    // Counting before adding allows kPieceLimit pieces; one more non-end piece fails the frame.
    if (pieces.size() == kPieceLimit) return std::nullopt;
    BattlePiece piece;
    piece.first_tile = first_tile;
    // The 20-byte range check above covers these 16 bytes as well as the leading word.
    const auto bytes = *reader.slice(*at + 2, piece.bytes.size());
    std::copy(bytes.begin(), bytes.end(), piece.bytes.begin());
    pieces.push_back(piece);
  }
}

// The sprite from its decoded tiles and palette and the image offsets of its two lists.
std::optional<BattleSprite> assemble(RomImage rom, std::vector<formats::Tile> tiles,
                                     const formats::Bgr555Palette& palette, std::size_t animations, std::size_t limit,
                                     std::size_t frames) {
  BattleSprite sprite;
  // The first animation must read; later ones stop at the first that fails or has no steps, with
  // at most limit animations in all.
  auto first = detail::read_animation_entry(rom, animations, 0);
  if (!first) return std::nullopt;
  sprite.first_animation = *first;
  sprite.animations.push_back(std::move(*first));
  for (std::size_t j = 1; j < limit; ++j) {
    auto next = detail::read_animation_entry(rom, animations, j);
    if (!next || next->steps.empty()) break;
    sprite.animations.push_back(std::move(*next));
  }

  // strict counts the frames the first animation uses and all those every kept animation uses. If
  // the first animation reaches frame 3 (strict 4) and another reaches frame 9 (all 10), a missing
  // frame 2 fails the sprite, while a missing frame 6 becomes an empty frame so later frame
  // numbers stay aligned.
  const std::size_t strict = count_animation_frames(std::span(&sprite.first_animation, 1));
  const std::size_t all = count_animation_frames(sprite.animations);
  for (std::size_t i = 0; i < all; ++i) {
    auto frame = detail::read_battle_frame(rom, frames, i);
    if (!frame && i < strict) return std::nullopt;
    sprite.frames.push_back(frame ? std::move(*frame) : BattleFrame{});
  }
  sprite.tiles = std::move(tiles);
  sprite.palette = palette;
  return sprite;
}

// Reads 32 raw palette bytes; nothing if the offset is missing or the bytes run past the image.
std::optional<formats::Bgr555Palette> raw_palette(RomImage rom, std::optional<std::size_t> at) {
  const auto bytes = at ? base::ByteReader(rom).slice(*at, formats::kPaletteBytes) : std::nullopt;
  return bytes ? formats::read_palette(*bytes) : std::nullopt;
}

// Drops the decompression error, so callers only see that the block is missing.
std::optional<std::vector<std::uint8_t>> decompressed(RomImage rom, std::optional<std::size_t> at) {
  if (!at) return std::nullopt;
  auto block = detail::decompress_tail(rom, *at);
  if (!block) return std::nullopt;
  return std::move(*block);
}

// The sprite whose entry lies at an image offset; nothing when working out the offset overflowed.
std::optional<BattleSprite> sprite_at(RomImage rom, std::optional<std::size_t> at, BattleSpriteMode mode,
                                      std::size_t limit) {
  return at ? read_battle_sprite(rom, *at, mode, limit) : std::nullopt;
}

std::optional<std::size_t> array_entry(RomImage rom, std::size_t first, std::size_t n) {
  // Entry n of the window starting at first; animation sprite 5 is entry 158, at 0x6F6E44 + 16 *
  // 158 = 0x6F7824.
  return moved(rom, kBattleSprites, kBattleSpriteEntrySize * (first + n));
}

// A 12-byte background layer entry: +0 ROM pointer to the palette (32 bytes), +4 to the tiles
// (8,192 bytes), +8 to the tile map (600 bytes, bytes 60 to 599 used: 15 x 18 entries).
std::optional<PlacedPicture> background_layer(RomImage rom, std::size_t entry) {
  const base::ByteReader reader(rom);
  // The three pointers are read only after the 12-byte entry is known to lie inside the image.
  if (!reader.contains(entry, kLayerEntrySize)) return std::nullopt;
  const auto palette_at = formats::read_rom_pointer(rom, entry);
  const auto tiles_at = formats::read_rom_pointer(rom, entry + 4);
  const auto map_at = formats::read_rom_pointer(rom, entry + 8);
  const auto palette = raw_palette(rom, palette_at);
  const auto tiles = tiles_at ? reader.slice(*tiles_at, kLayerTileBytes) : std::nullopt;
  const auto map = map_at ? reader.slice(*map_at, kLayerMapBytes) : std::nullopt;
  if (!palette || !tiles || !map) return std::nullopt;
  PlacedPicture picture;
  picture.tiles = formats::decode_tiles(*tiles);
  picture.palette = *palette;
  const base::ByteReader map_reader(*map);
  // Words from byte 60 to byte 598 make 270 map entries, 15 x 18.
  for (std::size_t at = kLayerMapUsed; at < kLayerMapBytes; at += 2) picture.map.push_back(*map_reader.u16(at));
  picture.width = kLayerColumns;
  picture.height = kLayerRows;
  return picture;
}

}  // namespace

namespace detail {

// The entry pointer is not checked against the image size here; read_animation_steps checks each
// step it reads.
std::optional<SpriteAnimation> read_animation_entry(RomImage rom, std::size_t list, std::size_t j) {
  const auto entry = base::checked_add(list, 4 * j);
  const auto steps = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
  return steps ? read_animation_steps(rom, *steps) : std::nullopt;
}

// As with animations, a frame pointer past the image fails in read_pieces on its first range
// check.
std::optional<BattleFrame> read_battle_frame(RomImage rom, std::size_t frame_list, std::size_t i) {
  const auto entry = base::checked_add(frame_list, 4 * i);
  const auto pieces = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
  return pieces ? read_pieces(rom, *pieces) : std::nullopt;
}

// offset  width  meaning (of a 44-byte formation sprite entry)
// 0       4      ROM pointer to the palette (32 raw bytes)
// 12      4      ROM pointer to the raw tiles
// 20      4      size of the tiles in bytes
// 24      4      ROM pointer to the animation list
// 28      4      ROM pointer to the frame list
std::optional<FormationSpriteEntry> read_formation_sprite_entry(RomImage rom, std::size_t n) {
  if (n >= kFormationSpriteCount) return std::nullopt;
  const base::ByteReader reader(rom);
  const auto at = moved(rom, kFormationSprites, kFormationSpriteSize * n);
  if (!at || !reader.contains(*at, kFormationSpriteSize)) return std::nullopt;
  const auto palette = raw_palette(rom, formats::read_rom_pointer(rom, *at));
  const auto tiles_at = formats::read_rom_pointer(rom, *at + 12);
  // The tile length comes from the entry's own size field, so a size running past the image fails
  // the entry.
  const auto tiles = tiles_at ? reader.slice(*tiles_at, *reader.u32(*at + 20)) : std::nullopt;
  const auto animations = formats::read_rom_pointer(rom, *at + 24);
  const auto frames = formats::read_rom_pointer(rom, *at + 28);
  if (!palette || !tiles || !animations || !frames) return std::nullopt;
  return FormationSpriteEntry{formats::decode_tiles(*tiles), *palette, *animations, *frames};
}

}  // namespace detail

// Gives the empty part of a 24-wide gauge. Value 0 gives 24 and value above maximum gives 0; 50 of
// 100 fills 12 and gives 12. A nonzero value that rounds to 0 filled, such as 1 of 100, gives 23,
// so it still shows one filled unit. The 64-bit product cannot overflow, and maximum 0 with a
// nonzero value is caught by the value > maximum test before the division.
std::uint8_t gauge_gap(std::uint32_t value, std::uint32_t maximum) {
  if (value == 0) return kGaugeWidth;
  if (value > maximum) return 0;
  const std::uint64_t filled = std::uint64_t{kGaugeWidth} * value / maximum;
  return static_cast<std::uint8_t>(filled == 0 ? kGaugeWidth - 1 : kGaugeWidth - filled);
}

std::optional<BattleSprite> read_battle_sprite(RomImage rom, std::size_t entry, BattleSpriteMode mode,
                                               std::size_t animation_limit) {
  // All four pointers are read only after the 16-byte entry is known to lie inside the image.
  if (!base::ByteReader(rom).contains(entry, kBattleSpriteEntrySize)) return std::nullopt;
  const auto tiles_at = formats::read_rom_pointer(rom, entry);
  const auto palette_at = formats::read_rom_pointer(rom, entry + 4);
  const auto animations = formats::read_rom_pointer(rom, entry + 8);
  const auto frames = formats::read_rom_pointer(rom, entry + 12);
  // The animation and frame lists are needed in every mode; the tile and palette pointers are
  // checked by the mode-specific reads below.
  if (!animations || !frames) return std::nullopt;

  std::optional<formats::Bgr555Palette> palette;
  // In Compressed mode the palette is the first 32 bytes of an LZ77 block, and a shorter block
  // fails; the other two modes read a raw 32-byte palette.
  if (mode == BattleSpriteMode::Compressed) {
    const auto block = decompressed(rom, palette_at);
    if (block && block->size() >= formats::kPaletteBytes) {
      palette = formats::read_palette(std::span(*block).first(formats::kPaletteBytes));
    }
  } else {
    palette = raw_palette(rom, palette_at);
  }
  if (!palette) return std::nullopt;

  std::vector<formats::Tile> tiles;
  // Raw mode takes 64 uncompressed tiles; Compressed and CompressedTiles both decompress the tile
  // block and decode all of it.
  if (mode == BattleSpriteMode::Raw) {
    const auto bytes = tiles_at ? base::ByteReader(rom).slice(*tiles_at, kRawTileBytes) : std::nullopt;
    if (!bytes) return std::nullopt;
    tiles = formats::decode_tiles(*bytes);
  } else {
    const auto block = decompressed(rom, tiles_at);
    if (!block) return std::nullopt;
    tiles = formats::decode_tiles(*block);
  }
  return assemble(rom, std::move(tiles), *palette, *animations, animation_limit, *frames);
}

std::optional<BattleSprite> read_effect_sprite(RomImage rom, std::size_t index) {
  // Uses the default animation limit.
  return read_effect_sprite_sized(rom, index, kBattleAnimationLimit);
}

std::optional<BattleSprite> read_effect_sprite_sized(RomImage rom, std::size_t index, std::size_t animation_limit) {
  if (index >= kEffectSpriteCount) return std::nullopt;
  return sprite_at(rom, array_entry(rom, kEffectSprites, index), BattleSpriteMode::Compressed, animation_limit);
}

std::optional<BattleSprite> read_animation_sprite(RomImage rom, std::size_t index) {
  if (index >= kAnimationSpriteCount) return std::nullopt;
  return sprite_at(rom, array_entry(rom, kAnimationSprites, index), BattleSpriteMode::Compressed,
                   kBattleAnimationLimit);
}

std::optional<BattleSprite> read_common_battle_sprite(RomImage rom, std::size_t index) {
  if (index >= kCommonBattleSpriteCount) return std::nullopt;
  return sprite_at(rom, moved(rom, kCommonBattleSprites, kBattleSpriteEntrySize * index),
                   BattleSpriteMode::CompressedTiles, kBattleAnimationLimit);
}

std::optional<BattleSprite> read_unit_battle_sprite(RomImage rom, std::uint16_t index, std::uint8_t selector) {
  // Selector 1 picks the slot 1 table; any other value picks the table for slots 0 and 2.
  const std::size_t table = selector == 1 ? kUnitSpritesB : kUnitSpritesA;
  return sprite_at(rom, array_entry(rom, table, index), BattleSpriteMode::Compressed, kBattleAnimationLimit);
}

// The entry is read in raw mode: a raw palette and 64 uncompressed tiles.
std::optional<BattleSprite> read_vorak_battle_sprite(RomImage rom, std::uint16_t kind) {
  // The record's sprite entry is its battle sprite.
  return sprite_at(rom, moved(rom, vorak_layout::kTable, vorak_layout::kSize * kind + vorak_layout::kSpriteTiles),
                   BattleSpriteMode::Raw, kBattleAnimationLimit);
}

// Formation sprites take their tiles and palette from the 44-byte entry, then go through the same
// assemble step as battle sprites.
std::optional<BattleSprite> read_formation_sprite(RomImage rom, std::size_t n) {
  auto entry = detail::read_formation_sprite_entry(rom, n);
  if (!entry) return std::nullopt;
  return assemble(rom, std::move(entry->tiles), entry->palette, entry->animations, kBattleAnimationLimit,
                  entry->frames);
}

// 0x36BB40: LZ77 tiles; 0x36BC5C: 32-byte palette; 0x66B882: 24 u16; 0x66B8B2 + 8k: group k of
// four u16.
std::optional<BattlePanel> read_battle_panel(RomImage rom) {
  const base::ByteReader reader(rom);
  // The panel needs both its decompressed tiles and its raw palette before the value tables are
  // read.
  const auto tiles = decompressed(rom, moved(rom, kPanelTiles));
  const auto palette = raw_palette(rom, moved(rom, kPanelPalette));
  if (!tiles || !palette) return std::nullopt;
  BattlePanel panel;
  const auto values = moved(rom, kPanelValues);
  for (std::size_t i = 0; i < panel.values.size(); ++i) {
    const auto value = values ? reader.u16(*values + 2 * i) : std::nullopt;
    if (!value) return std::nullopt;
    panel.values[i] = *value;
  }
  const auto groups = moved(rom, kPanelGroups);
  for (std::size_t k = 0; k < panel.groups.size(); ++k) {
    for (std::size_t i = 0; i < panel.groups[k].size(); ++i) {
      // Group k starts 8 bytes after group k - 1, four words each; any word outside the image
      // fails the whole panel.
      const auto value = groups ? reader.u16(*groups + 8 * k + 2 * i) : std::nullopt;
      if (!value) return std::nullopt;
      panel.groups[k][i] = *value;
    }
  }
  panel.tiles = formats::decode_tiles(*tiles);
  panel.palette = *palette;
  return panel;
}

std::optional<std::array<PlacedPicture, 2>> read_battle_background(RomImage rom, std::uint8_t n) {
  // Background n's record holds two 12-byte layer entries back to back.
  const auto at = moved(rom, kBackgrounds, kBackgroundSize * n);
  if (!at) return std::nullopt;
  auto first = background_layer(rom, *at);
  auto second = background_layer(rom, *at + kLayerEntrySize);
  // Both layers must load; one missing layer fails the whole background.
  if (!first || !second) return std::nullopt;
  first->x = 15;
  first->y = 2;
  first->layer = 1;
  second->x = 0;
  second->y = 2;
  second->layer = 2;
  return std::array<PlacedPicture, 2>{std::move(*first), std::move(*second)};
}

std::optional<ExtraTiles> read_battle_extra_tiles(RomImage rom) {
  const auto at = moved(rom, kExtraTiles);
  const auto tiles = at ? base::ByteReader(rom).slice(*at, kExtraTileBytes) : std::nullopt;
  const auto palette = raw_palette(rom, moved(rom, kExtraPalette));
  if (!tiles || !palette) return std::nullopt;
  return ExtraTiles{formats::decode_tiles(*tiles), *palette};
}

std::optional<std::vector<std::uint16_t>> read_effect_id_list(RomImage rom, std::size_t kind) {
  // Kinds 1 to 5 select list 0 to 4; 0 and anything above 5 give nothing.
  if (kind < 1 || kind > kEffectIdLists.size()) return std::nullopt;
  const IdList& list = kEffectIdLists[kind - 1];
  const auto at = moved(rom, list.offset);
  const auto bytes = at ? base::ByteReader(rom).slice(*at, 2 * list.count) : std::nullopt;
  if (!bytes) return std::nullopt;
  const base::ByteReader reader(*bytes);
  std::vector<std::uint16_t> ids(list.count);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = *reader.u16(2 * i);
  return ids;
}

std::optional<std::uint16_t> read_effect_word(RomImage rom, std::uint16_t n) {
  // Entries are 4 bytes apart and only the first word of each is read, so n = 3 reads 12 bytes in.
  const auto at = moved(rom, kEffectWords, 4u * n);
  return at ? base::ByteReader(rom).u16(*at) : std::nullopt;
}

// offset  width  meaning (of a 28-byte pose record)
// 2e      2      x of pose entry e (0..5); 0xFFFF takes entry 6 at +12
// 14 + 2e 2      y of pose entry e; 0xFFFF takes entry 6 at +26
std::optional<PosePoint> read_vorak_poses(RomImage rom, std::uint16_t kind, std::size_t i) {
  const auto at = moved(rom, kPoseRecords, kPoseRecordSize * kind);
  const base::ByteReader reader(rom);
  if (!at || !reader.contains(*at, kPoseRecordSize)) return std::nullopt;
  // Indexes above 5 clamp to 5, so i = 9 reads pose entry 5, not the fallback entry 6.
  const std::size_t e = std::min(i, kPoseEntries - 1);
  const auto coordinate = [&](std::size_t array) {
    const std::uint16_t value = *reader.u16(*at + array + 2 * e);
    // 0xFFFF takes entry 6 as stored, even when entry 6 is 0xFFFF too; negative values are not
    // clamped here.
    return value == kNoPose ? *reader.u16(*at + array + kPoseFallback) : value;
  };
  return PosePoint{coordinate(0), coordinate(kPoseYArray)};
}

std::optional<std::uint16_t> read_vorak_pose(RomImage rom, std::uint16_t kind, std::size_t i) {
  const auto at = moved(rom, kPoseRecords, kPoseRecordSize * kind);
  const base::ByteReader reader(rom);
  if (!at || !reader.contains(*at, kPoseRecordSize)) return std::nullopt;
  // Only the y is returned, with no fallback for 0xFFFF.
  return *reader.u16(*at + kPoseYArray + 2 * std::min(i, kPoseEntries - 1));
}

std::optional<std::uint16_t> read_effect_rate(RomImage rom, std::uint8_t n) {
  // Rates are words 2 bytes apart, indexed by one byte.
  const auto at = moved(rom, kEffectRates, 2u * n);
  return at ? base::ByteReader(rom).u16(*at) : std::nullopt;
}

std::optional<EffectRecord> read_effect_record(RomImage rom, std::uint16_t n) {
  const auto at = moved(rom, kEffectRecords, kEffectRecordSize * n);
  const base::ByteReader reader(rom);
  if (!at || !reader.contains(*at, kEffectRecordSize)) return std::nullopt;
  EffectRecord record;
  // Byte 5 is not read; the offsets start at byte 6.
  record.blocks = *reader.u32(*at);
  record.attach_block = *reader.u8(*at + 4);
  const auto offsets = *reader.slice(*at + 6, record.offsets.size());
  std::copy(offsets.begin(), offsets.end(), record.offsets.begin());
  return record;
}

// offset     width  meaning (of a 272-byte effect block; row k = 0..17)
// k          1      the row's sprite; 0: the row is absent
// 18 + 2k    2      x, signed
// 54 + 2k    2      y, signed
// 90         2      not read
// 92 + 4k    4      flags, signed
// 164 + 2k   2      parameter
// 200 + k    1      motion
// 218 + 2k   2      animation, signed
// 254 + k    1      sound
std::optional<EffectBlock> read_effect_block(RomImage rom, std::uint8_t n, bool second_table) {
  const auto at = moved(rom, second_table ? kEffectBlocksSecond : kEffectBlocks, kEffectBlockSize * n);
  const auto bytes = at ? base::ByteReader(rom).slice(*at, kEffectBlockSize) : std::nullopt;
  if (!bytes) return std::nullopt;
  const base::ByteReader block(*bytes);
  // Value-initialised, so a row whose sprite byte is 0 stays absent with all its fields zero.
  EffectBlock rows{};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::uint8_t sprite = *block.u8(k);
    if (sprite == 0) continue;
    EffectRow& row = rows[k];
    row.present = true;
    // Each field comes from its own column array, indexed by the row k; sprite bytes fill 0 to 17
    // and sound bytes end at byte 271, inside the 272-byte block.
    row.flags = *block.i32(92 + 4 * k);
    row.x = *block.i16(18 + 2 * k);
    row.y = *block.i16(54 + 2 * k);
    row.parameter = *block.u16(164 + 2 * k);
    row.animation = *block.i16(218 + 2 * k);
    row.sprite = sprite;
    row.motion = *block.u8(200 + k);
    row.sound = *block.u8(254 + k);
  }
  return rows;
}

}  // namespace extraction
