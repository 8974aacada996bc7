/*
 * Tests how raw bytes become 4-bit tiles, palette banks, tile maps and whole pictures. Most checks
 * encode known values with the romkit encoders and expect the formats readers to give them back.
 * Byte counts that leave a partial tile or bank are cut down to whole ones. A tile map one byte
 * short, or sizes whose products wrap size_t, give no value. The picture tests fill each tile with
 * its own number plus one, so every 8×8 cell of the result shows which tile, if any, landed there.
 */
#include "formats/tile.hpp"
#include "formats/tilemap.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <numeric>
#include <vector>

#include "romkit/graphics.hpp"

namespace {

using formats::TilePlacement;

// Every pixel holds v, so any one pixel of a built picture's cell tells which tile was placed
// there.
formats::Tile filled(std::uint8_t v) {
  formats::Tile t;
  t.pixels.fill(v);
  return t;
}

// Each byte carries two pixels. 0x21 gives pixel 0 the low nibble 1 and pixel 1 the high nibble 2,
// and the last byte 0xF0 gives pixel 62 zero and pixel 63 fifteen.
TEST(DecodeTile, LowNibbleIsTheLeftPixel) {
  std::array<std::uint8_t, 32> bytes{};
  bytes[0] = 0x21;
  bytes[31] = 0xF0;
  const auto tile = formats::decode_tile(bytes);
  EXPECT_EQ(tile.pixels[0], 1);
  EXPECT_EQ(tile.pixels[1], 2);
  EXPECT_EQ(tile.pixels[62], 0);
  EXPECT_EQ(tile.pixels[63], 15);
}

TEST(DecodeTiles, WholeTilesOnly) {
  // 95 bytes hold two 32-byte tiles with 31 bytes left over, and those are dropped rather than
  // padded.
  EXPECT_EQ(formats::decode_tiles(std::vector<std::uint8_t>(95)).size(), 2u);
  EXPECT_EQ(formats::decode_tiles(std::vector<std::uint8_t>(31)).size(), 0u);
  EXPECT_EQ(formats::decode_tiles({}).size(), 0u);
}

TEST(EncodeDecode, TilesPalettesAndMapsRoundTrip) {
  std::vector<romkit::TilePixels> tiles(5);
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    // Values stay in 0..15 so each fits one nibble and must come back unchanged.
    for (std::size_t i = 0; i < 64; ++i) tiles[t][i] = static_cast<std::uint8_t>((i * 7 + t * 3) % 16);
  }
  const auto decoded = formats::decode_tiles(romkit::encode_tiles(tiles));
  ASSERT_EQ(decoded.size(), tiles.size());
  for (std::size_t t = 0; t < tiles.size(); ++t) EXPECT_EQ(decoded[t].pixels, tiles[t]);

  std::array<std::uint16_t, 32> colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = romkit::bgr555(31 - i % 32, i % 32, i * 3 % 32);
  colors[3] = 0xFFFF;  // bit 15 is kept as stored
  // 32 colours make 64 bytes, read back as two banks of 16 in order.
  const auto banks = formats::read_palettes(romkit::encode_palette(colors));
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_TRUE(std::equal(banks[0].colors.begin(), banks[0].colors.end(), colors.begin()));
  EXPECT_TRUE(std::equal(banks[1].colors.begin(), banks[1].colors.end(), colors.begin() + 16));
  // One bank needs 32 bytes. read_palettes drops a trailing partial bank, so 63 bytes give one.
  EXPECT_EQ(formats::read_palette(std::vector<std::uint8_t>(31)), std::nullopt);
  EXPECT_EQ(formats::read_palettes(std::vector<std::uint8_t>(63)).size(), 1u);

  std::vector<std::uint16_t> entries(32 * 32);
  // Entries run upward from 0xF000, so their top bits are set and must survive the round trip.
  std::iota(entries.begin(), entries.end(), std::uint16_t{0xF000});
  auto bytes = romkit::encode_tile_map(entries);
  const auto map = formats::read_tile_map(bytes, 32, 32);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->entries, entries);
  // One byte short of 32 × 32 entries at two bytes each makes the whole map refuse, not just the
  // last entry.
  bytes.pop_back();
  EXPECT_EQ(formats::read_tile_map(bytes, 32, 32), std::nullopt);
}

TEST(ReadTileMap, RefusesOverflowingSizes) {
  const std::vector<std::uint8_t> bytes(16);
  // 2^63 × 4 wraps the entry count. 2^62 × 2 = 2^63 entries fits, but at two bytes each the byte
  // count wraps.
  EXPECT_EQ(formats::read_tile_map(bytes, std::size_t{1} << 63, 4), std::nullopt);
  EXPECT_EQ(formats::read_tile_map(bytes, std::size_t{1} << 62, 2), std::nullopt);  // bytes overflow
  // A zero width is not an error: it gives a valid map with no entries.
  const auto empty = formats::read_tile_map(bytes, 0, 100);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
}

// Each expected picture is given as one character per tile: '0' empty, 'a'.. the tile number.
struct PictureCase {
  const char* name;
  std::size_t tile_count;
  std::vector<TilePlacement> placements;
  std::size_t width_tiles;
  std::vector<const char*> rows;
};

TEST(TilesToPicture, PlacesTilesWithARunningCounter) {
  // Placements read as x, y, width, height in tiles, and tiles are handed out in order across all
  // of them. So {1,0,0,1} takes none and the next placement gets tile a. The picture spans the
  // furthest right and bottom edges; for "offset placement" that is 3+1 tiles wide and 2+1 rows
  // high.
  const PictureCase cases[] = {
      {"two rows", 4, {{0, 0, 2, 1}, {0, 1, 2, 1}}, 2, {"ab", "cd"}},
      {"counter runs past the last tile", 3, {{0, 0, 2, 1}, {0, 1, 2, 1}}, 2, {"ab", "c0"}},
      {"offset placement", 1, {{3, 2, 1, 1}}, 4, {"0000", "0000", "000a"}},
      {"empty placement takes no tiles", 2, {{1, 0, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}}, 2, {"ba"}},
      {"later placement overwrites", 3, {{0, 0, 2, 1}, {1, 0, 1, 1}}, 2, {"ac"}},
      {"no placements", 2, {}, 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<formats::Tile> tiles;
    for (std::size_t t = 0; t < c.tile_count; ++t) tiles.push_back(filled(static_cast<std::uint8_t>(t + 1)));
    const auto made = formats::tiles_to_picture(tiles, c.placements);
    ASSERT_TRUE(made) << c.name;
    const formats::Picture& picture = *made;
    ASSERT_EQ(picture.width, c.width_tiles * 8) << c.name;
    ASSERT_EQ(picture.height, c.rows.size() * 8) << c.name;
    ASSERT_EQ(picture.pixels.size(), picture.width * picture.height) << c.name;
    for (std::size_t ty = 0; ty < c.rows.size(); ++ty) {
      for (std::size_t tx = 0; tx < c.width_tiles; ++tx) {
        const char want = c.rows[ty][tx];
        // 'a' stands for tile 0, which was filled with 1. '0' means pixel value 0 where no tile
        // landed.
        const std::uint8_t value = want == '0' ? 0 : static_cast<std::uint8_t>(want - 'a' + 1);
        for (std::size_t py = 0; py < 8; ++py) {
          for (std::size_t px = 0; px < 8; ++px) {
            ASSERT_EQ(picture.pixels[(ty * 8 + py) * picture.width + tx * 8 + px], value)
                << c.name << " tile " << tx << "," << ty;
          }
        }
      }
    }
  }
}

TEST(TilesToPicture, KeepsEachTilesRowsInPlace) {
  formats::Tile tile;
  for (std::size_t i = 0; i < 64; ++i) tile.pixels[i] = static_cast<std::uint8_t>(i % 16);
  // Placed one tile in, so the picture is 16 pixels wide and tile row y starts at y*16 + 8.
  const std::array<TilePlacement, 1> placement{{{1, 0, 1, 1}}};
  const auto picture = formats::tiles_to_picture(std::span(&tile, 1), placement).value();
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(picture.pixels[y * 16 + 8 + x], tile.pixels[y * 8 + x]);
  }
}

TEST(TilesToPicture, RefusesPlacementsBeyondAnySize) {
  const std::vector<formats::Tile> tiles(2);
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Each case wraps a 64-bit size_t, for example (2^61 + 1) × 8 pixels wide, (kMax/8 + 1) × 8 =
  // 2^64 pixels high, or 2^34 × 2^34 pixels in all.
  const struct {
    const char* name;
    TilePlacement placement;
  } cases[] = {
      {"x + w wraps", {kMax, 0, 2, 1}},
      {"y + h wraps", {0, kMax - 1, 1, 3}},
      {"width in pixels wraps", {std::size_t{1} << 61, 0, 1, 1}},
      {"height in pixels wraps", {0, kMax / 8, 1, 1}},
      {"width times height wraps", {0, 0, std::size_t{1} << 31, std::size_t{1} << 31}},
  };
  for (const auto& c : cases) {
    // A valid placement comes first, so any refusal is caused by the case's own placement.
    const std::vector<TilePlacement> placements{{0, 0, 1, 1}, c.placement};
    EXPECT_EQ(formats::tiles_to_picture(tiles, placements), std::nullopt) << c.name;
  }
}

}  // namespace
