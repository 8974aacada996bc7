/*
 * Builds a synthetic game world out of small drawings and symbol grids, and writes it into a ROM
 * image through RomBuilder. Canvas pictures of palette indexes are cut into 8 x 8 tiles for
 * sprites, vorak sheets and part graphics, while grids of symbols become scenes with tile maps and
 * per-cell words. world_fixture gathers sprites, scenes, maps, encounter lists and enemies into
 * one WorldFixture without touching the builder. add_world_fixture then places that fixture: each
 * data blob goes in through builder.add, whose returned offset becomes a pointer once kRomBase is
 * added, and fixed-size records go to world_offsets tables at a stride scaled by an id. Because
 * records hold pointers to blobs, every place_ function adds its blobs before it builds the record
 * that points at them.
 */
#include "romkit/world.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "fixture_checks.hpp"
#include "le_bytes.hpp"
#include "romkit/route.hpp"

namespace romkit {
namespace {

// Turns an offset returned by builder.add into an absolute address by adding kRomBase, cut to 32
// bits, and appends it with put_u32.
void put_pointer(std::vector<std::uint8_t>& out, std::size_t target) {
  put_u32(out, static_cast<std::uint32_t>(kRomBase + target));
}

// Appends count filler bytes of kUnread, used for the gaps the layout tables mark as not read.
void put_unread(std::vector<std::uint8_t>& out, std::size_t count) { out.insert(out.end(), count, kUnread); }

// --- Pictures ------------------------------------------------------------------------------------

// A small drawing surface of palette indexes; everything is clipped at its edges.
class Canvas {
 public:
  // Every pixel starts as index 0, so whatever no call draws stays colour 0.
  Canvas(std::size_t width, std::size_t height) : width_(width), height_(height), pixels_(width * height, 0) {}

  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }

  // Clips the rectangle to the canvas before filling it. For example, rect(-2, 0, 5, 1, c) on a
  // 16-wide canvas fills columns 0 to 2 of row 0, and a zero or negative w or h fills nothing.
  void rect(int x, int y, int w, int h, std::uint8_t colour) {
    for (int py = std::max(y, 0); py < std::min(y + h, static_cast<int>(height_)); ++py) {
      for (int px = std::max(x, 0); px < std::min(x + w, static_cast<int>(width_)); ++px) {
        pixels_[static_cast<std::size_t>(py) * width_ + static_cast<std::size_t>(px)] = colour;
      }
    }
  }
  // A filled rectangle with a one-pixel outline of colour 1.
  void box(int x, int y, int w, int h, std::uint8_t fill) {
    // The whole area is painted in colour 1 first and the inside painted over it. A box 2 pixels
    // wide or less therefore stays solid colour 1, because the inner rect gets a width of zero or
    // less and draws nothing.
    rect(x, y, w, h, 1);
    rect(x + 1, y + 1, w - 2, h - 2, fill);
  }
  // Rows of characters: '.' is 0, '0'-'9' and 'a'-'f' the indexes.
  void art(std::initializer_list<std::string_view> rows, int x = 0, int y = 0) {
    int py = y;
    for (std::string_view row : rows) {
      // Rows drawn from the left edge must be exactly the canvas width. Rows placed at another x
      // may be any length.
      if (row.size() != width_ && x == 0) fail("art row of the wrong width");
      int px = x;
      for (char c : row) {
        std::uint8_t v = 0;
        if (c >= '0' && c <= '9') v = static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') v = static_cast<std::uint8_t>(10 + c - 'a');
        rect(px, py, 1, 1, v);
        ++px;
      }
      ++py;
    }
  }
  // Goes through tiles_of, which fails unless both sides are multiples of 8.
  std::vector<TilePixels> tiles() const { return tiles_of(width_, height_, pixels_); }

 private:
  std::size_t width_;
  std::size_t height_;
  std::vector<std::uint8_t> pixels_;
};

void append(std::vector<TilePixels>& to, const std::vector<TilePixels>& tiles) {
  to.insert(to.end(), tiles.begin(), tiles.end());
}

// Draws a 16 x 16 figure, so it gives 4 tiles. The first 12 rows are shared, and stepping only
// swaps the leg rows 12 to 15. Its digits index figure_bank, where index 3 is the shirt colour.
Canvas hero(bool stepping) {
  Canvas c(16, 16);
  c.art({
      "......1111......",
      ".....144441.....",
      "....14444441....",
      "....14222241....",
      "....12121221....",
      "....12222221....",
      ".....122221.....",
      "....13333331....",
      "...1233333321...",
      "...1213333121...",
      "....13333331....",
      "....15555551....",
  });
  if (stepping) {
    c.art(
        {
            "...1551..1551...",
            "..1551....1551..",
            "..1111....1111..",
            "................",
        },
        0, 12);
  } else {
    c.art(
        {
            "....15511551....",
            "....15511551....",
            "....11111111....",
            "................",
        },
        0, 12);
  }
  return c;
}

// Draws a 16 x 16 chest, so it gives 4 tiles. The open and closed forms are complete pictures and
// share no rows.
Canvas chest(bool open) {
  Canvas c(16, 16);
  if (open) {
    c.art({
        "..111111111111..",
        ".16666666666661.",
        ".16777777777761.",
        ".11111111111111.",
        ".19999999999991.",
        ".19888988898891.",
        ".11111111111111.",
        ".16666666666661.",
        ".16666666666661.",
        ".16666666666661.",
        ".16666666666661.",
        ".16666666666661.",
        ".17777777777771.",
        ".11111111111111.",
        "................",
        "................",
    });
  } else {
    c.art({
        "................",
        "................",
        "................",
        "..111111111111..",
        ".16666666666661.",
        ".16777777777761.",
        ".16666666666661.",
        ".11111111111111.",
        ".16666688666661.",
        ".16666688666661.",
        ".16666666666661.",
        ".16666666666661.",
        ".17777777777771.",
        ".11111111111111.",
        "................",
        "................",
    });
  }
  return c;
}

// A robed figure; with arms out the head sits one row lower.
Canvas villager(bool arms_out) {
  // The picture is 16 x 24, two tiles wide and three high, so each pose gives 6 tiles. This is why
  // the villager's second frame starts at tile 6.
  Canvas c(16, 24);
  c.art(
      {
          "......1111......",
          ".....1aaaa1.....",
          "....1aaaaaa1....",
          "....1a2222a1....",
          "....12121221....",
          "....12222221....",
          ".....122221.....",
      },
      0, arms_out ? 1 : 0);
  // With arms out the body band is drawn from row 8, one row lower; without, it starts at row 7.
  // The skirt rows from 13 on are the same for both.
  if (arms_out) {
    c.art(
        {
            "....1bbbbbb1....",
            "...1bbbbbbbb1...",
            "..12bbbbbbbb21..",
            "..12bbbbbbbb21..",
            "...1bbbbbbbb1...",
        },
        0, 8);
  } else {
    c.art(
        {
            ".....1bbbb1.....",
            "....1bbbbbb1....",
            "...1bbbbbbbb1...",
            "...12bbbbbb21...",
            "...12bbbbbb21...",
            "...1bbbbbbbb1...",
        },
        0, 7);
  }
  // The lower body from row 13 down is drawn last, over any overlap from the rows above.
  c.art(
      {
          "...1bbbccbbb1...",
          "...1bbbccbbb1...",
          "...1bbbbbbbb1...",
          "...1bbbbbbbb1...",
          "..1bbbbbbbbbb1..",
          "..1bbbbbbbbbb1..",
          "..1bbbbbbbbbb1..",
          "..111111111111..",
          "....17711771....",
          "....11111111....",
          "................",
      },
      0, 13);
  return c;
}

// Index 0 stays 0 because the bank is value-initialised. The caller's colour goes into index 3,
// which the figures use for the shirt or body.
Bank figure_bank(std::uint16_t shirt) {
  Bank b{};
  b[1] = bgr555(2, 2, 4);
  b[2] = bgr555(31, 24, 18);
  b[3] = shirt;
  b[4] = bgr555(16, 8, 2);
  b[5] = bgr555(10, 8, 6);
  b[6] = bgr555(20, 12, 4);
  b[7] = bgr555(12, 7, 2);
  b[8] = bgr555(31, 26, 4);
  b[9] = bgr555(4, 2, 2);
  b[10] = bgr555(26, 26, 28);
  b[11] = bgr555(8, 20, 10);
  b[12] = bgr555(30, 30, 8);
  // Indexes 13 to 15 get equal channels, for example bgr555(13, 13, 13), which gives a short grey
  // ramp.
  for (unsigned j = 13; j < 16; ++j) b[j] = bgr555(j, j, j);
  return b;
}

// A walking machine; pose 0 arms down, 1 right arm raised, 2 right arm forward; dy moves it down.
Canvas machine(int pose, int dy) {
  // The feet boxes at rows 29 to 31 ignore dy while the rest of the body moves down by dy. A dy of
  // 1 therefore makes the body bob against fixed feet.
  Canvas c(32, 32);
  c.box(9, 22 + dy, 5, 8, 3);
  c.box(18, 22 + dy, 5, 8, 3);
  c.box(7, 29, 8, 3, 5);
  c.box(17, 29, 8, 3, 5);
  c.box(8, 10 + dy, 16, 13, 2);
  c.rect(9, 17 + dy, 14, 2, 7);
  c.rect(14, 12 + dy, 4, 3, 6);
  c.box(11, 3 + dy, 10, 8, 2);
  c.rect(12, 6 + dy, 8, 2, 4);
  c.box(3, 11 + dy, 5, 11, 3);
  // Any pose other than 1 or 2 falls through to the arm-down box.
  if (pose == 1) {
    c.box(24, 1 + dy, 5, 11, 3);
  } else if (pose == 2) {
    c.box(24, 12 + dy, 8, 5, 3);
    c.rect(30, 13 + dy, 2, 3, 6);
  } else {
    c.box(24, 11 + dy, 5, 11, 3);
  }
  return c;
}

// A tracked machine; firing adds a muzzle flash and pulls the barrel in.
Canvas tank(bool firing, int dy) {
  // The treads and wheels ignore dy, while the hull, turret and barrel move by dy.
  Canvas c(32, 32);
  c.box(2, 22, 28, 8, 4);
  for (int i = 0; i < 4; ++i) c.rect(5 + 6 * i, 24, 4, 4, 5);
  c.box(4, 15 + dy, 24, 8, 2);
  c.box(9, 8 + dy, 12, 8, 3);
  // When firing, the barrel spans x 19 to 27 and the flash fills x 28 to 31. When not firing, the
  // barrel spans x 21 to 30.
  if (firing) {
    c.rect(19, 10 + dy, 9, 3, 6);
    c.rect(28, 9 + dy, 4, 5, 7);
  } else {
    c.rect(21, 10 + dy, 10, 3, 6);
  }
  return c;
}

// The green flag picks between two colour sets for indexes 2 to 7. Indexes 8 to 15 get the same
// ramp in both; for example j = 8 gives bgr555(16, 8, 23).
Bank machine_bank(bool green) {
  Bank b{};
  b[1] = bgr555(2, 2, 4);
  b[2] = green ? bgr555(10, 16, 8) : bgr555(22, 24, 28);
  b[3] = green ? bgr555(5, 9, 4) : bgr555(11, 13, 18);
  b[4] = green ? bgr555(9, 9, 9) : bgr555(31, 6, 4);
  b[5] = green ? bgr555(16, 16, 16) : bgr555(6, 6, 9);
  b[6] = green ? bgr555(14, 14, 12) : bgr555(6, 30, 30);
  b[7] = green ? bgr555(31, 24, 6) : bgr555(30, 26, 4);
  for (unsigned j = 8; j < 16; ++j) b[j] = bgr555(j * 2, j, 31 - j);
  return b;
}

// --- Scenes --------------------------------------------------------------------------------------

enum SceneTile : unsigned {
  // The order here must match the rows of scene_tiles' art. Each row becomes exactly one tile, so
  // the enum value is also the tile index, and kSceneTiles (11) counts them.
  kGrass,
  kPath,
  kBrick,
  kWater,
  kFloor,
  kCounter,
  kDoor,
  kRoof,
  kTree,
  kSign,
  kTallGrass,
  kSceneTiles,
};

std::vector<TilePixels> scene_tiles() {
  // Each tile is eight strings of eight index characters. The hex digits refer to the
  // scene_palettes banks.
  const std::array<std::array<std::string_view, 8>, kSceneTiles> art{{
      {"11111111", "11121111", "11212111", "11111111", "11111121", "11111212", "12111111", "21211111"},
      {"33333333", "33343333", "33333333", "33333343", "34333333", "33333333", "33334333", "33333333"},
      {"66665666", "66665666", "66665666", "55555555", "56666666", "56666666", "56666666", "55555555"},
      {"77777777", "77887777", "78778777", "77777777", "77777788", "77777877", "87777777", "77777777"},
      {"99999999", "99999999", "aaaaaaaa", "9999a999", "9999a999", "aaaaaaaa", "99999999", "a9999999"},
      {"bbbbbbbb", "bbbbbbbb", "55555555", "66666666", "66566656", "66666666", "66566656", "55555555"},
      {"55555555", "5cccccc5", "5cccccc5", "5cccccc5", "5ccccec5", "5cccccc5", "5cccccc5", "5cccccc5"},
      {"dddddddd", "d5ddd5dd", "dddddddd", "5ddd5ddd", "dddddddd", "dd5ddd5d", "dddddddd", "5ddd5ddd"},
      {"11222211", "12222f21", "222f2222", "22222222", "12222221", "11122111", "111aa111", "111aa111"},
      {"11111111", "19999991", "19a9a991", "19999991", "111aa111", "111aa111", "111aa111", "11111111"},
      {"12121212", "21212121", "12f21212", "21212121", "12121f12", "21212121", "12121212", "21f12121"},
  }};
  std::vector<TilePixels> tiles;
  for (const auto& rows : art) {
    Canvas c(8, 8);
    // Rows are drawn one at a time at y, because art takes a brace list and this list holds the
    // rows at run time.
    for (std::size_t y = 0; y < 8; ++y) c.art({rows[y]}, 0, static_cast<int>(y));
    // An 8 x 8 canvas yields a single tile, so the n-th art entry lands at tile n.
    append(tiles, c.tiles());
  }
  return tiles;
}

// Returns two banks, and CellKind::bank picks between them: 0 is day and 1 is blue. Index 0 of
// both stays 0.
std::vector<Bank> scene_palettes() {
  Bank day{};
  day[1] = bgr555(8, 24, 6);
  day[2] = bgr555(3, 14, 4);
  day[3] = bgr555(28, 24, 16);
  day[4] = bgr555(20, 16, 10);
  day[5] = bgr555(12, 12, 12);
  day[6] = bgr555(24, 10, 6);
  day[7] = bgr555(4, 10, 26);
  day[8] = bgr555(20, 26, 31);
  day[9] = bgr555(22, 15, 7);
  day[10] = bgr555(12, 7, 3);
  day[11] = bgr555(28, 20, 10);
  day[12] = bgr555(14, 8, 4);
  day[13] = bgr555(26, 6, 6);
  day[14] = bgr555(31, 28, 4);
  day[15] = bgr555(12, 28, 10);
  // Indexes 6 and 13 are the ones used by the brick and roof tiles, so only those cells look
  // different under bank 1.
  Bank blue = day;  // a second house: slate roof and grey stone
  blue[6] = bgr555(18, 18, 20);
  blue[13] = bgr555(6, 10, 26);
  return {day, blue};
}

// One grid symbol: the scene tile drawn in all four quarters of its cell, the palette bank for
// those quarters, and the word stored for the cell in scene.cells.
struct CellKind {
  char symbol;
  SceneTile tile;
  unsigned bank;
  std::uint16_t word;
};

// Every kind of cell word: plain, blocked, wall events (one with bit 11), floor events, a floor and
// front event, counters with and without the blocked bit.
constexpr std::array<CellKind, 19> kCellKinds{{
    {'e', kDoor, 0, 0x4000},      {'6', kTallGrass, 1, 0x0006}, {'.', kGrass, 0, 0x0000}, {'p', kPath, 0, 0x0000},
    {'g', kTallGrass, 0, 0x0000}, {'#', kBrick, 0, 0x8000},     {'=', kBrick, 0, 0x8000}, {'w', kBrick, 1, 0x8000},
    {'~', kWater, 0, 0x8000},     {'T', kTree, 0, 0x8000},      {'R', kRoof, 0, 0x8000},  {'Q', kRoof, 1, 0x8000},
    {'d', kDoor, 0, 0x4003},      {'S', kSign, 0, 0xC012},      {'z', kBrick, 1, 0xC805}, {':', kPath, 0, 0x2000},
    {'C', kCounter, 0, 0xA000},   {'f', kFloor, 0, 0x4805},     {'>', kPath, 0, 0x4001},
}};
// The '<' cell gives this word in the town, and kBackToTown everywhere else.
constexpr CellKind kExitToCave{'<', kPath, 0, 0x4002};

// The returned references point at constexpr or static objects, so they stay valid after the call.
// The table search is linear and returns the first match, and no symbol appears twice in
// kCellKinds.
const CellKind& cell_kind(char symbol, bool town) {
  // '<' is handled before the table search because its word depends on the town flag, so it has no
  // entry in kCellKinds.
  if (symbol == '<') {
    static constexpr CellKind kBackToTown{'<', kPath, 0, 0x4001};
    return town ? kExitToCave : kBackToTown;
  }
  for (const CellKind& kind : kCellKinds) {
    if (kind.symbol == symbol) return kind;
  }
  fail("unknown cell symbol");
}

// A scene whose 2 x 2-tile cells are drawn from a grid of symbols.
SceneDescription grid_scene(std::size_t n, std::initializer_list<std::string_view> grid, bool town) {
  SceneDescription scene;
  scene.n = n;
  // The width comes from the first row, and every later row is checked against it.
  const std::size_t columns = grid.begin()->size();
  const std::size_t rows = grid.size();
  scene.width = static_cast<std::uint16_t>(columns * 2);
  scene.height = static_cast<std::uint16_t>(rows * 2);
  scene.palettes = scene_palettes();
  scene.tiles = scene_tiles();
  // The map is row-major, scene.width tiles to a row. For example, the town's 15 x 10 grid gives
  // 30 x 20 tiles and 600 entries.
  scene.map.assign(scene.width * scene.height, 0);
  std::size_t r = 0;
  for (std::string_view line : grid) {
    if (line.size() != columns) fail("scene grid rows differ in width");
    for (std::size_t c = 0; c < columns; ++c) {
      const CellKind& kind = cell_kind(line[c], town);
      // Pushes one word per symbol in row-major order, so cell (c, r) ends up at index r * columns
      // + c.
      scene.cells.push_back(kind.word);
      for (std::size_t q = 0; q < 4; ++q) {
        // Grass and water alternate their flips so the repeat is less plain.
        const bool flip = (kind.tile == kGrass || kind.tile == kWater) && (q + c + r) % 2 == 1;
        // Quarter q sits at tile row 2r + q / 2 and column 2c + q % 2. For example, r = 1, c = 2,
        // q = 3 gives row 3, column 5, index 3 * width + 5.
        scene.map[(2 * r + q / 2) * scene.width + 2 * c + q % 2] = map_entry(kind.tile, flip, false, kind.bank);
      }
    }
    ++r;
  }
  // Records the grid's own count before any caller appends extra words to scene.cells, such as the
  // town's three and the field's one.
  scene.grid_cells = scene.cells.size();
  // Fills a fixed 32 x 32 map with a diagonal pattern. Entry i gets tile (x + y) % 11 and bank i /
  // 512, which puts rows 0 to 15 on bank 0 and rows 16 to 31 on bank 1. For example, i = 40 (x 8,
  // y 1) gets tile 9 on bank 0.
  scene.map32.resize(32 * 32);
  for (std::size_t i = 0; i < scene.map32.size(); ++i) {
    scene.map32[i] =
        map_entry(static_cast<unsigned>((i % 32 + i / 32) % kSceneTiles), false, false, static_cast<unsigned>(i / 512));
  }
  return scene;
}

// Copies at most 12 characters and zero-fills the rest. A 12-character name such as "CRYSTALCAVES"
// therefore has no zero byte, and longer text is cut off.
std::array<std::uint8_t, 12> map_name(std::string_view text) {
  std::array<std::uint8_t, 12> name{};
  for (std::size_t i = 0; i < text.size() && i < name.size(); ++i) name[i] = static_cast<std::uint8_t>(text[i]);
  return name;
}

}  // namespace

// Calls grid_scene with the town flag off, so '<' cells get kBackToTown's word.
SceneDescription field_grid_scene(std::size_t n, std::initializer_list<std::string_view> grid) {
  return grid_scene(n, grid, false);
}

// Tiles are numbered row-major across the picture, and each tile holds 64 pixels row-major. For
// example, in a 16 x 24 picture, pixel (9, 17) goes to tile (17 / 8) * 2 + 9 / 8 = 5 at index 1 *
// 8 + 1 = 9.
std::vector<TilePixels> tiles_of(std::size_t width, std::size_t height, std::span<const std::uint8_t> pixels) {
  if (width % 8 != 0 || height % 8 != 0 || pixels.size() != width * height) fail("picture is not whole tiles");
  std::vector<TilePixels> tiles((width / 8) * (height / 8));
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x)
      tiles[(y / 8) * (width / 8) + x / 8][(y % 8) * 8 + x % 8] = pixels[y * width + x];
  }
  return tiles;
}

// Writes 4 bytes per step, frame then duration, and ends with a 0xFFFF frame and a 0 duration. An
// empty animation therefore encodes to just those 4 terminator bytes.
std::vector<std::uint8_t> encode_steps(std::span<const Step> steps) {
  std::vector<std::uint8_t> out;
  for (const Step& step : steps) {
    put_u16(out, step.frame);
    put_u16(out, step.duration);
  }
  put_u16(out, 0xFFFF);
  put_u16(out, 0);
  return out;
}

// Lays out 20 bytes: first tile (2), flag byte (1), filler (1), x and y offsets (2 each), width
// and height (2 each), and 8 filler bytes. Negative offsets are stored as their 16-bit two's
// complement; for example, -16 becomes 0xFFF0.
std::array<std::uint8_t, 20> encode_piece(const FrameRecord& frame) {
  std::vector<std::uint8_t> out;
  put_u16(out, frame.first_tile);
  out.push_back(static_cast<std::uint8_t>(0xF0 | (frame.mirrored ? 1 : 0)));  // only bit 0 counts
  out.push_back(kUnread);
  put_u16(out, static_cast<std::uint16_t>(frame.offset_x));
  put_u16(out, static_cast<std::uint16_t>(frame.offset_y));
  put_u16(out, frame.width);
  put_u16(out, frame.height);
  put_unread(out, 8);
  std::array<std::uint8_t, 20> piece{};
  // out holds exactly 20 bytes at this point, so the copy fills the whole array.
  std::copy(out.begin(), out.end(), piece.begin());
  return piece;
}

// A frame record is one piece followed by 4 filler bytes, which makes the 24-byte stride.
std::array<std::uint8_t, 24> encode_frame_record(const FrameRecord& frame) {
  const auto piece = encode_piece(frame);
  std::array<std::uint8_t, 24> record{};
  std::copy(piece.begin(), piece.end(), record.begin());
  std::fill(record.begin() + 20, record.end(), kUnread);
  return record;
}

// Pieces are written back to back, followed by a 0xFFFF marker and 18 filler bytes, so the
// terminator is as long as one piece. An empty list gives only the 20-byte terminator.
std::vector<std::uint8_t> encode_part_frame(std::span<const FrameRecord> pieces) {
  std::vector<std::uint8_t> out;
  for (const FrameRecord& piece : pieces) {
    const auto bytes = encode_piece(piece);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  put_u16(out, 0xFFFF);
  put_unread(out, 18);
  return out;
}

// Each animation's steps are added as a blob before the list is built, so the list can point at
// them. The list ends with a zero word and is added last; the function returns the list's own
// offset.
std::size_t add_animation_list(RomBuilder& builder, std::span<const Animation> animations) {
  std::vector<std::uint8_t> list;
  for (const Animation& animation : animations) put_pointer(list, builder.add(encode_steps(animation)));
  put_u32(list, 0);
  return builder.add(list);
}

// Works like add_animation_list, with one 24-byte frame record per blob.
std::size_t add_frame_list(RomBuilder& builder, std::span<const FrameRecord> frames) {
  std::vector<std::uint8_t> list;
  for (const FrameRecord& frame : frames) put_pointer(list, builder.add(encode_frame_record(frame)));
  put_u32(list, 0);
  return builder.add(list);
}

// Works like add_animation_list, with one multi-piece frame per blob as made by encode_part_frame.
std::size_t add_part_frame_list(RomBuilder& builder, std::span<const std::vector<FrameRecord>> frames) {
  std::vector<std::uint8_t> list;
  for (const auto& pieces : frames) put_pointer(list, builder.add(encode_part_frame(pieces)));
  put_u32(list, 0);
  return builder.add(list);
}

// offset  width  meaning
// 0       4      pointer to the palette
// 4       4      pointer to the tiles
// 8       4      pointer to the animation list
// 12      4      pointer to the frame list
// 16      4      tag
// 20      2      tile_frames
// 22      4      not read
// 26      2      anchor x
// 28      2      anchor y
// 30      2      not read
void place_sprite(RomBuilder& builder, const SpriteRecord& sprite) {
  // The four blobs are added first because the record below stores pointers to them.
  const std::size_t palette = builder.add(encode_palette(sprite.colours));
  const std::size_t tiles = builder.add(encode_tiles(sprite.tiles));
  const std::size_t animations = add_animation_list(builder, sprite.animations);
  const std::size_t frames = add_frame_list(builder, sprite.frames);
  std::vector<std::uint8_t> record;
  put_pointer(record, palette);
  put_pointer(record, tiles);
  put_pointer(record, animations);
  put_pointer(record, frames);
  // The tag bytes are copied as given. The layout above and every tag in the fixture use 4 bytes.
  record.insert(record.end(), sprite.tag.begin(), sprite.tag.end());
  put_u16(record, sprite.tile_frames);
  put_unread(record, 4);
  // A negative anchor is stored as 16-bit two's complement; for example, anchor_y -4 becomes
  // 0xFFFC.
  put_u16(record, static_cast<std::uint16_t>(sprite.anchor_x));
  put_u16(record, static_cast<std::uint16_t>(sprite.anchor_y));
  put_unread(record, 2);
  // The record is 32 bytes, matching the table stride. For example, sprite id 152 goes 4864 bytes
  // into kSpriteTable.
  builder.place(world_offsets::kSpriteTable + 32 * sprite.id, record);
}

// Only the bytes the sprite readers need: the three part ids and the 16-byte sprite entry (+48:
// tiles, palette, animation list, frame list), and the pose record when there is one.
std::array<std::uint8_t, 16> add_vorak_sheet(RomBuilder& builder, const VorakSprite& vorak) {
  // The entry holds tiles, then palette, then animations, then frames. That is a different pointer
  // order from place_sprite, which puts the palette first. The entry is returned rather than
  // placed, so the caller chooses where it goes.
  const std::size_t tiles = builder.add(encode_tiles(vorak.tiles));
  const std::size_t palette = builder.add(encode_palette(vorak.colours));
  const std::size_t animations = add_animation_list(builder, vorak.animations);
  std::vector<std::vector<FrameRecord>> one_piece_frames;
  // Vorak sheets use the multi-piece frame format, so each frame record is wrapped as a frame with
  // a single piece.
  for (const FrameRecord& frame : vorak.frames) one_piece_frames.push_back({frame});
  const std::size_t frames = add_part_frame_list(builder, one_piece_frames);
  std::vector<std::uint8_t> entry;
  put_pointer(entry, tiles);
  put_pointer(entry, palette);
  put_pointer(entry, animations);
  put_pointer(entry, frames);
  std::array<std::uint8_t, 16> out{};
  std::copy(entry.begin(), entry.end(), out.begin());
  return out;
}

// Uses the sheet whose kind matches, taking the first if several do. If none matches, the entry
// given is returned unchanged and nothing is added to the builder.
std::array<std::uint8_t, 16> record_sheet_entry(RomBuilder& builder, std::span<const VorakSprite> sheets,
                                                std::size_t kind, const std::array<std::uint8_t, 16>& entry) {
  const auto sheet =
      std::find_if(sheets.begin(), sheets.end(), [kind](const VorakSprite& v) { return v.kind == kind; });
  return sheet == sheets.end() ? entry : add_vorak_sheet(builder, *sheet);
}

void place_vorak_sprite(RomBuilder& builder, const VorakSprite& vorak) {
  // The record base comes from the vorak kind. The three part ids go at +10, +14 and +18, and the
  // sheet entry at +48.
  const std::size_t record = world_offsets::kVorakRecords + world_offsets::kVorakRecordSize * vorak.kind;
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<std::uint8_t> id;
    put_u16(id, vorak.part_ids[k]);
    builder.place(record + 10 + 4 * k, id);
  }
  builder.place(record + 48, add_vorak_sheet(builder, vorak));
  // The x values are followed by the y values. The fixture gives seven of each, which fills the
  // 28-byte pose stride.
  if (vorak.has_pose) {
    std::vector<std::uint8_t> pose;
    for (const std::uint16_t x : vorak.pose_x) put_u16(pose, x);
    for (const std::uint16_t y : vorak.pose_y) put_u16(pose, y);
    builder.place(world_offsets::kPoseRecords + 28 * vorak.kind, pose);
  }
}

void place_part_graphic(RomBuilder& builder, const PartGraphic& part) {
  // This entry uses the same pointer order as a vorak sheet entry, but the tiles and palette blobs
  // are LZ77-compressed. Each table has a stride of 16, so part 3 lands 48 bytes into its table.
  const std::size_t tiles = builder.add(lz77_compress(encode_tiles(part.tiles)));
  const std::size_t palette = builder.add(lz77_compress(encode_palette(part.colours)));
  const std::size_t animations = add_animation_list(builder, part.animations);
  const std::size_t frames = add_part_frame_list(builder, part.frames);
  std::vector<std::uint8_t> entry;
  put_pointer(entry, tiles);
  put_pointer(entry, palette);
  put_pointer(entry, animations);
  put_pointer(entry, frames);
  builder.place(part.table + 16 * part.part, entry);
}

void place_scene(RomBuilder& builder, const SceneDescription& scene) {
  // All banks are joined into one blob and compressed together, in bank order, so bank n starts at
  // n times one encoded bank.
  std::vector<std::uint8_t> palettes;
  for (const Bank& bank : scene.palettes) {
    const auto bytes = encode_palette(bank);
    palettes.insert(palettes.end(), bytes.begin(), bytes.end());
  }
  std::vector<std::uint8_t> record;
  put_pointer(record, builder.add(lz77_compress(palettes)));
  put_pointer(record, builder.add(lz77_compress(encode_tiles(scene.tiles))));
  put_pointer(record, builder.add(lz77_compress(encode_tile_map(scene.map))));
  // The cell words are written through encode_tile_map, including any words appended past
  // grid_cells. The count grid_cells itself is not stored.
  put_pointer(record, builder.add(lz77_compress(encode_tile_map(scene.cells))));
  // map32 is the only scene blob that is not compressed.
  put_pointer(record, builder.add(encode_tile_map(scene.map32)));
  // Five pointers plus width and height make 24 bytes, the scene table's stride.
  put_u16(record, scene.width);
  put_u16(record, scene.height);
  builder.place(world_offsets::kSceneTable + 24 * scene.n, record);
}

// Each object takes 20 bytes: four 16-bit fields, the 32-bit routine, then four more 16-bit
// fields.
std::vector<std::uint8_t> object_records(std::span<const MapObject> list) {
  std::vector<std::uint8_t> objects;
  for (const MapObject& o : list) {
    for (const std::uint16_t v : {o.sprite, o.palette_slot, o.x, o.y}) put_u16(objects, v);
    put_u32(objects, o.routine);
    for (const std::uint16_t v : {o.mode, o.param, o.facing, o.kind}) put_u16(objects, v);
  }
  return objects;
}

void place_map(RomBuilder& builder, const MapDescription& map) {
  std::vector<std::uint8_t> record;
  put_u16(record, map.scene);
  put_u16(record, map.encounters);
  put_u16(record, map.cell_size);
  put_unread(record, 2);
  put_u16(record, map.song);
  put_unread(record, 6);
  record.insert(record.end(), map.name.begin(), map.name.end());
  // The record is 28 bytes: five 16-bit fields, 8 filler bytes in two runs, and the 12-byte name.
  builder.place(world_offsets::kMapTable + 28 * map.n, record);

  std::vector<std::uint8_t> objects = object_records(map.objects);
  if (objects.empty()) objects.assign(20, kUnread);  // a valid pointer to nothing counted
  std::vector<std::uint8_t> entry;
  // The count comes from map.objects, so it stays 0 when the blob is only the filler.
  put_u16(entry, static_cast<std::uint16_t>(map.objects.size()));
  put_unread(entry, 2);
  put_pointer(entry, builder.add(objects));
  builder.place(world_offsets::kObjectTable + 8 * map.n, entry);

  std::vector<std::uint8_t> exits;
  for (const MapExit& e : map.exits) {
    // Each exit takes 12 bytes: 2 filler bytes and five 16-bit fields.
    put_unread(exits, 2);
    for (const std::uint16_t v : {e.map, e.x, e.y, e.song, e.extra}) put_u16(exits, v);
  }
  // A map with no exits, such as the party stage, leaves its exit table slot unplaced.
  if (!exits.empty()) builder.place_pointer(world_offsets::kExitTable + 4 * map.n, builder.add(exits));
}

void place_encounter_list(RomBuilder& builder, const EncounterList& list) {
  std::vector<std::uint8_t> entries;
  for (const auto& entry : list.entries) entries.insert(entries.end(), entry.begin(), entry.end());
  // There are 12 pointers of 4 bytes per 48-byte row. For example, row 2, area 1 lands at offset
  // 100.
  builder.place_pointer(world_offsets::kEncounterTable + 48 * list.row + 4 * list.area, builder.add(entries));
}

std::array<std::uint8_t, 28> enemy_record(std::uint8_t kind, std::uint8_t seed) {
  std::array<std::uint8_t, 28> record{};
  record[0] = kind;
  // Byte i is (seed * 29 + 7 * i) mod 256. For example, seed 0 gives 7 * i, so byte 27 is 189, and
  // seed 1 makes byte 1 equal 36.
  for (std::size_t i = 1; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(seed * 29u + 7u * i);
  return record;
}

std::array<std::uint8_t, 28> t1_enemy_record(const EnemyKind& enemy) {
  // The seed group * 32 + index is cut to 8 bits. For example, group 3, index 0 gives 96.
  auto record = enemy_record(enemy.kind, static_cast<std::uint8_t>(enemy.group * 32 + enemy.index));
  if (enemy.drops) {
    // Drop j overwrites bytes 4 + 4j to 7 + 4j: the two flag bytes, then the 16-bit part. Three
    // drops cover bytes 4 to 15 and leave the seeded bytes around them.
    for (std::size_t j = 0; j < enemy.drops->size(); ++j) {
      const EnemyDrop& drop = (*enemy.drops)[j];
      record[4 + 4 * j] = drop.flag_a;
      record[5 + 4 * j] = drop.flag_b;
      put_u16(&record[6 + 4 * j], drop.part);
    }
  }
  return record;
}

void place_enemy_kind(RomBuilder& builder, const EnemyKind& enemy) {
  // Each group has 896 bytes, room for 32 records of 28 bytes.
  builder.place(world_offsets::kEnemyTableT1 + 896 * enemy.group + 28 * enemy.index, t1_enemy_record(enemy));
}

// Writes six 4-byte slots at bytes 4 to 27 and the rarity at byte 28. Any slot past those given
// gets {9, 0xFF}, and slots beyond six are ignored. For example, two slots leave slots 2 to 5 as
// {9, 0xFF}.
EncounterEntryBytes encounter_entry(std::uint8_t rarity, std::span<const std::array<std::uint8_t, 2>> slots) {
  EncounterEntryBytes entry{};
  entry[0] = 0;  // the leading pair names no enemy
  entry[1] = 0xFF;
  entry[2] = kUnread;
  entry[3] = kUnread;
  for (std::size_t s = 0; s < 6; ++s) {
    const std::array<std::uint8_t, 2> slot = s < slots.size() ? slots[s] : std::array<std::uint8_t, 2>{9, 0xFF};
    entry[4 + 4 * s] = slot[0];
    entry[5 + 4 * s] = slot[1];
    entry[6 + 4 * s] = kUnread;
    entry[7 + 4 * s] = kUnread;
  }
  entry[28] = rarity;
  return entry;
}

std::vector<VorakSprite> record_vorak_sheets() {
  // One 32 x 32 frame over the sheet's first 16 tiles; the other 48 stay blank.
  const auto sheet = [](std::size_t kind, const Canvas& look, const Bank& colours) {
    // A 32 x 32 look gives 16 tiles, and resize pads the sheet with 48 value-initialised tiles to
    // reach 64.
    VorakSprite v{.kind = kind, .tiles = look.tiles(), .colours = colours};
    v.tiles.resize(64);
    v.animations = {{{0, 16}}};
    v.frames = {{0, false, -16, -32, 32, 32}};
    return v;
  };
  // The striker and medic start from the two machine banks and override a few indexes, so the rest
  // of each ramp is kept.
  Bank striker = machine_bank(false);
  striker[2] = bgr555(28, 10, 8);
  striker[3] = bgr555(16, 4, 4);
  Bank medic = machine_bank(true);
  medic[2] = bgr555(28, 28, 26);
  medic[3] = bgr555(18, 18, 16);
  medic[6] = bgr555(30, 4, 4);
  // Gives four sheets of kinds 15, 57, 60 and 61, each with one frame and one animation of a
  // single 16-tick step.
  return {sheet(15, machine(0, 0), machine_bank(false)), sheet(57, tank(false, 0), machine_bank(true)),
          sheet(60, machine(2, 0), striker), sheet(61, tank(true, 1), medic)};
}

WorldFixture world_fixture() {
  // Only builds data; add_world_fixture does the placing. Tile numbers in the frames below count 8
  // x 8 tiles in the order the pictures were appended.
  WorldFixture f;

  // Sprites. Mirrored frames move 16 pixels left, where the placement rule puts them 16 right.
  SpriteRecord hero_sprite{.id = 0, .tag = {'H', 'E', 'R', 'O'}, .tile_frames = 2, .anchor_x = 8, .anchor_y = -4};
  // The standing picture fills tiles 0 to 3 and the stepping picture tiles 4 to 7, which is why
  // frames start at tile 0 or 4.
  append(hero_sprite.tiles, hero(false).tiles());
  append(hero_sprite.tiles, hero(true).tiles());
  hero_sprite.colours = figure_bank(bgr555(6, 12, 28));
  // Steps name frames by index. The first animation uses plain frames 0 and 1, and the second the
  // mirrored frames 2 and 3.
  hero_sprite.animations = {{{0, 12}, {1, 12}}, {{2, 8}, {3, 8}}};
  hero_sprite.frames = {{0, false, 0, 4, 16, 16},
                        {4, false, 0, 4, 16, 16},
                        {0, true, -16, 4, 16, 16},
                        {4, true, -16, 4, 16, 16},
                        {0, false, 0, 0, 8, 8}};  // named by no step
  SpriteRecord chest_sprite{.id = 1, .tag = {'C', 'H', 'S', 'T'}, .tile_frames = 2, .anchor_x = 8, .anchor_y = 0};
  append(chest_sprite.tiles, chest(false).tiles());
  append(chest_sprite.tiles, chest(true).tiles());
  chest_sprite.colours = figure_bank(bgr555(6, 12, 28));
  // The closed chest's single step lasts 0xFFFF ticks; the open frame appears only in the second
  // animation.
  chest_sprite.animations = {{{0, 0xFFFF}}, {{1, 30}}};
  // Drawn on the cell of its feet (one below its own), like the people.
  chest_sprite.frames = {{0, false, 0, 16, 16, 16}, {4, false, 0, 16, 16, 16}};
  // The same chest under the tag whose opening sounds otherwise.
  SpriteRecord tagged_chest_sprite = chest_sprite;
  // The copy keeps every field of chest_sprite except the id and tag set here.
  tagged_chest_sprite.id = first_room::kTaggedChestSprite;
  tagged_chest_sprite.tag = {'t', 'b', '0', '0'};
  SpriteRecord villager_sprite{.id = 2, .tag = {'N', 0xFF, 'P', 0}, .tile_frames = 2, .anchor_x = 8, .anchor_y = -8};
  append(villager_sprite.tiles, villager(false).tiles());
  append(villager_sprite.tiles, villager(true).tiles());
  villager_sprite.colours = figure_bank(bgr555(24, 6, 20));
  // Standing rows 0-3 and walking rows 4-7, as the field's people need; its frames reach down into
  // the cell of its feet (one cell below its own).
  villager_sprite.animations = {{{0, 20}, {1, 20}}, {{1, 5}},         {{0, 20}, {1, 20}}, {{0, 20}, {1, 20}},
                                {{1, 8}, {0, 8}},   {{1, 8}, {0, 8}}, {{1, 8}, {0, 8}},   {{1, 8}, {0, 8}}};
  villager_sprite.frames = {{0, false, 0, 16, 16, 24}, {6, false, 0, 16, 16, 24}};
  // Sprite 290 uses numbered tiles and two empty animations, each of which encodes to just its
  // terminator. It has no frames, so its frame list is only the zero word.
  SpriteRecord last_sprite{.id = 290, .tag = {'L', 'A', 'S', 'T'}, .tile_frames = 1, .anchor_x = -3, .anchor_y = 5};
  last_sprite.tiles = numbered_tiles(16);
  last_sprite.colours = figure_bank(bgr555(31, 0, 0));
  last_sprite.colours[2] = bgr555(4, 4, 12);
  last_sprite.colours[3] = bgr555(31, 26, 0);
  last_sprite.animations = {{}, {}};
  // The player: standing rows 0-3 (up, down, left, right) and walking rows 4-7; its frames sit in
  // the cell of its feet (one cell below its own).
  SpriteRecord player_sprite{.id = 152, .tag = {'P', 'L', 'A', 'Y'}, .tile_frames = 2, .anchor_x = 8, .anchor_y = 0};
  append(player_sprite.tiles, hero(false).tiles());
  append(player_sprite.tiles, hero(true).tiles());
  player_sprite.colours = figure_bank(bgr555(28, 8, 6));
  // The left-facing rows (2 and 6) use the mirrored frames 2 and 3; the other facings use the
  // plain frames 0 and 1.
  player_sprite.animations = {{{0, 30}},        {{0, 30}},        {{2, 30}},        {{0, 30}},
                              {{1, 8}, {0, 8}}, {{1, 8}, {0, 8}}, {{3, 8}, {2, 8}}, {{1, 8}, {0, 8}}};
  player_sprite.frames = {
      {0, false, 0, 16, 16, 16}, {4, false, 0, 16, 16, 16}, {0, true, -16, 16, 16, 16}, {4, true, -16, 16, 16, 16}};
  // What the player turns into on restricted terrain: the chest, one row per direction.
  SpriteRecord terrain_sprite{.id = 150, .tag = {'T', 'E', 'R', 'R'}, .tile_frames = 2, .anchor_x = 8, .anchor_y = 0};
  append(terrain_sprite.tiles, chest(false).tiles());
  append(terrain_sprite.tiles, chest(true).tiles());
  terrain_sprite.colours = figure_bank(bgr555(10, 28, 10));
  terrain_sprite.animations = {{{0, 20}},        {{0, 20}},        {{1, 20}},        {{1, 20}},
                               {{0, 4}, {1, 4}}, {{0, 4}, {1, 4}}, {{0, 4}, {1, 4}}, {{0, 4}, {1, 4}}};
  terrain_sprite.frames = {{0, false, 0, 16, 16, 16}, {4, false, 0, 16, 16, 16}};
  // The marker at a front event: a standing row, then the two long rows its arrival and departure
  // play (the event waits for their steps 41 and 32).
  SpriteRecord marker_sprite{.id = 247, .tag = {'M', 'R', 'K', 'R'}, .tile_frames = 2, .anchor_x = 8, .anchor_y = 0};
  append(marker_sprite.tiles, chest(false).tiles());
  append(marker_sprite.tiles, chest(true).tiles());
  marker_sprite.colours = figure_bank(bgr555(28, 28, 4));
  // Builds a row of the given length that alternates frames 0 and 1 at 2 ticks a step; for
  // example, 3 steps give frames 0, 1, 0.
  const auto marker_row = [](std::size_t steps) {
    Animation row;
    for (std::size_t i = 0; i < steps; ++i) row.push_back({static_cast<std::uint16_t>(i % 2), 2});
    return row;
  };
  marker_sprite.animations = {
      {{0, 30}}, marker_row(first_room::kMarkerArrivalSteps), marker_row(first_room::kMarkerDepartureSteps)};
  marker_sprite.frames = {{0, false, 0, 0, 16, 16}, {4, false, 0, 0, 16, 16}};
  // Sprites are placed at kSpriteTable + 32 * id, so the order of this list does not decide their
  // table slots.
  f.sprites = {hero_sprite,   chest_sprite,  villager_sprite, terrain_sprite,
               player_sprite, marker_sprite, last_sprite,     tagged_chest_sprite};
  // The character guide's portraits of characters 1 to 3 (sprites 152 + h); 155 has one animation,
  // which the guide does not draw.
  for (const std::size_t h : {1u, 2u, 3u}) {
    // Each portrait copies the villager's tiles, colours and frames, and changes only the id, tag
    // and animations.
    SpriteRecord portrait = villager_sprite;
    portrait.id = 152 + h;
    portrait.tag = {'P', 'O', 'R', static_cast<std::uint8_t>('0' + h)};
    portrait.animations = {{{0, 20}}, {{0, 12}, {1, 12}}};
    if (h == 3) portrait.animations = {{{0, 20}, {1, 20}}};
    f.sprites.push_back(std::move(portrait));
  }
  // What a beaten enemy or a beaten player vanishes as: a short puff in each facing's row.
  SpriteRecord puff_sprite{.id = 253, .tag = {'P', 'U', 'F', 'F'}, .tile_frames = 2, .anchor_x = 8, .anchor_y = 0};
  append(puff_sprite.tiles, chest(false).tiles());
  append(puff_sprite.tiles, chest(true).tiles());
  puff_sprite.colours = figure_bank(bgr555(31, 31, 31));
  puff_sprite.animations = {{{0, 4}, {1, 4}}, {{0, 4}, {1, 4}}, {{0, 4}, {1, 4}}, {{0, 4}, {1, 4}}};
  puff_sprite.frames = {{0, false, 0, 16, 16, 16}, {4, false, 0, 16, 16, 16}};
  f.sprites.push_back(std::move(puff_sprite));

  // Vorak sprites: four 32 x 32 frames of 16 tiles fill the 64 tiles.
  VorakSprite mech{.kind = 20, .part_ids = {3, 5, 0}};
  // Appends in order pose 0, pose 1, pose 0 lowered, and pose 2, giving tiles 0, 16, 32 and 48 for
  // frames 0 to 3.
  for (const auto& [pose, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{2, 0}}) {
    append(mech.tiles, machine(pose, dy).tiles());
  }
  mech.colours = machine_bank(false);
  // Animation 0 alternates frames 0 and 2, the standing pose and its lowered copy, to make a bob.
  // Animation 1 plays frames 1, 3 and the mirrored frame 4.
  mech.animations = {{{0, 16}, {2, 16}}, {{1, 6}, {3, 6}, {4, 10}}};
  mech.frames = {{0, false, -16, -32, 32, 32},
                 {16, false, -16, -32, 32, 32},
                 {32, false, -16, -32, 32, 32},
                 {48, false, -16, -32, 32, 32},
                 {0, true, -16, -32, 32, 32}};
  mech.has_pose = true;
  mech.pose_x = {10, 0xFFFF, 30, 1, 2, 3, 44};
  mech.pose_y = {0xFFFB, 12, 0, 4, 5, 6, 7};  // -5 becomes 0
  VorakSprite tracked{.kind = 21, .part_ids = {0, 0xFFFF, 0}};
  // Appends four pictures, but the frames below start only at tiles 0, 16 and 32, so no frame uses
  // the lowered firing picture at tile 48.
  for (const auto& [firing, dy] : {std::pair{false, 0}, std::pair{true, 0}, std::pair{false, 1}, std::pair{true, 1}}) {
    append(tracked.tiles, tank(firing, dy).tiles());
  }
  tracked.colours = machine_bank(true);
  tracked.animations = {{{0, 10}, {2, 10}}, {{1, 4}}};
  tracked.frames = {{0, false, -16, -32, 32, 32}, {16, false, -16, -32, 32, 32}, {32, false, -16, -32, 32, 32}};
  f.voraks = {mech, tracked};

  // Kind 20's parts: a gun (16 x 16 with an 8 x 8 flash piece) and a shield (16 x 8).
  PartGraphic gun{.table = world_offsets::kPartGraphicsA, .part = 3};
  Canvas barrel(16, 16);
  barrel.box(0, 5, 16, 6, 2);
  barrel.rect(1, 7, 14, 2, 3);
  barrel.box(2, 10, 6, 6, 3);
  append(gun.tiles, barrel.tiles());
  Canvas flash(8, 8);
  flash.rect(0, 3, 8, 2, 4);
  flash.rect(3, 0, 2, 8, 4);
  flash.rect(2, 2, 4, 4, 5);
  append(gun.tiles, flash.tiles());
  append(gun.tiles, numbered_tiles(1));
  gun.colours = machine_bank(false);
  gun.colours[4] = bgr555(31, 28, 8);
  gun.colours[5] = bgr555(31, 31, 24);
  gun.animations = {{{0, 10}}, {{0, 4}, {1, 4}}};
  gun.frames = {{{0, false, 0, 0, 16, 16}}, {{0, false, 0, 0, 16, 16}, {4, false, 16, 4, 8, 8}}};
  // A 16 x 8 plate gives 2 tiles. Its one frame is mirrored at (-4, 2), and both animations show
  // that frame.
  PartGraphic shield{.table = world_offsets::kPartGraphicsB, .part = 5};
  Canvas plate(16, 8);
  plate.box(0, 0, 16, 8, 7);
  plate.rect(3, 3, 10, 2, 6);
  shield.tiles = plate.tiles();
  shield.colours = machine_bank(false);
  shield.animations = {{{0, 1}}, {{0, 2}}};
  shield.frames = {{{0, true, -4, 2, 16, 8}}};
  f.parts = {gun, shield};

  // Scenes: a town of 15 x 10 cells (with three stored words past its grid) and a field of 17 x 11.
  SceneDescription town = grid_scene(0,
                                     {
                                         "###############",
                                         "#.~~~~..T..QQQ#",
                                         "#.~~~~.....QQQ#",
                                         "#..........wdw#",
                                         "#.RRR..S...pp.#",
                                         "#.RRR.....pp..>",
                                         "#.=d=pppppp...#",
                                         "#...:..CCC..z.#",
                                         "#..TT..fff..T.#",
                                         "#######<#######",
                                     },
                                     true);
  // The town now has 153 cell words, while grid_cells stays 150.
  town.cells.insert(town.cells.end(), {0x1111, 0x2222, 0x3333});
  SceneDescription field = grid_scene(1,
                                      {
                                          "TTTTTTTTTTTTTTTTT",
                                          "T..gggg.....TT..T",
                                          "T.ggggggg.......T",
                                          "T..gggg...~~~...T",
                                          "T.........~~~...T",
                                          "<ppppppppppppp..T",
                                          "T.....T.....ggg.T",
                                          "T..TT.......gggTT",
                                          "T...........ggg.T",
                                          "T..S..TT........T",
                                          "TTTTTTTTTTTTTTTTT",
                                      },
                                      false);
  // The field's 17 x 11 grid gives 187 cell words, and this adds one more.
  field.cells.push_back(0x4444);
  // The first room: wider and taller than the screen, a counter, a fenced pen, a wall and a front
  // event, restricted terrain and a floor exit.
  SceneDescription room = grid_scene(2,
                                     {
                                         "####################",
                                         "#TT......#.....QQQ.#",
                                         "#........#.....QQQ.#",
                                         "#..........S...ppp.#",
                                         "#..............p...#",
                                         "#..CCC..=====..f...#",
                                         "#.......=...=......#",
                                         "#.......=...=...66.#",
                                         "#.......=====...66.#",
                                         "#..T..............e#",
                                         "#..T...............#",
                                         "####################",
                                     },
                                     false);
  f.scenes = {town, field, room};

  // Maps: the town (encounters off, yet a zone), the field (group 2, two zones) and a cave that
  // shows the town's scene with cells of 4 tiles, has no objects (the game's own player, with the
  // hero's sprite, stands there) and a name of 12 bytes.
  MapDescription town_map{.n = 0, .scene = 0, .encounters = 0x0001, .cell_size = 2, .song = 3};
  town_map.name = map_name("TOWN");
  // Object 0 is the player, with the hero's sprite as in every map that holds the player.
  town_map.objects = {
      {.sprite = 152, .x = 8, .y = 5, .mode = 0, .facing = 1, .kind = 1},
      {.sprite = 2, .palette_slot = 0x31, .x = 6, .y = 4, .routine = 0xFFFF0007, .facing = 2, .kind = 2},
      {.sprite = 1, .palette_slot = 2, .x = 9, .y = 1, .routine = 0xFFFF0003, .kind = 4},
      {.sprite = 1, .palette_slot = 2, .x = 10, .y = 2, .kind = 4},
      {.sprite = 0,
       .palette_slot = 3,
       .x = 5,
       .y = 7,
       .routine = 0x08123457,
       .mode = 7,
       .param = 0x1234,
       .facing = 6,
       .kind = 5},
      {.sprite = 0x0002, .palette_slot = 1, .x = 13, .y = 8, .kind = 1},  // the villager's slot, not the player's
  };
  // Exit order follows the order the map lists them in; the town has two.
  town_map.exits = {{.map = 1, .x = 1, .y = 5, .song = 0, .extra = 0xFFFF},
                    {.map = 2, .x = 3, .y = 3, .song = 68, .extra = 0}};
  MapDescription field_map{.n = 1, .scene = 1, .encounters = 0x8002, .cell_size = 2, .song = 1};
  field_map.name = map_name("FIELD");
  field_map.objects = {
      {.sprite = 152, .x = 4, .y = 2, .kind = 1},  // the player, with the hero's sprite
      {.sprite = 0x0000, .palette_slot = 1, .x = 13, .y = 7, .kind = 1},  // a slot apart from the player's
      {.sprite = 1, .palette_slot = 2, .x = 15, .y = 9, .routine = 0xFFFF0003, .kind = 4},
      {.sprite = 1, .palette_slot = 2, .x = 2, .y = 1, .routine = 0xFFFF0009, .mode = 1, .kind = 4},
      {.sprite = 0x8001, .palette_slot = 4, .x = 8, .y = 5, .facing = 3, .kind = 2},
  };
  field_map.exits = {{.map = 0, .x = 13, .y = 5, .song = 3, .extra = 2}};
  // The cave uses the town's scene with cell_size 4. With no objects, place_map writes a count of
  // 0 and 20 filler bytes.
  MapDescription cave_map{.n = 2, .scene = 0, .encounters = 0x800C, .cell_size = 4, .song = 6};
  cave_map.name = map_name("CRYSTALCAVES");
  cave_map.exits = {{.map = 0, .x = 7, .y = 8, .song = 0, .extra = 0xFFFF}};

  namespace room_at = first_room;
  MapDescription room_map{.n = room_at::kMap, .scene = 2, .encounters = 0x0001, .cell_size = 2, .song = room_at::kSong};
  room_map.name = map_name("FIRST ROOM");
  room_map.objects = {
      {.sprite = 152, .x = 5, .y = 2, .mode = 0, .facing = 1, .kind = 1},
      {.sprite = 2,
       .palette_slot = 5,
       .x = 4,
       .y = 3,
       .routine = 0xFFFF0000u | room_at::kClerkMessage,
       .mode = 1,
       .facing = 1,
       .kind = 0},
      {.sprite = 2,
       .palette_slot = 6,
       .x = 10,
       .y = 5,
       .routine = room_at::kWandererRoutine,
       .mode = 2,
       .facing = 0,
       .kind = 0},
      {.sprite = 1,
       .palette_slot = 2,
       .x = 16,
       .y = 3,
       .routine = 0xFFFF0000u | room_at::kChestFlag,
       .mode = 1,
       .kind = 4},
      {.sprite = 2, .palette_slot = 7, .x = 2, .y = 8, .routine = 0xFFFF001F, .mode = 1, .facing = 3, .kind = 5},
      {.sprite = 2, .palette_slot = 8, .x = 7, .y = 8, .mode = 1, .facing = 2, .kind = 0},
  };
  // Exit 0 under the floor exit, 5 behind the front event (away to the east meadow), 18 behind the
  // wall event; the others lead to the cave like exit 0.
  room_map.exits.assign(room_at::kWallExit + 1, {.map = 2, .x = 3, .y = 3, .song = 0, .extra = 0xFFFF});
  room_map.exits[room_at::kFrontExit] = {.map = 5, .x = 2, .y = 4, .song = 0, .extra = 0xFFFF};
  room_map.exits[room_at::kWallExit] = {.map = 6, .x = 1, .y = 4, .song = 68, .extra = 0xFFFF};

  // Two roaming maps of area 3 over the field's scene, each exit cell leading to the other map.
  MapDescription east_map{.n = 5, .scene = 1, .encounters = 0x8003, .cell_size = 2, .song = 1};
  east_map.name = map_name("EAST MEADOW");
  east_map.objects = {
      {.sprite = 152, .x = 1, .y = 4, .mode = 0, .facing = 3, .kind = 1},
      // The enemies' colours in slots of their own, apart from the player's slot 0.
      {.sprite = 0x0001, .palette_slot = 1, .x = 5, .y = 7, .mode = 4, .kind = 1},   // chases
      {.sprite = 0x0001, .palette_slot = 3, .x = 10, .y = 1, .mode = 2, .kind = 1},  // wanders
      {.sprite = 1, .palette_slot = 2, .x = 14, .y = 8, .mode = 1, .kind = 0},
  };
  // Both exits are the same, so either exit cell leads to the west meadow.
  east_map.exits = {{.map = 6, .x = 1, .y = 4, .song = 68, .extra = 3},
                    {.map = 6, .x = 1, .y = 4, .song = 68, .extra = 3}};
  MapDescription west_map{.n = 6, .scene = 1, .encounters = 0x8003, .cell_size = 2, .song = 1};
  west_map.name = map_name("WEST MEADOW");
  west_map.objects = {
      {.sprite = 152, .x = 1, .y = 4, .mode = 0, .facing = 3, .kind = 1},
      {.sprite = 0x0001, .palette_slot = 1, .x = 8, .y = 6, .mode = 3, .kind = 1},  // shy
      {.sprite = 1, .palette_slot = 2, .x = 3, .y = 2, .mode = 1, .kind = 0},
  };
  // This mirrors the east meadow: both exits lead back to map 5.
  west_map.exits = {{.map = 5, .x = 1, .y = 4, .song = 68, .extra = 3},
                    {.map = 5, .x = 1, .y = 4, .song = 68, .extra = 3}};
  // A hall with the marker (object 1) beside the player; its exit 0 leads into the first room.
  MapDescription marker_map{.n = first_room::kMarkerMap, .scene = 0, .encounters = 0x0011, .cell_size = 2, .song = 2};
  marker_map.name = map_name("HALL");
  marker_map.objects = {
      {.sprite = 152, .x = 3, .y = 4, .mode = 0, .facing = 1, .kind = 1},
      {.sprite = 247, .palette_slot = 3, .x = 6, .y = 4, .mode = 1, .kind = 5},
  };
  // The hall's single exit leads into the first room.
  marker_map.exits = {{.map = room_at::kMap, .x = 7, .y = 6, .song = 68, .extra = 0xFFFF}};
  // A portal room over the first room's scene: the marker stands right of the front event, whose
  // exit leads back into this room, and a chest with the tagged sprite.
  MapDescription portal_map{.n = first_room::kPortalMap, .scene = 2, .encounters = 0x0011, .cell_size = 2, .song = 2};
  portal_map.name = map_name("PORTAL");
  portal_map.objects = {
      {.sprite = 152, .x = 13, .y = 4, .mode = 0, .facing = 3, .kind = 1},
      {.sprite = 247, .palette_slot = 3, .x = 16, .y = 4, .mode = 1, .kind = 5},
      {.sprite = first_room::kTaggedChestSprite,
       .palette_slot = 2,
       .x = 6,
       .y = 1,
       .routine = 0xFFFF0000u | first_room::kTaggedChestFlag,
       .mode = 1,
       .kind = 4},
  };
  // The list runs up to kFrontExit, and that last entry is replaced so the front event loops back
  // into the portal map.
  portal_map.exits.assign(room_at::kFrontExit + 1, {.map = 2, .x = 3, .y = 3, .song = 0, .extra = 0xFFFF});
  portal_map.exits[room_at::kFrontExit] = {
      .map = first_room::kPortalMap, .x = 3, .y = 3, .song = first_room::kPortalSong, .extra = 0xFFFF};
  // The party scene's stage: its objects come from the party scene records.
  MapDescription party_map{
      .n = first_room::kPartySceneMap, .scene = 0, .encounters = 0x0012, .cell_size = 2, .song = 5};
  // The stage has no objects and no exits, so it gets a filler object blob and no exit pointer.
  party_map.name = map_name("STAGE");
  // The first room must stay fourth in this list, because add_world_fixture reads f.maps[3] for
  // the room object copy.
  f.maps = {town_map, field_map, cave_map, room_map, east_map, west_map, marker_map, portal_map, party_map};
  f.kind4_ids = {0, 3, 9};

  // Encounters. The field's table of area 3 mixes rarities (no zone names it: object 0, whose sprite
  // field once named it, is the player); its zone in area 0 holds only rarity 1, so rarities 0 and 2
  // fall back to entry 0; the town's table is never reached (encounters off).
  using Slot = std::array<std::uint8_t, 2>;
  EncounterList field_area3{.row = 1, .area = 3};
  const std::array<std::uint8_t, 12> rarities{1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 2, 0};
  for (std::size_t i = 0; i < 12; ++i) {
    // Even entries lead with {0, 0} and then {1, 2}; odd entries lead with {0, 1} and then {5,
    // 0xFF}. Entry 10 adds a third slot, {0, 3}.
    const Slot first{0, static_cast<std::uint8_t>(i % 2)};
    const Slot second = i % 2 == 0 ? Slot{1, 2} : Slot{5, 0xFF};
    const std::vector<Slot> slots =
        i == 10 ? std::vector<Slot>{first, second, Slot{0, 3}} : std::vector<Slot>{first, second};
    field_area3.entries[i] = encounter_entry(rarities[i], slots);
  }
  EncounterList field_area0{.row = 1, .area = 0};
  // Every entry starts as rarity 1 with all six slots {9, 0xFF}. Entries 0 and 3 are then
  // rewritten with real slots.
  for (std::size_t i = 0; i < 12; ++i) field_area0.entries[i] = encounter_entry(1, {});
  const std::array<Slot, 6> entry0{{{9, 0xFF}, {9, 0xFF}, {9, 0xFF}, {9, 0xFF}, {9, 0xFF}, {0, 1}}};
  field_area0.entries[0] = encounter_entry(1, entry0);
  const std::array<Slot, 1> entry3{{{0, 0}}};
  field_area0.entries[3] = encounter_entry(1, entry3);
  EncounterList town_area2{.row = 0, .area = 2};
  const std::array<Slot, 1> town_slot{{{3, 0}}};
  // All twelve town entries share rarity 0 and the single slot {3, 0}.
  for (std::size_t i = 0; i < 12; ++i) town_area2.entries[i] = encounter_entry(0, town_slot);
  // The roaming maps' table (area 3 is group row 2; their enemies' sprite field names area 1):
  // every entry leads with an enemy whose kind is a sprite of the table, by rarity: the south
  // meadow's two enemies (the strong one only by the rarest), which look unlike the people.
  EncounterList roaming{.row = 2, .area = 1};
  const std::array<std::uint8_t, 12> roaming_rarities{0, 1, 0, 2, 1, 0, 0, 1, 0, 0, 1, 0};
  for (std::size_t i = 0; i < 12; ++i) {
    // Byte 0 is overwritten with 2, and byte 1 with the entry's rarity. The one rarity-2 entry,
    // index 3, therefore leads with (2, 2), the pair the third leading enemy below is keyed by.
    roaming.entries[i] = encounter_entry(roaming_rarities[i], {});
    roaming.entries[i][0] = 2;
    roaming.entries[i][1] = static_cast<std::uint8_t>(roaming_rarities[i]);
  }
  f.encounters = {field_area3, field_area0, town_area2, roaming};
  f.leading_enemies = {{2, 0, route::kWeakKind}, {2, 1, route::kWeakKind}, {2, 2, route::kStrongKind}};
  // (0, 0), which the field's encounters name, drops a part from its first entry only: the second's
  // flag bytes are clear and the third names no part.
  f.enemies = {{0, 0, 20, std::array<EnemyDrop, 3>{{{1, 0, 25}, {0, 0, 22}, {0, 1, 0xFFFF}}}},
               {0, 1, 21},
               {1, 2, 255},
               {0, 3, 15},
               {3, 0, 57}};
  f.enemy_kinds = {20, 21};  // kind 15 stands only in area 3's table

  // Return points: cells of the hall's open row (5..9, 5), its feet row a path; the hall's object 0
  // is the player.
  for (std::size_t n = 0; n < f.return_points.size(); ++n) {
    f.return_points[n] = {first_room::kMarkerMap, static_cast<std::uint16_t>(5 + n % 5), 5};
  }
  return f;
}

void add_world_fixture(RomBuilder& builder) {
  // The fixture is placed in one pass: sprites, vorak sheets, part graphics, scenes, maps,
  // encounter lists, then both enemy tables.
  const WorldFixture f = world_fixture();
  for (const SpriteRecord& sprite : f.sprites) place_sprite(builder, sprite);
  for (const VorakSprite& vorak : f.voraks) place_vorak_sprite(builder, vorak);
  for (const PartGraphic& part : f.parts) place_part_graphic(builder, part);
  for (const SceneDescription& scene : f.scenes) place_scene(builder, scene);
  for (const MapDescription& map : f.maps) place_map(builder, map);
  for (const EncounterList& list : f.encounters) place_encounter_list(builder, list);
  for (const EnemyKind& enemy : f.enemies) place_enemy_kind(builder, enemy);
  // The leading enemies go into the second table, seeded 100 + index; for example, index 2 gives
  // seed 102.
  for (const LeadingEnemy& enemy : f.leading_enemies) {
    builder.place(world_offsets::kEnemyTableT2 + 896 * enemy.group + 28 * enemy.index,
                  enemy_record(enemy.kind, static_cast<std::uint8_t>(100 + enemy.index)));
  }
  // Each return point takes 8 bytes: map, x, y and 2 filler bytes.
  std::vector<std::uint8_t> points;
  for (const ReturnPointRecord& p : f.return_points) {
    for (const std::uint16_t v : {p.map, p.x, p.y}) put_u16(points, v);
    put_unread(points, 2);
  }
  builder.place(world_offsets::kReturnPoints, points);
  // The first room's first five objects again, where a room-loading event command finds them.
  const auto& room = f.maps[3].objects;
  builder.place(first_room::kRoomObjects,
                object_records(std::span<const MapObject>(room).first(first_room::kRoomObjectCount)));
}

}  // namespace romkit
