/*
 * Each input's first byte picks a revision and one of six reader groups, and the whole input goes
 * to world_fuzz::run_patched with that revision's cached image; the readers' results are
 * discarded, so only crashes or sanitizer reports count.
 */
#include <array>
#include <cstddef>
#include <cstdint>

#include "extraction/maps.hpp"
#include "extraction/tellan_encounter.hpp"
#include "romkit/world.hpp"
#include "world_fixture.hpp"

// One group of the map, exit, encounter and return-point readers (or the two whole-cartridge lists)
// on the fixture cartridge patched near their tables and what those point at (see
// world_fixture.hpp).

namespace {

namespace at = romkit::world_offsets;

world_fuzz::Image& image(romkit::Revision revision) {
  // The same twelve table offsets go to both revisions' builds.
  static constexpr std::array<std::size_t, 12> kTables{
      at::kMapTable,           at::kMapTable + 28,          at::kMapTable + 56,       at::kObjectTable,
      at::kExitTable,          at::kEncounterTable,         at::kEncounterTable + 48, at::kEnemyTableT1,
      at::kEnemyTableT1 + 896, at::kEnemyTableT1 + 896 * 3, at::kReturnPoints,        at::kReturnPoints + 8 * 20,
  };
  // Function-local statics build each revision's image once, on first use, and every later input
  // reuses it.
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Bit 0 set picks R0, clear picks R1; bit 1 is not used.
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  // Bits 2-7 taken modulo 6: data[0] = 0x1C gives 7 % 6 = 1, so map 1 on R1.
  const unsigned choice = (data[0] >> 2) % 6u;
  return world_fuzz::run_patched(image(revision), data, size, [choice](formats::RomImage rom) {
    if (choice < 3) {
      const std::size_t map = choice;
      (void)extraction::read_map(rom, map);
      (void)extraction::read_map_music(rom, map);
      // Object routines are decoded only when the object list reads.
      if (const auto objects = extraction::read_map_objects(rom, map)) {
        for (const auto& object : *objects) (void)extraction::decode_object_routine(object.routine);
      }
      for (std::size_t exit = 0; exit < 3; ++exit) (void)extraction::read_map_warp(rom, map, exit);
    } else if (choice == 3) {
      (void)extraction::list_kind4_object_ids(rom);
      (void)extraction::list_encounter_enemy_kinds(rom);
    } else if (choice == 4) {
      for (std::size_t group = 0; group < 3; ++group) {
        for (std::size_t area = 0; area < 4; ++area) {
          // Twelve (group, area) pairs; entry selection runs only on tables that read.
          if (const auto table = extraction::read_encounter_table(rom, group, area)) {
            (void)extraction::select_encounter_entries(*table, 1);
          }
        }
      }
    } else {
      for (std::size_t n = 0; n < 23; ++n) (void)extraction::read_return_point(rom, n);
    }
  });
}
