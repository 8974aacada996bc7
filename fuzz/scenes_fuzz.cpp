#include <array>
#include <cstddef>
#include <cstdint>

#include "extraction/scenes.hpp"
#include "romkit/world.hpp"
#include "world_fixture.hpp"

// The scene reader on the fixture cartridge patched near its scene records and their blocks (see
// world_fixture.hpp), then every cell test over the grid and a step past it, as read and with a
// cell size of 0 to 4.

namespace {

namespace at = romkit::world_offsets;

world_fuzz::Image& image(romkit::Revision revision) {
  static constexpr std::array<std::size_t, 2> kTables{at::kSceneTable, at::kSceneTable + 24};
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

void ask_every_cell(const extraction::Scene& scene) {
  const std::size_t columns = std::min<std::size_t>(scene.columns() + 1, 64);
  const std::size_t rows = std::min<std::size_t>(scene.rows() + 1, 64);
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      (void)scene.wall_event(column, row);
      (void)scene.floor_event(column, row);
      (void)scene.front_event(column, row);
      (void)scene.is_blocked(column, row);
      (void)scene.is_counter(column, row);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  const std::size_t scene_index = (data[0] >> 2) & 1u;
  const std::size_t cell_size = (data[0] >> 3) % 5u;
  return world_fuzz::run_patched(image(revision), data, size, [=](formats::RomImage rom) {
    const auto scene = extraction::read_scene(rom, scene_index);
    if (!scene) return;
    ask_every_cell(*scene);
    ask_every_cell(scene->with_cell_size(cell_size));
  });
}
