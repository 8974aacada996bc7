#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "extraction/maps.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/field.hpp"
#include "romkit/world.hpp"
#include "world_fixture.hpp"

// The field of map 4, 5 or 6 loaded from the fixture cartridge patched near its map, object, scene
// and sprite records (see world_fixture.hpp); then a few object steps with buttons taken from the
// input, a drawing (into a small frame), and the map-state functions over a state image whose records come from the
// input.

namespace {

namespace at = romkit::world_offsets;

world_fuzz::Image& image(romkit::Revision revision) {
  static constexpr std::array<std::size_t, 10> kTables{
      at::kMapTable + 28 * 4,    at::kMapTable + 28 * 5,     at::kObjectTable + 8 * 4,  at::kObjectTable + 8 * 5,
      at::kSceneTable + 24 * 1,  at::kSceneTable + 24 * 2,   at::kSpriteTable + 32 * 1, at::kSpriteTable + 32 * 2,
      at::kSpriteTable + 32 * 152, at::kEncounterTable + 48 * 2,
  };
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

constexpr std::size_t kSteps = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  const std::uint64_t map = 4 + (data[0] >> 2) % 3u;
  // A small frame: the layers' loops are the same, and a whole screen would cost most of the run.
  static platform::Frame frame(40, 24, platform::Rgb{});
  static std::vector<std::uint8_t> state(formats::state::kSize, 0);
  return world_fuzz::run_patched(image(revision), data, size, [&](formats::RomImage rom) {
    // The state's map-state records from the input, the rest zero.
    std::fill(state.begin(), state.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < size && i < 16 * 8; ++i) state[formats::state::kMapStates + i] = data[i];
    // Loading and stepping grow with the square of the object count (every move looks at every
    // object); a real map holds a few dozen, so thousands only slow the run down.
    if (const auto records = extraction::read_map_objects(rom, map); records && records->size() > 256) return;
    game::AreaEnemies enemies;
    enemies.enter_map(rom, state, map, static_cast<std::uint16_t>(size));
    auto field = game::Field::load(rom, map, data[size / 2], data[size - 1]);
    if (!field) return;
    (void)field->apply_map_states(rom, state, map);
    (void)field->reload_object_sprites(rom, state);
    for (std::size_t i = 0; i < kSteps; ++i) {
      const std::uint8_t b = data[(i * 7) % size];
      (void)field->step_objects(platform::ButtonSet{static_cast<std::uint32_t>(b) | (b & 0x80u ? 0x20u : 0u)});
      field->store_object_cells(state);
    }
    const std::size_t sees[] = {1, 2, 3};
    (void)field->object_sees_player(sees);
    field->place_object(data[0] % 4u, static_cast<std::uint64_t>(data[size / 3]) << 8, data[size - 1]);
    field->cached_draw_list = field->draw_list();
    field->draw(frame);
  });
}
