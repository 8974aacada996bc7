/*
 * Checks the 256-colour tiled background drawers and the 16-colour banked one against a plain
 * model. Tiles are 64-byte 8 by 8 blocks; a map entry keeps the tile number in its low 10 bits, a
 * horizontal flip in bit 10, a vertical flip in bit 11 and, for 16-colour layers, the bank in the
 * top four bits. reference redraws a layer pixel by pixel through the same lookup objects the
 * drawers use (WrappingLookup, Wrap16Lookup, Clip16Lookup), so whole frames can be compared. Other
 * tests pin single pixels: flips, fine scroll, missing tiles, transparent zeros, short maps and
 * palettes, and bank selection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gba-runtime/ppu/background.hpp"
#include "gba-runtime/ppu/color256.hpp"

namespace {

using formats::TileMap;
using platform::Frame;
using platform::Rgb;

// No colour from make_palette has green 2, so a backdrop pixel cannot be mistaken for drawn
// output.
constexpr Rgb kLayerBackdrop{1, 2, 200};

// Pixel (px, py) of tile t; never 0 unless asked.
std::uint8_t tile_byte(std::size_t t, std::size_t px, std::size_t py) {
  // Modulo 251 then plus 1 keeps bytes in 1..251; for tile 2, pixel (1, 0) the result is 129 + 1 =
  // 130.
  return static_cast<std::uint8_t>((t * 64 + py * 8 + px) % 251 + 1);
}

std::vector<std::uint8_t> make_tiles(std::size_t count) {
  std::vector<std::uint8_t> tiles(count * 64);
  for (std::size_t t = 0; t < count; ++t) {
    for (std::size_t i = 0; i < 64; ++i) tiles[t * 64 + i] = tile_byte(t, i % 8, i / 8);
  }
  return tiles;
}

gba::Palette make_palette() {
  // Entry v has red v, so each byte value maps to its own colour.
  gba::Palette palette(256);
  for (std::size_t v = 0; v < 256; ++v) palette[v] = Rgb{static_cast<std::uint8_t>(v), 7, 9};
  return palette;
}

// Entries cycling through tile numbers (some past the tile count) and all four flip states.
TileMap make_map(std::size_t width, std::size_t height, std::size_t tile_limit) {
  TileMap map{.entries = {}, .width = width, .height = height};
  for (std::size_t i = 0; i < width * height; ++i) {
    // Tile numbers step by 7 modulo tile_limit; with limit 45 and only 40 tiles made, entries
    // naming 40..44 reach the missing-tile path.
    const auto tile = static_cast<unsigned>((i * 7) % tile_limit);
    // (i / 3) % 4 walks bits 10 and 11 through all four flip states, changing every three entries.
    map.entries.push_back(static_cast<std::uint16_t>(tile | ((i / 3) % 4) << 10));
  }
  return map;
}

// The picture a layer must give, worked out pixel by pixel rather than tile by tile.
template <typename Lookup>
Frame reference(std::size_t w, std::size_t h, const Lookup& lookup, const std::vector<std::uint8_t>& tiles,
                const gba::Palette& palette, std::uint32_t sx, std::uint32_t sy, bool transparent) {
  Frame frame(w, h, kLayerBackdrop);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      // Map coordinates are widened to 64 bits so a scroll near 2^32 plus a frame column cannot
      // wrap; the lookup alone decides how cells past the map repeat or vanish.
      const std::uint64_t mx = std::uint64_t{sx} + x;
      const std::uint64_t my = std::uint64_t{sy} + y;
      const std::uint16_t entry = lookup(static_cast<std::size_t>(mx / 8), static_cast<std::size_t>(my / 8));
      const std::size_t t = entry & 0x3FF;
      // A tile number at or past the tile count is skipped, leaving the backdrop.
      if (t >= tiles.size() / 64) continue;
      // Bit 10 mirrors the column within the tile and bit 11 the row: column 1 of a horizontally
      // flipped tile reads tile column 6.
      const std::size_t px = (entry & 0x400) ? 7 - mx % 8 : mx % 8;
      const std::size_t py = (entry & 0x800) ? 7 - my % 8 : my % 8;
      const std::uint8_t v = tiles[t * 64 + py * 8 + px];
      // With transparency on, byte 0 is skipped; otherwise it draws palette entry 0.
      if (transparent && v == 0) continue;
      frame.at(x, y) = palette[v];
    }
  }
  return frame;
}

TEST(Layer256, MatchesPixelByPixelModelForScrollsFlipsAndWrapping) {
  struct Case {
    std::size_t map_w, map_h, frame_w, frame_h;
    std::uint32_t sx, sy;
  };
  // Scrolls cover no offset, fine offsets below 8, a 250-pixel scroll crossing the 256-pixel edge
  // of a 32-wide map, offsets far beyond a small 7 by 5 map, values near 2^32, a frame smaller
  // than the map and a single-entry map.
  const Case cases[] = {
      {30, 20, 240, 160, 0, 0},  {30, 20, 240, 160, 3, 0},    {32, 32, 240, 160, 250, 0},
      {32, 32, 240, 160, 5, 13}, {7, 5, 240, 160, 1001, 777}, {32, 32, 240, 160, 0xFFFFFFF9u, 0xFFFFFFFDu},
      {3, 2, 13, 11, 4, 6},      {1, 1, 240, 160, 7, 7},
  };
  const auto tiles = make_tiles(40);
  const auto palette = make_palette();
  for (const auto& c : cases) {
    const TileMap map = make_map(c.map_w, c.map_h, 45);  // tiles 40..44 are missing
    Frame frame(c.frame_w, c.frame_h, kLayerBackdrop);
    gba::draw_background_256(frame, map, tiles, palette, c.sx, c.sy, false);
    // Both sides resolve map cells through WrappingLookup, so the comparison covers how the drawer
    // applies tiles, flips and scroll.
    EXPECT_EQ(frame, reference(c.frame_w, c.frame_h, gba::WrappingLookup{map}, tiles, palette, c.sx, c.sy, false))
        << c.map_w << "x" << c.map_h << " scroll " << c.sx << "," << c.sy;
  }
}

TEST(Layer256, ShowsTheDocumentedPixels) {
  const auto tiles = make_tiles(8);
  const auto palette = make_palette();
  struct Case {
    const char* name;
    std::size_t map_w, map_h;
    std::uint32_t sx;
    std::uint16_t entry;  // given to every map position
    std::size_t x, y;     // frame pixel
    std::size_t px, py;   // tile pixel it shows
  };
  // Every map position holds the same entry, so only the tile pixel matters: with fine scroll 3,
  // frame column 237 is map column 240, tile column 0; with scroll 250 on a 256-pixel map, columns
  // 0, 5 and 6 read 250 % 8 = 2, 255 % 8 = 7, and 256 wrapped to 0.
  const Case cases[] = {
      {"both flips", 30, 20, 0, 0x0C05, 0, 0, 7, 7},
      {"horizontal flip", 30, 20, 0, 0x0405, 1, 2, 6, 2},
      {"vertical flip", 30, 20, 0, 0x0805, 1, 2, 1, 5},
      {"fine scroll x 3, column 0", 30, 20, 3, 5, 0, 0, 3, 0},
      {"fine scroll x 3, column 237", 30, 20, 3, 5, 237, 0, 0, 0},
      {"scroll 250, column 0", 32, 32, 250, 5, 0, 0, 2, 0},
      {"scroll 250, column 5", 32, 32, 250, 5, 5, 0, 7, 0},
      {"scroll 250, column 6", 32, 32, 250, 5, 6, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TileMap map{.entries = std::vector<std::uint16_t>(c.map_w * c.map_h, c.entry), .width = c.map_w, .height = c.map_h};
    Frame frame(240, 160, kLayerBackdrop);
    gba::draw_background_256(frame, map, tiles, palette, c.sx, 0, false);
    EXPECT_EQ(frame.at(c.x, c.y), palette[tile_byte(5, c.px, c.py)]) << c.name;
  }
}

TEST(Layer256, SkipsMissingTilesAndTransparentZero) {
  auto tiles = make_tiles(4);
  // Zeroing tile 2's first byte gives the transparent flag something to hide.
  tiles[2 * 64 + 0] = 0;  // tile 2, pixel (0, 0)
  const auto palette = make_palette();
  // Entry 4 names a tile past the four made and 0x3FF names tile 1023, so the top-right and
  // bottom-left 8 by 8 cells must stay backdrop in both modes.
  TileMap map{.entries = {2, 4, 0x3FF, 1}, .width = 2, .height = 2};

  for (const bool transparent : {false, true}) {
    Frame frame(16, 16, kLayerBackdrop);
    gba::draw_background_256(frame, map, tiles, palette, 0, 0, transparent);
    // Only this pixel depends on the flag: without transparency, byte 0 draws palette entry 0.
    EXPECT_EQ(frame.at(0, 0), transparent ? kLayerBackdrop : palette[0]);
    EXPECT_EQ(frame.at(1, 0), palette[tile_byte(2, 1, 0)]);
    for (std::size_t y = 0; y < 8; ++y) {
      for (std::size_t x = 8; x < 16; ++x) ASSERT_EQ(frame.at(x, y), kLayerBackdrop) << "tile 4 of 4";
      for (std::size_t x = 0; x < 8; ++x) ASSERT_EQ(frame.at(x, y + 8), kLayerBackdrop) << "empty entry";
    }
  }
}

TEST(Layer256, EmptyEntryDrawsTile1023OnceThereAre1024Tiles) {
  const auto tiles = make_tiles(1024);
  const auto palette = make_palette();
  // The wrap16 layer reads positions past the list as the empty entry 0x3FF; with 1024 tiles that
  // is a real tile and gets drawn. Frame pixel (100, 150) falls on tile pixel (100 % 8, 150 % 8) =
  // (4, 6).
  const std::vector<std::uint16_t> entries{1};  // one entry: everything else is empty
  Frame frame(240, 160, kLayerBackdrop);
  gba::draw_layer_256_wrap16(frame, entries, tiles, palette);
  EXPECT_EQ(frame.at(0, 0), palette[tile_byte(1, 0, 0)]);
  EXPECT_EQ(frame.at(8, 0), palette[tile_byte(1023, 0, 0)]);
  EXPECT_EQ(frame.at(100, 150), palette[tile_byte(1023, 4, 6)]);
}

TEST(Layer256, BoundedLookupsRepeatOrPlaceThePicture) {
  const auto tiles = make_tiles(300);
  const auto palette = make_palette();
  // One row more than the lookups may show: row 16 must stay empty even though the list holds it.
  std::vector<std::uint16_t> entries(272);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<std::uint16_t>(i);

  Frame wrapped(240, 160, kLayerBackdrop);
  // The whole frame must equal the model built on Wrap16Lookup with transparency on.
  gba::draw_layer_256_wrap16(wrapped, entries, tiles, palette);
  EXPECT_EQ(wrapped, reference(240, 160, gba::Wrap16Lookup{entries}, tiles, palette, 0, 0, true));
  EXPECT_EQ(wrapped.at(128 + 3, 9), wrapped.at(3, 9));  // the 16 columns repeat every 128 pixels

  Frame tall(240, 200, kLayerBackdrop);
  gba::draw_layer_256_wrap16(tall, entries, tiles, palette);
  EXPECT_EQ(tall.at(5, 127), palette[tile_byte(240, 5, 7)]);
  EXPECT_EQ(tall.at(5, 128), kLayerBackdrop);  // nothing below row 15

  for (const std::uint32_t sx : {400u, 500u, 0u}) {
    Frame placed(240, 160, kLayerBackdrop);
    // Clip16 places the 16 by 16 picture on a 512-pixel repeat: with sx = 400, frame column 112 is
    // map column 512, the picture's first column.
    gba::draw_layer_256_clip16(placed, entries, tiles, palette, sx);
    EXPECT_EQ(placed, reference(240, 160, gba::Clip16Lookup{entries}, tiles, palette, sx, 0, true)) << sx;
  }
  Frame placed(240, 160, kLayerBackdrop);
  gba::draw_layer_256_clip16(placed, entries, tiles, palette, 400);
  for (std::size_t y = 0; y < 128; ++y) {
    for (std::size_t x = 0; x < 112; ++x) ASSERT_EQ(placed.at(x, y), kLayerBackdrop);
  }
  EXPECT_EQ(placed.at(112, 0), palette[tile_byte(0, 0, 0)]);
  // Column 239 is map column 639, picture column 127, so cell column 15 on cell row 15: entry 255,
  // tile pixel (7, 7).
  EXPECT_EQ(placed.at(239, 127), palette[tile_byte(255, 7, 7)]);
  EXPECT_EQ(placed.at(239, 128), kLayerBackdrop);

  Frame next_strip(240, 160, kLayerBackdrop);  // the picture repeats only every 512 pixels
  gba::draw_layer_256_clip16(next_strip, entries, tiles, palette, 256);
  // With sx = 256 the frame spans map columns 256..495, past the picture's 128 pixels and short of
  // 512, so nothing is drawn.
  EXPECT_EQ(next_strip, Frame(240, 160, kLayerBackdrop));
}

TEST(Layer256, BrokenMapsAndShortPalettesDrawNothingInsteadOfReadingPastThem) {
  const auto tiles = make_tiles(4);
  const gba::Palette short_palette(16, Rgb{9, 9, 9});
  const TileMap empty{};
  // The map claims 4 by 4 cells but holds one entry; the other fifteen positions have no entry and
  // must draw nothing.
  const TileMap short_map{.entries = {0}, .width = 4, .height = 4};
  Frame frame(32, 32, kLayerBackdrop);
  gba::draw_background_256(frame, empty, tiles, make_palette(), 0, 0, false);
  EXPECT_EQ(frame, Frame(32, 32, kLayerBackdrop));
  // The short palette holds 16 greys, so only tile bytes below 16 have a colour to draw.
  gba::draw_background_256(frame, short_map, tiles, short_palette, 0, 0, false);
  EXPECT_EQ(frame.at(0, 0), (Rgb{9, 9, 9}));  // byte 1 is inside the 16 colours
  EXPECT_EQ(frame.at(7, 7), kLayerBackdrop);  // tile 0's last byte is 64: past them
  EXPECT_EQ(frame.at(8, 0), kLayerBackdrop);  // entry past the short map
  // A 0 by 0 frame must be accepted with no pixel written.
  Frame none(0, 0, kLayerBackdrop);
  gba::draw_background_256(none, short_map, tiles, make_palette(), 0, 0, false);
  EXPECT_TRUE(none.pixels.empty());
}

TEST(Layer16, TakesTheBankFromTheEntryAndTheLowFourBits) {
  // Every byte is 0x23, colour 3 of its bank, apart from the first two.
  std::vector<std::uint8_t> tiles(64, 0x23);
  tiles[0] = 0x10;  // not transparent: the whole byte is compared
  tiles[1] = 0x00;
  std::vector<gba::Palette16> banks(16);
  for (std::size_t b = 0; b < 16; ++b) {
    for (std::size_t i = 0; i < 16; ++i)
      banks[b].colours[i] = Rgb{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(i), 0};
  }
  // 0xD000 puts bank 13 in the top four bits with tile 0 unflipped; 0x0C00 is bank 0, tile 0, both
  // flips, drawn on columns 8..15.
  const TileMap map{.entries = {0xD000, 0x0C00}, .width = 2, .height = 1};
  Frame frame(16, 8, kLayerBackdrop);
  gba::draw_background_16(frame, map, tiles, banks, 0, 0, true);
  // Byte 0x10 draws colour 0 of bank 13: the colour uses only the low four bits while transparency
  // compared the whole byte; byte 0 at (1, 0) is skipped.
  EXPECT_EQ(frame.at(0, 0), (Rgb{13, 0, 0}));
  EXPECT_EQ(frame.at(1, 0), kLayerBackdrop);
  EXPECT_EQ(frame.at(2, 0), (Rgb{13, 3, 0}));
  EXPECT_EQ(frame.at(15, 7), (Rgb{0, 0, 0}));  // bank 0, both flips: tile pixel (0, 0)

  // Fewer banks than an entry names: that tile is left alone.
  Frame few(16, 8, kLayerBackdrop);
  // Only banks 0 and 1 remain, so the bank-13 tile is skipped while the bank-0 tile still draws;
  // frame column 9 is its column 1, flipped to tile column 6 on tile row 7, a 0x23 byte giving
  // colour 3.
  gba::draw_background_16(few, map, tiles, std::span(banks).first(2), 0, 0, false);
  EXPECT_EQ(few.at(0, 0), kLayerBackdrop);
  EXPECT_EQ(few.at(9, 0), (Rgb{0, 3, 0}));
}

}  // namespace
