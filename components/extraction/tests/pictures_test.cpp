/*
 * Tests the picture readers against romkit's fixture image in both revisions and against images
 * built record by record with RomBuilder, covering tables A and B, guide pictures, crawl pictures,
 * the crawl sequence and portraits. Most tests place a good record, read it back, then break a
 * pointer, a compressed block or the image length and expect the reader to give nothing. The guide
 * readers return a result that is either an error or an optional picture, so a failed
 * decompression is reported while an absent entry is only an empty result. The truncation test
 * checks that every reader stops at the image's end.
 */
#include "extraction/pictures.hpp"

#include <gtest/gtest.h>

#include "romkit/pictures.hpp"
#include "support.hpp"

namespace {

using extraction::AssetError;
using romkit::PictureRecord;
using romkit::RomBuilder;
using namespace extraction_test;
namespace picture_offsets = romkit::picture_offsets;

TEST(PictureTables, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::pictures_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = romkit::make_fixture_rom(revision);

    // Entry 0 of each table is the fixture's record; the guide picture at index 0 below is
    // expected to reuse table B's tiles and colours together with the shared guide map.
    const auto a = extraction::read_picture_a(rom, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->tiles.bytes, f.picture_a.tiles8);
    EXPECT_EQ(a->colours, f.picture_a.colours);
    const auto b = extraction::read_picture_b(rom, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->colours, f.picture_b.colours);
    EXPECT_EQ(extraction::read_picture_b(rom, 1), std::nullopt);  // no entry there

    const auto guide = extraction::read_guide_picture(rom, 0);
    ASSERT_TRUE(guide && *guide);
    EXPECT_EQ((*guide)->tiles.bytes, f.picture_b.tiles8);
    EXPECT_EQ((*guide)->colours, f.picture_b.colours);
    EXPECT_EQ((*guide)->map, f.guide_map);
    // Index 160 succeeds with no picture: an absent guide entry is not an error.
    const auto missing = extraction::read_guide_picture(rom, 160);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, std::nullopt);

    const auto crawl = extraction::read_crawl_picture(rom, 53);
    ASSERT_TRUE(crawl);
    EXPECT_EQ(crawl->tiles.bytes, f.crawl_picture.tiles8);
    EXPECT_EQ(crawl->colours, f.crawl_picture.colours);
    // The fixture places the crawl picture's palette so that its colours start at 64.
    EXPECT_EQ(crawl->start, 64u);

    const auto sequence = extraction::read_crawl_sequence(rom);
    ASSERT_TRUE(sequence);
    // Step counts must match before the loop indexes both sequences in step.
    ASSERT_EQ(sequence->size(), f.crawl.size());
    for (std::size_t i = 0; i < f.crawl.size(); ++i) {
      EXPECT_EQ((*sequence)[i].lines, f.crawl[i].lines);
      EXPECT_EQ((*sequence)[i].speed, f.crawl[i].speed);
    }
  }
}

// A record needs at least 256 tiles and 64 colours; larger ones are cut down to exactly that, so
// 300 tiles and 70 colours read as 256 and 64, while 255 tiles or 63 colours give no entry.
TEST(PictureTables, EntriesNeed256TilesAnd64Colours) {
  struct Case {
    std::size_t tiles;
    std::size_t colours;
    bool found;
  };
  const Case cases[] = {{256, 64, true}, {300, 70, true}, {255, 64, false}, {256, 63, false}};
  for (const auto& c : cases) {
    RomBuilder builder = plain_builder();
    // Record 7 with numbered tiles and every colour 0x1234; the last field is the palette address,
    // unused by table A here.
    const PictureRecord record{7, romkit::numbered_tiles8(c.tiles), std::vector<std::uint16_t>(c.colours, 0x1234), 0};
    romkit::place_picture_record(builder, picture_offsets::kPictureATiles, picture_offsets::kPictureAColours, record);
    const auto entry = extraction::read_picture_a(builder.bytes(), 7);
    ASSERT_EQ(entry.has_value(), c.found) << c.tiles << " tiles, " << c.colours << " colours";
    if (!entry) continue;
    EXPECT_EQ(entry->tiles.count(), 256u);
    // The kept tiles are the record's first 256, byte for byte.
    EXPECT_TRUE(std::equal(entry->tiles.bytes.begin(), entry->tiles.bytes.end(), record.tiles8.begin()));
    EXPECT_EQ(entry->colours, std::vector<std::uint16_t>(64, 0x1234));
  }
}

TEST(PictureTables, BrokenEntriesGiveNothing) {
  struct Case {
    const char* name;
    std::function<void(RomBuilder&)> breakage;
  };
  // These are the table words that the read of record 4 depends on: the read succeeds before each
  // breakage and fails after it.
  const std::size_t tile_entry = picture_offsets::kPictureBTiles + 12 * 4;
  const std::size_t colour_entry = picture_offsets::kPictureBColours + 12 * 4;
  // ROM pointers are image offsets plus 0x08000000, so 0x02000000 lies below the ROM and
  // 0x09FFFFFF beyond the end of any image built here.
  const Case cases[] = {
      {"tile pointer below ROM space", [&](RomBuilder& b) { b.write_u32(tile_entry, 0x02000000); }},
      {"tile pointer past the image", [&](RomBuilder& b) { b.write_u32(tile_entry, 0x09FFFFFF); }},
      {"colour pointer past the image", [&](RomBuilder& b) { b.write_u32(colour_entry, 0x09FFFFFF); }},
      {"broken tile block", [&](RomBuilder& b) { b.write_pointer(tile_entry, romkit::add_broken_block(b)); }},
      {"broken colour block", [&](RomBuilder& b) { b.write_pointer(colour_entry, romkit::add_broken_block(b)); }},
  };
  for (const auto& c : cases) {
    RomBuilder builder = plain_builder();
    romkit::place_picture_record(builder, picture_offsets::kPictureBTiles, picture_offsets::kPictureBColours,
                                 {4, romkit::numbered_tiles8(256), std::vector<std::uint16_t>(64, 1), 0});
    // Proves the record is readable first, so the later nothing comes from the breakage alone.
    ASSERT_TRUE(extraction::read_picture_b(builder.bytes(), 4)) << c.name;
    c.breakage(builder);
    EXPECT_EQ(extraction::read_picture_b(builder.bytes(), 4), std::nullopt) << c.name;
  }
}

// For kind 6, the byte at kGuideGroups + 6 and the byte 4 into kind 6's 76-byte record together
// lead the reader to table A record 17, which holds 20 tiles and 5 colours.
TEST(GuidePictures, VorakKindsUseTheirGroupAndSizeClass) {
  for (const auto revision : kRevisions) {
    RomBuilder builder = plain_builder(revision);
    romkit::place_picture_record(builder, picture_offsets::kPictureATiles, picture_offsets::kPictureAColours,
                                 {17, romkit::numbered_tiles8(20), std::vector<std::uint16_t>(5, 0x4321), 0});
    builder.place(picture_offsets::kGuideGroups + 6, std::array<std::uint8_t, 1>{5});
    builder.place(picture_offsets::kVorakRecords + 76 * 6 + 4, std::array<std::uint8_t, 1>{2});
    // The shared map is 512 bytes read as 256 little-endian 16-bit entries, so bytes of 0x11 give
    // entries of 0x1111.
    builder.place(picture_offsets::kGuideMap, std::vector<std::uint8_t>(512, 0x11));
    const auto guide = extraction::read_vorak_guide_picture(builder.bytes(), 6);
    ASSERT_TRUE(guide && *guide);
    EXPECT_EQ((*guide)->tiles.count(), 20u);
    EXPECT_EQ((*guide)->colours, std::vector<std::uint16_t>(5, 0x4321));
    EXPECT_EQ((*guide)->map, std::vector<std::uint16_t>(256, 0x1111));

    const auto other = extraction::read_vorak_guide_picture(builder.bytes(), 7);  // entry 0 of table A: empty
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, std::nullopt);
    // A kind index far beyond every table gives an empty result rather than an error or a read
    // outside the image.
    const auto far = extraction::read_vorak_guide_picture(builder.bytes(), SIZE_MAX / 2);
    ASSERT_TRUE(far);
    EXPECT_EQ(*far, std::nullopt);
  }
}

TEST(GuidePictures, ReportBrokenBlocksAndAShortMap) {
  RomBuilder builder = plain_builder();
  romkit::place_picture_record(builder, picture_offsets::kPictureBTiles, picture_offsets::kPictureBColours,
                               {2, romkit::numbered_tiles8(4), std::vector<std::uint16_t>(4, 1), 0});
  // Record 2's tile pointer sits 24 bytes into the table; pointing it at a broken block makes the
  // read fail with the decompression error wrapped as AssetError::Lz77.
  builder.write_pointer(picture_offsets::kPictureBTiles + 24, romkit::add_broken_block(builder));
  const auto broken = extraction::read_guide_picture(builder.bytes(), 2);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), (AssetError::Lz77{formats::Lz77Error::BadMagic{0xFF}}));
  // A pointer to the image's very end names no block: nothing, not an error.
  builder.write_pointer(picture_offsets::kPictureBTiles + 24, builder.size());
  const auto at_end = extraction::read_guide_picture(builder.bytes(), 2);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(*at_end, std::nullopt);

  // Tables low in the image, which ends inside the shared map.
  std::vector<std::uint8_t> rom(picture_offsets::kGuideMap + 511, 0);
  const auto put = [&rom](std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), rom.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  const auto put_pointer = [&put](std::size_t offset, std::size_t target) {
    // Little-endian ROM pointer: offset plus 0x08000000, written low byte first.
    const auto v = static_cast<std::uint32_t>(0x08000000 + target);
    put(offset, std::array{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
  };
  put(0x300000, romkit::lz77_compress(romkit::numbered_tiles8(2)));
  put(0x301000, romkit::lz77_compress(std::vector<std::uint8_t>(8, 3)));
  put_pointer(0x1000, 0x300000);
  put_pointer(0x2000, 0x301000);
  // The tile table at 0x1000 and the colour table at 0x2000 are given explicitly, with index 0;
  // the error text names the image size.
  const auto short_map = extraction::read_guide_picture_at(rom, 0x1000, 0x2000, 0);
  ASSERT_FALSE(short_map);
  EXPECT_EQ(fmt::format("{}", short_map.error()),
            fmt::format("ROM of {} bytes is too short for the guide picture map", rom.size()));
}

// The palette address picks the first colour as (address - 0x05000000) / 2, rounded down, and
// keeps only the colours up to 256. Traced: +510 gives start 255 and 1 of the 300 colours, +511
// rounds to the same, +512 gives start 256 with none, +514 or an address below 0x05000000 gives no
// picture.
TEST(CrawlPicture, PaletteAddressChoosesTheStart) {
  struct Case {
    std::uint32_t address;
    bool found;
    std::size_t start;
    std::size_t colours;  // of 300 in the block
  };
  const Case cases[] = {
      {0x05000000, true, 0, 256},       {0x05000000 + 510, true, 255, 1}, {0x05000000 + 511, true, 255, 1},
      {0x05000000 + 512, true, 256, 0}, {0x05000000 + 513, true, 256, 0}, {0x05000000 + 514, false, 0, 0},
      {0x04FFFFFE, false, 0, 0},
  };
  for (const auto& c : cases) {
    RomBuilder builder = plain_builder();
    romkit::place_picture_record(builder, picture_offsets::kPictureATiles, picture_offsets::kPictureAColours,
                                 {53, romkit::numbered_tiles8(3), std::vector<std::uint16_t>(300, 9), c.address});
    const auto crawl = extraction::read_crawl_picture(builder.bytes(), 53);
    ASSERT_EQ(crawl.has_value(), c.found) << std::hex << c.address;
    if (!crawl) continue;
    EXPECT_EQ(crawl->start, c.start);
    EXPECT_EQ(crawl->colours.size(), c.colours);
    EXPECT_EQ(crawl->tiles.count(), 3u);
  }
}

TEST(CrawlSequence, EndsAtTheMarkerOrGivesNothing) {
  RomBuilder empty = plain_builder();
  // A marker as the first byte gives an empty sequence, which still counts as found.
  empty.place(picture_offsets::kCrawlSequence, std::array<std::uint8_t, 1>{0xFF});
  EXPECT_EQ(extraction::read_crawl_sequence(empty.bytes()), std::vector<extraction::CrawlStep>{});

  // No marker before the image's end: nothing.
  RomBuilder builder = plain_builder();
  // The cut lands a little way into the sequence, before any marker, and the 100-byte image ends
  // before the sequence starts: both give nothing.
  const auto unterminated = truncated(builder.bytes(), picture_offsets::kCrawlSequence + 28 * 3 + 10);
  EXPECT_EQ(extraction::read_crawl_sequence(unterminated), std::nullopt);
  EXPECT_EQ(extraction::read_crawl_sequence(truncated(builder.bytes(), 100)), std::nullopt);
}

// The 36 tiles of 8 x 8 fill a 48 x 48 picture in four blocks: tiles 0..15 as a 4 x 4 square top
// left, 16..23 as 4 x 2 below it, 24..31 as 2 x 4 to its right, 32..35 as 2 x 2 bottom right. Tile
// 20, for example, is k = 4 of the second loop and lands at column 0, row 5.
TEST(Portraits, LayOutThirtySixTilesInFourPlacements) {
  const auto f = romkit::pictures_fixture();
  // Tile k of the block lands at tile (column, row) of the 6 x 6 picture.
  std::vector<std::pair<std::size_t, std::size_t>> where;
  for (std::size_t k = 0; k < 16; ++k) where.emplace_back(k % 4, k / 4);
  for (std::size_t k = 0; k < 8; ++k) where.emplace_back(k % 4, 4 + k / 4);
  for (std::size_t k = 0; k < 8; ++k) where.emplace_back(4 + k % 2, k / 2);
  for (std::size_t k = 0; k < 4; ++k) where.emplace_back(4 + k % 2, 4 + k / 2);

  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (const auto& record : f.portraits) {
      const auto portrait = extraction::read_portrait(rom, record.character, record.variant);
      ASSERT_TRUE(portrait) << int{record.character} << "/" << int{record.variant};
      EXPECT_EQ(portrait->palette, as_palette(record.colours));
      ASSERT_EQ(portrait->picture.width, 48u);
      ASSERT_EQ(portrait->picture.height, 48u);
      for (std::size_t k = 0; k < 36; ++k) {
        for (std::size_t i = 0; i < 64; ++i) {
          // Within a tile, pixel i runs row by row: column i % 8, row i / 8.
          const std::size_t x = where[k].first * 8 + i % 8;
          const std::size_t y = where[k].second * 8 + i / 8;
          ASSERT_EQ(portrait->picture.pixels[y * 48 + x], record.tiles[k][i]) << "tile " << k;
        }
      }
    }
  }
}

TEST(Portraits, MissingOrBrokenRecordsGiveNothing) {
  const auto rom = romkit::make_fixture_rom();
  struct Case {
    std::uint8_t character;
    std::uint8_t variant;
  };
  // None of these character and variant pairs has a readable record in the fixture, including the
  // out-of-range 87 and 255.
  for (const Case c : {Case{86, 9}, Case{0, 9}, Case{87, 0}, Case{255, 255}, Case{1, 0}}) {
    EXPECT_EQ(extraction::read_portrait(rom, c.character, c.variant), std::nullopt)
        << int{c.character} << "/" << int{c.variant};
  }

  // Records are 16 bytes apart, nine per character, so character 1 variant 0 and character 0
  // variant 9 reach the same record; only the first is accepted.
  const std::size_t record = picture_offsets::kPortraits + 16 * 9;  // character 1, variant 0
  struct Broken {
    const char* name;
    std::uint32_t tiles;
    std::uint32_t palette;
  };
  RomBuilder builder = plain_builder();
  // 36 tiles of 32 bytes, two 4-bit pixels a byte with the low nibble first, so each 0x21 gives
  // pixels 1 then 2; the palette needs 32 bytes, and 31 is too short.
  const std::size_t good_tiles = builder.add(romkit::lz77_compress(std::vector<std::uint8_t>(36 * 32, 0x21)));
  const std::size_t good_palette = builder.add(romkit::lz77_compress(std::vector<std::uint8_t>(32, 0x10)));
  const std::size_t short_palette = builder.add(romkit::lz77_compress(std::vector<std::uint8_t>(31, 0x10)));
  const std::size_t broken = romkit::add_broken_block(builder);
  const auto rom_pointer = [](std::size_t offset) { return static_cast<std::uint32_t>(0x08000000 + offset); };
  const Broken cases[] = {
      {"first word 0 (second pointer is garbage)", 0, 1},
      {"tiles not a ROM pointer", 0x02000000, rom_pointer(good_palette)},
      {"palette not a ROM pointer", rom_pointer(good_tiles), 0x07FFFFFF},
      {"tiles past the image", 0x09FFFFFF, rom_pointer(good_palette)},
      {"broken tiles", rom_pointer(broken), rom_pointer(good_palette)},
      {"broken palette", rom_pointer(good_tiles), rom_pointer(broken)},
      {"palette of 31 bytes", rom_pointer(good_tiles), rom_pointer(short_palette)},
  };
  builder.write_u32(record, rom_pointer(good_tiles));
  builder.write_u32(record + 4, rom_pointer(good_palette));
  // The good record must read before the cases below overwrite both of its words.
  const auto good = extraction::read_portrait(builder.bytes(), 1, 0);
  ASSERT_TRUE(good);
  EXPECT_EQ(extraction::read_portrait(builder.bytes(), 0, 9), std::nullopt);  // the same record, by variant 9
  EXPECT_EQ(good->picture.pixels[0], 1);
  EXPECT_EQ(good->picture.pixels[1], 2);
  for (const auto& c : cases) {
    builder.write_u32(record, c.tiles);
    builder.write_u32(record + 4, c.palette);
    EXPECT_EQ(extraction::read_portrait(builder.bytes(), 1, 0), std::nullopt) << c.name;
  }
  // The image ends inside the record's second word.
  EXPECT_EQ(extraction::read_portrait(truncated(builder.bytes(), record + 7), 1, 0), std::nullopt);
}

// Every reader runs on images cut at many lengths; only the portrait's result is checked, the
// others need only return without reading past the end.
TEST(PictureTables, TruncatedImagesAreNeverReadPastTheirEnd) {
  for (const auto revision : kRevisions) {
    // The pictures alone, so that the portrait's blocks are the last payloads.
    RomBuilder builder(revision);
    builder.write_header();
    romkit::add_pictures_fixture(builder);
    const std::size_t payloads = romkit::kDefaultRomSize;  // every payload lies after this
    // Guarantees the payloads extend well past kDefaultRomSize, so the cuts at payloads + 1 and +
    // 5000 land inside them.
    ASSERT_GT(builder.size(), payloads + 5000);
    ASSERT_TRUE(extraction::read_portrait(builder.bytes(), 86, 8));
    // The lengths cover an empty image, one ending before the tables, ones ending inside each
    // table, and cuts through the payloads up to one byte short.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{200}, builder.offset_for(picture_offsets::kGuideMap) + 100,
          builder.offset_for(picture_offsets::kPortraits) + 3, builder.offset_for(picture_offsets::kCrawlSequence) + 30,
          builder.offset_for(picture_offsets::kPictureAColours) + 2, payloads + 1, payloads + 5000,
          builder.size() - 1}) {
      const auto rom = truncated(builder.bytes(), length);
      (void)extraction::read_picture_a(rom, 0);
      (void)extraction::read_picture_b(rom, 0);
      (void)extraction::read_guide_picture(rom, 0);
      (void)extraction::read_vorak_guide_picture(rom, 3);
      (void)extraction::read_crawl_picture(rom, 53);
      (void)extraction::read_crawl_sequence(rom);
      // Its blocks are the last payloads: any cut loses them.
      EXPECT_EQ(extraction::read_portrait(rom, 86, 8), std::nullopt) << length;
    }
  }
}

}  // namespace
