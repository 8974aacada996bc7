#pragma once

// Large 256-colour pictures reached through two picture tables, guide pictures, character portraits
// and the scrolling-text scene's sequence. Offsets are revision-1 offsets, moved for revision 0.
//
//   table                  offset (revision 1)  entry
//   picture table A tiles  0x6F6934 + 12n       +0 ROM pointer to LZ77 8bpp tiles
//   picture table A colour 0x6F6BBC + 12n       +0 ROM pointer to LZ77 colour words, +4 palette address
//   picture table B tiles  0x6F8974 + 12n       as table A
//   picture table B colour 0x6F9100 + 12n       as table A
//   guide picture map      0x564548             256 u16 entries (16 x 16)
//   guide group per kind   0x6D3D94 + kind      1 byte
//   Vorak record size      0x670210 + 76k + 4   1 byte, the kind's size class
//   crawl sequence         0x6D3E58 + 28i       see read_crawl_sequence
//   portraits              0x6D0A64 + 16e       +0 tiles pointer, +4 palette pointer (LZ77 both)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/expected.hpp"
#include "extraction/assets.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"

namespace extraction {

inline constexpr std::size_t kPictureTableATiles = 0x6F6934;
inline constexpr std::size_t kPictureTableAColours = 0x6F6BBC;
inline constexpr std::size_t kPictureTableBTiles = 0x6F8974;
inline constexpr std::size_t kPictureTableBColours = 0x6F9100;

// Exactly 256 tiles and 64 colour words.
struct PictureEntry {
  Tiles8 tiles;
  std::vector<std::uint16_t> colours;
  friend bool operator==(const PictureEntry&, const PictureEntry&) = default;
};

struct GuidePicture {
  Tiles8 tiles;
  std::vector<std::uint16_t> map;  // 256 entries, 16 x 16
  std::vector<std::uint16_t> colours;
  friend bool operator==(const GuidePicture&, const GuidePicture&) = default;
};

struct CrawlPicture {
  Tiles8 tiles;
  std::vector<std::uint16_t> colours;
  std::size_t start = 0;  // palette index of the first colour, 0..256
  friend bool operator==(const CrawlPicture&, const CrawlPicture&) = default;
};

struct CrawlStep {
  std::vector<std::uint8_t> lines;  // one text line per byte
  std::uint32_t speed = 0;          // 16.16 pixels a frame
  friend bool operator==(const CrawlStep&, const CrawlStep&) = default;
};

struct Portrait {
  formats::Picture picture;  // 48 x 48
  formats::Bgr555Palette palette;
  friend bool operator==(const Portrait&, const Portrait&) = default;
};

// Nothing for missing or broken data, LZ77 errors included.
std::optional<PictureEntry> read_picture_a(formats::RomImage rom, std::uint8_t n);
std::optional<PictureEntry> read_picture_b(formats::RomImage rom, std::uint8_t n);
// The entries lie at these image offsets (already moved for the revision).
std::optional<PictureEntry> read_picture_entry(formats::RomImage rom, std::size_t tile_entry, std::size_t colour_entry);

// Nothing for a missing entry; an error for a broken block or an image too short for the map.
using GuideResult = base::Expected<std::optional<GuidePicture>, AssetError>;
[[nodiscard]] GuideResult read_guide_picture(formats::RomImage rom, std::size_t n);
[[nodiscard]] GuideResult read_vorak_guide_picture(formats::RomImage rom, std::size_t kind);
// The tables are revision-1 offsets.
[[nodiscard]] GuideResult read_guide_picture_at(formats::RomImage rom, std::size_t tile_table, std::size_t colour_table,
                                                std::size_t n);

std::optional<CrawlPicture> read_crawl_picture(formats::RomImage rom, std::uint8_t n);
std::optional<std::vector<CrawlStep>> read_crawl_sequence(formats::RomImage rom);

// Character 0..86 in variant 0..8; nothing for anything missing or broken.
std::optional<Portrait> read_portrait(formats::RomImage rom, std::uint8_t character, std::uint8_t variant);

}  // namespace extraction
