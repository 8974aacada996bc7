/*
 * Reads the graphics of the fixed screens from the image: the window skin, the logo, the title
 * screen with its intro pieces, the name-entry screen, the kana grid and the pause wallpaper.
 * Every fixed offset is written for revision 1 and passed through at() to get the offset in the
 * image at hand. Each reader fills its result step by step and returns at the first LZ77 error or
 * short read. That failure is an AssetError naming the part, except for the window skin, which has
 * its own WindowSkinError. read_title_graphics and read_name_entry_graphics build on the
 * intro-piece and sprite readers, which can also be called alone.
 */
#include "extraction/screen_graphics.hpp"

#include <algorithm>
#include <array>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "formats/sjis.hpp"

namespace extraction {
namespace {

using detail::decompress_at;
using detail::too_short;
using formats::RomImage;

// Images smaller than this fail as too short before any of the fixed offsets are tried.
constexpr std::size_t kMinimumImage = 176;

constexpr std::size_t kWindowSkinTiles = 0x3B9428;
constexpr std::size_t kWindowSkinPalette = 0x6BF9F8;

constexpr std::size_t kLogoPalette = 0x5EFC0;
constexpr std::size_t kLogoTiles = 0x5EFE0;
constexpr std::size_t kLogoMap = 0x612A0;
constexpr std::size_t kLogoMapWidth = 30;
constexpr std::size_t kLogoMapHeight = 20;

constexpr std::size_t kTitleTiles = 0x61750;
constexpr std::size_t kTitleTilesB = 0x6310C;
constexpr std::array<std::size_t, 4> kTitlePalettesLate{0x63394, 0x633B4, 0x633D4, 0x633F4};
constexpr std::size_t kTitlePicture = 0x63414;
constexpr std::size_t kTitlePalettesEarly = 0x678C0;
constexpr std::size_t kTitleIntroPieces = 0x663F60;
constexpr std::size_t kTitleSkipStrip = 0x6640D4;
constexpr std::size_t kIntroEntries = 64;
constexpr std::size_t kIntroGroupLimit = 9;

constexpr std::size_t kNameEntryPicture = 0x4142B8;
constexpr std::size_t kNameEntryPalette = 0x425D58;

constexpr std::size_t kKanaTable = 0x6D4884;
constexpr std::size_t kKanaRows = 30;
constexpr std::size_t kKanaColumns = 13;

constexpr std::size_t kWallpaperTiles = 0x564748;
constexpr std::size_t kWallpaperPalette = 0x565E64;
constexpr std::size_t kWallpaperTextureMap = 0x565F40;
constexpr std::size_t kWallpaperLogoMap = 0x5660C4;
constexpr std::size_t kWallpaperTileLimit = 256;

std::size_t at(RomImage rom, std::size_t revision1_offset) {
  return formats::rom_offset_for_revision(rom, revision1_offset);
}

// Decompresses a 32 x 32 map; an output shorter than 2,048 bytes is TooShort naming `what`.
base::Expected<formats::TileMap, AssetError> read_packed_map(RomImage rom, std::size_t revision1_offset,
                                                             const std::string& what) {
  auto block = decompress_at(rom, at(rom, revision1_offset), what);
  if (!block) return base::unexpected(std::move(block).error());
  auto map = formats::read_tile_map(*block, 32, 32);
  // LZ77 output under 2,048 bytes fails here, and the error names the offset of the compressed
  // block.
  if (!map) return base::unexpected(too_short(rom, what, at(rom, revision1_offset)));
  return std::move(*map);
}

}  // namespace

std::string to_string(const WindowSkinError& e) {
  return std::visit(base::Overloaded{
                        [](const WindowSkinError::TooShort& c) {
                          return fmt::format("ROM of {} bytes is too short for the window skin", c.len);
                        },
                        [](const WindowSkinError::Tiles& c) { return formats::to_string(c.cause); },
                    },
                    e.kind);
}

std::string debug_string(const WindowSkinError& e) {
  return std::visit(base::Overloaded{
                        [](const WindowSkinError::TooShort& c) { return fmt::format("TooShort {{ len: {} }}", c.len); },
                        [](const WindowSkinError::Tiles& c) { return fmt::format("Tiles({})", debug_string(c.cause)); },
                    },
                    e.kind);
}

// offset      width  meaning
// 0x3B9428    ...    LZ77 block of 4bpp tiles
// 0x6BF9F8    32     the sheet's palette bank
base::Expected<WindowSkinAsset, WindowSkinError> read_window_skin(RomImage rom) {
  const std::size_t tiles_at = at(rom, kWindowSkinTiles);
  // Only the start of the tile block is checked here. A block that runs past the end fails inside
  // decompress_tail and is reported as a Tiles error, not as TooShort.
  if (rom.size() < kMinimumImage || rom.size() < tiles_at) {
    return base::unexpected(WindowSkinError::TooShort{rom.size()});
  }
  auto block = detail::decompress_tail(rom, tiles_at);
  if (!block) return base::unexpected(WindowSkinError::Tiles{std::move(block).error()});
  const auto palette = base::ByteReader(rom).slice(at(rom, kWindowSkinPalette), formats::kPaletteBytes);
  if (!palette) return base::unexpected(WindowSkinError::TooShort{rom.size()});
  // The slice is exactly one palette bank long, so read_palette is dereferenced without a check.
  return WindowSkinAsset{formats::decode_tiles(*block), *formats::read_palette(*palette)};
}

// offset    width        meaning
// 0x612A0   1,200        30 x 20 map entries
// 0x5EFE0   64 x count   8bpp tiles, count = 1 + the largest tile number in the map
// 0x5EFC0   32           palette bank
base::Expected<LogoGraphics, AssetError> read_logo(RomImage rom) {
  const base::ByteReader reader(rom);
  const auto map_bytes = reader.slice(at(rom, kLogoMap), kLogoMapWidth * kLogoMapHeight * 2);
  if (!map_bytes) return base::unexpected(too_short(rom, "logo map", at(rom, kLogoMap)));
  formats::TileMap map = *formats::read_tile_map(*map_bytes, kLogoMapWidth, kLogoMapHeight);

  std::size_t largest = 0;
  // The low 10 bits of each map entry are the tile number. If the largest is 0x1F, the tile slice
  // is 32 × 64 = 2,048 bytes, at 64 bytes per 8bpp tile.
  for (const std::uint16_t entry : map.entries) largest = std::max<std::size_t>(largest, entry & 0x3FFu);
  const auto tiles = reader.slice(at(rom, kLogoTiles), (largest + 1) * 64);
  if (!tiles) return base::unexpected(too_short(rom, "logo tiles", at(rom, kLogoTiles)));

  auto palette = read_palette_at(rom, kLogoPalette, "logo palette");
  if (!palette) return base::unexpected(std::move(palette).error());
  return LogoGraphics{whole_tiles8(*tiles), std::move(map), *palette};
}

// offset      width  meaning
// 0x61750     ...    LZ77, 4bpp tiles
// 0x63414     ...    LZ77, 8bpp tiles
// 0x6310C     ...    LZ77, 4bpp tiles
// 0x678C0     352    palettes 0-10
// 0x63394     128    palettes 11-14 (13 and 14 are also palette_a and palette_b)
// 0x6640D4    36     skip strip
// 0x663F60    256    intro pieces
base::Expected<TitleGraphics, AssetError> read_title_graphics(RomImage rom) {
  TitleGraphics title{};
  const std::size_t tiles_at = at(rom, kTitleTiles);
  if (rom.size() < kMinimumImage || tiles_at > rom.size()) {
    return base::unexpected(too_short(rom, "title tiles", tiles_at));
  }
  auto tiles = decompress_at(rom, tiles_at, "title tiles");
  if (!tiles) return base::unexpected(std::move(tiles).error());
  title.tiles = formats::decode_tiles(*tiles);

  auto picture = decompress_at(rom, at(rom, kTitlePicture), "title picture");
  if (!picture) return base::unexpected(std::move(picture).error());
  title.picture = whole_tiles8(*picture);

  // Checked like any other offset: past the end there is nothing to decompress.
  auto tiles_b = detail::decompress_tail(rom, at(rom, kTitleTilesB));
  if (!tiles_b) {
    return base::unexpected(detail::lz77_error(std::move(tiles_b).error(), "second title tiles", at(rom, kTitleTilesB)));
  }
  title.tiles_b = formats::decode_tiles(*tiles_b);

  for (std::size_t i = 0; i < title.palettes.size(); ++i) {
    // Palettes 0-10 lie 32 bytes apart from the early address, and 11-14 come from the four late
    // addresses. For example, i = 13 reads late address 2, 0x633D4.
    const std::size_t offset = i < 11 ? kTitlePalettesEarly + 32 * i : kTitlePalettesLate[i - 11];
    auto palette = read_palette_at(rom, offset, "title palettes");
    if (!palette) return base::unexpected(std::move(palette).error());
    title.palettes[i] = *palette;
  }
  // palette_a and palette_b are read again from the last two late addresses, so they hold the same
  // colours as palettes 13 and 14.
  for (auto [offset, target] :
       {std::pair{kTitlePalettesLate[2], &title.palette_a}, std::pair{kTitlePalettesLate[3], &title.palette_b}}) {
    auto palette = read_palette_at(rom, offset, "title palettes");
    if (!palette) return base::unexpected(std::move(palette).error());
    *target = *palette;
  }

  const auto strip = base::ByteReader(rom).slice(at(rom, kTitleSkipStrip), title.skip_strip.size());
  if (!strip) return base::unexpected(too_short(rom, "title skip strip", at(rom, kTitleSkipStrip)));
  // The slice length is taken from skip_strip's own size, so the copy fills it exactly.
  std::copy(strip->begin(), strip->end(), title.skip_strip.begin());

  auto pieces = read_title_intro_pieces(rom);
  if (!pieces) return base::unexpected(std::move(pieces).error());
  title.intro_pieces = std::move(*pieces);
  return title;
}

// offset    width  meaning
// 4i        2      entry i's piece (u16); (byte 0 & 3) == 3 closes the open group instead
// 4i + 2    2      not read
base::Expected<IntroPieceGroups, AssetError> read_title_intro_pieces(RomImage rom) {
  const base::ByteReader reader(rom);
  const std::size_t base_at = at(rom, kTitleIntroPieces);
  if (!reader.contains(base_at, kIntroEntries * 4)) {
    return base::unexpected(too_short(rom, "title intro pieces", base_at));
  }
  IntroPieceGroups groups;
  std::vector<std::uint16_t> open;
  // Reading stops after 64 entries or once 9 groups are closed, whichever comes first, and a group
  // still open at that point is dropped. Entries A, B, close, C, close give the groups {A, B} and
  // {C}; a close with nothing open adds an empty group.
  for (std::size_t i = 0; i < kIntroEntries && groups.size() < kIntroGroupLimit; ++i) {
    const std::size_t entry = base_at + 4 * i;
    if ((*reader.u8(entry) & 3u) == 3u) {
      groups.push_back(std::move(open));
      // Clearing after the move puts the vector back in a known empty state before the next group
      // reuses it.
      open.clear();
    } else {
      open.push_back(*reader.u16(entry));
    }
  }
  return groups;
}

// offset      width  meaning
// 0x4142B8    ...    LZ77, 8bpp tiles
// 0x425D58    ...    LZ77, u16 colour words
// then the three sprite sets (read_name_entry_sprites)
base::Expected<NameEntryGraphics, AssetError> read_name_entry_graphics(RomImage rom) {
  NameEntryGraphics graphics;
  auto picture = decompress_at(rom, at(rom, kNameEntryPicture), "name entry picture");
  if (!picture) return base::unexpected(std::move(picture).error());
  graphics.picture = whole_tiles8(*picture);

  auto palette = decompress_at(rom, at(rom, kNameEntryPalette), "name entry palette");
  if (!palette) return base::unexpected(std::move(palette).error());
  graphics.palette = colour_words(*palette);

  for (std::size_t i = 0; i < graphics.sprites.size(); ++i) {
    // Each sprite set comes from the offsets in kNameEntrySpriteSets at the same index, and the
    // first set that fails ends the whole read.
    auto sprites = read_name_entry_sprites(rom, kNameEntrySpriteSets[i].tiles, kNameEntrySpriteSets[i].palette);
    if (!sprites) return base::unexpected(std::move(sprites).error());
    graphics.sprites[i] = std::move(*sprites);
  }
  return graphics;
}

// offset   width  meaning
// p        ...    LZ77 block whose first 32 bytes are the palette
// t        ...    LZ77 block of 4bpp tiles
base::Expected<NameEntrySprites, AssetError> read_name_entry_sprites(RomImage rom, std::size_t tiles_offset,
                                                                     std::size_t palette_offset) {
  const std::string what = "name entry sprites";
  // The palette block is decompressed before the tiles, so a bad palette block is the error
  // reported when both are bad. Only the first 32 bytes of that block become the bank.
  auto palette = decompress_at(rom, at(rom, palette_offset), what);
  if (!palette) return base::unexpected(std::move(palette).error());
  auto tiles = decompress_at(rom, at(rom, tiles_offset), what);
  if (!tiles) return base::unexpected(std::move(tiles).error());
  const auto bank = formats::read_palette(*palette);
  // A palette block too short for one bank fails as too short, and this error carries no offset.
  if (!bank) return base::unexpected(too_short(rom, what));
  return NameEntrySprites{formats::decode_tiles(*tiles), *bank};
}

// offset          width  meaning
// 26r + 2c        1      trail byte of row r, cell c
// 26r + 2c + 1    1      lead byte
base::Expected<KanaTable, AssetError> read_kana_table(RomImage rom) {
  const base::ByteReader reader(rom);
  const std::size_t base_at = at(rom, kKanaTable);
  if (!reader.contains(base_at, kKanaRows * kKanaColumns * 2)) {
    return base::unexpected(too_short(rom, "kana table", base_at));
  }
  KanaTable table{};
  for (std::size_t r = 0; r < kKanaRows; ++r) {
    for (std::size_t c = 0; c < kKanaColumns; ++c) {
      const std::size_t cell = base_at + (r * kKanaColumns + c) * 2;
      // Each cell stores its trail byte first, so the pair is swapped into lead-then-trail order
      // before Shift JIS decoding. For example, row 1, cell 2 lies 26 + 4 = 30 bytes into the
      // table.
      const std::array<std::uint8_t, 2> code{*reader.u8(cell + 1), *reader.u8(cell)};
      const std::u32string text = formats::sjis_decode_lossy(code);
      // A code that decodes to nothing becomes the ideographic space, so every cell holds one
      // character.
      table[r][c] = text.empty() ? U'\u3000' : text.front();
    }
  }
  return table;
}

// offset      width  meaning
// 0x564748    ...    LZ77, 8bpp tiles
// 0x565E64    ...    LZ77, u16 colour words
// 0x5660C4    ...    LZ77, 32 x 32 logo map
// 0x565F40    ...    LZ77, 32 x 32 texture map
base::Expected<PauseWallpaper, AssetError> read_pause_wallpaper(RomImage rom) {
  PauseWallpaper wallpaper;
  const std::size_t tiles_at = at(rom, kWallpaperTiles);
  if (rom.size() < kMinimumImage || tiles_at > rom.size()) {
    return base::unexpected(too_short(rom, "pause wallpaper tiles", tiles_at));
  }
  auto tiles = decompress_at(rom, tiles_at, "pause wallpaper tiles");
  if (!tiles) return base::unexpected(std::move(tiles).error());
  // Only the first 256 whole tiles are kept, however long the decompressed block is.
  wallpaper.tiles = whole_tiles8(*tiles, kWallpaperTileLimit);

  auto palette = decompress_at(rom, at(rom, kWallpaperPalette), "pause wallpaper palette");
  if (!palette) return base::unexpected(std::move(palette).error());
  wallpaper.palette = colour_words(*palette);

  // Both maps must decompress to at least 2,048 bytes. The logo map is read first even though it
  // lies after the texture map in the image, so its error is the one reported if both fail.
  auto logo_map = read_packed_map(rom, kWallpaperLogoMap, "pause wallpaper logo map");
  if (!logo_map) return base::unexpected(std::move(logo_map).error());
  wallpaper.logo_map = std::move(*logo_map);
  auto texture_map = read_packed_map(rom, kWallpaperTextureMap, "pause wallpaper texture map");
  if (!texture_map) return base::unexpected(std::move(texture_map).error());
  wallpaper.texture_map = std::move(*texture_map);
  return wallpaper;
}

}  // namespace extraction
