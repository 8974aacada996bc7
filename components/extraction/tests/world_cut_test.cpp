// The world's readers on images cut short: each gives its error or nothing, never reads past the
// cut (the sanitizer watches the bytes behind it), and whatever still reads whole reads as before.

#include <gtest/gtest.h>

#include <algorithm>

#include "extraction/maps.hpp"
#include "extraction/scenes.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_encounter.hpp"
#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using extraction::SpriteError;
using romkit::RomBuilder;
using namespace extraction_test;
namespace world_offsets = romkit::world_offsets;

// Everything the world readers give for one image, for comparing a cut image with the whole one.
struct WorldReading {
  // One slot per read_world call, in call order, so a cut reading and the whole reading line up
  // index by index; an empty slot means the reader gave no value.
  std::vector<std::optional<extraction::Scene>> scenes;
  std::vector<std::optional<extraction::MapRecord>> maps;
  std::vector<std::optional<std::vector<extraction::MapObjectRecord>>> objects;
  std::vector<std::optional<extraction::MapWarp>> warps;
  std::vector<std::optional<extraction::EncounterTable>> encounters;
  std::vector<std::optional<extraction::ReturnPoint>> return_points;
  std::vector<std::uint16_t> kind4_ids;
  std::vector<std::uint8_t> enemy_kinds;
};

// The image is taken by value. Each reader is called with the same fixed arguments every time, so
// the lists from any two images always have the same lengths.
WorldReading read_world(formats::RomImage rom) {
  WorldReading r;
  for (const std::size_t n : {0u, 1u}) r.scenes.push_back(value_of(extraction::read_scene(rom, n)));
  for (const std::size_t n : {0u, 1u, 2u}) {
    r.maps.push_back(value_of(extraction::read_map(rom, n)));
    r.objects.push_back(value_of(extraction::read_map_objects(rom, n)));
    r.warps.push_back(value_of(extraction::read_map_warp(rom, n, 0)));
  }
  // The fourth warp entry is warp 1 of map 0, after warp 0 of maps 0, 1 and 2.
  r.warps.push_back(value_of(extraction::read_map_warp(rom, 0, 1)));
  // The braced pairs deduce int, so each value is cast to std::size_t for the reader.
  for (const auto& [group, area] : {std::pair{2, 3}, std::pair{2, 0}, std::pair{1, 2}}) {
    r.encounters.push_back(
        extraction::read_encounter_table(rom, static_cast<std::size_t>(group), static_cast<std::size_t>(area)));
  }
  // Return points 0 through 22, 23 entries in all.
  for (std::size_t n = 0; n < 23; ++n) r.return_points.push_back(extraction::read_return_point(rom, n));
  r.kind4_ids = extraction::list_kind4_object_ids(rom);
  r.enemy_kinds = extraction::list_encounter_enemy_kinds(rom);
  return r;
}

// A reading of a cut image agrees with the whole one wherever it has a value.
template <typename T>
void expect_agrees(const std::vector<std::optional<T>>& cut, const std::vector<std::optional<T>>& whole,
                   const char* what) {
  // An empty cut entry passes: a reader may give nothing on a cut image, but any value it does
  // give must equal the whole image's value at the same index.
  for (std::size_t i = 0; i < cut.size(); ++i) {
    if (cut[i]) {
      EXPECT_EQ(cut[i], whole[i]) << what << " " << i;
    }
  }
}

// std::includes needs both lists in the same ascending order, so this check relies on each listing
// coming back sorted.
bool is_subset(auto part, auto whole) { return std::includes(whole.begin(), whole.end(), part.begin(), part.end()); }

TEST(WorldCutImages, ReadersStopAtTheCut) {
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    RomBuilder builder(revision);
    builder.write_header();
    romkit::add_world_fixture(builder);
    // `whole` refers into the builder's storage, so it stays valid only while `builder` lives.
    const auto& whole = builder.bytes();
    // The reference reading that every cut reading is compared against.
    const WorldReading full = read_world(whole);

    // Inside the tables' records, then across the payloads behind them.
    std::vector<std::size_t> cuts;
    for (const std::size_t table :
         {world_offsets::kSpriteTable, world_offsets::kSceneTable + 24, world_offsets::kMapTable + 28,
          world_offsets::kObjectTable, world_offsets::kExitTable, world_offsets::kVorakRecords + 76 * 20 + 10,
          world_offsets::kVorakRecords + 76 * 20 + 60, world_offsets::kReturnPoints + 8 * 22,
          world_offsets::kEncounterTable + 48 + 12}) {
      // Each cut lands 1, 3 and 5 bytes past the image position that offset_for gives for a table
      // address, so each read ends partway through a record.
      for (const std::size_t k : {1u, 3u, 5u}) cuts.push_back(builder.offset_for(table) + k);
    }
    // The cuts start at kDefaultRomSize and step by 37 while they stay below the full size; for
    // example, kDefaultRomSize, +37 and +74.
    for (std::size_t cut = romkit::kDefaultRomSize; cut < whole.size(); cut += 37) cuts.push_back(cut);

    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(cut);
      const CutImage rom(whole, cut);
      for (const std::size_t id : {0u, 1u, 2u, 290u}) {
        const auto sheet = extraction::read_sprite(rom, id);
        if (!sheet) {
          // A failed sprite read must name both the cut length and the requested id; a sheet that
          // still reads is accepted as it is.
          EXPECT_EQ(sheet.error(), (SpriteError::TooShort{cut, id}));
        }
      }
      for (const std::size_t kind : {20u, 21u}) {
        const auto sheet = extraction::read_vorak_sprite(rom, kind);
        if (!sheet) {
          EXPECT_EQ(sheet.error(), (SpriteError::TooShort{cut, kind}));
        }
      }
      (void)extraction::read_vorak_part_sprites(rom, 20);

      // Every reader runs on the cut image; the checks below compare only the values it still
      // gives.
      const WorldReading reading = read_world(rom);
      expect_agrees(reading.scenes, full.scenes, "scene");
      expect_agrees(reading.maps, full.maps, "map");
      expect_agrees(reading.objects, full.objects, "objects");
      expect_agrees(reading.warps, full.warps, "warp");
      expect_agrees(reading.encounters, full.encounters, "encounters");
      expect_agrees(reading.return_points, full.return_points, "return point");
      // For the listings, the cut image may list fewer ids but never one the whole image lacks.
      EXPECT_TRUE(is_subset(reading.kind4_ids, full.kind4_ids));
      EXPECT_TRUE(is_subset(reading.enemy_kinds, full.enemy_kinds));
    }
    // The whole image reads whole.
    EXPECT_TRUE(std::all_of(full.scenes.begin(), full.scenes.end(), [](const auto& s) { return s.has_value(); }));
    // Only scenes and warps must all have values on the whole image. The other readings are
    // checked only where the cut reading has a value.
    EXPECT_TRUE(std::all_of(full.warps.begin(), full.warps.end(), [](const auto& w) { return w.has_value(); }));
  }
}

}  // namespace
