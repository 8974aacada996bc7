/*
 * Checks extraction::read_scene and Scene's cell queries. read_scene runs over the romkit world
 * fixture in each revision, over one record laid out byte by byte, and over fixture images with a
 * single field broken, each of which must give a particular SceneError. The Cells tests build
 * Scene values directly through row_of_cells to pin each word's answers, coordinates outside the
 * grid and with_cell_size. literal_block lets hand-written records hold LZ77 blocks without a
 * compressor.
 */
#include "extraction/scenes.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using extraction::Scene;
using extraction::SceneError;
using formats::Lz77Error;
using romkit::RomBuilder;
using namespace extraction_test;
namespace world_offsets = romkit::world_offsets;

// An LZ77 block of literals only: a zero flag byte before every eight bytes.
std::vector<std::uint8_t> literal_block(std::span<const std::uint8_t> plain) {
  // The header is 0x10 and the plain size as three little-endian bytes: 32 plain bytes give 10 20
  // 00 00, then four groups of one flag byte and eight literals.
  std::vector<std::uint8_t> block{0x10, static_cast<std::uint8_t>(plain.size()),
                                  static_cast<std::uint8_t>(plain.size() >> 8),
                                  static_cast<std::uint8_t>(plain.size() >> 16)};
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i % 8 == 0) block.push_back(0x00);
    block.push_back(plain[i]);
  }
  return block;
}

// A scene of one row of 2 x 2-tile cells holding `words`.
Scene row_of_cells(std::vector<std::uint16_t> words) {
  Scene scene;
  // Sizes are in tiles, two per cell each way, so nine words make an 18 x 2 map: a 9 x 1 grid at
  // cell size 2.
  scene.map.width = 2 * words.size();
  scene.map.height = 2;
  scene.cells = std::move(words);
  return scene;
}

TEST(Scenes, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::world_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = romkit::make_fixture_rom(revision);
    for (const auto& s : f.scenes) {
      SCOPED_TRACE(s.n);
      const auto scene = extraction::read_scene(rom, s.n);
      ASSERT_TRUE(scene) << fmt::format("{}", scene.error());
      EXPECT_EQ(scene->tiles, as_tiles(s.tiles));
      std::vector<formats::Bgr555Palette> palettes;
      for (const auto& bank : s.palettes) palettes.push_back(as_palette(bank));
      EXPECT_EQ(scene->palettes, palettes);
      EXPECT_EQ(scene->map, (formats::TileMap{s.map, s.width, s.height}));
      EXPECT_EQ(scene->map32, (formats::TileMap{s.map32, 32, 32}));
      // The stored words past the grid are dropped.
      EXPECT_EQ(scene->cells, std::vector<std::uint16_t>(s.cells.begin(),
                                                         s.cells.begin() + static_cast<std::ptrdiff_t>(s.grid_cells)));
      EXPECT_EQ(scene->cell_size, 2u);
    }
    // The town: a sign's wall event, a door's floor event, a doorstep that is both floor and front.
    const auto town = extraction::read_scene(rom, 0);
    ASSERT_TRUE(town);
    EXPECT_EQ(town->wall_event(7, 4), 0x12);
    EXPECT_EQ(town->floor_event(3, 6), 3);
    EXPECT_EQ(town->front_event(8, 8), 5);
    // A counter alone does not block: (4, 7) lacks the 0x8000 bit that (8, 7) has, like the 0x2000
    // and 0xA000 words of the Cells table.
    EXPECT_TRUE(town->is_counter(4, 7));
    EXPECT_FALSE(town->is_blocked(4, 7));
    EXPECT_TRUE(town->is_blocked(8, 7));  // a counter with the blocked bit
    // The cave shows the town with cells of 4 tiles.
    EXPECT_EQ(town->with_cell_size(4).cells.size(), 35u);
  }
}

// Scene 204, whose record lies at 0x1E83CC, written byte by byte: 4 x 2 tiles, one palette bank,
// one tile, and three stored cell words of which the 2 x 1 grid keeps two.
TEST(Scenes, RecordWrittenByHand) {
  HandImage rom(0x1EA000);
  std::vector<std::uint8_t> palette(32);
  // Palette byte i is i, so colour 1 is bytes 2 and 3 read little-endian, 0x0302; tile byte 0x43
  // holds pixel 0 in its low nibble (3) and pixel 1 in its high nibble (4).
  for (std::size_t i = 0; i < 32; ++i) palette[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::uint8_t> tile(32, 0x43);
  // Eight little-endian words make the 4 x 2 map; the cell bytes make 0xC012, 0x4805 and 0x2000,
  // of which the 2 x 1 grid keeps two.
  const std::vector<std::uint8_t> map{0x01, 0x00, 0x02, 0x10, 0x03, 0x20, 0x04, 0x30,
                                      0x05, 0x04, 0x06, 0x08, 0x07, 0x0C, 0x08, 0xF0};
  const std::vector<std::uint8_t> cells{0x12, 0xC0, 0x05, 0x48, 0x00, 0x20};
  rom.put(0x1E9000, literal_block(palette));
  rom.put(0x1E9100, literal_block(tile));
  rom.put(0x1E9200, literal_block(map));
  rom.put(0x1E9300, literal_block(cells));
  // map32 is 2,048 raw bytes, not an LZ77 block: 1,024 words for a 32 x 32 map.
  for (std::size_t i = 0; i < 1024; ++i) rom.u16(0x1E9400 + 2 * i, static_cast<std::uint16_t>(0x5000 + i));
  // The 24-byte record holds pointers to palette, tiles, map, cells and map32 at +0 to +16, then
  // width and height in tiles. Record 204 starts 204 x 24 = 0x1320 bytes into its table, as
  // 0x1E82B4 - 0x1E6F94 also shows.
  rom.pointer(0x1E83CC, 0x1E9000)
      .pointer(0x1E83D0, 0x1E9100)
      .pointer(0x1E83D4, 0x1E9200)
      .pointer(0x1E83D8, 0x1E9300)
      .pointer(0x1E83DC, 0x1E9400)
      .u16(0x1E83E0, 4)
      .u16(0x1E83E2, 2);

  const auto scene = extraction::read_scene(rom, 204);
  ASSERT_TRUE(scene) << fmt::format("{}", scene.error());
  ASSERT_EQ(scene->palettes.size(), 1u);
  EXPECT_EQ(scene->palettes[0].colors[1], 0x0302);
  ASSERT_EQ(scene->tiles.size(), 1u);
  EXPECT_EQ(scene->tiles[0].pixels[0], 3);
  EXPECT_EQ(scene->tiles[0].pixels[1], 4);
  EXPECT_EQ(scene->map, (formats::TileMap{{0x0001, 0x1002, 0x2003, 0x3004, 0x0405, 0x0806, 0x0C07, 0xF008}, 4, 2}));
  EXPECT_EQ(scene->map32.entries[1023], 0x5000 + 1023);
  EXPECT_EQ(scene->cells, (std::vector<std::uint16_t>{0xC012, 0x4805}));
  EXPECT_EQ(scene->wall_event(0, 0), 0x12);
  EXPECT_EQ(scene->front_event(1, 0), 5);

  // Revision 0 keeps the table at 0x1E6F94: scene 204 at 0x1E82B4.
  HandImage old_rom = rom;
  // The pointers move with the record but still name the same blocks, so both revisions must give
  // equal scenes.
  old_rom.revision0().move(0x1E83CC, 0x1E82B4, 24);
  const auto old_scene = extraction::read_scene(old_rom, 204);
  ASSERT_TRUE(old_scene) << fmt::format("{}", old_scene.error());
  EXPECT_EQ(*old_scene, *scene);
}

TEST(Scenes, ErrorsShowTheirTexts) {
  struct Case {
    SceneError error;
    const char* text;
    const char* debug;
  };
  const Case cases[] = {
      {SceneError::NoSuchScene{205}, "no scene 205; the table has 205", "NoSuchScene { index: 205 }"},
      {SceneError::TooShort{4096, 3}, "ROM of 4096 bytes is too short for scene 3", "TooShort { len: 4096, index: 3 }"},
      {SceneError::Lz77{Lz77Error::BadMagic{0xFF}}, "block starts with 0xff, expected 0x10",
       "Lz77(BadMagic { actual: 255 })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
    EXPECT_EQ(extraction::debug_string(c.error), c.debug);
  }
  EXPECT_EQ(extraction::read_scene(fixture_builder().bytes(), 205).error(), (SceneError::NoSuchScene{205}));
}

TEST(Scenes, BrokenRecordsGiveTheirErrors) {
  const std::size_t len = fixture_builder().size();
  const std::size_t record = world_offsets::kSceneTable;  // scene 0
  struct Case {
    const char* name;
    std::function<void(RomBuilder&)> breakage;
    std::function<bool(const SceneError&)> expected;
  };
  // Cases that only overwrite a field keep the length at len; those that append a block lengthen
  // the image, so they check just the error's kind.
  const auto too_short = [len](const SceneError& e) { return e == SceneError{SceneError::TooShort{len, 0}}; };
  const auto lz77 = [](const SceneError& e) { return std::holds_alternative<SceneError::Lz77>(e.kind); };
  // A pointer equal to the length still counts as inside: the palette at len fails in LZ77
  // decoding, while len + 1 is a short image. map32 at len - 2047 has one of its 2,048 bytes cut
  // off.
  const Case cases[] = {
      {"map32 pointer below ROM space", [&](RomBuilder& b) { b.write_u32(record + 16, 0x07FFFFFF); }, too_short},
      {"map32 past the image's end", [&](RomBuilder& b) { b.write_pointer(record + 16, len - 2047); }, too_short},
      {"palette pointer past the image's end", [&](RomBuilder& b) { b.write_pointer(record, len + 1); }, too_short},
      {"palette block at the image's end", [&](RomBuilder& b) { b.write_pointer(record, len); }, lz77},
      {"broken tile block", [&](RomBuilder& b) { b.write_pointer(record + 4, romkit::add_broken_block(b)); }, lz77},
      {"tile pointer below ROM space", [&](RomBuilder& b) { b.write_u32(record + 4, 0); }, too_short},
      {"map block too short for 30 x 20",
       [&](RomBuilder& b) {
         // 600 map words need 1,200 bytes; 1,199 bytes decompress without error yet are too short.
         b.write_pointer(record + 8, b.add(romkit::lz77_compress(std::vector<std::uint8_t>(1199, 1))));
       },
       [](const SceneError& e) { return std::holds_alternative<SceneError::TooShort>(e.kind); }},
      {"cell pointer past the image's end", [&](RomBuilder& b) { b.write_pointer(record + 12, len + 4); }, too_short},
      {"broken cell block", [&](RomBuilder& b) { b.write_pointer(record + 12, romkit::add_broken_block(b)); }, lz77},
  };
  for (const auto& c : cases) {
    RomBuilder builder = fixture_builder();
    c.breakage(builder);
    const auto scene = extraction::read_scene(builder.bytes(), 0);
    ASSERT_FALSE(scene) << c.name;
    EXPECT_TRUE(c.expected(scene.error())) << c.name << ": " << extraction::debug_string(scene.error());
  }

  // An odd last byte of the cell block is ignored; a short block keeps fewer words.
  RomBuilder builder = fixture_builder();
  // Five bytes make the words 1 and 2, and the odd byte 3 is dropped; two words are fewer than the
  // 150-cell grid but are kept, not refused.
  builder.write_pointer(record + 12, builder.add(romkit::lz77_compress(std::vector<std::uint8_t>{1, 0, 2, 0, 3})));
  EXPECT_EQ(extraction::read_scene(builder.bytes(), 0)->cells, (std::vector<std::uint16_t>{1, 2}));
  // The record itself past the image's end.
  const auto cut = truncated(fixture_builder().bytes(), record + 23);
  EXPECT_EQ(extraction::read_scene(cut, 0).error(), (SceneError::TooShort{cut.size(), 0}));
}

TEST(Cells, WordsAnswerTheirTests) {
  struct Case {
    std::uint16_t word;
    std::optional<std::uint8_t> wall;
    std::optional<std::uint8_t> floor;
    std::optional<std::uint8_t> front;
    bool blocked;
    bool counter;
  };
  // The cases show the layout: 0x8000 blocks, 0x2000 marks a counter, and 0xC000 gives a wall
  // event. 0x4000 without 0x8000 gives a floor event, and 0x0800 adds a front event only beside a
  // floor event; each event here is the low byte.
  const Case cases[] = {
      {0xC012, 0x12, std::nullopt, std::nullopt, true, false},
      {0x4805, std::nullopt, 5, 5, false, false},
      {0x4005, std::nullopt, 5, std::nullopt, false, false},
      {0x8000, std::nullopt, std::nullopt, std::nullopt, true, false},
      {0x2000, std::nullopt, std::nullopt, std::nullopt, false, true},
      {0xA000, std::nullopt, std::nullopt, std::nullopt, true, true},
      {0xC805, 5, std::nullopt, std::nullopt, true, false},
      {0x6803, std::nullopt, 3, 3, false, true},
      {0x0812, std::nullopt, std::nullopt, std::nullopt, false, false},
  };
  std::vector<std::uint16_t> words;
  for (const auto& c : cases) words.push_back(c.word);
  const Scene scene = row_of_cells(words);
  for (std::size_t column = 0; column < words.size(); ++column) {
    const auto& c = cases[column];
    SCOPED_TRACE(fmt::format("{:#06x}", c.word));
    EXPECT_EQ(scene.cell(column, 0), c.word);
    EXPECT_EQ(scene.wall_event(column, 0), c.wall);
    EXPECT_EQ(scene.floor_event(column, 0), c.floor);
    EXPECT_EQ(scene.front_event(column, 0), c.front);
    EXPECT_EQ(scene.is_blocked(column, 0), c.blocked);
    EXPECT_EQ(scene.is_counter(column, 0), c.counter);
  }
}

TEST(Cells, OutsideTheGrid) {
  // 2 x 1 cells, but four stored words: index 2 lies inside the words yet outside the grid.
  Scene scene = row_of_cells({0x2000, 0x2000, 0x4007, 0x2000});
  scene.map.width = 4;
  EXPECT_EQ(scene.cell(2, 0), std::nullopt);  // column 2 of 2
  EXPECT_FALSE(scene.is_counter(2, 0));
  EXPECT_TRUE(scene.is_blocked(2, 0));
  // Row 1 is past the grid's one row, though its index (2) names a stored word.
  EXPECT_EQ(scene.cell(0, 1), 0x4007);
  EXPECT_EQ(scene.floor_event(0, 1), 7);
  // Row 1 names a stored word yet still counts as blocked, since it lies outside the grid's single
  // row.
  EXPECT_TRUE(scene.is_blocked(0, 1));
  EXPECT_EQ(scene.cell(0, SIZE_MAX), std::nullopt);
  EXPECT_TRUE(scene.is_blocked(1, SIZE_MAX));
  // A cell size of 0 counts as 1.
  scene.cell_size = 0;
  // With cell size 1 the four tiles across are four columns, so (3, 0) is word 3, which size 2 put
  // outside the grid.
  EXPECT_EQ(scene.cell(3, 0), 0x2000);
}

TEST(Cells, WithCellSizeCutsButNeverLengthens) {
  Scene scene;
  scene.map.width = 30;
  scene.map.height = 20;
  scene.cells.assign(150, 0x8000);
  struct Case {
    std::size_t size;
    std::size_t cell_size;
    std::size_t cells;
  };
  // The result keeps the fewer of the stored words and columns x rows. A size of 4 gives 7 x 5 =
  // 35, while 1 would want 30 x 20 = 600 and so keeps 150. A size of 31 is wider than the map and
  // leaves no columns, and 0 is treated as 1.
  for (const Case c : {Case{2, 2, 150}, Case{1, 1, 150}, Case{0, 1, 150}, Case{4, 4, 35}, Case{31, 31, 0}}) {
    const Scene resized = scene.with_cell_size(c.size);
    EXPECT_EQ(resized.cell_size, c.cell_size) << c.size;
    EXPECT_EQ(resized.cells.size(), c.cells) << c.size;
  }
  EXPECT_EQ(scene.with_cell_size(4).columns(), 7u);
  EXPECT_EQ(scene.with_cell_size(4).rows(), 5u);
}

}  // namespace
