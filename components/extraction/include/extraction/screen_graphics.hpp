#pragma once

// The fixed pictures of the game's screens: window skin, logo, title and its intro, name entry with
// its character table, and the pause menu's wallpaper. Offsets are revision-1 offsets, moved for
// revision 0.
//
//   asset                     offset (revision 1)        form
//   window skin tiles         0x3B9428                   LZ77, 4bpp tiles
//   window skin palette       0x6BF9F8                   32 bytes
//   logo palette              0x5EFC0                    32 bytes
//   logo tiles                0x5EFE0                    8bpp tiles, count from the map
//   logo map                  0x612A0                    30 x 20 entries (1,200 bytes)
//   title tiles               0x61750                    LZ77, 4bpp tiles
//   title tiles b             0x6310C                    LZ77, 4bpp tiles
//   title palettes 11-14      0x63394 + 32i              32 bytes each
//   title picture             0x63414                    LZ77, 8bpp tiles
//   title palettes 0-10       0x678C0 + 32i              32 bytes each
//   title intro pieces        0x663F60                   64 entries of 4 bytes
//   title skip strip          0x6640D4                   36 bytes
//   name-entry picture        0x4142B8                   LZ77, 8bpp tiles
//   name-entry palette        0x425D58                   LZ77, u16 words
//   name-entry sprite sets    0x4B6788/0x4B6834, 0x4B6A54/0x4B6A68, 0x4B6940/0x4B69C0 (tiles/palette, LZ77)
//   character table           0x6D4884                   30 rows x 13 cells of 2 bytes
//   wallpaper tiles           0x564748                   LZ77, 8bpp tiles (at most 256 kept)
//   wallpaper palette         0x565E64                   LZ77, u16 words
//   wallpaper texture map     0x565F40                   LZ77, 32 x 32 map
//   wallpaper logo map        0x5660C4                   LZ77, 32 x 32 map

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "extraction/assets.hpp"
#include "formats/lz77.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"
#include "formats/tilemap.hpp"

namespace extraction {

struct WindowSkinError {
  struct TooShort {
    std::size_t len;
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct Tiles {
    formats::Lz77Error cause;
    friend bool operator==(const Tiles&, const Tiles&) = default;
  };
  using Kind = std::variant<TooShort, Tiles>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> WindowSkinError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const WindowSkinError&, const WindowSkinError&) = default;
};
std::string to_string(const WindowSkinError& e);
std::string debug_string(const WindowSkinError& e);

struct WindowSkinAsset {
  std::vector<formats::Tile> tiles;
  formats::Bgr555Palette palette;
  friend bool operator==(const WindowSkinAsset&, const WindowSkinAsset&) = default;
};

struct LogoGraphics {
  Tiles8 tiles;
  formats::TileMap map;  // 30 x 20
  formats::Bgr555Palette palette;
  friend bool operator==(const LogoGraphics&, const LogoGraphics&) = default;
};

using IntroPieceGroups = std::vector<std::vector<std::uint16_t>>;

struct TitleGraphics {
  std::vector<formats::Tile> tiles;
  Tiles8 picture;
  std::vector<formats::Tile> tiles_b;
  std::array<formats::Bgr555Palette, 15> palettes;
  IntroPieceGroups intro_pieces;
  formats::Bgr555Palette palette_a;  // palettes 13 and 14, read again
  formats::Bgr555Palette palette_b;
  std::array<std::uint8_t, 36> skip_strip;
  friend bool operator==(const TitleGraphics&, const TitleGraphics&) = default;
};

struct NameEntrySprites {
  std::vector<formats::Tile> tiles;
  formats::Bgr555Palette palette;
  friend bool operator==(const NameEntrySprites&, const NameEntrySprites&) = default;
};

struct NameEntryGraphics {
  Tiles8 picture;
  std::vector<std::uint16_t> palette;
  std::array<NameEntrySprites, 3> sprites;
  friend bool operator==(const NameEntryGraphics&, const NameEntryGraphics&) = default;
};

struct PauseWallpaper {
  Tiles8 tiles;  // at most 256
  std::vector<std::uint16_t> palette;
  formats::TileMap logo_map;     // 32 x 32
  formats::TileMap texture_map;  // 32 x 32
  friend bool operator==(const PauseWallpaper&, const PauseWallpaper&) = default;
};

// 30 rows of 13 characters.
using KanaTable = std::array<std::array<char32_t, 13>, 30>;

// The name-entry sprite sets' (tiles, palette) offsets, revision 1.
struct SpriteSetOffsets {
  std::size_t tiles;
  std::size_t palette;
};
inline constexpr std::array<SpriteSetOffsets, 3> kNameEntrySpriteSets{{
    {0x4B6788, 0x4B6834},
    {0x4B6A54, 0x4B6A68},
    {0x4B6940, 0x4B69C0},
}};

[[nodiscard]] base::Expected<WindowSkinAsset, WindowSkinError> read_window_skin(formats::RomImage rom);
[[nodiscard]] base::Expected<LogoGraphics, AssetError> read_logo(formats::RomImage rom);
[[nodiscard]] base::Expected<TitleGraphics, AssetError> read_title_graphics(formats::RomImage rom);
// Groups of intro pieces: at most 9, a group still open after the 64th entry is dropped.
[[nodiscard]] base::Expected<IntroPieceGroups, AssetError> read_title_intro_pieces(formats::RomImage rom);
[[nodiscard]] base::Expected<NameEntryGraphics, AssetError> read_name_entry_graphics(formats::RomImage rom);
// The offsets are revision-1 offsets.
[[nodiscard]] base::Expected<NameEntrySprites, AssetError> read_name_entry_sprites(formats::RomImage rom,
                                                                                   std::size_t tiles_offset,
                                                                                   std::size_t palette_offset);
[[nodiscard]] base::Expected<KanaTable, AssetError> read_kana_table(formats::RomImage rom);
[[nodiscard]] base::Expected<PauseWallpaper, AssetError> read_pause_wallpaper(formats::RomImage rom);

}  // namespace extraction

BASE_FORMAT_WITH_TO_STRING(extraction::WindowSkinError);
