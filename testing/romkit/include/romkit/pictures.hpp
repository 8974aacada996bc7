#pragma once

// Screen graphics, picture tables, portraits, the scrolling-text sequence and the small level and
// reward tables of the fixture cartridge, described as plain values so tests can compare what a
// reader returns with what was written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/graphics.hpp"

namespace romkit {

// Where the cartridge keeps these assets (revision-1 offsets).
namespace picture_offsets {
inline constexpr std::size_t kWindowSkinTiles = 0x3B9428;
inline constexpr std::size_t kWindowSkinPalette = 0x6BF9F8;
inline constexpr std::size_t kLogoPalette = 0x5EFC0;
inline constexpr std::size_t kLogoTiles = 0x5EFE0;
inline constexpr std::size_t kLogoMap = 0x612A0;
inline constexpr std::size_t kTitleTiles = 0x61750;
inline constexpr std::size_t kTitleTilesB = 0x6310C;
inline constexpr std::size_t kTitlePalettesLate = 0x63394;  // palettes 11-14, 32 bytes apart
inline constexpr std::size_t kTitlePicture = 0x63414;
inline constexpr std::size_t kTitlePalettesEarly = 0x678C0;  // palettes 0-10
inline constexpr std::size_t kTitleIntroPieces = 0x663F60;
inline constexpr std::size_t kTitleSkipStrip = 0x6640D4;
inline constexpr std::size_t kNameEntryPicture = 0x4142B8;
inline constexpr std::size_t kNameEntryPalette = 0x425D58;
inline constexpr std::array<std::array<std::size_t, 2>, 3> kNameEntrySprites{{
    {0x4B6788, 0x4B6834},
    {0x4B6A54, 0x4B6A68},
    {0x4B6940, 0x4B69C0},
}};  // (tiles, palette)
inline constexpr std::size_t kKanaTable = 0x6D4884;
inline constexpr std::size_t kWallpaperTiles = 0x564748;
inline constexpr std::size_t kWallpaperPalette = 0x565E64;
inline constexpr std::size_t kWallpaperTextureMap = 0x565F40;
inline constexpr std::size_t kWallpaperLogoMap = 0x5660C4;
inline constexpr std::size_t kGuideMap = 0x564548;
inline constexpr std::size_t kGuideGroups = 0x6D3D94;
inline constexpr std::size_t kVorakRecords = 0x670210;  // 76 bytes a kind; +4 the size class
inline constexpr std::size_t kPictureATiles = 0x6F6934;
inline constexpr std::size_t kPictureAColours = 0x6F6BBC;
inline constexpr std::size_t kPictureBTiles = 0x6F8974;
inline constexpr std::size_t kPictureBColours = 0x6F9100;
inline constexpr std::size_t kCrawlSequence = 0x6D3E58;
inline constexpr std::size_t kPortraits = 0x6D0A64;
inline constexpr std::size_t kLevelTable = 0x66BB58;
inline constexpr std::size_t kRewardTable = 0x66BCE4;
}  // namespace picture_offsets

using Bank = std::array<std::uint16_t, 16>;

struct SpriteSet {
  std::vector<TilePixels> tiles;
  Bank colours{};
};

struct PictureRecord {
  std::size_t n = 0;                 // entry number in its table
  std::vector<std::uint8_t> tiles8;  // 64 bytes a tile
  std::vector<std::uint16_t> colours;
  std::uint32_t palette_address = 0;  // colour entry +4
};

struct CrawlRecord {
  std::uint32_t speed = 0;
  std::array<std::uint8_t, 20> line_bytes{};
  std::vector<std::uint8_t> lines;  // what the sequence shows: the bytes before the first 0xFF
};

struct PortraitRecord {
  std::uint8_t character = 0;
  std::uint8_t variant = 0;
  std::vector<TilePixels> tiles;  // 36
  Bank colours{};
};

struct RewardRecord {
  std::int32_t money = 0;
  std::uint8_t name_index = 0;
  std::uint16_t part = 0xFFFF;
  std::uint8_t second_name_index = 255;
  std::uint8_t item = 255;
};

struct PicturesFixture {
  std::vector<TilePixels> window_skin_tiles;  // 64 tiles, each unlike the others (romkit/window_skin.hpp)
  Bank window_skin_colours{};

  std::vector<std::uint8_t> logo_tiles8;  // 4 tiles
  std::vector<std::uint16_t> logo_map;    // 30 x 20, spells LOGO in tile 1 inside a border of tile 3
  Bank logo_colours{};

  std::vector<TilePixels> title_tiles;
  std::vector<std::uint8_t> title_picture8;  // 600 tiles: diagonal bands
  std::vector<TilePixels> title_tiles_b;
  std::array<Bank, 15> title_palettes{};
  std::array<std::uint8_t, 36> title_skip_strip{};
  std::array<std::uint8_t, 256> title_intro_bytes{};
  std::vector<std::vector<std::uint16_t>> title_intro_groups;  // what the bytes mean

  std::vector<std::uint8_t> name_entry_picture8;
  std::vector<std::uint16_t> name_entry_colours;
  std::array<SpriteSet, 3> name_entry_sprites;

  std::array<std::uint16_t, 390> kana_cells{};  // lead * 256 + trail
  std::array<char32_t, 390> kana_characters{};  // what they decode to

  std::vector<std::uint8_t> wallpaper_tiles8;  // 300 tiles
  std::vector<std::uint16_t> wallpaper_colours;
  std::vector<std::uint16_t> wallpaper_logo_map;     // 32 x 32
  std::vector<std::uint16_t> wallpaper_texture_map;  // 32 x 32

  std::vector<std::uint16_t> guide_map;  // 256 entries
  PictureRecord picture_a;               // table A, a full picture
  PictureRecord picture_b;               // table B, also a guide picture
  PictureRecord crawl_picture;           // table A entry 53
  PictureRecord scene_picture;           // table A entry 2, the text cut-scenes' near layer: stripes with holes
  std::size_t guide_kind = 0;            // guide group byte of this Vorak kind
  std::uint8_t guide_group = 0;
  std::vector<CrawlRecord> crawl;
  std::vector<PortraitRecord> portraits;

  std::array<std::uint32_t, 99> levels{};
  std::vector<RewardRecord> rewards;
};

PicturesFixture pictures_fixture();
void add_pictures_fixture(RomBuilder& builder);

// Pieces for tests that build their own images.

// Puts tiles and colours (LZ77) in payload space and points entry `n` of the two tables at them.
void place_picture_record(RomBuilder& builder, std::size_t tile_table, std::size_t colour_table,
                          const PictureRecord& record);
void place_portrait(RomBuilder& builder, const PortraitRecord& portrait);
void place_crawl_sequence(RomBuilder& builder, std::span<const CrawlRecord> steps);
// A block in payload space that is not LZ77 (its type byte is 0xFF).
std::size_t add_broken_block(RomBuilder& builder);
// `count` 8bpp tiles, tile k a solid colour 1 + k % 63 with the hex digit of k drawn in colour 0x40.
std::vector<std::uint8_t> numbered_tiles8(std::size_t count);
// 4bpp tiles, tile k showing the hex digit of k in colour 3 on colour 2 inside a border of colour 1.
std::vector<TilePixels> numbered_tiles(std::size_t count);

}  // namespace romkit
