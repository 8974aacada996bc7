#include "extraction/pictures.hpp"

#include <array>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "extraction/tellan_party.hpp"

namespace extraction {
namespace {

using detail::moved;
using formats::RomImage;

constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kPictureTiles = 256;
constexpr std::size_t kPictureColours = 64;

constexpr std::size_t kGuideMap = 0x564548;
constexpr std::size_t kGuideMapEntries = 256;
constexpr std::size_t kGuideGroups = 0x6D3D94;

constexpr std::size_t kCrawlPaletteAddress = 0x6F6BC0;  // +4 of table A's colour entries
constexpr std::uint32_t kPaletteMemory = 0x05000000;
constexpr std::uint32_t kPaletteMemoryLimit = 514;
constexpr std::size_t kCrawlSequence = 0x6D3E58;
constexpr std::size_t kCrawlEntrySize = 28;
constexpr std::size_t kCrawlLines = 20;

constexpr std::size_t kPortraits = 0x6D0A64;
constexpr std::size_t kPortraitSize = 16;
constexpr std::size_t kPortraitVariants = 9;
constexpr std::size_t kLastPortrait = 782;
constexpr std::array<formats::TilePlacement, 4> kPortraitLayout{{
    {0, 0, 4, 4},
    {0, 4, 4, 2},
    {4, 0, 2, 4},
    {4, 4, 2, 2},
}};

// The ROM offset a table entry points at when the pointer lies inside the image, is a ROM pointer
// and its offset is at most the image's length.
std::optional<std::size_t> pointed_offset(RomImage rom, std::size_t entry) {
  const auto offset = formats::read_rom_pointer(rom, entry);
  if (!offset || *offset > rom.size()) return std::nullopt;
  return offset;
}

std::optional<std::vector<std::uint8_t>> decompress_or_nothing(RomImage rom, std::size_t offset) {
  auto block = detail::decompress_tail(rom, offset);
  if (!block) return std::nullopt;
  return std::move(*block);
}

std::optional<std::size_t> table_entry(RomImage rom, std::size_t table, std::size_t n) {
  const auto distance = base::checked_mul(n, kEntrySize);
  if (!distance) return std::nullopt;
  return moved(rom, table, *distance);
}

}  // namespace

std::optional<PictureEntry> read_picture_a(RomImage rom, std::uint8_t n) {
  return read_picture_entry(rom, *table_entry(rom, kPictureTableATiles, n),
                            *table_entry(rom, kPictureTableAColours, n));
}

std::optional<PictureEntry> read_picture_b(RomImage rom, std::uint8_t n) {
  return read_picture_entry(rom, *table_entry(rom, kPictureTableBTiles, n),
                            *table_entry(rom, kPictureTableBColours, n));
}

// offset  width  meaning
// tile    4      ROM pointer to LZ77 8bpp tiles (the first 256 kept)
// colour  4      ROM pointer to LZ77 colour words (the first 64 kept)
std::optional<PictureEntry> read_picture_entry(RomImage rom, std::size_t tile_entry, std::size_t colour_entry) {
  const auto tiles_at = pointed_offset(rom, tile_entry);
  if (!tiles_at) return std::nullopt;
  const auto tiles = decompress_or_nothing(rom, *tiles_at);
  if (!tiles) return std::nullopt;
  const auto colours_at = pointed_offset(rom, colour_entry);
  if (!colours_at) return std::nullopt;
  const auto colours = decompress_or_nothing(rom, *colours_at);
  if (!colours) return std::nullopt;
  PictureEntry entry{whole_tiles8(*tiles, kPictureTiles), colour_words(*colours, kPictureColours)};
  if (entry.tiles.count() < kPictureTiles || entry.colours.size() < kPictureColours) return std::nullopt;
  return entry;
}

GuideResult read_guide_picture(RomImage rom, std::size_t n) {
  return read_guide_picture_at(rom, kPictureTableBTiles, kPictureTableBColours, n);
}

// offset                  width  meaning
// 0x6D3D94 + kind         1      guide group
// 0x670210 + 76 kind + 4  1      size class
GuideResult read_vorak_guide_picture(RomImage rom, std::size_t kind) {
  const base::ByteReader reader(rom);
  const auto group_at = moved(rom, kGuideGroups, kind);
  const auto record = base::checked_mul(kind, vorak_layout::kSize);
  const auto size_at = record ? moved(rom, vorak_layout::kTable + vorak_layout::kSizeClass, *record) : std::nullopt;
  const auto group = group_at ? reader.u8(*group_at) : std::nullopt;
  const auto size = size_at ? reader.u8(*size_at) : std::nullopt;
  if (!group || !size) return std::optional<GuidePicture>{};
  return read_guide_picture_at(rom, kPictureTableATiles, kPictureTableAColours, 3u * *group + *size);
}

// offset                width  meaning
// tile table + 12n      4      ROM pointer to LZ77 8bpp tiles
// colour table + 12n    4      ROM pointer to LZ77 colour words
// 0x564548              512    the map every guide picture shares
GuideResult read_guide_picture_at(RomImage rom, std::size_t tile_table, std::size_t colour_table, std::size_t n) {
  const auto tile_entry = table_entry(rom, tile_table, n);
  const auto colour_entry = table_entry(rom, colour_table, n);
  if (!tile_entry || !colour_entry) return std::optional<GuidePicture>{};
  const auto tiles_at = formats::read_rom_pointer(rom, *tile_entry);
  const auto colours_at = formats::read_rom_pointer(rom, *colour_entry);
  if (!tiles_at || *tiles_at >= rom.size() || !colours_at || *colours_at >= rom.size()) {
    return std::optional<GuidePicture>{};
  }
  auto tiles = detail::decompress_tail(rom, *tiles_at);
  if (!tiles) return base::unexpected(detail::lz77_error(std::move(tiles).error(), "guide picture tiles", *tiles_at));
  auto colours = detail::decompress_tail(rom, *colours_at);
  if (!colours) {
    return base::unexpected(detail::lz77_error(std::move(colours).error(), "guide picture colours", *colours_at));
  }
  const auto map = base::ByteReader(rom).slice(formats::rom_offset_for_revision(rom, kGuideMap), kGuideMapEntries * 2);
  if (!map) return base::unexpected(detail::too_short(rom, "guide picture map"));
  return std::optional<GuidePicture>{GuidePicture{whole_tiles8(*tiles), colour_words(*map), colour_words(*colours)}};
}

// offset                width  meaning
// 0x6F6934 + 12n        4      ROM pointer to LZ77 8bpp tiles
// 0x6F6BC0 + 12n        4      palette-memory address of the first colour
// 0x6F6BBC + 12n        4      ROM pointer to LZ77 colour words
std::optional<CrawlPicture> read_crawl_picture(RomImage rom, std::uint8_t n) {
  const auto tiles_at = pointed_offset(rom, *table_entry(rom, kPictureTableATiles, n));
  if (!tiles_at) return std::nullopt;
  const auto tiles = decompress_or_nothing(rom, *tiles_at);
  if (!tiles) return std::nullopt;

  const auto address = base::ByteReader(rom).u32(*table_entry(rom, kCrawlPaletteAddress, n));
  if (!address || *address < kPaletteMemory || *address - kPaletteMemory >= kPaletteMemoryLimit) return std::nullopt;
  const std::size_t start = (*address - kPaletteMemory) / 2;

  const auto colours_at = pointed_offset(rom, *table_entry(rom, kPictureTableAColours, n));
  if (!colours_at) return std::nullopt;
  const auto colours = decompress_or_nothing(rom, *colours_at);
  if (!colours) return std::nullopt;
  return CrawlPicture{whole_tiles8(*tiles), colour_words(*colours, 256 - start), start};
}

// offset  width  meaning
// 0       1      0xFF ends the sequence
// 4       4      speed, u32
// 8       20     line bytes up to the first 0xFF
std::optional<std::vector<CrawlStep>> read_crawl_sequence(RomImage rom) {
  const base::ByteReader reader(rom);
  std::vector<CrawlStep> steps;
  for (std::size_t i = 0;; ++i) {
    const auto distance = base::checked_mul(i, kCrawlEntrySize);
    const auto entry = distance ? moved(rom, kCrawlSequence, *distance) : std::nullopt;
    if (!entry) return std::nullopt;
    const auto first = reader.u8(*entry);
    if (first == 0xFF) return steps;
    const auto bytes = reader.slice(*entry, kCrawlEntrySize);
    if (!bytes) return std::nullopt;
    CrawlStep step{.lines = {}, .speed = *reader.u32(*entry + 4)};
    for (std::size_t k = 0; k < kCrawlLines && (*bytes)[8 + k] != 0xFF; ++k) step.lines.push_back((*bytes)[8 + k]);
    steps.push_back(std::move(step));
  }
}

// offset  width  meaning
// 0       4      ROM pointer to LZ77 4bpp tiles; 0 for no portrait
// 4       4      ROM pointer to an LZ77 block whose first 32 bytes are the palette
std::optional<Portrait> read_portrait(RomImage rom, std::uint8_t character, std::uint8_t variant) {
  const std::size_t record = kPortraitVariants * character + variant;
  if (variant >= kPortraitVariants || record > kLastPortrait) return std::nullopt;
  const base::ByteReader reader(rom);
  const std::size_t at = formats::rom_offset_for_revision(rom, kPortraits + kPortraitSize * record);
  if (!reader.contains(at, 8) || *reader.u32(at) == 0) return std::nullopt;
  const auto tiles_at = pointed_offset(rom, at);
  const auto palette_at = pointed_offset(rom, at + 4);
  if (!tiles_at || !palette_at) return std::nullopt;
  const auto tiles = decompress_or_nothing(rom, *tiles_at);
  if (!tiles) return std::nullopt;
  const auto palette_block = decompress_or_nothing(rom, *palette_at);
  if (!palette_block) return std::nullopt;
  const auto palette = formats::read_palette(*palette_block);
  if (!palette) return std::nullopt;
  auto picture = formats::tiles_to_picture(formats::decode_tiles(*tiles), kPortraitLayout);
  if (!picture) return std::nullopt;
  return Portrait{std::move(*picture), *palette};
}

}  // namespace extraction
