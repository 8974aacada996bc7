#pragma once

// What the fixture cartridge shows when story battle 0's units strike: the backdrops of picture
// table A (indexes 3, 4, 5, 9, 15, 21 and 30: raster groups of plains, hills, sky and more), the
// units' large pictures in table B (kinds 15, 57, 60 and 61), their pose records and the part
// sprites of parts 20 to 26 in both unit sprite tables. The effect sprites, records and blocks the
// weapons fire are the battle graphics fixture's (romkit/battle_graphics.hpp).

#include <array>
#include <cstdint>
#include <vector>

#include "romkit/battle_graphics.hpp"
#include "romkit/builder.hpp"
#include "romkit/pictures.hpp"
#include "romkit/world.hpp"

namespace romkit {

struct PoseRecordSpec {
  std::uint16_t kind = 0;
  std::array<std::uint16_t, 7> x{};  // part slots 0..5, then the fallback
  std::array<std::uint16_t, 7> y{};
};

struct AttackScenesFixture {
  std::vector<PictureRecord> backdrops;      // table A; pixels 1..63 index the backdrop's colours
  std::vector<PictureRecord> unit_pictures;  // table B by kind; pixels 64..127, tile 0 empty
  std::vector<PoseRecordSpec> poses;
  std::vector<BattleSpriteSpec> part_sprites;  // unit sprites of both tables
};

AttackScenesFixture attack_scenes_fixture();
void add_attack_scenes_fixture(RomBuilder& builder);

}  // namespace romkit
