/*
 * Generates pictures and tables with visible structure and writes them into a RomBuilder image:
 * numbered tiles, banded and striped 8-bit tiles, gradients, logo and wallpaper maps, kana cells,
 * crawl steps, portraits, levels and rewards. pictures_fixture() builds everything in memory, and
 * add_pictures_fixture() encodes each piece and places it at its picture_offsets location. The
 * encodings are tiles, palettes, tile maps or little-endian words, and place_lz77 compresses some
 * of them. place_picture_record, place_portrait and place_crawl_sequence fill fixed-stride record
 * tables, and place_picture_record is also used by the menu fixture. Numbered tiles show each
 * tile's index modulo 16 as a hex digit.
 */
#include "romkit/pictures.hpp"

#include <algorithm>

#include "romkit/window_skin.hpp"

namespace romkit {
namespace {

// 3 x 5 glyphs, top row first, three bits a row with the left pixel highest.
constexpr std::array<std::uint16_t, 16> kHexGlyphs{
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7292,
    0x7BEF, 0x7BCF, 0x2BED, 0x6BAE, 0x3923, 0x6B6E, 0x79E7, 0x79E4,
};
constexpr std::uint16_t kGlyphL = 0x4927;
constexpr std::uint16_t kGlyphO = 0x7B6F;
constexpr std::uint16_t kGlyphG = 0x796F;

// Pixel (x, y) is bit 14 - (3y + x): (0, 0) tests bit 14 and (2, 4) tests bit 0, so x must stay
// below 3 and y below 5.
constexpr bool glyph_pixel(std::uint16_t glyph, std::size_t x, std::size_t y) {
  return (static_cast<unsigned>(glyph) >> (14 - (y * 3 + x)) & 1u) != 0;
}

std::vector<std::uint8_t> words_le(std::span<const std::uint16_t> words) { return encode_tile_map(words); }

// The scrolling text's picture: 32 x 16 tiles (256 x 128 pixels) in colours 64 to 79 (where its
// palette lies), slanting bands with a bright post every 32 columns, so that its drift shows.
std::vector<std::uint8_t> crawl_tiles8() {
  constexpr std::size_t kColumns = 32;
  constexpr std::size_t kRows = 16;
  std::vector<std::uint8_t> out(kColumns * kRows * 64);
  for (std::size_t tile = 0; tile < kColumns * kRows; ++tile) {
    for (std::size_t py = 0; py < 8; ++py) {
      for (std::size_t px = 0; px < 8; ++px) {
        const std::size_t x = (tile % kColumns) * 8 + px;
        const std::size_t y = (tile / kColumns) * 8 + py;
        const std::size_t shade = x % 32 < 2 ? 15 : (y / 8 + x / 32) % 12;
        out[tile * 64 + py * 8 + px] = static_cast<std::uint8_t>(64 + shade);
      }
    }
  }
  return out;
}

// Low byte first.
std::vector<std::uint8_t> u32_le(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// Across the 16 entries the first argument rises 0 to 30 in steps of 2 and the third falls 31 to
// 1. The second starts at seed * 5 and is wrapped into 0..31 by & 31.
Bank gradient_bank(unsigned seed) {
  Bank bank{};
  for (unsigned j = 0; j < 16; ++j) bank[j] = bgr555(j * 2, (seed * 5 + j) & 31u, 31 - j * 2);
  return bank;
}

// Border, background and digit colours (1, 2, 3) far apart, so numbered tiles read well.
Bank contrast_bank(unsigned seed) {
  Bank bank = gradient_bank(seed);
  bank[1] = bgr555(31, 31, 31);
  bank[2] = bgr555(seed % 16, 4, 12 + seed % 16);
  bank[3] = bgr555(31, 26, 0);
  return bank;
}

// For entry k, the first two arguments rise by 1 and 3 from seed, and the third falls from 31,
// restarting every 32 entries.
std::vector<std::uint16_t> gradient_words(std::size_t count, unsigned seed) {
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto k = static_cast<unsigned>(i);
    words[i] = bgr555(k + seed, k * 3 + seed, 31 - k % 32);
  }
  return words;
}

void place_lz77(RomBuilder& builder, std::size_t offset, std::span<const std::uint8_t> plain) {
  builder.place(offset, lz77_compress(plain));
}

std::vector<std::uint8_t> tiles_bytes(std::span<const TilePixels> tiles) { return encode_tiles(tiles); }

// `count` 8bpp tiles of diagonal stripes in colour 1 + k % 63, colour 0 between them.
std::vector<std::uint8_t> striped_tiles8(std::size_t count) {
  std::vector<std::uint8_t> out(64 * count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t p = 0; p < 64; ++p) {
      if ((p % 8 + p / 8 + k) % 8 < 3) out[64 * k + p] = static_cast<std::uint8_t>(1 + k % 63);
    }
  }
  return out;
}

}  // namespace

// Each tile has a frame of value 1 and an inside of 2, with the hex digit of k & 15 drawn in value
// 3 in the box at x 2-4, y 1-5. Tile 17 therefore shows 1 again.
std::vector<TilePixels> numbered_tiles(std::size_t count) {
  std::vector<TilePixels> tiles(count);
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t y = 0; y < 8; ++y) {
      for (std::size_t x = 0; x < 8; ++x) {
        std::uint8_t v = (x == 0 || y == 0 || x == 7 || y == 7) ? 1 : 2;
        if (x >= 2 && x < 5 && y >= 1 && y < 6 && glyph_pixel(kHexGlyphs[k & 15], x - 2, y - 1)) v = 3;
        tiles[k][y * 8 + x] = v;
      }
    }
  }
  return tiles;
}

// The 8-bit variant has no frame: the background is 1 + k % 63 (1..63) and digit pixels are 0x40,
// so tile 64 has background 2 and digit 0.
std::vector<std::uint8_t> numbered_tiles8(std::size_t count) {
  std::vector<std::uint8_t> bytes(count * 64);
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t y = 0; y < 8; ++y) {
      for (std::size_t x = 0; x < 8; ++x) {
        auto v = static_cast<std::uint8_t>(1 + k % 63);
        if (x >= 2 && x < 5 && y >= 1 && y < 6 && glyph_pixel(kHexGlyphs[k & 15], x - 2, y - 1)) v = 0x40;
        bytes[k * 64 + y * 8 + x] = v;
      }
    }
  }
  return bytes;
}

PicturesFixture pictures_fixture() {
  PicturesFixture f;

  f.window_skin_tiles = window_skin_tiles();
  f.window_skin_colours = window_skin_colours();

  // Logo: tile 0 empty, 1 solid, 2 checker, 3 a triangle (so its flips show).
  f.logo_tiles8.assign(4 * 64, 0);
  for (std::size_t i = 0; i < 64; ++i) {
    const std::size_t x = i % 8;
    const std::size_t y = i / 8;
    f.logo_tiles8[64 + i] = 1;
    f.logo_tiles8[128 + i] = static_cast<std::uint8_t>((x + y) % 2 == 0 ? 2 : 3);
    f.logo_tiles8[192 + i] = static_cast<std::uint8_t>(x <= y ? 4 : 5);
  }
  // The 30 x 20 map is tile 0, framed with tile 3. The top and bottom rows take the corners, the
  // side columns cover only rows 1 to 18, and each edge passes a different pair of flags to
  // map_entry.
  f.logo_map.assign(30 * 20, map_entry(0));
  for (std::size_t c = 0; c < 30; ++c) {
    f.logo_map[c] = map_entry(3);
    f.logo_map[19 * 30 + c] = map_entry(3, false, true);
  }
  for (std::size_t r = 1; r < 19; ++r) {
    f.logo_map[r * 30] = map_entry(3, true, false);
    f.logo_map[r * 30 + 29] = map_entry(3, true, true);
  }
  // Letters sit 4 columns apart from column 7, in rows 7 to 11, with one tile-1 cell per set glyph
  // pixel. The cell down and right of a pixel becomes tile 2 only while it is still blank, so a
  // later pixel overwrites that shadow but a shadow never covers a letter. The farthest shadow,
  // column 22 and row 12, stays inside the map.
  const std::array<std::uint16_t, 4> word{kGlyphL, kGlyphO, kGlyphG, kGlyphO};
  for (std::size_t letter = 0; letter < word.size(); ++letter) {
    for (std::size_t y = 0; y < 5; ++y) {
      for (std::size_t x = 0; x < 3; ++x) {
        const std::size_t c = 7 + letter * 4 + x;
        const std::size_t r = 7 + y;
        if (glyph_pixel(word[letter], x, y)) {
          f.logo_map[r * 30 + c] = map_entry(1);
          if (f.logo_map[(r + 1) * 30 + c + 1] == map_entry(0)) f.logo_map[(r + 1) * 30 + c + 1] = map_entry(2);
        }
      }
    }
  }
  // Entries 0 to 5 line up with the tile values used above, and entries 6 to 15 have three equal
  // arguments.
  f.logo_colours = {bgr555(2, 2, 10), bgr555(31, 31, 31), bgr555(16, 16, 16),
                    bgr555(8, 8, 8),  bgr555(31, 4, 4),   bgr555(31, 20, 0)};
  for (unsigned j = 6; j < 16; ++j) f.logo_colours[j] = bgr555(j, j, j);

  f.title_tiles = numbered_tiles(8);
  f.title_tiles_b = numbered_tiles(3);
  f.title_picture8.resize(600 * 64);
  // Tile k is a single colour: with column k % 30 and row k / 30 it is 16 + ((column + row) * 5) %
  // 224, within 16..239. Tile 31 gets 26.
  for (std::size_t k = 0; k < 600; ++k) {
    const auto band = static_cast<std::uint8_t>(16 + ((k % 30 + k / 30) * 5) % 224);
    std::fill_n(f.title_picture8.begin() + static_cast<std::ptrdiff_t>(k * 64), 64, band);
  }
  for (unsigned i = 0; i < 15; ++i) f.title_palettes[i] = contrast_bank(i);
  for (std::size_t i = 0; i < 36; ++i) f.title_skip_strip[i] = static_cast<std::uint8_t>(0xA0 + i);
  // Pieces 0x10, 0x20, a close, a close, 0x104, a close, then ordinary entries to the end (dropped).
  for (std::size_t i = 0; i < 64; ++i) {
    // Each 4-byte entry is a little-endian 16-bit value followed by 0xEE, 0xDD; ordinary entry i
    // is 0x200 + 4i, so entry 6 is 0x218.
    std::uint16_t value = static_cast<std::uint16_t>(0x200 + 4 * i);
    const std::array<std::uint16_t, 6> head{0x0010, 0x0020, 0x0003, 0x0007, 0x0104, 0x00FF};
    if (i < head.size()) value = head[i];
    f.title_intro_bytes[4 * i] = static_cast<std::uint8_t>(value);
    f.title_intro_bytes[4 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    f.title_intro_bytes[4 * i + 2] = 0xEE;
    f.title_intro_bytes[4 * i + 3] = 0xDD;
  }
  // The grouping of those pieces: each close ends a group, so the two closes in a row give an
  // empty middle group, and nothing after the last close is kept.
  f.title_intro_groups = {{0x0010, 0x0020}, {}, {0x0104}};

  // The name-entry picture: 16 x 16 tiles of diagonal bands in colours 64 to 127, the part of the
  // screen's palette that the picture's own 64 colours fill.
  f.name_entry_picture8.resize(256 * 64);
  for (std::size_t k = 0; k < 256; ++k) {
    for (std::size_t p = 0; p < 64; ++p) {
      const std::size_t x = (k % 16) * 8 + p % 8;
      const std::size_t y = (k / 16) * 8 + p / 8;
      // x + y tops out at 254, so (x + y) / 4 reaches 63 and colours climb to 127 without
      // wrapping; x 10, y 6 gives 68.
      f.name_entry_picture8[k * 64 + p] = static_cast<std::uint8_t>(64 + (x + y) / 4 % 64);
    }
  }
  f.name_entry_colours = gradient_words(64, 3);
  // Sprites 0 and 2 are numbered tiles on contrast banks; sprite 1 is a single tile of value 5 on
  // a gradient bank.
  f.name_entry_sprites[0] = {numbered_tiles(2), contrast_bank(20)};
  TilePixels plain{};
  plain.fill(5);
  f.name_entry_sprites[1] = {{plain}, gradient_bank(21)};
  f.name_entry_sprites[2] = {numbered_tiles(3), contrast_bank(22)};

  // Kana: hiragana, katakana, full-width digits and capitals, then full-width spaces; the last row
  // ends with a half-width katakana, an ASCII lead byte, an invalid code and two zero bytes.
  std::size_t cell = 0;
  // Fills kana_cells and kana_characters in step, keeping cell i's Shift JIS code paired with its
  // character.
  auto add_kana = [&](std::uint16_t code, char32_t character) {
    f.kana_cells[cell] = code;
    f.kana_characters[cell] = character;
    ++cell;
  };
  for (unsigned k = 0; k <= 0x52; ++k) add_kana(static_cast<std::uint16_t>(0x829F + k), U'\u3041' + k);
  // 0x837F is skipped, so codes from 0x8380 map one character lower: 0x837E pairs with U+30DF and
  // 0x8380 with U+30E0, giving 86 cells.
  for (unsigned k = 0; k <= 0x56; ++k) {
    if (0x8340 + k == 0x837F) continue;
    add_kana(static_cast<std::uint16_t>(0x8340 + k), U'\u30A1' + k - (0x8340 + k > 0x837F ? 1 : 0));
  }
  for (unsigned k = 0; k < 10; ++k) add_kana(static_cast<std::uint16_t>(0x824F + k), U'\uFF10' + k);
  for (unsigned k = 0; k < 26; ++k) add_kana(static_cast<std::uint16_t>(0x8260 + k), U'\uFF21' + k);
  while (cell < 386) add_kana(0x8140, U'\u3000');
  add_kana(0xB1B2, U'\uFF71');
  add_kana(0x4142, U'A');
  add_kana(0x817F, U'\uFFFD');
  add_kana(0x0000, U'\0');

  // The menu loads the wallpaper's colours from palette entry 64, so its pixels index 64 onwards;
  // every fourth diagonal is 0, which the overlay layer leaves transparent.
  f.wallpaper_tiles8.resize(300 * 64);
  for (std::size_t k = 0; k < 300; ++k) {
    for (std::size_t p = 0; p < 64; ++p) {
      const std::size_t x = p % 8;
      const std::size_t y = p / 8;
      // In tile 1, pixel (0, 0) has (0 + 0 + 1) % 4 = 1, so it is 64 + 1 = 65.
      f.wallpaper_tiles8[k * 64 + p] = (x + y + k) % 4 == 0 ? 0 : static_cast<std::uint8_t>(64 + (k + y) % 32);
    }
  }
  f.wallpaper_colours = gradient_words(64, 7);
  // Both maps are 32 x 32. The logo map is tile 5 framed by tile 6, with flags set on the right
  // column and bottom row. The texture map cycles tiles 0 to 3 along diagonals and sets its flag
  // on alternate 4 x 4 blocks.
  f.wallpaper_logo_map.assign(1024, map_entry(5));
  f.wallpaper_texture_map.resize(1024);
  for (std::size_t r = 0; r < 32; ++r) {
    for (std::size_t c = 0; c < 32; ++c) {
      f.wallpaper_texture_map[r * 32 + c] = map_entry(static_cast<unsigned>((c + r) % 4), (c / 4 + r / 4) % 2 == 1);
      if (r == 0 || r == 31 || c == 0 || c == 31) f.wallpaper_logo_map[r * 32 + c] = map_entry(6, c == 31, r == 31);
    }
  }

  f.guide_map.resize(256);
  for (std::size_t i = 0; i < 256; ++i) f.guide_map[i] = static_cast<std::uint16_t>(i);
  // Records are {number, tiles, colours, palette address}. The crawl picture's address is 0x80
  // bytes on, 64 two-byte colours, which is where the colours 64 to 79 of its pixels begin.
  f.picture_a = {0, numbered_tiles8(256), gradient_words(64, 1), 0x05000000};
  f.picture_b = {0, numbered_tiles8(256), gradient_words(64, 9), 0x05000000};
  f.crawl_picture = {53, crawl_tiles8(), gradient_words(16, 4), 0x05000080};
  f.scene_picture = {2, striped_tiles8(256), gradient_words(64, 12), 0x05000000};
  f.guide_kind = 3;
  f.guide_group = 5;

  // By the seven pixels of 0x70000 below, speed counts 1/65536 pixel per step: this record moves
  // half a pixel and second moves one. Line bytes are filled with 0xFF and then the lines are
  // copied over the front, so unused bytes read 0xFF.
  CrawlRecord first{.speed = 0x8000, .line_bytes = {}, .lines = {1, 2, 3}};
  first.line_bytes.fill(0xFF);
  std::copy(first.lines.begin(), first.lines.end(), first.line_bytes.begin());
  // Seven pixels a step: the lines jump from y 6, 1, 3, 5, 0 and 2 to below 0, most of them past
  // the window in which a line is taken away; and its lines need more than 32 text animations.
  CrawlRecord leaping{.speed = 0x70000, .line_bytes = {}, .lines = {30, 31, 32, 33, 34, 35}};
  leaping.line_bytes.fill(0xFF);
  std::copy(leaping.lines.begin(), leaping.lines.end(), leaping.line_bytes.begin());
  CrawlRecord second{.speed = 0x10000, .line_bytes = {}, .lines = {}};
  for (std::uint8_t k = 0; k < 20; ++k) {
    second.line_bytes[k] = static_cast<std::uint8_t>(10 + k);
    second.lines.push_back(static_cast<std::uint8_t>(10 + k));
  }
  f.crawl = {first, leaping, second};

  // Character 86, variant 8 is record 9 * 86 + 8 = 782, placed at kPortraits + 16 * 782.
  f.portraits = {{0, 0, numbered_tiles(36), contrast_bank(30)}, {86, 8, numbered_tiles(36), contrast_bank(31)}};

  // Level n is 10n² + n: 0, 11, 42, 93, and so on.
  for (std::size_t n = 0; n < 99; ++n) f.levels[n] = static_cast<std::uint32_t>(n * n * 10 + n);
  f.rewards = {
      {.money = 500, .name_index = 0, .part = 0xFFFF, .second_name_index = 255, .item = 255},
      {.money = -20, .name_index = 255, .part = 7, .second_name_index = 0, .item = 3},
      {.money = 1234, .name_index = 5, .part = 0x0102, .second_name_index = 9, .item = 255},
      // One of each kind at the numbers flag objects carry (3 the first room's chest).
      {.money = 0, .name_index = 0, .part = 0xFFFF, .second_name_index = 255, .item = 5},      // 3 item 5
      {.money = 0, .name_index = 7, .part = 0xFFFF, .second_name_index = 255, .item = 255},      // 4 name 7
      {.money = 0, .name_index = 0, .part = 12, .second_name_index = 255, .item = 255},        // 5 part 12
      {.money = 0, .name_index = 0, .part = 0xFFFF, .second_name_index = 2, .item = 255},      // 6 second name 2
      {.money = 300, .name_index = 0, .part = 0xFFFF, .second_name_index = 255, .item = 255},  // 7 money 300
      {.money = 0, .name_index = 0, .part = 0xFFFF, .second_name_index = 255, .item = 255},    // 8 nothing
      {.money = 0, .name_index = 0, .part = 150, .second_name_index = 255, .item = 255},       // 9 part 150
  };
  return f;
}

// Tiles and colours are compressed and added wherever the builder puts them. Their addresses go
// into 12-byte record n of each table, and the palette address into bytes 4-7 of the colour
// record. Tile record bytes 4-11 and colour record bytes 8-11 are not written here.
void place_picture_record(RomBuilder& builder, std::size_t tile_table, std::size_t colour_table,
                          const PictureRecord& record) {
  const std::size_t tiles = builder.add(lz77_compress(record.tiles8));
  const std::size_t colours = builder.add(lz77_compress(words_le(record.colours)));
  builder.place_pointer(tile_table + 12 * record.n, tiles);
  builder.place_pointer(colour_table + 12 * record.n, colours);
  builder.place(colour_table + 12 * record.n + 4, u32_le(record.palette_address));
}

void place_portrait(RomBuilder& builder, const PortraitRecord& portrait) {
  // Nine records per character; each 16-byte record gets its tile pointer at +0 and its palette
  // pointer at +4, and its last 8 bytes are not written.
  const std::size_t record = 9u * portrait.character + portrait.variant;
  const std::size_t tiles = builder.add(lz77_compress(tiles_bytes(portrait.tiles)));
  const std::size_t palette = builder.add(lz77_compress(encode_palette(portrait.colours)));
  builder.place_pointer(picture_offsets::kPortraits + 16 * record, tiles);
  builder.place_pointer(picture_offsets::kPortraits + 16 * record + 4, palette);
}

// Each step is a 28-byte entry: 4 zero bytes, the speed little-endian, then the line bytes from
// byte 8. A single 0xFF after the last entry closes the sequence.
void place_crawl_sequence(RomBuilder& builder, std::span<const CrawlRecord> steps) {
  std::vector<std::uint8_t> bytes;
  for (const CrawlRecord& step : steps) {
    std::array<std::uint8_t, 28> entry{};
    const auto speed = u32_le(step.speed);
    std::copy(speed.begin(), speed.end(), entry.begin() + 4);
    std::copy(step.line_bytes.begin(), step.line_bytes.end(), entry.begin() + 8);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  bytes.push_back(0xFF);
  builder.place(picture_offsets::kCrawlSequence, bytes);
}

// Adds eight bytes, 0xFF and 0x40 followed by zeros, and returns their offset in the image.
std::size_t add_broken_block(RomBuilder& builder) {
  const std::array<std::uint8_t, 8> bytes{0xFF, 0x40, 0, 0, 0, 0, 0, 0};
  return builder.add(bytes);
}

void add_pictures_fixture(RomBuilder& builder) {
  const PicturesFixture f = pictures_fixture();

  // The skin tiles are compressed, but its palette is placed raw, as are the logo's palette, tiles
  // and map.
  place_lz77(builder, picture_offsets::kWindowSkinTiles, tiles_bytes(f.window_skin_tiles));
  builder.place(picture_offsets::kWindowSkinPalette, encode_palette(f.window_skin_colours));

  builder.place(picture_offsets::kLogoPalette, encode_palette(f.logo_colours));
  builder.place(picture_offsets::kLogoTiles, f.logo_tiles8);
  builder.place(picture_offsets::kLogoMap, encode_tile_map(f.logo_map));

  place_lz77(builder, picture_offsets::kTitleTiles, tiles_bytes(f.title_tiles));
  place_lz77(builder, picture_offsets::kTitleTilesB, tiles_bytes(f.title_tiles_b));
  place_lz77(builder, picture_offsets::kTitlePicture, f.title_picture8);
  // Eleven palettes go to the early table and four to the late one, 32 bytes (16 two-byte colours)
  // each, so palette 12 lands at kTitlePalettesLate + 32.
  for (std::size_t i = 0; i < 15; ++i) {
    const std::size_t offset =
        i < 11 ? picture_offsets::kTitlePalettesEarly + 32 * i : picture_offsets::kTitlePalettesLate + 32 * (i - 11);
    builder.place(offset, encode_palette(f.title_palettes[i]));
  }
  builder.place(picture_offsets::kTitleSkipStrip, f.title_skip_strip);
  builder.place(picture_offsets::kTitleIntroPieces, f.title_intro_bytes);

  place_lz77(builder, picture_offsets::kNameEntryPicture, f.name_entry_picture8);
  place_lz77(builder, picture_offsets::kNameEntryPalette, words_le(f.name_entry_colours));
  for (std::size_t i = 0; i < 3; ++i) {
    place_lz77(builder, picture_offsets::kNameEntrySprites[i][0], tiles_bytes(f.name_entry_sprites[i].tiles));
    place_lz77(builder, picture_offsets::kNameEntrySprites[i][1], encode_palette(f.name_entry_sprites[i].colours));
  }

  std::vector<std::uint8_t> kana;
  for (const std::uint16_t code : f.kana_cells) {
    // Each code is written as two bytes, low byte first.
    kana.push_back(static_cast<std::uint8_t>(code));  // trail byte first
    kana.push_back(static_cast<std::uint8_t>(code >> 8));
  }
  builder.place(picture_offsets::kKanaTable, kana);

  place_lz77(builder, picture_offsets::kWallpaperTiles, f.wallpaper_tiles8);
  place_lz77(builder, picture_offsets::kWallpaperPalette, words_le(f.wallpaper_colours));
  place_lz77(builder, picture_offsets::kWallpaperTextureMap, encode_tile_map(f.wallpaper_texture_map));
  place_lz77(builder, picture_offsets::kWallpaperLogoMap, encode_tile_map(f.wallpaper_logo_map));

  builder.place(picture_offsets::kGuideMap, encode_tile_map(f.guide_map));
  // Picture A's tables get records 0, 53 and 2 (picture_a, the crawl picture and the scene
  // picture); picture B's tables get record 0.
  place_picture_record(builder, picture_offsets::kPictureATiles, picture_offsets::kPictureAColours, f.picture_a);
  place_picture_record(builder, picture_offsets::kPictureBTiles, picture_offsets::kPictureBColours, f.picture_b);
  place_picture_record(builder, picture_offsets::kPictureATiles, picture_offsets::kPictureAColours, f.crawl_picture);
  place_picture_record(builder, picture_offsets::kPictureATiles, picture_offsets::kPictureAColours, f.scene_picture);
  // Only guide kind 3's entry is written, at kGuideGroups + 3.
  builder.place(picture_offsets::kGuideGroups + f.guide_kind, std::array{f.guide_group});
  place_crawl_sequence(builder, f.crawl);
  for (const PortraitRecord& portrait : f.portraits) place_portrait(builder, portrait);

  std::vector<std::uint8_t> levels;
  for (const std::uint32_t level : f.levels) {
    const auto bytes = u32_le(level);
    levels.insert(levels.end(), bytes.begin(), bytes.end());
  }
  builder.place(picture_offsets::kLevelTable, levels);
  std::vector<std::uint8_t> rewards;
  for (const RewardRecord& r : f.rewards) {
    // Each reward is 12 bytes: money as a 32-bit word, then name index, a zero, part low and high
    // bytes, second name index, item and two zeros. Record 1's money -20 becomes EC FF FF FF, and
    // record 2's part 0x0102 is written 02 01.
    const auto money = u32_le(static_cast<std::uint32_t>(r.money));
    rewards.insert(rewards.end(), money.begin(), money.end());
    rewards.insert(rewards.end(), {r.name_index, 0, static_cast<std::uint8_t>(r.part),
                                   static_cast<std::uint8_t>(r.part >> 8), r.second_name_index, r.item, 0, 0});
  }
  builder.place(picture_offsets::kRewardTable, rewards);
}

}  // namespace romkit
