/*
 * Builds a Scene from one 24-byte record of the scene table and answers per-cell questions about
 * it. read_scene checks each pointer in the record, then decompresses the palette, tile, map and
 * cell blocks in that order, and stops at the first failure with a SceneError. Cells are 16-bit
 * words whose high bits flag blocked, counter and event squares, with the low byte as the event
 * number. Each cell covers cell_size × cell_size map entries, so columns and rows shrink as
 * cell_size grows, and with_cell_size copies a scene with a new size.
 */
#include "extraction/scenes.hpp"

#include <algorithm>

#include "asset_reading.hpp"
#include "base/bytes.hpp"

namespace extraction {
namespace {

using formats::RomImage;

constexpr std::size_t kSceneTable = 0x1E70AC;
constexpr std::size_t kSceneRecordSize = 24;
constexpr std::size_t kMap32Side = 32;
constexpr std::size_t kMap32Bytes = kMap32Side * kMap32Side * 2;
constexpr std::size_t kReadCellSize = 2;

constexpr std::uint16_t kBlocked = 0x8000;
constexpr std::uint16_t kCounter = 0x2000;
constexpr std::uint16_t kEventBits = 0xC000;
constexpr std::uint16_t kWallEvent = 0xC000;
constexpr std::uint16_t kFloorEvent = 0x4000;
constexpr std::uint16_t kFrontEventBits = 0xC800;
constexpr std::uint16_t kFrontEvent = 0x4800;

// Gives the low byte only when the bits under mask equal value. For example, word 0x4812 masked
// with 0xC800 gives 0x4800, which matches kFrontEvent, so the result is 0x12; the same word also
// passes the floor test, since 0x4812 & 0xC000 is 0x4000.
std::optional<std::uint8_t> event_if(std::optional<std::uint16_t> word, std::uint16_t mask, std::uint16_t value) {
  if (!word || (*word & mask) != value) return std::nullopt;
  return static_cast<std::uint8_t>(*word & 0xFF);
}

}  // namespace

std::string to_string(const SceneError& e) {
  return std::visit(base::Overloaded{
                        [](const SceneError::NoSuchScene& c) {
                          return fmt::format("no scene {}; the table has {}", c.index, kSceneCount);
                        },
                        [](const SceneError::TooShort& c) {
                          return fmt::format("ROM of {} bytes is too short for scene {}", c.len, c.index);
                        },
                        [](const SceneError::Lz77& c) { return formats::to_string(c.cause); },
                    },
                    e.kind);
}

std::string debug_string(const SceneError& e) {
  return std::visit(
      base::Overloaded{
          [](const SceneError::NoSuchScene& c) { return fmt::format("NoSuchScene {{ index: {} }}", c.index); },
          [](const SceneError::TooShort& c) {
            return fmt::format("TooShort {{ len: {}, index: {} }}", c.len, c.index);
          },
          [](const SceneError::Lz77& c) { return fmt::format("Lz77({})", debug_string(c.cause)); },
      },
      e.kind);
}

// A size of 0 is raised to 1, so columns() and rows() never divide by zero. Cells are only
// trimmed, never padded, so a larger size leaves exactly columns() × rows() cells but a smaller
// one can leave fewer.
Scene Scene::with_cell_size(std::size_t size) const {
  Scene scene = *this;
  scene.cell_size = std::max<std::size_t>(size, 1);
  const std::size_t count = scene.columns() * scene.rows();
  if (scene.cells.size() > count) scene.cells.resize(count);
  return scene;
}

std::size_t Scene::columns() const { return map.width / std::max<std::size_t>(cell_size, 1); }

std::size_t Scene::rows() const { return map.height / std::max<std::size_t>(cell_size, 1); }

// Cells are stored row by row; with 10 columns, cell (3, 2) is index 23. A column past the row, an
// index that overflows, or one past the stored cells gives nullopt.
std::optional<std::uint16_t> Scene::cell(std::size_t column, std::size_t row) const {
  const std::size_t per_row = columns();
  if (column >= per_row) return std::nullopt;
  const auto row_start = base::checked_mul(row, per_row);
  const auto index = row_start ? base::checked_add(*row_start, column) : std::nullopt;
  if (!index || *index >= cells.size()) return std::nullopt;
  return cells[*index];
}

std::optional<std::uint8_t> Scene::wall_event(std::size_t column, std::size_t row) const {
  return event_if(cell(column, row), kWallEvent, kWallEvent);
}

std::optional<std::uint8_t> Scene::floor_event(std::size_t column, std::size_t row) const {
  return event_if(cell(column, row), kEventBits, kFloorEvent);
}

// A front event is a floor event that also has bit 0x0800 set, so such a cell answers both
// floor_event and front_event.
std::optional<std::uint8_t> Scene::front_event(std::size_t column, std::size_t row) const {
  return event_if(cell(column, row), kFrontEventBits, kFrontEvent);
}

// Rows past the end and cells with no stored word count as blocked. is_counter instead treats a
// missing cell as not a counter.
bool Scene::is_blocked(std::size_t column, std::size_t row) const {
  if (row >= rows()) return true;
  const auto word = cell(column, row);
  return !word || (*word & kBlocked) != 0;
}

bool Scene::is_counter(std::size_t column, std::size_t row) const {
  const auto word = cell(column, row);
  return word && (*word & kCounter) != 0;
}

// See the table in the header; every pointer is checked against the image before its block is used.
base::Expected<Scene, SceneError> read_scene(RomImage rom, std::size_t index) {
  if (index >= kSceneCount) return base::unexpected(SceneError::NoSuchScene{index});
  // Built once and returned by every length failure below.
  const auto too_short = base::unexpected(SceneError::TooShort{rom.size(), index});
  const base::ByteReader reader(rom);
  const auto record = detail::moved(rom, kSceneTable, kSceneRecordSize * index);
  if (!record || !reader.contains(*record, kSceneRecordSize)) return too_short;
  // A block pointer: a ROM pointer whose offset is not beyond the image's end.
  const auto block_at = [&](std::size_t field) -> std::optional<std::size_t> {
    const auto offset = formats::read_rom_pointer(rom, *record + field);
    if (!offset || *offset > rom.size()) return std::nullopt;
    return offset;
  };
  // The 32 × 32 map is read uncompressed and not through block_at, so its pointer is checked only
  // by the 2,048-byte slice.
  const auto map32_at = formats::read_rom_pointer(rom, *record + 16);
  const auto map32_bytes = map32_at ? reader.slice(*map32_at, kMap32Bytes) : std::nullopt;
  const auto palettes_at = block_at(0);
  if (!map32_bytes || !palettes_at) return too_short;
  // These reads cannot fail, because contains already covered all 24 bytes of the record.
  const std::size_t width = *reader.u16(*record + 20);
  const std::size_t height = *reader.u16(*record + 22);

  Scene scene;
  auto palettes = detail::decompress_tail(rom, *palettes_at);
  if (!palettes) return base::unexpected(SceneError::Lz77{std::move(palettes).error()});
  scene.palettes = formats::read_palettes(*palettes);

  const auto tiles_at = block_at(4);
  if (!tiles_at) return too_short;
  auto tiles = detail::decompress_tail(rom, *tiles_at);
  if (!tiles) return base::unexpected(SceneError::Lz77{std::move(tiles).error()});
  scene.tiles = formats::decode_tiles(*tiles);

  const auto map_at = block_at(8);
  if (!map_at) return too_short;
  auto map_block = detail::decompress_tail(rom, *map_at);
  if (!map_block) return base::unexpected(SceneError::Lz77{std::move(map_block).error()});
  auto map = formats::read_tile_map(*map_block, width, height);
  if (!map) return too_short;
  scene.map = std::move(*map);
  // The slice holds exactly 32 × 32 two-byte entries, so this read is dereferenced without a
  // check.
  scene.map32 = *formats::read_tile_map(*map32_bytes, kMap32Side, kMap32Side);

  const auto cells_at = block_at(12);
  if (!cells_at) return too_short;
  auto cells = detail::decompress_tail(rom, *cells_at);
  if (!cells) return base::unexpected(SceneError::Lz77{std::move(cells).error()});
  // Each cell is one word for a 2 × 2 block of map entries. For example, a 30 × 21 map gives 15 ×
  // 10 = 150 words, and its odd row has no cell.
  scene.cells = colour_words(*cells, (height / 2) * (width / 2));  // little-endian words, odd byte dropped
  // Must match the halving above, so that columns() and rows() index the cells in the same way
  // they were read.
  scene.cell_size = kReadCellSize;
  return scene;
}

}  // namespace extraction
