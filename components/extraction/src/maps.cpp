/*
 * Reads per-map data from the ROM: the 28-byte map record (name, scene, encounters, cell size,
 * song), the list of map objects and the exit warps. Each public reader rejects a map index of
 * kMapCount or more with NoSuchMap before touching the image, and moves the revision-1 table
 * offset to the image's revision. The whole record length is checked before any reader result is
 * dereferenced. Object lists are found through an 8-byte entry per map, holding a u16 count at 0
 * and a ROM pointer at 4. read_objects decodes them for both read_map_objects and
 * read_map_objects_at. list_kind4_object_ids walks every map and skips those that fail.
 */
#include "extraction/maps.hpp"

#include <algorithm>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "base/utf8.hpp"

namespace extraction {
namespace {

using detail::moved;
using formats::RomImage;

// Map records: the song sits at +8 and a 12-byte name at +16.
constexpr std::size_t kMapTable = 0x31B27C;
constexpr std::size_t kMapRecordSize = 28;
constexpr std::size_t kMapSong = 8;
constexpr std::size_t kMapName = 16;
constexpr std::size_t kMapNameSize = 12;

// The object table holds 8-byte entries (count, then pointer) leading to 20-byte object records.
// kNoRoutine in a record's routine field means the object has no routine.
constexpr std::size_t kObjectTable = 0x3282B4;
constexpr std::size_t kObjectEntrySize = 8;
constexpr std::size_t kObjectRecordSize = 20;
constexpr std::uint32_t kNoRoutine = 0x80000000;

// The exit table holds one 4-byte ROM pointer per map, leading to that map's 12-byte exit records.
constexpr std::size_t kExitTable = 0x31FD84;
constexpr std::size_t kExitRecordSize = 12;

// The object kind whose routine ids list_kind4_object_ids collects.
constexpr std::uint16_t kCountedKind = 4;

// offset  width  meaning
// 0       2      sprite
// 2       2      palette slot
// 4       2      x (grid column)
// 6       2      y (grid row)
// 8       4      routine, signed; 0x80000000 none
// 12      2      mode
// 14      2      param
// 16      2      facing
// 18      2      kind
base::Expected<std::vector<MapObjectRecord>, MapError> read_objects(RomImage rom, std::size_t offset, std::size_t count,
                                                                    std::size_t index) {
  const base::ByteReader reader(rom);
  // Checked whole before anything is kept, so a huge count allocates nothing. No objects need no
  // bytes, wherever the pointer leads.
  const auto length = base::checked_mul(count, kObjectRecordSize);
  // A failure reports `index`, which is the map number, or 0 for read_map_objects_at.
  if (!length || (*length != 0 && !reader.contains(offset, *length))) {
    return base::unexpected(MapError::TooShort{rom.size(), index});
  }
  std::vector<MapObjectRecord> objects;
  objects.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // This cannot overflow, because count * 20 was checked and the whole run was found inside the
    // image.
    const std::size_t at = offset + kObjectRecordSize * i;
    MapObjectRecord object;
    object.sprite = *reader.u16(at);
    object.palette_slot = *reader.u16(at + 2);
    object.x = *reader.u16(at + 4);
    object.y = *reader.u16(at + 6);
    if (const std::uint32_t routine = *reader.u32(at + 8); routine != kNoRoutine) {
      // Any value other than 0x80000000 is kept as its signed 32-bit reinterpretation.
      object.routine = static_cast<std::int32_t>(routine);
    }
    object.mode = *reader.u16(at + 12);
    object.param = *reader.u16(at + 14);
    object.facing = *reader.u16(at + 16);
    object.kind = *reader.u16(at + 18);
    objects.push_back(object);
  }
  return objects;
}

}  // namespace

std::string to_string(const MapError& e) {
  return std::visit(
      base::Overloaded{
          [](const MapError::NoSuchMap& c) { return fmt::format("no map {}; the table has {}", c.index, kMapCount); },
          [](const MapError::TooShort& c) {
            return fmt::format("ROM of {} bytes is too short for map {}", c.len, c.index);
          },
      },
      e.kind);
}

std::string debug_string(const MapError& e) {
  return std::visit(
      base::Overloaded{
          [](const MapError::NoSuchMap& c) { return fmt::format("NoSuchMap {{ index: {} }}", c.index); },
          [](const MapError::TooShort& c) { return fmt::format("TooShort {{ len: {}, index: {} }}", c.len, c.index); },
      },
      e.kind);
}

// offset  width  meaning
// 0       2      scene
// 2       2      encounter setting
// 4       2      grid cell size in tiles
// 8       2      song
// 16      12     name, up to the first zero byte
base::Expected<MapRecord, MapError> read_map(RomImage rom, std::size_t map) {
  // Checked before the multiplication, so kMapRecordSize * map stays small.
  if (map >= kMapCount) return base::unexpected(MapError::NoSuchMap{map});
  const base::ByteReader reader(rom);
  const auto record = moved(rom, kMapTable, kMapRecordSize * map);
  if (!record || !reader.contains(*record, kMapRecordSize)) {
    return base::unexpected(MapError::TooShort{rom.size(), map});
  }
  // The contains check above covers the 28 bytes, so this slice and the u16 reads below cannot
  // fail.
  const auto name = *reader.slice(*record + kMapName, kMapNameSize);
  MapRecord result;
  // The name ends at the first zero byte, or after all 12 bytes when there is none. Invalid UTF-8
  // is decoded lossily.
  const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
  result.name = base::utf8_lossy(name.first(static_cast<std::size_t>(end - name.begin())));
  result.scene = *reader.u16(*record);
  result.encounters = *reader.u16(*record + 2);
  result.cell_size = *reader.u16(*record + 4);
  return result;
}

std::optional<std::uint16_t> read_map_music(RomImage rom, std::size_t map) {
  if (map >= kMapCount) return std::nullopt;
  // Reads only the song field. u16 gives nothing when it lies past the image.
  const auto at = moved(rom, kMapTable, kMapRecordSize * map + kMapSong);
  return at ? base::ByteReader(rom).u16(*at) : std::nullopt;
}

base::Expected<std::vector<MapObjectRecord>, MapError> read_map_objects(RomImage rom, std::size_t map) {
  if (map >= kMapCount) return base::unexpected(MapError::NoSuchMap{map});
  const base::ByteReader reader(rom);
  const auto entry = moved(rom, kObjectTable, kObjectEntrySize * map);
  // The pointer at +4 is read only after the entry's 8 bytes are known to lie in the image, which
  // also makes the count read at *entry valid.
  const auto first =
      entry && reader.contains(*entry, kObjectEntrySize) ? formats::read_rom_pointer(rom, *entry + 4) : std::nullopt;
  if (!first) return base::unexpected(MapError::TooShort{rom.size(), map});
  return read_objects(rom, *first, *reader.u16(*entry), map);
}

base::Expected<std::vector<MapObjectRecord>, MapError> read_map_objects_at(RomImage rom, std::uint32_t pointer,
                                                                           std::size_t count) {
  // The pointer is turned straight into an image offset without a revision move. A value that is
  // not a ROM pointer reports TooShort with index 0.
  const auto offset = formats::rom_offset_of_pointer(pointer);
  if (!offset) return base::unexpected(MapError::TooShort{rom.size(), 0});
  return read_objects(rom, *offset, count, 0);
}

std::optional<ObjectRoutine> decode_object_routine(std::optional<std::int32_t> routine) {
  if (!routine) return std::nullopt;
  // A negative value is a number in its low 16 bits; for example, -2 (0xFFFFFFFE) gives Number
  // 0xFFFE. A non-negative value is an address with bit 0 cleared; for example, 0x08001235 gives
  // 0x08001234.
  if (*routine < 0) return ObjectRoutine::Number{static_cast<std::uint16_t>(*routine & 0xFFFF)};
  return ObjectRoutine::Address{static_cast<std::uint32_t>(*routine) & ~1u};
}

// offset  width  meaning
// 2       2      destination map
// 4       2      destination column
// 6       2      destination row
// 8       2      song
// 10      2      extra value, 0xFFFF none
base::Expected<MapWarp, MapError> read_map_warp(RomImage rom, std::size_t map, std::size_t exit) {
  if (map >= kMapCount) return base::unexpected(MapError::NoSuchMap{map});
  const base::ByteReader reader(rom);
  // Each map has a 4-byte pointer entry. The exit index has no upper bound: any exit whose 12
  // bytes lie in the image is read, and the checked multiply and add keep a huge index from
  // wrapping.
  const auto entry = moved(rom, kExitTable, 4 * map);
  const auto exits = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
  const auto distance = base::checked_mul(exit, kExitRecordSize);
  const auto record = exits && distance ? base::checked_add(*exits, *distance) : std::nullopt;
  if (!record || !reader.contains(*record, kExitRecordSize)) {
    return base::unexpected(MapError::TooShort{rom.size(), map});
  }
  MapWarp warp;
  warp.map = *reader.u16(*record + 2);
  warp.x = *reader.u16(*record + 4);
  warp.y = *reader.u16(*record + 6);
  warp.song = *reader.u16(*record + 8);
  // An extra value of 0xFFFF leaves warp.extra empty. Bytes 0..1 of the record are not read.
  if (const std::uint16_t extra = *reader.u16(*record + 10); extra != 0xFFFF) warp.extra = extra;
  return warp;
}

// Collects the low 16 bits of the routine of every object of kind 4 across all maps. Maps that
// fail to read are skipped, and an object with no routine contributes 0.
std::vector<std::uint16_t> list_kind4_object_ids(RomImage rom) {
  std::vector<std::uint16_t> ids;
  for (std::size_t map = 0; map < kMapCount; ++map) {
    const auto objects = read_map_objects(rom, map);
    if (!objects) continue;
    for (const MapObjectRecord& object : *objects) {
      if (object.kind == kCountedKind) ids.push_back(static_cast<std::uint16_t>(object.routine.value_or(0) & 0xFFFF));
    }
  }
  // Sorting before std::unique makes the result ascending with each id once.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace extraction
