/*
 * Checks the fixed-offset screen readers: window skin, logo, title graphics with their intro
 * pieces, name entry graphics, kana table and pause wallpaper. Each is compared with romkit's
 * pictures fixture in both revisions. Other tests take a fixture builder, truncate its bytes or
 * overwrite one block's first byte, and compare the exact error text, including the error-chain
 * form that adds the asset's name and offset. Offsets from picture_offsets go through the
 * builder's offset_for, so one case table serves both revisions.
 */
#include "extraction/screen_graphics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/error_chain.hpp"
#include "romkit/pictures.hpp"
#include "support.hpp"

namespace {

using extraction::AssetError;
using extraction::WindowSkinError;
using formats::Lz77Error;
using romkit::RomBuilder;
using namespace extraction_test;
namespace picture_offsets = romkit::picture_offsets;

// Builds a full fixture image for one revision; each case takes a fresh one so a breakage never
// carries into the next.
RomBuilder fixture_builder(romkit::Revision revision) {
  RomBuilder builder(revision);
  romkit::build_fixture(builder);
  return builder;
}

// Encodes 16-bit tile-map entries as bytes through romkit, for writing with place.
std::vector<std::uint8_t> words(std::span<const std::uint16_t> w) { return romkit::encode_tile_map(w); }

TEST(ScreenGraphics, ReadsTheFixtureInBothRevisions) {
  const auto f = romkit::pictures_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = romkit::make_fixture_rom(revision);

    const auto skin = extraction::read_window_skin(rom);
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->tiles, as_tiles(f.window_skin_tiles));
    EXPECT_EQ(skin->palette, as_palette(f.window_skin_colours));

    const auto logo = extraction::read_logo(rom);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->tiles.bytes, f.logo_tiles8);  // 1 + the largest tile number (3)
    EXPECT_EQ(logo->map.entries, f.logo_map);
    EXPECT_EQ(logo->map.width, 30u);
    EXPECT_EQ(logo->palette, as_palette(f.logo_colours));

    const auto title = extraction::read_title_graphics(rom);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->tiles, as_tiles(f.title_tiles));
    EXPECT_EQ(title->picture.bytes, f.title_picture8);
    EXPECT_EQ(title->tiles_b, as_tiles(f.title_tiles_b));
    // palette_a and palette_b repeat the last two of the 15 title palettes.
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(title->palettes[i], as_palette(f.title_palettes[i])) << i;
    EXPECT_EQ(title->palette_a, as_palette(f.title_palettes[13]));
    EXPECT_EQ(title->palette_b, as_palette(f.title_palettes[14]));
    EXPECT_EQ(title->skip_strip, f.title_skip_strip);
    EXPECT_EQ(title->intro_pieces, f.title_intro_groups);

    const auto name_entry = extraction::read_name_entry_graphics(rom);
    ASSERT_TRUE(name_entry);
    EXPECT_EQ(name_entry->picture.bytes, f.name_entry_picture8);
    EXPECT_EQ(name_entry->palette, f.name_entry_colours);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(name_entry->sprites[i].tiles, as_tiles(f.name_entry_sprites[i].tiles)) << i;
      EXPECT_EQ(name_entry->sprites[i].palette, as_palette(f.name_entry_sprites[i].colours)) << i;
    }

    const auto kana = extraction::read_kana_table(rom);
    ASSERT_TRUE(kana);
    // The kana table is 390 two-byte cells (780 bytes, as the short-image checks use), read as 30
    // rows of 13, so cell 27 is row 2, column 1. Both sides are cast to uint32 so a failure prints
    // numbers.
    for (std::size_t cell = 0; cell < 390; ++cell) {
      EXPECT_EQ(static_cast<std::uint32_t>((*kana)[cell / 13][cell % 13]),
                static_cast<std::uint32_t>(f.kana_characters[cell]))
          << "cell " << cell << " code " << std::hex << f.kana_cells[cell];
    }

    const auto wallpaper = extraction::read_pause_wallpaper(rom);
    ASSERT_TRUE(wallpaper);
    EXPECT_EQ(wallpaper->tiles.count(), 256u);  // of 300
    // Only the bytes the reader returned are compared, against the start of the fixture's longer
    // tile data.
    EXPECT_TRUE(std::equal(wallpaper->tiles.bytes.begin(), wallpaper->tiles.bytes.end(), f.wallpaper_tiles8.begin()));
    EXPECT_EQ(wallpaper->palette, f.wallpaper_colours);
    EXPECT_EQ(wallpaper->logo_map.entries, f.wallpaper_logo_map);
    EXPECT_EQ(wallpaper->texture_map.entries, f.wallpaper_texture_map);
  }
}

TEST(ScreenGraphics, IntroPiecesCloseGroupsAndStopAfterNine) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> entries;  // padded with ordinary entries to 64
    std::vector<std::vector<std::uint16_t>> groups;
  };
  // One ordinary entry, then ten closing ones: the tenth would add a tenth group.
  std::vector<std::uint16_t> ten_closes(11, 0x0003);
  ten_closes[0] = 0x0040;
  // An entry whose two low bits are both set closes the current group and is not itself kept. A
  // group still open when the 64 entries run out is dropped. The ninth closed group ends reading,
  // so the tenth close is never seen.
  const Case cases[] = {
      {"first entry closes", {0x0003, 0x0010, 0x0013}, {{}, {0x0010}}},
      {"one low bit set is ordinary", {0x0001, 0x0002, 0x0003}, {{0x0001, 0x0002}}},
      {"no closing entry", {}, {}},
      {"stops after nine groups", ten_closes, {{0x0040}, {}, {}, {}, {}, {}, {}, {}, {}}},
  };
  for (const auto& c : cases) {
    RomBuilder builder;
    // Each image holds only a header and the 256 bytes of intro pieces, four bytes per entry.
    builder.write_header();
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < 64; ++i) {
      // Padding values 0x100 + 4i keep both low bits clear, for example 0x114 for i = 5, so they
      // never close a group; bytes 2 and 3 of every entry are 3.
      const std::uint16_t v = i < c.entries.size() ? c.entries[i] : static_cast<std::uint16_t>(0x100 + 4 * i);
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), 3, 3});
    }
    builder.place(picture_offsets::kTitleIntroPieces, bytes);
    EXPECT_EQ(extraction::read_title_intro_pieces(builder.bytes()).value(), c.groups) << c.name;
  }
}

TEST(ScreenGraphics, LogoTileCountComesFromTheLargestTileNumber) {
  struct Case {
    std::uint16_t largest_entry;
    std::size_t tiles;
  };
  // The tile count is one more than the largest tile number among the entries, which is their low
  // 10 bits in these cases: 0x0C02 gives tile 2 and so 3 tiles, and 0x03FF gives 1,024. Every
  // other entry is 0.
  for (const Case c : {Case{0x0000, 1}, Case{0x0C02, 3}, Case{0x03FF, 1024}}) {
    RomBuilder builder;
    builder.write_header();
    std::vector<std::uint16_t> map(600, 0);
    map[599] = c.largest_entry;
    builder.place(picture_offsets::kLogoMap, words(map));
    // Logo tiles are 64 bytes each, and the image is cut to end exactly where the tiles or the map
    // end, whichever is later.
    const std::size_t end = picture_offsets::kLogoTiles + 64 * c.tiles;
    const auto rom = truncated(builder.bytes(), std::max(end, picture_offsets::kLogoMap + 1200));
    const auto logo = extraction::read_logo(rom);
    ASSERT_TRUE(logo) << c.tiles;
    EXPECT_EQ(logo->tiles.count(), c.tiles);
    // Only when the tiles end after the map does dropping one byte cut the tiles rather than the
    // map, which gives the logo tiles error.
    if (end > picture_offsets::kLogoMap + 1200) {
      const auto shorter = truncated(builder.bytes(), end - 1);
      EXPECT_EQ(extraction::read_logo(shorter).error(), (AssetError::TooShort{end - 1, "logo tiles"}));
    }
  }
}

// Each broken image gives the first failure in reading order, with its exact text.
TEST(ScreenGraphics, BrokenImagesGiveTheirErrors) {
  using Reader = std::function<std::string(formats::RomImage)>;
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>(RomBuilder&)> make;  // from a fixture builder
    Reader read;
    const char* too_short_for;  // the asset a TooShort names, or nothing for a broken block
  };
  // A success becomes the text "success", so a reader that should fail but does not shows as a
  // text mismatch.
  const auto text_of = [](const auto& result) {
    return result ? std::string("success") : fmt::format("{}", result.error());
  };
  // The image ends exactly at the given offset, translated for the builder's revision.
  const auto cut = [](std::size_t length) {
    return [length](RomBuilder& b) { return truncated(b.bytes(), b.offset_for(length)); };
  };
  const auto tiny = [](RomBuilder& b) { return truncated(b.bytes(), 175); };
  // Writing 0x11 over a block's first byte fails the 0x10 magic check, giving the text expected
  // below.
  const auto break_block = [](std::size_t offset) {
    return [offset](RomBuilder& b) {
      b.write_u8(b.offset_for(offset), 0x11);
      return b.bytes();
    };
  };
  // Writes a valid block of plain_size bytes of 7 over the original. It decompresses but is
  // shorter than the asset needs, so the error is TooShort, not LZ77.
  const auto replace_block = [](std::size_t offset, std::size_t plain_size) {
    return [offset, plain_size](RomBuilder& b) {
      b.write(b.offset_for(offset), romkit::lz77_compress(std::vector<std::uint8_t>(plain_size, 7)));
      return b.bytes();
    };
  };
  const Reader skin = [text_of](formats::RomImage rom) { return text_of(extraction::read_window_skin(rom)); };
  const Reader logo = [text_of](formats::RomImage rom) { return text_of(extraction::read_logo(rom)); };
  const Reader title = [text_of](formats::RomImage rom) { return text_of(extraction::read_title_graphics(rom)); };
  const Reader pieces = [text_of](formats::RomImage rom) { return text_of(extraction::read_title_intro_pieces(rom)); };
  const Reader name = [text_of](formats::RomImage rom) { return text_of(extraction::read_name_entry_graphics(rom)); };
  const Reader kana = [text_of](formats::RomImage rom) { return text_of(extraction::read_kana_table(rom)); };
  const Reader wall = [text_of](formats::RomImage rom) { return text_of(extraction::read_pause_wallpaper(rom)); };

  // In the skip-strip-before-intro-pieces case, both the intro pieces and the skip strip are cut
  // short, and the error names the skip strip, so the title reader checks it before the pieces.
  const Case cases[] = {
      {"skin, 175 bytes", tiny, skin, "window skin"},
      {"skin, tiles past the end", cut(picture_offsets::kWindowSkinTiles - 1), skin, "window skin"},
      {"skin, broken tiles", break_block(picture_offsets::kWindowSkinTiles), skin, nullptr},
      {"skin, palette past the end", cut(picture_offsets::kWindowSkinPalette + 31), skin, "window skin"},
      {"logo, map", cut(picture_offsets::kLogoMap + 1199), logo, "logo map"},
      {"title, 175 bytes", tiny, title, "title tiles"},
      {"title, broken tiles", break_block(picture_offsets::kTitleTiles), title, nullptr},
      {"title, broken picture", break_block(picture_offsets::kTitlePicture), title, nullptr},
      {"title, broken tiles b", break_block(picture_offsets::kTitleTilesB), title, nullptr},
      {"title, picture past the end", cut(picture_offsets::kTitlePicture - 1), title, "title picture"},
      {"title, palettes", cut(picture_offsets::kTitlePalettesEarly + 100), title, "title palettes"},
      {"title, skip strip", cut(picture_offsets::kTitleSkipStrip + 35), title, "title skip strip"},
      {"title, skip strip before intro pieces", cut(picture_offsets::kTitleIntroPieces + 10), title,
       "title skip strip"},
      {"intro pieces", cut(picture_offsets::kTitleIntroPieces + 255), pieces, "title intro pieces"},
      {"name entry, picture", cut(picture_offsets::kNameEntryPicture - 1), name, "name entry picture"},
      {"name entry, broken palette", break_block(picture_offsets::kNameEntryPalette), name, nullptr},
      {"name entry, sprite palette of 31 bytes", replace_block(picture_offsets::kNameEntrySprites[2][1], 31), name,
       "name entry sprites"},
      {"name entry, broken sprite tiles", break_block(picture_offsets::kNameEntrySprites[1][0]), name, nullptr},
      {"name entry, sprite palette read before tiles",
       [](RomBuilder& b) {
         // The tiles get magic 0x12 and the palette gets 0x11; the expected text names 0x11, so
         // sprite 0's palette is decoded before its tiles.
         b.write_u8(b.offset_for(picture_offsets::kNameEntrySprites[0][0]), 0x12);
         b.write_u8(b.offset_for(picture_offsets::kNameEntrySprites[0][1]), 0x11);
         return b.bytes();
       },
       name, nullptr},
      {"kana table", cut(picture_offsets::kKanaTable + 779), kana, "kana table"},
      {"wallpaper, 175 bytes", tiny, wall, "pause wallpaper tiles"},
      {"wallpaper, broken palette", break_block(picture_offsets::kWallpaperPalette), wall, nullptr},
      {"wallpaper, short logo map", replace_block(picture_offsets::kWallpaperLogoMap, 2047), wall,
       "pause wallpaper logo map"},
      {"wallpaper, broken texture map", break_block(picture_offsets::kWallpaperTextureMap), wall, nullptr},
  };
  for (const auto revision : kRevisions) {
    for (const auto& c : cases) {
      RomBuilder builder = fixture_builder(revision);
      const auto rom = c.make(builder);
      // The TooShort text carries the cut image's length, so it is built from rom.size() in each
      // case.
      const std::string expected = c.too_short_for == nullptr ? "block starts with 0x11, expected 0x10"
                                                              : fmt::format("ROM of {} bytes is too short for the {}",
                                                                            rom.size(), c.too_short_for);
      EXPECT_EQ(c.read(rom), expected) << c.name << ", revision " << static_cast<int>(revision);
    }
  }

  // An image that ends exactly where a block starts is long enough; the empty block is the failure.
  const std::pair<std::size_t, Reader> ends_at_block[] = {{picture_offsets::kTitlePicture, title},
                                                          {picture_offsets::kNameEntryPicture, name},
                                                          {picture_offsets::kWallpaperPalette, wall}};
  for (const auto& [offset, read] : ends_at_block) {
    // The empty block fails with its own LZ77 message at byte 0 rather than as a short image.
    EXPECT_EQ(read(truncated(fixture_builder(romkit::Revision::R1).bytes(), offset)),
              "compressed data ends at byte 0 before the block is complete")
        << std::hex << offset;
  }
}

// An error chain names the asset and where it lies before the reader's own text.
TEST(ScreenGraphics, AnErrorChainNamesTheAssetAndItsOffset) {
  // Wraps the reader's error in an ErrorChain and renders the whole chain as one line.
  const auto chain = [](const auto& result) { return to_string(base::ErrorChain::from(result.error())); };
  for (const auto revision : kRevisions) {
    RomBuilder builder = fixture_builder(revision);
    const std::size_t tiles = builder.offset_for(picture_offsets::kTitleTiles);
    // A block whose first unit is a back-reference: nothing before it to copy.
    builder.write(tiles, std::vector<std::uint8_t>{0x10, 0x20, 0x00, 0x00, 0x80, 0x00, 0x00});
    EXPECT_EQ(chain(extraction::read_title_graphics(builder.bytes())),
              fmt::format("cannot read the title tiles at {:#x}: back-reference at byte 5 reaches before the output "
                          "start",
                          tiles));
    const std::size_t wallpaper = builder.offset_for(picture_offsets::kWallpaperTiles);
    // An image ending one byte before the tiles start is a short image; ending exactly at them
    // would instead give the empty-block error.
    const auto cut = truncated(builder.bytes(), wallpaper - 1);
    EXPECT_EQ(chain(extraction::read_pause_wallpaper(cut)),
              fmt::format("cannot read the pause wallpaper tiles at {:#x}: ROM of {} bytes is too short for the pause "
                          "wallpaper tiles",
                          wallpaper, wallpaper - 1));
  }
}

TEST(ScreenGraphics, DebugFormOfAWindowSkinError) {
  const auto rom = truncated(romkit::make_fixture_rom(), 175);
  // A 175-byte image is short for the skin, and the error carries only that length.
  EXPECT_EQ(extraction::read_window_skin(rom).error(), WindowSkinError{WindowSkinError::TooShort{175}});
  auto builder = fixture_builder(romkit::Revision::R1);
  builder.write_u8(picture_offsets::kWindowSkinTiles, 0x11);
  const auto broken = extraction::read_window_skin(builder.bytes());
  EXPECT_EQ(extraction::debug_string(broken.error()), "Tiles(BadMagic { actual: 17 })");
  // An image that ends where the tiles start is long enough; the empty block is what fails.
  const auto ends_at_tiles =
      extraction::read_window_skin(truncated(builder.bytes(), picture_offsets::kWindowSkinTiles));
  ASSERT_FALSE(ends_at_tiles);
  EXPECT_TRUE(std::holds_alternative<WindowSkinError::Tiles>(ends_at_tiles.error().kind));
}

// Truncated copies around every asset boundary: each reader answers (value or error) without
// reading past the copy's end, which the sanitizer would report.
TEST(ScreenGraphics, TruncatedImagesAreNeverReadPastTheirEnd) {
  const std::size_t offsets[] = {
      picture_offsets::kWindowSkinTiles,    picture_offsets::kWindowSkinPalette, picture_offsets::kLogoPalette,
      picture_offsets::kLogoTiles,          picture_offsets::kLogoMap,           picture_offsets::kTitleTiles,
      picture_offsets::kTitleTilesB,        picture_offsets::kTitlePalettesLate, picture_offsets::kTitlePicture,
      picture_offsets::kTitlePalettesEarly, picture_offsets::kTitleIntroPieces,  picture_offsets::kTitleSkipStrip,
      picture_offsets::kNameEntryPicture,   picture_offsets::kNameEntryPalette,  picture_offsets::kKanaTable,
      picture_offsets::kWallpaperTiles,     picture_offsets::kWallpaperPalette,  picture_offsets::kWallpaperTextureMap,
      picture_offsets::kWallpaperLogoMap,
  };
  for (const auto revision : kRevisions) {
    RomBuilder builder = fixture_builder(revision);
    // Covers lengths near the image start, plus each asset offset shifted by small deltas, so
    // every boundary is cut both on it and just past it.
    std::vector<std::size_t> lengths{0, 1, 175, 176, 192};
    for (const std::size_t offset : offsets) {
      for (const std::size_t delta : {0u, 1u, 3u, 17u, 31u, 35u}) lengths.push_back(builder.offset_for(offset) + delta);
    }
    for (const std::size_t length : lengths) {
      const auto rom = truncated(builder.bytes(), length);
      // Errors are allowed at any length, but a value only once the image holds the reader's last
      // fixed-size field. That means 32 palette bytes for the skin, 36 skip-strip bytes for the
      // title and 780 kana bytes for the kana table.
      EXPECT_FALSE(extraction::read_window_skin(rom) &&
                   length < builder.offset_for(picture_offsets::kWindowSkinPalette) + 32);
      EXPECT_FALSE(extraction::read_logo(rom) && length < picture_offsets::kLogoMap);
      EXPECT_FALSE(extraction::read_title_graphics(rom) &&
                   length < builder.offset_for(picture_offsets::kTitleSkipStrip) + 36);
      EXPECT_FALSE(extraction::read_name_entry_graphics(rom) &&
                   length < builder.offset_for(picture_offsets::kNameEntryPalette));
      EXPECT_FALSE(extraction::read_kana_table(rom) && length < builder.offset_for(picture_offsets::kKanaTable) + 780);
      EXPECT_FALSE(extraction::read_pause_wallpaper(rom) &&
                   length < builder.offset_for(picture_offsets::kWallpaperLogoMap));
    }
  }
}

}  // namespace
