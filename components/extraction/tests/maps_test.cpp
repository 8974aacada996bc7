/*
 * Checks the map readers against ROM images built three ways: the romkit world fixture in each
 * revision, bytes written by hand at fixed offsets, and fixture images with one field broken. Map
 * records are 28 bytes, with a music word at +8 and a name at +16. Objects are 20-byte records
 * reached through an 8-byte table entry per map, which holds a count and a ROM pointer. Exits are
 * 12-byte records reached through a 4-byte pointer per map. Revision 0 keeps the same tables at
 * lower offsets.
 */
#include "extraction/maps.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using extraction::MapError;
using extraction::MapObjectRecord;
using extraction::MapWarp;
using extraction::ObjectRoutine;
using romkit::RomBuilder;
using namespace extraction_test;
namespace world_offsets = romkit::world_offsets;

// The fixture stores 0x80000000 for an object without a routine, and that value leaves routine
// empty. The second hand-written object, whose routine bytes are 00 00 00 80, shows the same rule.
MapObjectRecord as_object(const romkit::MapObject& o) {
  MapObjectRecord record{.sprite = o.sprite,
                         .palette_slot = o.palette_slot,
                         .x = o.x,
                         .y = o.y,
                         .mode = o.mode,
                         .param = o.param,
                         .facing = o.facing,
                         .kind = o.kind};
  if (o.routine != 0x80000000) record.routine = static_cast<std::int32_t>(o.routine);
  return record;
}

TEST(Maps, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::world_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = romkit::make_fixture_rom(revision);
    for (const auto& m : f.maps) {
      SCOPED_TRACE(m.n);
      const auto record = extraction::read_map(rom, m.n);
      ASSERT_TRUE(record) << fmt::format("{}", record.error());
      // Fixture names are fixed byte arrays, and the reader stops at the first zero. So the
      // expected string is the bytes before that zero, or all of them when no byte is zero.
      const auto name_end = std::find(m.name.begin(), m.name.end(), 0);
      EXPECT_EQ(record->name, std::string(m.name.begin(), name_end));
      EXPECT_EQ(record->scene, m.scene);
      EXPECT_EQ(record->cell_size, m.cell_size);
      EXPECT_EQ(record->encounters, m.encounters);
      EXPECT_EQ(extraction::read_map_music(rom, m.n), m.song);

      const auto objects = extraction::read_map_objects(rom, m.n);
      ASSERT_TRUE(objects) << fmt::format("{}", objects.error());
      std::vector<MapObjectRecord> expected;
      for (const auto& o : m.objects) expected.push_back(as_object(o));
      EXPECT_EQ(*objects, expected);

      for (std::size_t e = 0; e < m.exits.size(); ++e) {
        const auto& x = m.exits[e];
        const auto warp = extraction::read_map_warp(rom, m.n, e);
        ASSERT_TRUE(warp) << e;
        std::optional<std::uint16_t> extra;
        // The fixture marks a missing extra word with 0xFFFF, which the reader turns into an empty
        // optional.
        if (x.extra != 0xFFFF) extra = x.extra;
        EXPECT_EQ(*warp, (MapWarp{x.map, x.x, x.y, x.song, extra})) << e;
      }
    }
    EXPECT_EQ(extraction::read_map(rom, 2)->name, "CRYSTALCAVES");  // 12 bytes, no zero
    EXPECT_EQ(extraction::list_kind4_object_ids(rom), f.kind4_ids);
  }
}

// Map records, objects and exits written byte by byte from the tables' descriptions.
TEST(Maps, RecordsWrittenByHand) {
  // Map 342's record lies at 0x31D7E4; the image ends with it.
  HandImage records(0x31D7E4 + 28);
  // Traced: CC 00 at +0 gives 0x00CC, 05 80 at +2 gives 0x8005, 03 00 at +4 gives 3, and 44 00 at
  // +8 is the music 0x44. The name at +16 stops at the zero after X, and its 0xFF becomes the
  // UTF-8 replacement character EF BF BD.
  const std::initializer_list<std::uint8_t> last{0xCC, 0x00, 0x05, 0x80, 0x03, 0x00, 0x99, 0x99, 0x44, 0x00,
                                                 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 'C',  'A',  'V',  'E',
                                                 0xFF, 'X',  0x00, 'Y',  'Z',  0x00, 0x00, 0x00};
  records.put(0x31D7E4, last);
  // Records are 28 bytes apart, so map 341 starts at 0x31D7C8 and map 340 at 0x31D7AC; only their
  // names are written.
  records.put(0x31D7C8 + 16, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'});  // map 341
  records.put(0x31D7AC + 16, {0x00, 'A', 'B', 'C'});                                         // map 340

  const auto map = extraction::read_map(records, 342);
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (extraction::MapRecord{"CAVE\xEF\xBF\xBDX", 0x00CC, 3, 0x8005}));
  EXPECT_EQ(extraction::read_map_music(records, 342), 0x44);
  EXPECT_EQ(extraction::read_map(records, 341)->name, "ABCDEFGHIJKL");
  EXPECT_EQ(extraction::read_map(records, 340)->name, "");
  // Dropping the last byte cuts the record, so read_map fails while read_map_music, which needs
  // only +8 and +9, still succeeds. Keeping nine bytes of the record leaves the music word half
  // outside the image.
  const auto cut = truncated(records.bytes(), records.bytes().size() - 1);
  EXPECT_EQ(extraction::read_map(cut, 342).error(), (MapError::TooShort{cut.size(), 342}));
  EXPECT_EQ(extraction::read_map_music(cut, 342), 0x44);  // its 2 bytes still lie inside
  EXPECT_EQ(extraction::read_map_music(truncated(records.bytes(), 0x31D7E4 + 9), 342), std::nullopt);

  // Map 1: two objects at 0x329000 and two exits at 0x329100.
  HandImage rom(0x329200);
  // Map 1's entry sits 8 bytes into the object table: a count of 2, two filler bytes, then the ROM
  // pointer at +4.
  rom.put(0x3282BC, {0x02, 0x00, 0x99, 0x99}).pointer(0x3282C0, 0x329000);
  // Traced: sprite 0x8005, palette slot 0x13, x 7, y 9, routine 0x08123457 kept raw, mode 4, param
  // 0xABCD, facing 2, kind 5.
  rom.put(0x329000, {0x05, 0x80, 0x13, 0x00, 0x07, 0x00, 0x09, 0x00, 0x57, 0x34,
                     0x12, 0x08, 0x04, 0x00, 0xCD, 0xAB, 0x02, 0x00, 0x05, 0x00});
  rom.put(0x329014, {0x03, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,
                     0x00, 0x80, 0x09, 0x00, 0x00, 0x00, 0x07, 0x00, 0x01, 0x00});
  // Map 1's exit pointer is the second 4-byte slot. Each exit holds two filler bytes, then the
  // map, x, y, song and extra words.
  rom.pointer(0x31FD88, 0x329100);
  rom.put(0x329100, {0x99, 0x99, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x44, 0x00, 0xFF, 0xFF});
  rom.put(0x32910C, {0x99, 0x99, 0x00, 0x00, 0x0A, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00});

  const auto objects = extraction::read_map_objects(rom, 1);
  ASSERT_TRUE(objects);
  EXPECT_EQ(*objects, (std::vector<MapObjectRecord>{
                          {0x8005, 0x13, 7, 9, 0x08123457, 4, 0xABCD, 2, 5},
                          {0x0103, 0, 1, 2, std::nullopt, 9, 0, 7, 1},
                      }));
  EXPECT_EQ(extraction::read_map_warp(rom, 1, 0).value(), (MapWarp{2, 3, 4, 0x44, std::nullopt}));
  EXPECT_EQ(extraction::read_map_warp(rom, 1, 1).value(), (MapWarp{0, 10, 11, 0, 0}));
  // ROM addresses are file offsets plus 0x08000000, so 0x08329014 names the second object record.
  EXPECT_EQ(extraction::read_map_objects_at(rom, 0x08329014, 1).value(), std::vector{(*objects)[1]});

  // Revision 0 keeps the three tables at 0x31B164, 0x32819C and 0x31FC6C.
  HandImage old_records = records;
  // Revision 0's record table lies 0x118 bytes lower, so map 342's record moves from 0x31D7E4 to
  // 0x31D6CC.
  old_records.revision0().move(0x31D7E4, 0x31D6CC, 28);
  EXPECT_EQ(extraction::read_map(old_records, 342), *map);
  EXPECT_EQ(extraction::read_map_music(old_records, 342), 0x44);
  HandImage old_rom = rom;
  // Only the table entry and the exit pointer move; the records they point to stay at 0x329000 and
  // 0x329100.
  old_rom.revision0().move(0x3282BC, 0x3281A4, 8).move(0x31FD88, 0x31FC70, 4);
  EXPECT_EQ(extraction::read_map_objects(old_rom, 1), *objects);
  EXPECT_EQ(extraction::read_map_warp(old_rom, 1, 1), (MapWarp{0, 10, 11, 0, 0}));
}

TEST(Maps, ErrorsShowTheirTexts) {
  const MapError no_map = MapError::NoSuchMap{343};
  EXPECT_EQ(fmt::format("{}", no_map), "no map 343; the table has 343");
  EXPECT_EQ(extraction::debug_string(no_map), "NoSuchMap { index: 343 }");
  const MapError short_map = MapError::TooShort{4096, 12};
  EXPECT_EQ(fmt::format("{}", short_map), "ROM of 4096 bytes is too short for map 12");
  EXPECT_EQ(extraction::debug_string(short_map), "TooShort { len: 4096, index: 12 }");

  const auto& rom = fixture_builder().bytes();
  EXPECT_EQ(extraction::read_map(rom, 343).error(), no_map);
  EXPECT_EQ(extraction::read_map_objects(rom, 343).error(), no_map);
  EXPECT_EQ(extraction::read_map_warp(rom, 343, 0).error(), no_map);
  // The music reader reports a missing map as an empty optional rather than an error.
  EXPECT_EQ(extraction::read_map_music(rom, 343), std::nullopt);
}

TEST(Maps, BrokenObjectsAndExitsGiveTooShort) {
  const std::size_t len = fixture_builder().size();
  const std::size_t field_objects =
      *formats::read_rom_pointer(fixture_builder().bytes(), world_offsets::kObjectTable + 8 + 4);
  struct Case {
    const char* name;
    std::function<void(RomBuilder&)> breakage;
    std::function<base::Expected<int, MapError>(formats::RomImage)> read;
    std::optional<MapError> error;
  };
  const auto objects_of = [](std::size_t map) {
    return [map](formats::RomImage rom) -> base::Expected<int, MapError> {
      auto objects = extraction::read_map_objects(rom, map);
      if (!objects) return base::unexpected(objects.error());
      return static_cast<int>(objects->size());
    };
  };
  const auto warp_of = [](std::size_t map, std::size_t exit) {
    return [map, exit](formats::RomImage rom) -> base::Expected<int, MapError> {
      auto warp = extraction::read_map_warp(rom, map, exit);
      if (!warp) return base::unexpected(warp.error());
      return static_cast<int>(warp->map);
    };
  };
  const auto objects_at = [](std::uint32_t pointer, std::size_t count) {
    return [pointer, count](formats::RomImage rom) -> base::Expected<int, MapError> {
      auto objects = extraction::read_map_objects_at(rom, pointer, count);
      if (!objects) return base::unexpected(objects.error());
      return static_cast<int>(objects->size());
    };
  };
  const auto pointer = static_cast<std::uint32_t>(0x08000000 + field_objects);
  // A count of zero succeeds whatever the pointer. A nonzero count needs a pointer at or above
  // 0x08000000 and all of its records inside the image. Map 1 holds five objects, so a start at
  // len - 99 ends one byte past the image. Sizes that would overflow must fail as TooShort.
  // read_map_objects_at reports index 0.
  const Case cases[] = {
      {"no objects, a valid pointer", [](RomBuilder&) {}, objects_of(2), std::nullopt},
      {"no objects, a pointer past the image's end",
       [len](RomBuilder& b) { b.write_pointer(world_offsets::kObjectTable + 2 * 8 + 4, len + 0x1000); }, objects_of(2),
       std::nullopt},
      {"object pointer below ROM space",
       [](RomBuilder& b) { b.write_u32(world_offsets::kObjectTable + 8 + 4, 0x07FFFFFF); }, objects_of(1),
       MapError::TooShort{len, 1}},
      {"last object past the image's end",
       [len](RomBuilder& b) { b.write_pointer(world_offsets::kObjectTable + 8 + 4, len - 5 * 20 + 1); }, objects_of(1),
       MapError::TooShort{len, 1}},
      {"objects from a pointer", [](RomBuilder&) {}, objects_at(pointer, 5), std::nullopt},
      {"objects from a pointer below ROM space", [](RomBuilder&) {}, objects_at(0x07FFFFFF, 1),
       MapError::TooShort{len, 0}},
      {"a count no image holds", [](RomBuilder&) {}, objects_at(pointer, SIZE_MAX / 4), MapError::TooShort{len, 0}},
      {"no objects from a pointer past the image's end", [](RomBuilder&) {}, objects_at(0x09FFFFFF, 0), std::nullopt},
      {"exit far past the image", [](RomBuilder&) {}, warp_of(0, 1'000'000), MapError::TooShort{len, 0}},
      {"exit number overflowing", [](RomBuilder&) {}, warp_of(0, SIZE_MAX / 2), MapError::TooShort{len, 0}},
      {"a map without exits", [](RomBuilder&) {}, warp_of(3, 0), MapError::TooShort{len, 3}},
  };
  // Each case starts from a fresh fixture, so breakages never add up. A case must fail exactly
  // when it expects an error.
  for (const auto& c : cases) {
    RomBuilder builder = fixture_builder();
    c.breakage(builder);
    const auto result = c.read(builder.bytes());
    ASSERT_EQ(result.has_value(), !c.error.has_value()) << c.name;
    if (!result) {
      EXPECT_EQ(result.error(), *c.error) << c.name;
    }
  }
}

TEST(ObjectRoutines, DecodeNumbersAndAddresses) {
  using Number = ObjectRoutine::Number;
  using Address = ObjectRoutine::Address;
  struct Case {
    std::optional<std::int32_t> stored;
    std::optional<ObjectRoutine> decoded;
  };
  // A stored value with the top bit set is a number taken from its low 16 bits, so 0xFFFF0003
  // gives 3. Any other value is an address with bit 0 cleared, so 0x08123457 gives 0x08123456.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {static_cast<std::int32_t>(0xFFFF0003), Number{3}},
      {static_cast<std::int32_t>(0x80000001), Number{1}},
      {-1, Number{0xFFFF}},
      {0x08123457, Address{0x08123456}},
      {0x08123456, Address{0x08123456}},
      {0, Address{0}},
      {0x7FFFFFFF, Address{0x7FFFFFFE}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extraction::decode_object_routine(c.stored), c.decoded) << c.stored.value_or(0);
  }
}

TEST(Kind4Ids, SkipMapsWhoseObjectsCannotBeRead) {
  RomBuilder builder = fixture_builder();
  // A zero pointer lies below ROM space, so map 1's objects fail to read and the listing skips
  // that map instead of failing.
  builder.write_u32(world_offsets::kObjectTable + 8 + 4, 0);  // the field's objects: its chest 9 is gone
  EXPECT_EQ(extraction::list_kind4_object_ids(builder.bytes()), (std::vector<std::uint16_t>{0, 3}));
  // An image too short for the tables yields an empty list, not an error.
  EXPECT_EQ(extraction::list_kind4_object_ids(truncated(builder.bytes(), 0x1000)), std::vector<std::uint16_t>{});
}

}  // namespace
