#include "extraction/tellan_encounter.hpp"

#include <algorithm>
#include <bitset>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "extraction/maps.hpp"
#include "rom_tables.hpp"

namespace extraction {
namespace {

using detail::moved;
using formats::RomImage;

constexpr std::size_t kEncounterTable = 0x6838C8;
constexpr std::size_t kEncounterRowSize = 48;
constexpr std::size_t kLastEncounterRow = 10;
constexpr std::size_t kEnemyTable = 0x67664C;
constexpr std::uint8_t kEmptySlot = 0xFF;
constexpr std::uint16_t kEncountersOn = 0x8000;
constexpr std::uint16_t kZoneKind = 1;
constexpr std::array<std::uint8_t, 3> kRarities{0, 1, 2};
constexpr std::size_t kReturnPoints = 0x328D6C;
constexpr std::size_t kReturnPointSize = 8;
constexpr std::size_t kAreas = 256;  // an area is a byte

// The row of the encounter table a group reads: the group taken as a byte, so group 0 wraps to 255
// and reads row 0 like every group above 11.
std::size_t encounter_row(std::size_t group) {
  const std::size_t row = static_cast<std::uint8_t>(group - 1);
  return row <= kLastEncounterRow ? row : 0;
}

}  // namespace

// offset                     width  meaning
// 0x6838C8 + 48 row + 4 area 4      ROM pointer to the entries
// pointer + 36i              36     entry i (i = 0..11)
std::optional<EncounterTable> read_encounter_table(RomImage rom, std::size_t group, std::size_t area) {
  const std::size_t distance = kEncounterRowSize * encounter_row(group) + 4 * (area & 0xFFu);
  const auto entry = moved(rom, kEncounterTable, distance);
  const auto first = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
  const base::ByteReader reader(rom);
  const auto bytes = first ? reader.slice(*first, kEncounterEntries * kEncounterEntrySize) : std::nullopt;
  if (!bytes) return std::nullopt;
  EncounterTable table;
  for (std::size_t i = 0; i < kEncounterEntries; ++i) {
    std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(i * kEncounterEntrySize), kEncounterEntrySize,
                table[i].bytes.begin());
  }
  return table;
}

std::vector<std::size_t> select_encounter_entries(std::span<const EncounterEntry> entries, std::uint8_t rarity) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].rarity() == rarity) indexes.push_back(i);
  }
  if (indexes.empty()) indexes.push_back(0);
  return indexes;
}

std::vector<std::uint8_t> list_encounter_enemy_kinds(RomImage rom) {
  const base::ByteReader reader(rom);
  // Every zone of an area reads the same table: each (row, area) is read once, however many maps
  // and objects name it, and the kinds gather in a set of 256.
  std::bitset<(kLastEncounterRow + 1) * kAreas> visited;
  std::bitset<256> kinds;
  for (std::size_t map = 0; map < kMapCount; ++map) {
    const auto record = read_map(rom, map);
    if (!record || (record->encounters & kEncountersOn) == 0) continue;
    const auto objects = read_map_objects(rom, map);
    if (!objects) continue;
    const std::size_t group = record->encounters & 0x7FFFu;
    for (const MapObjectRecord& object : *objects) {
      if (object.kind != kZoneKind) continue;
      const std::size_t area = object.sprite & 0xFFu;
      const std::size_t key = encounter_row(group) * kAreas + area;
      if (visited.test(key)) continue;
      visited.set(key);
      const auto table = read_encounter_table(rom, group, area);
      if (!table) continue;
      for (const std::uint8_t rarity : kRarities) {
        for (const std::size_t i : select_encounter_entries(*table, rarity)) {
          for (std::size_t slot = 0; slot < kEnemySlots; ++slot) {
            const EncounterEntry& entry = (*table)[i];
            if (entry.enemy_index(slot) == kEmptySlot) continue;
            const auto enemy =
                moved(rom, kEnemyTable,
                      kEnemyGroupSize * entry.enemy_group(slot) + kEnemyRecordSize * entry.enemy_index(slot));
            if (!enemy || !reader.contains(*enemy, kEnemyRecordSize)) continue;
            if (const std::uint8_t kind = *reader.u8(*enemy); kind != kNoEnemy) kinds.set(kind);
          }
        }
      }
    }
  }
  std::vector<std::uint8_t> list;
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    if (kinds.test(kind)) list.push_back(static_cast<std::uint8_t>(kind));
  }
  return list;
}

// offset  width  meaning
// 0       2      map
// 2       2      column
// 4       2      row
std::optional<ReturnPoint> read_return_point(RomImage rom, std::size_t n) {
  if (n >= kReturnPointCount) return std::nullopt;
  const base::ByteReader reader(rom);
  const auto at = moved(rom, kReturnPoints, kReturnPointSize * n);
  if (!at || !reader.contains(*at, kReturnPointSize)) return std::nullopt;
  return ReturnPoint{*reader.u16(*at), *reader.u16(*at + 2), *reader.u16(*at + 4)};
}

}  // namespace extraction
